// qolva: the settings window and the simulation window.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/qolva_app.h"
#include "physics/data_file.h"
#include "physics/data_location.h"

namespace {

constexpr int kNoDisplay = 1;
constexpr int kDataRefused = 3;

QtMessageHandler toolkitHandler = nullptr;

// The toolkit ends the process with an abort when it cannot reach the window system; say so in one
// line instead.
void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "qolva: cannot open the windows: %s\n", message.toLocal8Bit().constData());
    std::_Exit(kNoDisplay);
  }
  if (toolkitHandler != nullptr) toolkitHandler(type, context, message);
}

bool displayExpected() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0' && std::strncmp(platform, "xcb", 3) != 0 &&
      std::strncmp(platform, "wayland", 7) != 0) {
    return true;  // offscreen, vnc and the like need no display server
  }
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
  if (!displayExpected()) {
    std::fprintf(
        stderr,
        "qolva: no display to open the windows on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
    return kNoDisplay;
  }
  toolkitHandler = qInstallMessageHandler(messageHandler);
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Qolva"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/qolva/qolva.svg")));

  // The generator's warm-up comes from the clock at start-up, before the data file is read: a slow
  // read that crosses a second must not change the photons.
  const qolva::ClockTime clock = qolva::localClockTime();
  qolva::DataFileResult data = qolva::readInstalledDataFile();
  if (!data.ok()) {
    std::fprintf(stderr, "qolva: %s\n", data.error.c_str());
    // Nobody could answer a message box on the offscreen platform.
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
      QMessageBox::critical(
          nullptr, QStringLiteral("Qolva"),
          QStringLiteral("The data file cannot be read:\n\n") + QString::fromStdString(data.error));
    }
    return kDataRefused;
  }

  qolva::QolvaApp qolva(std::move(data.tables), clock);
  qolva.start();
  return application.exec();
}
