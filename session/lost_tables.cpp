/*
 * Carves InnoDB index pages out of one or more files, sets aside the indexes that a dictionary or
 * a tablespace's own definition accounts for, and reports the rest as lost indexes.
 * findLostIndexes opens every file first, so progress can run over their combined size, and then
 * carves them in turn. When CREATE TABLE statements are given, nameIndex samples each lost index's
 * pages and scores every InnoDB definition by the share of exact record joins. The best single fit
 * names the index; a tie is settled by the file's name. openLostTable rebuilds a tablespace from
 * the found pages and roots the tree at the highest-level page, retrying with the other temporal
 * layout when the first attempt fails.
 */
#include "session/lost_tables.h"

#include <algorithm>
#include <unordered_set>

#include "base/path.h"
#include "base/text.h"
#include "innodb/layout.h"
#include "innodb/layout_fit.h"
#include "innodb/records.h"
#include "innodb/sdi.h"
#include "innodb/system_tablespace.h"
#include "session/texts.h"
#include "tabledef/definition_file.h"

namespace tavrin {

namespace {

// Counted per kind, so a sample holds at most 8 leaves plus 8 node pages.
constexpr size_t kPagesTried = 8;  // of leaves, and of node pages
// The dictionary's own trees in the system tablespace (SYS_TABLES and its
// index on ids, SYS_COLUMNS, SYS_INDEXES, SYS_FIELDS), and the change
// buffer's, whose ids start here.
constexpr uint64_t kDictionaryIndexes = 5;
// isLiveIndex treats every id at or above this as live in any tablespace, so change-buffer pages
// are never reported as lost.
constexpr uint64_t kChangeBufferIndexes = 0xFFFFFFFF00000000ULL;

// The extension is compared lowercased and the whole name likewise, so "IBDATA1" matches but
// "ibdata2" does not.
bool isTablespaceFile(const std::string& name) {
  return lowerExtension(name) == "ibd" || asciiLower(name) == "ibdata1";
}

// The files a source stands for: itself, or a folder's system tablespace
// and tablespaces, its own and its databases'.
Result<std::vector<std::string>> filesOf(const std::string& source) {
  // A source that is not a folder is scanned whole, whatever its name, which is what lets a disk
  // image or a partition be searched.
  if (!isDirectory(source)) return std::vector<std::string>{source};
  std::vector<std::string> files;
  // Only the folder and its immediate sub-folders are listed; deeper folders are not visited. A
  // failure to list any one of them fails the whole call.
  std::vector<std::string> folders{source};
  auto top = listFolder(source);
  if (!top) return top.failure();
  for (const DirEntry& e : *top) {
    if (e.isDirectory) folders.push_back(joinPath(source, e.name));
  }
  for (const std::string& folder : folders) {
    auto entries = listFolder(folder);
    if (!entries) return entries.failure();
    for (const DirEntry& e : *entries) {
      if (!e.isDirectory && isTablespaceFile(e.name)) files.push_back(joinPath(folder, e.name));
    }
  }
  // Sorted by full path so that the report's order by file does not depend on the order of the
  // folder listing.
  std::sort(files.begin(), files.end());
  return files;
}

// The pages a definition is tried against: the first leaves and node pages.
struct SamplePage {
  uint64_t number = 0;
  std::vector<uint8_t> bytes;
};

std::vector<SamplePage> samplePages(const ReadOnlyFile& file, const CarvedIndex& index) {
  std::vector<SamplePage> sample;
  size_t leaves = 0, nodes = 0;
  for (const auto& [number, page] : index.pages) {
    // The counter for the page's level is compared before it is incremented, so the first 8 pages
    // of each level taken in index.pages order are kept. For example, 20 leaves and 3 node pages
    // give a sample of 11.
    if ((page.level == 0 ? leaves++ : nodes++) < kPagesTried) sample.push_back({number, readCarvedPage(file, page)});
  }
  return sample;
}

// How well the definition of `table` fits the pages, as the share of
// records that meet the next one exactly; nullopt when it does not fit.
std::optional<double> fitOf(const std::string& path, const std::vector<SamplePage>& sample, bool compact,
                            const ScriptTable& table, const CollationCatalogue& catalogue) {
  // Only InnoDB definitions are scored; any other engine never fits.
  if (table.definition.engineCode != kEngineInnodb) return std::nullopt;
  const ClusteredLayout layout = layoutFromDefinition(table.definition, catalogue);
  // The record format comes from the carved index's own compact flag, not from the definition.
  const RecordFormat format = compact ? RecordFormat::Compact : RecordFormat::Redundant;
  LayoutFit fit;
  for (const SamplePage& page : sample) {
    // A single page that addPageFit rejects rules out the table entirely.
    if (!addPageFit(ByteView(page.bytes), format, layout, path, page.number, fit)) return std::nullopt;
  }
  // The fit needs judgeFit's approval and at least one exact join. The score is exact over joins,
  // so 45 exact out of 50 joins gives 0.9.
  if (!judgeFit(fit) || fit.exact == 0) return std::nullopt;
  return double(fit.exact) / double(fit.joins);
}

// The table whose definition fits best; of several that fit alike, the one
// the file is named after, else none, and all of them said.
void nameIndex(const ReadOnlyFile& file, LostIndex& lost, const DefinitionsScript& definitions,
               const CollationCatalogue& catalogue) {
  const std::vector<SamplePage> sample = samplePages(file, lost.index);
  // An equal score joins the list and a higher one clears it, so `fitting` ends up holding every
  // table with the top score. Equality is exact floating-point equality.
  double best = 0;
  std::vector<const ScriptTable*> fitting;
  for (const ScriptTable& table : definitions.tables) {
    const std::optional<double> fit = fitOf(file.path(), sample, lost.index.compact, table, catalogue);
    if (!fit || *fit < best) continue;
    if (*fit > best) fitting.clear();
    best = *fit;
    fitting.push_back(&table);
  }
  // A unique best fit wins even when its name differs from the file's.
  if (fitting.size() == 1) {
    lost.table = fitting.front();
    return;
  }
  // The file name up to its last dot, lowercased: "Orders.ibd" gives "orders". A name with no dot
  // is kept whole, because rfind returns npos and substr then takes everything.
  const std::string stem = asciiLower(lastComponent(file.path()).substr(0, lastComponent(file.path()).rfind('.')));
  // The name is compared case-insensitively. The loop runs only when several tables tie or none
  // fits, and it does nothing when none fits.
  for (const ScriptTable* table : fitting) {
    if (asciiLower(table->name) == stem) {
      lost.table = table;
      return;
    }
  }
  // `why` is filled only here, which is reached only when a script was given, and lost.table stays
  // null.
  if (fitting.empty()) {
    lost.why = "no CREATE TABLE of " + definitions.path + " fits its records";
    return;
  }
  lost.why = "the CREATE TABLE of several tables fits its records alike:";
  for (const ScriptTable* table : fitting) lost.why += " " + table->name;
}

// The database/table name of the dropped table whose index it was, where
// the dictionary's delete-marked records of it survive.
std::string droppedTableOf(const DictionaryCache& dictionary, uint64_t indexId) {
  // The first SYS_INDEXES record with this id decides, whether or not it is delete-marked. An id
  // with no record, or whose table id has no SYS_TABLES record, gives the empty string.
  for (const SysIndexesRecord& i : dictionary.sysIndexes) {
    if (i.indexId != indexId) continue;
    for (const SysTablesRecord& t : dictionary.sysTables) {
      if (t.tableId == i.tableId) return t.name;
    }
  }
  return {};
}

}  // namespace

bool isLiveIndex(const DictionaryCache& dictionary, uint32_t spaceId, uint64_t indexId) {
  // Space 0 with ids up to 5 inclusive are the dictionary's own trees.
  if (spaceId == 0 && indexId <= kDictionaryIndexes) return true;
  if (indexId >= kChangeBufferIndexes) return true;
  // A delete-marked record, or one naming another space, does not count, so the indexes of a
  // dropped table stay lost.
  return std::any_of(dictionary.sysIndexes.begin(), dictionary.sysIndexes.end(), [&](const SysIndexesRecord& i) {
    return !i.deleted && i.indexId == indexId && i.spaceId == spaceId;
  });
}

Result<LostReport> findLostIndexes(const std::vector<std::string>& files, const DefinitionsScript* definitions,
                                   const CollationCatalogue& catalogue, const std::atomic<bool>& stop,
                                   const CarveProgress& progress, const DictionaryCache* dictionary,
                                   const OwnedIndex& owned) {
  uint64_t total = 0, before = 0;
  std::vector<ReadOnlyFile> opened;
  // Every file is opened before any carving starts, so one file that cannot be opened fails the
  // call before any work is done.
  for (const std::string& path : files) {
    auto file = ReadOnlyFile::open(path);
    if (!file) return file.failure();
    total += file->size();
    opened.push_back(std::move(*file));
  }
  LostReport report;
  for (const ReadOnlyFile& file : opened) {
    // Per-file progress is shifted by the sizes of the files already done. With files of 100 and
    // 200 bytes, 50 bytes into the second reports 150 of 300.
    const CarveResult carved = carveIndexPages(file, stop, [&](uint64_t done, uint64_t) {
      if (progress) progress(before + done, total);
    });
    before += file.size();
    report.bytesRead += carved.bytesRead;
    report.pagesFound += carved.pagesFound;
    report.stopped |= carved.stopped;
    for (const auto& [key, index] : carved.indexes) {
      // Indexes without leaves are neither reported nor counted as live.
      if (index.leaves() == 0) continue;
      // Either source is enough to mark an index live, and a missing dictionary or an empty
      // `owned` rules nothing out.
      if ((dictionary && isLiveIndex(*dictionary, index.spaceId, index.indexId)) ||
          (owned && owned(index.spaceId, index.indexId))) {
        ++report.liveIndexes;
        continue;
      }
      // The index starts with no table, no reason and no dropped name; the steps below fill those
      // they can.
      LostIndex lost{file.path(), index, nullptr, {}, {}};
      if (dictionary) lost.droppedName = droppedTableOf(*dictionary, index.indexId);
      if (definitions) nameIndex(file, lost, *definitions, catalogue);
      report.indexes.push_back(std::move(lost));
    }
    // A stop ends the scan only after this file's indexes have been recorded; later files are
    // never carved.
    if (report.stopped) break;
  }
  return report;
}

Result<LostReport> findLostIndexes(const std::string& source, const DefinitionsScript* definitions,
                                   const CollationCatalogue& catalogue, const std::atomic<bool>& stop,
                                   const CarveProgress& progress) {
  if (!pathExists(source)) return missing(source + " does not exist");
  auto files = filesOf(source);
  if (!files) return files.failure();
  // A data folder's live tables are no lost ones: its dictionary, or each
  // tablespace's own definition, says which they are.
  std::unique_ptr<SystemTablespace> system;
  std::unordered_set<uint64_t> described;
  // Only a folder gets this treatment. An ibdata1 that cannot be opened is passed over silently
  // and leaves no dictionary to consult.
  if (isDirectory(source)) {
    if (auto opened = SystemTablespace::open(joinPath(source, "ibdata1"), catalogue)) system = std::move(*opened);
    for (const std::string& path : *files) {
      // Index ids from every tablespace's own definition are pooled, and files without one add
      // nothing.
      if (auto ids = readTablespaceIndexIds(path)) described.insert(ids->begin(), ids->end());
    }
  }
  // The space id is ignored, so an index id listed by any tablespace counts as owned in every
  // file. `described` is captured by reference and is used only within the call below.
  const OwnedIndex owned = [&](uint32_t, uint64_t indexId) { return described.count(indexId) != 0; };
  return findLostIndexes(*files, definitions, catalogue, stop, progress, system ? &system->dictionary() : nullptr,
                         owned);
}

std::string lostTableName(const LostIndex& lost) {
  if (lost.table) return lost.table->name;
  if (!lost.droppedName.empty()) {
    // The part after the first '/' of "database/table". With no '/', find returns npos and npos +
    // 1 wraps to 0, so the whole name is used.
    return objectNameFromFileName(std::string_view(lost.droppedName).substr(lost.droppedName.find('/') + 1));
  }
  // For example "index_42" for index id 42.
  return "index_" + std::to_string(lost.index.indexId);
}

Result<std::unique_ptr<TableRows>> openLostTable(const LostIndex& lost, const TableDefinition& definition,
                                                 const CollationCatalogue& catalogue) {
  auto file = ReadOnlyFile::open(lost.file);
  if (!file) return file.failure();
  std::map<uint64_t, FoundPage> pages;
  uint32_t root = 0, pageSize = 0;
  uint16_t rootLevel = 0;
  // The root is the first page of the highest level seen: the size() == 1 test seeds it with the
  // first page even at level 0. The page size of the last page seen is used for the whole space.
  for (const auto& [number, page] : lost.index.pages) {
    pages[number] = {page.offset, page.zeroBlocks};
    pageSize = page.size;
    if (page.level > rootLevel || pages.size() == 1) {
      root = number;
      rootLevel = page.level;
    }
  }
  if (pages.empty()) return missing("no page of the index was found");
  Tablespace space = Tablespace::ofFoundPages(std::move(*file), lost.index.spaceId, pageSize, lost.index.fullCrc32,
                                              std::move(pages));
  // The definition is copied onto the heap and handed to TableRows together with the table opened
  // against it.
  auto owned = std::make_unique<TableDefinition>(definition);
  auto table = InnodbTable::openFound(*owned, std::move(space), root, lost.index.indexId, catalogue);
  if (!table) return table.failure();
  return TableRows::of(std::move(owned), std::move(*table));
}

Result<std::unique_ptr<TableRows>> openLostTable(const LostIndex& lost, const CollationCatalogue& catalogue) {
  if (!lost.table) {
    // A reason left by nameIndex takes precedence. Otherwise the message names the dropped table
    // when the dictionary knows it.
    if (!lost.why.empty()) return missing(lost.why);
    const std::string index = "index " + std::to_string(lost.index.indexId);
    const std::string whose = lost.droppedName.empty() ? index
                              : index + " of the dropped table " + lost.droppedName +
                                    " (as the dictionary's deleted records say, which keep no definition of it)";
    return missing("no definition of " + whose + " is known; " + texts::kGiveDefinitions);
  }
  auto rows = openLostTable(lost, lost.table->definition, catalogue);
  if (rows) return rows;
  // A dump names no layout of its times; the pages may hold the other one.
  auto other = withOtherTemporalLayout(*lost.table, catalogue);
  if (!other) return rows;
  auto retried = openLostTable(lost, *other, catalogue);
  return retried ? std::move(retried) : std::move(rows);
}

}  // namespace tavrin
