#pragma once

#include <QString>
#include <string>

#include "spectrum/beam_settings.h"

namespace qolva {

// A refused spectrum as the windows say it, in their language: the whole sentence the settings
// window's message and the analysis window's status line show.
QString spectrumRefusalText(const QuotedRefusal& quoted);

// A data file refused at start-up: a lead in the windows' language, then the reader's own account
// of the file, line and field, which stays in English (it quotes the file's own words).
QString dataFileRefusalText(const std::string& readersAccount);

}  // namespace qolva
