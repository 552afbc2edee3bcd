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
// series step, the point of another value read in place of the question's.
struct Wrong {
  const char* name;
  std::function<void(SeriesBase&)> change;
  std::optional<double> point;
};

Wrong setting(const char* name, SeriesSetting s, double value) {
  return {name, [s, value](SeriesBase& b) { b = withSetting(b, s, value); }, std::nullopt};
}
Wrong otherPoint(const char* name, double value) {
  return {name, nullptr, value};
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
      {"air-gap", 1, {setting("no gap", S::GapCm, 0)}},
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
      {"best-voltage", 0, {otherPoint("120 kV", 120)}},
      {"best-voltage", 1, {otherPoint("80 kV", 80)}},
      {"best-voltage", 2, {otherPoint("120 kV", 120)}},
      {"best-voltage", 3, {otherPoint("120 kV", 120)}},
      {"best-voltage", 4, {otherPoint("100 kV", 100)}},
      {"collimation", 0, {setting("field 10 cm", S::FieldCm, 10)}},
      {"collimation", 1, {setting("field 25 cm", S::FieldCm, 25)}},
      {"grid", 0, {setting("8:1", S::GridRatio, 8), setting("12:1", S::GridRatio, 12)}},
      {"grid", 1, {setting("8:1", S::GridRatio, 8), setting("12:1", S::GridRatio, 12)}},
      {"grid", 2, {setting("8:1", S::GridRatio, 8), setting("12:1", S::GridRatio, 12)}},
      {"grid", 3, {setting("8:1", S::GridRatio, 8), setting("12:1", S::GridRatio, 12)}},
      {"grid", 4, {setting("8:1", S::GridRatio, 8), setting("12:1", S::GridRatio, 12)}},
      {"inverse-square", 0, {setting("FSD 90 cm", S::FsdCm, 90)}},
      {"inverse-square", 1, {setting("FSD 130 cm", S::FsdCm, 130)}},
      {"mas-dose-noise", 0, {setting("12.5 mAs", S::MAs, 12.5)}},
      {"mas-dose-noise", 1, {setting("16 mAs", S::MAs, 16), setting("25 mAs", S::MAs, 25)}},
      {"mas-dose-noise", 2, {setting("16 mAs", S::MAs, 16), setting("25 mAs", S::MAs, 25)}},
      {"mas-dose-noise", 3, {setting("10 mAs", S::MAs, 10), setting("40 mAs", S::MAs, 40)}},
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
      if (q.kind == QuestionKind::Number && !q.predict) {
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
    const LessonStep& step = l.steps.at(static_cast<std::size_t>(q.step - 1));
    const FigureEntry& figure = *findFigure(q.figure);
    const Measured right = figure.compute(snapshotAt(runOf(l, q.step, nullptr), step, q.at));
    // The band a student's answer must fall in on the step's own run, as the judge draws it.
    const AnswerResult band =
        q.at ? checkSeriesAnswer(l, q, std::to_string(right.value), &runOf(l, q.step, nullptr))
             : checkAnswer(l, q, std::to_string(right.value),
                           snapshotAt(runOf(l, q.step, nullptr), step, std::nullopt));
    ASSERT_EQ(band.verdict, AnswerVerdict::Right) << c.lesson << " " << c.question;
    for (const Wrong& w : c.wrong) {
      const SeriesResult& other = runOf(l, q.step, &w);
      const Measured m = figure.compute(snapshotAt(other, step, w.point ? w.point : q.at));
      const bool excluded = std::fabs(m.value - right.value) > band.widened;
      std::printf("%-16s %-2zu %-34s %10.5g ± %-10.3g ±%-8.3g %-14s %10.5g %s\n", c.lesson,
                  c.question + 1, q.figure.c_str(), right.value, right.sigma, band.widened, w.name,
                  m.value, excluded ? "" : "  <- inside the band");
      EXPECT_TRUE(excluded) << c.lesson << " question " << c.question + 1 << " (" << q.figure
                            << "): " << right.value << " ± " << band.widened << " holds " << m.value
                            << " of " << w.name;
    }
  }
}

}  // namespace
}  // namespace qolva
