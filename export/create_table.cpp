/*
 * Builds the text of a CREATE TABLE statement from a parsed table definition, in the form the
 * server itself writes it. createTableStatement bundles the definition, collation catalogue, time
 * zone and per-key block sizes into one Context that every clause builder reads. definitionLines
 * then produces the inner lines in a fixed order: visible columns, shown keys, the system-time
 * period, foreign keys, then CHECK constraints. tableOptions produces the trailing ENGINE and
 * option text. Every builder returns a Result, and the first failure abandons the whole statement;
 * each piece of SQL taken from the definition passes through sqlPiece before it is written.
 */
#include "export/create_table.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/text.h"
#include "render/value_decoder.h"
#include "render/value_text.h"
#include "tabledef/charset.h"
#include "tabledef/definition_file.h"
#include "tabledef/sql_text.h"
#include "tabledef/field_layout.h"
#include "tabledef/type_text.h"

namespace tavrin {

namespace {

// What every clause of the statement reads.
struct Context {
  const TableDefinition& table;
  const CollationCatalogue& catalogue;
  const TimeZone& zone;
  // Indexed by key number; a key past the end of this vector uses the block size stored in its own
  // definition (see keyOptions).
  const std::vector<uint16_t>& keyBlockSizes;
};

// Prefixes the column's name so that a failure says which column it came from.
Failure ofColumn(const ColumnDefinition& c, const std::string& what) { return damaged("column " + c.name + ": " + what); }

// A piece of SQL from the definition (an expression, the partitioning),
// proven to stay inside its place in the statement.
Result<std::string> sqlPiece(const std::string& text, const std::string& what) {
  // The failure names `what` and adds the checker's reason, for example "the partitioning is not
  // one piece of SQL: ...".
  if (Status kept = checkFragment(text); !kept) return damaged(what + " is not one piece of SQL: " + kept.reason());
  return text;
}

// ---- Columns: type and character set

bool hasCharset(const ColumnDefinition& c) {
  // A column with a named data type, or one in the binary collation, never shows a character set;
  // among the rest, only the string, ENUM, SET and BLOB/TEXT codes listed below can.
  if (!c.dataTypeName.empty() || c.charsetId == kBinaryCollation) return false;
  switch (c.fieldType) {
    case FieldType::String:
    case FieldType::Varchar:
    case FieldType::VarString:
    case FieldType::Enum:
    case FieldType::Set:
    case FieldType::TinyBlob:
    case FieldType::Blob:
    case FieldType::MediumBlob:
    case FieldType::LongBlob: return true;
    default: return false;
  }
}

// A column of another collation than the table's names both its character
// set and its collation; one of the table's names neither.
Result<std::string> charsetClause(const ColumnDefinition& c, const Context& x) {
  // An id of 0 means no collation was recorded, so nothing is written, the same as for a column
  // that shares the table's collation.
  if (!hasCharset(c) || c.charsetId == x.table.tableCharsetId || c.charsetId == 0) return std::string();
  const CollationEntry* entry = x.catalogue.find(c.charsetId);
  if (!entry) return ofColumn(c, "unknown collation " + std::to_string(c.charsetId));
  return " CHARACTER SET " + entry->name1 + " COLLATE " + entry->name2;
}

Result<std::string> typeClause(const ColumnDefinition& c, const Context& x) {
  // serverTypeText gives an empty string for a type code it does not know, and that becomes a
  // failure naming the numeric code.
  const std::string type = serverTypeText(c, x.table.tableCharsetId, x.catalogue);
  if (type.empty()) return ofColumn(c, "unknown type code " + std::to_string(int(c.fieldType)));
  // The data type name is written into the statement as it stands, so a name that isPlainName
  // rejects fails the column instead of being emitted.
  if (!c.dataTypeName.empty() && !isPlainName(c.dataTypeName)) return ofColumn(c, "the name of its data type is damaged");
  auto charset = charsetClause(c, x);
  if (!charset) return charset.failure();
  return type + *charset;
}

// ---- Columns: defaults

// Whether the expression has a space outside its quotes and parentheses:
// an operator (or CASE) joins terms there.
bool hasTopLevelSpace(std::string_view e) {
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < e.size(); ++i) {
    const char ch = e[i];
    // Inside single quotes a backslash skips the next character, so \' does not end the quote;
    // inside backticks or double quotes only the same quote character ends it.
    if (quote) {
      if (ch == '\\' && quote == '\'') ++i;
      else if (ch == quote) quote = 0;
    } else if (ch == '\'' || ch == '`' || ch == '"') {
      quote = ch;
    } else if (ch == '(' || ch == ')') {
      depth += ch == '(' ? 1 : -1;
    } else if (ch == ' ' && depth == 0) {
      return true;
    }
  }
  return false;
}

// The server writes an expression default in parentheses unless it is a
// literal, a column or a function call; operators, signs, CASE, CAST and the
// calls that give a truth value take them.
bool defaultNeedsParentheses(std::string_view e) {
  static constexpr std::string_view kParenthesized[] = {"cast(", "json_valid(", "json_contains(",
                                                        "json_contains_path(", "json_exists(", "!", "~"};
  // An empty expression gets no parentheses, and any expression with a space at the top level
  // always gets them.
  if (e.empty() || hasTopLevelSpace(e)) return !e.empty();
  // A leading minus followed by a digit or a dot is a negative literal and stays bare ("-5",
  // "-.5"); "-x" or a lone "-" is a sign operator and is parenthesized.
  if (e[0] == '-') return e.size() < 2 || !(std::isdigit(static_cast<unsigned char>(e[1])) || e[1] == '.');
  // This catches calls that have no top-level space, such as "cast(a as char)", whose spaces all
  // lie inside its parentheses. The prefixes are lower case, so the match is case-sensitive.
  return std::any_of(std::begin(kParenthesized), std::end(kParenthesized),
                     [&](std::string_view start) { return e.starts_with(start); });
}

std::string currentTimestamp(const ColumnDefinition& c) {
  // Zero fractional digits give "current_timestamp()"; three give "current_timestamp(3)".
  const uint32_t digits = fractionalDigits(c);
  return "current_timestamp(" + (digits ? std::to_string(digits) : std::string()) + ")";
}

std::string bitLiteral(uint64_t bits) {
  std::string digits;
  // The loop runs at least once, so 0 gives b'0'. Each pass puts the lowest bit in front: 5 gives
  // "1", "01", then "101".
  do {
    digits.insert(digits.begin(), char('0' + (bits & 1)));
    bits >>= 1;
  } while (bits);
  return "b'" + digits + "'";
}

// Binary strings go as their bytes where those are UTF-8, as the server
// shows them; other bytes as a hexadecimal literal, which gives them back.
std::string binaryLiteral(ByteView bytes) {
  // Bytes that are not valid UTF-8 become hexadecimal, two digits per byte, high nibble first:
  // bytes 0x00 0xFF give "0x00FF".
  if (isValidUtf8(bytes.chars())) return quotedLiteral(bytes.chars());
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "0x";
  for (size_t i = 0; i < bytes.size(); ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 15]);
  }
  return text;
}

