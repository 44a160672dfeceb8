/*
 * Helpers the commands call in a set order: load the collation catalogue, open the folder into a
 * Recovery (looking for lost tables when asked), then write its warnings, notes and passed-over
 * files to stderr. The progress helpers act only when progressShown() holds. The password helper
 * tries a file, the environment and the terminal, in that order.
 */
#include "cli/command_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include <termios.h>
#include <unistd.h>

#include "base/file.h"
#include "base/path.h"
#include "base/text.h"
#include "cli/progress_line.h"
#include "session/texts.h"

namespace tavrin::cli {

CollationCatalogue loadCatalogue(const std::string& executableFolder, std::ostream& err) {
  std::vector<std::string> folders = programDataFolders(executableFolder);
  // The current folder goes first, so a catalogue there wins over the program's data folders.
  folders.insert(folders.begin(), ".");
  CatalogueChoice choice = findCatalogue(folders);
  // Each warning from the search goes to stderr, and the command goes on with whatever catalogue
  // was chosen.
  for (const std::string& warning : choice.warnings) err << kProgram << ": warning: " << warning << '\n';
  return std::move(choice.catalogue);
}

Result<std::unique_ptr<Recovery>> openFolder(const Invocation& a, const CollationCatalogue& catalogue,
                                             std::ostream& err) {
  SourceOptions options;
  if (a.has("--ibdata")) options.ibdata = a.option("--ibdata");
  if (a.has("--definitions")) options.definitions = a.option("--definitions");
  options.definitionsFirst = a.has("--definitions-first");
  auto recovery = Recovery::open(a.arguments[0], catalogue, options);
  // Only the second argument can name the lost database. A failed open is returned unchanged, and
  // a failed search replaces a successful open.
  if (recovery && a.arguments.size() > 1 && a.arguments[1] == kLostDatabase) {
    if (Status looked = lookForLostTables(**recovery, err); !looked) return looked.failure();
  }
  return recovery;
}

Status lookForLostTables(Recovery& recovery, std::ostream& err) {
  auto found = recovery.findLostTables(terminalProgress(err));
  // The failure is prefixed with the lost database's name so stderr says which step failed.
  if (!found) return found.failure().prefixed(std::string(kLostDatabase) + ": ");
  return Ok{};
}

CarveProgress terminalProgress(std::ostream& err) {
  // With no progress line, an empty callable is returned.
  if (!progressShown()) return {};
  // Shared, so every copy of the returned callable draws on the same line with the same clock.
  auto line = std::make_shared<ProgressLine>(err);
  return [line](uint64_t done, uint64_t total) {
    // At or past the end, the line is cleared instead of drawn.
    if (done >= total) {
      line->clear();
      return;
    }
    // Sizes are shown in whole MiB by shifting 20 bits: 150 MiB done of 600 MiB reads "150 of 600
    // MiB (25%)".
    line->show(std::string(kProgram) + ": scanned " + groupedDigits(done >> 20) + " of " + groupedDigits(total >> 20) +
               " MiB (" + std::to_string(total ? done * 100 / total : 100) + "%)" +
               commaParts({rateText(done >> 20, line->seconds(), "MiB"), timeLeftText(done, total, line->seconds())}));
  };
}

std::optional<uint64_t> bytesToReadShown(Recovery& recovery, const std::vector<NodeTarget>& objects) {
  // Bounds the time bytesToRead may spend sizing the tables.
  constexpr auto kSizingBudget = std::chrono::seconds(1);
  if (!progressShown()) return std::nullopt;
  return recovery.bytesToRead(objects, kSizingBudget);
}

void warnOf(Recovery& recovery, std::ostream& err) {
  for (const std::string& warning : recovery.takeWarnings()) {
    err << kProgram << ": warning: " << printable(warning) << '\n';
  }
}

Status checkDefinitionsOptions(const Invocation& a) {
  if (a.has(kDefinitionsFirst) && !a.has(kDefinitions)) return damaged(kDefinitionsFirst + " needs " + kDefinitions);
  return Ok{};
}

void noteDefinedBy(const Recovery& recovery, const NodeTarget& table, std::ostream& err) {
  const std::string by = recovery.definedBy(table);
  // Nothing is written for a table defined by its own files.
  if (by.empty()) return;
  const std::string name = recovery.databaseOf(table) + "." + recovery.nameOf(table);
  err << kProgram << ": note: " << printable(name) << texts::kReadBy << printable(by) << '\n';
}

void warnPassedOver(const Recovery& recovery, std::ostream& err) {
  for (const PassedOver& p : recovery.passedOver()) {
    err << kProgram << ": warning: " << printable(p.path + texts::kPassedOver + p.reason) << '\n';
  }
}

namespace {

// Asks for the password on the terminal with echo off.
std::string promptedPassword() {
  // The prompt goes to stderr, so stdout carries only the command's output.
  std::fputs("Password: ", stderr);
  std::fflush(stderr);
  termios saved{};
  // tcgetattr fails when stdin is not a terminal; the echo is then left alone.
  const bool terminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    // Only the ECHO bit is cleared; TCSAFLUSH also drops input that was typed but not yet read.
    quiet.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  // The saved settings are restored after the line is read, whatever the line held.
  if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // The typed Enter was not echoed, so the newline is written here.
  std::fputs("\n", stderr);
  return password;
}

}  // namespace

Result<std::string> serverPassword(const Invocation& a) {
  if (a.has("--password-file")) {
    // At most 4096 bytes are read. The password is the text up to the first newline, or the whole
    // text when there is none.
    auto bytes = readSmallFile(a.options.at("--password-file"), 4096);
    if (!bytes) return bytes.failure().prefixed("--password-file: ");
    const std::string text(bytes->begin(), bytes->end());
    return text.substr(0, text.find('\n'));
  }
  // The environment variable is used only when no --password-file is given.
  if (const char* password = std::getenv("TAVRIN_PASSWORD")) return std::string(password);
  // With no file, no variable and no terminal, the password is empty.
  if (::isatty(STDIN_FILENO)) return promptedPassword();
  return std::string();
}

}  // namespace tavrin::cli
