#include "analysis/worksheet.h"

#include <QAbstractTextDocumentLayout>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

#include <cmath>
#include <memory>

#include "common/uncertainty_text.h"
#include "display/fonts.h"
#include "transport/export_stamp.h"

namespace qolva {
namespace {

// As the lessons pane prints a setting or a figure without a spread, so that the worksheet and the
// pane read alike.
QString number(double v) {
  return QString::number(v, 'g', 6);
}

// A margin is a rule of thumb, not a measurement: three digits say it.
QString marginNumber(double v) {
  return QString::number(v, 'g', 3);
}

// The name a question's plot has among a block's resources.
QUrl plotUrl(int question) {
  return QUrl(QStringLiteral("qolva-plot:%1").arg(question));
}

QString escaped(const QString& text) {
  return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// The program as every saved file names it, "Qolva <version>".
QString software() {
  for (const auto& [key, value] : stampFields(ExportStamp{}))
    if (key == "software") return QString::fromStdString(value);
  return QStringLiteral("Qolva");
}

QString row(const QString& label, const QString& value) {
  return QStringLiteral(
             "<tr><td width=\"24%\" bgcolor=\"#f0f0f0\">%1</td><td width=\"76%\">%2</td></tr>")
      .arg(escaped(label), escaped(value));
}

// A table of `rows` across the page.
QString table(const QString& rows) {
  return QStringLiteral(
             "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\" "
             "style=\"border-collapse: collapse\">%1</table>")
      .arg(rows);
}

}  // namespace

QString Worksheet::figureText(const Measured& figure, const QString& unit) {
  if (!std::isfinite(figure.value)) return QStringLiteral("—");
  // A figure from the spectrum alone is exact: it is given without a spread, as the pane gives it.
  const std::string rounded = std::isnan(figure.sigma) || figure.sigma <= 0.0
                                  ? std::string()
                                  : withUncertainty(figure.value, figure.sigma);
  const QString value = rounded.empty() ? number(figure.value) : QString::fromStdString(rounded);
  return QStringLiteral("%1 %2").arg(value, unit).trimmed();
}

QString Worksheet::marginText(const WorksheetQuestion& q) {
  const QString unit = q.unit;
  if (q.judged) {
    const AnswerResult& r = q.judged->result;
    const bool judged = r.verdict == AnswerVerdict::Right ||
                        r.verdict == AnswerVerdict::RightWithinNoise ||
                        r.verdict == AnswerVerdict::Wrong;
    if (judged) {
      if (r.widened > r.margin) {
        return tr("± %1 %2 (統計的不確かさの %3 倍を加えて ± %4 %2)")
            .arg(marginNumber(r.margin), unit, number(q.tolerance.sigmas), marginNumber(r.widened))
            .simplified();
      }
      return tr("± %1 %2").arg(marginNumber(r.margin), unit).simplified();
    }
  }
  // Not judged: the margin as the lesson states it.
  const Tolerance& t = q.tolerance;
  const QString stated = t.absolute ? tr("± %1 %2").arg(number(*t.absolute), unit).simplified()
                                    : tr("値の ± %1 %").arg(number(t.relative.value_or(0) * 100.0));
  if (t.sigmas <= 0.0) return stated;
  return tr("%1、統計的不確かさの %2 倍を加えます").arg(stated, number(t.sigmas));
}

QString Worksheet::settingsText(const RunSettings& run) {
  QStringList items{
      tr("管電圧 %1 kV").arg(number(run.beam.voltageKV)),
      tr("固有ろ過 %1 mm Al").arg(number(run.beam.inherentMmAl)),
      tr("付加 Al %1 mm").arg(number(run.beam.aluminiumMm)),
      tr("付加 Cu %1 mm").arg(number(run.beam.copperMm)),
      tr("照射野 %1 × %2 cm").arg(number(run.experiment.fieldXCm), number(run.experiment.fieldYCm)),
      tr("焦点-表面間距離 %1 cm").arg(number(run.experiment.fsdCm)),
      run.gapCm ? tr("空気間隙 %1 cm").arg(number(*run.gapCm)) : tr("受像器なし"),
      run.gridRatio ? tr("グリッド比 %1").arg(number(*run.gridRatio)) : tr("グリッドなし"),
      run.mAs ? tr("%1 mAs").arg(number(*run.mAs)) : tr("mAs なし"),
      tr("光子 %1 個").arg(static_cast<qulonglong>(run.histories))};
  // A line of the table breaks between two settings, never between a number and its unit.
  for (QString& item : items)
    item.replace(QLatin1Char(' '), QChar(0x00A0));
  return items.join(tr("、"));
}

QString Worksheet::questionHeading(const WorksheetQuestion& q) {
  return q.question;
}

QStringList Worksheet::questionRows(const WorksheetQuestion& q, int index) {
  QStringList rows;
  rows << row(tr("答え"), q.typed.trimmed().isEmpty() ? tr("(空欄)") : q.typed);
  if (q.changedSinceCheck) {
    rows << row(tr("判定"), tr("確認した後に答えが書き換えられました。まだ確認していません"));
  } else if (!q.judged) {
    rows << row(tr("判定"), tr("まだ確認していません"));
  } else {
    rows << row(tr("判定"), q.judged->verdict);
    rows << row(tr("この実行の値"), figureText(q.judged->result.figure, q.unit));
  }
  rows << row(tr("許容幅"), marginText(q));
  if (q.judged && q.judged->run && !q.changedSinceCheck)
    rows << row(tr("判定した実行"), settingsText(*q.judged->run));
  // Every check, the wrong ones before the right one among them.
  for (std::size_t n = 0; n < q.tries.size(); ++n) {
    const WorksheetTry& t = q.tries[n];
    rows << row(
        tr("%1 回目 (%2)").arg(n + 1).arg(t.time),
        tr("%1 → %2").arg(t.answer.trimmed().isEmpty() ? tr("(空欄)") : t.answer, t.verdict));
  }
  if (!q.plot.isNull()) {
    // In the column of the values, so that the plot leaves the labels' column as it is.
    const QSizeF size = q.plot.deviceIndependentSize();
    const double shown = std::min(size.width(), 430.0);
    rows << QStringLiteral(
                "<tr><td width=\"24%\" bgcolor=\"#f0f0f0\">%1</td><td width=\"76%\"><img "
                "src=\"%2\" width=\"%3\" height=\"%4\"></td></tr>")
                .arg(escaped(tr("系列の図")), plotUrl(index).toString())
                .arg(qRound(shown))
                .arg(qRound(shown * size.height() / size.width()));
  }
  return rows;
}

namespace {

QString headingRow(const QString& text) {
  return QStringLiteral("<tr><th colspan=\"2\" align=\"left\" bgcolor=\"#dde4ee\">%1</th></tr>")
      .arg(escaped(text));
}

// A piece of the worksheet kept on one page. A question's table keeps its rows apart, so that one
// too tall for a page is cut between them.
struct Block {
  QString html;  // the whole block, or what stands above the table
  QString heading;
  QStringList rows;
  int question = -1;  // whose plot it may show
};

// The pages of the PDF filled from the top, block after block: a block goes where the one before
// ended when it fits there, else at the top of the next page.
class PageFlow {
 public:
  PageFlow(QPdfWriter& writer, const WorksheetContent& content)
      : writer_(writer), content_(content) {
    const QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());
    width_ = page.width();
    height_ = page.height();
    gap_ = writer.resolution() * 0.12;  // about 3 mm between blocks
  }