// A default value as the server writes it: numbers and years bare, BIT as
// b'...', everything else quoted, text in the server's own character set.
std::string literalOf(const Value& v, const ColumnFormat& format, const TimeZone& zone) {
  // NULL, BIT, text and binary values are written directly; every other kind is first formatted by
  // appendValueText and then either left bare or quoted.
  switch (v.kind) {
    case ValueKind::Null: return "NULL";
    case ValueKind::Bits: return bitLiteral(v.unsignedInteger);
    // Text is converted with asUtf8mb3 before it is quoted.
    case ValueKind::Text: return quotedLiteral(asUtf8mb3(v.text));
    case ValueKind::Binary: return binaryLiteral(v.stored);
    default: break;
  }
  std::string text;
  appendValueText(text, v, format, TextForm{true, 0, zone});
  // Only the numeric kinds and YEAR stay bare; dates, times and every other formatted kind are
  // quoted.
  const bool bare = v.kind == ValueKind::Signed || v.kind == ValueKind::Unsigned || v.kind == ValueKind::Float ||
                    v.kind == ValueKind::Double || v.kind == ValueKind::Number || v.kind == ValueKind::Year;
  return bare ? text : quotedLiteral(text);
}

// The default record holds the column's whole value: its NULL bit and bytes.
Status checkInRecord(const ColumnDefinition& c, const RecordColumn& p, size_t recordSize) {
  // End of the column's bytes: offset plus width for fixed and bit columns, plus width and limit
  // for VARCHAR; other takes check only their offset.
  uint64_t end = p.offset;
  switch (p.take) {
    case RecordColumn::Take::Fixed:
    case RecordColumn::Take::Bits: end += p.width; break;
    case RecordColumn::Take::Varchar: end += p.width + p.limit; break;
    default: break;
  }
  // A bit column also reads the byte at bitsByte and the byte after it. Example: offset 10, width
  // 4 and a 12-byte record give end 14 > 12, so the column fails.
  if (p.take == RecordColumn::Take::Bits) end = std::max<uint64_t>(end, p.bitsByte + 2);
  // The NULL byte has to be inside the record only when the column has a NULL mask.
  if (end > recordSize || (p.nullMask && p.nullByte >= recordSize)) {
    return ofColumn(c, "the default record (" + std::to_string(recordSize) + " bytes) is too short for its value");
  }
  return Ok{};
}

