#include "common/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qolva {
namespace {

const char* kindOfNode(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

// Closes the descriptor on every way out.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string describeByteCount(std::uint64_t bytes) {
  constexpr std::uint64_t kMega = 1'000'000;
  if (bytes < 10'000) return std::to_string(bytes) + " bytes";
  if (bytes % kMega == 0) return std::to_string(bytes / kMega) + " MB";
  // The unit in which the count, rounded to one decimal, stays below 1000.
  const double count = static_cast<double>(bytes);
  const char* unit = "kB";
  double scaled = count / 1e3;
  if (count >= 999.95e6) {
    unit = "GB";
    scaled = count / 1e9;
  } else if (count >= 999.95e3) {
    unit = "MB";
    scaled = count / 1e6;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.1f %s", scaled, unit);
  return text;
}

BoundedFile readBoundedFile(const std::string& path, std::uint64_t maxBytes,
                            std::string_view kind) {
  BoundedFile result;
  const std::string what(kind);
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer. The flag has no
  // effect on the reads of a regular file, the only kind read below.
  Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) {
    result.error = path + ": cannot open the " + what + " (" + std::strerror(errno) + ")";
    return result;
  }
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) {
    result.error = path + ": cannot read the " + what + " (" + std::strerror(errno) + ")";
    return result;
  }
  if (!S_ISREG(status.st_mode)) {
    result.error = path + ": not a regular file (" + kindOfNode(status.st_mode) + ")";
    return result;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const std::string tooLarge = "; a " + what + " is at most " + describeByteCount(maxBytes);
  if (size > maxBytes) {
    const std::string shown = describeByteCount(size);
    const std::string exact = std::to_string(size) + " bytes";
    result.error = path + " is " + shown + (shown == exact ? "" : " (" + exact + ")") + tooLarge;
    return result;
  }
  // The file may grow while it is read: reading stops one byte past the limit, which tells a file
  // that outgrew it from one that fits.
  result.content.reserve(static_cast<std::size_t>(size) + 1);
  char chunk[1 << 16];
  while (result.content.size() <= maxBytes) {
    const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.error = path + ": cannot read the " + what + " (" + std::strerror(errno) + ")";
      result.content.clear();
      return result;
    }
    if (got == 0) break;
    const std::uint64_t room = maxBytes + 1 - result.content.size();
    result.content.append(chunk, static_cast<std::size_t>(std::min<std::uint64_t>(
                                     room, static_cast<std::uint64_t>(got))));
  }
  if (result.content.size() > maxBytes) {
    result.error = path + " is more than " + describeByteCount(maxBytes) +
                   " (it grew while it was read)" + tooLarge;
    result.content.clear();
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace qolva
