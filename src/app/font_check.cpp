#include "app/font_check.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPair>
#include <QTabBar>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QWidget>
#include <QXmlStreamReader>

#include "app/qolva_app.h"
#include "app/window_kit.h"

namespace qolva {

int missingGlyphs(const QString& text, const QFont& font) {
  int missing = 0;
  // With no font installed at all Qt draws every character as a box of its own making, from a
  // font without a name.
  if (QFontInfo(font).family().isEmpty()) {
    for (const char32_t c : text.toUcs4()) {
      if (!QChar::isSpace(c)) ++missing;
    }
    return missing;
  }
  // One layout a line: a line break is no character to draw.
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (line.trimmed().isEmpty()) continue;
    QTextLayout layout(line, font);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    textLine.setLineWidth(1.0e6);
    layout.endLayout();
    // Glyph 0 is a font's "missing glyph", the empty box: Qt draws it only where no installed
    // font has the character.
    for (const QGlyphRun& run : layout.glyphRuns()) {
      for (const quint32 glyph : run.glyphIndexes()) {
        if (glyph == 0) ++missing;
      }
    }
  }
  return missing;
}

bool japaneseGlyphsInstalled() {
  // Kana and kanji as the windows use them, in the font the windows ask for.
  return missingGlyphs(QStringLiteral("管電圧 フィルタ エアギャップ 光子数"), japaneseFont(12.0)) ==
         0;
}

QString missingJapaneseFontWarning(bool japaneseInstalled) {
  if (japaneseInstalled) return QString();
  return QStringLiteral(
      "qolva: no installed font has Japanese glyphs; the Japanese labels will show as empty "
      "boxes. Install fonts-ipafont-gothic (or another Japanese font).");
}

namespace {

QString withoutMnemonics(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

QString plainText(const QLabel& label) {
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
  return rich ? QTextDocumentFragment::fromHtml(label.text()).toPlainText() : label.text();
}

const QStringList* designedFamilies(const QFont& font) {
  if (serifFamilies().contains(font.family(), Qt::CaseInsensitive)) return &serifFamilies();
  if (japaneseFamilies().contains(font.family(), Qt::CaseInsensitive)) return &japaneseFamilies();
  return nullptr;
}

class Checker {
 public:
  explicit Checker(QString language) : language_(std::move(language)) {}

  void check(const QString& where, const QString& text, const QFont& font) {
    if (text.trimmed().isEmpty()) return;
    const int missing = missingGlyphs(text, font);
    const QString place = QStringLiteral("%1 (%2)").arg(where, language_);
    if (missing > 0) {
      findings_.push_back(
          {place, text,
           QStringLiteral("%1 character(s) without a glyph in any installed font, shown as empty "
                          "boxes")
               .arg(missing)});
      return;
    }
    // Characters the font lacks are drawn from a fallback font, on every machine alike; what
    // matters for the layout is the font that draws the rest.
    const QStringList* designed = designedFamilies(font);
    const QString used = QFontInfo(font).family();
    if (designed == nullptr || designed->contains(used, Qt::CaseInsensitive)) return;
    Substitution& substitution = substituted_[{font.family(), used}];
    if (substitution.texts++ == 0) {
      substitution.first = place;
      substitution.text = text;
      substitution.designed = designed;
    }
  }

  // One finding for each font drawn in another, naming its first text.
  void reportSubstitutions() {
    for (auto it = substituted_.cbegin(); it != substituted_.cend(); ++it) {
      const Substitution& s = it.value();
      findings_.push_back(
          {s.first, s.text,
           QStringLiteral("drawn in %1, not in %2, the fonts whose metrics the window is laid "
                          "out for (%3 texts in all)")
               .arg(it.key().second, s.designed->join(QStringLiteral(" or ")))
               .arg(s.texts)});
    }
  }

  void checkWindow(const QString& name, QWidget& window) {
    const QList<QWidget*> widgets = window.findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
      if (widget->window() != &window) continue;  // a window of its own, checked by itself
      const QString where = QStringLiteral("%1 %2").arg(
          name, widget->objectName().isEmpty()
                    ? QString::fromLatin1(widget->metaObject()->className())
                    : widget->objectName());
      if (auto* label = qobject_cast<QLabel*>(widget)) {
        check(where, plainText(*label), label->font());
      } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        check(where, withoutMnemonics(button->text()), button->font());
      } else if (auto* box = qobject_cast<QLineEdit*>(widget)) {
        check(where, box->text(), box->font());
      } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        check(where, withoutMnemonics(group->title()), group->font());
      } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        for (int i = 0; i < tabs->count(); ++i)
          check(where, withoutMnemonics(tabs->tabText(i)), tabs->font());
      }
    }
  }

  void checkMenu(const QString& name, const QMenu& menu) {
    for (const QAction* action : menu.actions()) {
      if (action->isSeparator()) continue;
      // The text after a tab is the shortcut, drawn in the same font.
      check(name, withoutMnemonics(action->text()).replace(QLatin1Char('\t'), QLatin1Char(' ')),
            menu.font());
      if (action->menu() != nullptr) checkMenu(name, *action->menu());
    }
  }

  // The figure's texts in the family its elements name, as the SVG renderer asks for them.
  void checkFigure(const QString& name, const QString& resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) {
      findings_.push_back({name, resource, QStringLiteral("the figure cannot be read")});
      return;
    }
    QXmlStreamReader xml(&file);
    QStringList families{QStringLiteral("sans-serif")};
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement()) {
        const QStringView family = xml.attributes().value(QStringLiteral("font-family"));
        families << (family.isEmpty() ? families.back() : family.toString());
        if (xml.name() == QStringLiteral("text")) {
          const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
          check(name, text, QFont(families.back()));
          families.removeLast();
        }
      } else if (xml.isEndElement()) {
        families.removeLast();
      }
    }
  }

  std::vector<FontFinding> findings_;

 private:
  struct Substitution {
    QString first;
    QString text;
    const QStringList* designed = nullptr;
    int texts = 0;
  };
  QString language_;
  QMap<QPair<QString, QString>, Substitution> substituted_;  // (asked for, drawn in)
};

}  // namespace

