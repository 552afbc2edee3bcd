// The anti-scatter grid's transmission: the closed form against a brute-force phase average, the
// focused grid on paper, and cut-off where a grid and its source do not match.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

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

TEST(GridTransmission, APhotonRunningAlongThePlaneIsStopped) {
  const GridAttenuation table;
  EXPECT_EQ(gridTransmission(GridDesign{}, table, 20.0, 1.0, 0.0, 60.0), 0.0);
}

TEST(GridSpecCheck, NamesTheFieldOutOfRange) {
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
}

// Each number of a design at both ends of its range, and just beyond either: a value refused is
// written with the digits that tell it from the end it passed.
TEST(GridSpecCheck, TakesEachRangeToItsEndsAndNoFurther) {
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
    for (const double end : {r.least, r.most}) {
      GridDesign d;
      d.*r.field = end;
      EXPECT_EQ(gridDesignError(d), "") << r.name << " " << end;
    }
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
}

}  // namespace
}  // namespace qolva
