// The anti-scatter grid's transmission: the closed form against a brute-force phase average, the
// focused grid on paper, and cut-off where a grid and its source do not match.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "receptor/antiscatter_grid.h"

namespace qolva {
namespace {

// The height in lead, over the strips' height h, of a path entering at phase p with slope t,
// by walking the lattice cell by cell: an independent reckoning of ℓ(p).
double leadHeightByWalking(const GridDesign& design, double p, double t) {
  const double period = design.periodCm();
  const double gap = design.interspaceCm();
  const double h = design.heightCm();
  if (t == 0.0) {
    const double phase = std::fmod(p, period);
    return phase >= gap ? h : 0.0;
  }
  const double from = std::min(p, p + t * h);
  const double to = std::max(p, p + t * h);
  double lead = 0.0;
  for (double cell = std::floor(from / period); cell * period < to; cell += 1.0) {
    const double lo = std::max(from, cell * period + gap);
    const double hi = std::min(to, (cell + 1.0) * period);
    if (hi > lo) lead += hi - lo;
  }
  return lead / std::fabs(t);
}

// T averaged over 10⁶ evenly spaced phases (the midpoint rule).
double bruteForceTransmission(const GridDesign& design, double t, double uz, double muLead,
                              double muInterspace) {
  constexpr int kPhases = 1'000'000;
  const double period = design.periodCm();
  const double h = design.heightCm();
  double sum = 0.0;
  for (int i = 0; i < kPhases; ++i) {
    const double p = (i + 0.5) * period / kPhases;
    const double lead = leadHeightByWalking(design, p, t) / std::fabs(uz);
    sum += std::exp(-muLead * lead - muInterspace * (h / std::fabs(uz) - lead));
  }
  return sum / kPhases;
}

TEST(GridTransmission, ClosedFormMatchesAPhaseAverageForEverySlopeEnergyAndMaterial) {
  GridDesign standard;  // 10:1, 40 lines/cm, 36 µm, aluminium
  GridDesign thickStrips;
  thickStrips.linesPerCm = 80.0;  // 125 µm period, 100 µm strips: a window of up to d always
  thickStrips.stripUm = 100.0;    // meets lead, the second form of g
  thickStrips.ratio = 6.0;
  const GridAttenuation table;
  struct Slope {
    const char* name;
    double periodsPerHeight;  // s / P
  };
  const Slope slopes[] = {{"zero", 0.0},          {"tiny", 1e-9},      {"a tenth", 0.1},
                          {"a third", 0.3},       {"one period", 1.0}, {"nearly one", 0.95},
                          {"many periods", 7.37}, {"negative", -0.42}, {"negative many", -3.6},
                          {"forty", 40.0}};
  for (const GridDesign& base : {standard, thickStrips}) {
    for (GridInterspace material : {GridInterspace::Aluminium, GridInterspace::Fibre}) {
      GridDesign design = base;
      design.interspace = material;
      for (double keV : {30.0, 87.0, 89.0, 120.0}) {
        for (double uz : {1.0, 0.8}) {
          const double muLead = table.leadPerCm(keV);
          const double muI = table.interspacePerCm(material, keV);
          for (const Slope& s : slopes) {
            const double t = s.periodsPerHeight * design.periodCm() / design.heightCm();
            const double closed = gridTransmissionAtSlope(design, t, uz, muLead, muI);
            const double brute = bruteForceTransmission(design, t, uz, muLead, muI);
            EXPECT_NEAR(closed, brute, 2e-6 * brute + 1e-12)
                << s.name << " slope, " << keV << " keV, uz " << uz << ", "
                << (material == GridInterspace::Fibre ? "fibre" : "aluminium") << ", "
                << design.linesPerCm << " lines/cm";
          }
        }
      }
    }
  }
}

TEST(GridTransmission, TinySlopesTendToTheUprightForm) {
  const GridDesign design;
  const double upright = gridTransmissionAtSlope(design, 0.0, 1.0, 200.0, 1.0);
  for (double t : {1e-6, 1e-12, 1e-200, 1e-310, -1e-12}) {
    EXPECT_NEAR(gridTransmissionAtSlope(design, t, 1.0, 200.0, 1.0), upright,
                1e-12 + 10.0 * std::fabs(t) * design.heightCm() / design.periodCm())
        << t;
  }
}

// Many periods per height: the path meets the strips' share d/P of lead, to within one window.
TEST(GridTransmission, ManyPeriodsSeeTheAverageLead) {
  const GridDesign design;
  const double h = design.heightCm();
  const double muLead = 50.0;
  const double muI = 1.0;
  const double t = 1000.0 * design.periodCm() / h;  // exactly 1000 periods: every phase meets n·d
  const double lead = h * design.stripCm() / design.periodCm();
  EXPECT_NEAR(gridTransmissionAtSlope(design, t, 1.0, muLead, muI),
              std::exp(-muLead * lead - muI * (h - lead)), 1e-9);
}

struct Beam {
  double fsdCm = 80.0;
  double depthCm = 20.0;
  double gapCm = 0.0;
  double focusToReceptor() const { return fsdCm + depthCm + gapCm; }
};

// A primary photon from the focal spot above (20, 20) entering the phantom at (20 + dx, 20 + dy),
// with the direction as the history loop takes it; returns where it lands on the receptor.
struct Primary {
  double xLand, ux, uz;
};
Primary fromFocalSpot(const Beam& beam, double dx, double dy) {
  const double rho2 = dx * dx + dy * dy;
  const double r = std::sqrt(rho2 + beam.fsdCm * beam.fsdCm);
  const double cosTheta = beam.fsdCm / r;
  const double sinTheta = std::sqrt(rho2) / r;
  const double rho = std::sqrt(rho2);
  const double cosPhi = rho > 0.0 ? dx / rho : 1.0;
  const double scale = beam.focusToReceptor() / beam.fsdCm;
  return {20.0 + dx * scale, sinTheta * cosPhi, cosTheta};
}

double onPaper(const GridDesign& design, const GridAttenuation& table, double keV, double uz) {
  const double h = design.heightCm();
  const double muI = table.interspacePerCm(design.interspace, keV);
  const double muLead = table.leadPerCm(keV);
  return (design.interspaceCm() / design.periodCm()) * std::exp(-muI * h / uz) +
         (design.stripCm() / design.periodCm()) * std::exp(-muLead * h / uz);
}

TEST(GridTransmission, AFocusedGridPassesItsFocalSpotsPhotonsAsOnPaper) {
  const GridAttenuation table;
  for (const Beam& beam : {Beam{}, Beam{150.0, 20.0, 10.0}}) {
    GridDesign design;
    design.focusCm = beam.focusToReceptor();
    for (GridInterspace material : {GridInterspace::Aluminium, GridInterspace::Fibre}) {
      design.interspace = material;
      for (double dx : {0.0, 5.0, -12.5, 12.5}) {
        for (double dy : {0.0, 12.5}) {
          const Primary photon = fromFocalSpot(beam, dx, dy);
          for (double keV : {30.0, 60.0, 89.0}) {
            const double expected = onPaper(design, table, keV, photon.uz);
            EXPECT_NEAR(gridTransmission(design, table, photon.xLand, photon.ux, photon.uz, keV),
                        expected, 1e-12 * expected)
                << "FSD " << beam.fsdCm << ", dx " << dx << ", dy " << dy << ", " << keV << " keV";
          }
        }
      }
    }
  }
}

TEST(GridTransmission, AParallelGridCutsOffAtTheFieldEdgeWhereAFocusedOneDoesNot) {
  const GridAttenuation table;
  const Beam beam;
  GridDesign focused;
  GridDesign parallel;
  parallel.parallel = true;
  const Primary centre = fromFocalSpot(beam, 0.0, 0.0);
  const Primary edge = fromFocalSpot(beam, 12.5, 0.0);
  for (double keV : {40.0, 60.0, 100.0}) {
    auto t = [&](const GridDesign& s, const Primary& p) {
      return gridTransmission(s, table, p.xLand, p.ux, p.uz, keV);
    };
    EXPECT_DOUBLE_EQ(t(parallel, centre), t(focused, centre));
    EXPECT_NEAR(t(focused, edge), onPaper(focused, table, keV, edge.uz), 1e-12);
    // At the edge the path crosses 0.156 × 21.4 mm = 3.3 mm: 1.3 periods of strips.
    EXPECT_LT(t(parallel, edge), 0.9 * t(focused, edge)) << keV << " keV";
  }
}

// Transmission of the focal spot's photons along x, from the centre to the field's edge.
std::vector<double> profile(const GridDesign& design, const Beam& beam, double keV) {
  const GridAttenuation table;
  std::vector<double> out;
  for (double dx : {-12.5, -6.0, 0.0, 6.0, 12.5}) {
    const Primary p = fromFocalSpot(beam, dx, 0.0);
    out.push_back(gridTransmission(design, table, p.xLand, p.ux, p.uz, keV));
  }
  return out;
}

TEST(GridTransmission, UpsideDownAndOffFocusGridsDarkenTheSides) {
  const Beam beam;
  GridDesign upsideDown;
  upsideDown.upsideDown = true;
  GridDesign tooFar;  // focused at 180 cm over a source at 100 cm
  tooFar.focusCm = 180.0;
  GridDesign tooNear;
  tooNear.focusCm = 70.0;
  for (const GridDesign& design : {upsideDown, tooFar, tooNear}) {
    const std::vector<double> t = profile(design, beam, 60.0);
    const std::vector<double> matched = profile(GridDesign{}, beam, 60.0);
    EXPECT_NEAR(t[2], matched[2], 1e-15);  // the centre sees the strips upright
    EXPECT_LT(t[1], t[2]);                 // falling towards either side
    EXPECT_LT(t[3], t[2]);
    EXPECT_LT(t[0], t[1]);
    EXPECT_LT(t[4], t[3]);
    EXPECT_LT(t[4], 0.95 * matched[4]);    // and well below the matched grid at the edge
    EXPECT_NEAR(t[0], t[4], 1e-3 * t[4]);  // symmetric about the centre
  }
}

// A grid moved sideways tilts every focal-spot path by the same slope Δ/f0: the loss is the same
// over the whole field, unlike an error in the focus distance.
TEST(GridTransmission, ALateralDecentringLosesTheSameEverywhere) {
  const Beam beam;
  GridDesign decentred;
  decentred.decentreCm = 2.0;
  const std::vector<double> t = profile(decentred, beam, 60.0);
  const std::vector<double> matched = profile(GridDesign{}, beam, 60.0);
  for (std::size_t i = 0; i < t.size(); ++i) {
    EXPECT_LT(t[i], 0.97 * matched[i]) << i;
    // The same slope everywhere; only the path length 1/uz differs from the centre to the edge.
    EXPECT_NEAR(t[i] / matched[i], t[2] / matched[2], 0.01) << i;
  }
  EXPECT_GT(t[2], 0.0);
}

// The focal line of a grid decentred by Δ lies above x = 20 + Δ: every photon from a focal spot
// there meets the strips of a grid focused on it along their length (slope 0), wherever it lands,
// and one turned over only where it lands straight below the spot. A decentring entering with the
// wrong sign would put the line above 20 − Δ; the symmetric losses of the test above cannot tell.
TEST(GridSlope, PhotonsFromTheSpotAboveTheDecentredFocalLineRunAlongTheStrips) {
  const GridAttenuation table;
  for (double decentre : {3.0, -3.0}) {
    GridDesign design;  // focused at 100 cm
    design.decentreCm = decentre;
    GridDesign turned = design;
    turned.upsideDown = true;
    const double spotX = 20.0 + decentre;
    for (double xLand : {0.25, 10.0, spotX, 31.5, 39.75}) {
      for (double dy : {0.0, 12.0}) {
        // From the spot, f0 above the plane, to the landing point, as a unit vector.
        const double dx = xLand - spotX;
        const double length = std::sqrt(dx * dx + dy * dy + design.focusCm * design.focusCm);
        const double ux = dx / length;
        const double uz = design.focusCm / length;
        EXPECT_NEAR(gridSlope(design, xLand, ux, uz), 0.0, 1e-15)
            << "decentring " << decentre << " cm, landing at x = " << xLand;
        EXPECT_NEAR(gridSlope(turned, xLand, ux, uz), 2.0 * dx / design.focusCm, 1e-15)
            << "turned over, decentring " << decentre << " cm, landing at x = " << xLand;
        // And so the grid passes them as the upright strips of the paper.
        const double expected = onPaper(design, table, 60.0, uz);
        EXPECT_NEAR(gridTransmission(design, table, xLand, ux, uz, 60.0), expected,
                    1e-12 * expected)
            << "decentring " << decentre << " cm, landing at x = " << xLand;
      }
    }
  }
}

TEST(GridTransmission, APhotonRunningAlongThePlaneIsStopped) {
  const GridAttenuation table;
  EXPECT_EQ(gridTransmission(GridDesign{}, table, 20.0, 1.0, 0.0, 60.0), 0.0);
}

TEST(GridDesignCheck, NamesTheFieldOutOfRange) {
  EXPECT_EQ(gridDesignError(GridDesign{}), "");
  GridDesign s;
  s.ratio = 3.0;
  EXPECT_EQ(gridDesignError(s), "grid ratio 3 is outside 4 to 16");
  s = GridDesign{};
  s.linesPerCm = 90.0;
  EXPECT_EQ(gridDesignError(s), "strip density 90 lines/cm is outside 20 to 80");
  s = GridDesign{};
  s.stripUm = std::nan("");
  EXPECT_EQ(gridDesignError(s), "strip thickness nan µm is outside 10 to 100");
  s = GridDesign{};
  s.focusCm = 0.0;
  EXPECT_EQ(gridDesignError(s),
            "focus distance 0 cm is outside 10 to 1000 cm (or the grid parallel)");
  s.parallel = true;
  EXPECT_EQ(gridDesignError(s), "");
  s.decentreCm = INFINITY;
  EXPECT_EQ(gridDesignError(s), "decentring inf cm is outside -30 to 30 cm");
  s = GridDesign{};
  s.cover = GridCover::CarbonFibre;
  s.coverMm = 5.5;
  EXPECT_EQ(gridDesignError(s), "carbon-fibre cover thickness 5.5 mm is outside 0 to 5");
  s.cover = GridCover::Aluminium;
  s.coverMm = 2.5;
  EXPECT_EQ(gridDesignError(s), "aluminium cover thickness 2.5 mm is outside 0 to 2");
  s.cover = GridCover::None;
  EXPECT_EQ(gridDesignError(s), "cover thickness 2.5 mm without a cover");
}

// Both ends of every range of the design: each end is accepted, and the nearest double beyond it
// refused with the field's name. Every case starts from the standard 10:1 grid and changes one
// field (a second one only where the field belongs to a kind of grid: a parallel grid's focus is
// not checked, a cover's thickness depends on its material).
TEST(GridDesignCheck, AcceptsEachEndOfEveryRangeAndRefusesTheNextNumberBeyond) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  auto below = [](double v) { return std::nextafter(v, -kInf); };
  auto above = [](double v) { return std::nextafter(v, kInf); };
  using Set = std::function<void(GridDesign&, double)>;
  const Set ratio = [](GridDesign& d, double v) { d.ratio = v; };
  const Set lines = [](GridDesign& d, double v) { d.linesPerCm = v; };
  const Set strip = [](GridDesign& d, double v) { d.stripUm = v; };
  const Set focus = [](GridDesign& d, double v) { d.focusCm = v; };
  const Set decentre = [](GridDesign& d, double v) { d.decentreCm = v; };
  const Set fibreCover = [](GridDesign& d, double v) {
    d.cover = GridCover::CarbonFibre;
    d.coverMm = v;
  };
  const Set aluminiumCover = [](GridDesign& d, double v) {
    d.cover = GridCover::Aluminium;
    d.coverMm = v;
  };
  const Set noCover = [](GridDesign& d, double v) {
    d.cover = GridCover::None;
    d.coverMm = v;
  };
  struct Range {
    const char* field;  // the start of the refusal
    Set set;
    double low, high;              // the ends, both accepted
    double beyondLow, beyondHigh;  // the nearest refused values outside them
  };
  const Range ranges[] = {
      {"grid ratio", ratio, 4.0, 16.0, below(4.0), above(16.0)},
      {"strip density", lines, 20.0, 80.0, below(20.0), above(80.0)},
      {"strip thickness", strip, 10.0, 100.0, below(10.0), above(100.0)},
      {"focus distance", focus, 10.0, 1000.0, below(10.0), above(1000.0)},
      {"decentring", decentre, -30.0, 30.0, below(-30.0), above(30.0)},
      {"carbon-fibre cover thickness", fibreCover, 0.0, 5.0, below(0.0), above(5.0)},
      {"aluminium cover thickness", aluminiumCover, 0.0, 2.0, below(0.0), above(2.0)},
      {"cover thickness", noCover, 0.0, 0.0, below(0.0), above(0.0)},
  };
  for (const Range& r : ranges) {
    for (double accepted : {r.low, r.high}) {
      GridDesign d;
      r.set(d, accepted);
      EXPECT_EQ(gridDesignError(d), "") << r.field << " " << accepted;
    }
    for (double refused : {r.beyondLow, r.beyondHigh, std::nan("")}) {
      GridDesign d;
      r.set(d, refused);
      EXPECT_EQ(gridDesignError(d).rfind(r.field, 0), 0u)
          << r.field << " " << refused << ": " << gridDesignError(d);
    }
  }
  // The strips at their thickest in the densest grid still leave an interspace of 25 µm.
  GridDesign densest;
  densest.linesPerCm = kGridLinesMax;
  densest.stripUm = kGridStripUmMax;
  EXPECT_EQ(gridDesignError(densest), "");
  EXPECT_NEAR(densest.interspaceCm(), 25e-4, 1e-15);
}

// The covers: e^(−μ·2t/|uz|) on top of the strips' share, μ read straight from the tables' rows;
// without a cover the weight is the strips' own to the bit.
TEST(GridCover, EachCoverIsCrossedTwiceAtThePhotonsAngle) {
  const GridAttenuation table;
  GridDesign bare;
  bare.focusCm = 120.0;
  bare.decentreCm = 1.5;  // so that the strips' share differs from photon to photon
  struct Row {
    GridCover cover;
    double mm;
    double keV, muPerCm;  // a row of the table, so that μ is the tabulated number itself
  };
  const auto& lead = kGridAttenuationTable;
  const auto& carbon = kGridCoverAttenuationTable;
  const Row rows[] = {
      {GridCover::Aluminium, 0.5, lead[34].energyKeV, lead[34].aluminiumPerCm},
      {GridCover::Aluminium, 2.0, lead[45].energyKeV, lead[45].aluminiumPerCm},
      {GridCover::CarbonFibre, 1.0, carbon[15].energyKeV, carbon[15].carbonFibrePerCm},
      {GridCover::CarbonFibre, 5.0, carbon[29].energyKeV, carbon[29].carbonFibrePerCm},
  };
  for (const Row& r : rows) {
    GridDesign covered = bare;
    covered.cover = r.cover;
    covered.coverMm = r.mm;
    ASSERT_EQ(gridDesignError(covered), "");
    EXPECT_DOUBLE_EQ(table.coverPerCm(r.cover, r.keV), r.muPerCm) << r.keV;
    for (double uz : {1.0, 0.9, 0.6, -0.8}) {
      const double ux = std::sqrt(1.0 - uz * uz);
      for (double xLand : {20.0, 33.0}) {
        const double strips = gridTransmission(bare, table, xLand, ux, uz, r.keV);
        const double expected = strips * std::exp(-2.0 * r.muPerCm * (0.1 * r.mm) / std::fabs(uz));
        EXPECT_NEAR(gridTransmission(covered, table, xLand, ux, uz, r.keV), expected,
                    1e-14 * expected)
            << r.mm << " mm at " << r.keV << " keV, uz " << uz;
      }
    }
  }
  // No cover: the strips' own share, the very double the strips give.
  for (double keV : {20.0, 60.0, 88.5}) {
    const double uz = 0.97;
    const double ux = std::sqrt(1.0 - uz * uz);
    EXPECT_EQ(gridTransmission(bare, table, 31.0, ux, uz, keV),
              gridTransmissionAtSlope(bare, gridSlope(bare, 31.0, ux, uz), uz, table.leadPerCm(keV),
                                      table.interspacePerCm(bare.interspace, keV)));
  }
  EXPECT_EQ(table.coverPerCm(GridCover::None, 60.0), 0.0);
  GridDesign thin = bare;
  thin.cover = GridCover::Aluminium;  // 0 mm of aluminium is no cover
  EXPECT_EQ(gridTransmission(thin, table, 31.0, 0.1, std::sqrt(0.99), 60.0),
            gridTransmission(bare, table, 31.0, 0.1, std::sqrt(0.99), 60.0));
  EXPECT_EQ(gridCoverTransmission(thin, 0.0, 1.0), 0.0);  // along the plane
}

// Each number of a design just beyond either end of its range, and far beyond: a value refused is
// written with the digits that tell it from the end it passed.
TEST(GridDesignCheck, ARefusedValueIsWrittenWithTheDigitsThatTellItFromItsEnd) {
  const struct {
    double GridDesign::*field;
    double least, most;
    const char* name;  // as the message starts
    const char* unit;  // after the value, with its space
    const char* range;
  } ranges[] = {
      {&GridDesign::ratio, 4.0, 16.0, "grid ratio", "", " is outside 4 to 16"},
      {&GridDesign::linesPerCm, 20.0, 80.0, "strip density", " lines/cm", " is outside 20 to 80"},
      {&GridDesign::stripUm, 10.0, 100.0, "strip thickness", " µm", " is outside 10 to 100"},
      {&GridDesign::focusCm, 10.0, 1000.0, "focus distance", " cm",
       " is outside 10 to 1000 cm (or the grid parallel)"},
      {&GridDesign::decentreCm, -30.0, 30.0, "decentring", " cm", " is outside -30 to 30 cm"},
  };
  for (const auto& r : ranges) {
    const struct {
      double value;
      const char* shown;
    } beyond[] = {{std::nextafter(r.least, -INFINITY), nullptr},
                  {std::nextafter(r.most, INFINITY), nullptr},
                  {1e308, "1e+308"},
                  {-1e308, "-1e+308"}};
    for (const auto& b : beyond) {
      GridDesign d;
      d.*r.field = b.value;
      char shortest[32];
      std::snprintf(shortest, sizeof shortest, "%.17g", b.value);
      std::string shown = b.shown != nullptr ? b.shown : shortest;
      // The shortest digits that read back as the value: 16.000000000000004, not 16.
      for (int digits = 1; digits <= 17; ++digits) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*g", digits, b.value);
        if (std::strtod(text, nullptr) == b.value) {
          if (b.shown == nullptr) shown = text;
          break;
        }
      }
      EXPECT_EQ(gridDesignError(d), std::string(r.name) + " " + shown + r.unit + r.range)
          << b.value;
    }
  }
  GridDesign typed;
  typed.ratio = 16.0000001;
  EXPECT_EQ(gridDesignError(typed), "grid ratio 16.0000001 is outside 4 to 16");
}

