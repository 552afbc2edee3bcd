#pragma once

#include <cstdio>
#include <string>

namespace CLI {
class App;
}

namespace qolva {

// The --output FILE option of a run and of merge.
void addOutputOption(CLI::App& app, std::string& path);

// A file that appears under its name only once it is whole: written to a temporary file in the
// same folder (so that the rename stays within one file system), flushed to the disk and renamed
// into place by commit(). Dropped unfinished, it leaves nothing behind; so a full disk or a job
// killed by its scheduler never leaves a cut result that looks complete, nor an empty file.
class WholeFile {
 public:
  explicit WholeFile(std::string path);
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // The stream to write to; null when the temporary file could not be made (error() says why).
  std::FILE* stream() const { return stream_; }
  // Flushes, syncs, closes and renames; returns empty, or why the file could not be written (the
  // path named, the temporary file removed).
  std::string commit();
  const std::string& error() const { return error_; }

 private:
  void discard();
  std::string path_;
  std::string temporary_;
  std::FILE* stream_ = nullptr;
  std::string error_;
};

// Why a file could not be made at `path` (its folder missing or not writable, or the path a
// folder), or empty; for refusing an output before a long run rather than after it.
std::string checkWritableFolder(const std::string& path);

// Writes a whole file from `text` as WholeFile does; empty, or why it failed.
std::string writeWholeFile(const std::string& path, const std::string& text);

// Writes a program's result: to standard output when `path` is empty, every write and the final
// close checked; otherwise as a WholeFile. Returns empty, or why it failed.
std::string writeResult(const std::string& text, const std::string& path);

// Standard input, output and error opened on /dev/null where the process was started with them
// closed, so that no file the program opens later takes their numbers (and the result is never
// written into the data file or an image). A closed standard output stays unwritable: writing
// the result to it fails and is reported.
void guardStandardStreams();

}  // namespace qolva
