// The exposure in real units: the tube's output, the beam of one exposure, and the backscatter at
// the entrance surface.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "exposure/backscatter_tally.h"
#include "exposure/exposure_figures.h"
#include "physics/data_file.h"
#include "quality/air_kerma.h"
#include "receptor/grid_figures.h"
#include "receptor/image_receptor.h"
#include "same_run.h"
#include "spectrum/beam_settings.h"
#include "transport/parallel_run.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

const PhysicsTables& shippedTables() {
  static const std::shared_ptr<const PhysicsTables> tables = [] {
    DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
    EXPECT_TRUE(data.ok()) << data.error;
    return std::shared_ptr<const PhysicsTables>(std::move(data.tables));
  }();
  return *tables;
}

TubeSpectrum spectrumOf(const BeamSettings& beam) {
  TubeSpectrum spectrum;
  EXPECT_TRUE(computeSpectrum(shippedTables().filters, beam, spectrum).ok);
  return spectrum;
}

BeamSettings beamOf(double kV, double inherentMm, double aluminiumMm, double copperMm) {
  BeamSettings beam;
  beam.voltageKV = kV;
  beam.inherentMmAl = inherentMm;
  beam.aluminiumMm = aluminiumMm;
  beam.copperMm = copperMm;
  return beam;
}

// At the reference beam the output is the calibration, at any voltage's own reference F = 1; at
// other filters F is worked out here another way: the reference beam's normalised spectrum,
// filtered further by the added aluminium and copper, keeps the model's common factor (the same
// bremsstrahlung at the same voltage), so the ratio of its kerma to the reference's is F.
TEST(TubeOutput, TheOutputIsTheCalibrationTimesTheVoltagePowerAndTheFilters) {
  ExposureSettings s;
  s.outputRefUGyPerMAs = 42.5;
  s.outputExponent = 1.7;
  const FilterAttenuationTables& filters = shippedTables().filters;
  const BeamSettings reference = beamOf(80.0, 2.5, 0.0, 0.0);
  const TubeSpectrum r = spectrumOf(reference);
  EXPECT_EQ(filtrationFactor(filters, reference, r), 1.0);
  EXPECT_EQ(tubeOutputUGyPerMAs(s, 80.0, 1.0), 42.5);

  const struct {
    double kV, inherentMm, aluminiumMm, copperMm;
  } cases[] = {{80.0, 2.5, 3.0, 0.0},
               {60.0, 2.5, 1.0, 0.1},
               {120.0, 3.0, 0.0, 0.3},
               {150.0, 1.5, 1.0, 0.0},
               {45.0, 2.5, 0.0, 0.0}};
  for (const auto& c : cases) {
    const BeamSettings beam = beamOf(c.kV, c.inherentMm, c.aluminiumMm, c.copperMm);
    const TubeSpectrum spectrum = spectrumOf(beam);
    const TubeSpectrum base = spectrumOf(beamOf(c.kV, 2.5, 0.0, 0.0));
    const double furtherAlCm = 0.1 * (c.inherentMm + c.aluminiumMm - 2.5);
    double filtered = 0.0;
    double unfiltered = 0.0;
    for (int i = 2; i <= base.lastBin; ++i) {
      const double e = 0.5 * i;
      const double w = base.table[i] * e * airMassEnergyAbsorption(e);
      unfiltered += w;
      filtered += w * std::exp(-filters.aluminiumAttenuation[i] * furtherAlCm -
                               filters.copperAttenuation[i] * 0.1 * c.copperMm);
    }
    const double f = filtered / unfiltered;
    const double expected = 42.5 * std::pow(c.kV / 80.0, 1.7) * f;
    const double factor = filtrationFactor(filters, beam, spectrum);
    EXPECT_NEAR(factor, f, 1e-12 * f) << c.kV;
    EXPECT_NEAR(tubeOutputUGyPerMAs(s, c.kV, factor), expected, 1e-12 * expected) << c.kV;
    // The normalised spectrum is the filtered numbers over their sum.
    double sum = 0.0;
    for (int i = 2; i <= spectrum.lastBin; ++i)
      sum += spectrum.filtered[i];
    for (int i : {10, spectrum.lastBin / 2, spectrum.lastBin})
      EXPECT_NEAR(spectrum.table[i], spectrum.filtered[i] / sum, 1e-15) << c.kV << " bin " << i;
  }
  // Filtration only takes away: more aluminium, less output.
  EXPECT_LT(filtrationFactor(filters, beamOf(80.0, 2.5, 3.0, 0.0),
                             spectrumOf(beamOf(80.0, 2.5, 3.0, 0.0))),
            filtrationFactor(filters, beamOf(80.0, 2.5, 1.0, 0.0),
                             spectrumOf(beamOf(80.0, 2.5, 1.0, 0.0))));
}