// The stored default of one column, as text after DEFAULT.
Result<std::string> storedDefault(size_t i, const Context& x, const ValueDecoder& decoder) {
  const ColumnDefinition& c = x.table.columns[i];
  const RecordColumn p = recordColumn(c);
  const ByteView record(x.table.defaultRecord);
  // The bounds check runs before recordValue, so a short default record fails here instead of
  // being read past its end.
  if (Status fits = checkInRecord(c, p, record.size()); !fits) return fits.failure();
  uint8_t bits[8] = {};
  FieldValue stored = recordValue(p, record, bits);
  // When the table marks its defaults as NULL, a nullable column's stored bytes are ignored.
  if (x.table.defaultsAreNull && c.nullable) stored = FieldValue{};
  // A NULL default of a NOT NULL column gives an empty string, and the caller then writes no
  // DEFAULT clause.
  if (stored.isNull) return std::string(c.nullable ? "NULL" : "");
  Value value;
  std::string arena;
  // The decoded Value may point into `arena`, so the arena must live until literalOf has finished
  // with the value.
  decoder.decodeOne(i, stored, value, arena);
  return literalOf(value, decoder.format(i), x.zone);
}

// The text after DEFAULT, or empty where the column has none.
Result<std::string> defaultOf(size_t i, const Context& x, const ValueDecoder& decoder) {
  const ColumnDefinition& c = x.table.columns[i];
  // The order matters: an explicit expression wins over CURRENT_TIMESTAMP, and both win over the
  // no-default, AUTO_INCREMENT and row-version cases. Only after all of these is the default
  // record consulted.
  if (!c.defaultExpression.empty()) {
    auto e = sqlPiece(c.defaultExpression, "column " + c.name + ": its default");
    if (!e) return e;
    // Example: "1 + 2" becomes "(1 + 2)", while "now()" stays as it is.
    return defaultNeedsParentheses(*e) ? "(" + *e + ")" : *e;
  }
  if (c.defaultsToNow()) return currentTimestamp(c);
  if (c.noDefault || c.isAutoIncrement() || x.table.isVersioningColumn(i)) return std::string();
  // BLOB-like columns never take their default from the record; they show NULL when nullable and
  // nothing otherwise.
  if (keptLikeBlob(c.fieldType)) return std::string(c.nullable ? "NULL" : "");
  return storedDefault(i, x, decoder);
}

