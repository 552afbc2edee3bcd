#include "analysis/worksheet.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cmath>

#include "display/fonts.h"
#include "transport/export_stamp.h"

namespace qolva {
namespace {

// As the lessons pane prints its figures, so that the worksheet and the pane read alike.
QString number(double v) {
  return QString::number(v, 'g', 6);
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
  return QStringLiteral("<tr><td width=\"24%\" bgcolor=\"#f0f0f0\">%1</td><td>%2</td></tr>")
      .arg(escaped(label), escaped(value));
}

}  // namespace

QString Worksheet::figureText(const Measured& figure, const QString& unit) {
  if (!std::isfinite(figure.value)) return QStringLiteral("—");
  // A figure from the spectrum alone is exact: it is given without a spread.
  if (std::isnan(figure.sigma) || figure.sigma <= 0.0)
    return QStringLiteral("%1 %2").arg(number(figure.value), unit).trimmed();
  return QStringLiteral("%1 ± %2 %3")
      .arg(number(figure.value), number(figure.sigma), unit)
      .trimmed();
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
            .arg(number(r.margin), unit, number(q.tolerance.sigmas), number(r.widened))
            .simplified();
      }
      return tr("± %1 %2").arg(number(r.margin), unit).simplified();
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

QString Worksheet::questionTable(const WorksheetQuestion& q) {
  QString rows =
      QStringLiteral("<tr><th colspan=\"2\" align=\"left\" bgcolor=\"#dde4ee\">%1</th></tr>")
          .arg(escaped(q.question));
  rows += row(tr("答え"), q.typed.trimmed().isEmpty() ? tr("(空欄)") : q.typed);
  if (q.changedSinceCheck) {
    rows += row(tr("判定"), tr("確認した後に答えが書き換えられました。まだ確認していません"));
  } else if (!q.judged) {
    rows += row(tr("判定"), tr("まだ確認していません"));
  } else {
    rows += row(tr("判定"), q.judged->verdict);
    rows += row(tr("この実行の値"), figureText(q.judged->result.figure, q.unit));
  }
  rows += row(tr("許容幅"), marginText(q));
  if (q.judged && q.judged->run && !q.changedSinceCheck)
    rows += row(tr("判定した実行"), settingsText(*q.judged->run));
  return QStringLiteral(
             "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\" "
             "style=\"border-collapse: collapse\">%1</table><p></p>")
      .arg(rows);
}

QString Worksheet::html(const WorksheetContent& c) {
  QString page = QStringLiteral("<html><body>");
  page += QStringLiteral("<h1>%1</h1>").arg(escaped(tr("ワークシート: %1").arg(c.title)));
  page += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\">%1%2%3</table>")
              .arg(row(tr("氏名"), c.student.trimmed().isEmpty() ? tr("(記入なし)") : c.student),
                   row(tr("作成日時"), c.written.toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
                   row(tr("プログラム"), software()));
  page += QStringLiteral("<h3>%1</h3><p>%2</p>").arg(escaped(tr("目標")), escaped(c.goal));
  page += QStringLiteral("<h3>%1</h3>").arg(escaped(tr("手順")));
  for (const QString& step : c.steps)
    page += QStringLiteral("<p>%1</p>").arg(escaped(step));
  page += QStringLiteral("<h3>%1</h3>").arg(escaped(tr("問と答え")));
  for (const WorksheetQuestion& q : c.questions)
    page += questionTable(q);
  page += QStringLiteral("</body></html>");
  return page;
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
    QTextDocument document;
    // One font with the Japanese glyphs for every text, the Latin ones among them: the PDF
    // embeds it, and the student's name may be in either script whatever the language.
    document.setDefaultFont(japaneseFont(10.0));
    document.setHtml(html(content));
    document.print(&writer);
  }
  if (file.pos() == 0) {
    file.cancelWriting();
    return tr("PDF を書けませんでした");
  }
  if (!file.commit()) return file.errorString();
  return {};
}

}  // namespace qolva
