#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "physics/data_file.h"
#include "test_data.h"

namespace qolva {
namespace {

using test::DataFileText;
using test::validDataFile;

DataFileResult parse(const DataFileText& f) {
  return parseDataFile(f.render(), "material.dat");
}

TEST(DataFile, FillsTheTablesFromAValidFile) {
  DataFileText f = validDataFile();
  f.water[1][0] = "0.1";
  f.target[6] = "7.25";
  f.copper[299] = "0.125";
  f.densityFactors = {"0.3", "0.4", "1.3"};
  f.scattering[29][2] = "99";  // the maxima are the row-45 values, whatever other rows hold
  const DataFileResult result = parse(f);
  ASSERT_TRUE(result.ok()) << result.error;
  const PhysicsTables& t = *result.tables;
  EXPECT_EQ(t.crossSections[kWater].rowCount, 3);
  EXPECT_EQ(t.crossSections[kWater].energyKeV[2], 100.0);  // 0.1 MeV
  EXPECT_EQ(t.crossSections[kBone].photoelectric[1], 5.0);
  EXPECT_EQ(t.scattering.momentumTransfer[45], 11.0);
  EXPECT_EQ(t.scattering.coherentCumulativeMax, 121.0);
  EXPECT_EQ(t.scattering.incoherentFunction[30], 99.0);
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
  for (char c : validDataFile().render()) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const DataFileResult windows = parseDataFile(crlf, "material.dat");
  ASSERT_TRUE(windows.ok()) << windows.error;
  EXPECT_EQ(windows.tables->materialMap.at(36, 1, 1), 2);
}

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
  text.replace(start, text.find(' ', start) - start, "-999");
  const DataFileResult result = parseDataFile(text, "material.dat");
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(result.tables->filters.targetAttenuation[1], 100.0);
}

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

std::string with(const std::function<void(DataFileText&)>& change) {
  DataFileText f = validDataFile();
  change(f);
  return f.render();
}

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
       R"(line 4 \(water rows, row 3\): expected the incoherent coefficient greater than 0, but found 0)"},
      {"falling energy", [] { return with([](auto& f) { f.bone[2][0] = "0.04"; }); },
       R"(line 53 \(bone rows, row 3\): expected an energy above the previous row's 0\.05 MeV \(energies must rise\), but found 0\.04)"},
      {"low last energy", [] { return with([](auto& f) { f.water[2][0] = "0.15"; }); },
       R"(line 4 \(water rows, row 3\): expected the last energy above 0\.15 MeV)"},
      {"zero density", [] { return with([](auto& f) { f.densityFactors[1] = "0"; }); },
       R"(\(grid head\): expected the density factor of code 3 greater than 0, but found 0)"},
      {"short y reach",
       [] { return with([](auto& f) { f.yWidths.front() = f.yWidths.back() = "1"; }); },
       R"(\(y cell widths, cell 36\): expected the y cells to reach at least 37 cm .* but they reach 36 cm)"},
      {"momentum not rising",
       [] { return with([](auto& f) { f.scattering[9][0] = f.scattering[8][0]; }); },
       R"(line 14 \(scattering-factor rows, row 10\): expected a momentum transfer above the previous row's 2, but found 2)"},
      {"momentum below 10",
       [] {
         return with([](auto& f) {
           for (int r = 0; r < 45; ++r)
             f.scattering[r][0] = std::to_string(0.2 * r);
         });
       },
       R"(\(scattering-factor rows, row 45\): expected the last momentum transfer to be at least 10, but found 8\.8)"},
      {"cumulative falling", [] { return with([](auto& f) { f.scattering[21][1] = "1"; }); },
       R"(\(scattering-factor rows, row 22\): expected a coherent cumulative value not below the previous row's 25, but found 1)"},
      {"cumulative flat at the start",
       [] { return with([](auto& f) { f.scattering[1][1] = "0"; }); },
       R"(\(scattering-factor rows, row 2\): expected the coherent cumulative value to rise from row 1 to row 2)"},
      {"no coherent scattering",
       [] {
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
         const std::size_t at = s.find("\n1\n" + std::string(36, '2'));
         return s.replace(at, 3, "\n1 2222\n");
       },
       R"(\(map of y cell 1, head\): the number must stand alone on its line)"},
  };
  for (const Malformed& c : cases) {
    const DataFileResult result = parseDataFile(c.text(), "material.dat");
    EXPECT_FALSE(result.ok()) << c.name;
    EXPECT_TRUE(std::regex_search(result.error, std::regex(c.message)))
        << c.name << "\n  message: " << result.error << "\n  expected: " << c.message;
  }
}

TEST(DataFile, AMissingFileOrAFolderIsRefusedWithItsName) {
  const DataFileResult missing = readDataFile("/nonexistent/material.dat");
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find("/nonexistent/material.dat: cannot open the data file"),
            std::string::npos)
      << missing.error;

  const auto folder = std::filesystem::temp_directory_path() /
                      ("qolva-folder-" + std::to_string(::getpid())) / "material.dat";
  std::filesystem::create_directories(folder);
  const DataFileResult directory = readDataFile(folder.string());
  std::filesystem::remove_all(folder.parent_path());
  EXPECT_FALSE(directory.ok());
  EXPECT_EQ(directory.error, folder.string() + ": is a folder, not the data file");
}

}  // namespace
}  // namespace qolva