// ---- Columns: the whole definition

bool isTimestamp(FieldType type) { return type == FieldType::Timestamp || type == FieldType::Timestamp2; }

Result<std::string> generatedClause(const ColumnDefinition& c) {
  auto e = sqlPiece(c.generationExpression, "column " + c.name + ": its expression");
  if (!e) return e;
  // Generated columns get only this clause; columnDefinition writes NULL-ness and defaults only
  // for stored columns.
  std::string text = " GENERATED ALWAYS AS (" + *e + ")" + (c.isVirtual ? " VIRTUAL" : " STORED");
  // Only an invisibility value of 1 is written; any other value adds nothing.
  if (c.invisibility == 1) text += " INVISIBLE";
  return text;
}

// NULL-ness, visibility, the default and what the server sets by itself.
Result<std::string> storedColumnClauses(size_t i, const Context& x, const ValueDecoder& decoder) {
  const ColumnDefinition& c = x.table.columns[i];
  std::string text;
  // The row start and row end columns get their GENERATED clause and no NULL or NOT NULL; among
  // the other nullable columns, only TIMESTAMP says NULL explicitly.
  if (x.table.versioning && i == x.table.versioning->first) text += " GENERATED ALWAYS AS ROW START";
  else if (x.table.versioning && i == x.table.versioning->second) text += " GENERATED ALWAYS AS ROW END";
  else if (!c.nullable) text += " NOT NULL";
  else if (isTimestamp(c.fieldType)) text += " NULL";  // a TIMESTAMP is NOT NULL unless told
  if (c.invisibility == 1) text += " INVISIBLE";
  auto value = defaultOf(i, x, decoder);
  if (!value) return value.failure();
  // An empty default means the column has none, so no DEFAULT keyword is written.
  if (!value->empty()) text += " DEFAULT " + *value;
  if (c.withoutVersioning) text += " WITHOUT SYSTEM VERSIONING";
  if (c.updatesToNow()) text += " ON UPDATE " + currentTimestamp(c);
  if (c.isAutoIncrement()) text += " AUTO_INCREMENT";
  return text;
}

Result<std::string> columnDefinition(size_t i, const Context& x, const ValueDecoder& decoder) {
  const ColumnDefinition& c = x.table.columns[i];
  auto type = typeClause(c, x);
  if (!type) return type.failure();
  std::string text = "  " + quoteIdentifier(c.name) + " " + *type;
  // Chooses one of the two clause sets; COMMENT and CHECK below are added in either case.
  auto clauses = c.isGenerated() ? generatedClause(c) : storedColumnClauses(i, x, decoder);
  if (!clauses) return clauses.failure();
  text += *clauses;
  if (!c.comment.empty()) text += " COMMENT " + quotedLiteral(c.comment);
  if (!c.checkExpression.empty()) {
    auto check = sqlPiece(c.checkExpression, "column " + c.name + ": its CHECK");
    if (!check) return check.failure();
    text += " CHECK (" + *check + ")";
  }
  return text;
}

// ---- Keys

bool isStringKind(FieldType type) {
  // Includes the BLOB-like types, so TEXT and BLOB columns also get a prefix length in keys.
  return type == FieldType::String || type == FieldType::Varchar || type == FieldType::VarString ||
         keptLikeBlob(type);
}

// Bytes of the column a key holds when it holds all of it: BLOB/TEXT keys
// always name a prefix.
uint32_t wholeKeyLength(const ColumnDefinition& c) { return keptLikeBlob(c.fieldType) ? 0 : c.fieldLength; }

