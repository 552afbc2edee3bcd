// Starts the program's windows offscreen, starts a slow run and presses "END" from inside one of
// its pauses. The program must end at once, with status 0; "run finished" means it did not.
// With the argument "study", presses "END" while a fast study of 10^8 photons runs on every core
// instead; "study finished" means the program did not end. With "series", the same while a series
// of four voltages of 10^8 photons each runs; "series finished" means the program did not end.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>

#include "analysis/analysis_window.h"
#include "analysis/series_pane.h"
#include "app/qolva_app.h"
#include "physics/data_file.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  qolva::DataFileResult data = qolva::readDataFile(QOLVA_SOURCE_DATA);
  if (!data.ok()) return 3;
  qolva::QolvaApp app(std::move(data.tables), qolva::ClockTime{0, 0});
  app.start();
  app.settingsWindow().okButton->click();
  // Presses END 300 ms into a long job in the background, and exits with 2 should the job
  // finish first (END did not end the program).
  const auto endDuring = [&](const char* what, std::function<bool()> running,
                             std::function<int()> done) {
    QTimer::singleShot(300, [&, what, done] {
      std::printf("pressing END after %d %s photons\n", done(), what);
      std::fflush(stdout);
      app.simulationWindow().endButton->click();
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [what, running] {
      if (running()) return;
      std::printf("%s finished\n", what);
      std::exit(2);
    });
    poll.start(50);
    return application.exec() == 0 ? 2 : 4;
  };
  if (argc > 1 && std::strcmp(argv[1], "study") == 0) {
    qolva::AnalysisWindow& analysis = app.analysisWindow();
    analysis.studyPhotonsBox->setText(QStringLiteral("100000000"));
    analysis.studyButton->click();
    return endDuring(
        "study", [&] { return analysis.studyRunning(); },
        [&] { return analysis.studyProgress->value(); });
  }
  if (argc > 1 && std::strcmp(argv[1], "series") == 0) {
    qolva::SeriesPane& series = *app.analysisWindow().seriesPane();
    series.preparePlan(qolva::SeriesSetting::VoltageKV, {60.0, 80.0, 100.0, 120.0}, 100000000);
    series.runButton->click();
    return endDuring(
        "series", [&] { return series.running(); }, [&] { return series.progressBar->value(); });
  }
  app.simulationWindow().photonsPerRunBox->setText(QStringLiteral("1000"));
  app.simulationWindow().slowBox->setChecked(true);
  // Press "END" a little after the run has started, when it is inside a slow-mode pause.
  QTimer::singleShot(300, [&] {
    std::printf("pressing END after %llu photons\n",
                static_cast<unsigned long long>(app.simulation().counters.incident));
    std::fflush(stdout);
    app.simulationWindow().endButton->click();
  });
  app.simulationWindow().startButton->click();
  std::printf("run finished\n");
  return 2;
}
