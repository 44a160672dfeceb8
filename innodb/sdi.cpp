/*
 * Reads the Serialized Dictionary Information of a MySQL 8 tablespace and the table definition it
 * holds. sdiRootPage finds the SDI root in page 0; leftmostLeaf follows first node pointers down
 * to the leftmost leaf; readSdi then walks the leaves by their FIL next-page links and decodes
 * each record that is not delete-marked through recordAt, which joins any part of the stream kept
 * apart and inflates it. tableRecord picks one table record per file, and the three public readers
 * parse that JSON in different ways. One page buffer is reused throughout, so each step must be
 * done with a page before the next read.
 */
#include "innodb/sdi.h"

#include <unordered_set>

#include "base/inflate.h"
#include "base/path.h"
#include "base/text.h"
#include "innodb/external.h"
#include "innodb/records.h"
#include "tabledef/definition_file.h"

namespace tavrin {

namespace {

// Kept for the encryption key whether the tablespace is encrypted or not.
constexpr size_t kEncryptionInfoSize = 115;
// This is the only version accepted; any other value at that offset is taken as a tablespace
// without an SDI index.
constexpr uint32_t kSdiVersion = 1;

// type, id, DB_TRX_ID, DB_ROLL_PTR, uncompressed length, compressed length, the stream.
const std::vector<CompactFieldShape> kSdiShapes = {{4, false, false}, {8, false, false}, {6, false, false},
                                                   {7, false, false}, {4, false, false}, {4, false, false},
                                                   {0, false, true}};
// Node-pointer records hold only the key fields, type and id, followed by the child page number,
// so leftmostLeaf decodes just these two.
constexpr size_t kSdiKeyFields = 2;
// These index into kSdiShapes; fields 2 and 3, DB_TRX_ID and DB_ROLL_PTR, are decoded but not
// read.
enum SdiField : size_t { Type = 0, Id = 1, UncompressedLength = 4, CompressedLength = 5, Stream = 6 };

// The page `number`, which must be a compact page of the SDI index.
Status readSdiPage(const Tablespace& space, uint64_t number, std::vector<uint8_t>& page) {
  // Checked before reading, so the reason says that the SDI index led past the end of the file.
  if (number >= space.pageCount()) return damaged(space.path() + ": the SDI index leads to page " +
                                                  std::to_string(number) + ", past the end of the file");
  if (Status read = space.readPage(number, page); !read) return read;
  const ByteView p(page);
  if (decodeFilHeader(p).pageType != kSdiPageType) return damagedAt(space.placeOf(number), "not a page of the SDI index");
  if (!hasCompactInfimum(p)) return damagedAt(space.placeOf(number), "no records of the compact format");
  return Ok{};
}

// Down the first node pointers to the leftmost leaf.
Result<uint64_t> leftmostLeaf(const Tablespace& space, uint64_t root, std::vector<uint8_t>& page) {
  std::vector<RecordField> fields;
  uint64_t number = root;
  // At most kMaxIndexTreeDepth + 1 pages are read, so a cycle of node pointers ends in the
  // "deeper" failure instead of looping.
  for (int depth = 0; depth <= kMaxIndexTreeDepth; ++depth) {
    if (Status read = readSdiPage(space, number, page); !read) return read.failure();
    const ByteView p(page);
    if (decodeIndexPageHeader(p).level == 0) return number;
    const RecordChain chain = compactRecords(p);
    if (chain.origins.empty()) return damagedAt(space.placeOf(number), "a node page without node pointers");
    if (Status f = compactFields(p, chain.origins.front(), kSdiShapes, kSdiKeyFields, fields); !f) {
      return damagedAt(space.placeOf(number), f.reason());
    }
    // The child page number is the 4 big-endian bytes right after the id field: if id starts at
    // 125 with length 8, the number is read at 133.
    number = be32(p, fields.back().start + fields.back().length);
  }
  return damaged(space.path() + ": the SDI index is deeper than any index can be");
}

// The record at `origin`; `where` names its page in the reasons of its own damage.
Result<SdiRecord> recordAt(const Tablespace& space, ByteView p, uint32_t origin, const Place& where,
                           std::vector<uint8_t>& blob) {
  std::vector<RecordField> fields;
  if (Status f = compactFields(p, origin, kSdiShapes, kSdiShapes.size(), fields); !f) {
    return f.failure().at(where);
  }
  SdiRecord record;
  record.type = be32(p, fields[Type].start);
  record.id = be64(p, fields[Id].start);
  const uint32_t length = be32(p, fields[UncompressedLength].start);
  const uint32_t compressed = be32(p, fields[CompressedLength].start);
  // Both lengths are bounded before anything is allocated: inflateSdi sizes its output to `length`
  // up front, so a damaged header could otherwise ask for up to 4 GiB.
  if (length > kSdiMaxLength || compressed > kSdiMaxLength) {
    return damagedAt(where, "an SDI record longer than any definition");
  }
  const RecordField& stream = fields[Stream];
  std::vector<uint8_t> whole;
  ByteView bytes = p.sub(stream.start, stream.length);
  if (stream.external) {
    if (stream.length < kExternalReferenceSize) return damagedAt(where, "an SDI record kept apart has no reference");
    // The record keeps the start of the stream, followed by the reference; `whole` starts with
    // that local part and is passed to readExternalValue with the reference.
    const ByteView local = bytes.sub(0, stream.length - kExternalReferenceSize);
    whole.assign(local.data(), local.data() + local.size());
    if (Status read = readExternalValue(space, decodeExternalReference(bytes), whole, blob); !read) {
      return read.failure().prefixed("an SDI record kept apart: ").at(where);
    }
    bytes = ByteView(whole);
  }
  // This check comes after the parts kept apart are joined, so the compressed length is checked
  // against the whole stream.
  if (bytes.size() != compressed) {
    return damagedAt(where, "an SDI record of " + std::to_string(bytes.size()) + " bytes says it has " +
                                std::to_string(compressed));
  }
  auto json = inflateSdi(bytes, length);
  if (!json) return json.failure().at(where);
  record.json = std::move(*json);
  return record;
}

}  // namespace

Result<uint32_t> sdiRootPage(ByteView firstPage, uint32_t pageSize, uint32_t physicalSize) {
  // Example for uncompressed 16 KiB pages: 64 pages an extent, 40-byte descriptors, 256 of them,
  // so 150 + 10240 = 10390, plus 115 gives offset 10505.
  const size_t offset = extentDescriptorsEnd(pageSize, physicalSize) + kEncryptionInfoSize;
  if (!firstPage.has(offset, 8)) return damaged("the first page is too short to name the SDI index");
  const uint32_t version = be32(firstPage, offset);
  if (version != kSdiVersion) {
    return unsupported("the tablespace keeps no table definition (no SDI index: written by a server before MySQL 8)");
  }
  const uint32_t root = be32(firstPage, offset + 4);
  // Page 0 is the space header, so it cannot be the root, and kNoPage is the null page link.
  if (root == 0 || root == kNoPage) return damaged("the first page names no root page of the SDI index");
  return root;
}

Result<std::string> inflateSdi(ByteView stream, uint32_t length) {
  // The text is sized to the declared length, and inflateExactly fails unless the stream fills
  // exactly that many bytes.
  std::string text(length, '\0');
  if (Status inflated = inflateExactly(stream, reinterpret_cast<uint8_t*>(text.data()), length,
                                       "the compressed SDI record");
      !inflated) {
    return inflated.failure();
  }
  return text;
}

Result<std::vector<SdiRecord>> readSdi(const Tablespace& space) {
  // Only page 0 names the SDI index: damaged, it tells nothing, not even that there is none.
  if (space.firstPageDamage()) return *space.firstPageDamage();
  std::vector<uint8_t> page;
  if (Status read = space.readPage(0, page); !read) return read.failure();
  auto root = sdiRootPage(ByteView(page), space.pageSize(), space.physicalPageSize());
  if (!root) return root.failure().prefixed(space.path() + ": ");
  // The same buffer holds page 0, then each page on the way down; root has already been copied out
  // of it.
  auto leaf = leftmostLeaf(space, *root, page);
  if (!leaf) return leaf.failure();
  std::vector<SdiRecord> records;
  std::vector<uint8_t> blob;
  std::unordered_set<uint64_t> visited;
  for (uint64_t number = *leaf; number != kNoPage;) {
    // Every leaf number is recorded, so a next-page chain that comes back to an earlier leaf fails
    // instead of repeating forever.
    if (!visited.insert(number).second) return damaged(space.path() + ": the leaf pages of the SDI index loop");
    if (Status read = readSdiPage(space, number, page); !read) return read.failure();
    const ByteView p(page);
    const RecordChain chain = compactRecords(p);
    if (chain.damage) return chain.damage->at(space.placeOf(number));
    for (const uint32_t origin : chain.origins) {
      // Delete-marked records are skipped, since they are no longer current definitions.
      if (compactInfoBits(p, origin) & kDeletedFlag) continue;
      auto record = recordAt(space, p, origin, space.placeOf(number), blob);
      if (!record) return record.failure();
      records.push_back(std::move(*record));
    }
    // A next page of kNoPage ends the walk at the rightmost leaf.
    number = decodeFilHeader(p).nextPage;
  }
  return records;
}

namespace {

// The table a tablespace file is named after: "t1.ibd", "t1#p#p0.ibd".
std::string tableOfFile(const std::string& path) {
  std::string stem = lastComponent(path);
  // With no '.', rfind gives npos and the whole name is kept.
  stem = stem.substr(0, stem.rfind('.'));
  // The partition suffix is searched for in the lowercased stem, so "#P#" also matches: "t1#p#p0"
  // becomes "t1" before objectNameFromFileName and lowercasing.
  return asciiLower(objectNameFromFileName(stem.substr(0, asciiLower(stem).find("#p#"))));
}

// The JSON of the table's record among the tablespace's SDI records. A file
// imported into another table keeps the exported table's record beside its
// own: the one of the table the file is named after is the table's.
Result<std::string> tableRecord(const std::string& path) {
  auto space = Tablespace::open(path);
  if (!space) return space.failure();
  // The COMPRESSED row format is refused before any SDI page is read.
  if (space->isCompressed()) {
    return unsupported(path + ": the table uses the COMPRESSED row format, which is not supported");
  }
  auto records = readSdi(*space);
  if (!records) return records.failure();
  // `first` points into *records, which lives until this function returns; it is the fallback when
  // no table record's name matches the file.
  std::string* first = nullptr;
  for (SdiRecord& record : *records) {
    if (record.type != kSdiTypeTable) continue;
    auto identity = sdiTableIdentity(record.json);
    if (identity && asciiLower(identity->name) == tableOfFile(path)) return std::move(record.json);
    if (!first) first = &record.json;
  }
  if (first) return std::move(*first);
  return missing(path + ": the tablespace holds no table's definition");
}

}  // namespace

Result<SdiTable> readTablespaceDefinition(const std::string& path, const CollationCatalogue& catalogue) {
  auto json = tableRecord(path);
  if (!json) return json.failure();
  // Only a failure to parse the definition is prefixed with the path; tableRecord's own failures
  // already name the file.
  auto table = definitionFromSdi(*json, catalogue);
  if (!table) return table.failure().prefixed(path + ": ");
  return table;
}

Result<std::vector<uint64_t>> readTablespaceIndexIds(const std::string& path) {
  auto json = tableRecord(path);
  if (!json) return json.failure();
  auto ids = sdiIndexIds(*json);
  if (!ids) return ids.failure().prefixed(path + ": ");
  return ids;
}

Result<SdiTable> readTablespaceIdentity(const std::string& path) {
  auto json = tableRecord(path);
  if (!json) return json.failure();
  auto table = sdiTableIdentity(*json);
  if (!table) return table.failure().prefixed(path + ": ");
  return table;
}

}  // namespace tavrin
