// The lessons pane driven through its widgets: a lesson chosen, the steps done in the settings
// window, the simulation window and the panes, and the answers judged against the run.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

#include <cstdlib>
#include <functional>

#include "analysis/analysis_window.h"
#include "analysis/exposure_pane.h"
#include "analysis/lessons_pane.h"
#include "analysis/receptor_pane.h"
#include "analysis/scatter_control_pane.h"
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
using test::tick;
using test::writeUserLesson;

}  // namespace

class LessonsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> data_;

 private slots:
  // Each test's own data folder: no lesson or progress of the user's, nor of a test before.
  void init() {
    data_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", data_->path().toUtf8());
  }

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
    // The answer is judged on the step's run, not on the tallies: until a run at 80 kV ends,
    // that is the one at 100 kV.
    QCOMPARE(answer(pane, 0, QStringLiteral("3.27")),
             QStringLiteral("手順 1 がまだ済んでいません:\n管電圧 (kV): 手順は 80、実行は 100"));
    run(*app, 400);
    QCOMPARE(
        answer(pane, 0, QStringLiteral("3.27")),
        QStringLiteral("手順 1 がまだ済んでいません:\n光子が足りません: 1000 個のうち 400 個"));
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

    // The teacher's note is shown in teacher mode only, behind its button.
    QVERIFY(pane.teacherButton == nullptr && pane.teacherNote == nullptr);
    for (const QLabel* shown : pane.findChildren<QLabel*>())
      QVERIFY(!shown->text().contains(QString::fromStdString(lesson.teacherNote.ja)));
    app->setTeacherMode(true);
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
    QCOMPARE(notDone, QStringLiteral("手順 1 がまだ済んでいません:\nまだ実行していません"));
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
    // Step 2 has not been run: the run at 80 cm is step 1's.
    QCOMPARE(other, QStringLiteral("手順 2 がまだ済んでいません:\nまだ実行していません"));
    window.receptorPane()->fsdBox->setValue(140.0);
    run(*app, 1000);
    const QString farther = answer(pane, 1, QStringLiteral("309"));
    QVERIFY2(farther.startsWith(QStringLiteral("正解です")), qPrintable(farther));
    // The first question is judged on its own step's run at 80 cm, whatever was run after it.
    const QString kept = answer(pane, 0, QStringLiteral("947"));
    QVERIFY2(kept.startsWith(QStringLiteral("正解です")), qPrintable(kept));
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
    QCOMPARE(answer(pane, 1, QStringLiteral("5410")),
             QStringLiteral("手順 1 がまだ済んでいません:\n管電圧 (kV) "
                            "の系列がまだ計算されていません (系列タブ)"));

    // The series waits for the prediction of question 1; once it is made, the lesson's button
    // fills the series tab and brings it to the front; the run is the student's.
    QPushButton* prepare = pane.seriesButtons.at(0);
    QVERIFY(prepare != nullptr && !prepare->isEnabled());
    pane.choiceBoxes[0][1]->click();
    click(pane.checkButtons[0]);
    QVERIFY(prepare->isEnabled());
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
    for (std::size_t i : {std::size_t{1}, std::size_t{3}, std::size_t{5}}) {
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

    // A series at 20 mAs is not the one the step asks for...
    const double firstPoint =
        perDose->compute(pointAt(*result, SeriesSetting::VoltageKV, *lesson.questions[1].at)->run)
            .value;
    window.exposurePane()->mAsBox->setText(QStringLiteral("20"));
    emit window.exposurePane()->mAsBox->editingFinished();
    click(series.runButton);
    QTRY_VERIFY_WITH_TIMEOUT(!series.running(), 300000);
    // ... and does not replace the series the step asked for: the answer is judged on that one.
    const QString onKept = answer(pane, 1, QString::number(firstPoint, 'g', 8));
    QVERIFY2(onKept.startsWith(QStringLiteral("正解です")), qPrintable(onKept));
    // In English the step and the verdict are said in English.
    app->setLanguage(QStringLiteral("en"), false);
    QVERIFY2(pane.stepLabels[0]->text().contains(QStringLiteral(
                 "series: Tube voltage (kV) at 60, 80, 100, 120, at least 200000 photons a point")),
             qPrintable(pane.stepLabels[0]->text()));
    QCOMPARE(pane.seriesButtons[0]->text(), QStringLiteral("Set up in the Series tab"));
    QVERIFY2(pane.verdictLabels[1]->text().startsWith(QStringLiteral("Right")),
             qPrintable(pane.verdictLabels[1]->text()));
    app->setLanguage(QStringLiteral("ja"), false);
  }

  // The air gap, at the lesson's own photons: step 1 at no gap, step 2 at 20 cm. Each question is
  // judged on its own step's run, kept when that run ended: question 1 on step 1's after step 2
  // was run, whose ratio is far lower. Running step 1 again marks the verdict given before as on
  // an earlier run.
  void theAirGapLessonJudgesEachQuestionOnItsOwnStepsRun() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    LessonsPane& pane = *window.lessonsPane();
    choose(pane, "air-gap");
    const auto study = [&](double gap) {
      window.receptorPane()->gapBox->setValue(gap);
      window.studyPhotonsBox->setText(QStringLiteral("10000000"));
      click(window.studyButton);
      QTRY_VERIFY_WITH_TIMEOUT(!window.studyRunning(), 300000);
    };
    const auto kept = [&](std::size_t step) {
      return pane.progress().steps.at(step)->points.at(0).figure("scatterToPrimaryCentre");
    };
    study(0.0);
    QVERIFY(pane.progress().steps[0].has_value());
    QVERIFY(!pane.progress().steps[1].has_value());
    const Measured atContact = kept(0);
    // Step 2 waits for its prediction (question 2).
    pane.choiceBoxes[1][1]->click();
    click(pane.checkButtons[1]);
    study(20.0);
    QVERIFY(pane.progress().steps[1].has_value());
    const Measured atGap = kept(1);
    // Step 1's run is still its own, and the gap lowers the ratio beyond the band of question 1
    // (10 % and 2 σ).
    QCOMPARE(kept(0).value, atContact.value);
    QVERIFY2(atContact.value - atGap.value > 0.1 * atContact.value + 2.0 * atContact.sigma,
             qPrintable(QStringLiteral("%1 %2").arg(atGap.value).arg(atContact.value)));

    const QString first = answer(pane, 0, QString::number(atContact.value, 'g', 6));
    QVERIFY2(first.startsWith(QStringLiteral("正解です")), qPrintable(first));
    QVERIFY2(answer(pane, 0, QString::number(atGap.value, 'g', 6))
                 .startsWith(QStringLiteral("違います")),
             qPrintable(pane.verdictLabels[0]->text()));
    const QString second = answer(pane, 2, QString::number(atGap.value, 'g', 6));
    QVERIFY2(second.startsWith(QStringLiteral("正解です")), qPrintable(second));
    QCOMPARE(pane.progress().questions[0].tries.size(), std::size_t{2});

    // Step 1 run again: its new run replaces the old, and the verdict says it was on the old.
    study(0.0);
    QCOMPARE(pane.progress().steps[0]->run, 2);
    QVERIFY2(pane.verdictLabels[0]->text().contains(
                 QStringLiteral("手順をやり直す前の実行で判定しました")),
             qPrintable(pane.verdictLabels[0]->text()));
    QVERIFY(!pane.verdictLabels[2]->text().contains(QStringLiteral("やり直す前")));
  }

  // A student's work stays: the answers checked and typed, the verdicts, the tries and the step's
  // run survive a look at another lesson and a restart of the program; another name is another
  // student's work, and the first comes back with the first name.
  // Runs made by someone who never opened the lessons tab belong to no lesson: the first lesson,
  // which stands chosen, keeps none of them and no progress file is written; once a lesson is
  // chosen, a run of its step is kept and saved.
  void aRunWithTheLessonsTabNeverOpenedIsKeptForNoLesson() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    LessonsPane& pane = *app->analysisWindow().lessonsPane();
    QVERIFY(!pane.isVisible());
    run(*app, 1000);
    for (const auto& kept : pane.progress().steps)
      QVERIFY(!kept.has_value());
    const QDir folder(QString::fromStdString(progressFolder()));
    QVERIFY2(folder.entryList(QDir::Files).isEmpty(), qPrintable(folder.path()));
    choose(pane, "inverse-square");
    run(*app, 1000);
    QVERIFY(pane.progress().steps.at(0).has_value());
    QCOMPARE(folder.entryList(QDir::Files).size(), 1);
  }

  void theWorkSurvivesALessonSwitchAndARestart() {
    QString verdict;
    {
      auto app = makeApp();
      click(app->settingsWindow().okButton);
      app->showAnalysis();
      LessonsPane& pane = *app->analysisWindow().lessonsPane();
      choose(pane, "inverse-square");
      run(*app, 1000);
      verdict = answer(pane, 0, QStringLiteral("947"));
      QVERIFY2(verdict.startsWith(QStringLiteral("正解です")), qPrintable(verdict));
      QTest::keyClicks(pane.answerBoxes[1], QStringLiteral("300"));  // typed, not checked
      choose(pane, "beam-quality");
      QVERIFY(pane.answerBoxes[0]->text().isEmpty());
      choose(pane, "inverse-square");
      QCOMPARE(pane.answerBoxes[0]->text(), QStringLiteral("947"));
      QCOMPARE(pane.verdictLabels[0]->text(), verdict);
      QCOMPARE(pane.answerBoxes[1]->text(), QStringLiteral("300"));
      QVERIFY(pane.verdictLabels[1]->text().isEmpty());
      choose(pane, "beam-quality");  // the program ends on another lesson
    }
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    LessonsPane& pane = *app->analysisWindow().lessonsPane();
    choose(pane, "inverse-square");
    QCOMPARE(pane.answerBoxes[0]->text(), QStringLiteral("947"));
    QCOMPARE(pane.verdictLabels[0]->text(), verdict);
    QCOMPARE(pane.answerBoxes[1]->text(), QStringLiteral("300"));
    QCOMPARE(pane.progress().questions[0].tries.size(), std::size_t{1});
    // The step's run came back with it: no photon has been run since the restart.
    QCOMPARE(app->simulation().counters.incident, std::uint64_t{0});
    QVERIFY(answer(pane, 0, QStringLiteral("947")).startsWith(QStringLiteral("正解です")));
    QCOMPARE(pane.progress().questions[0].tries.size(), std::size_t{2});

    // Another student at the same machine starts afresh; the first one's work waits.
    pane.nameBox->setText(QStringLiteral("佐藤"));
    emit pane.nameBox->editingFinished();
    QVERIFY(pane.answerBoxes[0]->text().isEmpty());
    QVERIFY(pane.verdictLabels[0]->text().isEmpty());
    QVERIFY2(answer(pane, 0, QStringLiteral("947"))
                 .startsWith(QStringLiteral("手順 1 がまだ済んでいません")),
             qPrintable(pane.verdictLabels[0]->text()));
    pane.nameBox->clear();
    emit pane.nameBox->editingFinished();
    QCOMPARE(pane.answerBoxes[0]->text(), QStringLiteral("947"));
    QCOMPARE(pane.progress().questions[0].tries.size(), std::size_t{2});
  }

  // A verdict of a step not done says, after a restart as before it, what the run lacked.
  void aStepNotDoneKeepsItsReasonAcrossARestart() {
    const QString notDone =
        QStringLiteral("手順 1 がまだ済んでいません:\n管電圧 (kV): 手順は 80、実行は 100");
    {
      auto app = makeApp();
      click(app->settingsWindow().okButton);
      app->showAnalysis();
      LessonsPane& pane = *app->analysisWindow().lessonsPane();
      choose(pane, "beam-quality");
      run(*app, 1000);  // at the default 100 kV
      QCOMPARE(answer(pane, 0, QStringLiteral("3.27")), notDone);
    }
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    LessonsPane& pane = *app->analysisWindow().lessonsPane();
    choose(pane, "beam-quality");
    QCOMPARE(pane.verdictLabels[0]->text(), notDone);
  }

  // END, "Exit" or closing a window with answers checked and no worksheet saved asks once: going
  // back keeps the program; once the worksheet is saved, END ends it with no question.
  void endingWithAnUnsavedWorksheetAsksOnce() {
    auto app = makeApp();
    int ended = 0;
    app->endProgram = [&ended] { ++ended; };
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    LessonsPane& pane = *app->analysisWindow().lessonsPane();
    choose(pane, "inverse-square");
    run(*app, 1000);
    // Runs alone are no work a worksheet is asked for.
    QVERIFY(!app->analysisWindow().unsavedLessonWork());
    QVERIFY(answer(pane, 0, QStringLiteral("947")).startsWith(QStringLiteral("正解です")));

    // Answers the question with the button `choice`, as many times as it comes.
    QStringList asked;
    QString choice;
    std::function<void()> answerQuestion = [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box->objectName() != QStringLiteral("unsavedLessonWork")) return;
      asked << box->text();
      for (QAbstractButton* b : box->buttons())
        if (b->text() == choice) b->click();
    };
    const auto attempt = [&](const QString& button, const std::function<void()>& end) {
      choice = button;
      asked.clear();
      QTimer poll;
      poll.setInterval(10);
      QObject::connect(&poll, &QTimer::timeout, answerQuestion);
      poll.start();
      end();
    };
    attempt(QStringLiteral("戻ってワークシートを保存"),
            [&] { click(app->simulationWindow().endButton); });
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].contains(QStringLiteral("ワークシートはまだ保存していません")),
             qPrintable(asked[0]));
    QCOMPARE(ended, 0);
    attempt(QStringLiteral("戻ってワークシートを保存"), [&] { app->simulationWindow().close(); });
    QCOMPARE(asked.size(), 1);
    QCOMPARE(ended, 0);
    QVERIFY(app->simulationWindow().isVisible());

    QTemporaryDir dir;
    QCOMPARE(pane.saveWorksheet(dir.filePath(QStringLiteral("sheet.pdf"))), QString());
    QVERIFY(!app->analysisWindow().unsavedLessonWork());
    attempt(QStringLiteral("終了"), [&] { click(app->simulationWindow().endButton); });
    QVERIFY(asked.isEmpty());
    QCOMPARE(ended, 1);

    // A new answer is work again: closing the window asks once, though both windows close.
    QVERIFY(answer(pane, 0, QStringLiteral("900")).startsWith(QStringLiteral("違います")));
    attempt(QStringLiteral("終了"), [&] { app->simulationWindow().close(); });
    QCOMPARE(asked.size(), 1);
    QCOMPARE(ended, 2);
  }

  // A prediction, then its outcome, and a choice, in a teacher's copy of the inverse-square
  // lesson: the prediction of step 2's Ki is asked before step 2's run, which is not kept for the
  // step until it is answered; once run, the prediction stands beside the run's figure with the
  // explanation. The choice (how Ki went from step 1 to step 2) is ticked and judged on the two
  // runs.
  void aPredictionThenItsOutcomeAndAChoice() {
    QTemporaryDir home;
    QVERIFY(
        !writeUserLesson(home, QStringLiteral("predict.json"), test::predictionLesson()).isEmpty());

    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    LessonsPane& pane = *window.lessonsPane();
    QVERIFY2(pane.library().errors.empty(),
             pane.library().errors.empty() ? "" : pane.library().errors[0].text().c_str());
    const Lesson& chosen = choose(pane, "predict");
    QCOMPARE(pane.stepStateLabels[0]->text(), QStringLiteral("まだ実行していません"));
    QCOMPARE(pane.stepStateLabels[1]->text(),
             QStringLiteral("実行の前に予想に答えてください (問 3)"));
    run(*app, 1000);
    QVERIFY2(pane.stepStateLabels[0]->text().startsWith(
                 QStringLiteral("実行済み (1 回目の実行): 管電圧 100 kV、焦点-表面間距離 80 cm")),
             qPrintable(pane.stepStateLabels[0]->text()));
    QVERIFY2(pane.stepStateLabels[0]->text().endsWith(QStringLiteral("10 mAs、光子 1000 個")),
             qPrintable(pane.stepStateLabels[0]->text()));

    // Step 2 run before its prediction: not kept for it.
    window.receptorPane()->fsdBox->setValue(140.0);
    run(*app, 1000);
    QVERIFY(!pane.progress().steps[1].has_value());
    QVERIFY(window.status().contains(QStringLiteral("手順 2 の予想にまだ答えていない")));
    const QString predicted = answer(pane, 2, QStringLiteral("300"));
    QVERIFY2(predicted.startsWith(QStringLiteral("予想: 300\n予想を記録しました")),
             qPrintable(predicted));
    QCOMPARE(pane.stepStateLabels[1]->text(), QStringLiteral("まだ実行していません"));
    run(*app, 1000);
    QVERIFY(pane.progress().steps[1].has_value());
    const Measured ki = pane.progress().steps[1]->points[0].figure("incidentAirKermaUGy");
    QVERIFY(ki.value > 250.0 && ki.value < 370.0);
    const QString outcome = pane.verdictLabels[2]->text();
    QVERIFY2(outcome.startsWith(QStringLiteral("予想: 300\n実行の結果: ")), qPrintable(outcome));
    QVERIFY2(outcome.contains(QStringLiteral("µGy\n(80/140)² 倍になります。")),
             qPrintable(outcome));
    // A prediction is never judged: it counts one try, predicted.
    QCOMPARE(pane.progress().questions[2].tries.back().verdict, AnswerVerdict::Predicted);

    // The choice: its options ticked, judged on the two steps' runs.
    QCOMPARE(pane.choiceBoxes[3].size(), std::size_t{3});
    QVERIFY(pane.answerBoxes[3]->isHidden());
    QCOMPARE(pane.choiceBoxes[3][1]->text(), QStringLiteral("2. 減った"));
    pane.choiceBoxes[3][1]->click();
    QCOMPARE(pane.answerBoxes[3]->text(), QStringLiteral("2"));
    click(pane.checkButtons[3]);
    QCOMPARE(pane.verdictLabels[3]->text(), QStringLiteral("正解です"));
    pane.choiceBoxes[3][0]->click();
    QCOMPARE(pane.answerBoxes[3]->text(), QStringLiteral("1, 2"));
    click(pane.checkButtons[3]);
    QCOMPARE(pane.verdictLabels[3]->text(),
             QStringLiteral("違います。%1").arg(chosen.questions[3].hint.ja.c_str()));
    // The ticks come back with the lesson.
    choose(pane, "beam-quality");
    choose(pane, "predict");
    QVERIFY(pane.choiceBoxes[3][0]->isChecked() && pane.choiceBoxes[3][1]->isChecked());
    QVERIFY(!pane.choiceBoxes[3][2]->isChecked());
  }

  // Each lesson that asks for a prediction, a comparison of two runs and a choice, done as a
  // student does it: a step's predictions made before its run (the run waits for them), the step
  // set up in the panes and run at its photons, then every question answered on the runs the tab
  // kept. Each number and ratio typed as the kept runs give it is right, and the reciprocal of a
  // ratio gets the hint for it; each choice ticked as the kept runs make it is right, and another
  // is not; each prediction shows what the run gave beside it.
  void eachRevisedLessonIsDoneWithAPredictionARatioAndAChoice() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    LessonsPane& pane = *window.lessonsPane();
    SeriesPane& series = *window.seriesPane();
    ReceptorPane& receptor = *window.receptorPane();
    ScatterControlPane& scatter = *window.scatterControlPane();
    for (const char* id :
         {"air-gap", "collimation", "grid", "mas-dose-noise", "best-voltage", "bucky-kv"}) {
      const Lesson& lesson = choose(pane, id);
      const auto trace = [&](std::size_t q, const QString& said) {
        return QStringLiteral("%1 question %2: %3").arg(id).arg(q + 1).arg(said);
      };
      int kinds[3] = {0, 0, 0};  // predictions, ratios, choices
      for (std::size_t i = 0; i < lesson.steps.size(); ++i) {
        const LessonStep& step = lesson.steps[i];
        for (std::size_t q : questionsOfStep(lesson, i)) {
          if (!lesson.questions[q].predict) continue;
          ++kinds[0];
          const QString said = lesson.questions[q].kind == QuestionKind::Choice
                                   ? tick(pane, q, {0})
                                   : answer(pane, q, QStringLiteral("40"));
          QVERIFY2(said.startsWith(QStringLiteral("予想: ")), qPrintable(trace(q, said)));
        }
        // The settings the step asks for, in the panes; the others stay at their defaults.
        const StepSettings& set = step.settings;
        receptor.gapBox->setValue(set.gapCm.value_or(0.0));
        receptor.fieldXBox->setValue(set.fieldXCm.value_or(25.0));
        receptor.fieldYBox->setValue(set.fieldYCm.value_or(25.0));
        const bool grid = set.gridRatio && set.gridRatio->has_value();
        scatter.gridBox->setChecked(grid);
        if (grid) {
          // A standard grid of the step's ratio, as the student picks it from the list.
          const auto& ratios = ScatterControlPane::kStandardRatios;
          const auto standard = std::find(ratios.begin(), ratios.end(), **set.gridRatio);
          QVERIFY(standard != ratios.end());
          scatter.gridChoiceBox->setCurrentIndex(static_cast<int>(standard - ratios.begin()));
        }
        window.exposurePane()->mAsBox->setText(QString::number(set.mAs.value_or(10.0)));
        emit window.exposurePane()->mAsBox->editingFinished();
        if (step.series) {
          QVERIFY(pane.seriesButtons.at(i)->isEnabled());
          click(pane.seriesButtons[i]);
          click(series.runButton);
          QTRY_VERIFY_WITH_TIMEOUT(!series.running(), 600000);
        } else {
          window.studyPhotonsBox->setText(QString::number(step.photons));
          click(window.studyButton);
          QTRY_VERIFY_WITH_TIMEOUT(!window.studyRunning(), 600000);
        }
        QVERIFY2(pane.progress().steps.at(i).has_value(),
                 qPrintable(QStringLiteral("%1 step %2: %3")
                                .arg(id)
                                .arg(i + 1)
                                .arg(pane.stepStateLabels[i]->text(), window.status())));
        QVERIFY2(pane.stepStateLabels[i]->text().startsWith(QStringLiteral("実行済み")),
                 qPrintable(pane.stepStateLabels[i]->text()));
      }
      const StepSnapshots& kept = pane.progress().steps;
      const auto figureOf = [&](const LessonQuestion& q, const StepPoint& p) {
        return kept.at(static_cast<std::size_t>(p.step - 1))->pointAt(p.at)->figure(q.figure).value;
      };
      for (std::size_t q = 0; q < lesson.questions.size(); ++q) {
        const LessonQuestion& question = lesson.questions[q];
        if (question.predict) {
          const QString outcome = pane.verdictLabels[q]->text();
          QVERIFY2(outcome.contains(QStringLiteral("実行の結果: ")), qPrintable(trace(q, outcome)));
          QVERIFY2(outcome.contains(QString::fromStdString(question.explanation->ja)),
                   qPrintable(trace(q, outcome)));
          continue;
        }
        if (question.kind == QuestionKind::Choice) {
          ++kinds[2];
          std::vector<std::size_t> right;
          if (question.rule == ChoiceRule::Fixed) {
            for (std::size_t o = 0; o < question.options.size(); ++o)
              if (question.options[o].right) right.push_back(o);
          } else {
            right = judgeAnswer(lesson, question, "1", kept).right;
          }
          QVERIFY(!right.empty());
          std::vector<std::size_t> other{right.front() == 0 ? std::size_t{1} : std::size_t{0}};
          const QString wrong = tick(pane, q, other);
          QVERIFY2(wrong.startsWith(QStringLiteral("違います")), qPrintable(trace(q, wrong)));
          const QString said = tick(pane, q, right);
          QCOMPARE(said, QStringLiteral("正解です"));
          continue;
        }
        double value = 0.0;
        if (question.kind == QuestionKind::Number) {
          value = figureOf(question, {question.step, question.at});
        } else {
          ++kinds[1];
          value = figureOf(question, question.to) / figureOf(question, question.from);
          const QString upside = answer(pane, q, QString::number(1.0 / value, 'g', 6));
          QCOMPARE(upside,
                   QStringLiteral("違います。%1").arg(question.hints.reciprocal->ja.c_str()));
        }
        const QString said = answer(pane, q, QString::number(value, 'g', 6));
        QVERIFY2(said.startsWith(QStringLiteral("正解です")), qPrintable(trace(q, said)));
      }
      QVERIFY2(kinds[0] >= 1 && kinds[1] + kinds[2] >= 1, id);
    }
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
    pane.choiceBoxes[0][0]->click();
    click(pane.checkButtons[0]);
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
    const QString first = answer(pane, 1, read(1));
    QVERIFY2(first.startsWith(QStringLiteral("正解")), qPrintable(first));
    QVERIFY(answer(pane, 2, read(2)).startsWith(QStringLiteral("正解")));
    QVERIFY(answer(pane, 3, QString::number(read(3).toDouble() * 0.5, 'f', 0))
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
    QVERIFY(!pane.errorsList->isHidden());
    QCOMPARE(pane.errorsList->count(), 2);  // the heading and one line
    QCOMPARE(pane.errorsList->item(0)->text(),
             QStringLiteral("読み込めなかった実習 (1 ファイル):"));
    const QString error = pane.errorsList->item(1)->text();
    QVERIFY2(error.startsWith(
                 QStringLiteral("%1:%2: steps[0].settings.voltageKV: ").arg(broken).arg(line)),
             qPrintable(error));
  }

  // However many files are refused, each is listed in full and the list of refusals scrolls; the
  // lesson list above it keeps the height it has without them, every lesson in view.
  void manyRefusedFilesScrollAndTheLessonListKeepsItsHeight_data() {
    QTest::addColumn<int>("broken");
    QTest::newRow("none") << 0;
    QTest::newRow("four") << 4;
    QTest::newRow("38") << 38;
  }
  void manyRefusedFilesScrollAndTheLessonListKeepsItsHeight() {
    QFETCH(int, broken);
    QTemporaryDir home;
    for (int i = 0; i < broken; ++i) {
      QVERIFY(
          !writeUserLesson(home, QStringLiteral("broken-%1.json").arg(i, 2, 10, QLatin1Char('0')),
                           QStringLiteral("{\n  \"format\": 1,\n  \"id\": lesson%1\n}\n").arg(i))
               .isEmpty());
    }
    if (broken == 0) qputenv("XDG_DATA_HOME", home.path().toUtf8());
    auto app = makeApp();
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    // A projector's screen.
    window.resize(1280, 720);
    LessonsPane& pane = *window.lessonsPane();
    window.tabs().setCurrentWidget(&pane);
    QCoreApplication::processEvents();
    const QListWidget& list = *pane.lessonList;
    // Every lesson in view, whatever is refused below.
    const QRect last = list.visualItemRect(list.item(list.count() - 1));
    QVERIFY2(list.viewport()->rect().contains(last),
             qPrintable(QStringLiteral("the last lesson at %1, the list %2 high")
                            .arg(last.bottom())
                            .arg(list.viewport()->height())));
    static int heightWithout = 0;
    if (broken == 0) {
      heightWithout = list.height();
      QVERIFY(pane.errorsList->isHidden());
      return;
    }
    QVERIFY(heightWithout > 0);
    QCOMPARE(list.height(), heightWithout);
    QCOMPARE(pane.errorsList->count(), broken + 1);
    for (int i = 0; i < broken; ++i) {
      const QString text = pane.errorsList->item(i + 1)->text();
      QVERIFY2(text.contains(QStringLiteral("broken-%1.json:3: ").arg(i, 2, 10, QLatin1Char('0'))),
               qPrintable(text));
    }
    QVERIFY(pane.errorsList->height() >= 3 * pane.fontMetrics().lineSpacing());
    // The last refusal is reached by scrolling.
    if (broken == 38) {
      QVERIFY(pane.errorsList->verticalScrollBar()->maximum() > 0);
      pane.errorsList->scrollToBottom();
      QVERIFY(pane.errorsList->viewport()->rect().intersects(
          pane.errorsList->visualItemRect(pane.errorsList->item(broken))));
    }
  }

  // Teacher mode: the lesson's file is named; a lesson file written since the start is read by
  // "Reload lessons", the lesson chosen staying chosen; a broken one is listed; and "Check a
  // lesson file…" checks a file anywhere, with the id of another file named. Out of it, none of
  // that is on the pane.
  void theTeacherReloadsAndChecksLessonFiles() {
    QTemporaryDir home;
    QVERIFY(!writeUserLesson(home, QStringLiteral("keep.json"),
                             builtInLesson(QStringLiteral("beam-quality.json"))
                                 .replace(QStringLiteral("\"id\": \"beam-quality\""),
                                          QStringLiteral("\"id\": \"keep\"")))
                 .isEmpty());
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    LessonsPane& pane = *app->analysisWindow().lessonsPane();
    app->analysisWindow().tabs().setCurrentWidget(&pane);
    choose(pane, "inverse-square");
    QVERIFY(!pane.reloadButton->isVisibleTo(&pane) && !pane.checkFileButton->isVisibleTo(&pane));
    QVERIFY(pane.fileLabel == nullptr);
    const int before = pane.lessonList->count();

    app->setTeacherMode(true);
    QVERIFY(pane.reloadButton->isVisibleTo(&pane) && pane.checkFileButton->isVisibleTo(&pane));
    QCOMPARE(pane.reloadButton->text(), QStringLiteral("実習を読み直す"));
    QCOMPARE(pane.fileLabel->text(),
             QStringLiteral("ファイル: %1")
                 .arg(QStringLiteral(QOLVA_SOURCE_LESSONS "/inverse-square.json")));
    // A new lesson, and the one there mended into another.
    const QString added = writeUserLesson(
        home, QStringLiteral("added.json"),
        builtInLesson(QStringLiteral("air-gap.json"))
            .replace(QStringLiteral("\"id\": \"air-gap\""), QStringLiteral("\"id\": \"added\"")));
    QVERIFY(!added.isEmpty());
    const QString broken = writeUserLesson(home, QStringLiteral("keep.json"),
                                           QStringLiteral("{\"format\": 1,\n\"id\": five}"));
    click(pane.reloadButton);
    QCOMPARE(pane.lessonList->count(), before);  // one more, one less
    QCOMPARE(pane.library().lessons[pane.lessonList->currentRow()].id,
             std::string("inverse-square"));
    QCOMPARE(pane.fileLabel->text(),
             QStringLiteral("ファイル: %1")
                 .arg(QStringLiteral(QOLVA_SOURCE_LESSONS "/inverse-square.json")));
    bool found = false;
    for (const Lesson& l : pane.library().lessons)
      found = found || l.id == "added";
    QVERIFY(found);
    QCOMPARE(pane.errorsList->count(), 2);
    QVERIFY2(pane.errorsList->item(1)->text().startsWith(QStringLiteral("%1:2: ").arg(broken)),
             qPrintable(pane.errorsList->item(1)->text()));
    QCOMPARE(
        app->analysisWindow().status(),
        QStringLiteral("実習を読み直しました: %1 件、読み込めなかったファイル 1 件").arg(before));

    // Files checked where the teacher keeps them, through the dialog.
    QTemporaryDir drafts;
    const auto checkThroughDialog = [&](const QString& file, const QString& text) {
      const QString path = drafts.filePath(file);
      QFile out(path);
      if (!out.open(QIODevice::WriteOnly)) return QString();
      out.write(text.toUtf8());
      out.close();
      click(pane.checkFileButton);
      QFileDialog* dialog = nullptr;
      for (QFileDialog* d : pane.findChildren<QFileDialog*>(QStringLiteral("OpenLessonDialog")))
        if (d->isVisible()) dialog = d;
      if (dialog == nullptr) return QString();
      emit dialog->fileSelected(path);
      dialog->close();
      return path;
    };
    const QString bad = checkThroughDialog(
        QStringLiteral("draft.json"),
        builtInLesson(QStringLiteral("grid.json"))
            .replace(QStringLiteral("\"format\": 1"), QStringLiteral("\"format\": 2")));
    QVERIFY(!bad.isEmpty());
    QCOMPARE(pane.errorsList->item(0)->text(), QStringLiteral("検査した実習ファイル:"));
    QVERIFY2(pane.errorsList->item(1)->text().startsWith(QStringLiteral("%1:2: format: ").arg(bad)),
             qPrintable(pane.errorsList->item(1)->text()));
    QCOMPARE(pane.errorsList->item(2)->text(),
             QStringLiteral("読み込めなかった実習 (1 ファイル):"));
    QCOMPARE(app->analysisWindow().status(),
             QStringLiteral("%1 には誤りがあります (実習タブの一覧)").arg(bad));
    // Good in itself, but with the id of a lesson of another file.
    const QString grid = builtInLesson(QStringLiteral("grid.json"));
    const int idLine = static_cast<int>(
        grid.left(grid.indexOf(QStringLiteral("\"id\": \"grid\""))).count(QLatin1Char('\n')) + 1);
    const QString twin = checkThroughDialog(QStringLiteral("twin.json"), grid);
    QVERIFY2(pane.errorsList->item(1)->text().startsWith(
                 QStringLiteral("%1:%2: id: \"grid\" is the id of %3 already")
                     .arg(twin)
                     .arg(idLine)
                     .arg(QStringLiteral(QOLVA_SOURCE_LESSONS "/grid.json"))),
             qPrintable(pane.errorsList->item(1)->text()));
    const QString good = checkThroughDialog(
        QStringLiteral("good.json"), QString(grid).replace(QStringLiteral("\"id\": \"grid\""),
                                                           QStringLiteral("\"id\": \"grid-2\"")));
    const LessonParse gridParse = parseLesson(grid.toStdString(), "grid.json");
    QVERIFY(gridParse.lesson.has_value());
    const Lesson& gridLesson = *gridParse.lesson;
    QCOMPARE(pane.errorsList->item(1)->text(),
             QStringLiteral("%1: 誤りはありません (実習 grid-2、手順 %2、問 %3)")
                 .arg(good)
                 .arg(gridLesson.steps.size())
                 .arg(gridLesson.questions.size()));
    QCOMPARE(app->analysisWindow().status(), QStringLiteral("%1 には誤りはありません").arg(good));

    // A picture of the tab in teacher mode, made only when DUMP_DIR names where it goes.
    if (!qEnvironmentVariableIsEmpty("DUMP_DIR")) {
      app->analysisWindow().resize(1280, 720);
      click(pane.teacherButton);
      QCoreApplication::processEvents();
      QVERIFY(app->analysisWindow().grab().save(qEnvironmentVariable("DUMP_DIR") +
                                                QStringLiteral("/lessons-teacher.png")));
    }
    // Out of teacher mode the buttons, the file and the check go; the refusals stay.
    app->setTeacherMode(false);
    QVERIFY(!pane.reloadButton->isVisibleTo(&pane) && pane.fileLabel == nullptr);
    QVERIFY(pane.teacherButton == nullptr);
    QCOMPARE(pane.errorsList->count(), 2);
  }
};

}  // namespace qolva

QTEST_MAIN(qolva::LessonsTest)
#include "lessons_gui_test.moc"