Result<std::string> keyPart(const KeyDefinition& key, const KeyPartDefinition& part, const Context& x) {
  // fieldNumber counts from 1; keyDefinition has already checked that it is in range before this
  // is called.
  const ColumnDefinition& c = x.table.columns[part.fieldNumber - 1];
  std::string text = quoteIdentifier(c.name);
  // FULLTEXT and SPATIAL parts never show a prefix length or DESC.
  const bool whole = key.flags & (KeyFlag::Fulltext | KeyFlag::Spatial);
  if (!whole && isStringKind(c.fieldType) && part.length != wholeKeyLength(c)) {
    // Files older than 4.1 name no character set, and count in bytes.
    const bool bytes = c.charsetId == kBinaryCollation || c.charsetId == 0;
    // The stored length is in bytes and is shown in characters. Example: 4 bytes per character and
    // a 40-byte part give "(10)"; the integer division drops any remainder.
    const int32_t width = bytes ? 1 : x.catalogue.maxBytesPerChar(c.charsetId);
    // A width of zero or less means the catalogue does not know the collation, and that would also
    // make the division impossible.
    if (width <= 0) return ofColumn(c, "unknown collation " + std::to_string(c.charsetId));
    text += "(" + std::to_string(part.length / uint32_t(width)) + ")";
  }
  const KeyAlgorithm algorithm = KeyAlgorithm(key.algorithm);
  // DESC is shown only for ordered indexes: not RTREE, and not HASH on the MEMORY engine.
  const bool ordered = !whole && algorithm != KeyAlgorithm::Rtree &&
                       !(algorithm == KeyAlgorithm::Hash && x.table.options.engineName == "MEMORY");
  if (part.isDescending() && ordered) text += " DESC";
  return text;
}

std::string keyKind(const KeyDefinition& key, bool first) {
  // Only the first key can be the primary key; a later key named PRIMARY is shown as an ordinary,
  // unique, full-text or spatial key.
  if (first && key.name == "PRIMARY") return "PRIMARY KEY";
  const std::string name = " " + quoteIdentifier(key.name);
  // Uniqueness is tested first, so a key that is unique and also flagged FULLTEXT or SPATIAL is
  // shown as UNIQUE KEY.
  if (key.isUnique()) return "UNIQUE KEY" + name;
  if (key.flags & KeyFlag::Fulltext) return "FULLTEXT KEY" + name;
  if (key.flags & KeyFlag::Spatial) return "SPATIAL KEY" + name;
  return "KEY" + name;
}

std::string keyOptions(size_t k, const Context& x) {
  const KeyDefinition& key = x.table.keys[k];
  const uint16_t blockSize = k < x.keyBlockSizes.size() ? x.keyBlockSizes[k] : key.blockSize;
  std::string text;
  switch (KeyAlgorithm(key.algorithm)) {
    case KeyAlgorithm::Btree: text += " USING BTREE"; break;
    case KeyAlgorithm::Hash:
    case KeyAlgorithm::LongHash: text += " USING HASH"; break;
    case KeyAlgorithm::Rtree:
      // A SPATIAL key implies RTREE, so the algorithm is named only for non-spatial keys.
      if (!(key.flags & KeyFlag::Spatial)) text += " USING RTREE";
      break;
    default: break;
  }
  // The block size is written only when the key is flagged as having one and it differs from the
  // table's KEY_BLOCK_SIZE.
  if ((key.flags & KeyFlag::HasBlockSize) && blockSize != x.table.options.keyBlockSize) {
    text += " KEY_BLOCK_SIZE=" + std::to_string(blockSize);
  }
  if (key.flags & KeyFlag::HasComment) text += " COMMENT " + quotedLiteral(key.comment);
  if (key.ignored) text += " IGNORED";
  if (!key.parser.empty()) text += " /*!50100 WITH PARSER " + quoteIdentifier(key.parser) + " */ ";
  return text;
}

bool isShownPart(const KeyPartDefinition& part, const Context& x) {
  // A field number out of range counts as shown, and the short-circuit prevents indexing the
  // column list with it; keyDefinition then reports it as damage.
  const bool known = part.fieldNumber != 0 && part.fieldNumber <= x.table.columns.size();
  return !known || !x.table.columns[part.fieldNumber - 1].isSystemHidden();
}

