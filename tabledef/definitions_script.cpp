/*
 * Reads a SQL script's statements and keeps the CREATE TABLE definitions still standing at its
 * end. Text comes whole or from a file in 1 MiB pieces cut at line ends, and goes to
 * ScriptSplitter, whose statements ScriptReader::read takes in script order. The reader tracks the
 * current database from USE and CREATE DATABASE. It marks tables dropped by DROP TABLE, CREATE
 * VIEW or a later CREATE of the same name, and finish() must run last to compact the list and
 * build byName. The server version in the first 4096 bytes sets the context each CREATE TABLE is
 * parsed with.
 */
#include "tabledef/definitions_script.h"

#include <algorithm>
#include <cctype>

#include "base/file.h"
#include "base/text.h"
#include "tabledef/sql_text.h"

namespace tavrin {

namespace {

// File pieces are this large; a line cut at a piece's end waits in `carried` for the next piece.
constexpr size_t kPieceBytes = 1u << 20;
// Only this many leading bytes are searched for the header's server version.
constexpr size_t kHeaderBytes = 4096;

// A statement without the comments before it; one wholly inside a
// versioned comment (/*!50001 CREATE ... */), as dumps write the statements
// of newer servers, without that comment's marks.
std::string_view unwrapped(std::string_view s) {
  // Comments before the statement, which the reading keeps, are no part of it.
  while (s.starts_with("/*") && !s.starts_with("/*!") && !s.starts_with("/*M!")) {
    const size_t end = s.find("*/");
    // An unclosed comment leaves an empty statement, which gives no words and is passed by.
    if (end == std::string_view::npos) return {};
    s.remove_prefix(end + 2);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  }
  // Only a versioned comment wrapping the whole statement is unwrapped here; one inside a
  // statement keeps its marks, which leadingWords steps over.
  if (!(s.starts_with("/*!") || s.starts_with("/*M!")) || !s.ends_with("*/")) return s;
  size_t at = s.starts_with("/*M!") ? 4 : 3;
  while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
  s = s.substr(at, s.size() - at - 2);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  return s;
}

// The leading words of a statement, upper case, and the names among them
// unquoted: enough to tell what it is and what it names. A dot between two
// names (DB.TABLE) is a word of its own.
std::vector<std::string> leadingWords(std::string_view s, size_t count) {
  std::vector<std::string> words;
  size_t at = 0;
  while (words.size() < count && at < s.size()) {
    const char c = s[at];
    // Commas and '=' only part words, so "a, b" gives two names and "DEFINER=x" gives two words.
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '=') {
      ++at;
    } else if (c == '.') {
      words.push_back(".");
      ++at;
    } else if (s.substr(at, 3) == "/*!" || s.substr(at, 4) == "/*M!") {
      // A versioned comment's marks; its text is read as the server runs it.
      at += s.substr(at, 4) == "/*M!" ? 4 : 3;
      while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
    } else if (s.substr(at, 2) == "*/") {
      at += 2;
    } else if (c == '`' || c == '"') {
      std::string name;
      for (++at; at < s.size(); ++at) {
        // A doubled quote stands for one quote in the name: `a``b` gives a`b, as the first quote
        // is stepped over and the second kept.
        if (s[at] == c && !(at + 1 < s.size() && s[at + 1] == c)) break;
        if (s[at] == c) ++at;
        name.push_back(s[at]);
      }
      // Steps past the closing quote.
      ++at;
      words.push_back("`" + name);  // a quoted name keeps its case, and is no keyword
    } else {
      const size_t start = at;
      while (at < s.size() && !std::isspace(static_cast<unsigned char>(s[at])) && s[at] != '.' && s[at] != ',' &&
             s[at] != '`' && s[at] != ';' && s[at] != '(' && s[at] != '=' && s.substr(at, 2) != "*/") {
        ++at;
      }
      // A character that ends any word, such as '(' or ';', becomes a word of its own, so the loop
      // always moves on.
      if (at == start) ++at;
      words.push_back(std::string(s.substr(start, at - start)));
    }
  }
  return words;
}

std::string nameOf(const std::string& word) { return word.starts_with("`") ? word.substr(1) : word; }
bool is(const std::vector<std::string>& words, size_t i, std::string_view upper) {
  // Quoted words never match, so a table named `use` is not taken for the keyword.
  return i < words.size() && !words[i].starts_with("`") && asciiUpper(words[i]) == upper;
}

// The server version a dump's header names ("-- Server version 5.5.38-MariaDB-log"):
// 50538, and whether it is MariaDB's.
CreateTableContext contextOfHeader(std::string_view head) {
  CreateTableContext context;
  const size_t at = head.find("Server version");
  if (at == std::string_view::npos) return context;
  // The line runs to the next newline, or to the end of the header if none follows.
  const std::string_view line = head.substr(at, head.find('\n', at) - at);
  const size_t digits = line.find_first_of("0123456789");
  if (digits == std::string_view::npos) return context;
  uint32_t parts[3] = {};
  size_t part = 0;
  // Reads up to three dot-parted numbers and stops at the first other character, the '-' of
  // "5.5.38-MariaDB-log".
  for (size_t i = digits; i < line.size() && part < 3; ++i) {
    if (line[i] == '.') {
      ++part;
    } else if (std::isdigit(static_cast<unsigned char>(line[i]))) {
      parts[part] = parts[part] * 10 + uint32_t(line[i] - '0');
      // A part above 999 does not fit the two-digit packing below, and the default context is
      // kept.
      if (parts[part] > 999) return context;
    } else {
      break;
    }
  }
  // 5.5.38 gives 50538 and 10.1.2 gives 100102.
  context.serverVersion = parts[0] * 10000 + parts[1] * 100 + parts[2];
  const bool mariadb = line.find("MariaDB") != std::string_view::npos;
  // MySQL 5.6.4 and MariaDB 10.1.2 made the newer layouts their default.
  context.newTemporalFormat = context.serverVersion >= (mariadb ? 100102u : 50604u);
  return context;
}

// Reads the script's statements in order into the tables it leaves defined.
class ScriptReader {
 public:
  ScriptReader(const CollationCatalogue& catalogue, DefinitionsScript& script) : catalogue_(catalogue), script_(script) {}

