#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "analysis/run_exports.h"
#include "analysis/status_message.h"

class QPushButton;

namespace qolva {

// One tab of the analysis window. The window holds its panes as a list of these and does the same
// to each: gives it its tab and title, its stamp and its status line, redraws it when the tallies
// may have changed, and retranslates it. A pane reads the tallies it is given and changes none of
// them; what it may change of the settings it asks of the window's owner of those settings.
class AnalysisPane : public QWidget {
  Q_OBJECT

 public:
  // Which photons a pane's saved pictures and data are stamped with.
  enum class Photons {
    None,      // a series states its own
    Sampled,   // the photons whose energies the beam-quality samples hold
    Receptor,  // those since the receptor's images began, fast studies among them
    Beam,      // those since the dose began, fast studies among them
  };

  explicit AnalysisPane(QWidget* parent) : QWidget(parent) {}

  // The tab's title in the current language.
  virtual QString title() const = 0;
  // Sets every text anew in the current language; what the pane shows stays.
  virtual void retranslate() = 0;
  // The tallies may have changed: redraws when they have (or always, when forced).
  virtual void refresh(bool force = false) { static_cast<void>(force); }
  // Whether the pane draws the receptor's, the dose's or the backscatter's tallies, which a fast
  // study in progress shows its blocks in: it is then redrawn with them, and only while in view.
  virtual bool showsStudy() const { return false; }
  virtual Photons stampedPhotons() const { return Photons::None; }
  // Where the window stands a pane's plots above or below its other columns, for want of width:
  // whether its plots come first. Most panes put their columns first, so that the boxes a lesson
  // names are in sight as the tab opens; a pane whose picture is the point puts that first.
  virtual bool plotsFirst() const { return false; }
  // The room the window leaves a pane in sight without scrolling (the tab bar left out), given
  // before the window lays its panes out anew; a pane may size its picture to it.
  virtual void fitRoom(QSize room) { static_cast<void>(room); }

  // What the pane's "Save picture…" and "Export data…" buttons save, given the path: an empty
  // string on success, else the reason. A pane without them saves nothing.
  virtual QString savePicture(const QString& path);
  virtual QString exportData(const QString& path) const;

  // Where the pane says what it did, in the window's status line.
  std::function<void(const StatusMessage&)> report;
  // What its saved pictures and data say of the run (none: nothing).
  std::function<ExportStamp()> stamp;
  // Opens the manual at the section of this name (an anchor of the help), where the pane's
  // "?" button points; none: the button does nothing.
  std::function<void(const QString& section)> showHelp;
  // The two save buttons, where the pane has them.
  QPushButton* savePictureButton = nullptr;
  QPushButton* exportDataButton = nullptr;
};

}  // namespace qolva
