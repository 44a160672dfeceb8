/*
 * Keeps the dialog's fields and whether the current server fields passed a connection test; each
 * showing and each server edit clears that flag. OK in script mode closes the dialog only for an
 * existing folder. In server mode, OK records the server only once a test has passed, running the
 * test itself if none has. The settings that callers read are written only by OK.
 */
#include "session/save_options.h"

#include "base/path.h"

#include "session/texts.h"

namespace tavrin {

namespace {

bool isPortNumber(const std::string& port) {
  // The five-digit limit before stoul keeps the conversion from overflowing: "00080" passes as 80,
  // while "0" and "70000" fail the range.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long value = std::stoul(port);
  return value >= 1 && value <= 65535;
}

}  // namespace

SaveOptionsController::SaveOptionsController(SaveOptionsUi& ui, ConnectionTest test)
    : ui_(ui), test_(std::move(test)) {}

SaveDialogFields firstSaveFields() {
  SaveDialogFields fields;
  fields.server.server = "localhost";
  fields.server.port = "3306";
  fields.server.user = "root";
  return fields;
}

void SaveOptionsController::show(const SaveDialogFields& start) {
  fields_ = start;
  testPassed_ = false;
  ui_.showFields(fields_);
}

void SaveOptionsController::chooseServerMode() {
  fields_.serverMode = true;
  ui_.showFields(fields_);
}

void SaveOptionsController::chooseScriptMode() {
  fields_.serverMode = false;
  ui_.showFields(fields_);
}

void SaveOptionsController::editServer(const ServerAddress& server) {
  fields_.server = server;
  testPassed_ = false;
}

void SaveOptionsController::browseFolder() {
  // A cancelled choice empties the folder, as the chooser's result is taken whole.
  fields_.folder = ui_.chooseFolder(texts::kChooseFolder).value_or("");
  ui_.showFields(fields_);
}

std::optional<std::string> SaveOptionsController::missingField() const {
  if (fields_.server.server.empty()) return texts::kEnterServerName;
  if (fields_.server.user.empty()) return texts::kEnterUserName;
  // Server and user are checked before the port, so only the first gap's message is shown.
  if (!isPortNumber(fields_.server.port)) return texts::kEnterPortNumber;
  return std::nullopt;
}

bool SaveOptionsController::testConnection() {
  // Whatever the outcome, a success of an earlier test no longer holds.
  testPassed_ = false;
  if (std::optional<std::string> missing = missingField()) {
    ui_.message(*missing);
    return false;
  }
  const Status connected = test_(fields_.server);
  // On failure, the message is the reason the test gave.
  ui_.message(connected ? texts::kConnectionSuccessful : connected.reason());
  testPassed_ = connected.ok();
  return testPassed_;
}

void SaveOptionsController::recordServer() {
  settings_.saveInDatabase = true;
  settings_.server = fields_.server;
}

void SaveOptionsController::ok() {
  if (!fields_.serverMode) {
    settings_.saveAsScript = true;
    settings_.saveInDatabase = false;
    // A folder that is empty or is not an existing directory keeps the dialog open.
    if (fields_.folder.empty() || !isDirectory(fields_.folder)) {
      ui_.message(texts::kSelectDestinationFolder);
      return;
    }
    settings_.folder = fields_.folder;
    ui_.close(true);
    return;
  }
  settings_.saveAsScript = false;
  // A test that passed with these fields is not repeated.
  if (testPassed_) {
    recordServer();
    ui_.close(true);
    return;
  }
  // An untested address is tested first: the save goes on once it answers,
  // and the dialog stays open when it does not.
  if (testConnection()) {
    recordServer();
    ui_.close(true);
  } else {
    // testConnection has already shown its own message; this one follows it.
    ui_.message(texts::kTestConnectionUnsuccessful);
  }
}

void SaveOptionsController::cancel() { ui_.close(false); }

}  // namespace tavrin
