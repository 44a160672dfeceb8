// InnoDB: layouts from the dictionary and from the definition alone agree;
// pages of rows; the dictionary of another server; damaged tablespaces give a
// reason, and no crash, hang or read outside a page.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "base/path.h"
#include "innodb/innodb_table.h"
#include "innodb/page_checksum.h"
#include "innodb/page_compression.h"
#include "innodb/page_zip.h"
#include "innodb/system_tablespace.h"
#include "render/value_renderer.h"
#include "session/table_rows.h"
#include "tabledef/frm_reader.h"
#include "tabledef/row_pipeline.h"
#include "rows_expectation.h"
#include "test_support.h"

namespace tavrin {
namespace {

struct System {
  // Left empty when ibdata1 fails to open; the constructor then records a test failure and leaves
  // the dictionary default-built.
  std::optional<Tablespace> space;
  DictionaryCache dictionary;
  explicit System(const std::string& dataFolder) {
    auto s = Tablespace::open(dataFolder + "/ibdata1");
    EXPECT_TRUE(s) << s.reason();
    if (!s) return;
    space.emplace(std::move(*s));
    dictionary = loadDictionary(*space, test::shippedCatalogue());
  }
  // Returns pointers into this object, so the view is usable only while the System lives; the
  // tests keep it in the scope of the tables that call back for it.
  InnodbSystem view() const { return {&*space, &dictionary}; }
};

// Turns the properties both layouts must share into one string, so a mismatch prints as readable
// text. These are the name, main type, unsigned (shown for Int only), nullability, fixed length,
// and the big and key-prefix flags. A field with a negative column index is a system column and is
// named by its own name.
std::string describe(const InnoDbField& f, const TableDefinition& def) {
  return (f.column >= 0 ? def.columns[size_t(f.column)].name : f.systemName) + " type " + std::to_string(f.mainType) +
         (f.mainType == MainType::Int && f.isUnsigned() ? " unsigned" : "") + (f.nullable() ? " null" : "") + " fixed " +
         std::to_string(f.fixedLength) + (f.big() ? " big" : "") + (f.keyPrefix ? " prefix" : "");
}

TEST(InnodbLayout, TheDefinitionAloneGivesTheDictionarysLayout) {
  size_t tables = 0;
  // Four fixture data folders, each paired with the database subfolder that holds its .frm files.
  for (const auto& [script, database] : std::vector<std::pair<std::string, std::string>>{
           {"innodb_rows", "inno"}, {"innodb_system", "shared"}, {"structure", "shapes"}, {"innodb_deleted", "gone"}}) {
    // Each folder has its own ibdata1, and so its own dictionary.
    System system(test::fixtureData(script));
    const std::string folder = test::fixtureData(script) + "/" + database;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      // Only table definitions are examined; a definition that fails to read, or names another
      // engine, is passed over below.
      if (e.path().extension() != ".frm") continue;
      auto def = readFrm(e.path().string(), test::shippedCatalogue());
      if (!def || def->engineCode != kEngineInnodb) continue;
      const std::string name = database + "/" + e.path().stem().string();
      const SysTablesRecord* known = system.dictionary.findTable(name);
      ASSERT_TRUE(known) << name;
      // Only compact-format tables are compared and counted; the others are skipped.
      if (!known->compact) continue;
      auto fromDictionary = layoutFromDictionary(*def, system.dictionary, known->tableId);
      ASSERT_TRUE(fromDictionary) << fromDictionary.reason();
      const ClusteredLayout fromDefinition = layoutFromDefinition(*def, test::shippedCatalogue());
      // Sizes are asserted first, so the element-wise loop below never indexes past either list.
      ASSERT_EQ(fromDictionary->fields.size(), fromDefinition.fields.size()) << name;
      EXPECT_EQ(fromDictionary->keyFields, fromDefinition.keyFields) << name;
      for (size_t i = 0; i < fromDefinition.fields.size(); ++i) {
        EXPECT_EQ(describe(fromDictionary->fields[i], *def), describe(fromDefinition.fields[i], *def)) << name;
      }
      ++tables;
    }
  }
  // Guards against a run that compares nothing, as when every table is skipped or the fixtures are
  // missing.
  EXPECT_GT(tables, 30u);
}

TEST(InnodbLayout, ClusteringKeysInTheKeysOrder) {
  System system(test::fixtureData("innodb_rows"));
  // Lists a table's clustered-index fields in order, space-separated, with system columns under
  // their own names.
  auto order = [&](const std::string& table) {
    auto def = readFrm(test::fixtureData("innodb_rows") + "/inno/" + table + ".frm", test::shippedCatalogue());
    EXPECT_TRUE(def);
    std::string names;
    for (const InnoDbField& f : layoutFromDefinition(*def, test::shippedCatalogue()).fields) {
      names += (names.empty() ? "" : " ") + (f.column >= 0 ? def->columns[size_t(f.column)].name : f.systemName);
    }
    return names;
  };
  // Key columns lead in the key's own order, then DB_TRX_ID and DB_ROLL_PTR, then the remaining
  // columns; a table without a key gets DB_ROW_ID ahead of them all.
  EXPECT_EQ(order("reversed_key"), "d b a DB_TRX_ID DB_ROLL_PTR c");
  EXPECT_EQ(order("no_key"), "DB_ROW_ID DB_TRX_ID DB_ROLL_PTR a b c");
  EXPECT_EQ(order("unique_key"), "c b DB_TRX_ID DB_ROLL_PTR a");
  EXPECT_EQ(order("computed"), "a DB_TRX_ID DB_ROLL_PTR c w h");
}

TEST(InnodbLayout, FixedLengths) {
  // One call of innodbFixedLength: the column's main and precise types, its byte length and its
  // minimum and maximum bytes per character, with the fixed length expected (0 where the field is
  // not fixed).
  struct Case {
    int32_t mainType;
    uint32_t preciseType, length;
    int32_t mbMin, mbMax;
    uint32_t fixed;
  } cases[] = {
      {MainType::Mysql, 0x210000, 30, 1, 3, 0},    // CHAR(10) in utf8mb3
      {MainType::Mysql, 0x080000, 10, 1, 1, 10},   // a single-byte set
      {MainType::Mysql, 0x230000, 20, 2, 2, 20},   // ucs2: every character two bytes
      {MainType::FixBinary, 0, 1000, 0, 0, 0},     // longer than a fixed field can be
      {MainType::FixBinary, 0, 768, 0, 0, 768},
      {MainType::VarMysql, 0, 10, 1, 4, 0},
      {MainType::Blob, 0, 10, 0, 0, 0},
      {MainType::Int, 0, 4, 0, 0, 4},
  };
  // Traced from the table: a single-byte set keeps its length 10, and ucs2 at two bytes minimum
  // and maximum keeps 20, while 1 to 3 bytes per character gives 0. A FixBinary of 768 stays
  // fixed, but one of 1000 does not.
  for (const Case& c : cases) {
    EXPECT_EQ(innodbFixedLength(c.mainType, c.preciseType, c.length, c.mbMin, c.mbMax), c.fixed) << c.mainType;
  }
}

// The result of one TableRows::read: the rendered rows, each a list of cell texts, and how the
// walk ended, including where the next page starts.
struct Page {
  std::vector<std::vector<std::string>> rows;
  WalkEnd end;
};

// Reads up to kRowsPerPage rows from start and renders each one, with full values by default.
Page readPage(TableRows& table, PageStart start, ReadOptions options = {true, false}) {
  ValueRenderer renderer(table.definition(), test::shippedCatalogue(), TextForm{options.fullValues, 0, {}});
  Page page;
  std::vector<std::string> cells;
  // The renderer refills cells for every row, so each row is copied into the page as it arrives.
  page.end = table.read(start, kRowsPerPage, [&](const RowValues& row) {
    renderer.render(row, cells);
    page.rows.push_back(cells);
  }, options);
  return page;
}

TEST(InnodbPages, NextAndPreviousStartsGiveTheSamePages) {
  System system(test::fixtureData("innodb_rows"));
  auto opened = TableRows::open(test::fixtureData("innodb_rows") + "/inno", "big", test::shippedCatalogue(),
                                [&] { return system.view(); });
  ASSERT_TRUE(opened) << opened.reason();
  TableRows& table = **opened;
  // starts[k] is where page k begins; each further start is taken from a page's end until the walk
  // reports it is at the end.
  std::vector<PageStart> starts = {table.firstPage()};
  std::vector<std::string> firstIds;
  while (true) {
    Page page = readPage(table, starts.back());
    // Any problem the walk reports fails the test at once and prints the problem.
    ASSERT_TRUE(test::problems(page.end).empty()) << test::problems(page.end);
    if (page.rows.empty()) break;
    firstIds.push_back(page.rows.front()[0]);
    ASSERT_EQ(page.rows.size(), 1000u);
    // The first column counts up from 1, so page number k, with k = starts.size(), must end at
    // 1000·k: the third page ends at 3000.
    ASSERT_EQ(page.rows.back()[0], std::to_string(1000 * starts.size()));
    if (page.end.atEnd) break;
    starts.push_back(page.end.next);
  }
  // 120 pages of 1000 rows, the 120000 rows the damage tests below expect.
  EXPECT_EQ(firstIds.size(), 120u);
  // Pages reread out of order from the saved starts must begin where they did in the forward walk,
  // so a start does not depend on the reads made before it.
  for (size_t i : {57u, 3u, 0u}) EXPECT_EQ(readPage(table, starts[i]).rows.front()[0], firstIds[i]);
}

TEST(InnodbPages, DeletedRowsInsteadOfLiveOnes) {
  System system(test::fixtureData("innodb_deleted"));
  auto opened = TableRows::open(test::fixtureData("innodb_deleted") + "/gone", "compact_kept",
                                test::shippedCatalogue(), [&] { return system.view(); });
  ASSERT_TRUE(opened);
  Page live = readPage(**opened, (*opened)->firstPage());
  // The second flag asks for deleted rows instead of live ones, on the same first page.
  Page deleted = readPage(**opened, (*opened)->firstPage(), {true, true});
  ASSERT_EQ(live.rows.size(), 2u);
  // The one deleted row reads as 2, with b in its second column.
  ASSERT_EQ(deleted.rows.size(), 1u);
  EXPECT_EQ(deleted.rows[0][0], "2");
  EXPECT_EQ(deleted.rows[0][1], "b");
}

TEST(InnodbOtherServer, TheMariaDb101Dictionary) {
  // A data folder written by another server, read with the same catalogue as the fixtures.
  System system(test::realFixtures() + "/mariadb-10.1.9-datadir");
  EXPECT_FALSE(system.dictionary.damage) << system.dictionary.damage->reason;
  for (const char* name : {"mysql/gtid_slave_pos", "mysql/innodb_index_stats", "mysql/innodb_table_stats"}) {
    const SysTablesRecord* t = system.dictionary.findTable(name);
    ASSERT_TRUE(t) << name;
    // Each of these tables must be compact and have a clustered-index root other than page 0.
    EXPECT_TRUE(t->compact);
    EXPECT_NE(system.dictionary.clusteredRoot(t->tableId), 0u) << name;
    // Every column the table counts has its record.
    const auto columns = std::count_if(system.dictionary.sysColumns.begin(), system.dictionary.sysColumns.end(),
                                       [&](const SysColumnsRecord& c) { return c.tableId == t->tableId; });
    EXPECT_EQ(size_t(columns), t->columnCount) << name;
  }
}

// A copy of a table's definition and tablespace, without the system
// tablespace, to damage.
struct TablespaceCopy {
  // Holds the files open() writes; each call overwrites them.
  test::ScratchFolder folder;
  // The bytes tests change; open() writes them out as they stand at the call.
  std::vector<uint8_t> frm, ibd;
  TablespaceCopy(const std::string& script, const std::string& database, const std::string& name) {
    const std::string from = test::fixtureData(script) + "/" + database + "/" + name;
    frm = test::readBytes(from + ".frm");
    ibd = test::readBytes(from + ".ibd");
  }
  // Writes the bytes as db/t.frm and db/t.ibd, then opens table t with no system tablespace
  // callback, so the table must be readable from its own file. A change made to ibd after an
  // earlier open takes effect at the next one.
  Result<std::unique_ptr<TableRows>> open() {
    folder.write("db/t.frm", std::string(frm.begin(), frm.end()));
    folder.write("db/t.ibd", std::string(ibd.begin(), ibd.end()));
    return TableRows::open(folder.path() + "/db", "t", test::shippedCatalogue());
  }
  // Offsets the tests compute from it assume 16384-byte pages.
  size_t pageSize() const { return 16384; }
  // Writes v big-endian at byte at: 0x01020304 becomes the bytes 01 02 03 04.
  void setBe32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) ibd[at + i] = uint8_t(v >> (8 * (3 - i)));
  }
};

