/*
 * Builds the default scan settings from the environment and checks the settings a user proposes.
 * initialScanSettings takes the temporary folder from TMPDIR and the log folder from the XDG state
 * folder. When that folder can't be used, it falls back to the desktop folder, then the home
 * folder, then the current folder. checkScanSettings tests the database, temporary and log paths
 * in a fixed order and gives either the first problem found or the accepted settings. logFileName
 * names the log file of one scan from a local time.
 */
#include "session/scan_settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/output_file.h"
#include "base/path.h"
#include "session/scan.h"
#include "session/texts.h"

namespace tavrin {

namespace {

// An unset or empty HOME gives an empty string, which the callers below take to mean there is no
// home folder.
std::string home() {
  const char* h = std::getenv("HOME");
  return h && *h ? h : "";
}

// Falls back to "." when the current folder can't be read, so a failure still yields a usable
// relative path.
std::string currentFolder() {
  std::error_code ec;
  const std::string current = std::filesystem::current_path(ec).string();
  return ec ? "." : current;
}

// XDG_DESKTOP_DIR from the user's user-dirs.dirs ("$HOME/Desktop"), else the
// home folder, else (without a home) the current folder.
std::string desktopFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME wins when it is set and non-empty; otherwise ~/.config is used, or nothing at
  // all when there is no home.
  const std::string configFolder = config && *config ? config : home().empty() ? "" : home() + "/.config";
  // With no config folder the stream gets an empty name and opens nothing, so the loop below reads
  // no lines.
  std::ifstream in(configFolder.empty() ? "" : configFolder + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DESKTOP_DIR=\"";
    // Only lines of the form XDG_DESKTOP_DIR="..." count; an empty line fails the prefix test
    // first, so back() is never reached on it.
    if (line.rfind(key, 0) != 0 || line.back() != '"') continue;
    // The value is what lies between the key's opening quote and the closing quote.
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // A leading $HOME is replaced by the home folder: "$HOME/Desktop" keeps "/Desktop" after its
    // first five characters and becomes home + "/Desktop".
    if (value.rfind("$HOME", 0) == 0) value = home() + value.substr(5);
    // A named folder that doesn't exist is passed over, and the next matching line is tried.
    if (isDirectory(value)) return stripTrailingSeparators(value);
  }
  if (!home().empty() && isDirectory(home())) return stripTrailingSeparators(home());
  return currentFolder();
}

// Where a desktop program keeps its logs: $XDG_STATE_HOME/tavrin (by default
// ~/.local/state/tavrin), made when missing; else the desktop folder.
std::string logsFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const std::string stateFolder = state && *state ? state : home().empty() ? "" : home() + "/.local/state";
  if (!stateFolder.empty()) {
    const std::string folder = stripTrailingSeparators(stateFolder) + "/tavrin";
    std::error_code ec;
    // Errors from creation are ignored; the directory test that follows decides whether the folder
    // is used.
    std::filesystem::create_directories(folder, ec);
    if (isDirectory(folder)) return folder;
  }
  return desktopFolder();
}

}  // namespace

ScanSettings initialScanSettings() {
  ScanSettings s;
  const char* tmp = std::getenv("TMPDIR");
  // An unset or empty TMPDIR gives /tmp; after stripping, one '/' is appended.
  s.temporaryPath = stripTrailingSeparators(tmp && *tmp ? tmp : "/tmp") + "/";
  s.logFolder = logsFolder();
  return s;
}

// Each test returns at the first failure, so problem names only that one and settings stays
// default-constructed. The temporary and log paths may name either a folder or a regular file.
SettingsCheck checkScanSettings(const ScanSettings& proposed) {
  SettingsCheck check;
  if (!isDirectory(proposed.databasePath)) {
    check.problem = texts::kInvalidDatabasePath;
    return check;
  }
  if (!isDatabaseOrDataFolder(proposed.databasePath)) {
    check.problem = texts::kInvalidDatabaseFolder;
    return check;
  }
  if (proposed.temporaryPath.empty() || (!isDirectory(proposed.temporaryPath) && !isRegularFile(proposed.temporaryPath))) {
    check.problem = texts::kInvalidTemporaryPath;
    return check;
  }
  if (proposed.logFolder.empty() || (!isDirectory(proposed.logFolder) && !isRegularFile(proposed.logFolder))) {
    check.problem = texts::kInvalidLogPath;
    return check;
  }
  // The tool only ever reads the folder it recovers from.
  if (liesWithin(joinPath(proposed.logFolder, "log"), proposed.databasePath)) {
    check.problem = texts::kLogInDatabaseFolder;
    return check;
  }
  // Only the three paths lose their trailing separators; definitionsPath is kept as given.
  check.settings = {stripTrailingSeparators(proposed.databasePath), stripTrailingSeparators(proposed.temporaryPath),
                    stripTrailingSeparators(proposed.logFolder), proposed.definitionsPath};
  return check;
}

// Fields run day, month, year, hour, minute, second, without zero padding: a time of 9:05:07 ends
// the name in "9-5-7.txt". localtime_r counts months from 0 and years from 1900, hence the +1 and
// the +1900.
std::string logFileName(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  return std::string(texts::kLogNamePrefix) + std::to_string(t.tm_mday) + "-" + std::to_string(t.tm_mon + 1) + "-" +
         std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_hour) + "-" + std::to_string(t.tm_min) + "-" +
         std::to_string(t.tm_sec) + ".txt";
}

}  // namespace tavrin
