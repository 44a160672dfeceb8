/*
 * Turns the text of a CREATE TABLE statement into a ParsedTable holding the table's definition, as
 * the server would lay it out. Lexer cuts the text into word, quoted and one-byte symbol tokens.
 * It drops comments, and drops only the markers of versioned comments. Parser walks the tokens in
 * one pass: header, then the column and key list, then table options. It collects drafts that are
 * settled only in build(), because collations, widths and the row layout depend on the table's
 * character set and on every column. parseCreateTable runs these steps in order, and the first
 * failure ends it.
 */
#include "tabledef/create_table_parser.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "base/text.h"
#include "tabledef/field_layout.h"
#include "tabledef/sql_text.h"

namespace tavrin {

namespace {

// ---- Tokens

struct Token {
  // Word covers keywords, names and numbers alike, since digits are word characters; number()
  // later tells them apart by content.
  enum class Kind { Word, Quoted, Symbol };
  Kind kind = Kind::Symbol;
  std::string text;  // a quoted token's text unquoted
  // Zero for words and symbols, else the opening quote. name() refuses single-quoted tokens and
  // literal() refuses backquoted ones.
  char quote = 0;
  // Byte offsets into the statement, end one past the last byte; rawFrom() slices the original
  // text with them, so values keep their spelling and spacing.
  size_t begin = 0, end = 0;  // in the statement
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// Bytes of 0x80 and above count as word bytes, so a UTF-8 name stays a single token. A number such
// as 1.5 lexes as word, '.', word.
bool isWordChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  return std::isalnum(b) || c == '_' || c == '$' || b >= 0x80;
}

char escaped(char c) {
  switch (c) {
    case '0': return '\0';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'b': return '\b';
    case 'Z': return '\x1A';
    default: return c;
  }
}

// The tokens of a statement. Comments are left out; a versioned comment's
// markers are too, and its text is read as the server that runs it does.
class Lexer {
 public:
  // Keeps only a view: the statement text must outlive the lexer and the tokens' offsets.
  explicit Lexer(std::string_view text) : text_(text) {}

  // skipSpaceAndComments returns false both at the end and on an unclosed comment; failure_ tells
  // the two apart once the loop stops.
  Result<std::vector<Token>> tokens() {
    std::vector<Token> out;
    while (skipSpaceAndComments()) {
      auto t = next();
      if (!t) return t.failure();
      out.push_back(std::move(*t));
    }
    if (failure_) return *failure_;
    return out;
  }

 private:
  // substr clamps at the end, so near the end the comparison is shorter and simply fails.
  bool startsWith(std::string_view s) const { return text_.substr(at_, s.size()) == s; }

  // False at the end of the text, or on an unclosed comment.
  bool skipSpaceAndComments() {
    // Each pass consumes one space byte or one comment (or hint marker), or stops in front of a
    // token.
    while (at_ < text_.size()) {
      if (isSpace(text_[at_])) {
        ++at_;
      } else if (text_[at_] == '#' || (startsWith("--") && (at_ + 2 == text_.size() || isSpace(text_[at_ + 2])))) {
        const size_t end = text_.find('\n', at_);
        at_ = end == std::string_view::npos ? text_.size() : end;
      } else if (inHint_ && startsWith("*/")) {
        inHint_ = false;
        at_ += 2;
      } else if (startsWith("/*!") || startsWith("/*M!")) {
        at_ += startsWith("/*M!") ? 4 : 3;
        while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
        inHint_ = true;
      } else if (startsWith("/*")) {
        const size_t end = text_.find("*/", at_ + 2);
        if (end == std::string_view::npos) {
          // Recorded rather than returned, since this method reports only whether a token follows.
          failure_ = damaged("an unclosed comment at byte " + std::to_string(at_));
          return false;
        }
        at_ = end + 2;
      } else {
        return true;
      }
    }
    return false;
  }

  // Called only when skipSpaceAndComments found a token, so at_ is in range. Any byte that is
  // neither a quote nor a word byte becomes a one-byte symbol, so "<=" is two tokens.
  Result<Token> next() {
    Token t;
    t.begin = at_;
    const char c = text_[at_];
    if (c == '\'' || c == '"' || c == '`') return quoted(c);
    if (isWordChar(c)) {
      t.kind = Token::Kind::Word;
      while (at_ < text_.size() && isWordChar(text_[at_])) ++at_;
    } else {
      ++at_;
    }
    t.text = std::string(text_.substr(t.begin, at_ - t.begin));
    t.end = at_;
    return t;
  }

  // A doubled quote inside stands for one quote ('it''s' reads it's), and backslash escapes apply
  // except between backquotes. The token's text is the content without its quotes.
  Result<Token> quoted(char quote) {
    Token t;
    t.kind = Token::Kind::Quoted;
    t.quote = quote;
    t.begin = at_++;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      // Backquoted names take a backslash literally.
      if (c == '\\' && quote != '`' && at_ < text_.size()) {
        t.text.push_back(escaped(text_[at_++]));
      } else if (c == quote) {
        // The quote closes the token unless the same quote follows at once.
        if (at_ >= text_.size() || text_[at_] != quote) {
          t.end = at_;
          return t;
        }
        t.text.push_back(quote);
        ++at_;
      } else {
        t.text.push_back(c);
      }
    }
    // Running out of text before the closing quote is a damaged statement, reported at the opening
    // quote's offset.
    return damaged(std::string("an unclosed ") + quote + " at byte " + std::to_string(t.begin));
  }

