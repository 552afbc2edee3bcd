#pragma once

#include <QString>
#include <functional>

#include "analysis/save_request.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace qolva {

// What the panes of the analysis window share.

// A figure with a fixed count of decimals and its unit, or a dash when there is none (NaN).
QString figureText(double value, int decimals, const QString& unit = QString());

// Gives a label that shows changing figures a fixed size, `lines` lines of the width of
// `widest`: a new figure then repaints only the label and never moves the layout during a run.
void fixFigureSize(QLabel* label, const QString& widest, int lines = 1);

// A pane's "Save picture…" and "Export data…" buttons, each asking where and reporting the
// outcome through `report`.
struct SaveButtons {
  QPushButton* picture = nullptr;
  QPushButton* data = nullptr;
};
SaveButtons makeSaveButtons(QWidget* pane, SaveTarget picture, SaveTarget data,
                            std::function<void(const QString&)> report);

// Ends a pane's side column: the explanation, the room left, and the two buttons side by side.
void finishSideColumn(QVBoxLayout* side, QWidget* explanation, const SaveButtons& buttons);

}  // namespace qolva