// One line of 60 keV, a row of the air table, makes the chain one can follow on paper:
// Ki = 50 µGy/mAs · 10 mAs · (100 / 100)² = 500 µGy; Φ = 500e-6 Gy / (60 keV · 0.03041 cm²/g ·
// 1.602176634e-13 Gy per keV/g); N = Φ · 25 cm · 20 cm; KAP = 500 µGy · 500 cm².
TEST(TubeOutput, TheBeamOfAnExposureOnPaper) {
  TubeSpectrum line;
  line.lastBin = 150;
  line.table[120] = 1.0;
  ExposureSettings s;
  geometry::ExperimentSettings e;
  e.fieldXCm = 25.0;
  e.fieldYCm = 20.0;
  e.fsdCm = 100.0;
  const BeamExposure b = beamExposure(s, 80.0, 1.0, line, e);
  EXPECT_EQ(b.tubeOutputUGyPerMAs, 50.0);
  EXPECT_EQ(b.incidentAirKermaUGy, 500.0);
  EXPECT_DOUBLE_EQ(b.kermaPerFluenceKeVCm2PerG, 60.0 * 0.03041);
  const double phi = 500e-6 / (60.0 * 0.03041 * 1.602176634e-13);
  EXPECT_NEAR(b.fluencePerCm2, phi, 1e-12 * phi);
  EXPECT_NEAR(b.fluencePerCm2, 1.7104e9, 0.0001e9);
  EXPECT_NEAR(b.photonsInExposure, phi * 500.0, 1e-12 * phi * 500.0);
  EXPECT_EQ(b.kapUGyCm2, 500.0 * 500.0);

  // Photons below 5 keV are never followed: the photons of the exposure that the run's stand for
  // are the others.
  line.table[120] = 0.75;
  line.table[8] = 0.25;  // 4 keV
  const BeamExposure soft = beamExposure(s, 80.0, 1.0, line, e);
  const double kerma = 0.75 * 60.0 * 0.03041 + 0.25 * 4.0 * 76.36;
  EXPECT_NEAR(soft.fluencePerCm2, 500e-6 / (kerma * 1.602176634e-13), 1e-12 * soft.fluencePerCm2);
  EXPECT_NEAR(soft.photonsInExposure, 0.75 * soft.fluencePerCm2 * 500.0,
              1e-12 * soft.photonsInExposure);
}

// Ki grows as the mAs and falls as the square of the focus distance, and nothing else changes
// with them but the photons and the KAP, in the same proportion.
TEST(TubeOutput, TheKermaIsProportionalToTheMAsAndFallsAsTheSquareOfTheDistance) {
  const TubeSpectrum spectrum = spectrumOf(beamOf(100.0, 2.5, 1.0, 0.0));
  geometry::ExperimentSettings near;
  ExposureSettings s;
  const BeamExposure base = beamExposure(s, 100.0, 0.8, spectrum, near);
  const struct {
    double mAs, fsdCm, ratio;
  } cases[] = {{20.0, 80.0, 2.0},
               {0.1, 80.0, 0.01},
               {1000.0, 80.0, 100.0},
               {10.0, 160.0, 0.25},
               {10.0, 40.0, 4.0},
               {5.0, 200.0, 0.5 * 0.16},
               {3.0, 120.0, 0.3 * (80.0 / 120.0) * (80.0 / 120.0)}};
  for (const auto& c : cases) {
    ExposureSettings t = s;
    t.mAs = c.mAs;
    geometry::ExperimentSettings e = near;
    e.fsdCm = c.fsdCm;
    const BeamExposure b = beamExposure(t, 100.0, 0.8, spectrum, e);
    EXPECT_DOUBLE_EQ(b.incidentAirKermaUGy / base.incidentAirKermaUGy, c.ratio) << c.mAs << c.fsdCm;
    EXPECT_DOUBLE_EQ(b.photonsInExposure / base.photonsInExposure, c.ratio);
    EXPECT_DOUBLE_EQ(b.kapUGyCm2 / base.kapUGyCm2, c.ratio);
    EXPECT_EQ(b.tubeOutputUGyPerMAs, base.tubeOutputUGyPerMAs);
  }
  // Powers of two are exact.
  ExposureSettings twice = s;
  twice.mAs = 20.0;
  geometry::ExperimentSettings far = near;
  far.fsdCm = 160.0;
  EXPECT_EQ(beamExposure(twice, 100.0, 0.8, spectrum, near).incidentAirKermaUGy,
            2.0 * base.incidentAirKermaUGy);
  EXPECT_EQ(beamExposure(s, 100.0, 0.8, spectrum, far).incidentAirKermaUGy,
            0.25 * base.incidentAirKermaUGy);
}

