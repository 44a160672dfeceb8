/*
 * Opens connections to a MariaDB or MySQL server through the C client library, and runs
 * statements, single-value queries and LOAD DATA LOCAL INFILE on them. connectMariadb opens with
 * local infile allowed, then MariadbConnection's constructor installs the infile callbacks and
 * reads @@local_infile to set takesLoadData. It then runs the session statements. loadData points
 * the callbacks at the caller's block source for the length of one execute, then compares the
 * server's affected rows with the rows handed over.
 */
#include "export/mariadb_link.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <mysql.h>

#include "export/sql_script.h"

namespace tavrin {

namespace {

constexpr unsigned kConnectTimeoutSeconds = 10;

using Handle = std::unique_ptr<MYSQL, decltype(&mysql_close)>;

// With `localInfile`, the connection may run LOAD DATA LOCAL INFILE; its
// data then comes only from the handler the connection sets, never a file.
Result<Handle> openConnection(const ServerAddress& address, bool localInfile = false) {
  Handle connection(mysql_init(nullptr), &mysql_close);
  if (!connection) return ioFailure("the client library cannot make a connection");
  // The options are set before mysql_real_connect, which is where they take effect.
  mysql_options(connection.get(), MYSQL_OPT_CONNECT_TIMEOUT, &kConnectTimeoutSeconds);
  const unsigned int infile = localInfile ? 1 : 0;
  mysql_options(connection.get(), MYSQL_OPT_LOCAL_INFILE, &infile);
  mysql_options(connection.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // A port that is not a number reads as 0, which makes the client library use its default port.
  const unsigned port = unsigned(std::strtoul(address.port.c_str(), nullptr, 10));
  if (!mysql_real_connect(connection.get(), address.server.c_str(), address.user.c_str(), address.password.c_str(),
                          nullptr, port, address.socket.empty() ? nullptr : address.socket.c_str(), 0)) {
    // For error numbers it knows, connectionFailureText adds where the connection was tried and
    // what to check to the library's text.
    return ioFailure(connectionFailureText(address, mysql_errno(connection.get()), mysql_error(connection.get())));
  }
  return connection;
}

class MariadbConnection : public ServerConnection {
 public:
  explicit MariadbConnection(Handle handle) : handle_(std::move(handle)) {
    // Whatever file the server names, it gets the data of the load under
    // way, or nothing: no file of this computer is ever read for it.
    mysql_set_local_infile_handler(handle_.get(), &MariadbConnection::openData, &MariadbConnection::readData,
                                   &MariadbConnection::endData, &MariadbConnection::dataError, this);
    auto on = firstValue("SELECT @@local_infile");
    // Load data is taken only when the query succeeds, gives a non-NULL value, and that value is
    // exactly "1".
    takesLoadData_ = on && *on && **on == "1";
  }

  bool takesLoadData() override { return takesLoadData_; }

  Status loadData(std::string_view statement, const NextBlock& next) override {
    // The state is reset on each load; next_ is cleared after execute, so readData called outside
    // a load ends the data at once.
    next_ = &next;
    block_.clear();
    read_ = 0;
    given_ = 0;
    const Status loaded = execute(statement);  // proven one statement first, as every other
    next_ = nullptr;
    if (!loaded) return loaded;
    const uint64_t taken = mysql_affected_rows(handle_.get());
    // E.g. with 1000 rows given and 998 affected, the load fails and names both counts, plus the
    // server's info text when it has one.
    if (taken == given_) return Ok{};
    const char* info = mysql_info(handle_.get());
    return ioFailure("the server took " + std::to_string(taken) + " of " + std::to_string(given_) + " rows" +
                     (info ? std::string(" (") + info + ")" : "") + "; a row that repeats a unique key is skipped");
  }

  Result<std::optional<std::string>> firstValue(std::string_view query) override {
    if (mysql_real_query(handle_.get(), query.data(), query.size()) != 0) return serverFailure();
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> rows(mysql_store_result(handle_.get()),
                                                                  &mysql_free_result);
    if (!rows) {
      if (mysql_errno(handle_.get()) != 0) return serverFailure();
      return std::optional<std::string>();
    }
    MYSQL_ROW row = mysql_fetch_row(rows.get());
    // No row, no field or a NULL value all give an empty optional; the value is copied with its
    // length, so zero bytes inside it are kept.
    if (!row || mysql_num_fields(rows.get()) == 0 || !row[0]) return std::optional<std::string>();
    const unsigned long* lengths = mysql_fetch_lengths(rows.get());
    return std::optional<std::string>(std::string(row[0], lengths[0]));
  }

 protected:
  Status send(std::string_view statement, StatementKind) override {
    if (mysql_real_query(handle_.get(), statement.data(), statement.size()) != 0) return serverFailure();
    // A statement that gives rows is not expected; its rows are dropped.
    if (MYSQL_RES* rows = mysql_store_result(handle_.get())) mysql_free_result(rows);
    return Ok{};
  }

 private:
  static int openData(void** state, const char*, void* connection) {
    *state = connection;
    return 0;
  }
  static int readData(void* state, char* buffer, unsigned int size) {
    auto* self = static_cast<MariadbConnection*>(state);
    // The loop skips blocks that come back empty, and each block taken adds its rows to given_;
    // returning 0 tells the library the data has ended.
    while (self->read_ == self->block_.size()) {
      uint64_t rows = 0;
      if (!self->next_ || !(*self->next_)(self->block_, rows)) return 0;  // the end of the "file"
      self->read_ = 0;
      self->given_ += rows;
    }
    // A block larger than the library's buffer is given over several calls, read_ marking how far
    // it has gone.
    const size_t n = std::min<size_t>(size, self->block_.size() - self->read_);
    std::memcpy(buffer, self->block_.data() + self->read_, n);
    self->read_ += n;
    return int(n);
  }
  static void endData(void*) {}
  static int dataError(void*, char* message, unsigned int size) {
    std::snprintf(message, size, "the rows could not be handed to the server");
    return 2000;  // CR_UNKNOWN_ERROR
  }

  Failure serverFailure() { return ioFailure(mysql_error(handle_.get())); }
  Handle handle_;
  bool takesLoadData_ = false;
  const NextBlock* next_ = nullptr;  // where the load under way takes its data
  std::string block_;
  size_t read_ = 0;
  uint64_t given_ = 0;  // rows of the load under way handed to the server
};

}  // namespace

Status testMariadbConnection(const ServerAddress& address) {
  // Opened without local infile; the handle closes the connection when it goes out of scope.
  auto connection = openConnection(address);
  if (!connection) return connection.failure();
  return Ok{};
}

Result<std::unique_ptr<ServerConnection>> connectMariadb(const ServerAddress& address) {
  auto handle = openConnection(address, true);
  if (!handle) return handle.failure();
  auto connection = std::make_unique<MariadbConnection>(std::move(*handle));
  for (const std::string& statement : saveSessionStatements()) {
    // The first session statement that fails returns its failure, and the connection closes as its
    // pointer is destroyed.
    if (Status set = connection->execute(statement, StatementKind::Plain); !set) return set.failure();
  }
  return std::unique_ptr<ServerConnection>(std::move(connection));
}

}  // namespace tavrin
