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

}  // namespace

nlohmann::json receptorJson(const ImageReceptor& receptor) {
  const ReceptorSummary s = summarise(receptor);
  return {{"gapCm", receptor.gapCm()},
          {"phantomDepthCm", receptor.phantomDepthCm()},
          {"pixelCm", ImageReceptor::kPixelCm},
          {"columns", ImageReceptor::kColumns},
          {"rows", ImageReceptor::kRows},
          {"scatterToPrimaryCentre", s.scatterToPrimaryCentre},
          {"boneContrastPrimary", s.boneContrastPrimary},
          {"boneContrastTotal", s.boneContrastTotal},
          {"lungContrastPrimary", s.lungContrastPrimary},
          {"lungContrastTotal", s.lungContrastTotal},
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
          {"scatterEnergyKeV", receptor.scatterEnergyKeV}};
}

nlohmann::json doseJson(const DoseTally& dose, const DoseSummary& s) {
  return {{"cells", {dose.cellsX, dose.cellsY, dose.cellsZ}},
          {"incidentKeV", dose.incidentKeV},
          {"escapedKeV", dose.escapedKeV},
          {"depositedKeV", dose.depositedKeV},
          {"unfollowedKeV", dose.unfollowedKeV},
          {"meanDoseGyPerPhoton", s.meanGyPerPhoton},
          {"boneDoseGyPerPhoton", s.boneGyPerPhoton},
          {"lungDoseGyPerPhoton", s.lungGyPerPhoton},
          {"entranceToExit", s.entranceToExit},
          {"centralAxis", {{"depthCm", s.axisDepthCm}, {"doseGyPerPhoton", s.axisGyPerPhoton}}},
          {"energyKeV", dose.energyKeV}};
}
nlohmann::json runPart(ClockTime clock, std::uint64_t stream, int threads, std::uint64_t photons) {
  char mmss[8];
  std::snprintf(mmss, sizeof mmss, "%02d:%02d", clock.minutes, clock.seconds);
  return {{"clock", mmss}, {"stream", stream}, {"threads", threads}, {"photons", photons}};
}

}  // namespace qolva