// Reads every page; every walk must end.
std::string walkAll(TableRows& table, size_t& rows) {
  // Each start is recorded as (page, position), so a chain that leads back on itself returns
  // instead of hanging.
  PageStart start = table.firstPage();
  std::set<std::pair<int64_t, int64_t>> seen;
  std::string damage;
  // insert fails on a start already visited, which ends the loop.
  while (seen.insert({start.page, start.position}).second) {
    Page page = readPage(table, start);
    rows += page.rows.size();
    // The first non-empty problem text is kept, but rows are counted from every page.
    if (damage.empty()) damage = test::problems(page.end);
    if (page.end.atEnd) return damage;
    start = page.end.next;
  }
  // Reached only through a repeated start: the loop is named unless a page had already reported a
  // problem of its own.
  return damage.empty() ? "the pages loop" : damage;
}

TEST(InnodbDamage, WalksEndWithAReason) {
  {
    TablespaceCopy copy("innodb_rows", "inno", "big");
    auto table = copy.open();
    ASSERT_TRUE(table) << table.reason();
    // The first leaf's page number, taken from the undamaged copy.
    const int64_t leaf = (*table)->firstPage().page;
    // The first leaf's next page is the leaf itself.
    copy.setBe32(size_t(leaf) * copy.pageSize() + 12, uint32_t(leaf));
    // Reopened, so the written file holds the changed bytes.
    auto damaged = copy.open();
    ASSERT_TRUE(damaged);
    size_t rows = 0;
    EXPECT_NE(walkAll(**damaged, rows).find("loop"), std::string::npos);
    EXPECT_EQ(rows, 120000u);  // the leaves after it are found by scanning
  }
  {
    TablespaceCopy copy("innodb_rows", "inno", "big");
    // The root's first node pointer leads past the end of the file.
    auto table = copy.open();
    ASSERT_TRUE(table);
    // Page 3 is taken as the root of this table's index.
    const size_t root = 3 * copy.pageSize();
    // Reads the 16-bit value at offset 97 of the root, adds 99 and keeps the low 16 bits, so the
    // sum wraps within the page: a stored 0xFFF0 gives 0x0053. The result is the offset of the
    // root's first node pointer.
    const uint32_t first = (be16(ByteView(copy.ibd), root + 97) + 99) & 0xFFFF;
    copy.setBe32(root + first + 4, 0x7FFFFFFF);  // the key is a 4-byte INT
    auto damaged = copy.open();
    // Opening still succeeds; the damage shows only when the walk follows the pointer.
    ASSERT_TRUE(damaged) << damaged.reason();
    size_t rows = 0;
    EXPECT_NE(walkAll(**damaged, rows).find("outside the file"), std::string::npos);
    EXPECT_EQ(rows, 120000u);  // the tree is passed by, its leaves found by scanning
  }
  {
    TablespaceCopy copy("innodb_rows", "inno", "apart_dynamic");
    // Every BLOB page's next page is itself.
    for (size_t p = 0; p < copy.ibd.size() / copy.pageSize(); ++p) {
      // Page types are read at offset 24 of each page.
      if (be16(ByteView(copy.ibd), p * copy.pageSize() + 24) == kBlobPageType) {
        copy.setBe32(p * copy.pageSize() + 38 + 4, uint32_t(p));
      }
    }
    auto table = copy.open();
    ASSERT_TRUE(table);
    size_t rows = 0;
    EXPECT_NE(walkAll(**table, rows).find("loop"), std::string::npos);
    EXPECT_EQ(rows, 4u);  // the values apart are cut short, the rows are there
  }
}

