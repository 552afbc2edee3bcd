#include "batch/worksheets.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/exit_status.h"
#include "batch/result_output.h"
#include "common/bounded_file.h"
#include "lessons/worksheet_record.h"

namespace qolva {
namespace {

// A worksheet is a few pages of answers and the figures of a few runs.
constexpr std::uint64_t kLargestWorksheetBytes = 16 * 1024 * 1024;

}  // namespace

int runWorksheets(int argc, char** argv) {
  CLI::App app{
      "Gathers JSON worksheets (the content of the lessons' PDF worksheets) into one CSV table: "
      "student, lesson, question, answer, verdict, tries, figure, sigma; one line per question "
      "of each worksheet, in the order the files are given. Worksheets of one lesson must come "
      "from the same version of its file.",
      "qolva-batch worksheets"};
  std::vector<std::string> files;
  app.add_option("files", files, "JSON worksheets")->required();
  std::string outputPath;
  addOutputOption(app, outputPath);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : kUsageError;
  }
  if (const char* name = emptyOption(app, {"--output"})) {
    std::cerr << "qolva-batch worksheets: " << name << " needs a value, not an empty text\n";
    return kUsageError;
  }
  if (!outputPath.empty()) {
    if (const std::string problem = checkWritableFolder(outputPath); !problem.empty()) {
      std::cerr << "qolva-batch worksheets: " << problem << "\n";
      return kOutputError;
    }
  }
  std::vector<WorksheetSummary> sheets;
  int status = 0;
  // Every file is read, so that one run names every broken one.
  for (const std::string& file : files) {
    const BoundedFile read = readBoundedFile(file, kLargestWorksheetBytes, "worksheet");
    if (!read.ok) {
      std::cerr << "qolva-batch worksheets: " << read.error << "\n";
      status = kDataError;
      continue;
    }
    LessonError error;
    std::optional<WorksheetSummary> sheet = readWorksheet(read.content, file, error);
    if (!sheet) {
      std::cerr << "qolva-batch worksheets: " << error.text() << "\n";
      status = kDataError;
      continue;
    }
    sheets.push_back(std::move(*sheet));
  }
  if (status != 0) return status;
  std::string error;
  const std::optional<std::string> csv = classCsv(sheets, error);
  if (!csv) {
    std::cerr << "qolva-batch worksheets: " << error << "\n";
    return kDataError;
  }
  if (const std::string problem = writeResult(*csv, outputPath); !problem.empty()) {
    std::cerr << "qolva-batch worksheets: " << problem << "\n";
    return kOutputError;
  }
  return 0;
}

}  // namespace qolva
