// Starts the program's windows offscreen, starts a slow run and presses "END" from inside one of
// its pauses. The program must end at once, with status 0; "run finished" means it did not.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "app/qolva_app.h"
#include "physics/data_file.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  qolva::DataFileResult data = qolva::readDataFile(QOLVA_SOURCE_DATA);
  if (!data.ok()) return 3;
  qolva::QolvaApp app(std::move(data.tables), qolva::ClockTime{0, 0});
  app.start();
  app.settingsWindow().okButton->click();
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
