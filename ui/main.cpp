// tavrin-repair: the desktop window.
//   tavrin-repair [FOLDER]                       opens FOLDER at start
//   tavrin-repair --version                      prints the version
//   tavrin-repair --help                         prints the usage
//   tavrin-repair --screenshot FILE.png [--table NAME] [--size WxH]
//                 [--definitions FILE.sql] [FOLDER]
//       draws the window, after the scan (with the definitions of FILE.sql)
//       and the first page of the table NAME (else the first table), into
//       FILE.png and ends

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "session/scan_settings.h"
#include "session/texts.h"
#include "tabledef/collation_catalogue.h"
#include "ui/looks.h"
#include "ui/main_window.h"
#include "ui/program_files.h"
#include "ui/screenshot.h"
#include "ui/single_instance.h"
#include "ui/splash.h"
#include "ui/window_texts.h"

namespace {

constexpr const char* kUsage =
    "usage: tavrin-repair [FOLDER] | tavrin-repair --version | tavrin-repair --help |\n"
    "       tavrin-repair --screenshot FILE.png [--table NAME] [--size WxH] [--definitions FILE.sql] [FOLDER]\n";
constexpr const char* kNoDisplay =
    "tavrin-repair: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
    "on a terminal, use tavrin-recover\n";

struct Arguments {
  QString screenshot;
  QString table;      // the table the screenshot shows
  QString definitions;  // the CREATE TABLE statements its scan is given
  QSize size{1280, 800};  // of the window in the screenshot
  QString folder;
  bool ok = true;
};

// "1280x800" as a size; an invalid size when it is not one.
QSize sizeOf(const QString& text) {
  const QStringList parts = text.split('x');
  if (parts.size() != 2) return {};
  return {parts[0].toInt(), parts[1].toInt()};
}

Arguments parse(const QStringList& args) {
  Arguments a;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == "--screenshot" && i + 1 < args.size()) {
      a.screenshot = args[++i];
    } else if (args[i] == "--table" && i + 1 < args.size()) {
      a.table = args[++i];
    } else if (args[i] == "--definitions" && i + 1 < args.size()) {
      a.definitions = args[++i];
    } else if (args[i] == "--size" && i + 1 < args.size()) {
      a.size = sizeOf(args[++i]);
      a.ok = a.ok && a.size.isValid() && !a.size.isEmpty();
    } else if (args[i].startsWith("-") || !a.folder.isEmpty()) {
      a.ok = false;
    } else {
      a.folder = args[i];
    }
  }
  return a;
}

// Qt draws on X11 or Wayland unless told otherwise (QT_QPA_PLATFORM or
// -platform); with neither display it would abort with a core dump.
bool displayMissing(int argc, char** argv) {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return false;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-platform" || arg == "--platform") return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the application object, which needs a display.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("tavrin-repair %s\n", TAVRIN_VERSION);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (displayMissing(argc, argv)) {
    std::fputs(kNoDisplay, stderr);
    return 1;
  }
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Tavrin");
  QApplication::setApplicationName("tavrin-repair");
  QApplication::setApplicationVersion(TAVRIN_VERSION);
  const Arguments args = parse(QApplication::arguments());
  if (!args.ok || (args.screenshot.isEmpty() && !(args.table.isEmpty() && args.definitions.isEmpty()))) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const bool screenshot = !args.screenshot.isEmpty();
  tavrin::ui::SingleInstance instance("tavrin-repair-" + qEnvironmentVariable("USER", "user"));
  if (!screenshot && !instance.claim()) {
    QMessageBox::information(nullptr, tavrin::ui::texts::text(tavrin::texts::kCaption),
                             tavrin::ui::texts::text(tavrin::ui::texts::kAnotherInstance));
    return 0;
  }
  tavrin::ui::applyLook(tavrin::ui::savedLook());
  const tavrin::CatalogueChoice catalogue =
      tavrin::findCatalogue(tavrin::ui::catalogueFolders());
  tavrin::ui::MainWindow window(catalogue.catalogue);
  if (!args.folder.isEmpty()) {
    tavrin::ScanSettings settings = tavrin::initialScanSettings();
    settings.databasePath = args.folder.toStdString();
    settings.definitionsPath = args.definitions.toStdString();
    window.presetSettings(settings);
    QTimer::singleShot(0, &window, [&window] { window.open(); });
  }
  if (screenshot) {
    window.answerMessagesWith([](const std::string&) { return tavrin::MessageAnswer::No; });
    window.resize(args.size);
    window.show();
    tavrin::ui::takeScreenshotWhenLoaded(window, args.screenshot, !args.folder.isEmpty(), args.table.toStdString());
  } else {
    window.showAsLastTime();
    tavrin::ui::showSplash(&window);
  }
  return app.exec();
}
