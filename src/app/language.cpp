#include "app/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>

namespace qolva {

bool useLanguage(const QString& language, const QString& qtTranslations) {
  // One of each for the whole program: the translators must outlive every window they translate.
  static QTranslator program;
  static QTranslator toolkit;
  static bool toldMissing = false;
  QCoreApplication::removeTranslator(&program);
  QCoreApplication::removeTranslator(&toolkit);
  if (language == QLatin1String("en")) {
    if (program.load(QStringLiteral(":/i18n/qolva_en.qm"))) {
      QCoreApplication::installTranslator(&program);
    }
    return true;
  }
  const QString folder = qtTranslations.isEmpty()
                             ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                             : qtTranslations;
  if (toolkit.load(QStringLiteral("qtbase_ja"), folder)) {
    QCoreApplication::installTranslator(&toolkit);
    return true;
  }
  if (!toldMissing) {
    toldMissing = true;
    std::fprintf(stderr,
                 "qolva: Qt's Japanese translations are missing (no qtbase_ja.qm in %s; Debian "
                 "installs them with qt6-translations-l10n): the standard buttons and the file "
                 "dialogs stay in English\n",
                 QDir::toNativeSeparators(folder).toLocal8Bit().constData());
  }
  return false;
}

}  // namespace qolva
