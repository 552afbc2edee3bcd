#pragma once

#include <QColor>

namespace qolva {

// The standard 16-colour palette that drawings name by index.
QColor paletteColor(int index);

}  // namespace qolva