  void read(const ScriptStatement& statement) {
    const std::string_view text = unwrapped(statement.text);
    // Only the first 24 words are read, so a VIEW keyword farther on is not found.
    const std::vector<std::string> words = leadingWords(text, 24);
    if (is(words, 0, "USE") && words.size() > 1) {
      database_ = nameOf(words[1]);
    } else if (is(words, 0, "CREATE") && (is(words, 1, "DATABASE") || is(words, 1, "SCHEMA"))) {
      // IF NOT EXISTS takes three words, putting the name at word 5.
      const size_t at = is(words, 2, "IF") ? 5 : 2;
      // A CREATE DATABASE sets the database only while none is set, so later ones change nothing;
      // USE always sets it.
      if (database_.empty() && at < words.size()) database_ = nameOf(words[at]);
    } else if (is(words, 0, "DROP") && is(words, 1, "TABLE")) {
      dropTables(text);
    } else if (is(words, 0, "CREATE") && isTableStatement(words)) {
      createTable(text, statement.line);
    } else if (is(words, 0, "CREATE")) {
      // A view ends the table a dump made in its place.
      const auto view = std::find_if(words.begin(), words.end(), [](const std::string& w) { return asciiUpper(w) == "VIEW"; });
      // The name just after VIEW, qualified or in the current database, ends a table of that name.
      size_t at = size_t(view - words.begin()) + 1;
      if (view != words.end() && at < words.size()) forget(qualified(words, at));
    }
  }

 private:
  static bool isTableStatement(const std::vector<std::string>& words) {
    size_t at = 1;
    if (is(words, at, "OR") && is(words, at + 1, "REPLACE")) at += 2;
    // A temporary table is neither defined nor taken for a view, and reaches no branch of read.
    if (is(words, at, "TEMPORARY")) return false;
    return is(words, at, "TABLE");
  }