PhotonState photonAt(double x, double y, double z, double cosTheta, double sinTheta, double cosPhi,
                     double sinPhi, double keV = 60.0) {
  PhotonState p;
  p.x = x;
  p.y = y;
  p.z = z;
  p.cosTheta = cosTheta;
  p.sinTheta = sinTheta;
  p.cosPhi = cosPhi;
  p.sinPhi = sinPhi;
  p.energy = keV;
  return p;
}

// Where a photon that leaves the phantom crosses the entrance surface, and whether that lies in
// the square |x - 20| <= 2, |y - 20| <= 2 cm, its edges included.
TEST(BackscatterTally, APhotonLeavingUpwardsLandsInTheSquareAsWorkedOutOnPaper) {
  const double past22 = std::nextafter(22.0, 23.0);
  const double before18 = std::nextafter(18.0, 17.0);
  const struct {
    PhotonState photon;
    bool crosses;
    double x, y;  // where it crosses, when it does
    bool inSquare;
  } cases[] = {
      // Straight up: it crosses where it stands; the edges belong to the square.
      {photonAt(22.0, 18.0, 7.0, -1.0, 0.0, 1.0, 0.0), true, 22.0, 18.0, true},
      {photonAt(past22, 20.0, 7.0, -1.0, 0.0, 1.0, 0.0), true, past22, 20.0, false},
      {photonAt(20.0, before18, 7.0, -1.0, 0.0, 1.0, 0.0), true, 20.0, before18, false},
      {photonAt(18.0, 22.0, 0.0, -1.0, 0.0, 1.0, 0.0), true, 18.0, 22.0, true},
      // Slanted, 0.8 of the way sideways along x: from 2.4 cm deep it rises 4 cm and moves
      // 3.2 cm, from 3.6 cm deep 6 cm and 4.8 cm.
      {photonAt(18.5, 20.0, 2.4, -0.6, 0.8, 1.0, 0.0), true, 21.7, 20.0, true},
      {photonAt(18.5, 20.0, 3.6, -0.6, 0.8, 1.0, 0.0), true, 23.3, 20.0, false},
      // Along -y: from 1.2 cm deep, 1.6 cm towards 18.
      {photonAt(20.0, 19.0, 1.2, -0.6, 0.8, 0.0, -1.0), true, 20.0, 17.4, false},
      {photonAt(20.0, 21.0, 1.2, -0.6, 0.8, 0.0, -1.0), true, 20.0, 19.4, true},
      // Down or level: it never comes back to the surface.
      {photonAt(20.0, 20.0, 5.0, 0.6, 0.8, 1.0, 0.0), false, 0, 0, false},
      {photonAt(20.0, 20.0, 5.0, 0.0, 1.0, 1.0, 0.0), false, 0, 0, false},
  };
  for (const auto& c : cases) {
    double x = -1.0;
    double y = -1.0;
    const PhotonState& p = c.photon;
    ASSERT_EQ(BackscatterTally::crossing(p, x, y), c.crosses) << p.x << " " << p.y << " " << p.z;
    BackscatterTally tally;
    tally.startHistory();
    tally.escape(p);
    if (c.crosses) {
      EXPECT_NEAR(x, c.x, 1e-12) << p.x << " " << p.z;
      EXPECT_NEAR(y, c.y, 1e-12) << p.y << " " << p.z;
      EXPECT_EQ(tally.inSquare(x, y), c.inSquare) << x << " " << y;
    }
    const double term = c.inSquare ? 60.0 * 0.03041 / std::fabs(p.cosTheta) : 0.0;
    EXPECT_NEAR(tally.backscatterKermaSum, term, 1e-12) << p.x << " " << p.z;
    EXPECT_NEAR(tally.backscatterSquares, term * term, 1e-12);
  }
}

