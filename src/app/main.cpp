// qolva: the settings window and the simulation window.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/font_check.h"
#include "app/language.h"
#include "app/qolva_app.h"
#include "app/refusal_text.h"
#include "app/settings_window.h"
#include "physics/data_file.h"
#include "physics/data_location.h"

namespace {

constexpr int kNoDisplay = 1;
constexpr int kUsageError = 2;
constexpr int kDataRefused = 3;
constexpr int kFontsMissing = 4;

QtMessageHandler toolkitHandler = nullptr;

// Silent unless asked for (QT_LOGGING_RULES="qolva.start.info=true"): one line once the settings
// window is shown and the event loop runs, which is what a script that builds and starts the
// program waits for before it stops it.
Q_LOGGING_CATEGORY(startLog, "qolva.start", QtWarningMsg)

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

// --help, --version, --language, --check-fonts and --teacher, read before any window exists: help
// and version need no display.
struct Options {
  QString language;  // empty: the one chosen last time, else Japanese
  int exitNow = -1;  // >= 0: the program has answered and ends with this status
  bool checkFonts = false;
  bool teacher = false;
};

Options readOptions(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Qolva teaches diagnostic X-ray physics: the spectrum of a tungsten tube, and photons "
      "followed one by one through a water phantom with a bone rod and a lung block.\n\n"
      "In the windows a right click opens the menu: F1 opens the help (a short manual of the "
      "windows, the panes and their figures), F2 the analysis window, whose Lessons tab holds "
      "guided exercises that check the student's answers against the run, Esc stops the run in "
      "progress."));
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  const QCommandLineOption language(
      QStringList{QStringLiteral("language")},
      QStringLiteral("The language of the windows: ja (Japanese, the default) or en (English)."),
      QStringLiteral("ja|en"));
  parser.addOption(language);
  const QCommandLineOption checkFonts(
      QStringList{QStringLiteral("check-fonts")},
      QStringLiteral("Checks, without showing the windows, that every text of the windows is "
                     "drawn in the fonts it is laid out for, names each that is not, and ends "
                     "(status 0 when all are, 4 otherwise)."));
  parser.addOption(checkFonts);
  const QCommandLineOption teacher(
      QStringList{QStringLiteral("teacher")},
      QStringLiteral("Teacher mode of the Lessons tab: the teacher's note of each lesson (with the "
                     "answers), the lesson's file, and buttons that read the lessons again and "
                     "check a lesson file. The line \"teacherMode=true\" in "
                     "~/.config/Qolva/qolva.conf turns it on too. It hides the notes from no "
                     "one who opens the lesson files."));
  parser.addOption(teacher);
  Options options;
  if (!parser.parse(arguments)) {
    std::fprintf(stderr, "qolva: %s\n", parser.errorText().toLocal8Bit().constData());
    options.exitNow = kUsageError;
    return options;
  }
  options.checkFonts = parser.isSet(checkFonts);
  options.teacher = parser.isSet(teacher);
  if (parser.isSet(help)) {
    std::fputs(parser.helpText()
                   .replace(QStringLiteral("<executable_name>"), QStringLiteral("qolva"))
                   .toLocal8Bit()
                   .constData(),
               stdout);
    options.exitNow = 0;
  } else if (parser.isSet(version)) {
    std::printf("qolva %s\n", QOLVA_VERSION);
    options.exitNow = 0;
  } else if (parser.isSet(language)) {
    options.language = parser.value(language);
    if (options.language != QLatin1String("ja") && options.language != QLatin1String("en")) {
      std::fprintf(stderr, "qolva: --language expects ja or en, not \"%s\"\n",
                   options.language.toLocal8Bit().constData());
      options.exitNow = kUsageError;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("qolva"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QOLVA_VERSION));
  QCoreApplication::setOrganizationName(QStringLiteral("Qolva"));
  // The menu entry the windows belong to, for the desktops that group windows by it (Wayland's
  // app_id); on X11 their WM_CLASS, "qolva", is the entry's StartupWMClass.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.qolva.Qolva"));
  const Options options = readOptions(argc, argv);
  if (options.exitNow >= 0) return options.exitNow;
  // The font check lays the windows out without showing them, so it needs no display.
  if (options.checkFonts && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  if (!displayExpected()) {
    std::fprintf(
        stderr,
        "qolva: no display to open the windows on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
    return kNoDisplay;
  }
  toolkitHandler = qInstallMessageHandler(messageHandler);
  QApplication application(argc, argv);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/qolva/qolva.svg")));
  const QString fontWarning = qolva::missingJapaneseFontWarning(qolva::japaneseGlyphsInstalled());
  if (!fontWarning.isEmpty()) std::fprintf(stderr, "%s\n", fontWarning.toLocal8Bit().constData());

  // The generator's warm-up comes from the clock at start-up, before the data file is read: a slow
  // read that crosses a second must not change the photons.
  const qolva::ClockTime clock = qolva::localClockTime();
  const QString language =
      options.language.isEmpty() ? qolva::QolvaApp::savedLanguage() : options.language;
  // Already here, so that a refused data file is announced in the windows' language.
  qolva::useLanguage(language);
  qolva::DataFileResult data = qolva::readInstalledDataFile();
  if (!data.ok()) {
    std::fprintf(stderr, "qolva: %s\n", data.error.c_str());
    // Nobody could answer a message box on the offscreen platform.
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
      QMessageBox::critical(nullptr, QStringLiteral("Qolva"),
                            qolva::dataFileRefusalText(data.error));
    }
    return kDataRefused;
  }

  // On a small screen (a projector's 1280 x 720, a laptop's 1366 x 768) the windows are built
  // smaller, so that the row of "Start", "Clear", "Reset" and "END" stays on it.
  qolva::QolvaApp::fitWindowsToScreen();
  qolva::QolvaApp qolva(std::move(data.tables), clock);
  qolva.setLanguage(language, false);
  qolva.setTeacherMode(options.teacher || qolva::QolvaApp::savedTeacherMode());
  if (options.checkFonts) return qolva::reportWindowFonts(qolva, stdout) == 0 ? 0 : kFontsMissing;
  qolva.start();
  QTimer::singleShot(0, &application, [&qolva, teacher = options.teacher] {
    if (!qolva.settingsWindow().isVisible()) return;
    const bool on = teacher || qolva::QolvaApp::savedTeacherMode();
    qCInfo(startLog, "the settings window is shown; teacher mode is %s", on ? "on" : "off");
  });
  // Nobody would read it on the offscreen platform, and the tests start the program there.
  if (QGuiApplication::platformName() != QStringLiteral("offscreen")) qolva.showFirstStartHint();
  return application.exec();
}
