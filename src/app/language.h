#pragma once

#include <QString>

namespace qolva {

// Lays the translations of `language` ("ja" or "en") over the program's own Japanese texts. In
// English the program's texts are translated and Qt's own (the standard buttons, the file
// dialogs) stay in the English Qt is written in; in Japanese Qt's own texts come from Qt's
// Japanese translations, installed with the system's Qt (in `qtTranslations`, empty: where Qt
// keeps them). When those are missing, says so once on standard error, goes on with Qt's English
// and returns false.
bool useLanguage(const QString& language, const QString& qtTranslations = QString());

}  // namespace qolva