// Scripted histories: what enters in the square is summed downwards, what leaves upwards through
// it upwards, and each history's product of the two for the spread of their ratio.
TEST(BackscatterTally, ScriptedHistoriesOnPaper) {
  BackscatterTally t;
  // 1: enters at the centre at 60 keV along 0.8, leaves upwards through the square at 40 keV
  // straight up. 2: enters outside the square, leaves upwards through it at 30 keV. 3: enters in
  // the square at 80 keV straight down, leaves downwards. 4: enters at the square's corner at
  // 50 keV and leaves upwards outside it.
  t.startHistory();
  t.entered(photonAt(20.0, 20.0, 0.0, 0.8, 0.6, 1.0, 0.0, 60.0));
  t.escape(photonAt(21.0, 19.0, 4.0, -1.0, 0.0, 1.0, 0.0, 40.0));
  t.startHistory();
  t.entered(photonAt(25.0, 20.0, 0.0, 0.9, 0.43589, 1.0, 0.0, 60.0));
  t.escape(photonAt(20.5, 20.5, 2.0, -1.0, 0.0, 1.0, 0.0, 30.0));
  t.startHistory();
  t.entered(photonAt(20.0, 20.0, 0.0, 1.0, 0.0, 1.0, 0.0, 80.0));
  t.escape(photonAt(20.0, 20.0, 20.0, 1.0, 0.0, 1.0, 0.0, 70.0));
  t.startHistory();
  t.entered(photonAt(22.0, 18.0, 0.0, 0.5, 0.866, 1.0, 0.0, 50.0));
  t.escape(photonAt(30.0, 30.0, 2.0, -1.0, 0.0, 1.0, 0.0, 50.0));
  t.startHistory();
  t.unfollowed(100.0);  // on the axis, straight down

  const double k60 = 60.0 * 0.03041;
  const double k80 = 80.0 * 0.02407;
  const double k100 = 100.0 * 0.02325;
  const double k50 = 50.0 * 0.04098;
  const double k40 = 40.0 * 0.06833;
  const double k30 = 30.0 * 0.1537;
  const double in[] = {k60 / 0.8, 0.0, k80, k50 / 0.5, k100};
  const double up[] = {k40, k30, 0.0, 0.0, 0.0};
  double sumIn = 0, sumUp = 0, in2 = 0, up2 = 0, both = 0;
  for (int h = 0; h < 5; ++h) {
    sumIn += in[h];
    sumUp += up[h];
    in2 += in[h] * in[h];
    up2 += up[h] * up[h];
    both += in[h] * up[h];
  }
  EXPECT_EQ(t.histories, 5u);
  EXPECT_NEAR(t.incidentKermaSum, sumIn, 1e-12);
  EXPECT_NEAR(t.backscatterKermaSum, sumUp, 1e-12);
  EXPECT_NEAR(t.incidentSquares, in2, 1e-12);
  EXPECT_NEAR(t.backscatterSquares, up2, 1e-12);
  EXPECT_NEAR(t.incidentTimesBackscatter, both, 1e-12);
  EXPECT_NEAR(backscatterFactor(t).value, 1.0 + sumUp / sumIn, 1e-15);

  // Adding tallies adds every sum, none swapped.
  BackscatterTally other;
  other.incidentKermaSum = 1.0;
  other.backscatterKermaSum = 2.0;
  other.incidentSquares = 3.0;
  other.backscatterSquares = 4.0;
  other.incidentTimesBackscatter = 5.0;
  other.histories = 6;
  BackscatterTally sum = t;
  sum.add(other);
  EXPECT_EQ(sum.incidentKermaSum, t.incidentKermaSum + 1.0);
  EXPECT_EQ(sum.backscatterKermaSum, t.backscatterKermaSum + 2.0);
  EXPECT_EQ(sum.incidentSquares, t.incidentSquares + 3.0);
  EXPECT_EQ(sum.backscatterSquares, t.backscatterSquares + 4.0);
  EXPECT_EQ(sum.incidentTimesBackscatter, t.incidentTimesBackscatter + 5.0);
  EXPECT_EQ(sum.histories, 11u);
  sum.clear();
  EXPECT_EQ(sum.incidentKermaSum + sum.backscatterKermaSum + sum.incidentSquares +
                sum.backscatterSquares + sum.incidentTimesBackscatter,
            0.0);
  EXPECT_EQ(sum.histories, 0u);
}

