// The program started as a process: how it ends, and how it refuses to start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "subprocess.h"

namespace {

using qolva::test::Outcome;

// Runs `command` (with `arguments`, as the shell splits them) in a fresh directory, with the
// environment prefix `environment`.
Outcome run(const std::string& environment, const std::string& command,
            const std::string& materialDat = "", const std::string& arguments = "") {
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("qolva-gui-test-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
  std::filesystem::create_directories(dir);
  if (!materialDat.empty()) std::ofstream(dir / "material.dat") << materialDat;
  const Outcome o =
      qolva::test::runIn(dir, "env " + environment + " '" + command + "' " + arguments);
  std::filesystem::remove_all(dir);
  return o;
}

TEST(ProgramProcess, EndInsideASlowModePauseEndsAtOnce) {
  const Outcome o = run("QT_QPA_PLATFORM=offscreen", QOLVA_END_DRIVER);
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("pressing END"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("run finished"), std::string::npos) << o.out;
}

TEST(ProgramProcess, EndDuringAFastStudyEndsAtOnce) {
  const Outcome o = run("QT_QPA_PLATFORM=offscreen", QOLVA_END_DRIVER, "", "study");
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("pressing END"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("study finished"), std::string::npos) << o.out;
}

// "END" during a series stops its point after the histories being followed and waits for its
// threads: the program ends at once, with status 0.
TEST(ProgramProcess, EndDuringASeriesEndsAtOnce) {
  const Outcome o = run("QT_QPA_PLATFORM=offscreen", QOLVA_END_DRIVER, "", "series");
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("pressing END"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("series finished"), std::string::npos) << o.out;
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

// --help answers without a display and names what a newcomer cannot see on the windows: the keys
// and the menu.
TEST(ProgramProcess, HelpNamesTheKeysAndTheMenu) {
  const Outcome o =
      run("-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", QOLVA_PROGRAM, "", "--help");
  EXPECT_EQ(o.status, 0) << o.err;
  for (const char* part :
       {"right click opens the menu", "F1 opens the help", "F2 the analysis window", "Lessons tab",
        "--language <ja|en>", "--teacher"})
    EXPECT_NE(o.out.find(part), std::string::npos) << part << "\n" << o.out;
}

// Teacher mode is on with --teacher, or with the line a teacher adds to the user's configuration
// file, and off otherwise. The program says which once its settings window is shown; it is then
// stopped.
TEST(ProgramProcess, TeacherModeComesFromTheFlagOrTheConfigurationFile) {
  struct Case {
    const char* name;
    const char* arguments;
    const char* configuration;  // ~/.config/Qolva/qolva.conf; null: none
    const char* said;
  };
  const Case cases[] = {
      {"the flag", "--teacher", nullptr, "teacher mode is on"},
      {"the configuration file", "", "[General]\nteacherMode=true\n", "teacher mode is on"},
      {"a configuration without it", "", "[General]\nlanguage=en\n", "teacher mode is off"},
      {"neither", "", nullptr, "teacher mode is off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto home =
        std::filesystem::temp_directory_path() / ("qolva-teacher-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home / "config" / "Qolva");
    if (c.configuration != nullptr)
      std::ofstream(home / "config" / "Qolva" / "qolva.conf") << c.configuration;
    // Started in the background, stopped by its own process id once it has said it is up.
    const std::string command =
        "{ log='" + (home / "start.log").string() +
        "'; env QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES=qolva.start.info=true HOME='" +
        home.string() + "' XDG_CONFIG_HOME='" + (home / "config").string() + "' XDG_DATA_HOME='" +
        (home / "data").string() + "' '" QOLVA_PROGRAM "' " + c.arguments +
        " 2>\"$log\" & pid=$!; for i in $(seq 300); do grep -q 'teacher mode' \"$log\" && "
        "break; sleep 0.1; done; kill $pid; wait $pid; cat \"$log\"; }";
    const qolva::test::Outcome o = qolva::test::runIn(home, command);
    std::filesystem::remove_all(home);
    EXPECT_NE(o.out.find(std::string("the settings window is shown; ") + c.said), std::string::npos)
        << o.out << o.err;
  }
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

// The fonts a clean system may have, told to fontconfig as a configuration of its own: the Latin
// metric font alone, none, the Japanese font alone, or the machine's own configuration.
struct FontCase {
  const char* name;
  std::vector<std::string> fontDirs;  // empty: the machine's own fonts
  int status;
  bool warnsOfJapanese;
  std::string reported;  // a line, or part of one, that --check-fonts writes
};

std::string fontconfigEnvironment(const FontCase& c, const std::filesystem::path& dir) {
  if (c.fontDirs.empty()) return "";
  std::ofstream conf(dir / "fonts.conf");
  conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
  for (const std::string& fontDir : c.fontDirs)
    conf << "  <dir>" << fontDir << "</dir>\n";
  conf << "  <cachedir>" << (dir / "cache").string() << "</cachedir>\n</fontconfig>\n";
  return "FONTCONFIG_FILE=" + (dir / "fonts.conf").string() + " ";
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

TEST(ProgramProcess, TheFontCheckNamesWhatCannotBeDrawnAndWarnsOnceOfNoJapaneseFont) {
  const std::string latin = "/usr/share/fonts/truetype/liberation";
  const std::string japanese = "/usr/share/fonts/opentype/ipafont-gothic";
  const std::string warning =
      "qolva: no installed font has Japanese glyphs; the Japanese labels will show as empty "
      "boxes. Install fonts-ipafont-gothic (or another Japanese font).\n";
  const FontCase cases[] = {
      {"the machine's own fonts",
       {},
       0,
       false,
       "qolva: fonts: every text of the windows is drawn in the fonts it is laid out for"},
      {"only the Latin metric font",
       {latin},
       4,
       true,
       "qolva: fonts: simulation window Label31 (ja) \"透過１次光子\": 6 character(s) without a "
       "glyph in any installed font, shown as empty boxes\n"},
      {"no font at all",
       {"/nonexistent/fonts"},
       4,
       true,
       "qolva: fonts: settings window Label6 (ja) \"kV\": 2 character(s) without a glyph in any "
       "installed font, shown as empty boxes\n"},
      {"only the Japanese font",
       {japanese},
       4,
       false,
       "not in Times New Roman or Liberation Serif, the fonts whose metrics the window is laid "
       "out for"},
  };
  for (const std::string& dir : {latin, japanese}) {
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << dir << " is not installed";
  }
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("qolva-fonts-" + std::to_string(::getpid()) + "-" + std::to_string(&c - cases));
    std::filesystem::create_directories(dir);
    const std::string fontconfig = fontconfigEnvironment(c, dir);
    // The check needs no display: it lays the windows out offscreen by itself.
    const Outcome check =
        qolva::test::runIn(dir, "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                    fontconfig + "'" + QOLVA_PROGRAM + "' --check-fonts");
    EXPECT_EQ(check.status, c.status) << check.out << check.err;
    EXPECT_NE(check.out.find(c.reported), std::string::npos) << check.out;
    EXPECT_EQ(occurrences(check.err, warning), c.warnsOfJapanese ? 1u : 0u) << check.err;
    // An ordinary start says it too, once, and goes on to show the windows.
    const Outcome start = qolva::test::runIn(
        dir, "env QT_QPA_PLATFORM=offscreen " + fontconfig + "timeout 2 '" + QOLVA_PROGRAM + "'");
    EXPECT_EQ(start.status, 124) << start.err;
    EXPECT_EQ(occurrences(start.err, warning), c.warnsOfJapanese ? 1u : 0u) << start.err;
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
