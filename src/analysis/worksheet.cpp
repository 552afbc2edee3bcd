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
    rows << QStringLiteral(
                "<tr><td colspan=\"2\" align=\"center\"><img src=\"%1\" width=\"%2\" "
                "height=\"%3\"></td></tr>")
                .arg(plotUrl(index).toString())
                .arg(q.plot.deviceIndependentSize().width())
                .arg(q.plot.deviceIndependentSize().height());
  }
  return rows;
}

QString Worksheet::table(const QString& rows) {
  return QStringLiteral(
             "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\" "
             "style=\"border-collapse: collapse\">%1</table>")
      .arg(rows);
}

namespace {

QString headingRow(const QString& text) {
  return QStringLiteral("<tr><th colspan=\"2\" align=\"left\" bgcolor=\"#dde4ee\">%1</th></tr>")
      .arg(escaped(text));
}

}  // namespace

namespace {

// A piece of the worksheet kept on one page. A question's table keeps its rows apart, so that one
// too tall for a page is cut between them.
struct Block {
  QString html;  // the whole block, or what stands above the table
  QString heading;
  QStringList rows;
  int question = -1;  // whose plot it may show
};

}  // namespace

QStringList Worksheet::blocks(const WorksheetContent& c) {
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
  for (std::size_t i = 0; i < c.questions.size(); ++i) {
    const WorksheetQuestion& q = c.questions[i];
    out << (i == 0 ? QStringLiteral("<h3>%1</h3>").arg(escaped(tr("問と答え"))) : QString()) +
               table(headingRow(questionHeading(q)) +
                     questionRows(q, static_cast<int>(i)).join(QString()));
  }
  return out;
}

QString Worksheet::html(const WorksheetContent& c) {
  return QStringLiteral("<html><body>%1</body></html>")
      .arg(blocks(c).join(QStringLiteral("<p></p>")));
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
    const QRectF page = writer.pageLayout().paintRectPixels(writer.resolution());
    const double width = page.width(), height = page.height();
    const double gap = writer.resolution() * 0.12;  // about 3 mm between blocks

    // The blocks as the page sees them: the questions' tables with their rows apart.
    std::vector<Block> blocks;
    const QStringList whole = Worksheet::blocks(content);
    const int fixed = static_cast<int>(whole.size() - content.questions.size());
    for (int i = 0; i < fixed; ++i)
      blocks.push_back({whole[i], {}, {}, -1});
    for (std::size_t i = 0; i < content.questions.size(); ++i) {
      const WorksheetQuestion& q = content.questions[i];
      Block b;
      if (i == 0) b.html = QStringLiteral("<h3>%1</h3>").arg(escaped(tr("問と答え")));
      b.heading = questionHeading(q);
      b.rows = questionRows(q, static_cast<int>(i));
      b.question = static_cast<int>(i);
      blocks.push_back(std::move(b));
    }

    const auto layOut = [&](const QString& html, int question) {
      auto document = std::make_unique<QTextDocument>();
      // One font with the Japanese glyphs for every text, the Latin ones among them: the PDF
      // embeds it, and the student's name may be in either script whatever the language.
      document->setDefaultFont(japaneseFont(10.0));
      document->documentLayout()->setPaintDevice(&writer);
      document->setDocumentMargin(0);
      if (question >= 0 && !content.questions[static_cast<std::size_t>(question)].plot.isNull()) {
        document->addResource(QTextDocument::ImageResource, plotUrl(question),
                              content.questions[static_cast<std::size_t>(question)].plot);
      }
      document->setHtml(QStringLiteral("<html><body>%1</body></html>").arg(html));
      document->setTextWidth(width);
      return document;
    };
    QPainter painter;
    if (!painter.begin(&writer)) {
      file.cancelWriting();
      return tr("PDF を書けませんでした");
    }
    double y = 0.0;
    const auto newPage = [&] {
      writer.newPage();
      y = 0.0;
    };
    // Draws a laid-out block at y; one taller than a page (a single huge text) is the one thing
    // that runs on over the pages after it.
    const auto draw = [&](QTextDocument& document) {
      const double h = document.size().height();
      for (double shown = 0.0; shown < h; shown += height) {
        if (shown > 0.0) newPage();
        painter.save();
        painter.translate(0.0, y - shown);
        document.drawContents(&painter, QRectF(0.0, shown, width, std::min(height - y, h - shown)));
        painter.restore();
      }
      y += std::fmod(h, height) + gap;
    };
    for (const Block& b : blocks) {
      const auto piece = [&](qsizetype from, qsizetype count) {
        const QString heading = from == 0 ? b.heading : tr("%1 (続き)").arg(b.heading);
        return layOut((from == 0 ? b.html : QString()) +
                          table(headingRow(heading) + b.rows.mid(from, count).join(QString())),
                      b.question);
      };
      std::unique_ptr<QTextDocument> document =
          b.heading.isEmpty() ? layOut(b.html, -1) : piece(0, b.rows.size());
      const double h = document->size().height();
      if (y > 0.0 && y + h > height && (b.heading.isEmpty() || h <= height)) newPage();
      if (b.heading.isEmpty() || y + h <= height) {
        draw(*document);
        continue;
      }
      // A table taller than a page: as many rows as fit on each page, the heading on each.
      for (qsizetype from = 0; from < b.rows.size();) {
        qsizetype fit = 0;
        std::unique_ptr<QTextDocument> fitting;
        for (qsizetype count = 1; from + count <= b.rows.size(); ++count) {
          std::unique_ptr<QTextDocument> tried = piece(from, count);
          if (y + tried->size().height() > height) break;
          fit = count;
          fitting = std::move(tried);
        }
        if (fit == 0 && y > 0.0) {
          newPage();
          continue;
        }
        if (fit == 0) {  // one row taller than a page
          fit = 1;
          fitting = piece(from, 1);
        }
        draw(*fitting);
        from += fit;
      }
    }
    painter.end();
  }
  if (file.pos() == 0) {
    file.cancelWriting();
    return tr("PDF を書けませんでした");
  }
  if (!file.commit()) return file.errorString();
  return {};
}

}  // namespace qolva
