// The acceptance band of every built-in numeric question, at its step's photons, against the
// answer a student would give from the nearest wrong setting: a band that holds that answer would
// call a wrong grid, gap or voltage right.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lessons/answer_check.h"
#include "lessons/lesson_file.h"
#include "lessons/series.h"
#include "lessons/step_snapshot.h"
#include "physics/data_file.h"
#include "receptor/antiscatter_grid.h"
#include "step_base.h"
#include "transport/parallel_run.h"

namespace qolva {
namespace {

const std::shared_ptr<const PhysicsTables>& tables() {
  static const std::shared_ptr<const PhysicsTables> shipped = [] {
    DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
    EXPECT_TRUE(data.ok()) << data.error;
    return std::shared_ptr<const PhysicsTables>(std::move(data.tables));
  }();
  return shipped;
}

using test::baseOfStep;

// A wrong setting: a name for the table, and either a change of the step's settings or, on a
// series step, the point of another value read in place of the question's. For a ratio of two
// runs, the wrong setting is that of the later run ("to"), the earlier one made as asked, unless
// `onFrom` says it is the earlier's.
struct Wrong {
  const char* name;
  std::function<void(SeriesBase&)> change;
  std::optional<double> point;
  bool onFrom = false;
};

Wrong setting(const char* name, SeriesSetting s, double value) {
  return {name, [s, value](SeriesBase& b) { b = withSetting(b, s, value); }, std::nullopt};
}
Wrong otherPoint(const char* name, double value) {
  return {name, nullptr, value};
}
Wrong onFrom(Wrong w) {
  w.onFrom = true;
  return w;
}

struct Case {
  const char* lesson;
  std::size_t question;
  std::vector<Wrong> wrong;
};

std::vector<Case> cases() {
  using S = SeriesSetting;
  return {
      {"aec-grid", 0, {setting("90 kV", S::VoltageKV, 90), setting("110 kV", S::VoltageKV, 110)}},
      // The AEC's grid factor is stated without an uncertainty, and its spread between runs of
      // 10⁷ photons (±0.3) is half the way to 12:1's: only 8:1 can be told from it.
      {"aec-grid", 1, {setting("8:1", S::GridRatio, 8)}},
      {"aec-grid", 2, {setting("8:1", S::GridRatio, 8), setting("12:1", S::GridRatio, 12)}},
      {"air-gap", 0, {setting("gap 20 cm", S::GapCm, 20)}},
      {"air-gap", 2, {setting("no gap", S::GapCm, 0)}},
      // The ratio: step 2 run without its gap, or with half of it.
      {"air-gap", 3, {setting("no gap", S::GapCm, 0), setting("gap 10 cm", S::GapCm, 10)}},
      {"backscatter", 0, {setting("field 10 cm", S::FieldCm, 10)}},
      {"backscatter", 1, {setting("field 25 cm", S::FieldCm, 25)}},
      {"beam-quality", 0, {setting("70 kV", S::VoltageKV, 70), setting("90 kV", S::VoltageKV, 90)}},
      {"beam-quality", 1, {setting("2 mm Al added", S::AluminiumMm, 2)}},
      {"beam-quality",
       2,
       {setting("2 mm Al added", S::AluminiumMm, 2), setting("4 mm Al added", S::AluminiumMm, 4)}},
      // At 10⁷ photons a point CNR²/dose scatters by 5 to 6 %: neighbouring voltages from 60 to
      // 100 kV lie within each other's bands (the lesson's choice accepts them together), and the
      // nearest voltage told apart is 120 kV (and 100 kV from 120 kV).
      {"best-voltage", 1, {otherPoint("120 kV", 120)}},
      {"best-voltage", 2, {otherPoint("80 kV", 80)}},
      {"best-voltage", 3, {otherPoint("120 kV", 120)}},
      {"best-voltage", 4, {otherPoint("120 kV", 120)}},
      {"best-voltage", 5, {otherPoint("100 kV", 100)}},
      {"bucky-kv", 1, {otherPoint("80 kV", 80)}},
      {"bucky-kv", 2, {otherPoint("100 kV", 100)}},
      // B(120 kV) / B(60 kV) = 0.58; with 100 kV's point read for 120 kV's the ratio is 0.63,
      // within the band at 2·10⁷ photons a point, and 80 kV's read for 60 kV's gives 0.78.
      {"bucky-kv", 3, {onFrom(otherPoint("80 kV for 60", 80))}},
      {"collimation", 0, {setting("field 10 cm", S::FieldCm, 10)}},
      {"collimation", 2, {setting("field 25 cm", S::FieldCm, 25)}},
      {"collimation",
       3,
       {setting("field 25 cm", S::FieldCm, 25), setting("field 15 cm", S::FieldCm, 15)}},
      {"grid", 0, {setting("8:1", S::GridRatio, 8), setting("12:1", S::GridRatio, 12)}},
      {"grid", 1, {setting("8:1", S::GridRatio, 8), setting("12:1", S::GridRatio, 12)}},
      {"grid", 2, {setting("8:1", S::GridRatio, 8), setting("12:1", S::GridRatio, 12)}},
      {"grid", 3, {setting("8:1", S::GridRatio, 8), setting("12:1", S::GridRatio, 12)}},
      {"grid", 4, {setting("8:1", S::GridRatio, 8), setting("12:1", S::GridRatio, 12)}},
      // Σ(12:1) / Σ(10:1): step 2 run at 10:1 again, or at 14:1.
      {"grid", 6, {setting("10:1", S::GridRatio, 10), setting("14:1", S::GridRatio, 14)}},
      {"inverse-square", 0, {setting("FSD 90 cm", S::FsdCm, 90)}},
      {"inverse-square", 1, {setting("FSD 130 cm", S::FsdCm, 130)}},
      {"mas-dose-noise", 0, {setting("12.5 mAs", S::MAs, 12.5)}},
      {"mas-dose-noise", 2, {setting("16 mAs", S::MAs, 16), setting("25 mAs", S::MAs, 25)}},
      {"mas-dose-noise", 3, {setting("16 mAs", S::MAs, 16), setting("25 mAs", S::MAs, 25)}},
      {"mas-dose-noise", 4, {setting("10 mAs", S::MAs, 10), setting("40 mAs", S::MAs, 40)}},
      // The CNR's ratio, √2: step 2 at 10 mAs again (1), at 40 mAs (2, the dose's ratio a
      // student might expect), at 30 mAs (√3).
      {"mas-dose-noise",
       5,
       {setting("10 mAs", S::MAs, 10), setting("30 mAs", S::MAs, 30),
        setting("40 mAs", S::MAs, 40)}},
      // The bone contrast at 10⁶ photons scatters by 8 to 13 %: 80 kV lies within 60 kV's band, and
      // the other step's voltage is the nearest told apart.
      {"voltage-contrast", 0, {setting("120 kV", S::VoltageKV, 120)}},
      {"voltage-contrast", 1, {setting("60 kV", S::VoltageKV, 60)}},
  };
}

// Runs `base` at `photons` on `stream`, as a series of one point (or of a series step's values).
SeriesResult runAt(const SeriesBase& base, const LessonStep& step, std::uint64_t stream) {
  SeriesPlan plan;
  plan.clock = {0, 0};
  plan.firstStream = stream;
  plan.threads = usableCores();
  plan.photons = step.photons;
  if (step.series) {
    plan.setting = step.series->setting;
    plan.values = step.series->values;
  } else {
    plan.values = {base.beam.voltageKV};
  }
  std::atomic<std::uint64_t> progress{0};
  return runSeries(tables(), base, plan, progress);
}

const RunSnapshot& snapshotAt(const SeriesResult& r, const LessonStep& step,
                              std::optional<double> at) {
  if (!at) return r.points.at(0).run;
  const SeriesPoint* p = pointAt(r, step.series->setting, *at);
  if (p == nullptr) throw std::runtime_error("no point");
  return p->run;
}

TEST(LessonMargins, EveryBuiltInNumberExcludesTheNearestWrongSetting) {
  const LessonLibrary library = loadLessons({QOLVA_SOURCE_LESSONS});
  ASSERT_TRUE(library.errors.empty());
  std::map<std::string, const Lesson*> byId;
  for (const Lesson& l : library.lessons)
    byId[l.id] = &l;
  // Every numeric question of the built-in lessons has its row: a new one cannot go untested.
  std::set<std::pair<std::string, std::size_t>> listed;
  const std::vector<Case> table = cases();
  for (const Case& c : table)
    listed.insert({c.lesson, c.question});
  for (const Lesson& l : library.lessons) {
    for (std::size_t i = 0; i < l.questions.size(); ++i) {
      const LessonQuestion& q = l.questions[i];
      if ((q.kind == QuestionKind::Number || q.kind == QuestionKind::Ratio) && !q.predict) {
        EXPECT_TRUE(listed.count({l.id, i}))
            << l.id << " question " << i << " has no wrong setting";
      }
    }
  }
  // Every run on a stream of its own, so that no two share photons.
  std::uint64_t stream = 100;
  // The runs made, by their settings: a wrong setting that is another step's settings is that
  // step's run, as the student who made it would read it.
  struct Made {
    SeriesBase base;
    std::uint64_t photons;
    std::optional<SeriesStep> series;
    SeriesResult result;
  };
  std::vector<std::unique_ptr<Made>> made;
  const auto runOf = [&](const Lesson& l, int stepNumber,
                         const Wrong* wrong) -> const SeriesResult& {
    const LessonStep& step = l.steps.at(static_cast<std::size_t>(stepNumber - 1));
    SeriesBase base = baseOfStep(step.settings);
    if (wrong && wrong->change) wrong->change(base);
    for (const auto& m : made) {
      const bool sameSeries = m->series.has_value() == step.series.has_value() &&
                              (!step.series || (m->series->setting == step.series->setting &&
                                                m->series->values == step.series->values));
      const SeriesBase& b = m->base;
      const bool sameBeam = b.beam.voltageKV == base.beam.voltageKV &&
                            b.beam.inherentMmAl == base.beam.inherentMmAl &&
                            b.beam.aluminiumMm == base.beam.aluminiumMm &&
                            b.beam.copperMm == base.beam.copperMm;
      const bool sameRest = b.experiment == base.experiment && b.gapCm == base.gapCm &&
                            b.grid == base.grid && b.exposure == base.exposure;
      if (sameBeam && sameRest && m->photons == step.photons && sameSeries) return m->result;
    }
    SeriesResult r = runAt(base, step, stream);
    stream += step.series ? step.series->values.size() : 1;
    EXPECT_TRUE(r.failure.empty()) << r.failure;
    made.push_back(std::make_unique<Made>(Made{base, step.photons, step.series, std::move(r)}));
    return made.back()->result;
  };
  std::printf("%-16s %-2s %-34s %-24s %-9s %-14s %s\n", "lesson", "q", "figure", "right run",
              "band", "wrong setting", "its figure");
  for (const Case& c : table) {
    ASSERT_TRUE(byId.count(c.lesson)) << c.lesson;
    const Lesson& l = *byId.at(c.lesson);
    ASSERT_LT(c.question, l.questions.size()) << c.lesson;
    const LessonQuestion& q = l.questions[c.question];
    const FigureEntry& figure = *findFigure(q.figure);
    // The figure of one run the question reads, made as its step asks or with a wrong setting.
    const auto measured = [&](const StepPoint& p, const Wrong* w) {
      const LessonStep& step = l.steps.at(static_cast<std::size_t>(p.step - 1));
      return figure.compute(snapshotAt(runOf(l, p.step, w), step, w && w->point ? w->point : p.at));
    };
    // The band a student's answer must fall in on the steps' own runs, as the judge draws it.
    AnswerResult band;
    if (q.kind == QuestionKind::Ratio) {
      StepSnapshots snapshots;
      for (std::size_t k = 0; k < l.steps.size(); ++k) {
        const SeriesResult& r = runOf(l, static_cast<int>(k + 1), nullptr);
        StepSnapshot kept = l.steps[k].series ? stepSnapshot(r) : stepSnapshot(r.points.at(0).run);
        kept.run = 1;
        snapshots.push_back(std::move(kept));
      }
      const double from = measured(q.from, nullptr).value, to = measured(q.to, nullptr).value;
      const double answer = q.combine == Combine::Ratio ? to / from : to - from;
      band = judgeAnswer(l, q, std::to_string(answer), snapshots);
    } else {
      const LessonStep& step = l.steps.at(static_cast<std::size_t>(q.step - 1));
      const Measured own = measured({q.step, q.at}, nullptr);
      band = q.at ? checkSeriesAnswer(l, q, std::to_string(own.value), &runOf(l, q.step, nullptr))
                  : checkAnswer(l, q, std::to_string(own.value),
                                snapshotAt(runOf(l, q.step, nullptr), step, std::nullopt));
    }
    ASSERT_EQ(band.verdict, AnswerVerdict::Right) << c.lesson << " " << c.question;
    const Measured right = band.figure;
    for (const Wrong& w : c.wrong) {
      double value = 0.0;
      if (q.kind == QuestionKind::Ratio) {
        const double from = measured(q.from, w.onFrom ? &w : nullptr).value;
        const double to = measured(q.to, w.onFrom ? nullptr : &w).value;
        value = q.combine == Combine::Ratio ? to / from : to - from;
      } else {
        value = measured({q.step, q.at}, &w).value;
      }
      const bool excluded = std::fabs(value - right.value) > band.widened;
      std::printf(
          "%-16s %-2zu %-34s %10.5g ± %-10.3g ±%-8.3g %-14s %10.5g %s\n", c.lesson, c.question + 1,
          (q.kind == QuestionKind::Ratio ? "ratio " + q.figure : q.figure).c_str(), right.value,
          right.sigma, band.widened, w.name, value, excluded ? "" : "  <- inside the band");
      EXPECT_TRUE(excluded) << c.lesson << " question " << c.question + 1 << " (" << q.figure
                            << "): " << right.value << " ± " << band.widened << " holds " << value
                            << " of " << w.name;
    }
  }
}

}  // namespace
}  // namespace qolva
