/*
 * Writes a SQL script of saved objects that a client can load as is. `create` writes a header that
 * stores the client's character-set variables and each setting of kScriptSettings in @OLD_
 * variables and then applies the save's values. Statements then go through `send`, which gathers
 * short text in `buffer_`, appends long row statements to the file directly and wraps compound
 * statements in DELIMITER lines. `complete` must come last: it writes the footer that puts the
 * stored values back, flushes the buffer and commits the file under its name.
 */
#include "export/sql_script.h"

#include "base/text.h"

namespace tavrin {

namespace {

// The buffer is flushed once it holds at least this much; the size is checked after appending, so
// one flush can carry more than 1 MiB.
constexpr size_t kWriteBufferBytes = 1 << 20;

// Each setting with the variable it changes, kept before and restored at the
// script's end.
struct ScriptSetting {
  const char* variable;
  const char* value;
};
constexpr const char* kSaveSqlMode = "'NO_AUTO_VALUE_ON_ZERO'";
constexpr const char* kSaveTimeZone = "'+00:00'";
// Header and footer both walk this list, so a setting added here is applied, stored and restored
// alike.
constexpr ScriptSetting kScriptSettings[] = {
    {"TIME_ZONE", kSaveTimeZone},
    {"SQL_MODE", kSaveSqlMode},
    {"UNIQUE_CHECKS", "0"},
    {"FOREIGN_KEY_CHECKS", "0"},
    {"SQL_NOTES", "0"},
};
constexpr const char* kCharsetVariables[] = {"CHARACTER_SET_CLIENT", "CHARACTER_SET_RESULTS", "COLLATION_CONNECTION"};

// The folder's name goes as a literal, so that nothing in it (a line break)
// leaves the comment.
std::string scriptHeader(std::string_view origin) {
  std::string text = "-- Tables saved by tavrin-recover from " + quotedLiteral(shownUtf8(origin)) + "\n\n";
  // Stored before SET NAMES, which changes all three of these variables.
  for (const char* v : kCharsetVariables) text += std::string("SET @OLD_") + v + "=@@" + v + ";\n";
  text += "SET NAMES utf8mb4;\n";
  for (const ScriptSetting& s : kScriptSettings) {
    text += std::string("SET @OLD_") + s.variable + "=@@" + s.variable + ", " + s.variable + "=" + s.value + ";\n";
  }
  return text + "\n";
}

std::string scriptFooter() {
  std::string text = "\n";
  // Settings are restored first and the character-set variables last, the reverse of the header's
  // order.
  for (const ScriptSetting& s : kScriptSettings) text += std::string("SET ") + s.variable + "=@OLD_" + s.variable + ";\n";
  for (const char* v : kCharsetVariables) text += std::string("SET ") + v + "=@OLD_" + v + ";\n";
  return text;
}

// A delimiter that the statement does not hold.
std::string_view delimiterFor(std::string_view statement) {
  // The first candidate absent from the text wins: a statement containing ";;" gets "$$".
  for (std::string_view d : {";;", "$$", "//", "@@@@"}) {
    if (statement.find(d) == std::string_view::npos) return d;
  }
  return "~~tavrin~~";
}

}  // namespace

// The same settings for a live session: nothing is stored in @OLD_ variables, and SET NAMES comes
// first as in the header.
std::vector<std::string> saveSessionStatements() {
  std::vector<std::string> statements = {"SET NAMES utf8mb4"};
  for (const ScriptSetting& s : kScriptSettings) statements.push_back(std::string("SET ") + s.variable + "=" + s.value);
  return statements;
}

std::string saveSqlModeStatement() { return std::string("SET SQL_MODE=") + kSaveSqlMode; }

std::string saveTimeZoneStatement() { return std::string("SET TIME_ZONE=") + kSaveTimeZone; }

Result<std::unique_ptr<ScriptFile>> ScriptFile::create(const std::string& path, std::string_view origin) {
  auto file = OutputFile::create(path);
  if (!file) return file.failure();
  std::unique_ptr<ScriptFile> script(new ScriptFile(std::move(*file)));
  if (Status written = script->write(scriptHeader(origin)); !written) return written.failure();
  return script;
}

Status ScriptFile::write(std::string_view text) {
  buffer_.append(text);
  // Text stays buffered below the limit: with 900 KiB held, adding 200 KiB writes all 1100 KiB at
  // once.
  if (buffer_.size() < kWriteBufferBytes) return Ok{};
  Status written = file_.append(buffer_);
  buffer_.clear();
  return written;
}

Status ScriptFile::send(std::string_view statement, StatementKind kind) {
  // The buffered text is written before the long statement, so the file keeps the order of the
  // calls; the threshold is 256 KiB.
  if (kind == StatementKind::Rows && statement.size() >= kWriteBufferBytes / 4) {
    // Long statements (rows) go to the file as they are, not through the buffer.
    if (Status w = file_.append(buffer_); !w) return w;
    buffer_.clear();
    if (Status w = file_.append(statement); !w) return w;
    return write(";\n");
  }
  if (kind != StatementKind::Compound) {
    if (Status w = write(statement); !w) return w;
    return write(";\n");
  }
  // A compound statement may contain semicolons, so it is ended by a delimiter it lacks, and
  // DELIMITER ; brings back the usual one.
  const std::string_view delimiter = delimiterFor(statement);
  std::string text = "DELIMITER ";
  text.append(delimiter).append("\n").append(statement).append("\n").append(delimiter).append("\nDELIMITER ;\n");
  return write(text);
}

Status ScriptFile::complete(bool replace) {
  if (Status w = write(scriptFooter()); !w) return w;
  if (Status w = file_.append(buffer_); !w) return w;
  buffer_.clear();
  return file_.commit(replace);
}

}  // namespace tavrin
