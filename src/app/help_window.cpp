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

void HelpWindow::showSection(const QString& section) {
  QUrl manual(QStringLiteral("qrc") + manualPath(language_));
  manual.setFragment(section);
  // The browser scrolls to the section, again when it is asked for the one it shows: the reader
  // may have scrolled away since.
  browser_->setSource(manual);
}

QString HelpWindow::section() const {
  return browser_->source().fragment();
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
