#pragma once

#include <QString>
#include <functional>

class QImage;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace qolva {

// Asks where to save, in a file dialog that blocks nothing (a run goes on behind it and "END"
// still ends the program), then calls `save` with the chosen path. `save` returns an empty string
// on success, else what went wrong; `report` receives the outcome as a sentence.
void requestSave(QWidget* parent, const QString& caption, const QString& suggestedName,
                 const QString& filter, std::function<QString(const QString&)> save,
                 std::function<void(const QString&)> report);

// One thing a pane saves: the save dialog's caption, the file name and filter it suggests, and
// what writes the file (an empty string on success, else the reason).
struct SaveTarget {
  QString caption;
  QString fileName;
  QString filter;
  std::function<QString(const QString&)> save;
};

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

// Writes `text` to `path` as UTF-8; an empty string on success, else the reason.
QString writeTextFile(const QString& path, const QString& text);

// A number for a CSV file: a decimal point in every locale, as few digits as read back to the
// same double; NaN is left empty.
QString csvNumber(double value);

// Saves an image as PNG; an empty string on success, else the reason.
QString writePng(const QString& path, const QImage& image);

}  // namespace qolva
