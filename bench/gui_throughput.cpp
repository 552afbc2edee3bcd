// Photons per second with the real windows, the longest wait for a click during a run (how soon
// "END" can act), and resident memory before and after a long run. Run it on a real display
// (scripts/gui-throughput starts one under Xvfb).
// With a third argument, "quality" or "receptor", the analysis window is open on that pane, to
// show what its live updates cost the run. With "study", the analysis window's fast study follows
// PHOTONS instead, and its photons per second, its cores and the longest a click waits meanwhile
// are given.
//   qolva-gui-throughput [PHOTONS] [LONG_RUN_PHOTONS] [quality|receptor|study]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <string>

#include "analysis/analysis_window.h"
#include "analysis/receptor_pane.h"
#include "app/qolva_app.h"
#include "physics/data_file.h"

namespace {

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QString photons = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("10000");
  const QString longRun = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("100000");
  qolva::DataFileResult data = qolva::readDataFile(QOLVA_SOURCE_DATA);
  if (!data.ok()) {
    std::fprintf(stderr, "%s\n", data.error.c_str());
    return 3;
  }
  qolva::QolvaApp app(std::move(data.tables), qolva::ClockTime{0, 0});
  app.start();
  app.settingsWindow().okButton->click();
  const QString pane = argc > 3 ? QString::fromLatin1(argv[3]) : QString();
  if (pane == QLatin1String("quality") || pane == QLatin1String("receptor")) {
    app.showAnalysis();
    if (pane == QLatin1String("receptor")) {
      app.analysisWindow().tabs().setCurrentWidget(app.analysisWindow().receptorPane());
    }
    std::printf("analysis window open on the %s pane\n", pane.toLatin1().constData());
  }
  QApplication::processEvents();

  // A zero-interval timer fires once per pass of the event pump; the longest gap between two
  // firings is the longest a click has to wait during the run.
  QElapsedTimer sinceLast;
  qint64 longestGapNs = 0;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    longestGapNs = std::max(longestGapNs, sinceLast.nsecsElapsed());
    sinceLast.restart();
  });

  if (pane == QLatin1String("study")) {
    qolva::AnalysisWindow& window = app.analysisWindow();
    app.showAnalysis();
    QApplication::processEvents();
    window.studyPhotonsBox->setText(photons);
    // A timer of 5 ms stands for a click: the longest gap between its firings is the longest a
    // click waits while the study's threads take every core.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestGapNs = std::max(longestGapNs, sinceLast.nsecsElapsed());
      sinceLast.restart();
    });
    QEventLoop loop;
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
      if (!window.studyRunning()) loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    sinceLast.start();
    tick.start(5);
    done.start(20);
    window.studyButton->click();
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf(
        "fast study of %s photons in %.2f s (to the panes' update): %.0f photons per "
        "second\n",
        photons.toLatin1().constData(), seconds, photons.toDouble() / seconds);
    std::printf("status line: %s\n", window.status().toUtf8().constData());
    std::printf("longest gap between 5 ms ticks during the study: %.1f ms\n", longestGapNs / 1e6);
    return 0;
  }

  auto runOf = [&](const QString& count) {
    app.simulationWindow().photonsPerRunBox->setText(count);
    QElapsedTimer clock;
    clock.start();
    sinceLast.start();
    probe.start(0);
    app.simulationWindow().startButton->click();
    probe.stop();
    return clock.nsecsElapsed() / 1e9;
  };

  const double seconds = runOf(photons);
  std::printf("%s photons in %.2f s: %.0f photons per second\n", photons.toLatin1().constData(),
              seconds, photons.toDouble() / seconds);
  std::printf("longest wait for a click during the run: %.1f ms\n", longestGapNs / 1e6);

  const long before = residentKiB();
  const double longSeconds = runOf(longRun);
  const long after = residentKiB();
  std::printf("%s more photons in %.1f s; resident memory %ld KiB before, %ld KiB after\n",
              longRun.toLatin1().constData(), longSeconds, before, after);
  return 0;
}