  // The database and table a name at `at` of `words` stands for: DB.TABLE
  // or TABLE of the current database; `at` moves past it.
  std::pair<std::string, std::string> qualified(const std::vector<std::string>& words, size_t& at) const {
    // DB . TABLE is three words; `at` moves past all three.
    if (at + 2 < words.size() && words[at + 1] == ".") {
      at += 3;
      return {nameOf(words[at - 3]), nameOf(words[at - 1])};
    }
    // An unqualified name takes the current database, which is empty before any USE or CREATE
    // DATABASE.
    return {database_, nameOf(words[at++])};
  }

  static std::string keyOf(const std::string& database, const std::string& table) {
    // Names are lowered so matching ignores case; the '\0' keeps "ab"+"c" apart from "a"+"bc".
    return asciiLower(database) + '\0' + asciiLower(table);
  }

  void forget(const std::pair<std::string, std::string>& table) {
    const auto found = where_.find(keyOf(table.first, table.second));
    if (found == where_.end()) return;
    // The table stays in script_.tables and is only marked, so the places held in where_ stay
    // valid until finish.
    gone_[found->second] = true;
    where_.erase(found);
  }

  // DROP TABLE [IF EXISTS] a, db.b, ...
  void dropTables(std::string_view text) {
    const std::vector<std::string> words = leadingWords(text, 64);
    // IF EXISTS skips two more words. Every later word is then read as a name, and words naming no
    // table are simply not found.
    for (size_t i = is(words, 2, "IF") ? 4 : 2; i < words.size();) forget(qualified(words, i));
  }

  void createTable(std::string_view text, size_t line) {
    auto parsed = parseCreateTable(text, catalogue_, script_.context);
    if (!parsed) {
      const std::vector<std::string> words = leadingWords(text, 8);
      std::string name;
      for (size_t i = 1; i + 1 < words.size() && name.empty(); ++i) {
        // After TABLE IF NOT EXISTS the name is four words on, kept within the words read; it only
        // labels the note.
        if (is(words, i, "TABLE")) name = nameOf(words[is(words, i + 1, "IF") ? std::min(i + 4, words.size() - 1) : i + 1]);
      }
      script_.notes.push_back(script_.path + " line " + std::to_string(line) + ": CREATE TABLE " + printable(name) +
                              " is not read: " + parsed.reason());
      return;
    }
    ScriptTable table;
    // A database named in the statement wins over the current one.
    table.database = parsed->database.empty() ? database_ : parsed->database;
    table.name = parsed->name;
    table.line = line;
    table.statement = std::string(text);
    table.context = script_.context;
    table.definition = std::move(parsed->definition);
    table.definition.fromStatement = true;
    for (ForeignKeyDefinition& key : table.definition.foreignKeys) {
      // A foreign key naming the table's own database is cleared, so it reads like one given
      // without a database.
      if (asciiLower(key.referencedDatabase) == asciiLower(table.database)) key.referencedDatabase.clear();
    }
    // An earlier table of the same name is marked gone, so the last definition wins.
    forget({table.database, table.name});
    // Its place is the list's size before the push below.
    where_[keyOf(table.database, table.name)] = script_.tables.size();
    gone_.push_back(false);
    script_.tables.push_back(std::move(table));
  }

 public:
  // Leaves out the tables dropped after they were made, and indexes the rest by name.
  void finish() {
    // Must run once, after every read: where_ holds places in the list before it is compacted.
    std::vector<ScriptTable> kept;
    for (size_t i = 0; i < script_.tables.size(); ++i) {
      if (!gone_[i]) kept.push_back(std::move(script_.tables[i]));
    }
    script_.tables = std::move(kept);
    // A multimap, as one name can stand in several databases.
    for (size_t i = 0; i < script_.tables.size(); ++i) script_.byName.emplace(asciiLower(script_.tables[i].name), i);
  }

