/*
 * Chooses a serif or a Japanese font for a text by its characters, taking the first installed
 * family of the matching list.
 */
#include "display/fonts.h"

#include <QFontDatabase>

namespace qolva {
namespace {

// The list must not be empty: when none of its families is installed, the first name is returned
// and Qt substitutes a font.
QString firstInstalled(const QStringList& families) {
  const QStringList installed = QFontDatabase::families();
  for (const QString& family : families) {
    if (installed.contains(family, Qt::CaseInsensitive)) return family;
  }
  return families.front();
}

QFont fontOf(const QString& family, double points) {
  QFont font(family);
  font.setPointSizeF(points);
  return font;
}

}  // namespace

const QStringList& serifFamilies() {
  static const QStringList families{QStringLiteral("Times New Roman"),
                                    QStringLiteral("Liberation Serif")};
  return families;
}

const QStringList& japaneseFamilies() {
  static const QStringList families{QStringLiteral("Meiryo"), QStringLiteral("IPAPGothic"),
                                    QStringLiteral("Noto Sans CJK JP"),
                                    QStringLiteral("IPAGothic")};
  return families;
}

QFont serifFont(double points) {
  // Looked up once, at the first call, and kept for the rest of the run.
  static const QString family = firstInstalled(serifFamilies());
  return fontOf(family, points);
}

QFont japaneseFont(double points) {
  static const QString family = firstInstalled(japaneseFamilies());
  return fontOf(family, points);
}

QFont fontFor(const QString& text, double points) {
  for (const QChar c : text) {
    // One character from U+3000 up, where kana and kanji lie, puts the whole text in the Japanese
    // font; "10⁹" (U+2079) stays serif.
    if (c.unicode() >= 0x3000) return japaneseFont(points);
  }
  return serifFont(points);
}

}  // namespace qolva