  std::string_view text_;
  size_t at_ = 0;
  bool inHint_ = false;
  // The first unclosed-comment failure; tokens() returns it instead of the tokens.
  std::optional<Failure> failure_;
};

// ---- Column types

enum class TypeClass { Integer, Decimal, Real, Bit, Temporal, Year, Char, Binary, Text, Blob, Enum, Geometry, Json, Plugin };

// One spelling of a type. The length field is reused per class: the geometry subtype code for
// Geometry, the byte size for Plugin types, the display width without fractional digits for
// Temporal, and 0 where the type has none.
struct TypeName {
  std::string_view name;
  FieldType type;
  TypeClass kind;
  uint32_t length;  // the default display or byte length
};

// Looked up by upper-case spelling; aliases share a FieldType and TypeClass. BOOL and BOOLEAN are
// TINYINT with length 1, and JSON is kept as a LONGBLOB.
constexpr TypeName kTypes[] = {
    {"TINYINT", FieldType::Tiny, TypeClass::Integer, 4},
    {"BOOL", FieldType::Tiny, TypeClass::Integer, 1},
    {"BOOLEAN", FieldType::Tiny, TypeClass::Integer, 1},
    {"INT1", FieldType::Tiny, TypeClass::Integer, 4},
    {"SMALLINT", FieldType::Short, TypeClass::Integer, 6},
    {"INT2", FieldType::Short, TypeClass::Integer, 6},
    {"MEDIUMINT", FieldType::Int24, TypeClass::Integer, 9},
    {"INT3", FieldType::Int24, TypeClass::Integer, 9},
    {"MIDDLEINT", FieldType::Int24, TypeClass::Integer, 9},
    {"INT", FieldType::Long, TypeClass::Integer, 11},
    {"INTEGER", FieldType::Long, TypeClass::Integer, 11},
    {"INT4", FieldType::Long, TypeClass::Integer, 11},
    {"BIGINT", FieldType::LongLong, TypeClass::Integer, 20},
    {"INT8", FieldType::LongLong, TypeClass::Integer, 20},
    {"DECIMAL", FieldType::NewDecimal, TypeClass::Decimal, 10},
    {"DEC", FieldType::NewDecimal, TypeClass::Decimal, 10},
    {"NUMERIC", FieldType::NewDecimal, TypeClass::Decimal, 10},
    {"FIXED", FieldType::NewDecimal, TypeClass::Decimal, 10},
    {"FLOAT", FieldType::Float, TypeClass::Real, 12},
    {"FLOAT4", FieldType::Float, TypeClass::Real, 12},
    {"DOUBLE", FieldType::Double, TypeClass::Real, 22},
    {"FLOAT8", FieldType::Double, TypeClass::Real, 22},
    {"REAL", FieldType::Double, TypeClass::Real, 22},
    {"BIT", FieldType::Bit, TypeClass::Bit, 1},
    {"DATE", FieldType::NewDate, TypeClass::Temporal, 10},
    {"TIME", FieldType::Time2, TypeClass::Temporal, 10},
    {"DATETIME", FieldType::DateTime2, TypeClass::Temporal, 19},
    {"TIMESTAMP", FieldType::Timestamp2, TypeClass::Temporal, 19},
    {"YEAR", FieldType::Year, TypeClass::Year, 4},
    {"CHAR", FieldType::String, TypeClass::Char, 1},
    {"CHARACTER", FieldType::String, TypeClass::Char, 1},
    {"NCHAR", FieldType::String, TypeClass::Char, 1},
    {"VARCHAR", FieldType::Varchar, TypeClass::Char, 0},
    {"NVARCHAR", FieldType::Varchar, TypeClass::Char, 0},
    {"VARCHAR2", FieldType::Varchar, TypeClass::Char, 0},
    {"BINARY", FieldType::String, TypeClass::Binary, 1},
    {"VARBINARY", FieldType::Varchar, TypeClass::Binary, 0},
    {"TINYTEXT", FieldType::TinyBlob, TypeClass::Text, 255},
    {"TEXT", FieldType::Blob, TypeClass::Text, 65535},
    {"MEDIUMTEXT", FieldType::MediumBlob, TypeClass::Text, 16777215},
    {"LONGTEXT", FieldType::LongBlob, TypeClass::Text, 4294967295u},
    {"LONG", FieldType::MediumBlob, TypeClass::Text, 16777215},
    {"TINYBLOB", FieldType::TinyBlob, TypeClass::Blob, 255},
    {"BLOB", FieldType::Blob, TypeClass::Blob, 65535},
    {"MEDIUMBLOB", FieldType::MediumBlob, TypeClass::Blob, 16777215},
    {"LONGBLOB", FieldType::LongBlob, TypeClass::Blob, 4294967295u},
    {"ENUM", FieldType::Enum, TypeClass::Enum, 0},
    {"SET", FieldType::Set, TypeClass::Enum, 0},
    {"GEOMETRY", FieldType::Geometry, TypeClass::Geometry, 0},
    {"POINT", FieldType::Geometry, TypeClass::Geometry, 1},
    {"LINESTRING", FieldType::Geometry, TypeClass::Geometry, 2},
    {"POLYGON", FieldType::Geometry, TypeClass::Geometry, 3},
    {"MULTIPOINT", FieldType::Geometry, TypeClass::Geometry, 4},
    {"MULTILINESTRING", FieldType::Geometry, TypeClass::Geometry, 5},
    {"MULTIPOLYGON", FieldType::Geometry, TypeClass::Geometry, 6},
    {"GEOMETRYCOLLECTION", FieldType::Geometry, TypeClass::Geometry, 7},
    {"JSON", FieldType::LongBlob, TypeClass::Json, 4294967295u},
    {"INET4", FieldType::String, TypeClass::Plugin, 4},
    {"INET6", FieldType::String, TypeClass::Plugin, 16},
    {"UUID", FieldType::String, TypeClass::Plugin, 16},
};

// Linear search of kTypes; the name must already be upper-case, and an unknown one gives null,
// which columnType reports as unsupported.
const TypeName* typeNamed(std::string_view upper) {
  for (const TypeName& t : kTypes) {
    if (t.name == upper) return &t;
  }
  return nullptr;
}

// A TEXT or BLOB declared with a length takes the smallest type that holds it.
FieldType blobTypeFor(uint64_t length) {
  // The length is in bytes here; callers multiply text lengths by the widest character first.
  // TEXT(100) in a 4-byte set gives 400, so Blob; 255 bytes still fits TinyBlob, 256 does not.
  return length < 256 ? FieldType::TinyBlob : length < 65536 ? FieldType::Blob : length < (1u << 24) ? FieldType::MediumBlob : FieldType::LongBlob;
}

// The largest length each blob type holds; LongBlob and any other type get 4294967295.
uint32_t blobMaxLength(FieldType type) {
  switch (type) {
    case FieldType::TinyBlob: return 255;
    case FieldType::Blob: return 65535;
    case FieldType::MediumBlob: return 16777215;
    default: return 4294967295u;
  }
}

// ---- What a column declares, before the table's character set is known

struct ColumnDraft {
  ColumnDefinition column;
  // Null until columnType succeeds; columnItem keeps a draft only after that, so build() may
  // dereference it.
  const TypeName* type = nullptr;
  std::optional<uint64_t> length;   // (M) or (M,D)'s M
  std::optional<uint64_t> scale;    // (M,D)'s D
  std::string charset, collation;   // as named; empty where not
  bool binaryCollation = false;     // CHAR(n) BINARY: the character set's _bin collation
  // Both are kept because settleColumn lets a stated NULL win, and otherwise treats a TIMESTAMP
  // without NOT NULL as NOT NULL.
  bool explicitNull = false, explicitNotNull = false;
  // Set by any DEFAULT clause, including DEFAULT NULL and the current time, so noDefault stays
  // false for them.
  bool hasDefault = false;
  bool oldTemporal = false;  // marked /* mariadb-5.3 */
  bool defaultNull = false;  // DEFAULT NULL
  uint8_t rowVersion = 0;    // GENERATED ALWAYS AS ROW START (1) or ROW END (2)
};

struct ForeignDraft {
  ForeignKeyDefinition key;
  std::string indexName;  // FOREIGN KEY name (...): the name of the index the server makes for it
};

// Parts name their columns; settleKey turns them into field numbers and byte lengths only after
// the row image is laid out.
struct KeyDraft {
  KeyDefinition key;
  std::vector<std::pair<std::string, std::optional<uint64_t>>> parts;  // column and its prefix length
  // Parallel to parts, one entry per part; every place that adds a part also adds its direction.
  std::vector<bool> descending;
};

// Reads the tokens once, front to back, with at_ as the cursor; parse() moves the result out, so
// an instance serves one statement.
class Parser {
 public:
  // The catalogue is held by reference and must outlive the parser; the context is copied.
  Parser(std::string_view text, std::vector<Token> tokens, const CollationCatalogue& catalogue,
         const CreateTableContext& context)
      : text_(text), t_(std::move(tokens)), catalogue_(catalogue), context_(context) {}

  // The four steps run in statement order, and each expects the cursor where the previous one left
  // it. build() needs everything read, since column settings depend on table options that come
  // last.
  Result<ParsedTable> parse() {
    if (Status head = header(); !head) return head.failure();
    if (Status body = tableBody(); !body) return body.failure();
    if (Status options = tableOptions(); !options) return options.failure();
    if (Status built = build(); !built) return built.failure();
    return std::move(table_);
  }

 private:
  // ---- Token access

