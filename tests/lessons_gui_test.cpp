// The lessons pane driven through its widgets: a lesson chosen, the steps done in the settings
// window, the simulation window and the panes, and the answers judged against the run.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

#include "analysis/analysis_window.h"
#include "analysis/exposure_pane.h"
#include "analysis/lessons_pane.h"
#include "analysis/receptor_pane.h"
#include "analysis/series_pane.h"
#include "app/settings_window.h"
#include "app/simulation_window.h"
#include "gui_app.h"
#include "lessons_drive.h"
#include "quality/beam_quality.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

using test::answer;
using test::builtInLesson;
using test::choose;
using test::click;
using test::makeApp;
using test::run;
using test::writeUserLesson;

}  // namespace

class LessonsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { qunsetenv("XDG_DATA_HOME"); }

  // Beam quality: at the default 100 kV the step is not done and the answer is not judged; at
  // 80 kV after the step's photons the teacher's HVL1 (the core's, from the spectrum) is right,
  // one a millimetre off is wrong with the hint, and a word is no number.
  void theBeamQualityLessonJudgesTheHalfValueLayerOfTheRun() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    LessonsPane& pane = *app->analysisWindow().lessonsPane();
    const Lesson& lesson = choose(pane, "beam-quality");
    QCOMPARE(pane.goalLabel->text(), QStringLiteral("目標: %1").arg(lesson.goal.ja.c_str()));
    QCOMPARE(pane.stepLabels.size(), lesson.steps.size());
    QVERIFY(pane.stepLabels[0]->text().contains(QStringLiteral("管電圧 80 kV")));
    QVERIFY(pane.stepLabels[0]->text().contains(QStringLiteral("光子 1000 個以上")));
    QCOMPARE(pane.checkButtons[0]->text(), QStringLiteral("確認"));

    // Photons of the default 100 kV are not the step's.
    run(*app, 1000);
    QCOMPARE(answer(pane, 0, QStringLiteral("3.27")),
             QStringLiteral("手順 1 がまだ済んでいません:\n管電圧 (kV): 手順は 80、実行は 100"));
    app->settingsWindow().voltageBox->setText(QStringLiteral("80"));
    click(app->settingsWindow().okButton);
    QCOMPARE(answer(pane, 0, QStringLiteral("3.27")),
             QStringLiteral("手順 1 がまだ済んでいません:\n光子が足りません: 1000 個のうち 0 個"));
    run(*app, 1000);
    const Simulation& sim = app->simulation();
    const double hvl1 = beamQuality(sim.spectrum, sim.tables->filters).aluminium.firstMm;
    QVERIFY(std::abs(hvl1 - 3.27) < 0.01);  // the teacher's note
    const QString right = answer(pane, 0, QString::number(hvl1, 'f', 3));
    // The half-value layer comes from the spectrum alone, with no spread to state.
    QCOMPARE(right, QStringLiteral("正解です (この実行の値: %1 mm Al)").arg(hvl1, 0, 'g', 6));
    QCOMPARE(answer(pane, 0, QString::number(hvl1 + 1.0, 'f', 3)),
             QStringLiteral("違います。%1").arg(lesson.questions[0].hint.ja.c_str()));
    QCOMPARE(answer(pane, 0, QStringLiteral("abc")), QStringLiteral("数値として読めません"));
    // Full-width digits read as the settings boxes read them.
    QVERIFY(answer(pane, 0, QStringLiteral("３.２７")).startsWith(QStringLiteral("正解です")));

    // The teacher's note is behind its button.
    QVERIFY(pane.teacherNote->isHidden());
    click(pane.teacherButton);
    QVERIFY(!pane.teacherNote->isHidden());
    QCOMPARE(pane.teacherNote->text(), QString::fromStdString(lesson.teacherNote.ja));

    // In English the lesson stays chosen, with its texts and the verdict in English.
    answer(pane, 0, QStringLiteral("abc"));
    app->setLanguage(QStringLiteral("en"), false);
    QCOMPARE(pane.lessonList->currentItem()->text(), QStringLiteral("Beam quality and filtration"));
    QCOMPARE(pane.goalLabel->text(), QStringLiteral("Goal: %1").arg(lesson.goal.en.c_str()));
    QVERIFY(pane.stepLabels[0]->text().contains(QStringLiteral("80 kV")));
    QCOMPARE(pane.checkButtons[0]->text(), QStringLiteral("Check"));
    QCOMPARE(pane.teacherButton->text(), QStringLiteral("Teacher's note"));
    QCOMPARE(pane.teacherNote->text(), QString::fromStdString(lesson.teacherNote.en));
    QCOMPARE(pane.verdictLabels[0]->text(), QStringLiteral("This is not a number"));
    QCOMPARE(answer(pane, 0, QString::number(hvl1 + 1.0, 'f', 3)),
             QStringLiteral("Not right. %1").arg(lesson.questions[0].hint.en.c_str()));
    const QTabWidget& tabs = app->analysisWindow().tabs();
    QCOMPARE(tabs.tabText(tabs.indexOf(&pane)), QStringLiteral("Lessons"));
    app->setLanguage(QStringLiteral("ja"), false);
  }

  // Inverse square: the first step is at the default 80 cm and 10 mAs, and wants 1000 photons;
  // the second at 140 cm. Each question is judged only on a run of its own step: the teacher's
  // 947 µGy after the first step's photons (a run and a fast study), 309 µGy once the receptor
  // pane's distance is 140 cm.
  void theInverseSquareLessonNeedsTheDistanceAndThePhotons() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    LessonsPane& pane = *window.lessonsPane();
    choose(pane, "inverse-square");
    QCOMPARE(window.exposurePane()->settings().mAs, 10.0);

    const QString notDone = answer(pane, 0, QStringLiteral("947"));
    QCOMPARE(notDone,
             QStringLiteral("手順 1 がまだ済んでいません:\n光子が足りません: 1000 個のうち 0 個"));
    run(*app, 400);
    QCOMPARE(
        answer(pane, 0, QStringLiteral("947")),
        QStringLiteral("手順 1 がまだ済んでいません:\n光子が足りません: 1000 個のうち 400 個"));
    // A fast study's photons count with the run's, though the simulation window's counters do
    // not hold them.
    window.studyPhotonsBox->setText(QStringLiteral("600"));
    click(window.studyButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window.studyRunning(), 300000);
    QCOMPARE(app->simulation().counters.incident, std::uint64_t{400});
    const QString right = answer(pane, 0, QStringLiteral("947"));
    QVERIFY2(right.startsWith(QStringLiteral("正解です")), qPrintable(right));
    QVERIFY2(right.contains(QStringLiteral("µGy")), qPrintable(right));

    const QString other = answer(pane, 1, QStringLiteral("309"));
    QVERIFY2(other.contains(QStringLiteral("焦点-表面間距離 (cm): 手順は 140、実行は 80")),
             qPrintable(other));
    window.receptorPane()->fsdBox->setValue(140.0);
    run(*app, 1000);
    const QString farther = answer(pane, 1, QStringLiteral("309"));
    QVERIFY2(farther.startsWith(QStringLiteral("正解です")), qPrintable(farther));
    // The first question's run is now of another distance.
    QVERIFY(
        answer(pane, 0, QStringLiteral("947")).contains(QStringLiteral("手順は 80、実行は 140")));
  }

  // The best voltage, a series: a teacher's copy of the built-in lesson with fewer photons a
  // point. No question is judged before its series is run; the lesson's button sets the series
  // tab up, the student runs it, and each answer is judged on the point at its voltage. A series
  // at another mAs is not the step's.
  void theBestVoltageLessonIsJudgedOnThePointsOfTheSeries() {
    QString text = builtInLesson(QStringLiteral("best-voltage.json"));
    QVERIFY(text.contains(QStringLiteral("\"photons\": 10000000")));
    text.replace(QStringLiteral("\"id\": \"best-voltage\""), QStringLiteral("\"id\": \"quick\""));
    text.replace(QStringLiteral("\"photons\": 10000000"), QStringLiteral("\"photons\": 200000"));
    QTemporaryDir home;
    QVERIFY(!writeUserLesson(home, QStringLiteral("quick.json"), text).isEmpty());

    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    LessonsPane& pane = *window.lessonsPane();
    SeriesPane& series = *window.seriesPane();
    const Lesson& lesson = choose(pane, "quick");
    QVERIFY(pane.stepLabels[0]->text().contains(
        QStringLiteral("系列: 管電圧 (kV) を 60、80、100、120、1 点あたり光子 200000 個以上")));
    QCOMPARE(answer(pane, 0, QStringLiteral("5410")),
             QStringLiteral("手順 1 がまだ済んでいません:\n管電圧 (kV) "
                            "の系列がまだ計算されていません (系列タブ)"));

    // The lesson's button fills the series tab and brings it to the front; the run is the
    // student's.
    QPushButton* prepare = pane.seriesButtons.at(0);
    QVERIFY(prepare != nullptr && prepare->isEnabled());
    QCOMPARE(prepare->text(), QStringLiteral("系列タブに設定"));
    window.tabs().setCurrentWidget(&pane);
    click(prepare);
    QCOMPARE(window.tabs().currentWidget(), &series);
    QCOMPARE(series.settingBox->currentData().toInt(), static_cast<int>(SeriesSetting::VoltageKV));
    QCOMPARE(series.valuesBox->text(), QStringLiteral("60, 80, 100, 120"));
    QCOMPARE(series.photonsBox->text(), QStringLiteral("200000"));
    QVERIFY(!series.running());
    // The step asks for at least 200 000 photons a point; at that many the margin of the point
    // whose receptor sees least is about as wide as the figure on some streams, and a wrong answer
    // three times the figure may still lie within it. Ten times as many keep every margin well
    // inside the neighbouring point, as the questions below need.
    series.photonsBox->setText(QStringLiteral("2000000"));
    click(series.runButton);
    QTRY_VERIFY_WITH_TIMEOUT(!series.running(), 300000);
    const SeriesResult* result = series.lastResult();
    QVERIFY(result != nullptr);
    QCOMPARE(result->points.size(), std::size_t{4});

    // Each question reads the point at its voltage: its own figure is right, that of the
    // neighbouring point is not (the points differ by more than the margin at these photons,
    // or the test says which).
    const FigureEntry* perDose = findFigure("cnrSquaredPerDose");
    for (std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{4}}) {
      const LessonQuestion& question = lesson.questions[i];
      const SeriesPoint* point = pointAt(*result, SeriesSetting::VoltageKV, *question.at);
      QVERIFY(point != nullptr);
      const Measured own = perDose->compute(point->run);
      const QString right = answer(pane, i, QString::number(own.value, 'g', 8));
      QVERIFY2(right.startsWith(QStringLiteral("正解です")), qPrintable(right));
      QVERIFY2(right.contains(QStringLiteral("1/mGy")), qPrintable(right));
      QCOMPARE(answer(pane, i, QString::number(own.value * 3.0, 'g', 8)),
               QStringLiteral("違います。%1").arg(question.hint.ja.c_str()));
    }

    // A series at 20 mAs is not the one the step asks for.
    window.exposurePane()->mAsBox->setText(QStringLiteral("20"));
    emit window.exposurePane()->mAsBox->editingFinished();
    click(series.runButton);
    QTRY_VERIFY_WITH_TIMEOUT(!series.running(), 300000);
    QCOMPARE(answer(pane, 0, QStringLiteral("5410")),
             QStringLiteral("手順 1 がまだ済んでいません:\nmAs: 手順は 10、実行は 20"));
    // In English the step and the verdict are said in English.
    app->setLanguage(QStringLiteral("en"), false);
    QVERIFY2(pane.stepLabels[0]->text().contains(QStringLiteral(
                 "series: Tube voltage (kV) at 60, 80, 100, 120, at least 200000 photons a point")),
             qPrintable(pane.stepLabels[0]->text()));
    QCOMPARE(pane.seriesButtons[0]->text(), QStringLiteral("Set up in the Series tab"));
    QVERIFY2(pane.verdictLabels[0]->text().contains(QStringLiteral("mAs: ")),
             qPrintable(pane.verdictLabels[0]->text()));
    app->setLanguage(QStringLiteral("ja"), false);
  }

  // The README's pictures of a lesson and a series, made only when DUMP_DIR names where they go:
  // the best-voltage lesson as a student does it, at the lesson's own photons.
  void readmePictures() {
    if (qEnvironmentVariableIsEmpty("DUMP_DIR")) QSKIP("DUMP_DIR names where the pictures go");
    const QString dir = qEnvironmentVariable("DUMP_DIR");
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    window.resize(1100, 640);
    LessonsPane& pane = *window.lessonsPane();
    SeriesPane& series = *window.seriesPane();
    const Lesson& lesson = choose(pane, "best-voltage");
    click(pane.seriesButtons.at(0));
    click(series.runButton);
    QTRY_VERIFY_WITH_TIMEOUT(!series.running(), 600000);
    QCoreApplication::processEvents();
    QVERIFY(window.grab().save(dir + "/analysis-series.png"));
    // Answers as a student reads them off the table: right, right, and one misread.
    window.tabs().setCurrentWidget(&pane);
    const auto read = [&](std::size_t q) {
      const SeriesPoint* point =
          pointAt(*series.lastResult(), SeriesSetting::VoltageKV, *lesson.questions[q].at);
      const double v = findFigure(lesson.questions[q].figure)->compute(point->run).value;
      // Three digits, as a student copies them from the table.
      return v >= 100 ? QString::number(std::round(v / 10) * 10, 'f', 0)
                      : QString::number(v, 'g', 3);
    };
    const QString first = answer(pane, 0, read(0));
    QVERIFY2(first.startsWith(QStringLiteral("正解")), qPrintable(first));
    QVERIFY(answer(pane, 1, read(1)).startsWith(QStringLiteral("正解")));
    QVERIFY(answer(pane, 2, QString::number(read(2).toDouble() * 0.5, 'f', 0))
                .startsWith(QStringLiteral("違")));
    window.tabs().setCurrentWidget(&pane);
    QCoreApplication::processEvents();
    QVERIFY(window.grab().save(dir + "/analysis-lessons.png"));
  }

  // A broken file in the user's folder is listed with its file and line; the built-in lessons
  // are all there still.
  void aBrokenUserLessonIsListedAndTheOthersLoad() {
    // A teacher's copy of a built-in lesson, under its own id, with a word for the voltage.
    QString text = builtInLesson(QStringLiteral("beam-quality.json"));
    text.replace(QStringLiteral("\"id\": \"beam-quality\""), QStringLiteral("\"id\": \"mine\""));
    const QString voltage = QStringLiteral("\"voltageKV\": 80");
    const qsizetype at = text.indexOf(voltage);
    QVERIFY(at > 0);
    text.replace(at, voltage.size(), QStringLiteral("\"voltageKV\": \"80\""));
    const int line = static_cast<int>(text.left(at).count(QLatin1Char('\n'))) + 1;
    QTemporaryDir home;
    const QString broken = writeUserLesson(home, QStringLiteral("broken.json"), text);
    QVERIFY(!broken.isEmpty());
    auto app = makeApp();
    app->showAnalysis();
    LessonsPane& pane = *app->analysisWindow().lessonsPane();
    const LessonLibrary builtIn = loadLessons({QOLVA_SOURCE_LESSONS});
    QVERIFY(builtIn.errors.empty());
    QCOMPARE(static_cast<std::size_t>(pane.lessonList->count()), builtIn.lessons.size());
    QVERIFY(!pane.errorsLabel->isHidden());
    const QString errors = pane.errorsLabel->text();
    QVERIFY2(errors.contains(
                 QStringLiteral("%1:%2: steps[0].settings.voltageKV: ").arg(broken).arg(line)),
             qPrintable(errors));
    QCOMPARE(errors.count(QLatin1Char('\n')), 1);  // the heading and one line
  }
};

}  // namespace qolva

QTEST_MAIN(qolva::LessonsTest)
#include "lessons_gui_test.moc"
