// One CSV table: every row as wide as the header, each cell under the column it names.
#include "common/csv_table.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qolva {
namespace {

TEST(CsvTable, EveryRowIsAsWideAsTheHeaderEachCellUnderItsColumn) {
  CsvTable table(figureColumnsAnd({"energyKeV", "photons"}));
  table.add({{"kind", "counter"}, {"quantity", "incident"}, {"value", "12"}});
  table.add({{"photons", "7"}, {"kind", "histogram"}, {"energyKeV", "0.5"}});
  table.put("unit", "photons");
  table.add({});
  EXPECT_EQ(table.rows(), 3u);
  EXPECT_EQ(table.text(),
            "kind,quantity,value,unit,uncertainty,energyKeV,photons\n"
            "counter,incident,12,,,,\n"
            "histogram,,,photons,,0.5,7\n"
            ",,,,,,\n");
}

// A cell under a column the header lacks would belong to none: it is refused, not dropped.
TEST(CsvTable, ACellUnderNoColumnIsRefused) {
  CsvTable table({"depthCm", "doseGyPerPhoton"});
  EXPECT_THROW(table.put("depthCm", "0.5"), std::logic_error);  // no row yet
  EXPECT_THROW(table.add({{"depthCm", "0.5"}, {"dose", "1e-15"}}), std::logic_error);
  table.add({{"depthCm", "0.5"}});
  EXPECT_THROW(table.put("doseGyPerPhotonUncertainty", "1e-16"), std::logic_error);
}

// A note is one comment line whatever line breaks its value holds.
TEST(CsvTable, ANoteIsOneLineWhateverBreaksItsValueHolds) {
  EXPECT_EQ(csvNote("doseMap", "mean over y"), "# doseMap,mean over y\n");
  EXPECT_EQ(csvNote("settings", "a\nb\r\nc\rd"), "# settings,a / b / c / d\n");
  EXPECT_EQ(csvNote("settings", ""), "# settings,\n");
}

}  // namespace
}  // namespace qolva
