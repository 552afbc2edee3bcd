#pragma once

#include <QString>
#include <functional>
#include <string>

#include "analysis/status_message.h"

class QImage;
class QWidget;

namespace qolva {

// One thing to save: the save dialog's caption, the file name and filter it suggests, and what
// writes the file (an empty string on success, else the reason).
struct SaveTarget {
  QString caption;
  QString fileName;
  QString filter;
  std::function<QString(const QString&)> save;
};

// Asks where to save, in a file dialog that blocks nothing (a run goes on behind it and "END"
// still ends the program), then saves there; `report` receives the outcome as a sentence, and
// `failed`, when given, the same sentence when the file could not be written.
void requestSave(QWidget* parent, const SaveTarget& target,
                 std::function<void(const StatusMessage&)> report,
                 std::function<void(const StatusMessage&)> failed = {});

// The file dialog's filters, in the current language.
QString pngFilter();
QString csvFilter();

// Writes `utf8` to `path` as it is; an empty string on success, else the reason.
QString writeTextFile(const QString& path, const std::string& utf8);

// Writes `bytes` to `path` as they are, the file appearing under its name only when whole; an
// empty string on success, else the reason.
QString writeBinaryFile(const QString& path, const std::string& bytes);

// Saves an image as PNG; an empty string on success, else the reason.
QString writePng(const QString& path, const QImage& image);

}  // namespace qolva
