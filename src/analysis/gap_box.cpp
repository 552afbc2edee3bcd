#include "analysis/gap_box.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace qolva {

QValidator::State GapBox::validate(QString& text, int& position) const {
  const QValidator::State state = QDoubleSpinBox::validate(text, position);
  if (state != QValidator::Invalid) return state;
  if (outOfRange(text)) return QValidator::Intermediate;
  // A minus sign in a box that starts above 0 begins a number below its range: kept while it is
  // typed, so that "-5" is refused as -5 rather than read as 5 (Qt keeps it where 0 is allowed).
  if (minimum() > 0.0) {
    static const QRegularExpression kNegativeStart(QStringLiteral("^-\\d*(\\.\\d*)?$"));
    if (kNegativeStart.match(numberPart(text)).hasMatch()) return QValidator::Intermediate;
  }
  return state;
}

void GapBox::fixup(QString& text) const {
  const std::optional<double> typed = outOfRange(text);
  if (!typed) {
    QDoubleSpinBox::fixup(text);
    return;
  }
  text = prefix() + textFromValue(value()) + suffix();
  if (refused) refused(*typed);
}

QString GapBox::numberPart(const QString& text) const {
  QString number = text;
  if (number.startsWith(prefix())) number.remove(0, prefix().size());
  if (!suffix().isEmpty() && number.endsWith(suffix().trimmed())) {
    number.chop(suffix().trimmed().size());
  }
  return number.trimmed();
}

std::optional<double> GapBox::outOfRange(const QString& text) const {
  bool ok = false;
  const double typed = locale().toDouble(numberPart(text), &ok);
  if (!ok || !std::isfinite(typed)) return {};
  // "30.04" in a box of one decimal is 30.0, as the box reads it: not beyond a range that ends at
  // 30, and left to the box's own reading.
  const double scale = std::pow(10.0, decimals());
  const double shown = std::round(typed * scale) / scale;
  if (shown >= minimum() && shown <= maximum()) return {};
  return typed;
}

namespace {

// The grid, among `layout` and the layouts within it, that holds `widget`.
QGridLayout* gridHolding(QLayout* layout, const QWidget* widget) {
  if (layout == nullptr) return nullptr;
  auto* grid = qobject_cast<QGridLayout*>(layout);
  if (grid != nullptr && grid->indexOf(widget) >= 0) return grid;
  for (int i = 0; i < layout->count(); ++i) {
    if (QGridLayout* inner = gridHolding(layout->itemAt(i)->layout(), widget)) return inner;
  }
  return nullptr;
}

}  // namespace

QString boxName(const QWidget* box) {
  for (const QLabel* label : box->window()->findChildren<QLabel*>()) {
    if (label->buddy() == box) return label->text();
  }
  // The box, or the row of boxes it stands in (the field's two sides), at the end of a grid row
  // whose first cell names it.
  for (const QWidget* w = box; w->parentWidget() != nullptr; w = w->parentWidget()) {
    QGridLayout* grid = gridHolding(w->parentWidget()->layout(), w);
    if (grid == nullptr) continue;
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(w), &row, &column, &rows, &columns);
    QLayoutItem* first = grid->itemAtPosition(row, 0);
    const auto* label = first != nullptr ? qobject_cast<QLabel*>(first->widget()) : nullptr;
    if (label != nullptr && label != w) return label->text();
  }
  return {};
}

StatusMessage rangeRefusal(const GapBox* box, double typed) {
  // The numbers as they were at the refusal; the name and the unit as they read at each saying.
  return StatusMessage::said(
      [box, low = box->minimum(), high = box->maximum(), typed, kept = box->value()] {
        const QString unit = box->suffix();
        const auto withUnit = [&unit](const QString& number) { return number + unit; };
        return QCoreApplication::translate(
                   "qolva", "%1 は %2 から %3 までです。%4 は使わず、%5 のままにしました。")
            .arg(boxName(box), withUnit(QString::number(low)), withUnit(QString::number(high)),
                 withUnit(QString::number(typed)), withUnit(box->textFromValue(kept)));
      });
}

GapBox* settingBox(QWidget* parent, const char* name, double low, double high, double step,
                   int decimals, double value) {
  auto* box = new GapBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setRange(low, high);
  box->setDecimals(decimals);
  box->setSingleStep(step);
  box->setKeyboardTracking(false);
  box->setValue(value);
  return box;
}

ExperimentBoxes experimentBoxes(QWidget* parent, const geometry::ExperimentSettings& e,
                                const MakeCmBox& box, const std::function<void()>& changed) {
  using geometry::ExperimentSettings;
  ExperimentBoxes b;
  b.fieldX = box("fieldX", ExperimentSettings::kSmallestFieldCm,
                 ExperimentSettings::kLargestFieldCm, 1.0, e.fieldXCm);
  b.fieldY = box("fieldY", ExperimentSettings::kSmallestFieldCm,
                 ExperimentSettings::kLargestFieldCm, 1.0, e.fieldYCm);
  b.fsd = box("fsd", ExperimentSettings::kShortestFsdCm, ExperimentSettings::kLongestFsdCm, 10.0,
              e.fsdCm);
  b.fieldRow = new QWidget(parent);
  auto* sides = new QHBoxLayout(b.fieldRow);
  sides->setContentsMargins(0, 0, 0, 0);
  sides->addWidget(b.fieldX);
  sides->addWidget(new QLabel(QStringLiteral("×"), b.fieldRow));
  sides->addWidget(b.fieldY);
  for (GapBox* each : {b.fieldX, b.fieldY, b.fsd}) {
    each->setSuffix(QStringLiteral(" cm"));
    QObject::connect(each, &QDoubleSpinBox::valueChanged, parent, [changed] { changed(); });
  }
  return b;
}

}  // namespace qolva