// Along each axis the square's half side is the smaller of 2 cm and a quarter of the field's side:
// the square is at most half the field, and 4 cm wide from fields of 8 cm up. The cases have sides
// of their own on the two axes, so that a swapped axis or a rule off by any factor fails; each edge
// is tried from inside (it belongs to the square) and from just beyond, by a photon entering and
// by one leaving straight up.
TEST(BackscatterTally, TheSquareIsAtMostHalfTheFieldOnEachAxis) {
  const struct {
    double fieldX, fieldY;
    double halfX, halfY;
  } cases[] = {
      {25.0, 25.0, 2.0, 2.0},  // the default
      {8.0, 34.0, 2.0, 2.0},   // from 8 cm up, 4 cm
      {7.0, 30.0, 1.75, 2.0},  // below 8 cm on one axis only
      {30.0, 6.0, 2.0, 1.5},   // and on the other
      {9.0, 7.5, 2.0, 1.875}, {5.0, 5.0, 1.25, 1.25}, {2.0, 3.0, 0.5, 0.75},  // the smallest field
  };
  for (const auto& c : cases) {
    geometry::ExperimentSettings field;
    field.fieldXCm = c.fieldX;
    field.fieldYCm = c.fieldY;
    field.fsdCm = 120.0;
    EXPECT_EQ(BackscatterTally::halfSideCm(c.fieldX), c.halfX) << c.fieldX;
    EXPECT_EQ(BackscatterTally::halfSideCm(c.fieldY), c.halfY) << c.fieldY;
    BackscatterTally made(field);
    BackscatterTally set;
    set.setField(field);
    // Starting anew keeps the square, and so does a block's empty copy.
    BackscatterTally cleared(field);
    cleared.clear();
    const std::unique_ptr<HistoryObserver> copy = made.emptyCopy();
    const BackscatterTally* const tallies[] = {&made, &set, &cleared,
                                               static_cast<const BackscatterTally*>(copy.get())};
    for (const BackscatterTally* t : tallies) {
      EXPECT_EQ(t->halfSideXCm(), c.halfX) << c.fieldX << " x " << c.fieldY;
      EXPECT_EQ(t->halfSideYCm(), c.halfY) << c.fieldX << " x " << c.fieldY;
    }
    const double right = 20.0 + c.halfX;
    const double left = 20.0 - c.halfX;
    const double far = 20.0 + c.halfY;
    const double near = 20.0 - c.halfY;
    const struct {
      double x, y;
      bool in;
    } points[] = {
        {right, near, true},
        {left, far, true},
        {std::nextafter(right, 40.0), 20.0, false},
        {std::nextafter(left, 0.0), 20.0, false},
        {20.0, std::nextafter(far, 40.0), false},
        {20.0, std::nextafter(near, 0.0), false},
    };
    for (const auto& p : points) {
      EXPECT_EQ(made.inSquare(p.x, p.y), p.in)
          << c.fieldX << " x " << c.fieldY << ": " << p.x << ", " << p.y;
      BackscatterTally t(field);
      t.startHistory();
      t.entered(photonAt(p.x, p.y, 0.0, 0.6, 0.8, 0.0, 1.0));
      t.escape(photonAt(p.x, p.y, 3.0, -1.0, 0.0, 1.0, 0.0, 40.0));
      EXPECT_EQ(t.incidentKermaSum > 0.0, p.in) << p.x << ", " << p.y;
      EXPECT_EQ(t.backscatterKermaSum > 0.0, p.in) << p.x << ", " << p.y;
    }
  }
}

// Histories that bring kerma into the square but send nothing back up through it: BSF = 1
// exactly, without spread.
TEST(BackscatterTally, WithoutBackscatterTheFactorIsOne) {
  BackscatterTally t;
  for (int h = 0; h < 4; ++h) {
    t.startHistory();
    t.entered(photonAt(19.0 + 0.5 * h, 20.0, 0.0, 0.99, 0.141, 1.0, 0.0, 40.0 + 10 * h));
    t.escape(photonAt(20.0, 20.0, 20.0, 0.9, 0.43589, 1.0, 0.0, 30.0));  // out through the bottom
    t.startHistory();
    t.escape(photonAt(10.0, 10.0, 1.0, -1.0, 0.0, 1.0, 0.0, 30.0));  // up, far from the square
  }
  const BackscatterFactor f = backscatterFactor(t);
  EXPECT_EQ(f.value, 1.0);
  EXPECT_EQ(f.sigma, 0.0);
  EXPECT_TRUE(std::isnan(backscatterFactor(BackscatterTally{}).sigma));
}