// The table's columns, interpolated, are smooth between rows, jump at the lead edges, and keep
// lead far above either interspace.
TEST(GridAttenuationTable, JumpsAtTheLeadEdgesAndOrdersTheMaterials) {
  const GridAttenuation table;
  EXPECT_GT(table.leadPerCm(88.01), 3.5 * table.leadPerCm(87.99));
  EXPECT_GT(table.leadPerCm(13.04), 2.0 * table.leadPerCm(13.03));
  for (double keV = 5.0; keV <= 150.0; keV += 0.5) {
    EXPECT_GT(table.leadPerCm(keV), 5.0 * table.interspacePerCm(GridInterspace::Aluminium, keV));
    EXPECT_GT(table.interspacePerCm(GridInterspace::Aluminium, keV),
              table.interspacePerCm(GridInterspace::Fibre, keV));
  }
  // Extended beyond the ends, still positive and falling with energy.
  EXPECT_GT(table.leadPerCm(4.0), table.leadPerCm(5.0));
  EXPECT_LT(table.leadPerCm(160.0), table.leadPerCm(150.0));
  EXPECT_GT(table.leadPerCm(160.0), 0.0);
  // The carbon-fibre cover attenuates less than aluminium everywhere. Above about 13 keV, where
  // scattering, which goes with the density, outweighs absorption, it attenuates more than the
  // lighter fibre interspace; below, the interspace's oxygen (half its mass) absorbs more.
  for (double keV = 5.0; keV <= 150.0; keV += 0.5) {
    const double carbon = table.coverPerCm(GridCover::CarbonFibre, keV);
    if (keV >= 13.0) {
      EXPECT_GT(carbon, table.interspacePerCm(GridInterspace::Fibre, keV)) << keV;
    }
    EXPECT_LT(carbon, table.coverPerCm(GridCover::Aluminium, keV)) << keV;
    EXPECT_EQ(table.coverPerCm(GridCover::Aluminium, keV),
              table.interspacePerCm(GridInterspace::Aluminium, keV));
  }
}

}  // namespace
}  // namespace qolva
