#include "batch/result_output.h"

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

namespace qolva {

void addOutputOption(CLI::App& app, std::string& path) {
  app.add_option("--output", path,
                 "write the result to FILE, which appears under its name only once it is whole "
                 "(default: standard output)")
      ->type_name("FILE");
}
namespace {

bool standardOutputWasClosed = false;

std::string reason(int error) {
  return std::strerror(error);
}

// The mode a file created with fopen would have: read and write for all, less the umask.
mode_t createdFileMode() {
  // Read by setting it and setting it back; the program has one thread by the time it writes.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Why the file at `path` is not one to write the result over, or empty. The result is renamed
// into place, which replaces whatever has the name: a device, a pipe or a folder would be replaced,
// not written, and so would a symbolic link. Writing through a link instead would mean following
// it by hand, which the system refuses for a link planted in a shared folder such as /tmp (where it
// could send the result over any of the user's files), so a link is refused, with its target.
std::string notWritable(const std::string& path) {
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) != 0) return {};
  if (S_ISLNK(existing.st_mode)) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    return path + ": cannot write (it is a symbolic link" +
           (error ? std::string() : " to " + target.string()) +
           "; the result would replace the link, not write through it: name the file itself)";
  }
  if (!S_ISREG(existing.st_mode)) {
    return path + ": cannot write (" +
           (S_ISDIR(existing.st_mode) ? "it is a folder" : "it is not a regular file") + ")";
  }
  return {};
}

}  // namespace

WholeFile::WholeFile(std::string path) : path_(std::move(path)) {
  const std::filesystem::path target(path_);
  if (!target.has_filename()) {
    error_ = path_ + ": names a folder, not a file";
    return;
  }
  if (std::string problem = notWritable(path_); !problem.empty()) {
    error_ = std::move(problem);
    return;
  }
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::string name = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error_ = path_ + ": cannot write (" + reason(errno) + ")";
    return;
  }
  temporary_ = name;
  ::fchmod(fd, createdFileMode());
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    error_ = path_ + ": cannot write (" + reason(errno) + ")";
    ::close(fd);
    discard();
  }
}

WholeFile::~WholeFile() {
  discard();
}

void WholeFile::discard() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

std::string WholeFile::commit() {
  if (stream_ == nullptr) return error_.empty() ? path_ + ": cannot write" : error_;
  int problem = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) problem = errno != 0 ? errno : EIO;
  // On the disk before it takes the name, so that a crash never leaves a named empty file.
  if (problem == 0 && ::fsync(::fileno(stream_)) != 0 && errno != EINVAL) problem = errno;
  std::FILE* stream = std::exchange(stream_, nullptr);
  if (std::fclose(stream) != 0 && problem == 0) problem = errno;
  if (problem == 0 && std::rename(temporary_.c_str(), path_.c_str()) != 0) problem = errno;
  if (problem != 0) {
    error_ = path_ + ": cannot write (" + reason(problem) + ")";
    discard();
    return error_;
  }
  temporary_.clear();
  return {};
}

std::string checkWritableFolder(const std::string& path) {
  const std::filesystem::path target(path);
  if (!target.has_filename()) return path + ": names a folder, not a file";
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return path + ": cannot write (" + folder + ": " + reason(errno) + ")";
  }
  return notWritable(path);
}

std::string writeWholeFile(const std::string& path, const std::string& text) {
  WholeFile file(path);
  if (file.stream() == nullptr) return file.error();
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size()) {
    return path + ": cannot write (" + reason(errno != 0 ? errno : EIO) + ")";
  }
  return file.commit();
}

std::string writeResult(const std::string& text, const std::string& path) {
  if (!path.empty()) return writeWholeFile(path, text);
  const std::string what = "the result could not be written to standard output";
  if (standardOutputWasClosed) return what + " (it is closed)";
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return what + " (" + reason(n < 0 ? errno : EIO) + ")";
    written += static_cast<std::size_t>(n);
  }
  // A file system that reports a failed write only when the file is closed (NFS, a quota).
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR) return what + " (" + reason(errno) + ")";
  return {};
}

void guardStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Read-only for standard output too: a write to it then fails instead of vanishing.
    const int opened = ::open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
    if (fd == STDOUT_FILENO) standardOutputWasClosed = true;
  }
}

}  // namespace qolva