// A key on a column the server adds itself is its own business, but for
// the keys of row versions and of long UNIQUE values.
bool isShownKey(const KeyDefinition& key, const Context& x) {
  // Long-hash keys are always shown, even though their parts may be hidden columns.
  if (key.isLongHash()) return true;
  return std::all_of(key.parts.begin(), key.parts.end(), [&](const KeyPartDefinition& part) {
    // For fieldNumber 0, isShownPart is already true, so the wrapped index is never passed on.
    return isShownPart(part, x) || x.table.isVersioningColumn(part.fieldNumber - 1u);
  });
}

Result<std::string> keyDefinition(size_t k, const Context& x) {
  const KeyDefinition& key = x.table.keys[k];
  std::string parts;
  for (const KeyPartDefinition& part : key.parts) {
    // Checked before isShownPart and keyPart, because both index the column list with this number.
    if (part.fieldNumber == 0 || part.fieldNumber > x.table.columns.size()) {
      return damaged("key " + key.name + " names column " + std::to_string(part.fieldNumber) +
                     ", which the table does not have");
    }
    // Hidden columns are dropped from the part list, while the key itself stays.
    if (!isShownPart(part, x)) continue;
    auto text = keyPart(key, part, x);
    if (!text) return text.failure();
    // Parts are joined by a bare comma, with no space after it.
    parts += (parts.empty() ? "" : ",") + *text;
  }
  return "  " + keyKind(key, k == 0) + " (" + parts + ")" + keyOptions(k, x);
}

// ---- The table

std::string periodClause(const TableDefinition& t) {
  // Callers reach this function only when the table has versioning.
  const ColumnDefinition& start = t.columns[t.versioning->first];
  const ColumnDefinition& end = t.columns[t.versioning->second];
  // A hidden row start column means the period is implicit; the empty result is dropped by
  // definitionLines.
  if (start.isSystemHidden()) return {};
  return "  PERIOD FOR SYSTEM_TIME (" + quoteIdentifier(start.name) + ", " + quoteIdentifier(end.name) + ")";
}

std::string quotedList(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + quoteIdentifier(name);
  return text;
}

// As InnoDB shows it: the referenced table's database only where it is
// another's, and the rules but the default RESTRICT.
std::string foreignKeyLine(const ForeignKeyDefinition& key) {
  std::string text = "  CONSTRAINT " + quoteIdentifier(key.name) + " FOREIGN KEY (" + quotedList(key.columns) +
                     ") REFERENCES ";
  // An empty database name leaves the referenced table unqualified.
  if (!key.referencedDatabase.empty()) text += quoteIdentifier(key.referencedDatabase) + ".";
  text += quoteIdentifier(key.referencedTable) + " (" + quotedList(key.referencedColumns) + ")";
  if (key.onDelete != ForeignRule::Restrict) text += std::string(" ON DELETE ") + foreignRuleName(key.onDelete);
  if (key.onUpdate != ForeignRule::Restrict) text += std::string(" ON UPDATE ") + foreignRuleName(key.onUpdate);
  return text;
}

Result<std::vector<std::string>> definitionLines(const Context& x) {
  // A single decoder serves the defaults of every column.
  const ValueDecoder decoder(x.table, x.catalogue);
  std::vector<std::string> lines;
  for (size_t i = 0; i < x.table.columns.size(); ++i) {
    // System-hidden columns get no line of their own.
    if (x.table.columns[i].isSystemHidden()) continue;
    auto line = columnDefinition(i, x, decoder);
    if (!line) return line.failure();
    lines.push_back(std::move(*line));
  }
  for (size_t k = 0; k < x.table.keys.size(); ++k) {
    if (!isShownKey(x.table.keys[k], x)) continue;
    auto line = keyDefinition(k, x);
    if (!line) return line.failure();
    lines.push_back(std::move(*line));
  }
  if (x.table.versioning) {
    if (std::string period = periodClause(x.table); !period.empty()) lines.push_back(std::move(period));
  }
  for (const ForeignKeyDefinition& key : x.table.foreignKeys) lines.push_back(foreignKeyLine(key));
  for (const CheckConstraint& check : x.table.checks) {
    auto e = sqlPiece(check.expression, "the constraint " + check.name);
    if (!e) return e.failure();
    lines.push_back("  CONSTRAINT " + quoteIdentifier(check.name) + " CHECK (" + *e + ")");
  }
  return lines;
}