std::unique_ptr<Simulation> simulationOn(LaggedFibonacci stream, bool tallied) {
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  EXPECT_TRUE(data.ok()) << data.error;
  auto simulation = std::make_unique<Simulation>(std::move(data.tables), stream);
  EXPECT_TRUE(
      computeSpectrum(simulation->tables->filters, BeamSettings{}, simulation->spectrum).ok);
  if (tallied) simulation->observers.add(std::make_unique<BackscatterTally>());
  return simulation;
}

TEST(BackscatterTally, ARunIsTheSameWithAndWithoutIt) {
  LaggedFibonacci program;
  program.warmUp({3, 21});
  auto plain = simulationOn(program, false);
  auto watched = simulationOn(program, true);
  NullRunView view;
  runSimulation(*plain, "20000", view);
  runSimulation(*watched, "20000", view);
  test::expectTheSameRun(*plain, *watched);
  EXPECT_EQ(watched->observer<BackscatterTally>()->histories, 20000u);
  watched->clearHistogramAndCounters();
  EXPECT_EQ(watched->observer<BackscatterTally>()->histories, 0u);
  EXPECT_EQ(watched->observer<BackscatterTally>()->incidentKermaSum, 0.0);
}

// The uncertainty stated for one run is the spread that runs on independent streams show. Over 24
// runs the spread's own estimate is good to about 15 %; 40 % is well clear of chance, while
// dropping the covariance or the squares' correction changes the figure by far more. The water
// phantom, 20 cm deep, scatters back enough for a BSF in the range published for water at 100 kV.
TEST(BackscatterTally, TheStatedUncertaintyIsTheSpreadBetweenRuns) {
  std::vector<double> factors;
  double stated = 0.0;
  for (int run = 0; run < 24; ++run) {
    auto simulation = simulationOn(LaggedFibonacci::independent(1000 + run), true);
    NullRunView view;
    runSimulation(*simulation, "20000", view);
    const BackscatterFactor f = backscatterFactor(*simulation->observer<BackscatterTally>());
    factors.push_back(f.value);
    stated += f.sigma / 24.0;
  }
  double mean = 0.0;
  for (double f : factors)
    mean += f / factors.size();
  double spread = 0.0;
  for (double f : factors)
    spread += (f - mean) * (f - mean) / (factors.size() - 1.0);
  spread = std::sqrt(spread);
  EXPECT_NEAR(stated / spread, 1.0, 0.4) << "stated " << stated << ", seen " << spread;
  EXPECT_GT(mean, 1.2);
  EXPECT_LT(mean, 1.6);
}

// The backscatter comes from the whole field and falls off towards its edge, so over a small
// field a square 4 cm wide averages where it has already fallen. The same photons at a 5 × 5 cm
// field, tallied over the field's own square (2.5 cm), over the 4 cm one of the large fields and
// over 1 cm around the axis, the nearest of the three to the point value that tables give: the
// field's own lies clearly above the 4 cm one, and nearer the 1 cm one than the 4 cm one is. The
// three sums come from the same photons, so their differences are known better than the stated
// uncertainties, which are each figure's own.
TEST(BackscatterTally, AtASmallFieldTheFactorRisesTowardsThePointValue) {
  geometry::ExperimentSettings field;
  field.fieldXCm = field.fieldYCm = 5.0;
  geometry::ExperimentSettings narrow;
  narrow.fieldXCm = narrow.fieldYCm = 2.0;  // a tally of its square: 1 x 1 cm
  auto bsfOver = [&](const geometry::ExperimentSettings& squareOf) {
    auto s = simulationOn(LaggedFibonacci{}, false);
    s->experiment = field;
    s->observers.add(std::make_unique<BackscatterTally>(squareOf));
    ParallelPlan plan;
    plan.threads = 4;
    plan.stream = 7;
    std::atomic<std::uint64_t> progress{0};
    BatchThreadView view(progress);
    runBlocks(*s, 4000000, 1, plan, view, progress);
    return backscatterFactor(*s->observer<BackscatterTally>());
  };
  const BackscatterFactor own = bsfOver(field);
  const BackscatterFactor wide = bsfOver(geometry::ExperimentSettings{});
  const BackscatterFactor point = bsfOver(narrow);
  const std::string seen = "own " + std::to_string(own.value) + ", 4 cm " +
                           std::to_string(wide.value) + ", 1 cm " + std::to_string(point.value);
  EXPECT_GT(own.value - wide.value, 3.0 * std::hypot(own.sigma, wide.sigma)) << seen;
  EXPECT_LT(std::fabs(point.value - own.value), std::fabs(point.value - wide.value)) << seen;
}

