// The program started as a process: how it ends, and how it refuses to start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "subprocess.h"

namespace {

using qolva::test::Outcome;

// Runs `command` in a fresh directory, with the environment prefix `environment`.
Outcome run(const std::string& environment, const std::string& command,
            const std::string& materialDat = "") {
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("qolva-gui-test-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  std::filesystem::create_directories(dir);
  if (!materialDat.empty()) std::ofstream(dir / "material.dat") << materialDat;
  const Outcome o = qolva::test::runIn(dir, "env " + environment + " '" + command + "'");
  std::filesystem::remove_all(dir);
  return o;
}

TEST(ProgramProcess, EndInsideASlowModePauseEndsAtOnce) {
  const Outcome o = run("QT_QPA_PLATFORM=offscreen", QOLVA_END_DRIVER);
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("pressing END"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("run finished"), std::string::npos) << o.out;
}

TEST(ProgramProcess, ABrokenDataFileStopsTheStartWithItsMessage) {
  const Outcome o = run("QT_QPA_PLATFORM=offscreen", QOLVA_PROGRAM, "3 0\n0.005 1 1 1\nabc\n");
  EXPECT_EQ(o.status, 3);
  EXPECT_NE(o.err.find("material.dat, line 3 (water rows, row 2): expected the energy in MeV, a "
                       "number, but found \"abc\""),
            std::string::npos)
      << o.err;
}

TEST(ProgramProcess, AMissingDataFileStopsTheStartSayingWhereItLooked) {
  if (std::filesystem::exists(QOLVA_SHIPPED_DATA)) {
    GTEST_SKIP() << "an installed data file exists at " << QOLVA_SHIPPED_DATA;
  }
  // A copy of the program away from the build directory's data file.
  const auto dir =
      std::filesystem::temp_directory_path() / ("qolva-lonely-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::copy_file(QOLVA_PROGRAM, dir / "bin" / "qolva",
                             std::filesystem::copy_options::overwrite_existing);
  const Outcome o = qolva::test::runIn(dir, "env QT_QPA_PLATFORM=offscreen bin/qolva");
  std::filesystem::remove_all(dir);
  EXPECT_EQ(o.status, 3);
  EXPECT_NE(o.err.find("qolva: material.dat: the data file is missing; looked for material.dat, " +
                       std::string(QOLVA_SHIPPED_DATA)),
            std::string::npos)
      << o.err;
}

TEST(ProgramProcess, WithoutADisplayItSaysSoInOneLine) {
  const Outcome none = run("-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", QOLVA_PROGRAM);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(
      none.err,
      "qolva: no display to open the windows on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");

  const Outcome refused = run("-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4711", QOLVA_PROGRAM);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("qolva: cannot open the windows: "), std::string::npos) << refused.err;
}

}  // namespace