// Tables kept in ibdata1: their leaves are found by scanning the whole
// system tablespace for pages of their index.
TEST(InnodbDamage, LeavesInTheSystemTablespaceFoundByScanning) {
  const std::string fixture = test::fixtureData("innodb_system");
  std::vector<uint8_t> ibdata = test::readBytes(fixture + "/ibdata1");
  test::ScratchFolder folder;
  // Writes the current ibdata bytes into the scratch folder, opens a fresh System on them and
  // walks the table, so each call sees the changes made since the last. It returns the row count
  // and the first leaf's page number (0 if the table did not open); the walk's damage text goes
  // out through damage.
  auto rowsOf = [&](std::string& damage) {
    folder.write("ibdata1", std::string(ibdata.begin(), ibdata.end()));
    System system(folder.path());
    auto table = TableRows::open(fixture + "/shared", "in_system_compact", test::shippedCatalogue(),
                                 [&] { return system.view(); });
    EXPECT_TRUE(table) << table.reason();
    size_t rows = 0;
    if (table) damage = walkAll(**table, rows);
    return std::make_pair(rows, table ? uint64_t((*table)->firstPage().page) : 0);
  };
  std::string damage;
  const auto [all, firstLeaf] = rowsOf(damage);
  ASSERT_EQ(all, 1500u);
  ASSERT_EQ(damage, "");
  // Byte offset of the first leaf within ibdata1.
  const size_t at = size_t(firstLeaf) * 16384;
  // The 16-bit value at offset 54 of the leaf is taken as its row count, the number lost once the
  // leaf is zeroed below.
  const uint16_t onFirstLeaf = be16(ByteView(ibdata), at + 54);
  for (int i = 0; i < 4; ++i) ibdata[at + 12 + i] = 0xFF;  // the first leaf is the last
  // Every row is still read, because leaves off the chain are found by scanning, but the early end
  // is reported.
  EXPECT_EQ(rowsOf(damage).first, all);
  EXPECT_NE(damage.find("ends early"), std::string::npos) << damage;
  // Zeroing the whole first leaf loses its rows; the rest are still found by the scan.
  std::fill(ibdata.begin() + at, ibdata.begin() + at + 16384, 0);
  // For example, 1500 rows with 60 on the first leaf leave 1440.
  EXPECT_EQ(rowsOf(damage).first, all - onFirstLeaf);
  EXPECT_NE(damage.find("the index tree is damaged"), std::string::npos) << damage;
}

// Every read looks for leaves off its chain in the whole tablespace: the
// tables of the system tablespace share one look instead of each reading it all.
TEST(InnodbDamage, TheSystemTablespaceIsScannedOnceForAllItsTables) {
  const std::string fixture = test::fixtureData("innodb_system");
  System system(fixture);
  // The counter covers every file, so only the difference after the loop is measured.
  const uint64_t before = ReadOnlyFile::bytesReadByAll();
  for (const char* name : {"added_in_place", "apart_compact", "in_system", "in_system_compact", "redundant"}) {
    auto table = TableRows::open(fixture + "/shared", name, test::shippedCatalogue(), [&] { return system.view(); });
    ASSERT_TRUE(table) << table.reason();
    EXPECT_EQ(test::problems(readAllRows((*table)->rows(), [](const RowValues&) {})), "") << name;
  }
  // Five tables each reading ibdata1 whole would come to five times its size; staying under twice
  // its size allows one shared scan plus the pages each table reads directly.
  EXPECT_LT(ReadOnlyFile::bytesReadByAll() - before, 2 * test::readBytes(fixture + "/ibdata1").size());
}

// Random damage: what these rounds prove (no crash, no hang, no read outside
// a buffer) is judged by the sanitizer build, which runs them too.
TEST(InnodbDamage, RandomlyChangedTablespaces) {
  // One generator for all rounds, so each round's draws depend on the rounds before it.
  std::mt19937 random(test::fuzzSeed(5));
  for (const char* name : {"every_dynamic", "many_nulls", "apart_compact", "reversed_key"}) {
    TablespaceCopy original("innodb_rows", "inno", name);
    for (int round = 0; round < 120; ++round) {
      // A fresh copy each round, so damage never builds up across rounds.
      TablespaceCopy copy("innodb_rows", "inno", name);
      const size_t pages = copy.ibd.size() / copy.pageSize();
      // Between 1 and 24 bytes change, since random() % 24 runs from 0 to 23.
      for (int i = 0, n = 1 + int(random() % 24); i < n; ++i) {
        // Mostly the index pages, where the records are.
        const size_t page = random() % 2 ? 3 : random() % pages;
        // A random offset in the page gets a random byte, which may equal the old one.
        copy.ibd[page * copy.pageSize() + random() % copy.pageSize()] = uint8_t(random());
      }
      auto table = copy.open();
      // A tablespace that cannot be opened must still say why.
      if (!table) {
        EXPECT_FALSE(table.reason().empty());
        continue;
      }
      size_t rows = 0;
      // The result is not checked: the round passes if the walk returns.
      walkAll(**table, rows);
    }
  }
}