std::vector<FontFinding> checkWindowFonts(QolvaApp& app) {
  const QString original = app.language();
  std::vector<FontFinding> findings;
  for (const QString& language : {QStringLiteral("ja"), QStringLiteral("en")}) {
    app.setLanguage(language, false);
    Checker checker(language);
    checker.checkWindow(QStringLiteral("settings window"), app.settingsWindow());
    checker.checkWindow(QStringLiteral("simulation window"), app.simulationWindow());
    checker.checkWindow(QStringLiteral("analysis window"), app.analysisWindow());
    checker.checkMenu(QStringLiteral("context menu"), app.contextMenu());
    checker.checkFigure(QStringLiteral("phantom figure"), QStringLiteral(":/qolva/phantom.svg"));
    checker.reportSubstitutions();
    findings.insert(findings.end(), checker.findings_.begin(), checker.findings_.end());
  }
  app.setLanguage(original, false);
  return findings;
}

int reportWindowFonts(QolvaApp& app, std::FILE* out) {
  const std::vector<FontFinding> findings = checkWindowFonts(app);
  for (const FontFinding& finding : findings) {
    std::fprintf(out, "qolva: fonts: %s \"%s\": %s\n", finding.where.toUtf8().constData(),
                 finding.text.toUtf8().constData(), finding.problem.toUtf8().constData());
  }
  if (findings.empty()) {
    std::fprintf(out,
                 "qolva: fonts: every text of the windows is drawn in the fonts it is laid out "
                 "for (%s for Latin, %s for Japanese)\n",
                 serifFont(12.0).family().toUtf8().constData(),
                 japaneseFont(12.0).family().toUtf8().constData());
  }
  return static_cast<int>(findings.size());
}

}  // namespace qolva
