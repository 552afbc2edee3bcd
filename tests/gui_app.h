#pragma once

// What the widget tests share: the program's windows built on the shipped data with a fixed
// clock, and a real click.
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/qolva_app.h"
#include "display/drawing_panel.h"
#include "physics/data_file.h"

namespace qolva::test {

inline std::unique_ptr<QolvaApp> makeApp() {
  // The lessons tab keeps a student's work in the data folder: a test's runs write to one of the
  // test's own, never to the user's.
  static QTemporaryDir dataHome;
  if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME"))
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
  DataFileResult data = readDataFile(QOLVA_SOURCE_DATA);
  if (!data.ok()) qFatal("%s", data.error.c_str());
  auto app = std::make_unique<QolvaApp>(std::move(data.tables), ClockTime{0, 0});
  app->endProgram = [] { QFAIL("the program was ended"); };
  app->start();
  return app;
}

inline void click(QPushButton* button) {
  QTest::mouseClick(button, Qt::LeftButton);
}

// Runs `action` from inside the next event pump, as a click during a run would arrive.
inline void duringRun(std::function<void()> action) {
  QTimer::singleShot(0, std::move(action));
}

// Runs `action` once, from inside the event pumps of a run (every `intervalMs`), as soon as
// `ready` holds: a person who presses a button once the counters show enough, however fast the
// machine. `ready` may note what it sees on the way. Keep the watcher while the run goes on; it is
// no longer active once `action` has run, and never runs it again.
[[nodiscard]] inline std::unique_ptr<QTimer> once(std::function<bool()> ready,
                                                  std::function<void()> action,
                                                  int intervalMs = 0) {
  auto watcher = std::make_unique<QTimer>();
  QTimer* timer = watcher.get();
  QObject::connect(timer, &QTimer::timeout,
                   [timer, ready = std::move(ready), action = std::move(action)] {
                     if (!ready()) return;
                     timer->stop();
                     action();
                   });
  watcher->start(intervalMs);
  return watcher;
}

inline QColor pixelAt(const DrawingPanel& panel, double x, double y) {
  const QPointF p = panel.toPixel({x, y});
  return panel.image().pixelColor(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

}  // namespace qolva::test
