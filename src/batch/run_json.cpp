#include "batch/run_json.h"

#include <cstdio>

namespace qolva {
namespace {

nlohmann::json regionJson(const PixelRegion& r) {
  const double cm = ImageReceptor::kPixelCm;
  return {{"xFromCm", r.firstColumn * cm},
          {"xToCm", (r.lastColumn + 1) * cm},
          {"yFromCm", r.firstRow * cm},
          {"yToCm", (r.lastRow + 1) * cm}};
}

// The histories' squares per region of the dose summary, which a merge adds as it adds the cells.
nlohmann::json historySquaresJson(const DoseTally& dose) {
  const std::vector<double>& q = dose.regionSquaresKeV2;
  return {
      {"phantomKeV2", q[DoseTally::kPhantomRegion]},
      {"boneKeV2", q[DoseTally::kBoneRegion]},
      {"lungKeV2", q[DoseTally::kLungRegion]},
      {"centralAxisKeV2", std::vector<double>(q.begin() + DoseTally::kFirstAxisRegion, q.end())},
      {"entranceTimesExitKeV2", dose.entranceTimesExitKeV2}};
}

}  // namespace

nlohmann::json receptorJson(const ImageReceptor& receptor) {
  const ReceptorSummary s = summarise(receptor);
  return {{"gapCm", receptor.gapCm()},
          {"phantomDepthCm", receptor.phantomDepthCm()},
          {"pixelCm", ImageReceptor::kPixelCm},
          {"columns", ImageReceptor::kColumns},
          {"rows", ImageReceptor::kRows},
          {"histories", receptor.histories},
          {"scatterToPrimaryCentre", s.scatterToPrimaryCentre},
          {"scatterToPrimaryCentreUncertainty", s.scatterToPrimaryCentreUncertainty},
          {"boneContrastPrimary", s.boneContrastPrimary},
          {"boneContrastPrimaryUncertainty", s.boneContrastPrimaryUncertainty},
          {"boneContrastTotal", s.boneContrastTotal},
          {"boneContrastTotalUncertainty", s.boneContrastTotalUncertainty},
          {"lungContrastPrimary", s.lungContrastPrimary},
          {"lungContrastPrimaryUncertainty", s.lungContrastPrimaryUncertainty},
          {"lungContrastTotal", s.lungContrastTotal},
          {"lungContrastTotalUncertainty", s.lungContrastTotalUncertainty},
          {"regions",
           {{"centre", regionJson(s.centre)},
            {"bone", regionJson(s.bone)},
            {"lung", regionJson(s.lung)},
            {"boneWaterLeft", regionJson(s.boneWaterLeft)},
            {"boneWaterRight", regionJson(s.boneWaterRight)},
            {"lungWater", regionJson(s.lungWater)}}},
          {"primaryCount", receptor.primaryCount},
          {"scatterCount", receptor.scatterCount},
          {"primaryEnergyKeV", receptor.primaryEnergyKeV},
          {"scatterEnergyKeV", receptor.scatterEnergyKeV},
          {"primarySquaresKeV2", receptor.primarySquaresKeV2},
          {"scatterSquaresKeV2", receptor.scatterSquaresKeV2}};
}

nlohmann::json doseJson(const DoseTally& dose, const DoseSummary& s) {
  return {{"cells", {dose.cellsX, dose.cellsY, dose.cellsZ}},
          {"incidentKeV", dose.incidentKeV},
          {"escapedKeV", dose.escapedKeV},
          {"depositedKeV", dose.depositedKeV},
          {"unfollowedKeV", dose.unfollowedKeV},
          {"meanDoseGyPerPhoton", s.meanGyPerPhoton},
          {"meanDoseGyPerPhotonUncertainty", s.meanGyPerPhotonUncertainty},
          {"boneDoseGyPerPhoton", s.boneGyPerPhoton},
          {"boneDoseGyPerPhotonUncertainty", s.boneGyPerPhotonUncertainty},
          {"lungDoseGyPerPhoton", s.lungGyPerPhoton},
          {"lungDoseGyPerPhotonUncertainty", s.lungGyPerPhotonUncertainty},
          {"entranceToExit", s.entranceToExit},
          {"entranceToExitUncertainty", s.entranceToExitUncertainty},
          {"centralAxis",
           {{"depthCm", s.axisDepthCm},
            {"doseGyPerPhoton", s.axisGyPerPhoton},
            {"doseGyPerPhotonUncertainty", s.axisGyPerPhotonUncertainty}}},
          {"energyKeV", dose.energyKeV},
          {"historySquares", historySquaresJson(dose)}};
}

void addImagePerDose(nlohmann::json& dose, const ImagePerDose& merit) {
  dose["boneCnr"] = merit.boneCnr;
  dose["boneCnrUncertainty"] = merit.boneCnrUncertainty;
  dose["figureOfMeritPerGy"] = merit.figureOfMeritPerGy;
  dose["figureOfMeritPerGyUncertainty"] = merit.figureOfMeritPerGyUncertainty;
}

nlohmann::json runPart(ClockTime clock, std::uint64_t stream, bool singleStream,
                       const BlocksFollowed& followed, std::uint64_t photons) {
  char mmss[8];
  std::snprintf(mmss, sizeof mmss, "%02d:%02d", clock.minutes, clock.seconds);
  nlohmann::json part = {{"clock", mmss}, {"stream", stream}};
  if (singleStream) {
    part["singleStream"] = true;
    part["runs"] = followed.runsDone;
    part["photons"] = photons;
    return part;
  }
  part["blockSize"] = kBlockHistories;
  nlohmann::json runs = nlohmann::json::array();
  for (const RunBlocks& run : followed.runs) {
    nlohmann::json shortBlocks = nlohmann::json::array();
    for (const auto& [block, histories] : run.shortBlocks)
      shortBlocks.push_back({block, histories});
    // Runs of the same blocks go into one entry.
    if (!runs.empty()) {
      nlohmann::json& last = runs.back();
      if (last["to"].get<std::uint64_t>() + 1 == run.run && last["blocks"] == run.blocks &&
          last["photonsEach"] == run.photons && last["shortBlocks"] == shortBlocks) {
        last["to"] = run.run;
        continue;
      }
    }
    runs.push_back({{"from", run.run},
                    {"to", run.run},
                    {"blocks", run.blocks},
                    {"photonsEach", run.photons},
                    {"shortBlocks", shortBlocks}});
  }
  part["runs"] = runs;
  part["photons"] = photons;
  return part;
}

}  // namespace qolva
