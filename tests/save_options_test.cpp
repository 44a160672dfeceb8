// The save options dialog driven without a window, with a connection test
// that answers as it is told.

#include <gtest/gtest.h>

#include "export/server_link.h"
#include "session/save_options.h"
#include "session/texts.h"

namespace tavrin {
namespace {

// Records what the controller shows, says and asks, and answers a folder question from
// folderAnswer.
class ScriptedUi : public SaveOptionsUi {
 public:
  void showFields(const SaveDialogFields& f) override { shown = f; }
  void message(const std::string& text) override { messages.push_back(text); }
  std::optional<std::string> chooseFolder(const std::string& title) override {
    titles.push_back(title);
    return folderAnswer;
  }
  // Only the last close is kept.
  void close(bool accepted) override { closed = accepted ? 1 : 0; }

  SaveDialogFields shown;
  std::vector<std::string> messages, titles;
  std::optional<std::string> folderAnswer;
  int closed = -1;  // -1 open, 0 cancelled, 1 OK
};

struct Dialog {
  ScriptedUi ui;
  Status answer = Ok{};
  std::vector<ServerAddress> tested;
  // ui, answer and tested are declared before controller, so they are built before it and
  // destroyed after it; the test callback records each address and returns answer as it is at the
  // time of the call.
  SaveOptionsController controller{ui, [this](const ServerAddress& a) {
                                      tested.push_back(a);
                                      return answer;
                                    }};
  // show fills the fields that the tests read from ui.shown.
  Dialog() { controller.show(); }
};

TEST(SaveOptions, StartsWithTheLocalServerUntested) {
  Dialog d;
  EXPECT_TRUE(d.ui.shown.serverMode);
  EXPECT_EQ(d.ui.shown.server.server, "localhost");
  EXPECT_EQ(d.ui.shown.server.port, "3306");
  EXPECT_EQ(d.ui.shown.server.user, "root");
  EXPECT_EQ(d.ui.shown.server.password, "");
  // Nothing counts as chosen until OK has succeeded.
  EXPECT_FALSE(d.controller.settings().exportForm());
}

TEST(SaveOptions, OkTestsFirstAndClosesOnceTheServerAnswers) {
  Dialog d;  // an empty password is the server's to refuse, not the dialog's
  // OK runs the connection test itself, says that it succeeded and only then closes with the
  // settings.
  d.controller.ok();
  ASSERT_EQ(d.tested.size(), 1u);
  EXPECT_EQ(d.ui.messages, std::vector<std::string>{texts::kConnectionSuccessful});
  EXPECT_EQ(d.ui.closed, 1);
  EXPECT_TRUE(d.controller.settings().saveInDatabase);
  EXPECT_EQ(d.controller.settings().server.user, "root");
  EXPECT_TRUE(d.controller.settings().exportForm());
}

TEST(SaveOptions, AFailedTestOrAnEditTakesBackAnEarlierSuccess) {
  Dialog d;
  EXPECT_TRUE(d.controller.testConnection());
  d.answer = ioFailure("Access denied for user 'root'@'localhost' (using password: YES)");
  // A failed test after a successful one leaves the dialog untested again.
  EXPECT_FALSE(d.controller.testConnection());
  d.controller.ok();  // tests again, and fails again
  EXPECT_EQ(d.ui.messages.back(), texts::kTestConnectionUnsuccessful);
  // The server's reason is said first, then the general failure text.
  EXPECT_EQ(d.ui.messages[d.ui.messages.size() - 2], "Access denied for user 'root'@'localhost' (using password: YES)");
  EXPECT_EQ(d.ui.closed, -1);
  // The settings are not recorded while the test fails.
  EXPECT_FALSE(d.controller.settings().saveInDatabase);

  d.answer = Ok{};
  EXPECT_TRUE(d.controller.testConnection());
  ServerAddress other = d.controller.fields().server;
  other.server = "db1";
  // An edit also takes back the success of the test just before, so OK tests the new address.
  d.controller.editServer(other);
  d.controller.ok();  // the edited address is tested before it is recorded
  EXPECT_EQ(d.tested.back().server, "db1");
  EXPECT_EQ(d.controller.settings().server.server, "db1");
  EXPECT_EQ(d.ui.closed, 1);
}

TEST(SaveOptions, FieldsTheTestNeeds) {
  // Each case lacks or spoils one field; a port is refused when empty, not all digits, or too
  // large as with 70000.
  const std::pair<ServerAddress, const char*> cases[] = {
      {{"", "3306", "", "root", ""}, texts::kEnterServerName},
      {{"localhost", "3306", "", "", ""}, texts::kEnterUserName},
      {{"localhost", "", "", "root", ""}, texts::kEnterPortNumber},
      {{"localhost", "33x6", "", "root", ""}, texts::kEnterPortNumber},
      {{"localhost", "70000", "", "root", ""}, texts::kEnterPortNumber},
  };
  for (const auto& [address, message] : cases) {
    Dialog d;
    d.controller.editServer(address);
    EXPECT_FALSE(d.controller.testConnection());
    EXPECT_EQ(d.ui.messages, std::vector<std::string>{message});
    // A field found wrong stops the test before the server is tried.
    EXPECT_TRUE(d.tested.empty());
  }
}

TEST(SaveOptions, ScriptMode) {
  Dialog d;
  d.controller.chooseScriptMode();
  EXPECT_FALSE(d.ui.shown.serverMode);
  d.controller.ok();
  // OK in script mode without a folder asks for one and leaves the dialog open.
  EXPECT_EQ(d.ui.messages, std::vector<std::string>{texts::kSelectDestinationFolder});
  EXPECT_EQ(d.ui.closed, -1);
  d.ui.folderAnswer = "/srv/out";
  d.controller.browseFolder();
  EXPECT_EQ(d.ui.titles, std::vector<std::string>{texts::kChooseFolder});
  EXPECT_EQ(d.ui.shown.folder, "/srv/out");
  d.ui.folderAnswer.reset();
  d.controller.browseFolder();  // a cancelled choice empties the folder
  EXPECT_EQ(d.ui.shown.folder, "");
  // A typed folder that does not exist is refused on OK, like an empty one.
  d.controller.editFolder("/no/such/folder");  // typed, and not there
  d.controller.ok();
  EXPECT_EQ(d.ui.messages.back(), texts::kSelectDestinationFolder);
  EXPECT_EQ(d.ui.closed, -1);
  // A typed folder that exists is accepted without browsing.
  d.controller.editFolder("/tmp");  // typed
  d.controller.ok();
  EXPECT_EQ(d.ui.closed, 1);
  EXPECT_EQ(d.controller.settings().folder, "/tmp");
  EXPECT_TRUE(d.controller.settings().saveAsScript);
  EXPECT_FALSE(d.controller.settings().saveInDatabase);
}

// A failed connection says where it was tried and what to check.
TEST(SaveOptions, ConnectionFailuresSayWhatToCheck) {
  ServerAddress local{"localhost", "3306", "", "root", ""};
  ServerAddress remote{"db.example", "3307", "", "app", "pw"};
  struct Case {
    const ServerAddress& address;
    unsigned error;
    std::vector<std::string> said;
  };
  // Each case pairs an address and an error number with parts that the text must hold.
  const Case cases[] = {
      {local, 2002, {"the socket the client library knows", "127.0.0.1", "port 3306"}},
      {remote, 2003, {"port 3307 of db.example", "bind-address"}},
      {remote, 2005, {"db.example is not known"}},
      {remote, 1045, {"refused the user app", "password"}},
      {local, 1698, {"unix_socket"}},
      {remote, 2013, {"port 3307 of db.example closed the connection"}},
  };
  for (const Case& c : cases) {
    const std::string text = connectionFailureText(c.address, c.error, "client text");
    // The text starts with the client's own text, then ". " and the advice.
    EXPECT_EQ(text.rfind("client text. ", 0), 0u) << text;
    for (const std::string& part : c.said) EXPECT_NE(text.find(part), std::string::npos) << c.error << ": " << text;
  }
  // For this number no advice is added: the text is the client's text alone.
  EXPECT_EQ(connectionFailureText(remote, 1040, "Too many connections"), "Too many connections");
}

}  // namespace
}  // namespace tavrin
