/*
 * Reads a value stored off its record, choosing the layout by the type of the first page the
 * reference names. A BLOB chain is read part by part along next-page links. A large object is read
 * by following a linked list of index entries, each naming a page and how many of the value's
 * bytes it holds. ValuePages puts every page read behind the file bound, the optional read-ahead
 * and the checksum callback. Both readers append to the caller's value until the reference's
 * length is reached, refuse loops, and turn any inconsistency into damage naming the page.
 */
#include "innodb/external.h"

#include <unordered_set>

#include "innodb/page_checksum.h"

namespace tavrin {

namespace {

// Each part starts with its 4-byte length and the 4-byte number of the next page; its bytes
// follow.
constexpr uint32_t kChainPartHeader = 8;  // bytes on the page and next page
constexpr size_t kLobFirstDataLength = 54;
constexpr size_t kLobIndexList = 64;
constexpr size_t kLobFirstData = 696;
constexpr size_t kLobEntryNext = 6;
constexpr size_t kLobEntryPage = 48;
constexpr size_t kLobEntryLength = 52;
constexpr size_t kLobEntrySize = 60;
constexpr size_t kLobDataLength = 39;
constexpr size_t kLobData = 49;
constexpr uint16_t kLobDataPageType = 23;

// The pages of one value: read (in runs where they follow each other) and
// checked, each failed checksum told.
struct ValuePages {
  const Tablespace& space;
  const PageCheck& checkFailed;
  PageReadAhead* ahead;

