#pragma once

#include <QFont>
#include <QString>
#include <cstdio>
#include <vector>

namespace qolva {

class QolvaApp;

// How many characters of `text` Qt draws as empty boxes in `font`, fallback fonts included: those
// no installed font has a glyph for.
int missingGlyphs(const QString& text, const QFont& font);

// Whether some installed font draws the windows' Japanese texts.
bool japaneseGlyphsInstalled();
// The line said on standard error at start-up when none does; empty when one does.
QString missingJapaneseFontWarning(bool japaneseInstalled);

// A text of the windows that is not drawn as designed.
struct FontFinding {
  QString where;  // window and control, and the language
  QString text;
  QString problem;
};
// Every text of the settings, simulation and analysis windows, their context menu and the phantom
// figure, in Japanese and in English: a character without a glyph, or a text whose font is one of
// the windows' own families but which is drawn in another one (whose metrics the layout was not
// made for). Leaves the windows in the language they had.
std::vector<FontFinding> checkWindowFonts(QolvaApp& app);
// Writes the findings, one a line, or one line saying that all is well; returns their number.
int reportWindowFonts(QolvaApp& app, std::FILE* out);

}  // namespace qolva
