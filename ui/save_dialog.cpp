/*
 * The save dialog only draws and reports; a controller built with it and the connection test
 * decides. Each edit or click is forwarded to that controller, which calls back showFields,
 * message, chooseFolder and close. ask fills the fields remembered in QSettings and runs the
 * dialog modally. On OK it stores the fields and returns the controller's settings.
 */
#include "ui/save_dialog.h"

#include <QFileDialog>
#include <QSettings>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "session/texts.h"
#include "ui/window_texts.h"

namespace tavrin::ui {

namespace {

// The fields of the save before, as the settings keep them; never its password.
constexpr const char* kSaveMode = "SaveMode";
constexpr const char* kSaveServer = "SaveServer";
constexpr const char* kSavePort = "SavePort";
constexpr const char* kSaveSocket = "SaveSocket";
constexpr const char* kSaveUser = "SaveUser";
// Also the start of chooseFolder's browse, which rewrites it as soon as a folder is picked.
constexpr const char* kScriptFolder = "ScriptFolder";

// Starts from firstSaveFields and overwrites only the keys present, so an unset key keeps its
// first value. The mode is server unless the stored text is exactly "script".
SaveDialogFields rememberedFields() {
  SaveDialogFields fields = firstSaveFields();
  QSettings stored;
  const auto take = [&](const char* key, std::string& field) {
    if (stored.contains(key)) field = stored.value(key).toString().toStdString();
  };
  fields.serverMode = stored.value(kSaveMode, "server").toString() != "script";
  take(kSaveServer, fields.server.server);
  take(kSavePort, fields.server.port);
  take(kSaveSocket, fields.server.socket);
  take(kSaveUser, fields.server.user);
  take(kScriptFolder, fields.folder);
  return fields;
}

// Writes only the fields of the chosen mode; those of the other mode keep what was stored before.
// The password is never written.
void remember(const SaveDialogFields& fields) {
  QSettings stored;
  stored.setValue(kSaveMode, fields.serverMode ? "server" : "script");
  if (fields.serverMode) {
    stored.setValue(kSaveServer, QString::fromStdString(fields.server.server));
    stored.setValue(kSavePort, QString::fromStdString(fields.server.port));
    stored.setValue(kSaveSocket, QString::fromStdString(fields.server.socket));
    stored.setValue(kSaveUser, QString::fromStdString(fields.server.user));
  } else {
    stored.setValue(kScriptFolder, QString::fromStdString(fields.folder));
  }
}

}  // namespace

SaveDialog::SaveDialog(ConnectionTest test, MessageHook message, QWidget* parent)
    : QDialog(parent), controller_(*this, std::move(test)), messageHook_(std::move(message)) {
  setWindowTitle(texts::text(::tavrin::texts::kSaveDialogTitle));
  auto* column = new QVBoxLayout(this);
  auto* intro = new QLabel(texts::text(::tavrin::texts::kChooseSavingMode), this);
  intro->setWordWrap(true);
  column->addWidget(intro);

  serverMode_ = new QRadioButton("Save in database", this);
  column->addWidget(serverMode_);
  auto* serverBox = new QWidget(this);
  auto* serverForm = new QFormLayout(serverBox);
  // The 24-pixel left margin sets the server fields under their radio button, as the folder row
  // below does.
  serverForm->setContentsMargins(24, 0, 0, 0);
  server_ = new QLineEdit(serverBox);
  port_ = new QLineEdit(serverBox);
  socket_ = new QLineEdit(serverBox);
  socket_->setPlaceholderText("the client library's default");
  user_ = new QLineEdit(serverBox);
  password_ = new QLineEdit(serverBox);
  password_->setEchoMode(QLineEdit::Password);
  serverForm->addRow("Server:", server_);
  serverForm->addRow("Port:", port_);
  serverForm->addRow("Socket:", socket_);
  serverForm->addRow("User:", user_);
  serverForm->addRow("Password:", password_);
  test_ = new QPushButton("Test Connection", serverBox);
  test_->setToolTip("Test connection");
  serverForm->addRow(QString(), test_);
  column->addWidget(serverBox);

  scriptMode_ = new QRadioButton("Save as Script", this);
  column->addWidget(scriptMode_);
  auto* folderRow = new QHBoxLayout;
  folderRow->setContentsMargins(24, 0, 0, 0);
  folderRow->addWidget(new QLabel("Saving Folder:", this));
  folder_ = new QLineEdit(this);
  folder_->setPlaceholderText("a folder to write DATABASE.sql into");
  browse_ = new QPushButton("...", this);
  browse_->setFixedWidth(36);
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(browse_);
  column->addLayout(folderRow);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = new QPushButton("OK", this);
  ok_->setToolTip("OK");
  // As the default button, OK is pressed by Enter in any field.
  ok_->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setToolTip("Cancel");
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  column->addLayout(buttons);
  setMinimumWidth(460);

  // clicked fires only for the user, not for setChecked, so showFields does not feed back into the
  // controller.
  connect(serverMode_, &QRadioButton::clicked, this, [this] { controller_.chooseServerMode(); });
  connect(scriptMode_, &QRadioButton::clicked, this, [this] { controller_.chooseScriptMode(); });
  for (QLineEdit* edit : {server_, port_, socket_, user_, password_}) {
    // textEdited also skips setText, and every edit in any of the five fields sends the whole
    // typed address, password included.
    connect(edit, &QLineEdit::textEdited, this, [this] { controller_.editServer(typedAddress()); });
  }
  connect(test_, &QPushButton::clicked, this, [this] { controller_.testConnection(); });
  connect(browse_, &QPushButton::clicked, this, [this] { controller_.browseFolder(); });
  connect(folder_, &QLineEdit::textEdited, this, [this](const QString& typed) { controller_.editFolder(typed.toStdString()); });
  connect(ok_, &QPushButton::clicked, this, [this] { controller_.ok(); });
  connect(cancel, &QPushButton::clicked, this, [this] { controller_.cancel(); });
}

std::optional<SaveSettings> SaveDialog::ask() {
  // The controller shows the remembered fields before exec, so the dialog opens filled.
  controller_.show(rememberedFields());
  if (exec() != QDialog::Accepted) return std::nullopt;
  // Fields are remembered only when the dialog was accepted.
  remember(controller_.fields());
  return controller_.settings();
}

ServerAddress SaveDialog::typedAddress() const {
  ServerAddress a;
  a.server = server_->text().toStdString();
  a.port = port_->text().toStdString();
  a.socket = socket_->text().toStdString();
  a.user = user_->text().toStdString();
  a.password = password_->text().toStdString();
  return a;
}

void SaveDialog::showFields(const SaveDialogFields& fields) {
  serverMode_->setChecked(fields.serverMode);
  scriptMode_->setChecked(!fields.serverMode);
  server_->setText(QString::fromStdString(fields.server.server));
  port_->setText(QString::fromStdString(fields.server.port));
  socket_->setText(QString::fromStdString(fields.server.socket));
  user_->setText(QString::fromStdString(fields.server.user));
  password_->setText(QString::fromStdString(fields.server.password));
  folder_->setText(QString::fromStdString(fields.folder));
  // Test and the server fields are usable only in server mode; the folder and its browse button
  // only in script mode.
  for (QWidget* w : std::initializer_list<QWidget*>{server_, port_, socket_, user_, password_, test_}) {
    w->setEnabled(fields.serverMode);
  }
  folder_->setEnabled(!fields.serverMode);
  browse_->setEnabled(!fields.serverMode);
}

void SaveDialog::message(const std::string& text) {
  // A set hook takes the message instead of the message box.
  if (messageHook_) {
    messageHook_(text);
    return;
  }
  QMessageBox::information(this, texts::text(::tavrin::texts::kCaption), texts::text(text));
}

std::optional<std::string> SaveDialog::chooseFolder(const std::string& title) {
  // answerFolder_ answers without the folder dialog and leaves the settings untouched.
  if (answerFolder_) return answerFolder_();
  // The browse starts in the folder chosen last.
  QSettings stored;
  const QString chosen = QFileDialog::getExistingDirectory(this, QString::fromStdString(title),
                                                           stored.value(kScriptFolder).toString());
  // An empty answer is the dialog's cancel.
  if (chosen.isEmpty()) return std::nullopt;
  stored.setValue(kScriptFolder, chosen);
  return chosen.toStdString();
}

// The result given to done is what exec in ask returns.
void SaveDialog::close(bool accepted) { done(accepted ? QDialog::Accepted : QDialog::Rejected); }

}  // namespace tavrin::ui