// ---- Table options

std::string choice(uint8_t value) { return value == 2 ? "1" : "0"; }

// A sequence's table has no character set of its own to show.
Result<std::string> charsetOption(const TableDefinition& t, const CollationCatalogue& catalogue) {
  // A table charset id of 0, or a sequence table, gives no charset option.
  if (t.tableCharsetId == 0 || t.options.sequence) return std::string();
  const CollationEntry* entry = catalogue.find(t.tableCharsetId);
  if (!entry) return damaged("unknown table collation " + std::to_string(t.tableCharsetId));
  std::string text = " DEFAULT CHARSET=" + entry->name1;
  // The binary collation shows only DEFAULT CHARSET, with no COLLATE.
  if (t.tableCharsetId != kBinaryCollation) text += " COLLATE=" + entry->name2;
  return text;
}

std::string sizeOptions(const TableDefinition& t) {
  const TableOptions& o = t.options;
  std::string text;
  if (o.minRows) text += " MIN_ROWS=" + std::to_string(o.minRows);
  if (o.maxRows) text += " MAX_ROWS=" + std::to_string(o.maxRows);
  if (o.avgRowLength) text += " AVG_ROW_LENGTH=" + std::to_string(o.avgRowLength);
  if (t.createOptions & CreateOption::PackKeys) text += " PACK_KEYS=1";
  if (t.createOptions & CreateOption::NoPackKeys) text += " PACK_KEYS=0";
  if (t.createOptions & CreateOption::StatsPersistent) text += " STATS_PERSISTENT=1";
  if (t.createOptions & CreateOption::NoStatsPersistent) text += " STATS_PERSISTENT=0";
  // A stored value of 1 shows as 1; any other non-zero value shows as 0.
  if (o.statsAutoRecalc) text += std::string(" STATS_AUTO_RECALC=") + (o.statsAutoRecalc == 1 ? "1" : "0");
  if (o.statsSamplePages) text += " STATS_SAMPLE_PAGES=" + std::to_string(o.statsSamplePages);
  return text;
}

// Aria shows whether its pages carry checksums even where the table's
// definition does not say: the server's default then, which is on.
uint8_t pageChecksumShown(const TableOptions& o) {
  // Example: Aria with a pageChecksum of 0 gives 2, which choice turns into PAGE_CHECKSUM=1.
  return o.pageChecksum == 0 && o.engineName == "Aria" ? 2 : o.pageChecksum;
}

std::string storageOptions(const TableDefinition& t) {
  // Indexed by the stored row format; the empty entry at index 0 is never written, because of the
  // test below.
  static constexpr const char* kRowFormats[] = {"", "FIXED", "DYNAMIC", "COMPRESSED", "REDUNDANT", "COMPACT", "PAGE"};
  const TableOptions& o = t.options;
  std::string text;
  if (t.createOptions & CreateOption::Checksum) text += " CHECKSUM=1";
  // choice writes "1" only for the value 2; any other non-zero value writes "0".
  if (const uint8_t pages = pageChecksumShown(o)) text += " PAGE_CHECKSUM=" + choice(pages);
  if (t.createOptions & CreateOption::DelayKeyWrite) text += " DELAY_KEY_WRITE=1";
  if (o.rowFormat) text += std::string(" ROW_FORMAT=") + kRowFormats[o.rowFormat];
  if (o.transactional) text += " TRANSACTIONAL=" + choice(o.transactional);
  if (o.sequence) text += " SEQUENCE=1";
  if (o.keyBlockSize) text += " KEY_BLOCK_SIZE=" + std::to_string(o.keyBlockSize);
  return text;
}

