/*
 * Checks that a file is read whole under a size limit, and how sizes and refusals are worded. The
 * first test writes real files to a temporary folder and reads them with limits at or near their
 * size; the second needs no file.
 */
#include "common/bounded_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qolva {
namespace {

// The limit is inclusive, the whole file is returned byte for byte, and every refusal names the
// path and the reason in the caller's words.
TEST(BoundedFile, ReadsARegularFileUpToTheLimitAndRefusesTheRest) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("qolva-bounded-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "run.json").string();
  // The explicit length keeps the bytes after the embedded NUL. The literal spells 11 bytes, and
  // the twelfth is its own closing NUL.
  const std::string bytes("{\"a\":1}\n\0\r\xff", 12);
  std::ofstream(path, std::ios::binary) << bytes;

  const BoundedFile whole = readBoundedFile(path, bytes.size(), "run file");
  EXPECT_TRUE(whole.ok) << whole.error;
  EXPECT_EQ(whole.content, bytes);

  const BoundedFile tooLong = readBoundedFile(path, bytes.size() - 1, "run file");
  EXPECT_FALSE(tooLong.ok);
  EXPECT_EQ(tooLong.content, "");
  EXPECT_EQ(tooLong.error, path + " is 12 bytes; a run file is at most 11 bytes");

  // Nothing writes to this FIFO, so a plain blocking open for reading would hang here.
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(readBoundedFile(fifo, 100, "run file").error, fifo + ": not a regular file (a FIFO)");
  EXPECT_EQ(readBoundedFile((dir / "none").string(), 100, "run file").error,
            (dir / "none").string() + ": cannot open the run file (No such file or directory)");

  const std::string empty = (dir / "empty").string();
  std::ofstream(empty).close();
  const BoundedFile nothing = readBoundedFile(empty, 0, "run file");
  EXPECT_TRUE(nothing.ok);
  EXPECT_EQ(nothing.content, "");
  std::filesystem::remove_all(dir);
}

TEST(BoundedFile, ByteCountsReadAsAPersonWouldWriteThem) {
  // A decimal marks a rounded size: 4000000 is exactly 4 MB, 4000001 reads 4.0 MB. 999950000 would
  // round to 1000.0 MB and so moves up to 1.0 GB.
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0 bytes"},
               {9999, "9999 bytes"},
               {48559, "48.6 kB"},
               {4'000'000, "4 MB"},
               {4'000'001, "4.0 MB"},
               {64'000'000, "64 MB"},
               {2'147'483'648u, "2.1 GB"},
               {999'949'999, "999.9 MB"},
               {999'950'000, "1.0 GB"}};
  for (const auto& c : cases)
    EXPECT_EQ(describeByteCount(c.bytes), c.text) << c.bytes;
}

}  // namespace
}  // namespace qolva
