#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

class QTextBrowser;

namespace qolva {

// The short manual of the windows, the panes and their figures, compiled into the program in
// Japanese and in English; it shows the one of the language in use.
class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(const QString& language);

  // The size it opens at where the screen has room, and the least it is opened at beside the
  // other windows.
  static constexpr QSize kPreferredSize{720, 640};
  static constexpr QSize kLeastSize{480, 360};

  // "ja" or "en": the manual and the title of that language. Where the reader was in the manual
  // is kept by section as far as the two manuals share their anchors.
  void setLanguage(const QString& language);
  const QString& language() const { return language_; }
  QTextBrowser& browser() { return *browser_; }
  // Shows the section of this name (an anchor of both manuals) at the top.
  void showSection(const QString& section);
  // The section last asked for, or empty.
  QString section() const;

  // Where the manual of `language` lies among the program's resources.
  static QString manualPath(const QString& language);

 private:
  QTextBrowser* browser_ = nullptr;
  QString language_;
};

}  // namespace qolva