// The engine's own options, each value quoted; those the engine does not
// know stand in a comment, as the server shows them.
std::string engineOptions(const TableOptions& o) {
  static constexpr const char* kInnodbOptions[] = {"page_compressed", "page_compression_level", "encrypted",
                                                   "encryption_key_id"};
  std::string text;
  bool inComment = false;
  for (const EngineOption& option : o.engineOptions) {
    // Option names are compared in lower case, and only InnoDB has options it knows; under any
    // other engine, every option goes into the comment.
    const bool known = o.engineName == "InnoDB" && std::any_of(std::begin(kInnodbOptions), std::end(kInnodbOptions),
                                                               [&](const char* n) { return asciiLower(option.name) == n; });
    if (known == inComment) text += known ? " */" : " /*";
    inComment = !known;
    text.append(" ").append(quoteIdentifier(option.name)).append("=").append(quotedLiteral(option.value));
  }
  // A run of unknown options at the end is closed here.
  return inComment ? text + " */" : text;
}

Result<std::string> tableOptions(const Context& x, std::optional<uint64_t> autoIncrement) {
  const TableDefinition& t = x.table;
  // An empty engine name means the engine code was not recognised, so the failure reports it as
  // unsupported rather than damaged.
  if (t.options.engineName.empty()) return unsupported("unknown storage engine code " + std::to_string(t.engineCode));
  if (!isPlainName(t.options.engineName)) return damaged("the name of the table's storage engine is damaged");
  std::string text = " ENGINE=" + t.options.engineName;
  // AUTO_INCREMENT is written only when a value was given and it is above 1.
  if (autoIncrement && *autoIncrement > 1) text += " AUTO_INCREMENT=" + std::to_string(*autoIncrement);
  auto charset = charsetOption(t, x.catalogue);
  if (!charset) return charset.failure();
  text += *charset + sizeOptions(t) + storageOptions(t);
  if (!t.options.comment.empty()) text += " COMMENT=" + quotedLiteral(t.options.comment);
  if (!t.options.connection.empty()) text += " CONNECTION=" + quotedLiteral(t.options.connection);
  text += engineOptions(t.options);
  if (!t.options.dataDirectory.empty()) text += " DATA DIRECTORY=" + quotedLiteral(t.options.dataDirectory);
  if (t.versioning) text += " WITH SYSTEM VERSIONING";
  if (!t.options.partitioning.empty()) {
    auto partitioning = sqlPiece(t.options.partitioning, "the partitioning");
    if (!partitioning) return partitioning.failure();
    // The partitioning goes on a new line after all the other options.
    text += "\n" + *partitioning;
  }
  return text;
}

}  // namespace

Result<std::string> createTableStatement(std::string_view name, const TableDefinition& definition,
                                         const CollationCatalogue& catalogue, std::optional<uint64_t> autoIncrement,
                                         const TimeZone& zone, const std::vector<uint16_t>& keyBlockSizes) {
  // A problem recorded while the definition was read stops the statement before any text is built.
  if (definition.extrasProblem) return *definition.extrasProblem;
  const Context x{definition, catalogue, zone, keyBlockSizes};
  auto lines = definitionLines(x);
  if (!lines) return lines.failure();
  auto options = tableOptions(x, autoIncrement);
  if (!options) return options.failure();
  std::string text = "CREATE TABLE " + quoteIdentifier(name) + " (\n";
  // Lines are joined with ",\n", so the last line has no trailing comma before the closing
  // parenthesis.
  for (size_t i = 0; i < lines->size(); ++i) text += (i ? ",\n" : "") + (*lines)[i];
  return text + "\n)" + *options;
}

}  // namespace tavrin
