#include "analysis/pane_kit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace qolva {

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

SaveButtons makeSaveButtons(QWidget* pane, SaveTarget picture, SaveTarget data,
                            std::function<void(const QString&)> report) {
  SaveButtons buttons;
  buttons.picture = new QPushButton(QCoreApplication::translate("qolva", "Save picture…"), pane);
  buttons.picture->setObjectName(QStringLiteral("savePicture"));
  buttons.data = new QPushButton(QCoreApplication::translate("qolva", "Export data…"), pane);
  buttons.data->setObjectName(QStringLiteral("exportData"));
  auto wire = [pane, report](QPushButton* button, SaveTarget target) {
    QObject::connect(button, &QPushButton::clicked, pane,
                     [pane, report, target] { requestSave(pane, target, report); });
  };
  wire(buttons.picture, std::move(picture));
  wire(buttons.data, std::move(data));
  return buttons;
}

QString savePlots(const QString& path, QWidget* plots, const std::function<ExportStamp()>& stamp) {
  QImage image = plots->grab().toImage();
  if (stamp) stampImage(image, stamp());
  return writePng(path, image);
}

QString stampedCsv(const std::function<ExportStamp()>& stamp, const QString& csv) {
  return stamp ? csvStamp(stamp()) + csv : csv;
}

void finishSideColumn(QVBoxLayout* side, QWidget* explanation, const SaveButtons& buttons) {
  side->addWidget(explanation);
  side->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addWidget(buttons.picture);
  row->addWidget(buttons.data);
  side->addLayout(row);
}

}  // namespace qolva
