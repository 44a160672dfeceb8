/*
 * Finds and reads the .sdi file that describes a table kept beside its data. findSdiFile narrows a
 * folder's files by name, then reads each candidate's JSON only far enough to compare its table
 * name. Both readers load the whole file, up to a size cap, and hand the text to the
 * sdi_definition parsers, prefixing any failure with the path.
 */
#include "tabledef/sdi_file.h"

#include <algorithm>

#include "base/file.h"
#include "base/path.h"
#include "base/text.h"
#include "tabledef/definition_file.h"

namespace tavrin {

namespace {

constexpr size_t kNamePrefix = 16;
constexpr uint64_t kLongestSdiFile = 64u << 20;

Result<std::string> sdiText(const std::string& path) {
  auto bytes = readSmallFile(path, kLongestSdiFile);
  if (!bytes) return bytes.failure();
  return std::string(bytes->begin(), bytes->end());
}

// The name part of "NAME_ID.sdi".
std::string namePartOf(const std::string& fileName) {
  // Callers pass only names that isSdiFileName accepted, so the ".sdi" cut is safe: "t1_375.sdi"
  // gives stem "t1_375", then "t1".
  const std::string stem = fileName.substr(0, fileName.size() - 4);
  return stem.substr(0, stem.rfind('_'));
}

}  // namespace

bool isSdiFileName(const std::string& fileName) {
  if (lowerExtension(fileName) != "sdi") return false;
  const std::string stem = fileName.substr(0, fileName.size() - 4);
  const size_t underscore = stem.rfind('_');
  return underscore != std::string::npos && underscore + 1 < stem.size() &&
         std::all_of(stem.begin() + ptrdiff_t(underscore) + 1, stem.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> findSdiFile(const std::string& folder, const std::string& fileStem) {
  auto entries = listFolder(folder);
  if (!entries) return std::nullopt;
  // The file name keeps at most 16 characters of the stem, so tables with a longer shared prefix
  // match here alike.
  const std::string prefix = asciiLower(fileStem.substr(0, kNamePrefix));
  const std::string wanted = asciiLower(objectNameFromFileName(fileStem));
  for (const DirEntry& e : *entries) {
    if (e.isDirectory || !isSdiFileName(e.name) || asciiLower(namePartOf(e.name)) != prefix) continue;
    const std::string path = joinPath(folder, e.name);
    // Only the name inside the JSON tells such tables apart; a candidate that fails to read is
    // skipped, not reported.
    auto table = readSdiFileIdentity(path);
    if (table && asciiLower(table->name) == wanted) return path;
  }
  return std::nullopt;
}

Result<SdiTable> readSdiFile(const std::string& path, const CollationCatalogue& catalogue) {
  auto text = sdiText(path);
  if (!text) return text.failure();
  auto table = definitionFromSdi(*text, catalogue);
  if (!table) return table.failure().prefixed(path + ": ");
  return table;
}

Result<SdiTable> readSdiFileIdentity(const std::string& path) {
  auto text = sdiText(path);
  if (!text) return text.failure();
  auto table = sdiTableIdentity(*text);
  if (!table) return table.failure().prefixed(path + ": ");
  return table;
}

}  // namespace tavrin
