// The worksheet a student hands in: the lessons pane driven through its widgets, the PDF saved
// through its button and read back with poppler's pdftotext and pdffonts, as a teacher without
// Qolva would read it.
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <cerrno>
#include <cmath>

#include "analysis/analysis_window.h"
#include "analysis/lessons_pane.h"
#include "analysis/receptor_pane.h"
#include "analysis/series_pane.h"
#include "app/settings_window.h"
#include "common/uncertainty_text.h"
#include "gui_app.h"
#include "lessons/worksheet_record.h"
#include "lessons_drive.h"
#include "quality/beam_quality.h"
#include "transport/simulation.h"

namespace qolva {
namespace {

using test::answer;
using test::answerSaveDialog;
using test::builtInLesson;
using test::choose;
using test::click;
using test::makeApp;
using test::run;
using test::writeUserLesson;

// The standard output of a poppler tool on `pdf`. A missing tool fails the test: the worksheet
// would go unread.
QString poppler(const QString& tool, const QStringList& arguments) {
  QProcess process;
  process.start(tool, arguments);
  if (!process.waitForStarted(10000)) {
    QTest::qFail(qPrintable(QStringLiteral("%1 did not start (install poppler-utils): %2")
                                .arg(tool, process.errorString())),
                 __FILE__, __LINE__);
    return QString();
  }
  process.waitForFinished(60000);
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    QTest::qFail(qPrintable(QStringLiteral("%1 failed: %2")
                                .arg(tool, QString::fromUtf8(process.readAllStandardError()))),
                 __FILE__, __LINE__);
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of the PDF with every blank and line break taken out: the table cells wrap their
// texts where the page decides, and Japanese wraps between any two characters.
QString pdfText(const QString& pdf) {
  return poppler(QStringLiteral("pdftotext"),
                 {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")})
      .remove(QRegularExpression(QStringLiteral("\\s")));
}

QString squeezed(QString text) {
  return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

#define QVERIFY_HOLDS(text, part)           \
  QVERIFY2((text).contains(squeezed(part)), \
           qPrintable(QStringLiteral("«%1» is not in the worksheet:\n%2").arg(part, text)))
#define QVERIFY_LACKS(text, part)            \
  QVERIFY2(!(text).contains(squeezed(part)), \
           qPrintable(QStringLiteral("«%1» should not be in the worksheet").arg(part)))

// Saves the worksheet through the pane's button and the save dialog; gives the file name the
// dialog suggested.
QString saveThroughButton(LessonsPane& pane, const QString& path) {
  // The tab in front, as the student sees it, so that the click lands on the button.
  auto* tabs = qobject_cast<QTabWidget*>(pane.parentWidget()->parentWidget());
  if (tabs != nullptr) tabs->setCurrentWidget(&pane);
  click(pane.worksheetButton);
  return answerSaveDialog(&pane, path);
}

}  // namespace

class WorksheetTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> data_;

 private slots:
  // Each test's own data folder: no lesson or progress of the user's, nor of a test before.
  void init() {
    data_ = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", data_->path().toUtf8());
  }

  // Beam quality at 80 kV after the step's photons: a right answer, a wrong one, and one typed
  // but not checked. The worksheet holds the name, each answer with the pane's verdict, the
  // run's figure and settings, in Japanese and then in English, and never the teacher's note.
  void theWorksheetHoldsTheAnswersVerdictsAndRunInBothLanguages() {
    auto app = makeApp();
    app->settingsWindow().voltageBox->setText(QStringLiteral("80"));
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    LessonsPane& pane = *window.lessonsPane();
    const Lesson& lesson = choose(pane, "beam-quality");
    QCOMPARE(pane.nameLabel->text(), QStringLiteral("氏名:"));
    QCOMPARE(pane.worksheetButton->text(), QStringLiteral("ワークシートを保存 (PDF)…"));
    run(*app, 1000);
    const Simulation& sim = app->simulation();
    const BeamQuality quality = beamQuality(sim.spectrum, sim.tables->filters);
    const double hvl1 = quality.aluminium.firstMm;
    const double h = quality.aluminium.homogeneity;

    pane.nameBox->setText(QStringLiteral("山田 花子"));
    const QString right = answer(pane, 0, QString::number(hvl1, 'f', 3));
    QVERIFY2(right.startsWith(QStringLiteral("正解です")), qPrintable(right));
    const QString wrong = answer(pane, 1, QString::number(h + 0.2, 'f', 2));
    QVERIFY2(wrong.startsWith(QStringLiteral("違います")), qPrintable(wrong));
    pane.answerBoxes[2]->setText(QStringLiteral("5.04"));  // typed, not checked

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("sheet.pdf"));
    QCOMPARE(saveThroughButton(pane, pdf), QStringLiteral("beam-quality-worksheet.pdf"));
    QCOMPARE(window.status(), QStringLiteral("保存しました: %1").arg(pdf));
    const QString ja = pdfText(pdf);
    QVERIFY_HOLDS(ja, QStringLiteral("ワークシート: 線質とろ過"));
    QVERIFY_HOLDS(ja, QStringLiteral("Qolva " QOLVA_VERSION));
    QVERIFY_HOLDS(ja, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QVERIFY_HOLDS(ja, QStringLiteral("山田 花子"));
    QVERIFY_HOLDS(ja, QString::fromStdString(lesson.goal.ja));
    QVERIFY_HOLDS(ja, pane.stepLabels[1]->text());
    for (QLabel* question : pane.questionLabels)
      QVERIFY_HOLDS(ja, question->text());
    // The answers as typed, the verdicts in the pane's words, the run's figures.
    QVERIFY_HOLDS(ja, QStringLiteral("答え%1判定%2").arg(QString::number(hvl1, 'f', 3), right));
    QVERIFY_HOLDS(ja, QStringLiteral("答え%1判定%2").arg(QString::number(h + 0.2, 'f', 2), wrong));
    QVERIFY_HOLDS(ja, QStringLiteral("この実行の値%1").arg(QString::number(h, 'g', 6)));
    QVERIFY_HOLDS(ja, QStringLiteral("許容幅± 0.02"));
    QVERIFY_HOLDS(ja, QStringLiteral("答え5.04判定まだ確認していません許容幅± 0.1 mm Al"));
    QCOMPARE(ja.count(squeezed(QStringLiteral("まだ確認していません"))), 1);
    // The settings of the run each answer was judged on.
    const QString settings =
        QStringLiteral(
            "判定した実行管電圧 80 kV、固有ろ過 2.5 mm Al、付加 Al 1 mm、付加 Cu 0 mm、照射野 25 × "
            "25 cm、焦点-表面間距離 80 cm、空気間隙 %1 cm、グリッドなし、10 mAs、光子 1000 個")
            .arg(window.receptorPane()->gapBox->value());
    QCOMPARE(ja.count(squeezed(settings)), 2);
    // The step's own run, with the settings it was made at; the step not run says so.
    QVERIFY_HOLDS(ja, pane.stepLabels[0]->text() +
                          settings.mid(6).prepend(QStringLiteral("実行 (1 回目): ")));
    QVERIFY_HOLDS(ja, pane.stepLabels[1]->text() + QStringLiteral("まだ実行していません"));
    // The note for the teacher holds the answers; it stays in the program, and the sheet says it
    // was not opened.
    QVERIFY_LACKS(ja, QString::fromStdString(lesson.teacherNote.ja).left(40));
    QVERIFY_HOLDS(ja, QStringLiteral("教師用メモを開いたいいえ"));

    // In English, after the language is switched, with the verdicts as the pane now words them.
    // An answer changed since its check is not the one judged. A run made since the checks does
    // not change the run they were judged on.
    app->settingsWindow().voltageBox->setText(QStringLiteral("100"));
    click(app->settingsWindow().okButton);
    run(*app, 500);
    app->setLanguage(QStringLiteral("en"), false);
    QCOMPARE(pane.nameLabel->text(), QStringLiteral("Name:"));
    QCOMPARE(pane.worksheetButton->text(), QStringLiteral("Save worksheet (PDF)…"));
    pane.answerBoxes[1]->setText(QString::number(h, 'f', 2));
    const QString rightEn = pane.verdictLabels[0]->text();
    QVERIFY2(rightEn.startsWith(QStringLiteral("Right")), qPrintable(rightEn));
    const QString en = dir.filePath(QStringLiteral("sheet-en.pdf"));
    QCOMPARE(saveThroughButton(pane, en), QStringLiteral("beam-quality-worksheet.pdf"));
    QCOMPARE(window.status(), QStringLiteral("Saved: %1").arg(en));
    const QString english = pdfText(en);
    QVERIFY_HOLDS(english, QStringLiteral("Worksheet: Beam quality and filtration"));
    QVERIFY_HOLDS(english, QStringLiteral("Name山田 花子"));
    QVERIFY_HOLDS(english, QString::fromStdString(lesson.goal.en));
    QVERIFY_HOLDS(english,
                  QStringLiteral("Answer%1Verdict%2").arg(QString::number(hvl1, 'f', 3), rightEn));
    QVERIFY_HOLDS(english,
                  QStringLiteral("Answer%1VerdictThe answer was changed after it was checked; it "
                                 "is not checked yet")
                      .arg(QString::number(h, 'f', 2)));
    QVERIFY_LACKS(english, wrong);
    QVERIFY_HOLDS(english, QStringLiteral("Answer5.04VerdictNot checked yet"));
    QVERIFY_HOLDS(english,
                  QStringLiteral("tube voltage 80 kV, inherent filtration 2.5 mm Al, "
                                 "added aluminium 1 mm, added copper 0 mm, field 25 × 25 cm"));
    QVERIFY_HOLDS(english, QStringLiteral("10 mAs, 1000 photons"));
    QCOMPARE(english.count(squeezed(QStringLiteral("Run judged ontube voltage 80 kV"))), 1);
    QVERIFY_LACKS(english, QStringLiteral("Run judged ontube voltage 100 kV"));
    // The run since, at other settings than step 2's, is listed under it with what differs.
    QVERIFY_HOLDS(english, QStringLiteral("Run 1: tube voltage 100 kV"));
    QVERIFY_LACKS(english, QString::fromStdString(lesson.teacherNote.en).left(60));
    QVERIFY_HOLDS(english, QStringLiteral("Teacher's note openedno"));
    app->setLanguage(QStringLiteral("ja"), false);

    // The Japanese comes out as text because the font with its glyphs is in the file.
    const QStringList fonts =
        poppler(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n')).mid(2);
    bool embedded = false;
    for (const QString& line : fonts) {
      if (line.contains(QStringLiteral("IPA")) &&
          line.contains(QRegularExpression(QStringLiteral("\\byes\\s+(yes|no)\\s+yes\\b"))))
        embedded = true;
      QVERIFY2(
          !line.contains(QRegularExpression(QStringLiteral("\\bno\\s+(yes|no)\\s+(yes|no)\\s"))),
          qPrintable(QStringLiteral("a font is not embedded: %1").arg(line)));
    }
    QVERIFY2(embedded, qPrintable(fonts.join(QLatin1Char('\n'))));
  }

  // A figure with its statistical uncertainty, from a teacher's own lesson that asks for the
  // entrance surface air kerma (backscatter tallied, so with a spread) after the inverse-square
  // lesson's 1000 photons; and an answer to a step not done yet, with what differs.
  void aTalliedFigureAndAStepNotDoneAreWrittenAsThePaneShowsThem() {
    QString text = builtInLesson(QStringLiteral("inverse-square.json"));
    QCOMPARE(text.count(QStringLiteral("\"id\": \"inverse-square\"")), 1);
    text.replace(QStringLiteral("\"id\": \"inverse-square\""), QStringLiteral("\"id\": \"esak\""));
    const QString ki = QStringLiteral("\"figure\": \"incidentAirKermaUGy\"");
    QVERIFY(text.contains(ki));
    text.replace(text.indexOf(ki), ki.size(), QStringLiteral("\"figure\": \"esakUGy\""));
    QTemporaryDir home;
    QVERIFY(!writeUserLesson(home, QStringLiteral("esak.json"), text).isEmpty());

    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    LessonsPane& pane = *app->analysisWindow().lessonsPane();
    QVERIFY(pane.library().errors.empty());
    choose(pane, "esak");
    run(*app, 1000);
    const QString wrong = answer(pane, 0, QStringLiteral("1"));
    QVERIFY2(wrong.startsWith(QStringLiteral("違います")), qPrintable(wrong));
    // Step 2 at its 140 cm, with too few photons: the run is kept for it, and says what is short.
    app->analysisWindow().receptorPane()->fsdBox->setValue(140.0);
    run(*app, 400);
    const QString notDone = answer(pane, 1, QStringLiteral("309"));
    QVERIFY2(notDone.contains(QStringLiteral("光子が足りません: 1000 個のうち 400 個")),
             qPrintable(notDone));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("esak.pdf"));
    QCOMPARE(pane.saveWorksheet(pdf), QString());
    // Beside the PDF, the same work for a program: each question at its last try, the wrong
    // answer with the figure it was judged against.
    QFile json(dir.filePath(QStringLiteral("esak.json")));
    QVERIFY(json.open(QIODevice::ReadOnly));
    LessonError error;
    const auto read = readWorksheet(json.readAll().toStdString(), "esak.json", error);
    QVERIFY2(read.has_value(), error.text().c_str());
    QCOMPARE(read->lessonId, std::string("esak"));
    QCOMPARE(read->lessonDigest, pane.library().lessons[pane.lessonList->currentRow()].digest);
    QCOMPARE(read->rows.size(), std::size_t{2});
    QCOMPARE(read->rows[0].answer, std::string("1"));
    QCOMPARE(read->rows[0].verdict, std::string("wrong"));
    QCOMPARE(read->rows[0].tries, std::size_t{1});
    QVERIFY(read->rows[0].figure.value > 0.0 && read->rows[0].figure.sigma > 0.0);
    QCOMPARE(read->rows[1].answer, std::string("309"));
    QCOMPARE(read->rows[1].verdict, std::string("stepsNotDone"));
    const QString sheet = pdfText(pdf);
    QVERIFY_HOLDS(sheet, QStringLiteral("氏名(記入なし)"));
    QVERIFY_HOLDS(sheet, QStringLiteral("答え1判定%1この実行の値").arg(wrong));
    // The figure with its uncertainty and unit, and the margin widened by that uncertainty.
    // Rounded as the tab rounds it: the uncertainty to one or two digits and the value to the
    // same place; the margins to three digits.
    const AnswerTry& judged = pane.progress().questions[0].tries[0];
    const double value = judged.figure.value, sigma = judged.figure.sigma;
    QVERIFY(value > 0.0 && sigma > 0.0);
    const QString rounded = QString::fromStdString(withUncertainty(value, sigma));
    QVERIFY_HOLDS(
        sheet, QStringLiteral("この実行の値%1 µGy許容幅± %2 µGy (統計的不確かさの 2 倍を加えて ± "
                              "%3 µGy)")
                   .arg(rounded, QString::number(0.02 * value, 'g', 3),
                        QString::number(judged.band, 'g', 3)));
    QVERIFY_LACKS(sheet, QString::number(value, 'g', 6));
    // A step not done has no figure of its own; the verdict says what differs.
    QVERIFY_HOLDS(sheet, QStringLiteral("答え309判定%1この実行の値—").arg(notDone));

    // A name, like every text of a lesson file, is written as typed, never read as markup.
    pane.nameBox->setText(QStringLiteral("<i>R&amp;D</i> 1年"));
    QCOMPARE(pane.saveWorksheet(pdf), QString());
    QVERIFY_HOLDS(pdfText(pdf), QStringLiteral("氏名<i>R&amp;D</i> 1年作成日時"));
  }

  // Every try of an answer, with its verdict and time; a teacher's note opened; and a question
  // tried so often that its table is taller than a page: cut between rows, its heading repeated,
  // no row's text on two pages; the next question's table whole on one page.
  void everyTryIsListedAndNoRowIsSplitAcrossPages() {
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    app->setTeacherMode(true);
    LessonsPane& pane = *app->analysisWindow().lessonsPane();
    choose(pane, "inverse-square");
    run(*app, 1000);
    click(pane.teacherButton);
    constexpr int kTries = 90;
    for (int i = 0; i < kTries; ++i)
      answer(pane, 0, QString::number(800 + i));
    const QString right = answer(pane, 0, QStringLiteral("947"));
    QVERIFY2(right.startsWith(QStringLiteral("正解です")), qPrintable(right));
    const QString notDone = answer(pane, 1, QStringLiteral("309"));

    const QString out = qEnvironmentVariable("WORKSHEET_DIR");
    QTemporaryDir dir;
    const QString pdf = (out.isEmpty() ? dir.path() : out) + QStringLiteral("/tries.pdf");
    QCOMPARE(pane.saveWorksheet(pdf), QString());
    const QString info = poppler(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch pagesLine =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    QVERIFY2(pagesLine.hasMatch(), qPrintable(info));
    const int pages = pagesLine.captured(1).toInt();
    QVERIFY2(pages >= 3, qPrintable(info));
    QStringList pageTexts;
    for (int p = 1; p <= pages; ++p) {
      pageTexts << poppler(QStringLiteral("pdftotext"),
                           {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"),
                            QString::number(p), QStringLiteral("-l"), QString::number(p), pdf,
                            QStringLiteral("-")})
                       .remove(QRegularExpression(QStringLiteral("\\s")));
    }
    const auto pageOf = [&](const QString& part) {
      int found = 0;
      for (int p = 0; p < pages; ++p)
        if (pageTexts[p].contains(squeezed(part))) found = found == 0 ? p + 1 : -1;
      return found;  // 0: on none whole; -1: on more than one
    };
    const auto& tries = pane.progress().questions[0].tries;
    QCOMPARE(tries.size(), std::size_t{kTries + 1});
    int lastPage = 0;
    for (std::size_t n = 0; n < tries.size(); ++n) {
      const QString time = QDateTime::fromString(QString::fromStdString(tries[n].time), Qt::ISODate)
                               .toLocalTime()
                               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
      const QString verdict =
          n + 1 == tries.size()
              ? right
              : QStringLiteral("違います。%1")
                    .arg(QString::fromStdString(pane.library()
                                                    .lessons[pane.lessonList->currentRow()]
                                                    .questions[0]
                                                    .hint.ja));
      const QString row = QStringLiteral("%1 回目 (%2)%3 → %4")
                              .arg(n + 1)
                              .arg(time, QString::fromStdString(tries[n].answer), verdict);
      const int page = pageOf(row);
      QVERIFY2(
          page > 0,
          qPrintable(QStringLiteral("try %1 is not whole on one page: %2").arg(n + 1).arg(row)));
      QVERIFY(page >= lastPage);
      lastPage = page;
    }
    // The table went on over the pages, its heading on each.
    const QString heading = pane.questionLabels[0]->text();
    QVERIFY(pageOf(heading + QStringLiteral("答え947")) == 1 ||
            pageOf(heading + QStringLiteral("答え947")) == 2);
    QVERIFY2(pageTexts.join(QString()).count(squeezed(heading + QStringLiteral(" (続き)"))) >= 1,
             qPrintable(pageTexts.join(QStringLiteral("\n----\n"))));
    // The second question's table, from its heading to its last row, on one page.
    QVERIFY(pageOf(pane.questionLabels[1]->text() + QStringLiteral("答え309判定") + notDone) > 0);
    QVERIFY(pageOf(QStringLiteral("309 → ") + notDone) > 0);
    QCOMPARE(pageOf(QStringLiteral("教師用メモを開いたはい")), 1);
  }

  // A prediction stands in the worksheet beside what its step's run gave, with the lesson's
  // explanation; a choice lists its tries, the wrong one before the right one.
  void aPredictionWithItsOutcomeAndAChoiceWithItsTries() {
    QTemporaryDir home;
    QVERIFY(
        !writeUserLesson(home, QStringLiteral("predict.json"), test::predictionLesson()).isEmpty());
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    LessonsPane& pane = *window.lessonsPane();
    choose(pane, "predict");
    run(*app, 1000);
    QVERIFY(answer(pane, 2, QStringLiteral("300")).startsWith(QStringLiteral("予想: 300")));
    window.receptorPane()->fsdBox->setValue(140.0);
    run(*app, 1000);
    pane.choiceBoxes[3][0]->click();
    click(pane.checkButtons[3]);
    const QString wrongChoice = pane.verdictLabels[3]->text();
    pane.choiceBoxes[3][0]->click();
    pane.choiceBoxes[3][1]->click();
    click(pane.checkButtons[3]);
    QCOMPARE(pane.verdictLabels[3]->text(), QStringLiteral("正解です"));
    const QString outcome = pane.verdictLabels[2]->text();
    QVERIFY2(outcome.contains(QStringLiteral("実行の結果: ")), qPrintable(outcome));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("predict.pdf"));
    QCOMPARE(pane.saveWorksheet(pdf), QString());
    const QString sheet = pdfText(pdf);
    const auto timeOf = [&](std::size_t question, std::size_t n) {
      return QDateTime::fromString(
                 QString::fromStdString(pane.progress().questions[question].tries[n].time),
                 Qt::ISODate)
          .toLocalTime()
          .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    QVERIFY_HOLDS(sheet, QStringLiteral("答え300判定%1").arg(outcome));
    QVERIFY_HOLDS(sheet, QStringLiteral("1 回目 (%1)300 → 予想を記録しました").arg(timeOf(2, 0)));
    QVERIFY_HOLDS(sheet, QStringLiteral("1 回目 (%1)1 → %2").arg(timeOf(3, 0), wrongChoice));
    QVERIFY_HOLDS(sheet, QStringLiteral("2 回目 (%1)2 → 正解です").arg(timeOf(3, 1)));
  }

  // A question on a series step shows the series' plot: the figure against the setting.
  void aSeriesQuestionShowsItsPlot() {
    QString text = builtInLesson(QStringLiteral("best-voltage.json"));
    QVERIFY(text.contains(QStringLiteral("\"photons\": 10000000")));
    text.replace(QStringLiteral("\"id\": \"best-voltage\""), QStringLiteral("\"id\": \"quick\""));
    text.replace(QStringLiteral("\"photons\": 10000000"), QStringLiteral("\"photons\": 100000"));
    QTemporaryDir home;
    QVERIFY(!writeUserLesson(home, QStringLiteral("quick.json"), text).isEmpty());
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    AnalysisWindow& window = app->analysisWindow();
    LessonsPane& pane = *window.lessonsPane();
    SeriesPane& series = *window.seriesPane();
    choose(pane, "quick");
    const QString out = qEnvironmentVariable("WORKSHEET_DIR");
    QTemporaryDir dir;
    const QString before = (out.isEmpty() ? dir.path() : out) + QStringLiteral("/no-series.pdf");
    QCOMPARE(pane.saveWorksheet(before), QString());
    // The series waits for the prediction asked before it.
    test::tick(pane, 0, {2});
    click(pane.seriesButtons.at(0));
    click(series.runButton);
    QTRY_VERIFY_WITH_TIMEOUT(!series.running(), 120000);
    const QString pdf = (out.isEmpty() ? dir.path() : out) + QStringLiteral("/series.pdf");
    QCOMPARE(pane.saveWorksheet(pdf), QString());
    // One plot per question of the series step with a figure; none before the series ran.
    std::size_t plotted = 0;
    const Lesson& lesson = pane.library().lessons[pane.lessonList->currentRow()];
    for (const LessonQuestion& q : lesson.questions)
      if (q.step == 1 && findFigure(q.figure) != nullptr) ++plotted;
    QVERIFY(plotted > 0);
    const auto images = [](const QString& file) {
      return poppler(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file})
          .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
          .mid(2)
          .size();
    };
    QCOMPARE(images(before), 0);
    QCOMPARE(static_cast<std::size_t>(images(pdf)), plotted);
    // Each series point's settings with the voltage it was run at.
    const QString sheet = pdfText(pdf);
    for (const char* kv : {"60", "80", "100", "120"})
      QVERIFY_HOLDS(sheet, QStringLiteral("実行 (1 回目) 管電圧 (kV) = %1: 管電圧 %1 kV").arg(kv));
  }

  // A folder that does not exist, or a file where a folder should be: the status says where and
  // why, and nothing is written.
  void aWorksheetThatCannotBeWrittenIsReportedAndLeavesNothing_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("error");
    QTest::newRow("no such folder") << QStringLiteral("missing/sheet.pdf") << ENOENT;
    QTest::newRow("a file as the folder") << QStringLiteral("plain.txt/sheet.pdf") << ENOTDIR;
  }
  void aWorksheetThatCannotBeWrittenIsReportedAndLeavesNothing() {
    QFETCH(QString, place);
    QFETCH(int, error);
    // The system's own words for it, in the language it speaks.
    const QString reason = qt_error_string(error);
    QTemporaryDir dir;
    QFile plain(dir.filePath(QStringLiteral("plain.txt")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    auto app = makeApp();
    click(app->settingsWindow().okButton);
    app->showAnalysis();
    LessonsPane& pane = *app->analysisWindow().lessonsPane();
    choose(pane, "beam-quality");
    const QString path = dir.filePath(place);
    saveThroughButton(pane, path);
    const QString status = app->analysisWindow().status();
    QVERIFY2(status.startsWith(QStringLiteral("保存できませんでした: %1 (").arg(path)),
             qPrintable(status));
    QVERIFY2(status.contains(reason), qPrintable(status));
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{QStringLiteral("plain.txt")});
    QCOMPARE(QFileInfo(plain).size(), 0);
  }
};

}  // namespace qolva

QTEST_MAIN(qolva::WorksheetTest)
#include "worksheet_gui_test.moc"
