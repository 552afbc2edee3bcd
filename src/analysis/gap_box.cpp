#include "analysis/gap_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace qolva {

QValidator::State GapBox::validate(QString& text, int& position) const {
  const QValidator::State state = QDoubleSpinBox::validate(text, position);
  if (state != QValidator::Invalid) return state;
  return outOfRange(text) ? QValidator::Intermediate : state;
}

void GapBox::fixup(QString& text) const {
  const std::optional<double> typed = outOfRange(text);
  if (!typed) {
    QDoubleSpinBox::fixup(text);
    return;
  }
  const double used = std::clamp(*typed, minimum(), maximum());
  text = prefix() + textFromValue(used) + suffix();
  if (clamped) clamped(*typed, used);
}

std::optional<double> GapBox::outOfRange(const QString& text) const {
  QString number = text;
  if (number.startsWith(prefix())) number.remove(0, prefix().size());
  if (!suffix().isEmpty() && number.endsWith(suffix().trimmed())) {
    number.chop(suffix().trimmed().size());
  }
  bool ok = false;
  const double value = locale().toDouble(number.trimmed(), &ok);
  if (!ok || !std::isfinite(value) || (value >= minimum() && value <= maximum())) return {};
  return value;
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
