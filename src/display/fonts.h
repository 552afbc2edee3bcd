#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace qolva {

// The families the windows are designed in, in the order they are chosen: Times New Roman, else its
// metric twin, for Latin texts; Meiryo, else a proportional Japanese font from the system.
const QStringList& serifFamilies();
const QStringList& japaneseFamilies();
// Times New Roman where installed, else its metric twin Liberation Serif.
QFont serifFont(double points);
// Meiryo where installed, else a proportional Japanese font from the system (IPAPGothic, Noto Sans
// CJK JP), so that Latin letters among the Japanese are not set in a fixed pitch.
QFont japaneseFont(double points);
// The Japanese font for texts with Japanese characters, the serif font for the others.
QFont fontFor(const QString& text, double points);

}  // namespace qolva
