/*
 * Turns a failed connection's client error number into the client library's text plus a hint
 * naming where the connection was tried and what to check. Numbers without a hint give the client
 * text unchanged. ServerConnection's default loadData refuses; a connection that can load data
 * overrides it.
 */
#include "export/server_link.h"

namespace tavrin {

namespace {

// The client library's and the server's error numbers that a person can act on.
constexpr unsigned kNoSocket = 2002;          // CR_CONNECTION_ERROR
constexpr unsigned kNoServerAtPort = 2003;    // CR_CONN_HOST_ERROR
constexpr unsigned kUnknownHost = 2005;       // CR_UNKNOWN_HOST
constexpr unsigned kGoneAway = 2006;          // CR_SERVER_GONE_ERROR
constexpr unsigned kLostConnection = 2013;    // CR_SERVER_LOST
constexpr unsigned kAccessDenied = 1045;      // ER_ACCESS_DENIED_ERROR
constexpr unsigned kAccessDeniedNoPassword = 1698;  // ER_ACCESS_DENIED_NO_PASSWORD_ERROR

bool throughSocket(const ServerAddress& a) { return a.server == "localhost"; }

std::string whereTried(const ServerAddress& a) {
  // E.g. server "db1" with port "3307" gives "port 3307 of db1".
  if (!throughSocket(a)) return "port " + a.port + " of " + a.server;
  return a.socket.empty() ? "the socket the client library knows (localhost goes through a socket, not a port)"
                          : "the socket " + a.socket;
}

}  // namespace

std::string connectionFailureText(const ServerAddress& address, unsigned error, const std::string& clientText) {
  std::string what;
  switch (error) {
    case kNoSocket:
    case kNoServerAtPort:
      what = "No server answered at " + whereTried(address) + ". Check that the server runs" +
             (throughSocket(address) ? " and where its socket is (its socket setting); or give the server as "
                                       "127.0.0.1 to connect through port " + address.port + "."
                                     : ", listens on that port (its port and bind-address settings), and that no "
                                       "firewall is in between.");
      break;
    case kUnknownHost:
      what = "The name " + address.server + " is not known here. Check the server's name or give its address.";
      break;
    case kAccessDenied:
      what = "The server refused the user " + address.user +
             ". Check the user and password, and that the user may connect from this computer.";
      break;
    case kAccessDeniedNoPassword:
      what = "The user " + address.user +
             " signs in by the system account (unix_socket), not by a password. Run as that system user, or give "
             "a user with a password.";
      break;
    case kGoneAway:
    case kLostConnection:
      what = "The server at " + whereTried(address) + " closed the connection. Its error log says why.";
      break;
    // Errors without a hint return the client text alone, without the ". " joiner.
    default: return clientText;
  }
  // E.g. an access-denied error gives the library's text, ". ", then the hint naming the user.
  return clientText + ". " + what;
}

Status ServerConnection::loadData(std::string_view, const NextBlock&) {
  // Callers check takesLoadData first, and this failure is what a connection without LOAD DATA
  // support returns if loadData is called anyway.
  return unsupported("this connection does not take LOAD DATA LOCAL INFILE");
}

}  // namespace tavrin
