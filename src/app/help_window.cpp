#include "app/help_window.h"

#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace qolva {

HelpWindow::HelpWindow(const QString& language) : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("helpText"));
  browser_->setOpenExternalLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(kPreferredSize);
  setLanguage(language);
}

QString HelpWindow::manualPath(const QString& language) {
  return language == QLatin1String("en") ? QStringLiteral(":/help/qolva-help-en.html")
                                         : QStringLiteral(":/help/qolva-help-ja.html");
}

void HelpWindow::setLanguage(const QString& language) {
  language_ = language == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("ja");
  setWindowTitle(tr("Qolva ヘルプ"));
  const QString section = browser_->source().fragment();
  QUrl manual(QStringLiteral("qrc") + manualPath(language_));
  if (!section.isEmpty()) manual.setFragment(section);
  browser_->setSource(manual);
}

}  // namespace qolva