TEST(InnodbDamage, AColumnPositionPastTheTableIsNoColumnOfIt) {
  // A definition of one column, a, and a dictionary whose only column record is for table 7 at a
  // far position.
  TableDefinition table;
  table.columns.resize(1);
  table.columns[0].name = "a";
  DictionaryCache dictionary;
  SysColumnsRecord far;
  far.tableId = 7;
  far.position = 0xFFFFFFF0;  // once sized a list of four billion columns
  dictionary.sysColumns.push_back(far);
  auto layout = layoutFromDictionary(table, dictionary, 7);
  ASSERT_FALSE(layout);
  // The far record is not taken as column a, so a has no record and the layout fails, naming it.
  EXPECT_EQ(layout.reason(), "the InnoDB dictionary has no record of column a");
}

// Damage to the root page of one dictionary tree leaves the other trees as
// they were. Whether the damaged tree is read without a crash or a read
// outside its page is judged by the sanitizer build, which runs these rounds
// too.
TEST(InnodbDamage, RandomlyChangedDictionary) {
  // The pages up to the last dictionary tree's (SYS_FOREIGN_COLS) root.
  const std::vector<uint8_t> whole = test::readBytes(test::realFixtures() + "/mariadb-10.1.9-datadir/ibdata1");
  // The first 320 pages, of 16384 bytes each.
  const std::vector<uint8_t> original(whole.begin(), whole.begin() + 320 * 16384);
  test::ScratchFolder folder;
  auto intactSpace = Tablespace::open(folder.write("intact", std::string(original.begin(), original.end())));
  ASSERT_TRUE(intactSpace);
  // Reference counts from the undamaged pages.
  const DictionaryCache intact = loadDictionary(*intactSpace, test::shippedCatalogue());
  ASSERT_FALSE(intact.damage) << intact.damage->reason;
  constexpr uint32_t kSysTablesRoot = 8, kSysColumnsRoot = 10, kSysIndexesRoot = 11;
  std::mt19937 random(test::fuzzSeed(6));
  for (int round = 0; round < 60; ++round) {
    const uint32_t roots[] = {kSysTablesRoot, kSysColumnsRoot, kSysIndexesRoot};
    // The three roots take turns, 20 rounds each.
    const uint32_t root = roots[round % 3];
    std::vector<uint8_t> damaged = original;
    // Sixteen random bytes at random offsets, all inside the chosen root page.
    for (int i = 0; i < 16; ++i) damaged[root * 16384 + random() % 16384] = uint8_t(random());
    // Each round overwrites the same scratch file.
    const std::string path = folder.write("ibdata1", std::string(damaged.begin(), damaged.end()));
    auto space = Tablespace::open(path);
    ASSERT_TRUE(space);
    DictionaryCache d = loadDictionary(*space, test::shippedCatalogue());
    // For the tree whose root was damaged, the intact count is used, so that tree is not compared;
    // the other two trees must match exactly.
    const size_t tables = root == kSysTablesRoot ? intact.sysTables.size() : d.sysTables.size();
    const size_t columns = root == kSysColumnsRoot ? intact.sysColumns.size() : d.sysColumns.size();
    const size_t indexes = root == kSysIndexesRoot ? intact.sysIndexes.size() : d.sysIndexes.size();
    EXPECT_EQ(tables, intact.sysTables.size()) << "round " << round;
    EXPECT_EQ(columns, intact.sysColumns.size()) << "round " << round;
    EXPECT_EQ(indexes, intact.sysIndexes.size()) << "round " << round;
  }
}

// Every page that the servers wrote passes its check, whichever algorithm
// wrote it; one changed byte fails it.
TEST(InnodbChecksums, EveryPageOfEveryServer) {
  const std::string real = test::realFixtures();
  const struct {
    std::string path;
    const char* algorithm;
  } files[] = {
      {test::fixtureData("innodb_rows") + "/inno/big.ibd", "full_crc32 (MariaDB 10.11)"},
      {test::fixtureData("innodb_system") + "/ibdata1", "full_crc32, system tablespace"},
      {test::fixtureData("checksum_crc32") + "/crc/t.ibd", "crc32 (the classic format)"},
      {test::fixtureData("page_size_4k") + "/ibdata1", "full_crc32, 4 KiB pages"},
      {test::fixtureData("page_size_64k") + "/ibdata1", "full_crc32, 64 KiB pages"},
      {real + "/mysql-5.5.35-sakila/film.ibd", "innodb (MySQL 5.5)"},
      {real + "/mariadb-10.1.9-datadir/ibdata1", "innodb (MariaDB 10.1)"},
  };
  for (const auto& file : files) {
    // Labels any failure inside this iteration with the file's algorithm.
    SCOPED_TRACE(file.algorithm);
    auto space = Tablespace::open(file.path);
    ASSERT_TRUE(space) << space.reason();
    std::vector<uint8_t> page;
    size_t written = 0;
    // Every page in the tablespace's own count.
    for (uint64_t n = 0; n < space->pageCount(); ++n) {
      // The doublewrite buffer of a system tablespace holds copies of pages of other places.
      if (Status read = space->readPage(n, page); !read) {
        EXPECT_NE(read.reason().find(" holds page "), std::string::npos) << read.reason();
        continue;
      }
      // The space's full_crc32 flag picks which checksum rules apply.
      const PageChecksum check = checkPageChecksum(ByteView(page), space->fullCrc32());
      ASSERT_TRUE(check == PageChecksum::Sound || check == PageChecksum::Empty) << "page " << n << ": "
                                                                                << checksumProblem(check);
      // Empty pages carry no checksum to break, so only sound pages get the bit flip and count as
      // written.
      if (check != PageChecksum::Sound) continue;
      ++written;
      // Flips one bit of a byte between offsets 200 and 1199, moved by the page number so pages
      // differ in the byte changed: page 1234 flips byte 434.
      page[200 + n % 1000] ^= 0x01;
      EXPECT_EQ(checkPageChecksum(ByteView(page), space->fullCrc32()), PageChecksum::Mismatch) << "page " << n;
    }
    // At least four checked pages, so a file of empty pages does not pass.
    EXPECT_GT(written, 3u);
  }
}

// Every page of every compressed table passes its checksum as the file holds
// it, and every index page decompresses; one changed byte fails the checksum.
TEST(InnodbCompressed, EveryPageDecompressesAndPassesItsChecksum) {
  for (const char* name : {"every_zip1", "no_key_zip2", "apart_zip4", "big_zip", "every_zip8", "every_zip16"}) {
    SCOPED_TRACE(name);
    const std::string path = test::fixtureData("innodb_compressed") + "/zip/" + name + ".ibd";
    auto space = Tablespace::open(path);
    ASSERT_TRUE(space) << space.reason();
    // Every file listed must be a compressed tablespace.
    ASSERT_TRUE(space->isCompressed());
    std::vector<uint8_t> raw = test::readBytes(path);
    std::vector<uint8_t> page;
    size_t indexPages = 0;
    for (uint64_t n = 0; n < space->pageCount(); ++n) {
      ASSERT_TRUE(space->readPage(n, page)) << "page " << n;
      const PageChecksum check = space->checksum(n, ByteView(page));
      ASSERT_TRUE(check == PageChecksum::Sound || check == PageChecksum::Empty) << "page " << n;
      if (decodeFilHeader(ByteView(page)).pageType == kIndexPageType) {
        ++indexPages;
        // Index pages come out of readPage at the full logical page size, not the compressed one.
        EXPECT_EQ(page.size(), space->pageSize());
      }
      if (check != PageChecksum::Sound) continue;
      // The flip is made on the page as the file holds it: physical size, at the page's offset in
      // the raw bytes.
      ByteView zip(raw.data() + n * space->physicalPageSize(), space->physicalPageSize());
      std::vector<uint8_t> changed = zip.copy();
      // A byte from 100 to 399, moved by the page number.
      changed[100 + n % 300] ^= 0x01;
      EXPECT_EQ(checkCompressedPageChecksum(ByteView(changed)), PageChecksum::Mismatch) << "page " << n;
    }
    EXPECT_GT(indexPages, 0u);
  }
}

