#pragma once

#include <QString>
#include <functional>

class QImage;
class QWidget;

namespace qolva {

// Asks where to save, in a file dialog that blocks nothing (a run goes on behind it and "END"
// still ends the program), then calls `save` with the chosen path. `save` returns an empty string
// on success, else what went wrong; `report` receives the outcome as a sentence.
void requestSave(QWidget* parent, const QString& caption, const QString& suggestedName,
                 const QString& filter, std::function<QString(const QString&)> save,
                 std::function<void(const QString&)> report);

// Writes `text` to `path` as UTF-8; an empty string on success, else the reason.
QString writeTextFile(const QString& path, const QString& text);

// A number for a CSV file: a decimal point in every locale, as few digits as read back to the
// same double; NaN is left empty.
QString csvNumber(double value);

// Saves an image as PNG; an empty string on success, else the reason.
QString writePng(const QString& path, const QImage& image);

}  // namespace qolva
