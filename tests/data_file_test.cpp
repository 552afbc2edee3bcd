/*
 * Checks how the text of a material data file becomes physics tables, and which message a refused
 * file gives. Most tests start from a small valid file held as fields of text, change a few
 * fields, render it and parse the result, so a refusal can be traced to the change made. Tables of
 * malformed cases run through one shared checker that matches the message against a regular
 * expression. The last tests use the shipped file, altered line by line in memory, and real files,
 * links and devices on disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <vector>

#include "physics/data_file.h"
#include "test_data.h"

namespace qolva {
namespace {

using test::DataFileText;
using test::validDataFile;

// The name passed here is not opened; it is what messages begin with, which is why many expected
// patterns start with "material.dat".
DataFileResult parse(const DataFileText& f) {
  return parseDataFile(f.render(), "material.dat");
}

// The text fields count from 0 and the tables from 1, so target[6] is read back as
// targetAttenuation[7] and copper[299] as copperAttenuation[300]. The file gives three density
// factors, for codes 1, 3 and 4; code 2 is not in the file and stays at 1.0, so "0.4", the second
// one given, lands at index 3.
TEST(DataFile, FillsTheTablesFromAValidFile) {
  DataFileText f = validDataFile();
  f.water[1][0] = "0.1";
  f.target[6] = "7.25";
  f.copper[299] = "0.125";
  f.densityFactors = {"0.3", "0.4", "1.3"};
  f.scattering[29][2] = "9.9";  // the maxima are the row-45 values, whatever other rows hold
  const DataFileResult result = parse(f);
  ASSERT_TRUE(result.ok()) << result.error;
  const PhysicsTables& t = *result.tables;
  EXPECT_EQ(t.crossSections[kWater].rowCount, 3);
  EXPECT_EQ(t.crossSections[kWater].energyKeV[2], 100.0);  // 0.1 MeV
  EXPECT_EQ(t.crossSections[kBone].photoelectric[1], 5.0);
  EXPECT_EQ(t.scattering.momentumTransfer[45], 11.0);
  EXPECT_EQ(t.scattering.coherentCumulativeMax, 9.0);
  EXPECT_EQ(t.scattering.incoherentFunction[30], 9.9);
  EXPECT_EQ(t.scattering.incoherentFunctionMax, t.scattering.incoherentFunction[45]);
  EXPECT_EQ(t.filters.targetAttenuation[7], 7.25);
  EXPECT_EQ(t.filters.copperAttenuation[300], 0.125);
  EXPECT_EQ(t.densityFactors[1], 0.3);
  EXPECT_EQ(t.densityFactors[2], 1.0);
  EXPECT_EQ(t.densityFactors[3], 0.4);
  EXPECT_EQ(t.densityFactors[4], 1.3);
  EXPECT_EQ(t.grid.y.count, 36);
  EXPECT_EQ(t.grid.y.walls[36], 40.0);
  EXPECT_EQ(t.grid.x.walls[36], 40.0);
  EXPECT_EQ(t.grid.z.walls[20], 20.0);
  EXPECT_EQ(t.materialMap.at(36, 36, 20), 2);
}

// The file with blanks is the reference, and the others must give equal tables. The arrays
// compared come from the bone, scattering, aluminium and y width blocks, spread over the file, so
// a number lost or gained at a separator would show as shifted values.
TEST(DataFile, CommasBlanksAndLineEndsSeparateNumbersAlike) {
  DataFileText f = validDataFile();
  const DataFileResult blanks = parse(f);
  f.separator = ",";
  const DataFileResult commas = parse(f);
  f.separator = "\n";
  const DataFileResult lines = parse(f);
  f.separator = " \t , ";  // blanks around a comma belong to the one separator
  const DataFileResult mixed = parse(f);
  ASSERT_TRUE(blanks.ok() && commas.ok() && lines.ok() && mixed.ok())
      << commas.error << lines.error << mixed.error;
  for (const DataFileResult* r : {&commas, &lines, &mixed}) {
    EXPECT_EQ(r->tables->crossSections[kBone].incoherent,
              blanks.tables->crossSections[kBone].incoherent);
    EXPECT_EQ(r->tables->scattering.incoherentFunction,
              blanks.tables->scattering.incoherentFunction);
    EXPECT_EQ(r->tables->filters.aluminiumAttenuation, blanks.tables->filters.aluminiumAttenuation);
    EXPECT_EQ(r->tables->grid.y.walls, blanks.tables->grid.y.walls);
  }
  // Windows line ends read the same as well.
  std::string crlf;
  // Puts a carriage return before each line end. A map line then has 37 characters, and the return
  // in column 37 must not count as a material code.
  for (char c : validDataFile().render()) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const DataFileResult windows = parseDataFile(crlf, "material.dat");
  ASSERT_TRUE(windows.ok()) << windows.error;
  EXPECT_EQ(windows.tables->materialMap.at(36, 1, 1), 2);
}

// The map text is indexed by y cell, then depth line, then column, while at() takes x, y, z. So
// the last character of map[4][19] is column 36 of y cell 5 at depth 20, read back as at(36, 5,
// 20). The first changed line has its 36 codes in "1234" and 32 times "2"; the "9xyz" after them
// would be refused if it were read as codes.
TEST(DataFile, MapLinesGiveOneCodePerCharacterAndIgnoreTheRest) {
  DataFileText f = validDataFile();
  f.map[0][0] = "1234" + std::string(32, '2') + "9xyz";  // beyond column 36 is ignored
  f.map[4][19] = std::string(35, '2') + "4";
  const DataFileResult result = parse(f);
  ASSERT_TRUE(result.ok()) << result.error;
  const MaterialMap& map = result.tables->materialMap;
  EXPECT_EQ(map.at(1, 1, 1), 1);
  EXPECT_EQ(map.at(2, 1, 1), 2);
  EXPECT_EQ(map.at(3, 1, 1), 3);
  EXPECT_EQ(map.at(4, 1, 1), 4);
  EXPECT_EQ(map.at(36, 5, 20), 4);
}

TEST(DataFile, TheFirstNumberOfEveryFilterRowIsDropped) {
  std::string text = validDataFile().render();
  // Row 1 of the target block is line 54; its energy field becomes nonsense-but-numeric.
  const std::size_t start = [&] {
    std::size_t pos = 0;
    for (int line = 1; line < 54; ++line)
      pos = text.find('\n', pos) + 1;
    return pos;
  }();
  // Replaces the text up to the first blank, so this relies on the blank as the default separator.
  // The coefficient after it stays 100, and -999 in front of it must neither be stored nor cause a
  // refusal.
  text.replace(start, text.find(' ', start) - start, "-999");
  const DataFileResult result = parseDataFile(text, "material.dat");
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.tables->filters.targetAttenuation[1], 100.0);
}

// Widths 17.5 and 20 put the walls at 17.5 and 37.5 cm, just past the 37 cm the cells must reach.
// A point exactly on a wall belongs to the cell below it, so 17.5 is in cell 1 and 17.6 in cell 2.
// Beyond the last wall locate() answers count + 1, here 3 for 37.6.
TEST(DataFile, YCellsComeFromTheFileAndNeedNotBeUniform) {
  DataFileText f = validDataFile();
  f.yCount = "2";
  f.yWidths = {"17.5", "20"};
  f.fillMap('2');
  const DataFileResult result = parse(f);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.tables->grid.y.count, 2);
  EXPECT_EQ(result.tables->grid.y.locate(17.5), 1);
  EXPECT_EQ(result.tables->grid.y.locate(17.6), 2);
  EXPECT_EQ(result.tables->grid.y.locate(37.6), 3);
}

// One refusal case. The text is a function, so a case's file is built when the checker reaches it
// and not while the table is set up.
struct Malformed {
  const char* name;
  std::function<std::string()> text;
  const char* message;  // regular expression the message must match
};

std::string firstLines(const std::string& text, int count) {
  std::size_t end = 0;
  for (int line = 0; line < count; ++line)
    end = text.find('\n', end) + 1;
  return text.substr(0, end);
}

// Renders a fresh valid file after one change, so no case sees what another one altered. The cases
// pass generic lambdas, whose `auto&` becomes DataFileText& here.
std::string with(const std::function<void(DataFileText&)>& change) {
  DataFileText f = validDataFile();
  change(f);
  return f.render();
}

// N is deduced from the array, so a case added to a table is run without a count to keep in step.
// The checks are EXPECTs, so one failing case does not hide those after it. The pattern is
// searched for, not matched whole: without ^ and $ it may stand anywhere in the message.
template <std::size_t N>
void check(const Malformed (&cases)[N]) {
  for (const Malformed& c : cases) {
    const DataFileResult result = parseDataFile(c.text(), "material.dat");
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_TRUE(std::regex_search(result.error, std::regex(c.message)))
        << c.name << "\n  message: " << result.error << "\n  expected: " << c.message;
  }
}

// The line numbers expected here follow from the layout of the small file: water head 1, water
// rows 2 to 4, scattering rows 5 to 49, bone head 50, bone rows 51 to 53, then 300 lines each for
// target (from 54), aluminium (from 354) and copper (from 654), grid head 954, y widths 955. The
// map follows from 956 with 21 lines per y cell, a head and 20 depth lines. Adding or dropping a
// row in the valid file moves all the numbers after it.
TEST(DataFile, RefusesMalformedFilesSayingWhereAndWhat) {
  const Malformed cases[] = {
      {"empty", [] { return std::string(); },
       R"(^material\.dat, line 1 \(water head\): the file ends early; expected the water row count$)"},
      {"ends in the copper rows", [] { return firstLines(validDataFile().render(), 700); },
       R"(line \d+ \(copper rows, row \d+\): the file ends early)"},
      {"ends in the map", [] { return firstLines(validDataFile().render(), 1705); },
       R"(\(map of y cell 36, depth line \d+\): the file ends early; expected a line of 36 material codes)"},
      {"not a number", [] { return with([](auto& f) { f.bone[1][3] = "abc"; }); },
       R"(^material\.dat, line 52 \(bone rows, row 2\): expected the photoelectric coefficient, a number, but found "abc"$)"},
      {"trailing junk", [] { return with([](auto& f) { f.water[0][1] = "1.5x"; }); },
       R"(line 2 \(water rows, row 1\): expected the coherent coefficient, a number, but found "1\.5x")"},
      {"out of range", [] { return with([](auto& f) { f.aluminium[2] = "1e999"; }); },
       R"(line 356 \(aluminium rows, row 3\): expected the attenuation coefficient, but "1e999" is out of range)"},
      {"too many rows", [] { return with([](auto& f) { f.water.resize(38, f.water.back()); }); },
       R"(line 1 \(water head\): expected the water row count, a whole number from 2 to 37, but found 38)"},
      {"one row", [] { return with([](auto& f) { f.bone.resize(1); }); },
       R"(\(bone head\): expected the bone row count, a whole number from 2 to 37, but found 1)"},
      {"fractional count", [] { return with([](auto& f) { f.yCount = "2.5"; }); },
       R"(line 954 \(grid head\): expected the y cell count, a whole number from 1 to 36, but found 2\.5)"},
      {"too many y cells", [] { return with([](auto& f) { f.yCount = "37"; }); },
       R"(\(grid head\): expected the y cell count, a whole number from 1 to 36, but found 37)"},
      {"zero coefficient", [] { return with([](auto& f) { f.water[2][2] = "0"; }); },
       R"(line 4 \(water rows, row 3\): expected the incoherent coefficient from 1e-12 to 1000000 cm\^2/g, but found 0)"},
      {"falling energy", [] { return with([](auto& f) { f.bone[2][0] = "0.04"; }); },
       R"(line 53 \(bone rows, row 3\): expected an energy above the previous row's 0\.05 MeV \(energies must rise\), but found 0\.04)"},
      {"low last energy", [] { return with([](auto& f) { f.water[2][0] = "0.15"; }); },
       R"(line 4 \(water rows, row 3\): expected the last energy above 0\.15 MeV)"},
      {"zero density", [] { return with([](auto& f) { f.densityFactors[1] = "0"; }); },
       R"(line 954 \(grid head\): expected the density factor of code 3 from 0\.0001 to 25, but found 0)"},
      {"short y reach",
       [] { return with([](auto& f) { f.yWidths.front() = f.yWidths.back() = "1"; }); },
       R"(\(y cell widths, cell 36\): expected the y cells to reach at least 37 cm .* but they reach 36 cm)"},
      {"momentum not rising",
       [] { return with([](auto& f) { f.scattering[9][0] = f.scattering[8][0]; }); },
       R"(line 14 \(scattering-factor rows, row 10\): expected a momentum transfer above the previous row's 2, but found 2)"},
      {"momentum below 10",
       [] {
         return with([](auto& f) {
           // Steps of 0.2 still rise from row to row, so the rising rule holds and the last value,
           // 0.2 * 44 = 8.8, is what falls short of 10.
           for (int r = 0; r < 45; ++r)
             f.scattering[r][0] = std::to_string(0.2 * r);
         });
       },
       R"(\(scattering-factor rows, row 45\): expected the last momentum transfer to be at least 10, but found 8\.8)"},
      {"cumulative falling", [] { return with([](auto& f) { f.scattering[3][1] = "0.1"; }); },
       R"(\(scattering-factor rows, row 4\): expected a coherent cumulative value not below the previous row's 0\.25, but found 0\.1)"},
      {"cumulative flat at the start",
       [] { return with([](auto& f) { f.scattering[1][1] = "0"; }); },
       R"(\(scattering-factor rows, row 2\): expected the coherent cumulative value to rise from row 1 to row 2)"},
      {"no coherent scattering",
       [] {
         // With zeros throughout, no value is below the previous one, so the rule against falling
         // passes. The refusal comes from the rise required between rows 1 and 2, and is therefore
         // reported at row 2.
         return with([](auto& f) {
           for (auto& r : f.scattering)
             r[1] = "0";
         });
       },
       R"(\(scattering-factor rows, row 2\): expected the coherent cumulative value to rise)"},
      {"zero Smax", [] { return with([](auto& f) { f.scattering[44][2] = "0"; }); },
       R"(\(scattering-factor rows, row 45\): expected the last incoherent scattering function value above 0)"},
      {"code 0 in the map", [] { return with([](auto& f) { f.map[2][6][11] = '0'; }); },
       R"(\(map of y cell 3, depth line 7\): expected a material code 1 to 4 in column 12, but found "0")"},
      {"blank in the map", [] { return with([](auto& f) { f.map[0][0][0] = ' '; }); },
       R"(line 957 \(map of y cell 1, depth line 1\): expected a material code 1 to 4 in column 1, but found " ")"},
      {"code 5 in the map", [] { return with([](auto& f) { f.map[35][19][35] = '5'; }); },
       R"(\(map of y cell 36, depth line 20\): expected a material code 1 to 4 in column 36, but found "5")"},
      {"short map line", [] { return with([](auto& f) { f.map[1][3].resize(30); }); },
       R"(\(map of y cell 2, depth line 4\): expected 36 material codes 1 to 4, but the line ends after 30 characters)"},
      {"slice head not alone",
       [] {
         auto s = validDataFile().render();
         // Finds the head of the first map slice. The 36 codes are part of the search so that a
         // lone 1 elsewhere would not match; the 3 characters replaced are the line end, the 1 and
         // its line end.
         const std::size_t at = s.find("\n1\n" + std::string(36, '2'));
         return s.replace(at, 3, "\n1 2222\n");
       },
       R"(\(map of y cell 1, head\): the number must stand alone on its line)"},
  };
  check(cases);
}

// Every table holds what its physics allows, with margin; a number no material can have is refused
// where it stands, naming the line, the block and row, the field and the range.
TEST(DataFile, RefusesNumbersNoMaterialCanHave) {
  // Most values here are readable numbers that break a limit, so these cases test the ranges and
  // not the number reader. The patterns are anchored at both ends: the whole message is fixed,
  // including the range, the unit and how the number found is written. A changed limit therefore
  // has to be changed here too.
  const Malformed cases[] = {
      {"huge coefficient", [] { return with([](auto& f) { f.water[0][1] = "1e308"; }); },
       R"(^material\.dat, line 2 \(water rows, row 1\): expected the coherent coefficient from 1e-12 to 1000000 cm\^2/g, but found 1e\+308$)"},
      {"vanishing coefficient", [] { return with([](auto& f) { f.bone[2][3] = "1e-300"; }); },
       R"(^material\.dat, line 53 \(bone rows, row 3\): expected the photoelectric coefficient from 1e-12 to 1000000 cm\^2/g, but found 1e-300$)"},
      {"energy beyond the tables", [] { return with([](auto& f) { f.bone[2][0] = "2e5"; }); },
       R"(^material\.dat, line 53 \(bone rows, row 3\): expected the energy in MeV greater than 0 and at most 100000 MeV, but found 200000$)"},
      {"wild extrapolation to 5 keV",
       [] {
         // Each coefficient is within its range, but the coherent one halves from 2 to 1 between
         // 10 and 10.1 keV. Halving again at each of the 50 steps of 0.1 keV down to 5 keV would
         // multiply it by 2^50, about 1e15, far above the limit of 1000000. The other two
         // coefficients fall faster still, yet the coherent one is the one named.
         return with([](auto& f) {
           f.bone[0] = {"0.01", "2", "2", "5"};
           f.bone[1] = {"0.0101", "1", "0.4", "0.1"};
         });
       },
       R"(^material\.dat, line 51 \(bone rows, rows 1 and 2\): the coherent coefficient extrapolated from rows 1 and 2 down to 5 keV, the lowest photon energy, is [0-9.e+]+ cm\^2/g, outside 1e-12 to 1000000 cm\^2/g; give a row at or below 0\.005 MeV$)"},
      {"negative momentum transfer",
       [] { return with([](auto& f) { f.scattering[0][0] = "-0.1"; }); },
       R"(^material\.dat, line 5 \(scattering-factor rows, row 1\): expected the momentum transfer from 0 to 1000000000 1/angstrom, but found -0\.1$)"},
      {"huge coherent cumulative",
       [] { return with([](auto& f) { f.scattering[44][1] = "1e308"; }); },
       R"(^material\.dat, line 49 \(scattering-factor rows, row 45\): expected the coherent cumulative value from 0 to 1000000, but found 1e\+308$)"},
      {"coherent cumulative far above its rise",
       [] { return with([](auto& f) { f.scattering[44][1] = "200"; }); },
       R"(^material\.dat, line 49 \(scattering-factor rows, row 45\): expected the last coherent cumulative value at most 10 times its value at x = 1 \(1\), but found 200; coherent scattering would reject nearly every draw$)"},
      {"negative incoherent function",
       [] { return with([](auto& f) { f.scattering[10][2] = "-0.5"; }); },
       R"(^material\.dat, line 15 \(scattering-factor rows, row 11\): expected the incoherent scattering function from 0 to 1000, but found -0\.5$)"},
      {"huge last incoherent function",
       [] { return with([](auto& f) { f.scattering[44][2] = "1e308"; }); },
       R"(^material\.dat, line 49 \(scattering-factor rows, row 45\): expected the incoherent scattering function from 0 to 1000, but found 1e\+308$)"},
      {"last incoherent function far above its rise",
       [] { return with([](auto& f) { f.scattering[44][2] = "100"; }); },
       R"(^material\.dat, line 49 \(scattering-factor rows, row 45\): expected the last incoherent scattering function value at most 10 times its value at x = 1 \(0\.632121\), but found 100; the binding correction of incoherent scattering would reject nearly every draw$)"},
      {"zero target attenuation", [] { return with([](auto& f) { f.target[0] = "0"; }); },
       R"(^material\.dat, line 54 \(target rows, row 1\): expected the attenuation coefficient from 0\.05 to 10000000 per cm, but found 0$)"},
      {"negative copper attenuation", [] { return with([](auto& f) { f.copper[10] = "-1"; }); },
       R"(^material\.dat, line 664 \(copper rows, row 11\): expected the attenuation coefficient from 0\.05 to 10000000 per cm, but found -1$)"},
      {"huge aluminium attenuation", [] { return with([](auto& f) { f.aluminium[299] = "1e8"; }); },
       R"(^material\.dat, line 653 \(aluminium rows, row 300\): expected the attenuation coefficient from 0\.05 to 10000000 per cm, but found 100000000$)"},
      {"huge density", [] { return with([](auto& f) { f.densityFactors[0] = "1e308"; }); },
       R"(^material\.dat, line 954 \(grid head\): expected the density factor of code 1 from 0\.0001 to 25, but found 1e\+308$)"},
      {"denser than any element", [] { return with([](auto& f) { f.densityFactors[2] = "30"; }); },
       R"(^material\.dat, line 954 \(grid head\): expected the density factor of code 4 from 0\.0001 to 25, but found 30$)"},
      {"huge width", [] { return with([](auto& f) { f.yWidths[4] = "1e308"; }); },
       R"(^material\.dat, line 955 \(y cell widths, cell 5\): expected the width greater than 0 and at most 100 cm, but found 1e\+308$)"},
      {"y cells longer than a metre", [] { return with([](auto& f) { f.yWidths[0] = "70"; }); },
       R"(^material\.dat, line 955 \(y cell widths, cell 32\): expected the y cells to reach at most 100 cm, but they reach 101 cm at this cell$)"},
      {"width that moves no wall", [] { return with([](auto& f) { f.yWidths[5] = "1e-20"; }); },
       R"(^material\.dat, line 955 \(y cell widths, cell 6\): expected a width that moves the cell's far wall beyond the previous wall at 7 cm, but 1e-20 cm does not$)"},
      {"text after the map", [] { return with([](auto&) {}) + "\n  \nend of file\n"; },
       R"(^material\.dat, line 1714 \(after the map\): expected nothing after the last map line, but found "end of file"$)"},
      {"more slices than the count",
       [] {
         DataFileText f = validDataFile();
         // Rendered before the changes below, so this text keeps all 36 slices.
         const std::string text = f.render();
         f.yCount = "35";
         // The valid widths are 3 cm at both ends and 1 cm between. Making cell 35 4 cm wide and
         // dropping cell 36 keeps the reach at 40 cm, so the reach rule cannot refuse the file
         // before the surplus slice is met.
         f.yWidths[34] = "4";
         f.yWidths.pop_back();
         std::string shorter = f.render();
         // The 36 slices of the full file after the 35 widths of the shorter one.
         const std::size_t slices = text.find("\n1\n") + 1;
         return shorter.substr(0, shorter.find("\n1\n") + 1) + text.substr(slices);
       },
       R"(^material\.dat, line 1691 \(after the map\): expected nothing after the last map line, but found "36"$)"},
  };
  check(cases);
}

// The shipped file with sound changes in every table the reader checks: other y cells, the
// densities of air, of osmium-like metal and of real cortical bone, a bone table that starts at
// 10 keV (extrapolated below), scattering factors of a larger scattering unit, thinner filters,
// blank lines after the map and Windows line ends.
TEST(DataFile, SoundVariantsOfTheShippedFileRead) {
  std::ifstream shipped(QOLVA_SOURCE_DATA, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(shipped, line);)
    lines.push_back(line);
  // The steps below address lines by their place in the shipped file, so a file of another length
  // must stop the test here and not have the wrong rows changed.
  ASSERT_EQ(lines.size(), 1751u);
  // Multiplies the numbers of a line from field `from` on, counted from 0, and leaves those before
  // it, so 1 spares the momentum transfer or energy in front. Ten digits are written because the
  // stream's default of six could round the values. Reading stops at the first thing that is not a
  // number, so the line must be separated by blanks, not commas.
  const auto scaledRow = [](const std::string& line, std::size_t from, double factor) {
    std::istringstream in(line);
    std::ostringstream out;
    out.precision(10);
    double value;
    for (std::size_t field = 0; in >> value; ++field)
      out << (field ? " " : "") << (field >= from ? value * factor : value);
    return out.str();
  };
  // Both functions grow by the same factor, so the ratio of the last value to the one at x = 1,
  // which may be at most 10, does not change.
  for (int i = 25; i <= 69; ++i)  // scattering factors: both functions of a 5 times larger unit
    lines[i - 1] = scaledRow(lines[i - 1], 1, 5.0);
  for (int i = 394; i <= 993; ++i)  // aluminium and copper at half their density
    lines[i - 1] = scaledRow(lines[i - 1], 1, 0.5);
  // Bone from its row at 10.6 keV on: the rows below it go, the head says 17.
  lines.erase(lines.begin() + 70, lines.begin() + 76);
  lines[69] = "17 0";
  const std::size_t grid = 994 - 1 - 6;
  lines[grid] = "18 0.0012 22.5 1.92";
  lines[grid + 1] = "2.2";
  // 18 widths of 2.2 cm reach 39.6 cm, between the 37 cm needed and the 100 cm allowed.
  for (int y = 2; y <= 18; ++y)
    lines[grid + 1] += " 2.2";
  // Keeps the grid head, the width line and 18 slices of 21 lines. Slices left over from the 36
  // would be refused as text after the map.
  lines.resize(grid + 2 + 18 * 21);
  std::string text;
  for (const std::string& line : lines)
    text += line + "\r\n";
  // Lines of nothing but blanks, tabs and line ends may follow the map, unlike the "end of file"
  // text refused above.
  text += "\r\n  \n\t\n";

  const DataFileResult result = parseDataFile(text, "variant.dat");
  ASSERT_TRUE(result.ok()) << result.error;
  const PhysicsTables& t = *result.tables;
  EXPECT_EQ(t.crossSections[kBone].rowCount, 17);
  EXPECT_EQ(t.crossSections[kBone].energyKeV[1], 10.6);
  EXPECT_EQ(t.densityFactors[1], 0.0012);
  EXPECT_EQ(t.densityFactors[3], 22.5);
  EXPECT_EQ(t.densityFactors[4], 1.92);
  EXPECT_EQ(t.grid.y.count, 18);
  EXPECT_DOUBLE_EQ(t.grid.y.walls[18], 39.6);
  // Five times the shipped last value of 10, which shows that the maximum comes from the scaled
  // table.
  EXPECT_EQ(t.scattering.incoherentFunctionMax, 50.0);
  EXPECT_EQ(t.materialMap.at(8, 18, 8), 4);  // the bone rod: x 9 to 10, z 7 to 8 cm
  EXPECT_EQ(t.materialMap.at(8, 18, 7), 2);
}

TEST(DataFile, AMissingFileIsRefusedWithItsName) {
  const DataFileResult missing = readDataFile("/nonexistent/material.dat");
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.error,
            "/nonexistent/material.dat: cannot open the data file (No such file or directory)");
}

// Only a regular file of at most kMaxDataFileBytes is read; anything else is refused at once,
// before a byte is read: a FIFO would block the start for ever, /dev/zero never ends, and a
// sparse file of gigabytes once took seconds and its size in memory before it was refused.
TEST(DataFile, OnlyARegularFileOfBoundedSizeIsRead) {
  // The process number in the name keeps test runs at the same time out of each other's folders.
  const auto dir =
      std::filesystem::temp_directory_path() / ("qolva-kinds-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "folder");
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Makes a file of the given size without writing its content: it is created empty and then
  // extended, and the extension reads as zero bytes. That makes the 2.1 GB case quick and cheap on
  // file systems with sparse files.
  const auto sized = [&](const char* name, std::uint64_t bytes) {
    const std::string path = (dir / name).string();
    std::ofstream(path).close();
    std::filesystem::resize_file(path, bytes);  // sparse: nothing is written
    return path;
  };
  const std::string over = sized("over.dat", kMaxDataFileBytes + 1);
  const std::string huge = sized("huge.dat", 2'147'483'648u);
  const std::string full = sized("full.dat", kMaxDataFileBytes);
  const std::string link = (dir / "link.dat").string();
  std::filesystem::create_symlink(QOLVA_SOURCE_DATA, link);

  // A file of the wrong kind is refused by its kind, one that is too long by its size. The exact
  // byte count stands beside the rounded one because 4000001 bytes round to 4.0 MB, which alone
  // would look no larger than the limit.
  const struct {
    std::string path;
    std::string error;
  } refused[] = {
      {fifo, fifo + ": not a regular file (a FIFO)"},
      {"/dev/zero", "/dev/zero: not a regular file (a character device)"},
      {(dir / "folder").string(), (dir / "folder").string() + ": not a regular file (a folder)"},
      {over, over + " is 4.0 MB (4000001 bytes); a data file is at most 4 MB"},
      {huge, huge + " is 2.1 GB (2147483648 bytes); a data file is at most 4 MB"},
  };
  for (const auto& c : refused) {
    const DataFileResult result = readDataFile(c.path);
    EXPECT_FALSE(result.ok()) << c.path;
    EXPECT_EQ(result.error, c.error);
  }
  // At the limit the file is read, and what it holds is judged as usual.
  const DataFileResult atLimit = readDataFile(full);
  // The file holds nothing but zero bytes, so it passes the size check and fails at the first
  // number. A position of 0 from rfind with start 0 means that the message begins with this text;
  // what follows is left open. The doubled backslashes stand for a printed \x00, not for NUL
  // bytes.
  EXPECT_EQ(atLimit.error.rfind(full + ", line 1 (water head): expected the water row count, a "
                                       "number, but found \"\\x00\\x00",
                                0),
            0u)
      << atLimit.error;
  // A link to a regular file is that file.
  const DataFileResult linked = readDataFile(link);
  EXPECT_TRUE(linked.ok()) << linked.error;
  // Removes the link itself and not the file it points to, so the shipped data stays in place.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qolva
