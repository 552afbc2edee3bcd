#pragma once

// What the widget tests share: the program's windows built on the shipped data with a fixed
// clock, and a real click.
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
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

inline QColor pixelAt(const DrawingPanel& panel, double x, double y) {
  const QPointF p = panel.toPixel({x, y});
  return panel.image().pixelColor(static_cast<int>(p.x()), static_cast<int>(p.y()));
}

}  // namespace qolva::test