  bool atEnd() const { return at_ >= t_.size(); }
  // Null past the last token; every matcher below treats null as no match, so lookahead at the end
  // needs no separate check.
  const Token* peek(size_t ahead = 0) const { return at_ + ahead < t_.size() ? &t_[at_ + ahead] : nullptr; }
  // Keywords match in any letter case but only as bare words, so a backquoted `key` is a name,
  // never a keyword.
  bool isWord(const Token* t, std::string_view upper) const {
    return t && t->kind == Token::Kind::Word && asciiUpper(t->text) == upper;
  }
  // A symbol token is always a single byte, so its first byte is the whole token.
  bool isSymbol(const Token* t, char c) const { return t && t->kind == Token::Kind::Symbol && t->text[0] == c; }
  bool peekWord(std::string_view upper, size_t ahead = 0) const { return isWord(peek(ahead), upper); }
  bool peekSymbol(char c) const { return isSymbol(peek(), c); }
  // Consumes the token only when it matches, leaving the cursor in place for the next alternative.
  bool acceptWord(std::string_view upper) {
    if (!peekWord(upper)) return false;
    ++at_;
    return true;
  }
  bool acceptSymbol(char c) {
    if (!peekSymbol(c)) return false;
    ++at_;
    return true;
  }
  // "near" the token where reading stopped, as the server says it.
  Failure expected(const std::string& what) const {
    // The failure quotes at most 40 bytes of the current token, made printable, with its byte
    // offset; past the end it names the end of the statement.
    const Token* t = peek();
    const std::string near = t ? "\"" + printable(std::string_view(t->text).substr(0, 40)) + "\" at byte " +
                                     std::to_string(t->begin)
                               : "the end of the statement";
    return damaged("expected " + what + " near " + near);
  }
  Status expectSymbol(char c) {
    if (acceptSymbol(c)) return Ok{};
    return expected(std::string("\"") + c + "\"");
  }
  Status expectWord(std::string_view upper) {
    if (acceptWord(upper)) return Ok{};
    return expected(std::string(upper));
  }
  // Bare words, backquoted and double-quoted tokens are names; single-quoted text and symbols are
  // not.
  Result<std::string> name() {
    const Token* t = peek();
    if (!t || (t->kind == Token::Kind::Symbol) || (t->kind == Token::Kind::Quoted && t->quote == '\'')) {
      return expected("a name");
    }
    ++at_;
    return t->text;
  }
  // Only a word made of ASCII digits counts. At most 19 digits keeps stoull within 64 bits, and a
  // sign is a separate symbol, so "-1" fails here.
  Result<uint64_t> number() {
    const Token* t = peek();
    if (!t || t->kind != Token::Kind::Word || t->text.empty() ||
        !std::all_of(t->text.begin(), t->text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        t->text.size() > 19) {
      return expected("a number");
    }
    ++at_;
    return std::stoull(t->text);
  }
  // Single- or double-quoted text; adjacent quoted tokens are joined, as COMMENT 'a' 'b' means
  // 'ab'.
  Result<std::string> literal() {
    const Token* t = peek();
    if (!t || t->kind != Token::Kind::Quoted || t->quote == '`') return expected("a quoted text");
    ++at_;
    std::string text = t->text;
    // 'a' 'b' is 'ab' to the server.
    while (peek() && peek()->kind == Token::Kind::Quoted && peek()->quote != '`') text += t_[at_++].text;
    return text;
  }
  // Options may be written with or without "=", so the sign is optional everywhere it is used.
  void acceptEquals() { acceptSymbol('='); }
  // A word or a quoted text, as options take their values.
  Result<std::string> value() {
    if (peekSymbol('(')) return group();
    const Token* t = peek();
    if (!t || t->kind == Token::Kind::Symbol) return expected("a value");
    ++at_;
    return t->text;
  }
  // The text from token `first` to the one before the current, as written.
  std::string rawFrom(size_t first) const {
    // Nothing read since first gives an empty text. Otherwise the span runs from that token's
    // first byte to the end of the last one read, with the original quotes and spacing.
    if (first >= at_) return {};
    return std::string(text_.substr(t_[first].begin, t_[at_ - 1].end - t_[first].begin));
  }
  // Past a parenthesized group whose "(" is the current token; its inner text.
  Result<std::string> group() {
    if (Status open = expectSymbol('('); !open) return open.failure();
    const size_t first = at_;
    for (int depth = 1; !atEnd(); ++at_) {
      if (peekSymbol('(')) ++depth;
      if (peekSymbol(')') && --depth == 0) {
        const std::string inner = rawFrom(first);
        ++at_;
        return inner;
      }
    }
    // The tokens ran out with parentheses still open.
    return damaged("a parenthesis that is not closed");
  }

  // ---- CREATE [OR REPLACE] [TEMPORARY] TABLE [IF NOT EXISTS] [db.]name

  Status header() {
    if (Status create = expectWord("CREATE"); !create) return create;
    if (acceptWord("OR") && !acceptWord("REPLACE")) return expected("REPLACE");
    if (peekWord("TEMPORARY")) return unsupported("a TEMPORARY table has no files to read");
    if (Status table = expectWord("TABLE"); !table) return table;
    if (acceptWord("IF")) {
      if (!acceptWord("NOT") || !acceptWord("EXISTS")) return expected("NOT EXISTS");
    }
    auto first = name();
    if (!first) return first.failure();
    table_.name = *first;
    if (acceptSymbol('.')) {
      auto second = name();
      if (!second) return second.failure();
      // With two parts the first is the database, so db.t gives database "db" and name "t".
      table_.database = *first;
      table_.name = *second;
    }
    if (peekWord("LIKE")) return unsupported("the table is made LIKE another, whose columns the text does not give");
    if (!peekSymbol('(')) return unsupported("the statement gives no column list (CREATE TABLE ... SELECT or LIKE)");
    return Ok{};
  }

  // ---- ( column or key, ... )

  Status tableBody() {
    // Items are separated by commas; the closing ")" must follow the last one.
    if (Status open = expectSymbol('('); !open) return open;
    do {
      if (Status item = bodyItem(); !item) return item;
    } while (acceptSymbol(','));
    return expectSymbol(')');
  }

  Status bodyItem() {
    // The name after CONSTRAINT is optional and goes to constraintName_ for keyItem, which takes
    // it and clears it.
    if (peekWord("CONSTRAINT")) {
      ++at_;
      if (!peekWord("PRIMARY") && !peekWord("UNIQUE") && !peekWord("FOREIGN") && !peekWord("CHECK")) {
        auto constraint = name();
        if (!constraint) return constraint.failure();
        constraintName_ = *constraint;
      }
      return keyItem();
    }
    // A key starts with a bare keyword; a column so named is quoted.
    for (std::string_view word : {"PRIMARY", "UNIQUE", "KEY", "INDEX", "FULLTEXT", "SPATIAL", "FOREIGN", "CHECK"}) {
      if (peekWord(word)) return keyItem();
    }
    // PERIOD starts a key item only when FOR follows; a column may still be called period.
    if (peekWord("PERIOD") && peekWord("FOR", 1)) return keyItem();
    return columnItem();
  }

  Status keyItem() {
    // Taken by exchange, so a CONSTRAINT name never carries over to a later item.
    const std::string constraint = std::exchange(constraintName_, {});
    if (acceptWord("FOREIGN")) return foreignKey(constraint);
    if (acceptWord("PERIOD")) return skipItem();
    if (acceptWord("CHECK")) {
      auto expression = group();
      if (!expression) return expression.failure();
      // A table CHECK keeps its constraint name, empty when none was given, and its expression as
      // written; anything after the expression is skipped.
      table_.definition.checks.push_back({constraint, *expression});
      return skipItem();
    }
    KeyDraft k;
    // PRIMARY KEY is always named PRIMARY and unique; a name written after it is read and dropped.
    if (acceptWord("PRIMARY")) {
      if (Status key = expectWord("KEY"); !key) return key;
      k.key.name = "PRIMARY";
      k.key.flags = KeyFlag::Unique;
    } else if (acceptWord("UNIQUE")) {
      k.key.flags = KeyFlag::Unique;
    } else if (acceptWord("FULLTEXT")) {
      k.key.flags = KeyFlag::Fulltext;
      k.key.algorithm = uint8_t(KeyAlgorithm::Fulltext);
    } else if (acceptWord("SPATIAL")) {
      k.key.flags = KeyFlag::Spatial;
      k.key.algorithm = uint8_t(KeyAlgorithm::Rtree);
    }
    // KEY or INDEX is optional after UNIQUE, FULLTEXT and SPATIAL, and one of them starts a plain
    // key.
    if (!acceptWord("KEY")) acceptWord("INDEX");
    // A name is present unless the part list or USING comes next.
    if (!peekSymbol('(') && !peekWord("USING")) {
      auto keyName = name();
      if (!keyName) return keyName.failure();
      if (k.key.name.empty()) k.key.name = *keyName;
    }
    // An index name beats the constraint name; with neither the key stays unnamed, and build()
    // names it after its first column.
    if (k.key.name.empty()) k.key.name = constraint;
    // Options may come before the part list as well as after it. The first call stops at "(", the
    // second at the item's end.
    if (Status options = keyOptions(k); !options) return options;
    if (Status parts = keyParts(k); !parts) return parts;
    if (Status options = keyOptions(k); !options) return options;
    keys_.push_back(std::move(k));
    return Ok{};
  }

  Status keyParts(KeyDraft& k) {
    if (Status open = expectSymbol('('); !open) return open;
    do {
      // A part in parentheses is an expression, e.g. KEY ((a+1)).
      if (peekSymbol('(')) return unsupported("key " + k.key.name + " holds an expression, which is not read");
      auto column = name();
      if (!column) return column.failure();
      std::optional<uint64_t> prefix;
      if (acceptSymbol('(')) {
        auto n = number();
        if (!n) return n.failure();
        // A prefix is in characters here; settleKey turns it into bytes.
        prefix = *n;
        if (Status close = expectSymbol(')'); !close) return close;
      }
      const bool descending = acceptWord("DESC");
      if (!descending) acceptWord("ASC");
      k.parts.emplace_back(*column, prefix);
      k.descending.push_back(descending);
    } while (acceptSymbol(','));
    return expectSymbol(')');
  }

  Status keyOptions(KeyDraft& k) {
    // Stops at "(" so the call before the part list ends there, and at "," or ")" at the item's
    // end.
    while (!atEnd() && !peekSymbol(',') && !peekSymbol(')') && !peekSymbol('(')) {
      if (acceptWord("USING")) {
        auto algorithm = name();
        if (!algorithm) return algorithm.failure();
        const std::string upper = asciiUpper(*algorithm);
        // Any algorithm name other than BTREE, HASH or RTREE is kept as the default algorithm.
        k.key.algorithm = uint8_t(upper == "BTREE" ? KeyAlgorithm::Btree : upper == "HASH" ? KeyAlgorithm::Hash
                                                                          : upper == "RTREE" ? KeyAlgorithm::Rtree
                                                                                              : KeyAlgorithm::Default);
      } else if (acceptWord("COMMENT")) {
        auto comment = literal();
        if (!comment) return comment.failure();
        k.key.comment = *comment;
        k.key.flags |= KeyFlag::HasComment;
      } else if (acceptWord("KEY_BLOCK_SIZE")) {
        acceptEquals();
        auto size = number();
        if (!size) return size.failure();
        // Clamped to the 16 bits the field holds, so 70000 is kept as 65535.
        k.key.blockSize = uint16_t(std::min<uint64_t>(*size, UINT16_MAX));
        k.key.flags |= KeyFlag::HasBlockSize;
      } else if (acceptWord("WITH")) {
        if (Status parser = expectWord("PARSER"); !parser) return parser;
        auto plugin = name();
        if (!plugin) return plugin.failure();
        k.key.parser = *plugin;
        k.key.flags |= KeyFlag::HasParser;
      } else if (acceptWord("IGNORED")) {
        k.key.ignored = true;
      } else if (acceptWord("NOT")) {
        acceptWord("IGNORED");
      } else if (acceptWord("VISIBLE") || acceptWord("CLUSTERING")) {
        acceptEquals();
      } else if (acceptWord("INVISIBLE")) {
        k.key.ignored = true;
      } else {
        return expected("a key option");
      }
    }
    return Ok{};
  }

  // FOREIGN KEY [name] (columns) REFERENCES [db.]table (columns) [MATCH ...]
  // [ON DELETE rule] [ON UPDATE rule]; the server's own index for it is
  // made in build() where no key starts with its columns.
  Status foreignKey(const std::string& constraint) {
    // The constraint name names the foreign key, while a name after FOREIGN KEY names only its
    // index.
    if (Status key = expectWord("KEY"); !key) return key;
    ForeignDraft f;
    f.key.name = constraint;
    if (!peekSymbol('(')) {
      auto index = name();
      if (!index) return index.failure();
      f.indexName = *index;
    }
    if (Status columns = nameList(f.key.columns); !columns) return columns;
    if (Status references = expectWord("REFERENCES"); !references) return references;
    auto table = name();
    if (!table) return table.failure();
    f.key.referencedTable = *table;
    if (acceptSymbol('.')) {
      auto qualified = name();
      if (!qualified) return qualified.failure();
      // With db.table the first name moves to referencedDatabase: REFERENCES d.p gives table "p"
      // in database "d".
      f.key.referencedDatabase = std::exchange(f.key.referencedTable, *qualified);
    }
    // The referenced column list may be left out.
    if (peekSymbol('(')) {
      if (Status columns = nameList(f.key.referencedColumns); !columns) return columns;
    }
    while (!atEnd() && !peekSymbol(',') && !peekSymbol(')')) {
      // MATCH's value is read and dropped.
      if (acceptWord("MATCH")) {
        if (auto match = name(); !match) return match.failure();
      } else if (acceptWord("ON")) {
        // DELETE is tried first; otherwise UPDATE must follow ON.
        const bool onDelete = acceptWord("DELETE");
        if (!onDelete && !acceptWord("UPDATE")) return expected("DELETE or UPDATE");
        auto rule = foreignRule();
        if (!rule) return rule.failure();
        (onDelete ? f.key.onDelete : f.key.onUpdate) = *rule;
      } else {
        return expected("ON DELETE, ON UPDATE or MATCH");
      }
    }
    foreignKeys_.push_back(std::move(f));
    return Ok{};
  }

  // SET must be followed by NULL or DEFAULT, and NO by ACTION; any other word fails.
  Result<ForeignRule> foreignRule() {
    if (acceptWord("RESTRICT")) return ForeignRule::Restrict;
    if (acceptWord("CASCADE")) return ForeignRule::Cascade;
    if (acceptWord("SET")) {
      if (acceptWord("NULL")) return ForeignRule::SetNull;
      if (acceptWord("DEFAULT")) return ForeignRule::SetDefault;
      return expected("NULL or DEFAULT");
    }
    if (acceptWord("NO")) {
      if (Status action = expectWord("ACTION"); !action) return action.failure();
      return ForeignRule::NoAction;
    }
    return expected("RESTRICT, CASCADE, SET NULL, SET DEFAULT or NO ACTION");
  }

  // (a, b, ...)
  Status nameList(std::vector<std::string>& names) {
    // At least one name; "()" fails as "a name" expected.
    if (Status open = expectSymbol('('); !open) return open;
    do {
      auto column = name();
      if (!column) return column.failure();
      names.push_back(*column);
    } while (acceptSymbol(','));
    return expectSymbol(')');
  }

  // Past what the tool does not keep, to the item's end.
  Status skipItem() {
    // Leaves the "," or ")" that ends the item unread, so tableBody sees the separator.
    // Parentheses nested inside are passed over whole. At the end of the tokens it returns Ok and
    // leaves the failure to the caller's next expectation.
    for (int depth = 0; !atEnd(); ++at_) {
      if (depth == 0 && (peekSymbol(',') || peekSymbol(')'))) return Ok{};
      if (peekSymbol('(')) ++depth;
      if (peekSymbol(')')) --depth;
    }
    return Ok{};
  }

  // ---- A column: name, type, attributes

  Status columnItem() {
    // The draft is kept only once name, type and every attribute are read; a failure names the
    // column in its message.
    ColumnDraft d;
    auto columnName = name();
    if (!columnName) return columnName.failure();
    d.column.name = *columnName;
    if (Status type = columnType(d); !type) return type.failure().prefixed("column " + d.column.name + ": ");
    // Attributes run until a "," or ")" at this level; a nested group is consumed by the attribute
    // that opens it.
    while (!atEnd() && !peekSymbol(',') && !peekSymbol(')')) {
      if (Status attribute = columnAttribute(d); !attribute) {
        return attribute.failure().prefixed("column " + d.column.name + ": ");
      }
    }
    columns_.push_back(std::move(d));
    return Ok{};
  }

  // Multi-word spellings are reduced to one kTypes name first. CHARACTER VARYING gives VARCHAR,
  // NATIONAL CHAR gives NCHAR, LONG VARBINARY gives MEDIUMBLOB, and SERIAL gives BIGINT with its
  // extra settings.
  Status columnType(ColumnDraft& d) {
    const Token* t = peek();
    if (!t || t->kind != Token::Kind::Word) return expected("a type");
    std::string upper = asciiUpper(t->text);
    ++at_;
    // DOUBLE without PRECISION and CHARACTER without VARYING leave upper unchanged here and are
    // looked up as written.
    if ((upper == "DOUBLE" && acceptWord("PRECISION")) || (upper == "CHARACTER" && acceptWord("VARYING"))) {
      if (upper == "CHARACTER") upper = "VARCHAR";
    } else if (upper == "NATIONAL") {
      const Token* next = peek();
      if (!next) return expected("a type");
      // The word after NATIONAL is taken whatever its kind, and the lookup decides.
      upper = "N" + asciiUpper(next->text);
      ++at_;
      if (upper == "NCHAR" && acceptWord("VARYING")) upper = "NVARCHAR";
    } else if (upper == "LONG" && (acceptWord("VARCHAR") || acceptWord("VARBINARY"))) {
      // The token just accepted tells which of the two words followed LONG.
      upper = asciiUpper(t_[at_ - 1].text) == "VARBINARY" ? "MEDIUMBLOB" : "MEDIUMTEXT";
    } else if (upper == "SERIAL") {
      // SERIAL is BIGINT UNSIGNED NOT NULL AUTO_INCREMENT, and build() adds a unique key named
      // after the column.
      upper = "BIGINT";
      d.column.isUnsigned = true;
      d.explicitNotNull = true;
      d.column.uniregCheck = Unireg::NextNumber;
      serialColumns_.push_back(d.column.name);
    }
    d.type = typeNamed(upper);
    // The message shows the type as written, not the reduced spelling.
    if (!d.type) return unsupported("the type " + printable(t->text) + " is not one the tool reads");
    d.column.fieldType = d.type->type;
    // ENUM and SET need one or more quoted values; each value may itself be several adjacent
    // quoted texts joined.
    if (d.type->kind == TypeClass::Enum) {
      if (Status open = expectSymbol('('); !open) return open;
      do {
        auto v = literal();
        if (!v) return v.failure();
        d.column.intervalValues.push_back(*v);
      } while (acceptSymbol(','));
      if (Status close = expectSymbol(')'); !close) return close;
    } else if (acceptSymbol('(')) {
      auto length = number();
      if (!length) return length.failure();
      d.length = *length;
      if (acceptSymbol(',')) {
        auto scale = number();
        if (!scale) return scale.failure();
        d.scale = *scale;
      }
      if (Status close = expectSymbol(')'); !close) return close;
    }
    // Runs before the attributes are read, so a CHARACTER SET attribute on NCHAR still replaces
    // utf8mb3.
    if (upper == "NCHAR" || upper == "NVARCHAR") d.charset = "utf8mb3";
    // The server marks the layouts before MySQL 5.6 that a column still has.
    d.oldTemporal = !atEnd() && text_.substr(t_[at_ - 1].end, peek()->begin - t_[at_ - 1].end).find("mariadb-5.3") !=
                                    std::string_view::npos;
    return Ok{};
  }

  static void zerofill(ColumnDefinition& c) {
    c.packFlags |= PackFlag::Zerofill;
    // ZEROFILL makes the column unsigned too, since zerofill sets both.
    c.isUnsigned = true;  // ZEROFILL makes a number unsigned
  }

  // CHARSET, CHARACTER SET or CHAR SET.
  bool acceptCharsetWords() {
    // CHARACTER SET and CHAR SET take two tokens, so the second word is checked before either is
    // consumed.
    if (acceptWord("CHARSET")) return true;
    if ((peekWord("CHARACTER") || peekWord("CHAR")) && peekWord("SET", 1)) {
      at_ += 2;
      return true;
    }
    return false;
  }

  Result<std::string> charsetName() {
    auto charset = name();
    if (!charset) return charset;
    // BINARY is lowered to the "binary" set name in any case; other names are kept as written.
    return asciiUpper(*charset) == "BINARY" ? std::string("binary") : *charset;
  }

  Status columnAttribute(ColumnDraft& d) {
    // Each group returns nullopt when the word is not one of its own, so the next group is tried;
    // otherAttribute comes last and reports an unknown word.
    if (std::optional<Status> taken = typeAttribute(d)) return *taken;
    if (std::optional<Status> taken = valueAttribute(d)) return *taken;
    return otherAttribute(d);
  }

  // What completes the type: sign, zero fill, character set, collation.
  std::optional<Status> typeAttribute(ColumnDraft& d) {
    ColumnDefinition& c = d.column;
    if (acceptWord("UNSIGNED")) c.isUnsigned = true;
    else if (acceptWord("SIGNED")) c.isUnsigned = false;
    else if (acceptWord("ZEROFILL")) zerofill(c);
    else if (acceptWord("BINARY")) d.binaryCollation = true;
    else if (acceptWord("ASCII")) d.charset = "latin1";
    else if (acceptWord("UNICODE")) d.charset = "ucs2";
    else if (acceptWord("BYTE")) d.charset = "binary";
    else if (acceptCharsetWords()) return take(charsetName(), d.charset);
    else if (acceptWord("COLLATE")) return take(name(), d.collation);
    else return std::nullopt;
    // An engaged Ok, so columnAttribute stops looking.
    return Status(Ok{});
  }

  // What a column holds by itself: NULL-ness, its default, the values the
  // server sets, the expression it is computed from, its CHECK.
  std::optional<Status> valueAttribute(ColumnDraft& d) {
    ColumnDefinition& c = d.column;
    if (acceptWord("NOT")) {
      if (Status null = expectWord("NULL"); !null) return null;
      d.explicitNotNull = true;
    } else if (acceptWord("NULL")) {
      d.explicitNull = true;
    } else if (acceptWord("DEFAULT")) {
      return defaultValue(d);
    } else if (acceptWord("ON")) {
      if (Status update = expectWord("UPDATE"); !update) return update;
      // Only the current-time words are accepted after ON UPDATE, with or without a precision such
      // as CURRENT_TIMESTAMP(6).
      if (!isNow(peek())) return Status(expected("CURRENT_TIMESTAMP"));
      takeNow();
      // Combined with an earlier DEFAULT of the current time in either order; defaultValue does
      // the reverse.
      c.uniregCheck = c.uniregCheck == Unireg::DefaultNow ? Unireg::DefaultAndUpdateNow : Unireg::UpdateNow;
    } else if (acceptWord("AUTO_INCREMENT")) {
      // Replaces any current-time setting read before.
      c.uniregCheck = Unireg::NextNumber;
    } else if (acceptWord("GENERATED")) {
      if (!acceptWord("ALWAYS")) return Status(expected("ALWAYS"));
      // AS ROW marks a row version column; AS followed by a group is a generated column.
      if (peekWord("AS") && peekWord("ROW", 1)) {
        at_ += 2;
        if (acceptWord("START")) d.rowVersion = 1;
        else if (acceptWord("END")) d.rowVersion = 2;
        else return Status(expected("START or END"));
        return Status(Ok{});
      }
      return generated(d);
    } else if (peekWord("AS")) {
      // Peeked, not accepted, since generated() reads the AS itself.
      return generated(d);
    } else if (acceptWord("CHECK")) {
      return take(group(), c.checkExpression);
    } else {
      return std::nullopt;
    }
    return Status(Ok{});
  }

  // Keys on the column alone, its comment and visibility, and what does not
  // change its rows.
  Status otherAttribute(ColumnDraft& d) {
    ColumnDefinition& c = d.column;
    // A bare KEY is taken as PRIMARY KEY, and PRIMARY alone is accepted too.
    if (acceptWord("PRIMARY") || peekWord("KEY")) {
      acceptWord("KEY");
      addColumnKey(c.name, "PRIMARY");
    } else if (acceptWord("UNIQUE")) {
      acceptWord("KEY");
      // An empty name leaves the unique key to be named after its column in build().
      addColumnKey(c.name, "");
    } else if (acceptWord("COMMENT")) {
      return take(literal(), c.comment);
    } else if (acceptWord("INVISIBLE")) {
      c.invisibility = 1;
    } else if (acceptWord("VISIBLE")) {
    } else if (acceptWord("REFERENCES")) {
      // A column-level REFERENCES clause is skipped to the item's end and kept nowhere.
      return skipItem();
    } else if (acceptWord("WITHOUT") || acceptWord("WITH")) {
      if (!acceptWord("SYSTEM") || !acceptWord("VERSIONING")) return expected("SYSTEM VERSIONING");
      // Three words were just consumed, so the token three back is WITH or WITHOUT.
      c.withoutVersioning = asciiUpper(t_[at_ - 3].text) == "WITHOUT";
    } else if (acceptWord("COLUMN_FORMAT") || acceptWord("STORAGE") || acceptWord("SRID")) {
      // The value of these options is read and dropped.
      auto ignored = value();
      if (!ignored) return ignored.failure();
    } else if (acceptWord("COMPRESSED")) {
      return unsupported("columns compressed by the server (COMPRESSED) are not read");
    } else if (peekWord("SERIAL") && peekWord("DEFAULT", 1) && peekWord("VALUE", 2)) {
      // SERIAL DEFAULT VALUE is NOT NULL AUTO_INCREMENT with a unique key named after the column.
      at_ += 3;
      c.uniregCheck = Unireg::NextNumber;
      d.explicitNotNull = true;
      serialColumns_.push_back(c.name);
    } else {
      return expected("a column attribute");
    }
    return Ok{};
  }

  // Passes a read failure on, else moves the text into its field.
  static Status take(Result<std::string> read, std::string& into) {
    if (!read) return read.failure();
    into = std::move(*read);
    return Ok{};
  }

  // A UNIQUE key (PRIMARY by that name) on one whole column.
  void addColumnKey(const std::string& column, std::string keyName) {
    // A key on the whole column, ascending, with no prefix.
    KeyDraft k;
    k.key.name = std::move(keyName);
    k.key.flags = KeyFlag::Unique;
    k.parts.emplace_back(column, std::nullopt);
    k.descending.push_back(false);
    keys_.push_back(std::move(k));
  }

  // The spellings of the current time, taken as CURRENT_TIMESTAMP.
  static bool isNowWord(std::string_view upper) {
    return upper == "CURRENT_TIMESTAMP" || upper == "NOW" || upper == "LOCALTIME" || upper == "LOCALTIMESTAMP";
  }
  bool isNow(const Token* t) const { return t && t->kind == Token::Kind::Word && isNowWord(asciiUpper(t->text)); }
  // Consumes the word and, when a "(" follows, tokens up to the first ")", which covers a
  // precision such as NOW(6).
  void takeNow() {
    ++at_;
    if (peekSymbol('(')) {
      while (!atEnd() && !acceptSymbol(')')) ++at_;
    }
  }

  Status generated(ColumnDraft& d) {
    // The expression is kept as written between its parentheses. The column is VIRTUAL unless
    // STORED or PERSISTENT follows.
    if (Status as = expectWord("AS"); !as) return as;
    auto expression = group();
    if (!expression) return expression.failure();
    d.column.generationExpression = *expression;
    d.column.isVirtual = true;
    if (acceptWord("STORED") || acceptWord("PERSISTENT")) d.column.isVirtual = false;
    else acceptWord("VIRTUAL");
    return Ok{};
  }

  // DEFAULT and its value: NULL, the current time, or a value or an
  // expression kept as written for CREATE TABLE.
  Status defaultValue(ColumnDraft& d) {
    // Any DEFAULT counts as given, even NULL or the current time, which settleColumn and noDefault
    // rely on.
    d.hasDefault = true;
    if (acceptWord("NULL")) {
      // DEFAULT NULL leaves no text; settleColumn writes "NULL" only when the column is nullable.
      d.column.defaultExpression.clear();
      d.defaultNull = true;
      return Ok{};
    }
    if (isNow(peek())) {
      takeNow();
      // Joins an ON UPDATE read earlier into one setting.
      d.column.uniregCheck = d.column.uniregCheck == Unireg::UpdateNow ? Unireg::DefaultAndUpdateNow : Unireg::DefaultNow;
      return Ok{};
    }
    const size_t first = at_;
    if (peekSymbol('(')) {
      auto expression = group();
      if (!expression) return expression.failure();
      d.column.defaultExpression = *expression;
      return Ok{};
    }
    // Any run of signs is part of the value, and rawFrom keeps it, so DEFAULT -1 keeps "-1".
    while (acceptSymbol('-') || acceptSymbol('+')) {
    }
    const Token* t = peek();
    // A quoted default keeps its quotes in the kept text: DEFAULT 'a' is stored as 'a'.
    if (!t || t->kind == Token::Kind::Symbol) return expected("a default value");
    ++at_;
    if (t->kind == Token::Kind::Word && peek() && peek()->kind == Token::Kind::Quoted) ++at_;  // _utf8'x', b'1', x'41'
    // 1.5 lexes as word, '.', word, so both are taken; a bare "1." takes only the point.
    if (t->kind == Token::Kind::Word && peekSymbol('.')) at_ += peek(1) && peek(1)->kind == Token::Kind::Word ? 2 : 1;
    // A function call such as uuid() is passed over whole; rawFrom keeps its text.
    if (t->kind == Token::Kind::Word && peekSymbol('(')) {
      if (auto call = group(); !call) return call.failure();
    }
    // The text as written from the first sign to the last token read, e.g. "-1.5" for DEFAULT
    // -1.5.
    d.column.defaultExpression = rawFrom(first);
    return Ok{};
  }

  // ---- Table options, and what follows them

  Status tableOptions() {
    TableOptions& o = table_.definition.options;
    // Reads to the end of the tokens; a comma between options is allowed and skipped.
    while (!atEnd()) {
      if (acceptSymbol(',')) continue;
      if (acceptWord("WITH")) {
        if (!acceptWord("SYSTEM") || !acceptWord("VERSIONING")) return expected("SYSTEM VERSIONING");
        versioned_ = true;
        continue;
      }
      if (peekWord("PARTITION")) {
        // The clause runs to the statement's end; it is kept as the server
        // keeps it in the definition file, and names the partitions' files.
        const size_t first = at_;
        // The cursor moves to the end, so rawFrom's span reaches the last token and the loop ends.
        at_ = t_.size();
        o.partitioning = " " + rawFrom(first);
        return Ok{};
      }
      // DEFAULT may come before CHARSET, CHARACTER SET or COLLATE and means nothing by itself.
      acceptWord("DEFAULT");
      const Token* t = peek();
      if (t && t->kind == Token::Kind::Quoted && t->quote == '`') {
        // An engine's own option, as the server quotes it: `PAGE_COMPRESSED`=1.
        ++at_;
        acceptEquals();
        auto v = value();
        if (!v) return v.failure();
        // Whether the value was quoted comes from the token value() read last; a parenthesized
        // value ends on ")" and counts as not quoted.
        o.engineOptions.push_back({t->text, *v, t_[at_ - 1].kind == Token::Kind::Quoted});
        continue;
      }
      if (!t || t->kind != Token::Kind::Word) return expected("a table option");
      const std::string option = asciiUpper(t->text);
      ++at_;
      // CHARACTER must be followed by SET; CHARSET stands alone.
      if (option == "CHARACTER" && !acceptWord("SET")) return expected("SET");
      acceptEquals();
      if (option == "CHARSET" || option == "CHARACTER") {
        auto charset = charsetName();
        if (!charset) return charset.failure();
        // Kept aside; build() turns it into the table's collation id, after COLLATE.
        tableCharset_ = *charset;
        continue;
      }
      auto v = value();
      if (!v) return v.failure();
      // The quoted flag reaches only options kept as engine options.
      if (Status kept = tableOption(o, option, *v, t_[at_ - 1].kind == Token::Kind::Quoted); !kept) return kept;
    }
    return Ok{};
  }

  // Any byte other than an ASCII digit makes the whole value 0, so '100K' reads 0 and '500' reads
  // 500.
  static uint32_t numberIn(const std::string& text) {
    uint64_t n = 0;
    for (char c : text) {
      if (c < '0' || c > '9' || n > UINT32_MAX) return 0;
      n = n * 10 + uint64_t(c - '0');
    }
    return uint32_t(std::min<uint64_t>(n, UINT32_MAX));
  }

  Status tableOption(TableOptions& o, const std::string& option, const std::string& v, bool quoted) {
    const std::string upper = asciiUpper(v);
    // TYPE is read as ENGINE.
    if (option == "ENGINE" || option == "TYPE") o.engineName = v;
    else if (option == "COLLATE") tableCollation_ = v;
    else if (option == "COMMENT") o.comment = v;
    else if (option == "CONNECTION") o.connection = v;
    else if (option == "ROW_FORMAT") o.rowFormat = rowFormatCode(upper);
    else if (option == "KEY_BLOCK_SIZE") o.keyBlockSize = uint16_t(std::min<uint32_t>(numberIn(v), UINT16_MAX));
    else if (option == "MAX_ROWS") o.maxRows = numberIn(v);
    else if (option == "MIN_ROWS") o.minRows = numberIn(v);
    else if (option == "AVG_ROW_LENGTH") o.avgRowLength = numberIn(v);
    else if (option == "STATS_SAMPLE_PAGES") o.statsSamplePages = uint16_t(std::min<uint32_t>(numberIn(v), UINT16_MAX));
    else if (option == "STATS_AUTO_RECALC") o.statsAutoRecalc = upper == "1" ? 1 : upper == "0" ? 2 : 0;
    else if (option == "TRANSACTIONAL") o.transactional = upper == "1" ? 2 : 1;
    else if (option == "PAGE_CHECKSUM") o.pageChecksum = upper == "1" ? 2 : 1;
    else if (option == "DATA" || option == "INDEX") return directory(o, option);
    else if (option == "AUTO_INCREMENT" || option == "PACK_KEYS" || option == "CHECKSUM" ||
             option == "DELAY_KEY_WRITE" || option == "STATS_PERSISTENT" || option == "INSERT_METHOD" ||
             option == "UNION" || option == "TABLESPACE" || option == "STORAGE" || option == "SECONDARY_ENGINE" ||
             option == "ENCRYPTION" || option == "COMPRESSION" || option == "AUTOEXTEND_SIZE") {
      // What the files keep themselves, or what does not change the rows.
    } else {
      // Any option not known here is kept as an engine option, name upper-cased, value as read.
      o.engineOptions.push_back({option, v, quoted});
    }
    return Ok{};
  }

  // DATA DIRECTORY='...' and INDEX DIRECTORY='...': the word read as the value.
  Status directory(TableOptions& o, const std::string& option) {
    // value() has already read the word after DATA or INDEX, so the last token read must be
    // DIRECTORY.
    if (asciiUpper(t_[at_ - 1].text) != "DIRECTORY") return expected("DIRECTORY");
    acceptEquals();
    auto path = literal();
    if (!path) return path.failure();
    // Only DATA DIRECTORY is kept; an INDEX DIRECTORY path is read and dropped.
    if (option == "DATA") o.dataDirectory = *path;
    return Ok{};
  }

  static uint8_t rowFormatCode(const std::string& upper) {
    // The code is the position plus one: FIXED 1, DYNAMIC 2 up to PAGE 6; DEFAULT or any unknown
    // name gives 0.
    constexpr std::string_view kFormats[] = {"FIXED", "DYNAMIC", "COMPRESSED", "REDUNDANT", "COMPACT", "PAGE"};
    for (size_t i = 0; i < std::size(kFormats); ++i) {
      if (kFormats[i] == upper) return uint8_t(i + 1);
    }
    return 0;
  }

  // ---- The definition, once the whole statement is read

  Status build();
  Result<int32_t> collationOf(const ColumnDraft& d) const;
  // Needs the column's charsetId already set, since text lengths are multiplied by its widest
  // character.
  Status sizeColumn(ColumnDraft& d) const;
  Status settleColumn(ColumnDraft& d, size_t index);
  // Needs the row image laid out, since a part's offset is its column's place in the record.
  Status settleKey(KeyDraft& k);
  void layRowImage();
  // The foreign keys by name, unnamed ones named TABLE_ibfk_N, each with the
  // index the server makes for it where no key starts with its columns.
  void addForeignKeys();
  // The row version columns of a system-versioned table: those it names,
  // else the two the server adds unseen; the row end joins every unique key.
  Status addRowVersions();

  // A view of the statement; tokens' offsets point into it.
  std::string_view text_;
  std::vector<Token> t_;
  // Index of the next unread token in t_.
  size_t at_ = 0;
  const CollationCatalogue& catalogue_;
  // Copied, so a nested Parser for the hidden row version columns may share it.
  CreateTableContext context_;
  ParsedTable table_;
  std::vector<ColumnDraft> columns_;
  std::vector<KeyDraft> keys_;
  std::vector<ForeignDraft> foreignKeys_;
  // Columns declared SERIAL or SERIAL DEFAULT VALUE; each gets a unique key named after itself in
  // build().
  std::vector<std::string> serialColumns_;
  // Set by bodyItem for the keyItem that follows, which clears it.
  std::string constraintName_;
  // As named in the table options, empty when not given; build() resolves them into
  // tableCharsetId.
  std::string tableCharset_, tableCollation_;
  bool versioned_ = false;  // WITH SYSTEM VERSIONING
};

// ENUM and SET share the Enum class, so both take a character set. BINARY, VARBINARY and BLOB do
// not.
bool hasCharacterSet(TypeClass kind) {
  return kind == TypeClass::Char || kind == TypeClass::Text || kind == TypeClass::Enum;
}

// The collation a column's text is kept in: as it names it, else its
// character set's default, else the table's.
Result<int32_t> Parser::collationOf(const ColumnDraft& d) const {
  const TypeClass kind = d.type->kind;
  // JSON is always kept as utf8mb4_bin, whatever the column names.
  if (kind == TypeClass::Json) return catalogue_.collationId("utf8mb4_bin");
  // Types without text, and columns of the binary set, are kept in the binary collation.
  if (!hasCharacterSet(kind) || d.charset == "binary") return kBinaryCollation;
  std::string charset = d.charset;
  int32_t id = table_.definition.tableCharsetId;
  // A named collation beats a named character set, and the two are not checked against each other.
  if (!d.collation.empty()) {
    id = catalogue_.collationId(d.collation);
    if (id == 0) {
      // MySQL 8's own collations stand for their character set's default here.
      const std::string set = d.collation.substr(0, d.collation.find('_'));
      id = catalogue_.defaultCollationId(set);
    }
    if (id == 0) return unsupported("the collation " + printable(d.collation) + " is not in the collation catalogue");
  } else if (!charset.empty()) {
    id = catalogue_.defaultCollationId(charset);
    if (id == 0) return unsupported("the character set " + printable(charset) + " is not in the collation catalogue");
  }
  // CHAR(10) CHARACTER SET latin1 BINARY gives latin1's default, then latin1_bin. If the catalogue
  // has no _bin collation, the id stays.
  if (d.binaryCollation) {
    const int32_t bin = catalogue_.collationId(catalogue_.charsetName(id) + "_bin");
    if (bin != 0) id = bin;
  }
  return id;
}

// The default text still has its quotes. An optional leading minus, at least one digit and at most
// one point: '-1.5' passes, '1e3' and '' do not.
bool isQuotedNumber(std::string_view text) {
  if (text.size() < 3 || text.front() != '\'' || text.back() != '\'') return false;
  text = text.substr(1, text.size() - 2);
  if (text.front() == '-') text.remove_prefix(1);
  size_t digits = 0, points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') ++digits;
    else if (c == '.') ++points;
    else return false;
  }
  return digits > 0 && points <= 1;
}

// The longest ENUM value, or for SET all values joined by commas. SET('a','bc') gives 4, the
// length of "a,bc", while ENUM('a','bc') gives 2.
uint32_t longestName(const ColumnDefinition& c) {
  size_t longest = 0, all = 0;
  for (const std::string& v : c.intervalValues) {
    longest = std::max(longest, v.size());
    all += v.size() + 1;
  }
  return uint32_t(c.fieldType == FieldType::Set ? (all ? all - 1 : 0) : longest);
}

// The lengths, precision and scale a column's type gives it, as the .frm
// keeps them: text lengths in bytes, the widest character of its set each.
Status Parser::sizeColumn(ColumnDraft& d) const {
  ColumnDefinition& c = d.column;
  const TypeName& type = *d.type;
  // At least 1, so a set the catalogue gives no width for still counts one byte per character.
  const uint32_t width = uint32_t(std::max(1, catalogue_.maxBytesPerChar(c.charsetId)));
  const uint64_t declared = d.length.value_or(type.length);
  switch (type.kind) {
    case TypeClass::Integer:
      // With no length, unsigned types lose the sign's place: INT UNSIGNED gives 10, TINYINT
      // UNSIGNED 3. BIGINT and single-digit defaults such as BOOL keep theirs.
      c.fieldLength = uint32_t(d.length.value_or(type.length - (c.isUnsigned && type.length > 1 && type.type != FieldType::LongLong ? 1 : 0)));
      break;
    case TypeClass::Decimal:
      c.precision = int32_t(std::min<uint64_t>(declared, kMaxDecimalPrecision));
      c.decimals = int32_t(std::min<uint64_t>(d.scale.value_or(0), kMaxDecimalScale));
      // Digits, plus one for the point when there is a scale, plus one for the sign unless
      // unsigned: signed DECIMAL(10,2) gives 13.
      c.fieldLength = uint32_t(c.precision + (c.decimals ? 1 : 0) + (c.isUnsigned ? 0 : 1));
      c.packFlags |= uint16_t(c.decimals << PackFlag::DecimalsShift);
      break;
    case TypeClass::Real:
      // FLOAT(p) of more than 24 bits of precision is a DOUBLE.
      if (c.fieldType == FieldType::Float && d.length && !d.scale && *d.length > 24) c.fieldType = FieldType::Double;
      // With (M,D) the length and precision are M and the scale D. Without it, the default width
      // is used and the no-decimals mark goes into the pack flags.
      c.fieldLength = d.scale ? uint32_t(*d.length) : (c.fieldType == FieldType::Float ? 12 : 22);
      c.precision = d.scale ? int32_t(*d.length) : 0;
      c.decimals = d.scale ? int32_t(std::min<uint64_t>(*d.scale, PackFlag::NoDecimals - 1)) : 0;
      c.packFlags |= uint16_t((d.scale ? c.decimals : PackFlag::NoDecimals) << PackFlag::DecimalsShift);
      break;
    case TypeClass::Bit:
      // BIT alone is BIT(1); larger widths are clamped to kMaxBitWidth.
      c.fieldLength = uint32_t(std::min<uint64_t>(declared, kMaxBitWidth));
      break;
    case TypeClass::Temporal: {
      // The length is fractional digits, which add one byte for the point: DATETIME(6) gives
      // 19+6+1 = 26.
      const uint64_t digits = std::min<uint64_t>(d.length.value_or(0), kMaxFractionalDigits);
      c.fieldLength = type.length + (digits ? uint32_t(digits) + 1 : 0);
      // TIME, DATETIME and TIMESTAMP fall back to the old types when the context says so or the
      // column was marked. DATE is not affected.
      if (!context_.newTemporalFormat || d.oldTemporal) {
        if (c.fieldType == FieldType::Time2) c.fieldType = FieldType::Time;
        if (c.fieldType == FieldType::DateTime2) c.fieldType = FieldType::DateTime;
        if (c.fieldType == FieldType::Timestamp2) c.fieldType = FieldType::Timestamp;
      }
      break;
    }
    // YEAR always has length 4, even when written with another length.
    case TypeClass::Year: c.fieldLength = 4; break;
    case TypeClass::Char:
    case TypeClass::Binary:
      // CHAR defaults to one character, but VARCHAR has no default length.
      if (type.type == FieldType::Varchar && !d.length) return damaged("column " + c.name + ": a VARCHAR needs a length");
      // Text lengths count bytes of the widest character: VARCHAR(100) in a 4-byte set is 400,
      // VARBINARY(100) stays 100.
      c.fieldLength = uint32_t(std::min<uint64_t>(declared * (type.kind == TypeClass::Binary ? 1 : width), UINT32_MAX));
      break;
    case TypeClass::Text:
    case TypeClass::Blob:
    case TypeClass::Json:
      // A declared length picks the smallest type that holds it, in bytes: TEXT(100) in a 4-byte
      // set needs 400, so Blob. Without one the declared type stays.
      if (d.length) c.fieldType = blobTypeFor(*d.length * (type.kind == TypeClass::Text ? width : 1));
      c.fieldLength = blobMaxLength(c.fieldType);
      // JSON gets a json_valid check on its own name unless the column wrote a CHECK.
      if (type.kind == TypeClass::Json && c.checkExpression.empty()) c.checkExpression = "json_valid(" + quoteIdentifier(c.name) + ")";
      break;
    case TypeClass::Enum:
      c.intervalText = quotedList(c.intervalValues);
      // Bytes of the longest value, or of the whole joined SET, times the widest character.
      c.fieldLength = longestName(c) * width;
      break;
    case TypeClass::Geometry:
      // The subtype code comes from kTypes' length: GEOMETRY 0, POINT 1 up to GEOMETRYCOLLECTION
      // 7.
      c.geometryType = int32_t(type.length);
      c.fieldLength = 4294967295u;
      break;
    case TypeClass::Plugin:
      // The type's name in lower case, e.g. inet6, with its fixed byte size.
      c.dataTypeName = asciiLower(type.name);
      c.fieldLength = type.length;
      break;
  }
  return Ok{};
}

// Order matters: the collation is set before sizing, which reads its width. Nullability is decided
// before noDefault, which reads it.
Status Parser::settleColumn(ColumnDraft& d, size_t index) {
  ColumnDefinition& c = d.column;
  const TypeName& type = *d.type;
  c.fieldIndex = int32_t(index);
  auto collation = collationOf(d);
  if (!collation) return collation.failure().prefixed("column " + c.name + ": ");
  c.charsetId = *collation;
  if (Status sized = sizeColumn(d); !sized) return sized;
  const bool numeric = type.kind == TypeClass::Integer || type.kind == TypeClass::Decimal || type.kind == TypeClass::Real;
  // Signed numbers carry the Signed pack flag; unsigned and ZEROFILL ones do not.
  if (numeric && !c.isUnsigned) c.packFlags |= PackFlag::Signed;
  // Dumps of older servers quote numbers ('1'); the server shows them bare.
  if ((numeric || type.kind == TypeClass::Year) && isQuotedNumber(c.defaultExpression)) {
    // '5' becomes 5 for a number or YEAR column; other quoted defaults keep their quotes.
    c.defaultExpression = c.defaultExpression.substr(1, c.defaultExpression.size() - 2);
  }
  // A TIMESTAMP is NOT NULL unless told, as servers before explicit_defaults_for_timestamp took it.
  const bool timestamp = c.fieldType == FieldType::Timestamp || c.fieldType == FieldType::Timestamp2;
  // A stated NULL wins over NOT NULL. A TIMESTAMP is nullable only when NULL is stated, and any
  // other column unless NOT NULL is.
  c.nullable = d.explicitNull || (!d.explicitNotNull && !timestamp);
  if (d.defaultNull && c.nullable) c.defaultExpression = "NULL";
  // A nullable column without DEFAULT shows DEFAULT NULL; generated columns never get one.
  if (!d.hasDefault && c.nullable && c.defaultExpression.empty() && !c.isGenerated()) c.defaultExpression = "NULL";
  // True only for NOT NULL columns without a default, AUTO_INCREMENT, a current-time default or a
  // generation expression.
  c.noDefault = !c.nullable && !d.hasDefault && !c.isAutoIncrement() && !c.defaultsToNow() && !c.isGenerated();
  // MyISAM and Aria keep a BIT's odd bits among the NULL bits; other engines keep whole bytes.
  const uint8_t engine = table_.definition.engineCode;
  // Only MyISAM and Aria leave the flag off.
  if (c.fieldType == FieldType::Bit && engine != kEngineMyisam && engine != kEngineAria) c.packFlags |= PackFlag::BitAsChar;
  return Ok{};
}

// A key part's length counts bytes: characters times the widest character
// for text, the column's own bytes where the key holds all of it.
Status Parser::settleKey(KeyDraft& k) {
  std::vector<ColumnDefinition>& columns = table_.definition.columns;
  for (size_t i = 0; i < k.parts.size(); ++i) {
    const std::string& columnName = k.parts[i].first;
    const std::optional<uint64_t>& prefix = k.parts[i].second;
    // Columns are matched case-insensitively, as the server's names are.
    const auto found = std::find_if(columns.begin(), columns.end(),
                                    [&](const ColumnDefinition& c) { return asciiLower(c.name) == asciiLower(columnName); });
    if (found == columns.end()) {
      return damaged("key " + k.key.name + " names column " + printable(columnName) + ", which the table does not have");
    }
    ColumnDefinition& c = *found;
    KeyPartDefinition part;
    // Field numbers count from 1.
    part.fieldNumber = uint16_t(found - columns.begin() + 1);
    // The record offset is clamped to 16 bits.
    part.offset = uint16_t(std::min<uint32_t>(c.recordOffset(), UINT16_MAX));
    const bool text = c.charsetId != kBinaryCollation;
    const uint32_t width = text ? uint32_t(std::max(1, catalogue_.maxBytesPerChar(c.charsetId))) : 1;
    // A prefix of 10 characters on a 4-byte set gives 40 bytes. A whole CHAR or VARCHAR takes its
    // field length, already in bytes; other columns take their packed size.
    uint64_t length = prefix ? *prefix * width
                      : (c.fieldType == FieldType::Varchar || c.fieldType == FieldType::String) ? c.fieldLength
                                                                                               : packLength(c);
    // Part lengths and the part count are clamped to the widths their fields hold.
    part.length = uint16_t(std::min<uint64_t>(length, UINT16_MAX));
    if (k.descending[i]) part.partFlags = KeyPartDefinition::kDescending;
    k.key.parts.push_back(part);
  }
  k.key.partCount = uint8_t(std::min<size_t>(k.key.parts.size(), UINT8_MAX));
  return Ok{};
}

// The row image as the server lays it out: the NULL bits first (one
// reserved bit in fixed-length rows), then each stored column's bytes.
void Parser::layRowImage() {
  TableDefinition& def = table_.definition;
  // One NULL bit is reserved unless the rows are of variable length.
  placeNullBits(def, (def.createOptions & CreateOption::PackRecord) ? 0 : 1);
  uint32_t position = def.nullBytes;
  for (ColumnDefinition& c : def.columns) {
    // Positions count from 1, right after the NULL bytes. With one NULL byte and a first column of
    // 4 packed bytes, the columns start at 2 and 6.
    c.recordPosition = int32_t(position + 1);
    // A virtual column gets a position but no bytes, so the next column starts at the same place.
    if (!c.isVirtual) position += packLength(c);
  }
  def.recordLength = position;
}

// Unnamed keys are numbered in declaration order from 1, so the first is t_ibfk_1 for table t.
void Parser::addForeignKeys() {
  int numbered = 0;
  for (ForeignDraft& f : foreignKeys_) {
    const bool named = !f.key.name.empty();
    if (!named) f.key.name = table_.name + "_ibfk_" + std::to_string(++numbered);
    // A key covers the foreign key when its leading parts are its columns in order, compared
    // case-insensitively. Keys already added, serial ones or indexes of earlier foreign keys,
    // count too.
    const bool indexed = std::any_of(keys_.begin(), keys_.end(), [&](const KeyDraft& k) {
      if (k.parts.size() < f.key.columns.size()) return false;
      for (size_t i = 0; i < f.key.columns.size(); ++i) {
        if (asciiLower(k.parts[i].first) != asciiLower(f.key.columns[i])) return false;
      }
      return true;
    });
    if (!indexed) {
      KeyDraft k;
      // The index takes the FOREIGN KEY index name, else the constraint name, else stays unnamed
      // and is named after its first column in build().
      k.key.name = !f.indexName.empty() ? f.indexName : named ? f.key.name : std::string();
      for (const std::string& column : f.key.columns) {
        k.parts.emplace_back(column, std::nullopt);
        k.descending.push_back(false);
      }
      keys_.push_back(std::move(k));
    }
    table_.definition.foreignKeys.push_back(f.key);
  }
  // Foreign keys end up sorted by name, byte by byte.
  std::sort(table_.definition.foreignKeys.begin(), table_.definition.foreignKeys.end(),
            [](const auto& a, const auto& b) { return a.name < b.name; });
}

Status Parser::addRowVersions() {
  // Finds the column marked 1 (ROW START) or 2 (ROW END) among the drafts.
  auto role = [&](uint8_t wanted) {
    return std::find_if(columns_.begin(), columns_.end(), [&](const ColumnDraft& d) { return d.rowVersion == wanted; });
  };
  if (!versioned_) {
    if (role(1) != columns_.end() || role(2) != columns_.end()) {
      return damaged("a ROW START or ROW END column in a table without WITH SYSTEM VERSIONING");
    }
    return Ok{};
  }
  // With neither column named, the two hidden ones are read from a fixed text by a nested parser
  // with the same catalogue and context, then appended.
  if (role(1) == columns_.end() && role(2) == columns_.end()) {
    constexpr std::string_view kUnseen = "row_start TIMESTAMP(6) GENERATED ALWAYS AS ROW START INVISIBLE, "
                                         "row_end TIMESTAMP(6) GENERATED ALWAYS AS ROW END INVISIBLE";
    auto tokens = Lexer(kUnseen).tokens();
    if (!tokens) return tokens.failure();
    Parser unseen(kUnseen, std::move(*tokens), catalogue_, context_);
    // The same comma loop as tableBody, over the fixed text.
    for (bool more = true; more; more = unseen.acceptSymbol(',')) {
      if (Status column = unseen.columnItem(); !column) return column;
    }
    for (ColumnDraft& d : unseen.columns_) {
      d.column.invisibility = 2;  // the server's own, shown nowhere
      columns_.push_back(std::move(d));
    }
  }
  // Looked up again after appending, since push_back may move the drafts.
  const auto start = role(1), end = role(2);
  if (start == columns_.end() || end == columns_.end()) {
    return damaged("a system-versioned table needs both ROW START and ROW END");
  }
  // Both columns are made NOT NULL even when NULL was stated.
  for (ColumnDraft* d : {&*start, &*end}) {
    d->explicitNotNull = true;
    d->explicitNull = false;
  }
  // Positions in columns_, which are the columns' field indexes once build() copies them in the
  // same order.
  table_.definition.versioning.emplace(uint16_t(start - columns_.begin()), uint16_t(end - columns_.begin()));
  const std::string endName = asciiLower(end->column.name);
  for (KeyDraft& k : keys_) {
    // Every unique key, the primary one included, gets the row end column as its last part unless
    // it already has it.
    if (!k.key.isUnique()) continue;
    const bool hasEnd =
        std::any_of(k.parts.begin(), k.parts.end(), [&](const auto& p) { return asciiLower(p.first) == endName; });
    if (!hasEnd) {
      k.parts.push_back({end->column.name, std::nullopt});
      k.descending.push_back(false);
    }
  }
  return Ok{};
}

// The steps run in a needed order. The table collation comes before any column, since collationOf
// falls back to it. Row versions come before the primary key's NOT NULL and before settling. The
// layout precedes settleKey, which reads record offsets. Serial keys precede foreign keys so they
// count as indexes.
Status Parser::build() {
  TableDefinition& def = table_.definition;
  if (columns_.empty()) return damaged("the table has no columns");
  // No ENGINE means InnoDB; InnoDB and MyISAM are given their usual spelling whatever case was
  // written.
  if (def.options.engineName.empty()) def.options.engineName = "InnoDB";
  def.engineCode = storageEngineCode(def.options.engineName);
  if (def.engineCode == kEngineInnodb) def.options.engineName = "InnoDB";
  if (def.engineCode == kEngineMyisam) def.options.engineName = "MyISAM";
  // A partitioned table's engine is the partitions'; the table's own is the partitioning.
  if (!def.options.partitioning.empty()) def.engineCode = kEnginePartitioned;
  def.layoutVersion = 10;
  def.serverVersion = context_.serverVersion;
  def.newTemporalFormat = context_.newTemporalFormat;
  // COLLATE beats the character set; neither gives latin1's default. A name not in the catalogue
  // gives 0.
  def.tableCharsetId = !tableCollation_.empty()           ? catalogue_.collationId(tableCollation_)
                       : !tableCharset_.empty()            ? catalogue_.defaultCollationId(tableCharset_)
                                                           : catalogue_.defaultCollationId("latin1");
  if (def.tableCharsetId == 0) {
    // The message joins whichever of the two names was given.
    return unsupported("the table's character set " + printable(tableCharset_ + tableCollation_) +
                       " is not in the collation catalogue");
  }
  if (Status versions = addRowVersions(); !versions) return versions;
  // The columns of the primary key are NOT NULL, whatever they say.
  for (const KeyDraft& k : keys_) {
    if (!k.key.isPrimary()) continue;
    for (const auto& part : k.parts) {
      for (ColumnDraft& d : columns_) {
        if (asciiLower(d.column.name) == asciiLower(part.first)) {
          d.explicitNotNull = true;
          d.explicitNull = false;
        }
      }
    }
  }
  // Rows are of variable length with a BLOB, or a VARCHAR unless ROW_FORMAT=FIXED.
  constexpr uint8_t kFixed = 1, kDynamic = 2;
  // ROW_FORMAT=DYNAMIC alone makes rows variable. A BLOB-like column always does, and a VARCHAR
  // does unless ROW_FORMAT=FIXED.
  bool variable = def.options.rowFormat == kDynamic;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (Status settled = settleColumn(columns_[i], i); !settled) return settled;
    const FieldType type = columns_[i].column.fieldType;
    variable |= keptLikeBlob(type) || (type == FieldType::Varchar && def.options.rowFormat != kFixed);
    // The definition's columns keep the drafts' order, so field indexes and version positions
    // agree.
    def.columns.push_back(columns_[i].column);
  }
  if (variable) def.createOptions |= CreateOption::PackRecord;
  layRowImage();
  // Each SERIAL column gets a unique key named after itself, before foreign keys look for indexes.
  for (const std::string& serial : serialColumns_) addColumnKey(serial, serial);
  addForeignKeys();
  // The primary key first, then the unique keys, then the others, each
  // unnamed one after its first column, as the server orders and names them.
  std::stable_sort(keys_.begin(), keys_.end(), [](const KeyDraft& a, const KeyDraft& b) {
    auto rank = [](const KeyDraft& k) { return k.key.isPrimary() ? 0 : k.key.isUnique() ? 1 : 2; };
    return rank(a) < rank(b);
  });
  std::vector<std::string> taken;
  for (KeyDraft& k : keys_) {
    // Named after the first column, then _2, _3 while taken: two unnamed keys on a give a and a_2.
    // Only names of keys before it in sorted order are checked, and every key has at least one
    // part.
    if (k.key.name.empty()) {
      const std::string base = k.parts.front().first;
      k.key.name = base;
      for (int n = 2; std::find(taken.begin(), taken.end(), asciiLower(k.key.name)) != taken.end(); ++n) {
        k.key.name = base + "_" + std::to_string(n);
      }
    }
    taken.push_back(asciiLower(k.key.name));
    // Fails when a key names a column the table lacks.
    if (Status settled = settleKey(k); !settled) return settled;
    def.keys.push_back(std::move(k.key));
  }
  markKeyColumns(def);
  return Ok{};
}

}  // namespace

Result<ParsedTable> parseCreateTable(std::string_view statement, const CollationCatalogue& catalogue,
                                     const CreateTableContext& context) {
  // A zero byte anywhere is refused as damaged before lexing.
  if (statement.find('\0') != std::string_view::npos) return damaged("the statement holds a zero byte");
  // A lexing failure is returned before any parsing starts.
  auto tokens = Lexer(statement).tokens();
  if (!tokens) return tokens.failure();
  return Parser(statement, std::move(*tokens), catalogue, context).parse();
}

}  // namespace tavrin