// The detector's figures of a receptor made by hand, every pixel its own: Kd is the centre's
// 4 x 4 pixels (columns and rows 38 to 41) over their 4 cm², per simulated photon, times the
// photons of the exposure; EI, DI and the AEC's mAs follow from it; the photons per element from
// the counts beside the bone shadow.
TEST(ExposureFigures, TheDetectorOfAReceptorMadeByHand) {
  ImageReceptor receptor(20.0, 0.0);
  for (int i = 0; i < ImageReceptor::kPixels; ++i) {
    receptor.airKermaSum[i] = 1.0 + 0.001 * i;
    receptor.airKermaSquares[i] = 0.5 + 0.0003 * ((13 * i) % 23) + 1e-6 * i;
    receptor.primaryCount[i] = 3 * i + 7;
    receptor.scatterCount[i] = i + 2;
    receptor.primaryEnergyKeV[i] = 40.0 * (3 * i + 7) + 100.0 * ((7 * i) % 13);
    receptor.scatterEnergyKeV[i] = 30.0 * (i + 2);
  }
  receptor.histories = 5000;
  BeamExposure beam;
  beam.incidentAirKermaUGy = 800.0;
  beam.photonsInExposure = 3e11;
  ExposureSettings s;
  s.mAs = 16.0;
  s.eiTarget = 400.0;
  s.detectorPitchMm = 0.2;
  // Kerma in, none back: BSF 1.
  BackscatterTally none;
  none.startHistory();
  none.entered(photonAt(20.0, 20.0, 0.0, 1.0, 0.0, 1.0, 0.0));
  const ExposureFigures f = exposureFigures(s, beam, none, nullptr, &receptor);
  ASSERT_TRUE(f.hasDetector);
  double centre = 0.0;
  for (int row = 38; row <= 41; ++row) {
    for (int column = 38; column <= 41; ++column)
      centre += receptor.airKermaSum[row * 80 + column];
  }
  const double kd = centre / 4.0 * (3e11 / 5000.0) * 1.602176634e-13 * 1e6;
  EXPECT_NEAR(f.detectorAirKermaUGy, kd, 1e-12 * kd);
  EXPECT_EQ(f.exposureIndex, 100.0 * f.detectorAirKermaUGy);
  EXPECT_NEAR(f.deviationIndex, 10.0 * std::log10(100.0 * kd / 400.0), 1e-12);
  EXPECT_NEAR(f.aecMAs, 16.0 * 4.0 / kd, 1e-12 * f.aecMAs);
  EXPECT_NEAR(f.esakAtAecUGy, 800.0 * (4.0 / kd), 1e-12 * f.esakAtAecUGy);
  // Its spread over the 5000 histories, from the squares the centre's pixels hold.
  double squares = 0.0;
  for (int row = 38; row <= 41; ++row) {
    for (int column = 38; column <= 41; ++column)
      squares += receptor.airKermaSquares[row * 80 + column];
  }
  ASSERT_GT(squares, centre * centre / 5000.0);
  const double sigma =
      std::sqrt((squares - centre * centre / 5000.0) * (5000.0 / 4999.0)) * (kd / centre);
  EXPECT_NEAR(f.detectorAirKermaUGyUncertainty, sigma, 1e-12 * sigma);
  EXPECT_NEAR(f.exposureIndexUncertainty, 100.0 * sigma, 1e-10 * sigma);
  EXPECT_NEAR(f.aecMAsUncertainty, f.aecMAs * sigma / kd, 1e-12 * f.aecMAsUncertainty);

  const ReceptorSummary regions = regionsFor(receptor);
  auto meanCount = [&](const PixelRegion& r) {
    double sum = 0.0;
    for (int row = r.firstRow; row <= r.lastRow; ++row) {
      for (int column = r.firstColumn; column <= r.lastColumn; ++column)
        sum += 4.0 * (row * 80 + column) + 9.0;
    }
    return sum / r.pixelCount();
  };
  const double perPixel =
      0.5 * (meanCount(regions.boneWaterLeft) + meanCount(regions.boneWaterRight));
  const double n = perPixel / 0.25 * (0.02 * 0.02) * (3e11 / 5000.0);
  EXPECT_NEAR(f.photonsPerDetectorElement, n, 1e-12 * n);
  EXPECT_NEAR(f.snrPerDetectorElement, std::sqrt(n), 1e-12 * std::sqrt(n));
  const double cnr = summarise(receptor).boneContrastTotal * std::sqrt(n);
  ASSERT_GT(std::fabs(cnr), 0.0);
  EXPECT_NEAR(f.cnrAtExposure, cnr, 1e-12 * std::fabs(cnr));
  EXPECT_NEAR(f.mAsForCnrTarget, 16.0 * (5.0 / cnr) * (5.0 / cnr), 1e-9 * f.mAsForCnrTarget);
  EXPECT_FALSE(f.hasGrid);

  // Behind a grid: the AEC's mAs grows by the ratio of the detector's kerma without and with it.
  // The grid's kerma differs from pixel to pixel by its own pattern, and only the centre counts.
  receptor.setGrid(GridDesign{});
  for (int i = 0; i < ImageReceptor::kPixels; ++i) {
    receptor.airKermaSum[i] = 1.0 + 0.001 * i;
    receptor.airKermaGridSum[i] = 0.05 + 0.0001 * ((11 * i) % 17) + 1e-6 * i;
    // Behind the grid a photon passes with its weight's chance: about a quarter of them, each
    // pixel its own share; and the grid's images have shadows of their own.
    receptor.countGridSum[i] = (3 * i + 9) * (0.2 + 0.01 * (i % 7));
    receptor.primaryEnergyGridKeV[i] = 30.0 * (3 * i + 7) * (0.7 + 0.002 * ((5 * i) % 11));
    receptor.scatterEnergyGridKeV[i] = 3.0 * (i + 2) + 0.5 * ((3 * i) % 5);
  }
  for (int row = regions.bone.firstRow; row <= regions.bone.lastRow; ++row) {
    for (int column = regions.bone.firstColumn; column <= regions.bone.lastColumn; ++column)
      receptor.primaryEnergyGridKeV[row * 80 + column] *= 0.5;
  }
  receptor.histories = 5000;
  const ExposureFigures g = exposureFigures(s, beam, none, nullptr, &receptor);
  ASSERT_TRUE(g.hasGrid);
  double centreGrid = 0.0;
  for (int row = 38; row <= 41; ++row) {
    for (int column = 38; column <= 41; ++column)
      centreGrid += receptor.airKermaGridSum[row * 80 + column];
  }
  const double kdGrid = centreGrid / 4.0 * (3e11 / 5000.0) * 1.602176634e-13 * 1e6;
  EXPECT_NEAR(g.detectorAirKermaGridUGy, kdGrid, 1e-12 * kdGrid);
  EXPECT_EQ(g.exposureIndexGrid, 100.0 * g.detectorAirKermaGridUGy);
  EXPECT_NEAR(g.aecMAsGrid / g.aecMAs, kd / kdGrid, 1e-12 * kd / kdGrid);
  EXPECT_NEAR(g.aecGridFactor, centre / centreGrid, 1e-12 * centre / centreGrid);
  EXPECT_NEAR(g.esakAtAecGridUGy, 800.0 * (4.0 / kdGrid), 1e-12 * g.esakAtAecGridUGy);

  // Its noise: the weights' sum beside the bone shadow is the mean count behind the grid.
  auto meanWeight = [&](const PixelRegion& r) {
    double sum = 0.0;
    for (int row = r.firstRow; row <= r.lastRow; ++row) {
      for (int column = r.firstColumn; column <= r.lastColumn; ++column)
        sum += receptor.countGridSum[row * 80 + column];
    }
    return sum / r.pixelCount();
  };
  const double nGrid = 0.5 *
                       (meanWeight(regions.boneWaterLeft) + meanWeight(regions.boneWaterRight)) /
                       0.25 * (0.02 * 0.02) * (3e11 / 5000.0);
  EXPECT_NEAR(g.photonsPerDetectorElementGrid, nGrid, 1e-12 * nGrid);
  const double contrastGrid = gridFigures(receptor).boneContrastTotalGrid.value;
  ASSERT_GT(contrastGrid, 0.0);
  const double cnrGrid = contrastGrid * std::sqrt(nGrid);
  EXPECT_NEAR(g.cnrAtExposureGrid, cnrGrid, 1e-12 * cnrGrid);
  EXPECT_NEAR(g.mAsForCnrTargetGrid, 16.0 * (5.0 / cnrGrid) * (5.0 / cnrGrid),
              1e-9 * g.mAsForCnrTargetGrid);
}

}  // namespace
}  // namespace qolva
