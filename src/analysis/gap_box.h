#pragma once

#include <QDoubleSpinBox>
#include <functional>
#include <optional>

#include "physics/geometry.h"

namespace qolva {

// The receptor's air gap. The box refuses nothing as it is typed: a number beyond its range (a
// typed "150" where 100 cm is the most) is taken to the nearest end of the range when the typing
// ends, and `clamped` is told, where Qt's own box would drop the keystroke that leaves the range
// and so read "15".
class GapBox : public QDoubleSpinBox {
 public:
  explicit GapBox(QWidget* parent) : QDoubleSpinBox(parent) {}
  std::function<void(double typed, double used)> clamped;

 protected:
  QValidator::State validate(QString& text, int& position) const override;
  void fixup(QString& text) const override;

 private:
  // The number typed, when it is one and lies beyond the range.
  std::optional<double> outOfRange(const QString& text) const;
};

// A setting's box of this object name, range, step and decimals, showing `value`, read when its
// typing ends rather than at every keystroke.
GapBox* settingBox(QWidget* parent, const char* name, double low, double high, double step,
                   int decimals, double value);

// The field's two sides and the focus distance, in cm, as the panes that set them show them: the
// sides in a row with "×" between, and the distance's box. `box` makes each box (object name,
// range, step and value, one decimal), and a change of any of the three calls `changed`.
struct ExperimentBoxes {
  GapBox* fieldX = nullptr;
  GapBox* fieldY = nullptr;
  GapBox* fsd = nullptr;
  QWidget* fieldRow = nullptr;
};
using MakeCmBox =
    std::function<GapBox*(const char* name, double low, double high, double step, double value)>;
ExperimentBoxes experimentBoxes(QWidget* parent, const geometry::ExperimentSettings& e,
                                const MakeCmBox& box, const std::function<void()>& changed);

}  // namespace qolva