  bool begin() { return painter_.begin(&writer_); }
  void end() { painter_.end(); }

  void place(const Block& b) {
    if (b.heading.isEmpty()) {
      std::unique_ptr<QTextDocument> document = layOut(b.html, -1);
      if (y_ > 0.0 && y_ + document->size().height() > height_) newPage();
      draw(*document);
      return;
    }
    std::unique_ptr<QTextDocument> whole = piece(b, 0, b.rows.size());
    const double h = whole->size().height();
    if (y_ + h <= height_) return draw(*whole);
    if (h <= height_) {
      newPage();
      return draw(*whole);
    }
    // A table taller than a page: as many rows as fit on each page, the heading on each.
    for (qsizetype from = 0; from < b.rows.size();) {
      qsizetype fit = 0;
      std::unique_ptr<QTextDocument> fitting;
      for (qsizetype count = 1; from + count <= b.rows.size(); ++count) {
        std::unique_ptr<QTextDocument> tried = piece(b, from, count);
        if (y_ + tried->size().height() > height_) break;
        fit = count;
        fitting = std::move(tried);
      }
      if (fit == 0 && y_ > 0.0) {
        newPage();
        continue;
      }
      if (fit == 0) {  // one row taller than a page
        fit = 1;
        fitting = piece(b, from, 1);
      }
      draw(*fitting);
      from += fit;
    }
  }

