#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "analysis/run_exports.h"
#include "analysis/save_request.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace qolva {

class AnalysisPane;

// What the panes of the analysis window share.

// A figure with a fixed count of decimals and its unit, or a dash when there is none (NaN).
QString figureText(double value, int decimals, const QString& unit = QString());

// A figure with its uncertainty, rounded to it ("0.338 ± 0.012"); "too few photons" below the
// count figures are shown from, or while the histories' spread leaves the uncertainty undefined;
// from that count on, a dash when the figure itself is undefined (NaN: a region off the plane).
QString measuredText(double value, double uncertainty, std::uint64_t histories);
QString tooFewPhotonsText();

// Gives a label that shows changing figures a fixed size, `lines` lines of the width of
// `widest`: a new figure then repaints only the label and never moves the layout during a run.
void fixFigureSize(QLabel* label, const QString& widest, int lines = 1);
// The same for the widest of several texts the label may show.
void fixFigureSize(QLabel* label, const QStringList& texts, int lines = 1);

// A pane's "Save picture…" and "Export data…" buttons, each asking where and reporting the
// outcome through `report`. The targets are made at each click, so that the dialog speaks the
// language of that moment.
struct SaveButtons {
  QPushButton* picture = nullptr;
  QPushButton* data = nullptr;
};
SaveButtons makeSaveButtons(QWidget* pane, std::function<SaveTarget()> picture,
                            std::function<SaveTarget()> data,
                            std::function<void(const StatusMessage&)> report);
// Gives the buttons their texts in the current language.
void retranslateSaveButtons(const SaveButtons& buttons);

// The same for a pane: its savePicture() as a PNG and its exportData() as a CSV file, under the
// captions `captions` gives (picture, data) and the given names, reported through its `report`;
// the pane's two button members get the buttons.
SaveButtons makeSaveButtons(AnalysisPane* pane,
                            std::function<std::pair<QString, QString>()> captions,
                            const QString& pictureFile, const QString& dataFile);

// Saves `plots`, a pane's pictures without its controls, as a PNG whose text chunks carry the
// stamp (when there is one); an empty string on success, else the reason.
QString savePlots(const QString& path, QWidget* plots, const std::function<ExportStamp()>& stamp);
// A pane's CSV text after the stamp's header lines.
std::string stampedCsv(const std::function<ExportStamp()>& stamp, const std::string& csv);

// Ends a pane's side column: the explanation, the room left, and the two buttons side by side.
void finishSideColumn(QVBoxLayout* side, QWidget* explanation, const SaveButtons& buttons);

// A pane's small "?" button in place of a long explanation: a click opens the manual at
// `section` (an anchor of the help) through the pane's showHelp; resting the pointer on it shows
// the explanation itself, wrapped, as its tool tip (set with setHelpText).
QToolButton* makeHelpButton(AnalysisPane* pane, const char* section);
void setHelpText(QToolButton* button, const QString& explanation);

}  // namespace qolva
