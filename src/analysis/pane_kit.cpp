#include "analysis/pane_kit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "analysis/analysis_pane.h"
#include "common/uncertainty_text.h"

namespace qolva {

QString measuredText(double value, double uncertainty, std::uint64_t histories) {
  const std::string text = withUncertainty(value, uncertainty, histories);
  if (!text.empty()) return QString::fromStdString(text);
  // No text came back, so the cause is told apart here: with enough histories a NaN value gets the
  // dash, while a finite value whose uncertainty is undefined still reads as too few photons.
  if (histories >= kFewestPhotonsForFigures && std::isnan(value)) return QStringLiteral("—");
  return tooFewPhotonsText();
}

QString tooFewPhotonsText() {
  return QCoreApplication::translate("qolva", "光子が少なすぎます");
}

QString figureText(double value, int decimals, const QString& unit) {
  if (!std::isfinite(value)) return QStringLiteral("—");
  const QString number = QString::number(value, 'f', decimals);
  return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}

void fixFigureSize(QLabel* label, const QString& widest, int lines) {
  const QFontMetrics metrics = label->fontMetrics();
  label->setFixedSize(metrics.horizontalAdvance(widest) + 4, lines * metrics.lineSpacing() + 2);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void fixFigureSize(QLabel* label, const QStringList& texts, int lines) {
  // Compared by drawn width in the label's own font, not by the number of characters, as glyphs
  // differ in width. An empty list leaves the text empty and the label just 4 pixels wide.
  QString widest;
  for (const QString& text : texts) {
    if (label->fontMetrics().horizontalAdvance(text) >
        label->fontMetrics().horizontalAdvance(widest))
      widest = text;
  }
  fixFigureSize(label, widest, lines);
}

SaveButtons makeSaveButtons(QWidget* pane, std::function<SaveTarget()> picture,
                            std::function<SaveTarget()> data,
                            std::function<void(const StatusMessage&)> report) {
  SaveButtons buttons;
  buttons.picture = new QPushButton(pane);
  buttons.picture->setObjectName(QStringLiteral("savePicture"));
  buttons.data = new QPushButton(pane);
  buttons.data->setObjectName(QStringLiteral("exportData"));
  retranslateSaveButtons(buttons);
  auto wire = [pane, report](QPushButton* button, std::function<SaveTarget()> target) {
    QObject::connect(button, &QPushButton::clicked, pane,
                     [pane, report, target] { requestSave(pane, target(), report); });
  };
  wire(buttons.picture, std::move(picture));
  wire(buttons.data, std::move(data));
  return buttons;
}

SaveButtons makeSaveButtons(AnalysisPane* pane,
                            std::function<std::pair<QString, QString>()> captions,
                            const QString& pictureFile, const QString& dataFile) {
  const SaveButtons buttons = makeSaveButtons(
      pane,
      [=] {
        return SaveTarget{captions().first, pictureFile, pngFilter(),
                          [pane](const QString& path) { return pane->savePicture(path); }};
      },
      [=] {
        return SaveTarget{captions().second, dataFile, csvFilter(),
                          [pane](const QString& path) { return pane->exportData(path); }};
      },
      [pane](const StatusMessage& message) {
        if (pane->report) pane->report(message);
      });
  pane->savePictureButton = buttons.picture;
  pane->exportDataButton = buttons.data;
  return buttons;
}

void retranslateSaveButtons(const SaveButtons& buttons) {
  buttons.picture->setText(QCoreApplication::translate("qolva", "図を保存…"));
  buttons.data->setText(QCoreApplication::translate("qolva", "データを書き出す…"));
}

QString savePlots(const QString& path, QWidget* plots, const std::function<ExportStamp()>& stamp) {
  QImage image = plots->grab().toImage();
  if (stamp) stampImage(image, stamp());
  return writePng(path, image);
}

std::string stampedCsv(const std::function<ExportStamp()>& stamp, const std::string& csv) {
  return stamp ? csvStamp(stamp()) + csv : csv;
}

void finishSideColumn(QVBoxLayout* side, QWidget* explanation, const SaveButtons& buttons) {
  auto* row = new QHBoxLayout;
  if (qobject_cast<QLabel*>(explanation) != nullptr) {
    // An explanation written out wraps to the width the figures take and asks for none of its
    // own, so that a narrow window leaves its width to the plots.
    QSizePolicy wraps(QSizePolicy::Ignored, QSizePolicy::Preferred);
    wraps.setHeightForWidth(true);
    explanation->setSizePolicy(wraps);
    side->addWidget(explanation);
  } else {
    // A "?" in its place stands before the buttons, taking no row of its own.
    row->addWidget(explanation);
  }
  side->addStretch(1);
  row->addWidget(buttons.picture);
  row->addWidget(buttons.data);
  side->addLayout(row);
}

QToolButton* makeHelpButton(AnalysisPane* pane, const char* section) {
  auto* button = new QToolButton(pane);
  button->setObjectName(QStringLiteral("helpButton"));
  button->setText(QStringLiteral("?"));
  const QString name = QString::fromLatin1(section);
  button->setProperty("helpSection", name);
  QObject::connect(button, &QToolButton::clicked, pane, [pane, name] {
    if (pane->showHelp) pane->showHelp(name);
  });
  return button;
}

void setHelpText(QToolButton* button, const QString& explanation) {
  // As rich text, so that the tip wraps rather than run across the screen.
  button->setToolTip(QStringLiteral("<p>%1</p>").arg(explanation.toHtmlEscaped()));
  button->setAccessibleDescription(explanation);
}

}  // namespace qolva
