#include "export/sql_rows.h"

#include <algorithm>

#include "base/text.h"
#include "render/value_text.h"
#include "tabledef/definition_file.h"
#include "tabledef/sql_text.h"

namespace tavrin {

namespace {

// Between two rows of a statement: the only raw newline in it.
constexpr std::string_view kRowSeparator = ",\n";

// The bytes of `rows` (the rows of a statement, without its head) that a
// statement of `size` bytes takes after a separator while it stays within
// its size: whole rows, all of them or none.
size_t fittingRows(size_t size, std::string_view rows) {
  size += kRowSeparator.size();
  if (size >= kInsertStatementBytes) return 0;
  const size_t room = kInsertStatementBytes - size;
  if (rows.size() <= room) return rows.size();
  // The rows that fit end where a separator begins.
  const size_t newline = rows.rfind('\n', room + 1);
  if (newline == std::string_view::npos || newline < kRowSeparator.size()) return 0;
  return newline + 1 - kRowSeparator.size();
}

}  // namespace

SqlInsertWriter::SqlInsertWriter(const std::string& table, const std::vector<std::string>& names,
                                 std::vector<size_t> columns, TimeZone zone)
    : columns_(std::move(columns)), zone_(std::move(zone)) {
  prefix_ = "INSERT INTO " + quoteIdentifier(table) + " (";
  for (size_t i = 0; i < names.size(); ++i) prefix_ += (i ? ", " : "") + quoteIdentifier(names[i]);
  prefix_ += ") VALUES ";
}

Status SqlInsertWriter::checkNames() const {
  if (Status one = checkStatement(prefix_ + "(NULL)", StatementKind::Plain); !one) {
    return one.failure().prefixed("the table's names cannot go into an INSERT statement: ");
  }
  return Ok{};
}

std::string SqlInsertWriter::preamble() const {
  // As the server's own dumps do: a 0 in an AUTO_INCREMENT column stays 0,
  // and values the server kept (zero dates, the empty ENUM value) go back in
  // even where the session's mode is strict.
  std::string text = "SET NAMES utf8mb4;\nSET sql_mode = 'NO_AUTO_VALUE_ON_ZERO';\n";
  const std::string offset = zone_.fixedOffsetText();
  // The zone's name comes from the command line or the environment: as a literal it stays in its comment.
  if (offset.empty()) return text + "-- TIMESTAMP values are in the time zone " + quotedLiteral(shownUtf8(zone_.name())) + "\n";
  return text + "SET time_zone = '" + offset + "';\n";
}

bool SqlInsertWriter::addRow(std::string& out, const DecodedRow& row, const ValueDecoder& decoder) {
  const size_t before = statement_.size();
  statement_ += before ? kRowSeparator : prefix_;
  bool whole = true;
  statement_.push_back('(');
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i) statement_ += ", ";
    const size_t column = columns_[i];
    if (!appendSqlLiteral(statement_, row.values[column], decoder.format(column), zone_)) {
      statement_ += "NULL";
      whole = false;
    }
  }
  statement_.push_back(')');
  // A row that takes the statement past its size begins the next one.
  if (before && statement_.size() > kInsertStatementBytes) {
    const std::string moved = statement_.substr(before + kRowSeparator.size());
    statement_.resize(before);
    finish(out);
    statement_ += prefix_;
    statement_ += moved;
  }
  return whole;
}

void SqlInsertWriter::finish(std::string& out) {
  if (statement_.empty()) return;
  statement_ += kStatementEnd;
  // A full statement is handed over whole rather than copied; the next one
  // gets room for its size at once.
  if (out.empty()) {
    out.swap(statement_);
    statement_.clear();
    statement_.reserve(kInsertStatementBytes + 2);
  } else {
    out += statement_;
    statement_.clear();
  }
}

uint64_t StatementFiller::moveRows(std::string& next) {
  const size_t head = writer_.prefix().size();
  const std::string_view rows = std::string_view(next).substr(head);
  const size_t end = fittingRows(held_.size(), rows);
  if (end == 0) return 0;
  const std::string_view moved = rows.substr(0, end);
  held_ += kRowSeparator;
  held_ += moved;
  const uint64_t count = 1 + uint64_t(std::count(moved.begin(), moved.end(), '\n'));
  if (end == rows.size()) {
    next.clear();
  } else {
    next.erase(head, end + kRowSeparator.size());
  }
  return count;
}

bool StatementFiller::add(std::string statement, uint64_t rows) {
  if (!held_.empty()) {
    const uint64_t moved = moveRows(statement);
    heldRows_ += moved;
    rows -= moved;
    if (statement.empty()) return true;
    if (!finish()) return false;
  }
  held_ = std::move(statement);
  heldRows_ = rows;
  return true;
}

bool StatementFiller::finish() {
  if (held_.empty()) return true;
  const bool taken = emit_(held_, heldRows_);
  held_.clear();
  heldRows_ = 0;
  return taken;
}

void StatementStream::add(std::string_view text) {
  // A statement's end follows its names, which are not looked into.
  const size_t head = writer_.prefix().size();
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(kStatementEnd, std::min(at + head, text.size()));
    if (end == std::string_view::npos) end = text.size();
    addStatement(text.substr(at, end - at));
    at = end + kStatementEnd.size();
  }
}

void StatementStream::addStatement(std::string_view statement) {
  const std::string_view rows = statement.substr(std::min(writer_.prefix().size(), statement.size()));
  const size_t fit = open_ ? fittingRows(open_, rows) : 0;
  if (fit) {
    write_(kRowSeparator);
    write_(rows.substr(0, fit));
    open_ += kRowSeparator.size() + fit;
    if (fit == rows.size()) return;
  }
  finish();
  if (fit) {
    const std::string_view rest = rows.substr(fit + kRowSeparator.size());
    write_(writer_.prefix());
    write_(rest);
    open_ = writer_.prefix().size() + rest.size();
  } else {
    write_(statement);
    open_ = statement.size();
  }
}

void StatementStream::finish() {
  if (open_) write_(kStatementEnd);
  open_ = 0;
}

}  // namespace tavrin