// A compressed page changed by hand: each change is refused with its reason.
TEST(InnodbCompressed, DamagedPagesGiveAReason) {
  const std::string path = test::fixtureData("innodb_compressed") + "/zip/every_zip8.ibd";
  const std::vector<uint8_t> raw = test::readBytes(path);
  constexpr size_t kZip = 8192;
  // Page 3 of the file, cut at 8192-byte physical pages.
  const std::vector<uint8_t> root(raw.begin() + 3 * kZip, raw.begin() + 4 * kZip);
  std::vector<uint8_t> page;
  // Also sizes page, which the manual inflate below writes into.
  ASSERT_TRUE(decompressIndexPage(ByteView(root), 16384, page));
  // The modification log follows the stream.
  z_stream stream{};
  // Window bits of 14 with a zlib header; the stream starts at offset 94 of the compressed page.
  ASSERT_EQ(inflateInit2(&stream, 14), Z_OK);
  stream.next_in = const_cast<Bytef*>(root.data() + 94);
  stream.avail_in = uInt(kZip - 94);
  stream.next_out = page.data();
  stream.avail_out = uInt(page.size());
  ASSERT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
  // total_in counts the compressed bytes the stream used, so log is the page offset just past it:
  // a stream of 3000 bytes puts the log at 3094.
  const size_t log = 94 + stream.total_in;
  inflateEnd(&stream);
  // Decompressed again, so page holds a sound result after the manual inflate overwrote it.
  ASSERT_TRUE(decompressIndexPage(ByteView(root), 16384, page));
  // Each case changes a copy of the root in one way and names text the refusal's reason must
  // contain. The log cases work from the offset found above; the others change header bytes at
  // fixed offsets, or shorten the page.
  const struct {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* reason;
  } cases[] = {
      {"a log naming a record past the heap", [&](auto& z) { z[log] = 0xFF, z[log + 1] = 0xFF; }, "names a record it lacks"},
      {"a log without its end", [&](auto& z) { std::fill(z.begin() + log, z.end() - 100, 0x02); }, "runs off its end"},
      {"a damaged stream start", [](auto& z) { z[94] = 0xFF; }, "stream is damaged at its start"},
      {"a heap larger than the page", [](auto& z) { z[42] = 0xFF; }, "larger than the page"},
      {"no compact flag", [](auto& z) { z[42] &= 0x7F; }, "compact"},
      {"more records than the directory", [](auto& z) { z[54] = 0x7F; }, "more records"},
      {"a directory entry outside the records", [](auto& z) { z[kZip - 2] = 0x3F, z[kZip - 1] = 0xFF; }, "outside its records"},
      {"a directory slot too many", [](auto& z) { z[39] += 1; }, "directory slots"},
      {"a page smaller than its logical size asks", [](auto& z) { z.resize(100); }, "cannot hold"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> zip = root;
    c.change(zip);
    // The logical size asked for is 16384 in every case.
    Status s = decompressIndexPage(ByteView(zip), 16384, page);
    ASSERT_FALSE(s) << c.what;
    EXPECT_NE(s.reason().find(c.reason), std::string::npos) << c.what << ": " << s.reason();
  }
}

// Random damage to compressed pages: no crash, hang or read outside a buffer
// (judged by the sanitizer build).
TEST(InnodbCompressed, RandomlyChangedPages) {
  std::mt19937 random(test::fuzzSeed(7));
  for (const char* name : {"every_zip1", "big_zip", "apart_zip4"}) {
    const std::string path = test::fixtureData("innodb_compressed") + "/zip/" + name + ".ibd";
    auto space = Tablespace::open(path);
    ASSERT_TRUE(space);
    const std::vector<uint8_t> raw = test::readBytes(path);
    const size_t size = space->physicalPageSize();
    for (int round = 0; round < 300; ++round) {
      // Page 3 or page 4 of the file.
      const size_t n = 3 + random() % 2;
      std::vector<uint8_t> zip(raw.begin() + n * size, raw.begin() + (n + 1) * size);
      // Changes 1 to 8 random bytes anywhere in the compressed page.
      for (int i = 0, k = 1 + int(random() % 8); i < k; ++i) zip[random() % size] = uint8_t(random());
      std::vector<uint8_t> page;
      // A page that still decompresses is accepted; a refusal only has to come with a reason.
      Status s = decompressIndexPage(ByteView(zip), space->pageSize(), page);
      if (!s) {
        EXPECT_FALSE(s.reason().empty());
      }
    }
  }
}

// Pages compressed whole (PAGE_COMPRESSED), in both formats, beside pages
// that did not shrink: each inflates and passes its checksum; a changed byte
// of one as written fails it.
TEST(InnodbPageCompressed, EveryPageInflatesAndPassesItsChecksum) {
  for (const char* name : {"every_squeezed", "big_squeezed", "classic_squeezed"}) {
    SCOPED_TRACE(name);
    const std::string path = test::fixtureData("innodb_page_compressed") + "/squeezed/" + name + ".ibd";
    auto space = Tablespace::open(path);
    ASSERT_TRUE(space) << space.reason();
    // full_crc32 spaces are read with the zlib algorithm; classic spaces pass 0.
    const PageCompression format{space->fullCrc32(), space->fullCrc32() ? kPageCompressionZlib : 0};
    const std::vector<uint8_t> raw = test::readBytes(path);
    std::vector<uint8_t> page;
    size_t inflated = 0;
    for (uint64_t n = 0; n < space->pageCount(); ++n) {
      ASSERT_TRUE(space->readPage(n, page)) << "page " << n;
      ASSERT_EQ(page.size(), space->pageSize());
      const PageChecksum check = space->checksum(n, ByteView(page));
      ASSERT_TRUE(check == PageChecksum::Sound || check == PageChecksum::Empty) << "page " << n;
      // The page as written, before inflating, taken at 16384 bytes a page.
      const ByteView written(raw.data() + n * 16384, 16384);
      // Pages that did not shrink are stored as they are and are skipped here.
      if (!isPageCompressed(written, format)) continue;
      ++inflated;
      // The written page's type differs from the inflated one's, so the page read is the inflated
      // one and not the raw bytes.
      EXPECT_NE(decodeFilHeader(ByteView(page)).pageType, decodeFilHeader(written).pageType);
      // Only full_crc32 pages get the changed-byte check.
      if (!format.fullCrc32) continue;
      std::vector<uint8_t> changed = written.copy();
      // A byte from 30 to 229, moved by the page number.
      changed[30 + n % 200] ^= 0x01;
      EXPECT_EQ(checkFullCrc32CompressedPage(ByteView(changed), 16384), PageChecksum::Mismatch) << "page " << n;
    }
    EXPECT_GT(inflated, 2u);
  }
}

// A page compressed whole, changed by hand: each change is refused with its reason.
TEST(InnodbPageCompressed, DamagedPagesGiveAReason) {
  // Page 3 of a table's file, as one 16384-byte page.
  const auto pageOf = [](const char* table) {
    const std::vector<uint8_t> raw = test::readBytes(test::fixtureData("innodb_page_compressed") + "/squeezed/" +
                                                     table + ".ibd");
    return std::vector<uint8_t>(raw.begin() + 3 * 16384, raw.begin() + 4 * 16384);
  };
  const std::vector<uint8_t> fullCrc32Root = pageOf("every_squeezed");
  const std::vector<uint8_t> classicRoot = pageOf("classic_squeezed");
  const PageCompression fullCrc32{true, kPageCompressionZlib}, classic{false, 0};
  // The written length is the low 15 bits of the 16-bit value at offset 24, times 256: a value of
  // 0x8020 gives 0x20 << 8 = 8192 bytes.
  const size_t written = size_t(be16(ByteView(fullCrc32Root), 24) & 0x7FFF) << 8;
  // Each case gives the format to read with and a change to the full_crc32 or classic root; the
  // first two keep the bytes but claim another algorithm in the format.
  const struct {
    const char* what;
    bool isClassic;
    PageCompression format;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* reason;
  } cases[] = {
      {"lz4 in the flags", false, {true, 2}, [](auto&) {}, "compressed with lz4, which this tool does not read"},
      {"an algorithm no server has", false, {true, 7}, [](auto&) {}, "unknown compression algorithm (7)"},
      {"a length of a whole page", false, fullCrc32, [](auto& p) { p[25] = 0x40; }, "length (16384 bytes) is impossible"},
      {"a stream cut short", false, fullCrc32, [](auto& p) { p[25] = 1; }, "the compressed page ends after"},
      {"a damaged stream", false, fullCrc32, [](auto& p) { p[26] = 0xFF; }, "not a sound zlib stream"},
      {"no stream", false, fullCrc32, [](auto& p) { std::fill(p.begin() + 26, p.end(), 0); }, "not a sound zlib"},
      {"an encrypted page", true, classic, [](auto& p) { p[24] = 0x92, p[25] = 0x19; }, "the page is encrypted"},
      {"a checksum where none is kept", true, classic, [](auto& p) { p[0] = 0; }, "header of the compressed page"},
      {"lzma", true, classic, [](auto& p) { p[33] = 4; }, "compressed with lzma"},
      {"a stream of no bytes", true, classic, [](auto& p) { p[38] = 0, p[39] = 0; }, "length (0 bytes) is impossible"},
      {"a stream past the page", true, classic, [](auto& p) { p[38] = 0x7F, p[39] = 0xF0; }, "is impossible"},
      {"a page cut short", true, classic, [](auto& p) { p.resize(60); }, "is impossible"},
  };
  std::vector<uint8_t> page;
  for (const auto& c : cases) {
    std::vector<uint8_t> raw = c.isClassic ? classicRoot : fullCrc32Root;
    c.change(raw);
    // Each change still leaves the page recognised as compressed, so every refusal comes from
    // inflating it.
    ASSERT_TRUE(isPageCompressed(ByteView(raw), c.format)) << c.what;
    Status s = inflateCompressedPage(ByteView(raw), 16384, c.format, page);
    ASSERT_FALSE(s) << c.what;
    EXPECT_NE(s.reason().find(c.reason), std::string::npos) << c.what << ": " << s.reason();
  }
  // The full_crc32 root cut to its written length still inflates, so the bytes past that length
  // are not needed.
  EXPECT_TRUE(inflateCompressedPage(ByteView(fullCrc32Root).sub(0, written), 16384, fullCrc32, page));
  EXPECT_TRUE(inflateCompressedPage(ByteView(classicRoot), 16384, classic, page));
}


// A page read where it is not its own place, tablespace or index says what
// it claims; a page never written claims nothing.
TEST(InnodbOwnership, APageSaysWhoseItIs) {
  // A 16384-byte page, zero except for the fields set below.
  std::vector<uint8_t> leaf(16384, 0);
  // Writes value big-endian, in width bytes, starting at at.
  auto set = [&](size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) leaf[at + size_t(i)] = uint8_t(value >> (8 * (width - 1 - i)));
  };
  set(4, 7, 4);                // FIL_PAGE_OFFSET
  set(24, kIndexPageType, 2);  // FIL_PAGE_TYPE
  set(34, 17, 4);              // FIL_PAGE_SPACE_ID
  set(66, 35, 8);              // PAGE_INDEX_ID
  std::vector<uint8_t> blob = leaf;
  // The same page as a BLOB page: its type changes and its other fields stay.
  blob[24] = 0, blob[25] = uint8_t(kBlobPageType);
  const std::vector<uint8_t> unwritten(16384, 0);
  // PageOwner holds, in order, the tablespace expected (nullopt when not known), the place the
  // page was read from, and the index expected, where 0 accepts any index.
  const struct {
    const char* what;
    const std::vector<uint8_t>& page;
    PageOwner owner;
    const char* reason;  // "" when the page is the one expected
  } cases[] = {
      {"its own", leaf, {17, 7, 35}, ""},
      {"any index", leaf, {17, 7, 0}, ""},
      {"its space unknown", leaf, {std::nullopt, 7, 35}, ""},
      {"another tablespace", leaf, {5, 7, 0}, "page 7 belongs to tablespace 17, index 35"},
      {"another index", leaf, {17, 7, 36}, "page 7 belongs to tablespace 17, index 35"},
      {"another place", leaf, {17, 9, 35}, "page 9 holds page 7 of tablespace 17, index 35"},
      {"another place, its space unknown", leaf, {std::nullopt, 9, 0}, "page 9 holds page 7 of tablespace 17, index 35"},
      {"no index page: no index to compare", blob, {17, 7, 36}, ""},
      {"no index page of another tablespace", blob, {5, 7, 0}, "page 7 belongs to tablespace 17"},
      {"never written", unwritten, {17, 7, 35}, ""},
      {"cut short", std::vector<uint8_t>(leaf.begin(), leaf.begin() + 30), {17, 7, 35}, "page 7 belongs to tablespace 0, index 0"},
  };
  // The cut-short page is too short to hold its space and index ids, so both read as 0 in its
  // reason, while its page number 7 is still read.
  for (const auto& c : cases) {
    const Status owned = checkPageOwner(ByteView(c.page), c.owner);
    // A pass is compared as an empty reason.
    EXPECT_EQ(owned ? "" : owned.reason(), c.reason) << c.what;
  }
}

