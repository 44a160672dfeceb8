#pragma once
// What no live table owns: the InnoDB index pages of a source (a data
// folder's ibdata1 and tablespaces, a disk image, a partition, a carved
// file) grouped by tablespace and index, each group named by the table of
// the user's CREATE TABLE statements whose definition fits its records.

#include <atomic>
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "session/table_rows.h"
#include "innodb/dictionary.h"
#include "innodb/page_carver.h"
#include "tabledef/collation_catalogue.h"
#include "tabledef/definitions_script.h"

namespace tavrin {

struct LostIndex {
  std::string file;  // where its pages were found
  CarvedIndex index;
  const ScriptTable* table = nullptr;  // the statement whose definition fits, if one does
  std::string why;                     // why none fits, where a script was given
  std::string droppedName;             // database/table, where the dictionary's records of a dropped table say so
};

struct LostReport {
  std::vector<LostIndex> indexes;  // with leaves, by file, space id and index id
  uint64_t bytesRead = 0;
  uint64_t pagesFound = 0;
  size_t liveIndexes = 0;  // left out: a live table's
  bool stopped = false;
};

// Whether an index belongs to a live table, and is no lost one.
using OwnedIndex = std::function<bool(uint32_t spaceId, uint64_t indexId)>;

// Scans `source`: a file, or a folder's ibdata1 and the .ibd files of it and
// of its sub-folders, leaving out the indexes of the live tables that its
// system tablespace's dictionary or (MySQL 8) each tablespace's own
// definition names. `progress` hears of the bytes read of all files.
Result<LostReport> findLostIndexes(const std::string& source, const DefinitionsScript* definitions,
                                   const CollationCatalogue& catalogue, const std::atomic<bool>& stop,
                                   const CarveProgress& progress = {});
// The same for the files given, leaving out the live indexes of the
// dictionary, where there is one (which also names the indexes of dropped
// tables), and those `owned` claims.
Result<LostReport> findLostIndexes(const std::vector<std::string>& files, const DefinitionsScript* definitions,
                                   const CollationCatalogue& catalogue, const std::atomic<bool>& stop,
                                   const CarveProgress& progress, const DictionaryCache* dictionary,
                                   const OwnedIndex& owned = {});

// The indexes of a dictionary's live tables, and the dictionary's own.
bool isLiveIndex(const DictionaryCache& dictionary, uint32_t spaceId, uint64_t indexId);

// The name a lost index is known by: the table whose definition fits it,
// else the dropped table the dictionary names, else index_ID.
std::string lostTableName(const LostIndex& lost);

// The rows of a lost index read by `definition`: its tree from the page of
// the highest level found, its leaves found by scanning where the tree or
// the chain of leaves is broken.
Result<std::unique_ptr<TableRows>> openLostTable(const LostIndex& lost, const TableDefinition& definition,
                                                 const CollationCatalogue& catalogue);
// The same by the definition of the table that fits it, with the other
// temporal layout where the first does not fit.
Result<std::unique_ptr<TableRows>> openLostTable(const LostIndex& lost, const CollationCatalogue& catalogue);

}  // namespace tavrin