 private:
  std::unique_ptr<QTextDocument> layOut(const QString& html, int question) const {
    auto document = std::make_unique<QTextDocument>();
    // One font with the Japanese glyphs for every text, the Latin ones among them: the PDF embeds
    // it, and the student's name may be in either script whatever the language. Laid out for the
    // PDF's own resolution, so that the heights measured are those printed.
    document->setDefaultFont(japaneseFont(10.0));
    document->documentLayout()->setPaintDevice(&writer_);
    document->setDocumentMargin(0);
    if (question >= 0) {
      const QImage& plot = content_.questions[static_cast<std::size_t>(question)].plot;
      if (!plot.isNull())
        document->addResource(QTextDocument::ImageResource, plotUrl(question), plot);
    }
    document->setHtml(QStringLiteral("<html><body>%1</body></html>").arg(html));
    document->setTextWidth(width_);
    return document;
  }

  // Rows `from` to `from + count` of a question's table, under its heading ("(続き)" after the
  // first page of it).
  std::unique_ptr<QTextDocument> piece(const Block& b, qsizetype from, qsizetype count) const {
    const QString heading = from == 0 ? b.heading : Worksheet::tr("%1 (続き)").arg(b.heading);
    return layOut((from == 0 ? b.html : QString()) +
                      table(headingRow(heading) + b.rows.mid(from, count).join(QString())),
                  b.question);
  }

  void newPage() {
    writer_.newPage();
    y_ = 0.0;
  }

  // Draws a laid-out block where the page is filled to; one taller than a page (a single huge
  // text) is the one thing that runs on over the pages after it.
  void draw(QTextDocument& document) {
    const double h = document.size().height();
    for (double shown = 0.0; shown < h; shown += height_) {
      if (shown > 0.0) newPage();
      painter_.save();
      painter_.translate(0.0, y_ - shown);
      document.drawContents(&painter_,
                            QRectF(0.0, shown, width_, std::min(height_ - y_, h - shown)));
      painter_.restore();
    }
    y_ += std::fmod(h, height_) + gap_;
  }

  QPdfWriter& writer_;
  const WorksheetContent& content_;
  QPainter painter_;
  double width_ = 0.0, height_ = 0.0, gap_ = 0.0;
  double y_ = 0.0;  // how far the page is filled
};

}  // namespace

QStringList Worksheet::leadingBlocks(const WorksheetContent& c) {
  QStringList out;
  out << QStringLiteral("<h1>%1</h1><table cellspacing=\"0\" cellpadding=\"3\">%2%3%4%5</table>")
             .arg(escaped(tr("ワークシート: %1").arg(c.title)),
                  row(tr("氏名"), c.student.trimmed().isEmpty() ? tr("(記入なし)") : c.student),
                  row(tr("作成日時"), c.written.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                  row(tr("プログラム"), software()),
                  row(tr("教師用メモを開いた"), c.teacherNoteOpened ? tr("はい") : tr("いいえ")));
  out << QStringLiteral("<h3>%1</h3><p>%2</p>").arg(escaped(tr("目標")), escaped(c.goal));
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const WorksheetStep& step = c.steps[i];
    QString runs;
    for (const QString& run : step.runs)
      runs += QStringLiteral("<br>%1").arg(escaped(run));
    // The heading stays with the first step.
    out << (i == 0 ? QStringLiteral("<h3>%1</h3>").arg(escaped(tr("手順"))) : QString()) +
               QStringLiteral("<p>%1%2</p>").arg(escaped(step.text), runs);
  }
  return out;
}

QString Worksheet::write(const QString& path, const WorksheetContent& content) {
  // Written beside the target and renamed over it at the end: a failure leaves no half a PDF.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  {
    QPdfWriter writer(&file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
    writer.setTitle(tr("ワークシート: %1").arg(content.title));
    writer.setCreator(software());
    std::vector<Block> blocks;
    for (const QString& html : leadingBlocks(content))
      blocks.push_back({html, {}, {}, -1});
    for (std::size_t i = 0; i < content.questions.size(); ++i) {
      const WorksheetQuestion& q = content.questions[i];
      // The heading stays with the first question.
      blocks.push_back(
          {i == 0 ? QStringLiteral("<h3>%1</h3>").arg(escaped(tr("問と答え"))) : QString(),
           questionHeading(q), questionRows(q, static_cast<int>(i)), static_cast<int>(i)});
    }
    PageFlow flow(writer, content);
    if (!flow.begin()) {
      file.cancelWriting();
      return tr("PDF を書けませんでした");
    }
    for (const Block& b : blocks)
      flow.place(b);
    flow.end();
  }
  if (file.pos() == 0) {
    file.cancelWriting();
    return tr("PDF を書けませんでした");
  }
  if (!file.commit()) return file.errorString();
  return {};
}

}  // namespace qolva
