#pragma once
// Where recovered objects are saved when they go into a server, and the one
// operation the tool needs of a client library to test that it can.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "export/statement_target.h"

namespace tavrin {

struct ServerAddress {
  std::string server;    // host name or address; "localhost" goes through the socket
  std::string port;      // as typed; a number from 1 to 65535
  std::string socket;    // a Unix socket path, or empty for the client library's default
  std::string user;
  std::string password;  // may be empty: the server decides
};

// Opens a connection to the address and closes it again; the failure's
// reason is the server's or the client library's own text.
using ConnectionTest = std::function<Status(const ServerAddress&)>;

// A failed connection's text: the client library's own (`clientText`, of
// its error number `error`), and for the failures a person can act on,
// where the connection was tried and what to check.
std::string connectionFailureText(const ServerAddress& address, unsigned error, const std::string& clientText);

}  // namespace tavrin

namespace tavrin {

// An open connection to a server, with the save's session settings applied.
class ServerConnection : public StatementTarget {
 public:
  // The first value of the first row a query gives; nothing when it gives
  // no row or the value is NULL.
  virtual Result<std::optional<std::string>> firstValue(std::string_view query) = 0;
  // Whether rows may go by LOAD DATA LOCAL INFILE (the server's local_infile is on).
  virtual bool takesLoadData() { return false; }
  // Runs `statement`, a LOAD DATA LOCAL INFILE, with the blocks `next`
  // gives (false at the end; each with its rows) as the file the server asks
  // for; no file is ever read for it. The server skips a row it cannot take
  // where an INSERT would fail: fewer rows taken than given is a failure.
  using NextBlock = std::function<bool(std::string& block, uint64_t& rows)>;
  virtual Status loadData(std::string_view statement, const NextBlock& next);
};

using ServerConnector = std::function<Result<std::unique_ptr<ServerConnection>>(const ServerAddress&)>;

}  // namespace tavrin
