#pragma once

#include <QDoubleSpinBox>
#include <functional>
#include <optional>

#include "analysis/status_message.h"
#include "physics/geometry.h"

namespace qolva {

// A setting's number box (the air gap first of all, hence the name). A number typed beyond its
// range is refused when the typing ends: the box shows its value in use again and `refused` is
// told the number typed, so that nothing starts anew from a value nobody asked for. Qt's own box
// would drop the keystroke that leaves the range, and so read a typed "150" as "15".
class GapBox : public QDoubleSpinBox {
 public:
  explicit GapBox(QWidget* parent) : QDoubleSpinBox(parent) {}
  std::function<void(double typed)> refused;

 protected:
  QValidator::State validate(QString& text, int& position) const override;
  void fixup(QString& text) const override;

 private:
  // The number typed, when it is one and lies beyond the range once rounded to the box's
  // decimals.
  std::optional<double> outOfRange(const QString& text) const;
  // The text without the box's prefix and suffix.
  QString numberPart(const QString& text) const;
};

// A setting's box of this object name, range, step and decimals, showing `value`, read when its
// typing ends rather than at every keystroke.
GapBox* settingBox(QWidget* parent, const char* name, double low, double high, double step,
                   int decimals, double value);

// The name a box goes by, as it reads now: the label whose buddy it is, else the label at the
// start of the grid row that holds it (or the row of boxes it stands in).
QString boxName(const QWidget* box);

// What the status line says of `typed`, refused by `box`: the box's name and range, and the value
// it keeps, said again in another language with the same numbers.
StatusMessage rangeRefusal(const GapBox* box, double typed);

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
