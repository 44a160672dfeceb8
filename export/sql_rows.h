#pragma once
// Rows as SQL INSERT statements that give them back to a server, several
// rows to a statement while it stays below a size every server accepts,
// one row to a line (a literal never holds a raw newline):
//   INSERT INTO `t` (`a`, `b`) VALUES (1, 'x'),
//   (2, 'y');

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "render/time_zone.h"
#include "render/value.h"
#include "render/value_decoder.h"

namespace tavrin {

// What ends each statement.
inline constexpr std::string_view kStatementEnd = ";\n";

// Statements hold rows up to this size (without the terminator); a row
// longer than it stands alone. As the server's own dumps, a little under
// 1 MiB: a server's max_allowed_packet is 16 MiB unless set lower. Fewer,
// fuller statements load faster.
inline constexpr size_t kInsertStatementBytes = 1000 << 10;

class SqlInsertWriter {
 public:
  // `columns` index the table's columns: those a row gives, named by `names`.
  SqlInsertWriter(const std::string& table, const std::vector<std::string>& names, std::vector<size_t> columns,
                  TimeZone zone);

  // Whether the statements' names, which come from the files, keep every
  // statement one statement for the server and its client.
  Status checkNames() const;
  // The statements that set the session's character set, SQL mode and the
  // zone of the TIMESTAMP literals (a comment names a zone a server may not
  // know by name).
  std::string preamble() const;
  // Adds one row; a statement that is full is appended to `out`. A value
  // kept apart that could not be read has no literal: it is written NULL,
  // and false returned.
  bool addRow(std::string& out, const DecodedRow& row, const ValueDecoder& decoder);
  // Appends the statement of the rows not yet written.
  void finish(std::string& out);
  // What each statement starts with: INSERT INTO ... VALUES.
  std::string_view prefix() const { return prefix_; }

 private:
  std::string prefix_;  // INSERT INTO ... VALUES
  std::vector<size_t> columns_;
  TimeZone zone_;
  std::string statement_;  // the rows of the statement being filled
};

// Hands on statements made apart (a table read in pieces ends one where a
// piece ends) each filled with the rows at the start of the next while they
// fit: as full as one writer would have made them.
class StatementFiller {
 public:
  // Takes a full statement, without its end, and its rows; false stops the filling.
  using Emit = std::function<bool(std::string_view statement, uint64_t rows)>;
  StatementFiller(const SqlInsertWriter& writer, Emit emit) : writer_(writer), emit_(std::move(emit)) {}

  // A statement of the writer, without its end; false when one handed on was refused.
  bool add(std::string statement, uint64_t rows);
  // Hands on the statement held back; false when it was refused.
  bool finish();

 private:
  // Moves rows from the start of `next` to the end of the statement held
  // while they fit; `next` keeps the rest, empty when it gave them all.
  // Returns the rows moved.
  uint64_t moveRows(std::string& next);

  const SqlInsertWriter& writer_;
  Emit emit_;
  // The statement held back to take rows of the next.
  std::string held_;
  uint64_t heldRows_ = 0;
};

// Writes statements made apart as one stream of statements, each filled
// with the rows at the start of the next while they fit. Nothing is held
// back or copied: what is written are parts of the text given.
class StatementStream {
 public:
  StatementStream(const SqlInsertWriter& writer, std::function<void(std::string_view)> write)
      : writer_(writer), write_(std::move(write)) {}

  // Whole statements of the writer, each ended by kStatementEnd.
  void add(std::string_view text);
  // Ends the statement still open.
  void finish();

 private:
  void addStatement(std::string_view statement);

  const SqlInsertWriter& writer_;
  std::function<void(std::string_view)> write_;
  size_t open_ = 0;  // bytes of the statement written and not yet ended
};

}  // namespace tavrin
