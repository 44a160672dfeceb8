/*
 * Fixture locations come from environment variables, falling back to the build-time path when a
 * variable is unset or empty. Answer files are tab-separated tables whose first line names the
 * columns. ScratchFolder makes a fresh temporary directory, writes files beneath it, and deletes
 * it when destroyed.
 */
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

#include "test_paths.h"

namespace tavrin::test {

namespace {

// Where the build put the fixtures; the environment may name other places.
std::string location(const char* name, const char* built) {
  const char* value = std::getenv(name);
  return value && *value ? value : built;
}

// Splits on tabs, decoding backslash-n, -t and -0 into newline, tab and NUL, and any other escaped
// character as itself; a lone trailing backslash is kept. An empty line gives one empty field, and
// "a\tb\t" gives three fields, the last one empty.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      fields.push_back(field);
      field.clear();
    } else if (c == '\\' && i + 1 < line.size()) {
      char e = line[++i];
      field.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e == '0' ? '\0' : e);
    } else {
      field.push_back(c);
    }
  }
  fields.push_back(field);
  return fields;
}

}  // namespace


std::string fixtureData(const std::string& script) {
  return location("TAVRIN_FIXTURES", TAVRIN_FIXTURES) + "/" + script + "/data";
}

std::string realFixtures() { return location("TAVRIN_REAL_FIXTURES", TAVRIN_REAL_FIXTURES); }

const CollationCatalogue& shippedCatalogue() {
  // Loaded on the first call; every later caller gets the same catalogue.
  static const CollationCatalogue catalogue = CollationCatalogue::load(location("TAVRIN_CATALOGUE", TAVRIN_CATALOGUE));
  return catalogue;
}

Answer readAnswer(const std::string& script, const std::string& name) {
  std::istringstream in(readText(location("TAVRIN_FIXTURES", TAVRIN_FIXTURES) + "/" + script + "/answers/" + name + ".tsv"));
  Answer answer;
  std::string line;
  if (std::getline(in, line)) answer.header = splitTabs(line);
  while (std::getline(in, line)) {
    std::vector<std::string> fields = splitTabs(line);
    std::map<std::string, std::string> row;
    // Fields beyond the header are dropped, and columns with no field are absent from the row.
    for (size_t i = 0; i < answer.header.size() && i < fields.size(); ++i) row[answer.header[i]] = fields[i];
    answer.rows.push_back(std::move(row));
  }
  return answer;
}

std::string problems(const WalkEnd& end) {
  std::string text;
  // No losses give an empty string.
  for (const std::string& line : lossLines(end.passedOver, end.stop)) text += (text.empty() ? "" : "; ") + line;
  return text;
}

uint32_t fuzzSeed(uint32_t fixed) {
  const char* seed = std::getenv("TAVRIN_FUZZ_SEED");
  // The environment seed is added to the fixed one, so call sites stay distinct; a non-numeric
  // value parses as zero, leaving the fixed seed.
  return seed && *seed ? uint32_t(std::strtoul(seed, nullptr, 10)) + fixed : fixed;
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::string text = readText(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tavrin-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so the pattern buffer becomes the folder's path.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchFolder::write(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path p = std::filesystem::path(path_) / relative;
  // Missing parent folders are made first, so relative may include subdirectories.
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << bytes;
  return p.string();
}

std::string ScratchFolder::makeFolder(const std::string& relative) const {
  std::filesystem::path p = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(p);
  return p.string();
}

}  // namespace tavrin::test