 private:
  const CollationCatalogue& catalogue_;
  DefinitionsScript& script_;
  std::string database_;
  std::unordered_map<std::string, size_t> where_;  // a table's key to its place in script_.tables
  std::vector<bool> gone_;                          // by place: dropped after it was made
};

Status checkText(std::string_view piece, const std::string& path) {
  if (piece.find('\0') != std::string_view::npos) {
    return damaged(path + " holds zero bytes: it is not a SQL script of CREATE TABLE statements");
  }
  return Ok{};
}

Result<DefinitionsScript> finished(DefinitionsScript script) {
  if (!script.tables.empty()) return script;
  std::string why = script.path + " holds no CREATE TABLE statement that could be read";
  // The first note gives the likely reason why none was read.
  if (!script.notes.empty()) why += " (" + script.notes.front() + ")";
  return damaged(why);
}

}  // namespace

const ScriptTable* DefinitionsScript::find(std::string_view database, std::string_view table) const {
  const ScriptTable* unplaced = nullptr;
  const auto [first, last] = byName.equal_range(asciiLower(table));
  for (auto named = first; named != last; ++named) {
    const ScriptTable& t = tables[named->second];
    // A table in the asked database is returned at once; otherwise one with no database, the last
    // such seen, is kept as the answer.
    if (asciiLower(t.database) == asciiLower(database)) return &t;
    if (t.database.empty()) unplaced = &t;
  }
  return unplaced;
}

std::string DefinitionsScript::placeOf(const ScriptTable& table) const {
  return path + " line " + std::to_string(table.line);
}

Result<DefinitionsScript> readDefinitionsScript(std::string_view text, const CollationCatalogue& catalogue,
                                                const std::string& path) {
  if (Status sound = checkText(text, path); !sound) return sound.failure();
  DefinitionsScript script;
  script.path = path;
  // The context is set before any statement, as createTable parses with it.
  script.context = contextOfHeader(text.substr(0, kHeaderBytes));
  ScriptReader reader(catalogue, script);
  ScriptSplitter splitter(true);
  splitter.addLines(text);
  splitter.finish();
  for (const ScriptStatement& s : splitter.take()) reader.read(s);
  reader.finish();
  return finished(std::move(script));
}

Result<DefinitionsScript> loadDefinitionsScript(const std::string& path, const CollationCatalogue& catalogue) {
  auto file = ReadOnlyFile::open(path);
  if (!file) return file.failure();
  DefinitionsScript script;
  script.path = path;
  script.context = contextOfHeader(ByteView(file->readAt(0, kHeaderBytes)).chars());
  ScriptReader reader(catalogue, script);
  ScriptSplitter splitter(true);
  std::string carried;  // the start of a line that the last piece cut
  for (uint64_t at = 0; at < file->size();) {
    const std::vector<uint8_t> piece = file->readAt(at, kPieceBytes);
    // A read that gives nothing before the file's end counts as a failure.
    if (piece.empty()) return ioFailure(path + ": the file could not be read past byte " + std::to_string(at));
    at += piece.size();
    carried.append(ByteView(piece).chars());
    if (Status sound = checkText(ByteView(piece).chars(), path); !sound) return sound.failure();
    // A middle piece gives lines up to its last newline; the final piece gives all that is left.
    const size_t lastLine = at < file->size() ? carried.rfind('\n') : carried.size() - 1;
    // A piece with no newline is kept whole in `carried` and joined by the next.
    if (lastLine == std::string::npos) continue;
    splitter.addLines(std::string_view(carried).substr(0, lastLine + 1));
    carried.erase(0, lastLine + 1);
    for (const ScriptStatement& s : splitter.take()) reader.read(s);
  }
  splitter.finish();
  // Gives the statement still open at the end of the text.
  for (const ScriptStatement& s : splitter.take()) reader.read(s);
  reader.finish();
  return finished(std::move(script));
}

Result<TableDefinition> withOtherTemporalLayout(const ScriptTable& table, const CollationCatalogue& catalogue) {
  CreateTableContext other = table.context;
  // Only the temporal layout flip differs from the first parse; the server version stays.
  other.newTemporalFormat = !other.newTemporalFormat;
  auto parsed = parseCreateTable(table.statement, catalogue, other);
  if (!parsed) return parsed.failure();
  parsed->definition.fromStatement = true;
  return std::move(parsed->definition);
}

}  // namespace tavrin