  // The file bound is checked before the read. A failed checksum is only reported: the page is
  // still returned and used.
  Status read(uint64_t number, std::vector<uint8_t>& page) const {
    if (number >= space.pageCount()) return damaged("a value kept apart leads outside " + space.path());
    if (Status read = space.readPage(number, page, ahead); !read) return read;
    if (checkFailed && space.checksum(number, ByteView(page)) != PageChecksum::Sound) checkFailed(number);
    return Ok{};
  }
};

Status appendPart(ByteView bytes, uint64_t want, uint64_t& copied, std::vector<uint8_t>& value) {
  // A view of a size other than `want` means the part runs past the end of the page, and nothing
  // is appended.
  if (bytes.size() != want) return damaged("a part of a value is longer than its page");
  value.insert(value.end(), bytes.data(), bytes.data() + bytes.size());
  copied += want;
  return Ok{};
}

Status readChain(const ValuePages& pages, ExternalReference ref, std::vector<uint8_t>& value,
                 std::vector<uint8_t>& buffer) {
  const Tablespace& space = pages.space;
  std::unordered_set<uint64_t> visited;
  uint64_t copied = 0;
  // The first part starts at the reference's offset and each later one just after the page header.
  // A value of 20000 bytes whose first page holds 16000 needs one more page holding 4000.
  for (uint64_t page = ref.page, offset = ref.offset; copied < ref.length; offset = kFilHeaderSize) {
    if (page == kNoPage) return damaged("a value kept apart ends before its length");
    if (!visited.insert(page).second) return damaged("the pages of a value kept apart loop");
    if (Status read = pages.read(page, buffer); !read) return read;
    const ByteView p(buffer);
    if (!p.has(offset, kChainPartHeader)) return damagedAt(space.placeOf(page), "a part of a value lies outside the page");
    const uint32_t part = be32(p, offset);
    // A part longer than what is left is refused, so the value never grows past the reference's
    // length.
    if (part > ref.length - copied) return damagedAt(space.placeOf(page), "a part of a value is longer than its value");
    if (Status took = appendPart(p.sub(offset + kChainPartHeader, part), part, copied, value); !took) {
      return damagedAt(space.placeOf(page), took.reason());
    }
    // The next page's number sits 4 bytes after the part's length.
    page = be32(p, offset + 4);
  }
  return Ok{};
}

// The bytes an index entry names: on the first page after the entries, or on a data page.
Status readLobEntry(const ValuePages& pages, uint64_t first, uint64_t page, uint32_t length, uint64_t left,
                    std::vector<uint8_t>& value, std::vector<uint8_t>& buffer, uint64_t& copied) {
  const Tablespace& space = pages.space;
  // An entry may not promise more than is left of the value.
  if (length > left) return damagedAt(space.placeOf(page), "a part of a value is longer than its value");
  if (Status read = pages.read(page, buffer); !read) return read;
  const ByteView p(buffer);
  // The first page holds data after its entries; any other page an entry names must be a data
  // page.
  const bool onFirst = page == first;
  if (!onFirst && decodeFilHeader(p).pageType != kLobDataPageType) {
    return damagedAt(space.placeOf(page), "not a data page of a large object");
  }
  const uint32_t stored = be32(p, onFirst ? kLobFirstDataLength : kLobDataLength);
  // The page must hold at least as many bytes as the entry claims.
  if (stored < length) return damagedAt(space.placeOf(page), "holds less of a value than its index says");
  if (Status took = appendPart(p.sub(onFirst ? kLobFirstData : kLobData, length), length, copied, value); !took) {
    return damagedAt(space.placeOf(page), took.reason());
  }
  return Ok{};
}

Status readLargeObject(const ValuePages& pages, const ExternalReference& ref, std::vector<uint8_t>& value,
                       std::vector<uint8_t>& buffer) {
  const Tablespace& space = pages.space;
  std::vector<uint8_t> entries;
  if (Status read = pages.read(ref.page, entries); !read) return read;
  // The list's length comes first, so the first entry's page is at +4 and its 2-byte offset at +8.
  uint64_t entryPage = be32(ByteView(entries), kLobIndexList + 4);
  uint32_t entryOffset = be16(ByteView(entries), kLobIndexList + 8);
  // Tracks which page `entries` holds, so that entries lying on the same page are not read again;
  // it starts at the first page, which was just read.
  uint64_t loaded = ref.page;
  std::unordered_set<uint64_t> visited;
  uint64_t copied = 0;
  while (copied < ref.length) {
    if (entryPage == kNoPage) return damagedAt(space.placeOf(ref.page), "the index of a value ends before its length");
    // No page holds more entries than fit on it.
    const bool tooMany = visited.size() > space.pageCount() * (space.pageSize() / kLobEntrySize);
    if (tooMany || !visited.insert(entryPage << 16 | entryOffset).second) {
      return damagedAt(space.placeOf(ref.page), "the index of a value loops");
    }
    if (entryPage != loaded) {
      if (Status read = pages.read(entryPage, entries); !read) return read;
      loaded = entryPage;
    }
    const ByteView e(entries);
    if (!e.has(entryOffset, kLobEntrySize)) return damagedAt(space.placeOf(entryPage), "an index entry lies outside the page");
    const uint32_t page = be32(e, entryOffset + kLobEntryPage);
    const uint32_t length = be16(e, entryOffset + kLobEntryLength);
    if (Status part = readLobEntry(pages, ref.page, page, length, ref.length - copied, value, buffer, copied); !part) {
      return part;
    }
    // The next link is a 4-byte page followed by a 2-byte offset.
    entryPage = be32(e, entryOffset + kLobEntryNext);
    entryOffset = be16(e, entryOffset + kLobEntryNext + 4);
  }
  return Ok{};
}

}  // namespace

ExternalReference decodeExternalReference(ByteView field) {
  // The reference is the last 20 bytes of the field; any bytes before them are the value's local
  // prefix.
  const ByteView r = field.sub(field.size() < kExternalReferenceSize ? 0 : field.size() - kExternalReferenceSize);
  // The low four bytes of BTR_EXTERN_LEN: no value kept apart is longer.
  return {be32(r, BTR_EXTERN_PAGE_NO), be32(r, BTR_EXTERN_OFFSET), be32(r, BTR_EXTERN_LEN + 4)};
}

Status readExternalValue(const Tablespace& space, const ExternalReference& ref, std::vector<uint8_t>& value,
                         std::vector<uint8_t>& page, const PageCheck& checkFailed, PageReadAhead* ahead) {
  const ValuePages pages{space, checkFailed, ahead};
  // A length greater than the whole file is refused before reserve, so a damaged length cannot
  // make the reservation huge.
  if (ref.length > space.pageCount() * space.pageSize()) {
    return damaged("a value kept apart is longer than " + space.path());
  }
  value.reserve(value.size() + ref.length);
  if (Status read = pages.read(ref.page, page); !read) return read;
  // A first page of type 24 starts a large object; any other type is read as a chain.
  if (decodeFilHeader(ByteView(page)).pageType == kLobFirstPageType) return readLargeObject(pages, ref, value, page);
  return readChain(pages, ref, value, page);
}

}  // namespace tavrin