// Pieces of the leaves read on several threads give the rows of one walk
// and say what it says, wherever the leaves' chain leaves the tree's plan.
TEST(InnodbPieces, TheRowsAndDamageOfOneWalk) {
  // Byte offsets in the file of a page's next and previous page numbers.
  const auto nextAt = [](size_t page) { return page * 16384 + 12; };
  const auto previousAt = [](size_t page) { return page * 16384 + 8; };
  // Each damage gets the copy and the leaves in chain order, and the case says whether the pieces
  // should report no losses.
  const struct {
    const char* what;
    std::function<void(TablespaceCopy&, const std::vector<uint32_t>&)> damage;
    bool sound;
  } cases[] = {
      {"sound", [](TablespaceCopy&, const std::vector<uint32_t>&) {}, true},
      {"a leaf leads to itself", [&](TablespaceCopy& c, const std::vector<uint32_t>& l) { c.setBe32(nextAt(l[5]), l[5]); }, false},
      {"a leaf zeroed", [](TablespaceCopy& c, const std::vector<uint32_t>& l) {
         // Zeroes the eighth leaf in chain order.
         std::fill(c.ibd.begin() + l[7] * 16384, c.ibd.begin() + (l[7] + 1) * 16384, 0);
       }, false},
      {"a leaf's byte changed", [](TablespaceCopy& c, const std::vector<uint32_t>& l) { c.ibd[l[9] * 16384 + 3000] ^= 0x5A; }, false},
      {"a leaf skipped", [&](TablespaceCopy& c, const std::vector<uint32_t>& l) { c.setBe32(nextAt(l[11]), l[13]); }, false},
      {"a leaf linked back wrong", [&](TablespaceCopy& c, const std::vector<uint32_t>& l) { c.setBe32(previousAt(l[3]), l[4]); }, false},
      {"the chain ends early", [&](TablespaceCopy& c, const std::vector<uint32_t>& l) {
         // The third leaf from the end is given no next page.
         c.setBe32(nextAt(l[l.size() - 3]), kNoPage);
       }, false},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case.
    TablespaceCopy copy("innodb_rows", "inno", "big");
    std::vector<uint32_t> leaves;
    {
      auto table = copy.open();
      ASSERT_TRUE(table) << table.reason();
      // Follows the next-page numbers in the undamaged bytes from the first leaf to kNoPage,
      // listing the leaves in chain order.
      for (uint32_t page = uint32_t((*table)->firstPage().page); page != kNoPage; page = be32(ByteView(copy.ibd), nextAt(page))) {
        leaves.push_back(page);
      }
    }
    // The damages above use leaves up to index 13, so the chain must be longer than that.
    ASSERT_GT(leaves.size(), 20u);
    c.damage(copy, leaves);
    // Opens the table again through the callback, reads it in pieces, checks that they give the
    // rows and damage of one walk, and returns the losses reported.
    const auto losses = test::expectPiecesReadAsOneWalk([&] { return copy.open(); }, copy.pageSize(), c.what);
    // Only the undamaged copy may report no losses.
    EXPECT_EQ(losses.empty(), c.sound) << c.what;
  }
}

