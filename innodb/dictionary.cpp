/*
 * Reads the old InnoDB dictionary kept in the system tablespace into DictionaryCache and answers
 * lookups over it. loadDictionary finds the roots of SYS_TABLES, SYS_COLUMNS and SYS_INDEXES on
 * the header page and walks each tree's leaves with walkTree, decoding every record by field
 * position into flat vectors. loadForeignKeys then finds SYS_FOREIGN and SYS_FOREIGN_COLS through
 * the first three, so it must run after them. Records marked deleted are kept with their flag, and
 * the lookups skip them. Only the first damage met is kept in DictionaryCache::damage, and reading
 * goes on past it.
 */
#include "innodb/dictionary.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "base/text.h"
#include "innodb/records.h"
#include "tabledef/definition_file.h"

namespace tavrin {

namespace {


// The dictionary header page names the root page of each dictionary tree:
//   offset (after the page header)  bytes  what
//   32                              4      SYS_TABLES
//   40                              4      SYS_COLUMNS
//   44                              4      SYS_INDEXES
constexpr uint32_t kDictionaryHeaderPage = 7;
// The offsets in the table above count from the end of the page header, so the page header's size
// is added to each.
constexpr size_t kSysTablesRootAt = kFilHeaderSize + 32, kSysColumnsRootAt = kFilHeaderSize + 40,
                 kSysIndexesRootAt = kFilHeaderSize + 44;
// Where every server puts them with pages of 8 KiB and more.
constexpr uint32_t kUsualSysTablesRoot = 8, kUsualSysColumnsRoot = 10, kUsualSysIndexesRoot = 11;

struct DictionaryRoots {
  uint32_t tables = kUsualSysTablesRoot, columns = kUsualSysColumnsRoot, indexes = kUsualSysIndexesRoot;
};

// The roots the header page names; where it is damaged (a root outside the
// file), the usual places.
DictionaryRoots dictionaryRoots(const Tablespace& space, std::optional<Failure>& damage) {
  // Left at the usual pages, and returned as they are when the header page cannot be read; that
  // case records no damage.
  DictionaryRoots roots;
  std::vector<uint8_t> buffer;
  if (!space.readPage(kDictionaryHeaderPage, buffer)) return roots;
  const ByteView p(buffer);
  const DictionaryRoots named{be32(p, kSysTablesRootAt), be32(p, kSysColumnsRootAt), be32(p, kSysIndexesRootAt)};
  for (uint32_t root : {named.tables, named.columns, named.indexes}) {
    // A root must lie after the header page and inside the file. One bad root sends all three back
    // to the usual pages: a header naming pages 8, 10 and 5 gives 8, 10 and 11, not 8, 10 and 5.
    if (root <= kDictionaryHeaderPage || root >= space.pageCount()) {
      damage = damaged("the dictionary header page is damaged; the dictionary is read from its usual pages");
      return roots;
    }
  }
  return named;
}

// A field of a record: its bytes when it has the given width, else none.
ByteView fieldOfWidth(ByteView page, const std::vector<RecordField>& fields, size_t i, uint32_t width) {
  // The exact width is required, so a damaged record whose field is shorter or longer is never
  // read as a number of another size; null or absent fields give the same empty view.
  if (i >= fields.size() || fields[i].isNull || fields[i].length != width) return {};
  return page.sub(fields[i].start, width);
}

std::string textField(ByteView page, const std::vector<RecordField>& fields, size_t i) {
  if (i >= fields.size() || fields[i].isNull) return {};
  std::string_view text = page.sub(fields[i].start, fields[i].length).chars();
  // The text ends at the first NUL byte, if it has one. A null or absent field gives an empty
  // string.
  return std::string(text.substr(0, text.find('\0')));
}

// Walks the leaves of a redundant-format tree, handing on each record.
void walkTree(const Tablespace& space, uint32_t root, std::optional<Failure>& damage,
              const std::function<void(ByteView, uint32_t, const std::vector<RecordField>&)>& visit) {
  // Only the first damage is kept, so a later one cannot hide the reason the first gave.
  std::vector<uint8_t> buffer;
  auto note = [&](const std::string& why) {
    if (!damage) damage = damaged(why);
  };
  uint64_t page = root;
  // The walk goes down the first node pointer of each level to the leftmost leaf; the depth bound
  // stops a node that points back up the tree.
  for (int depth = 0;; ++depth) {
    if (depth > kMaxIndexTreeDepth) return note("the dictionary tree is deeper than any tree can be");
    if (Status read = space.readPage(page, buffer); !read) return note(read.reason());
    const ByteView p(buffer);
    // A page that is not an index page ends the walk without damage, which is what a file with no
    // dictionary gives.
    if (decodeFilHeader(p).pageType != kIndexPageType) return;
    if (decodeIndexPageHeader(p).level == 0) break;
    RecordChain chain = redundantRecords(p);
    if (chain.origins.empty()) return note("a dictionary node page holds no record");
    // In a node-pointer record the last field holds the child's 4-byte page number, so a last
    // field of another length is damage.
    auto fields = redundantFields(p, chain.origins.front());
    if (!fields || fields->empty() || fields->back().length != 4) return note("a dictionary node pointer is damaged");
    page = be32(p, fields->back().start);
  }
  // The leaves are followed by their next-page links; a page seen twice means the links loop.
  std::unordered_set<uint64_t> visited;
  // The walk ends at the end-of-chain mark or at a link past the file's last page.
  while (page != kNoPage && page < space.pageCount()) {
    if (!visited.insert(page).second) return note("the leaf pages of a dictionary tree loop");
    if (Status read = space.readPage(page, buffer); !read) return note(read.reason());
    const ByteView p(buffer);
    const FilHeader header = decodeFilHeader(p);
    // A leaf that is not an index page yields no records, but its next link is still followed.
    if (header.pageType == kIndexPageType) {
      RecordChain chain = redundantRecords(p);
      // A damaged record chain still hands on the records before the damage.
      if (chain.damage) note(chain.damage->reason);
      for (uint32_t origin : chain.origins) {
        auto fields = redundantFields(p, origin);
        // A record whose fields cannot be split is left out, and the records after it are still
        // visited.
        if (!fields) {
          note(fields.reason());
          continue;
        }
        visit(p, origin, *fields);
      }
    }
    page = header.nextPage;
  }
}

bool isDeleted(ByteView page, uint32_t origin) { return redundantInfoBits(page, origin) & kDeletedFlag; }

// The foreign keys and their columns, from the trees SYS_TABLES and
// SYS_INDEXES name; a dictionary of a server before foreign keys has none.
void loadForeignKeys(const Tablespace& system, DictionaryCache& d) {
  // Gives 0 when the table has no live record or no clustered index. The ifs below take 0 as
  // false, so that tree is then not read.
  auto rootOf = [&](const char* name) {
    const SysTablesRecord* table = d.findTable(name);
    return table ? d.clusteredRoot(table->tableId) : 0;
  };
  // The column-count field keeps the count in its low 24 bits and the rules in the top 8:
  // 0x05000002 gives 2 columns and rules 5, which is DeleteCascade with UpdateCascade.
  constexpr uint32_t kCountBits = 0xFFFFFF;
  if (const uint32_t root = rootOf("SYS_FOREIGN")) {
    walkTree(system, root, d.damage, [&](ByteView p, uint32_t origin, const std::vector<RecordField>& f) {
      SysForeignRecord r;
      // Fields 0, 3 and 4 hold the key's id and the two table names; fields 1 and 2 are not read.
      r.id = textField(p, f, 0);
      r.forName = textField(p, f, 3);
      r.refName = textField(p, f, 4);
      const uint32_t columns = uint32_t(beN(fieldOfWidth(p, f, 5, 4), 0, 8));
      r.columnCount = columns & kCountBits;
      r.rules = columns >> 24;
      r.deleted = isDeleted(p, origin);
      d.sysForeign.push_back(std::move(r));
    });
  }
  if (const uint32_t root = rootOf("SYS_FOREIGN_COLS")) {
    walkTree(system, root, d.damage, [&](ByteView p, uint32_t origin, const std::vector<RecordField>& f) {
      SysForeignColsRecord r;
      r.id = textField(p, f, 0);
      r.position = uint32_t(beN(fieldOfWidth(p, f, 1, 4), 0, 8));
      r.forColumn = textField(p, f, 4);
      r.refColumn = textField(p, f, 5);
      r.deleted = isDeleted(p, origin);
      d.sysForeignCols.push_back(std::move(r));
    });
  }
  // Keyed by the lowered owning table, so that foreignKeysOf finds keys whatever the case. Deleted
  // records are indexed as well and are skipped at lookup.
  for (size_t i = 0; i < d.sysForeign.size(); ++i) d.foreignOfTable.emplace(asciiLower(d.sysForeign[i].forName), i);
  // Keyed by the exact id, which foreignKeysOf takes from SYS_FOREIGN as it is stored.
  for (size_t i = 0; i < d.sysForeignCols.size(); ++i) d.columnsOfForeign.emplace(d.sysForeignCols[i].id, i);
}

ForeignRule deleteRule(uint32_t bits) {
  // The tests run in a fixed order, so cascade outranks set-null, and set-null outranks no-action.
  // No bit at all gives Restrict.
  if (bits & ForeignRuleBit::DeleteCascade) return ForeignRule::Cascade;
  if (bits & ForeignRuleBit::DeleteSetNull) return ForeignRule::SetNull;
  if (bits & ForeignRuleBit::DeleteNoAction) return ForeignRule::NoAction;
  return ForeignRule::Restrict;
}

ForeignRule updateRule(uint32_t bits) {
  if (bits & ForeignRuleBit::UpdateCascade) return ForeignRule::Cascade;
  if (bits & ForeignRuleBit::UpdateSetNull) return ForeignRule::SetNull;
  if (bits & ForeignRuleBit::UpdateNoAction) return ForeignRule::NoAction;
  return ForeignRule::Restrict;
}

// "db/name" split at its first slash.
std::pair<std::string, std::string> splitName(const std::string& name) {
  // Only the first slash splits: "a/b/c" gives "a" and "b/c". A name without a slash gives an
  // empty database.
  const size_t slash = name.find('/');
  if (slash == std::string::npos) return {std::string(), name};
  return {name.substr(0, slash), name.substr(slash + 1)};
}

}  // namespace

std::vector<ForeignKeyDefinition> DictionaryCache::foreignKeysOf(const std::string& name) const {
  // The multimap keeps no order, so the keys are sorted by id to get the same order on every call.
  std::vector<const SysForeignRecord*> owned;
  const auto [first, last] = foreignOfTable.equal_range(asciiLower(name));
  for (auto at = first; at != last; ++at) {
    if (!sysForeign[at->second].deleted) owned.push_back(&sysForeign[at->second]);
  }
  std::sort(owned.begin(), owned.end(), [](const auto* a, const auto* b) { return a->id < b->id; });
  const std::string database = splitName(name).first;
  std::vector<ForeignKeyDefinition> keys;
  for (const SysForeignRecord* r : owned) {
    ForeignKeyDefinition key;
    // The key's name is the id's part after its first slash.
    key.name = splitName(r->id).second;
    const auto [refDatabase, refTable] = splitName(r->refName);
    // The referenced database is named only when it differs, ignoring case, from the owning
    // table's. A key of db1/t that references db1/p leaves it empty.
    if (asciiLower(refDatabase) != asciiLower(database)) key.referencedDatabase = objectNameFromFileName(refDatabase);
    key.referencedTable = objectNameFromFileName(refTable);
    key.onDelete = deleteRule(r->rules);
    key.onUpdate = updateRule(r->rules);
    std::vector<const SysForeignColsRecord*> columns;
    const auto [from, to] = columnsOfForeign.equal_range(r->id);
    for (auto at = from; at != to; ++at) {
      if (!sysForeignCols[at->second].deleted) columns.push_back(&sysForeignCols[at->second]);
    }
    // Columns go in their stored position order, and each pair keeps the owning and the referenced
    // column side by side.
    std::sort(columns.begin(), columns.end(), [](const auto* a, const auto* b) { return a->position < b->position; });
    for (const SysForeignColsRecord* c : columns) {
      key.columns.push_back(c->forColumn);
      key.referencedColumns.push_back(c->refColumn);
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

// Main types 0 through 5, with VarMysql and Mysql, count as strings, and so carry a collation in
// their precise type.
bool MainType::isString(int32_t t) { return (t >= 0 && t <= 5) || t == VarMysql || t == Mysql; }

const SysTablesRecord* DictionaryCache::findTable(const std::string& name) const {
  // An exact match is tried before one that ignores case, so two records that differ only in case
  // resolve to the exact one.
  for (const SysTablesRecord& t : sysTables) {
    if (t.name == name && !t.deleted) return &t;
  }
  const std::string lower = asciiLower(name);
  for (const SysTablesRecord& t : sysTables) {
    if (asciiLower(t.name) == lower && !t.deleted) return &t;
  }
  return nullptr;
}

std::string DictionaryCache::whyNotFound(const std::string& name) const {
  const std::string lower = asciiLower(name);
  // Matches ignore case and the deleted flag. Once findTable has found no live record, any match
  // this finds is a dropped one.
  for (const SysTablesRecord& t : sysTables) {
    if (asciiLower(t.name) == lower) return "the InnoDB dictionary holds " + name + " only as dropped";
  }
  return "the table " + name + " is not in the InnoDB dictionary";
}

const SysIndexesRecord* DictionaryCache::clusteredIndex(uint64_t tableId) const {
  for (const SysIndexesRecord& i : sysIndexes) {
    // Bit 0 of the index type marks the clustered index, and the first live one wins.
    if (i.tableId == tableId && !i.deleted && (i.indexType & 1)) return &i;
  }
  return nullptr;
}

uint32_t DictionaryCache::clusteredRoot(uint64_t tableId) const {
  const SysIndexesRecord* index = clusteredIndex(tableId);
  // 0 stands for no root, which loadForeignKeys tests for.
  return index ? index->rootPage : 0;
}

DictionaryCache loadDictionary(const Tablespace& system, const CollationCatalogue& catalogue) {
  DictionaryCache d;
  // The roots come first: a damaged header records its damage before any tree is read.
  const DictionaryRoots roots = dictionaryRoots(system, d.damage);
  walkTree(system, roots.tables, d.damage, [&](ByteView p, uint32_t origin, const std::vector<RecordField>& f) {
    SysTablesRecord t;
    t.name = textField(p, f, 0);
    t.tableId = beN(fieldOfWidth(p, f, 3, 8), 0, 8);
    const uint32_t columns = uint32_t(beN(fieldOfWidth(p, f, 4, 4), 0, 8));
    // The top bit of the stored column count is the compact-format flag: 0x80000005 gives 5
    // columns in compact format.
    t.columnCount = columns & 0x7FFFFFFF;
    t.compact = columns & 0x80000000;
    t.tableType = uint32_t(beN(fieldOfWidth(p, f, 5, 4), 0, 8));
    t.spaceId = uint32_t(beN(fieldOfWidth(p, f, 9, 4), 0, 8));
    t.deleted = isDeleted(p, origin);
    d.sysTables.push_back(std::move(t));
  });
  walkTree(system, roots.columns, d.damage, [&](ByteView p, uint32_t origin, const std::vector<RecordField>& f) {
    SysColumnsRecord c;
    c.tableId = beN(fieldOfWidth(p, f, 0, 8), 0, 8);
    c.position = uint32_t(beN(fieldOfWidth(p, f, 1, 4), 0, 8));
    c.name = textField(p, f, 4);
    c.mainType = int32_t(beN(fieldOfWidth(p, f, 5, 4), 0, 8));
    c.preciseType = uint32_t(beN(fieldOfWidth(p, f, 6, 4), 0, 8));
    c.length = uint32_t(beN(fieldOfWidth(p, f, 7, 4), 0, 8));
    c.precision = uint32_t(beN(fieldOfWidth(p, f, 8, 4), 0, 8));
    c.deleted = isDeleted(p, origin);
    // Columns stored before collations were recorded take the defaults.
    if (MainType::isString(c.mainType) && PreciseType::collation(c.preciseType) == 0) {
      // FixBinary and Binary columns are binary, and a Blob is binary only when its precise type
      // has the Binary bit.
      const bool binary = c.mainType == MainType::FixBinary || c.mainType == MainType::Binary ||
                          (c.mainType == MainType::Blob && (c.preciseType & PreciseType::Binary));
      // The collation bits are zero here, so the addition sets them without carrying into other
      // bits: afterwards PreciseType::collation gives 0x3F for a binary column and 0x8 for any
      // other.
      c.preciseType += binary ? 0x3F0000 : 0x80000;
    }
    // Only string columns get byte widths per character from the catalogue; the widths of other
    // columns stay 0.
    if (MainType::isString(c.mainType)) {
      const int32_t collation = int32_t(PreciseType::collation(c.preciseType));
      c.mbMinLength = catalogue.minBytesPerChar(collation);
      c.mbMaxLength = catalogue.maxBytesPerChar(collation);
    }
    d.sysColumns.push_back(std::move(c));
  });
  walkTree(system, roots.indexes, d.damage, [&](ByteView p, uint32_t origin, const std::vector<RecordField>& f) {
    SysIndexesRecord i;
    i.tableId = beN(fieldOfWidth(p, f, 0, 8), 0, 8);
    i.indexId = beN(fieldOfWidth(p, f, 1, 8), 0, 8);
    i.name = textField(p, f, 4);
    i.fieldCount = uint32_t(beN(fieldOfWidth(p, f, 5, 4), 0, 8));
    i.indexType = uint32_t(beN(fieldOfWidth(p, f, 6, 4), 0, 8));
    i.spaceId = uint32_t(beN(fieldOfWidth(p, f, 7, 4), 0, 8));
    i.rootPage = uint32_t(beN(fieldOfWidth(p, f, 8, 4), 0, 8));
    i.deleted = isDeleted(p, origin);
    d.sysIndexes.push_back(std::move(i));
  });
  // The foreign-key trees are found through SYS_TABLES and SYS_INDEXES, so they can only be read
  // after both are loaded.
  loadForeignKeys(system, d);
  return d;
}

}  // namespace tavrin