// A damaged page 0 is said once; the page size, the checksum format and the
// space id come from the pages after it, and every row is read as before.
TEST(InnodbFirstPage, DamagedItIsSaidOnceAndTheRestIsRead) {
  // Two damages to page 0: every byte zeroed, or one bit of byte 200 flipped.
  const auto zero = [](std::vector<uint8_t>& page) { std::fill(page.begin(), page.end(), 0); };
  const auto flip = [](std::vector<uint8_t>& page) { page[200] ^= 0x10; };
  const struct {
    const char* script;
    const char* database;
    const char* table;
    size_t physicalSize;
    std::function<void(std::vector<uint8_t>&)> damage;
    // Text the single loss about page 0 must contain.
    const char* said;
  } cases[] = {
      {"salvage", "salvage", "inno_int", 16384, zero,
       "every byte of the page is zero; the pages after it give 16384-byte pages, full_crc32 checksums, space "},
      {"checksum_crc32", "crc", "t", 16384, zero, "the pages after it give 16384-byte pages, classic checksums"},
      {"checksum_crc32", "crc", "t", 16384, flip, "page 0: the page fails its checksum; the pages after it give"},
      {"page_size_4k", "sized", "own", 4096, zero, "the pages after it give 4096-byte pages, full_crc32 checksums"},
      {"innodb_compressed", "zip", "big_zip", 1024, zero, "no space header (its type is 0); the pages after it give "
                                                          "16384-byte pages, compressed to 1024 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " " + c.table);
    TablespaceCopy copy(c.script, c.database, c.table);
    auto intact = copy.open();
    ASSERT_TRUE(intact) << intact.reason();
    std::vector<std::string> none;
    // Rows of the undamaged copy; the assertion after this checks that reading it lost nothing.
    const std::vector<std::string> expected = test::allRowsOf(**intact, none);
    ASSERT_EQ(none, std::vector<std::string>{});
    // Page 0 at its physical size: 1024 bytes for the compressed table, 4096 for the 4 KiB one.
    std::vector<uint8_t> first(copy.ibd.begin(), copy.ibd.begin() + ptrdiff_t(c.physicalSize));
    c.damage(first);
    // Copied back into the bytes before the table is reopened.
    std::copy(first.begin(), first.end(), copy.ibd.begin());
    auto damaged = copy.open();
    ASSERT_TRUE(damaged) << damaged.reason();
    std::vector<std::string> losses;
    EXPECT_EQ(test::allRowsOf(**damaged, losses), expected);
    // The damage is reported once, not once for each read of the first page.
    ASSERT_EQ(losses.size(), 1u) << ::testing::PrintToString(losses);
    // find returning 0 means the loss starts with the file's path and page 0.
    EXPECT_EQ(losses[0].find(copy.folder.path() + "/db/t.ibd page 0: "), 0u) << losses[0];
    EXPECT_NE(losses[0].find(c.said), std::string::npos) << losses[0];
  }
}

// The system tablespace with its page 0 zeroed is still space 0, by the
// pages after it, and its tables are read whole.
TEST(InnodbFirstPage, TheSystemTablespaceWithoutItIsStillSpaceZero) {
  const std::string fixture = test::fixtureData("innodb_system");
  std::vector<uint8_t> ibdata = test::readBytes(fixture + "/ibdata1");
  // Zeroes page 0 of ibdata1, whose pages are 16384 bytes.
  std::fill(ibdata.begin(), ibdata.begin() + 16384, 0);
  test::ScratchFolder folder;
  auto system = SystemTablespace::open(folder.write("ibdata1", std::string(ibdata.begin(), ibdata.end())),
                                       test::shippedCatalogue());
  ASSERT_TRUE(system) << system.reason();
  // The space id still comes out as 0, read from the pages after page 0.
  EXPECT_EQ((*system)->system().space->spaceId(), 0u);
  auto table = TableRows::open(fixture + "/shared", "in_system_compact", test::shippedCatalogue(),
                               [&] { return (*system)->system(); });
  ASSERT_TRUE(table) << table.reason();
  std::vector<std::string> losses;
  // All 1500 rows, the count the scanning test reads from the intact system tablespace.
  EXPECT_EQ(test::allRowsOf(**table, losses).size(), 1500u);
  ASSERT_EQ(losses.size(), 1u) << ::testing::PrintToString(losses);
  EXPECT_NE(losses[0].find("ibdata1 page 0: every byte of the page is zero; the pages after it give 16384-byte pages, "
                           "full_crc32 checksums, space 0"),
            std::string::npos)
      << losses[0];
}

// A page whose rows are read in two calls, or that two walks pass, is one
// damaged page; rows and values count each time.
TEST(InnodbDamage, APageCountsOnceHoweverOftenItIsRead) {
  DamageReport first, second;
  // Three notes, two of them at page 4: pages are counted by place.
  first.note("written only in part, read all the same", atPage("f", 4), "page");
  first.note("written only in part, read all the same", atPage("f", 4), "page");
  first.note("written only in part, read all the same", atPage("f", 5), "page");
  // Rows passed over count every time, even when they are at the same page.
  first.passOver("a damaged record", atPage("f", 4));
  first.passOver("a damaged record", atPage("f", 4));
  second.note("written only in part, read all the same", atPage("f", 5), "page");
  second.note("written only in part, read all the same", atPage("f", 6), "page");
  second.passOver("not a leaf", {}, "page", 2);  // pages named nowhere count as given
  second.passOver("not a leaf", {}, "page", 2);
  // Merging adds second's places to first's: pages 4, 5 and 6 make three pages, with page 5
  // counted once though both name it; the rows count 2; the pages given without a place add up to
  // 2 + 2.
  first.merge(second);
  EXPECT_EQ(first.lines(), (std::vector<std::string>{
                               "3 pages written only in part, read all the same (the first at f page 4)",
                               "2 rows passed over: a damaged record (the first at f page 4)",
                               "4 pages passed over: not a leaf",
                           }));
}

// A sparse file: its holes are passed by, and a scan stops where the space
// header says the space ends, or, with page 0 damaged, at the last data.
TEST(InnodbSparse, HolesAndPagesPastTheSpaceAreNotVisited) {
  TablespaceCopy copy("salvage", "salvage", "inno_int");
  // Pages in the file as copied.
  const uint64_t pages = copy.ibd.size() / copy.pageSize();
  const uint32_t spaceSize = be32(ByteView(copy.ibd), kFilHeaderSize + 8);  // FSP_SIZE
  // Writes the copy to the scratch folder so its path can be resized.
  ASSERT_TRUE(copy.open());
  const std::string path = copy.folder.path() + "/db/t.ibd";
  constexpr uint64_t kSparsePages = 1u << 16;  // 1 GiB, all of it past the data a hole
  // Growing the file to 65536 pages of 16384 bytes leaves a hole past the data.
  std::filesystem::resize_file(path, kSparsePages * copy.pageSize());
  auto sound = Tablespace::open(path);
  ASSERT_TRUE(sound) << sound.reason();
  // The page count follows the file's size, holes included.
  EXPECT_EQ(sound->pageCount(), kSparsePages);
  // spacePages comes from the space header, not from the file's size.
  EXPECT_EQ(sound->spacePages(), spaceSize);
  // A run of data pages from spaceSize on is empty: its first and its end are both spaceSize.
  EXPECT_EQ(sound->dataPages(spaceSize).first, spaceSize);  // nothing past the space
  EXPECT_EQ(sound->dataPages(spaceSize).end, spaceSize);
  // Page 0 damaged: no space header to stop at, only the holes.
  std::vector<uint8_t> zero(copy.pageSize(), 0);
  test::ScratchFolder other;
  std::string bytes(copy.ibd.begin(), copy.ibd.end());
  // Page 0 zeroed in a second copy, written to its own folder.
  std::fill(bytes.begin(), bytes.begin() + ptrdiff_t(copy.pageSize()), '\0');
  const std::string damagedPath = other.write("t.ibd", bytes);
  std::filesystem::resize_file(damagedPath, kSparsePages * copy.pageSize());
  auto damaged = Tablespace::open(damagedPath);
  ASSERT_TRUE(damaged) << damaged.reason();
  // With no header, the space is taken to span the whole file.
  EXPECT_EQ(damaged->spacePages(), kSparsePages);
  const Tablespace::PageRun data = damaged->dataPages(0);
  // The data run from page 0 ends within the pages the file really held.
  EXPECT_LE(data.end, pages);
  // Past the data there is nothing but holes, so a run from there starts at the file's end.
  EXPECT_EQ(damaged->dataPages(pages).first, kSparsePages);
  // And the rows of the sparse copy, read whole, are those of the file.
  auto table = TableRows::open(copy.folder.path() + "/db", "t", test::shippedCatalogue());
  ASSERT_TRUE(table);
  std::vector<std::string> losses;
  // 20000 rows and no losses: the hole adds no rows and loses none.
  EXPECT_EQ(test::allRowsOf(**table, losses).size(), 20000u);
  EXPECT_EQ(losses, std::vector<std::string>{});
}


// The pages a read goes through, for a long command's time left: the root
// and the leaf segment, which the server counts for a tree of several
// levels; where the root is the one leaf (the server says 1), the segment
// holds only the pages its long values overflow to.
TEST(InnodbSize, TheLeafSegmentsPages) {
  System system(test::fixtureData("innodb_rows"));
  // Leaf page counts the server reported, by table name.
  std::map<std::string, uint64_t> serverLeaves;
  for (const auto& row : test::readAnswer("innodb_rows", "leaf_pages").rows) {
    serverLeaves[row.at("table_name")] = std::stoull(row.at("stat_value"));
  }
  // The answer file lists four tables.
  ASSERT_EQ(serverLeaves.size(), 4u);
  for (const auto& [name, leaves] : serverLeaves) {
    SCOPED_TRACE(name);
    const std::string ibd = test::fixtureData("innodb_rows") + "/inno/" + name + ".ibd";
    auto opened = TableRows::open(test::fixtureData("innodb_rows") + "/inno", name, test::shippedCatalogue(),
                                  [&] { return system.view(); });
    ASSERT_TRUE(opened) << opened.reason();
    // The root plus the leaves; where the server reports 1, the root is the one leaf, so only the
    // BLOB pages are added. For example, 100 leaves give 101 pages, and one leaf with 3 BLOB pages
    // gives 4.
    uint64_t pages = 1 + (leaves == 1 ? 0 : leaves);
    if (leaves == 1) {
      const std::vector<uint8_t> file = test::readBytes(ibd);
      // Each page whose type at offset 24 is a BLOB page counts once.
      for (size_t p = 0; p < file.size() / 16384; ++p) pages += be16(ByteView(file), p * 16384 + 24) == kBlobPageType;
    }
    // Those pages plus one pass over the whole file for the scan.
    EXPECT_EQ((*opened)->rows().bytesToRead(), pages * 16384 + test::readBytes(ibd).size());  // and the scan's
  }
  // Where the inode is damaged, the leaves may lie anywhere in the tablespace, which is scanned too.
  TablespaceCopy copy("innodb_rows", "inno", "big");
  const size_t root = 3 * copy.pageSize();
  // A page number and an in-page offset read from the root page, combined into the byte offset of
  // the index segment's inode.
  const size_t inode = be32(ByteView(copy.ibd), root + 74 + 4) * copy.pageSize() + be16(ByteView(copy.ibd), root + 82);
  copy.setBe32(inode + 60, 0);  // FSEG_MAGIC_N
  auto damaged = copy.open();
  ASSERT_TRUE(damaged) << damaged.reason();
  // With the inode unusable, the count is two whole passes over the file.
  EXPECT_EQ((*damaged)->rows().bytesToRead(), 2 * copy.ibd.size());
}

}  // namespace
}  // namespace tavrin
