/*
 * Reads the rows of one InnoDB table from the leaves of its clustered index. open picks the
 * tablespace, root page, record format and field layout from MySQL 8's stored index, the system
 * dictionary or the table definition, and openAt then reads the root for the auto-increment
 * counter and instant-add metadata and finds the first leaf. Where the tree is damaged, a
 * tablespace-wide leaf scan orders the leaves instead (leafScan, makeLeafOrder). read and
 * walkLeaves follow the leaf chain, or the scanned order once one exists, and readLeaf turns each
 * record into values_ through valuesOf and hands it to the sink. page_ is a single page buffer
 * shared by these helpers, so each one reads the page it needs before it looks at it.
 */
#include "innodb/innodb_table.h"

#include <algorithm>
#include <unordered_set>

#include "innodb/external.h"
#include "innodb/layout_fit.h"
#include "innodb/page_zip.h"
#include "innodb/records.h"

namespace tavrin {

namespace {

// The record status of an ordinary leaf record, in the low bits of the byte 3 below its origin.
constexpr uint8_t kOrdinaryRecord = 0;
// ... and of a record that counts its fields, in a table altered in place.
constexpr uint8_t kInstantRecord = 4;

// The pages of a compressed value kept apart, each checked as it is read.
class ZblobPages : public ZblobReader {
 public:
  // Every page is read into the one buffer, so a view returned stays valid only until the next
  // call.
  ZblobPages(const Tablespace& space, std::vector<uint8_t>& buffer, DamageReport& report)
      : space_(space), buffer_(buffer), report_(report) {}
  Result<ByteView> page(uint64_t number) override {
    if (Status read = space_.readPage(number, buffer_); !read) return read.failure();
    const ByteView p(buffer_);
    // A failed checksum is noted in the report, and the page is still used.
    if (space_.checksum(number, p) != PageChecksum::Sound) {
      report_.note("of values kept apart whose checksum fails, read all the same",
                   atPage(space_.path(), number), "page");
    }
    return p;
  }

 private:
  const Tablespace& space_;
  std::vector<uint8_t>& buffer_;
  DamageReport& report_;
};

}  // namespace

// The leaves of a sound tree cut into pieces of planned leaves.
class InnodbTable::LeafPieces : public TablePieces {
 public:
  LeafPieces(InnodbTable& table, std::vector<uint64_t> leaves, const ReadOptions& options, size_t perPiece)
      : table_(table), leaves_(std::move(leaves)), options_(options), perPiece_(perPiece) {}
  // The count rounds up: 10 leaves at 4 per piece give 3 pieces, the last holding 2.
  size_t count() const override { return (leaves_.size() + perPiece_ - 1) / perPiece_; }
  std::unique_ptr<PieceReader> reader() const override;
  WalkEnd readRest(const std::optional<PieceResume>& resume, uint64_t rowsSoFar, const RowSink& sink,
                   const std::function<bool()>& stopped) override;

 private:
  friend class LeafPieceReader;
  InnodbTable& table_;
  // The leaves in key order, as the level above them lists them.
  const std::vector<uint64_t> leaves_;
  const ReadOptions options_;
  const size_t perPiece_;
};

class InnodbTable::LeafPieceReader : public PieceReader {
 public:
  LeafPieceReader(const LeafPieces& pieces, std::unique_ptr<InnodbTable> reader)
      : pieces_(pieces), reader_(std::move(reader)) {}
  PieceEnd read(size_t piece, const RowSink& sink, const std::function<bool()>& stopped) override {
    // Piece k covers leaves k·perPiece up to the end of the list: with 10 leaves at 4 per piece,
    // piece 2 covers leaves 8 and 9.
    const size_t first = piece * pieces_.perPiece_;
    const size_t end = std::min(first + pieces_.perPiece_, pieces_.leaves_.size());
    return reader_->readPlanned(pieces_.leaves_, first, end, sink, pieces_.options_, stopped);
  }

 private:
  const LeafPieces& pieces_;
  std::unique_ptr<InnodbTable> reader_;
};

std::unique_ptr<PieceReader> InnodbTable::LeafPieces::reader() const {
  // Every reader gets its own InnodbTable copy, so readers never share page_ or the value buffers.
  return std::make_unique<LeafPieceReader>(*this, table_.readerCopy());
}

// The walk goes on as it stood where the pieces left it: at the page a
// link led to (after the last piece, none: the chain ended), with the
// leaves read so far behind it.
WalkEnd InnodbTable::LeafPieces::readRest(const std::optional<PieceResume>& resume, uint64_t, const RowSink& sink,
                                          const std::function<bool()>& stopped) {
  LeafStep step;
  // Without a resume, every piece ended on its plan. The walk then starts with no page and the
  // last leaf as previous, and walkLeaves goes straight to afterBreak, which checks the scan for
  // leaves past the chain's end.
  step.page = resume ? uint64_t(resume->page) : kNoPage;
  step.previous = resume ? uint64_t(resume->previous) : leaves_.back();
  const size_t read = resume ? resume->planned : leaves_.size();
  // The leaves the pieces already read are marked visited, so the continued walk treats reaching
  // one again as a loop instead of reading it twice.
  step.visited.insert(leaves_.begin(), leaves_.begin() + ptrdiff_t(read));
  WalkEnd end;
  // One page's worth of rows is read here; if the chain goes on, readAllRowsFrom reads the rest
  // from where this stopped, and the two ends are joined.
  table_.walkLeaves(std::move(step), kRowsPerPage, sink, options_, end);
  if (end.atEnd) return end;
  const PageStart next = end.next;
  return joinWalks(std::move(end), readAllRowsFrom(table_, next, sink, options_, stopped));
}

std::unique_ptr<TablePieces> InnodbTable::pieces(const ReadOptions& options, size_t pieceBytes) {
  // Pieces are made only for the plain case: no scanned order, no instant metadata, no note from
  // opening, no first-page damage and no compression. Any of these makes the read follow the
  // single walk.
  if (order_ || instant_ || !openNote_.empty() || source_->firstPageDamage() ||
      source_->isCompressed()) {
    return nullptr;
  }
  std::vector<uint64_t> leaves = plannedLeaves();
  // A tree with fewer than 2 leaves gives nothing to split.
  if (leaves.size() < 2) return nullptr;
  // 1 MiB pieces of 16 KiB pages give 64 leaves per piece; a piece size below one page still gives
  // 1.
  const size_t perPiece = std::max<size_t>(1, pieceBytes / source_->physicalPageSize());
  return std::make_unique<LeafPieces>(*this, std::move(leaves), options, perPiece);
}

std::unique_ptr<InnodbTable> InnodbTable::readerCopy() const {
  // The copy points at the same tablespace as this table, which may be this table's own_, so this
  // table must outlive every copy. order_, instant_ and openNote_ are not copied; pieces() only
  // makes pieces for tables without them.
  std::unique_ptr<InnodbTable> copy(new InnodbTable(table_));
  copy->source_ = source_;
  copy->layout_ = layout_;
  copy->format_ = format_;
  copy->formatKnown_ = formatKnown_;
  copy->fromDictionary_ = fromDictionary_;
  copy->root_ = root_;
  copy->firstLeaf_ = firstLeaf_;
  copy->indexId_ = indexId_;
  copy->sizeBuffers();
  return copy;
}

void InnodbTable::sizeBuffers() {
  values_.resize(table_.columns.size());
  // Eight bytes for each column, where valuesOf writes the bytes of an integer in reverse order.
  integers_.resize(table_.columns.size() * 8);
  externals_.resize(table_.columns.size());
  valueRun_.lookFirstIn(&leafRun_);
}

std::vector<uint64_t> InnodbTable::plannedLeaves() {
  // The walk goes down the first node pointers to the level just above the leaves.
  uint64_t page = root_;
  for (int depth = 0;; ++depth) {
    if (depth > kMaxIndexTreeDepth || !readIndexPage(page, depth == 0)) return {};
    const uint16_t level = decodeIndexPageHeader(ByteView(page_)).level;
    // A root that is itself the leaf gives no plan, nor does any read or parse that fails on the
    // way.
    if (level == 0) return {};  // the root is the only leaf
    if (level == 1) break;
    const RecordChain chain = recordChain(format_, ByteView(page_));
    if (chain.origins.empty()) return {};
    auto child = childOf(page, chain.origins.front());
    if (!child) return {};
    page = *child;
  }
  // Along the level above the leaves, every node pointer in key order.
  std::vector<uint64_t> leaves;
  std::unordered_set<uint64_t> pages, children;
  // Level 1 is walked along its next links. Every page must be level 1, link back to the page
  // before it and pass its checksum, or there is no plan and the table is read as a single walk.
  for (uint64_t previous = kNoPage; page != kNoPage;) {
    if (!pages.insert(page).second || page >= source_->pageCount() || !readIndexPage(page, page == root_)) return {};
    const ByteView p(page_);
    const FilHeader header = decodeFilHeader(p);
    if (decodeIndexPageHeader(p).level != 1 || header.previousPage != previous ||
        source_->checksum(page, p) != PageChecksum::Sound) {
      return {};
    }
    const RecordChain chain = recordChain(format_, p);
    if (chain.damage) return {};
    for (const uint32_t origin : chain.origins) {
      auto child = childOf(page, origin);
      // A child named twice means the tree is damaged, and the plan is dropped.
      if (!child || !children.insert(*child).second) return {};
      leaves.push_back(*child);
    }
    previous = page;
    page = header.nextPage;
  }
  // The plan must start at the leaf openAt found, the same first leaf an ordinary walk starts
  // from.
  if (leaves.empty() || leaves.front() != firstLeaf_) return {};
  return leaves;
}

PieceEnd InnodbTable::readPlanned(const std::vector<uint64_t>& leaves, size_t first, size_t end, const RowSink& sink,
                                  const ReadOptions& options, const std::function<bool()>& stopped) {
  PieceEnd piece;
  std::unordered_set<uint64_t> visited;
  // The leaf before this piece in the plan is what readLeafPage expects the first leaf to link
  // back to.
  uint64_t previous = first ? leaves[first - 1] : kNoPage;
  for (size_t k = first; k < end; ++k) {
    if (stopped && stopped()) {
      piece.stopped = true;
      break;
    }
    const uint64_t page = leaves[k];
    if (!readLeafPage(page, previous, visited)) {
      // A leaf that cannot be read ends the piece, and the resume holds the page itself, so
      // readRest tries it again and handles the break.
      piece.resume = PieceResume{int64_t(page), int64_t(previous), k};
      break;
    }
    noteChecksum(page, piece.passedOver);
    const uint64_t linked = decodeFilHeader(ByteView(page_)).nextPage;
    WalkEnd rows;
    // SIZE_MAX takes every row of the page.
    readLeaf(page, 0, SIZE_MAX, sink, options, rows);
    piece.rows += rows.rows;
    piece.passedOver.merge(rows.passedOver);
    const uint64_t planned = k + 1 < leaves.size() ? leaves[k + 1] : kNoPage;
    // Where a leaf's next link leaves the plan, the piece stops and the resume holds the linked
    // page, so readRest follows the chain as it really is, with k+1 leaves counted as read.
    if (linked != planned) {
      piece.resume = PieceResume{int64_t(linked), int64_t(page), k + 1};
      break;
    }
    previous = page;
  }
  return piece;
}

Place InnodbTable::pageAt(uint64_t page) const { return atPage(source_->path(), page); }

Status InnodbTable::ownerOf(uint64_t page) const {
  // The page must belong to this tablespace, have this number and belong to this index; the
  // failure names the file.
  if (Status owner = checkPageOwner(ByteView(page_), {source_->spaceId(), page, indexId_}); !owner) {
    return owner.failure().prefixed(source_->path() + " ");
  }
  return Ok{};
}

namespace {

// How the records of a table with columns added instantly before MySQL 8.0.29 are read.
InstantRecords mysqlInstantRecords(const StoredClusteredIndex& stored, const ClusteredLayout& layout) {
  InstantRecords instant;
  instant.mysqlFormat = true;
  // Before 8.0.29 the number of fields records have before the instant add comes from the stored
  // index, and the size of their null bitmap follows from the layout's first fields.
  instant.coreFields = stored.instantFields;
  instant.coreNullBytes = nullBytesOf(layout.shapes, stored.instantFields);
  instant.defaults = stored.instantDefaults;
  return instant;
}

}  // namespace

Result<std::unique_ptr<InnodbTable>> InnodbTable::open(const TableDefinition& table, const std::string& name,
                                                       const std::optional<std::string>& ibdPath,
                                                       InnodbSystem system, const CollationCatalogue& catalogue) {
  std::unique_ptr<InnodbTable> t(new InnodbTable(table));
  // A tablespace path that fails to open ends the open, even where the system tablespace holds the
  // table.
  if (ibdPath) {
    auto own = Tablespace::open(*ibdPath);
    if (!own) return own.failure();
    t->own_.emplace(std::move(*own));
  }
  const SysTablesRecord* known = system.dictionary ? system.dictionary->findTable(name) : nullptr;
  // When nothing names a root, page 3 of the table's own tablespace is taken.
  uint32_t root = 3;  // of the clustered index of a table's own tablespace
  if (table.clusteredIndex) {
    // MySQL 8 describes the index beside the table, in the same tablespace.
    if (!t->own_) return missing("the tablespace file of " + name + " (.ibd) is missing");
    root = table.clusteredIndex->rootPage;
    t->indexId_ = table.clusteredIndex->indexId;
    t->layout_ = layoutFromStoredIndex(table, *table.clusteredIndex, catalogue);
    t->source_ = &*t->own_;
    if (table.clusteredIndex->instantFields > 0) t->instant_ = mysqlInstantRecords(*table.clusteredIndex, t->layout_);
  } else if (known) {
    t->format_ = known->compact ? RecordFormat::Compact : RecordFormat::Redundant;
    t->formatKnown_ = true;
    // Only a tablespace of its own holds a compressed table.
    if (((known->tableType >> 1) & 0xF) && known->spaceId == 0) {
      return damaged("the InnoDB dictionary puts a COMPRESSED table in the system tablespace");
    }
    const SysIndexesRecord* clustered = system.dictionary->clusteredIndex(known->tableId);
    if (clustered) {
      root = clustered->rootPage;
      t->indexId_ = clustered->indexId;
    } else if (known->spaceId == 0) {
      return damaged("the InnoDB dictionary names no clustered index for " + name);
    }
    if (known->spaceId == 0) {
      t->source_ = system.space;
    } else if (t->own_) {
      t->source_ = &*t->own_;
    } else {
      return missing("the InnoDB dictionary has the table (" + known->name + ", in tablespace " +
                     std::to_string(known->spaceId) + "), but its tablespace file (.ibd) is missing");
    }
    // The dictionary's layout is preferred. When it cannot be built, the definition's layout is
    // used and a note saying why goes out with the first rows.
    auto layout = layoutFromDictionary(table, *system.dictionary, known->tableId);
    if (layout) {
      t->layout_ = std::move(*layout);
      t->fromDictionary_ = true;
    } else {
      // The definition gives the same layout as long as the table was not altered in place.
      t->layout_ = layoutFromDefinition(table, catalogue);
      t->openNote_ = layout.reason() + "; the table is read by its definition (.frm) alone";
    }
  } else if (t->own_) {
    // Without the dictionary, the definition gives the layout.
    t->layout_ = layoutFromDefinition(table, catalogue);
    t->source_ = &*t->own_;
    // A damaged dictionary may have lost the table's record, so the read says it relies on the
    // definition alone.
    if (system.dictionary && system.dictionary->damage) {
      t->openNote_ = "the InnoDB dictionary is damaged (" + system.dictionary->damage->reason +
                     ") and has no record of the table; it is read by its definition (.frm) alone";
    }
  } else if (system.dictionary) {
    // The wording depends on whether the dictionary holds only a dropped record of the table.
    return missing(system.dictionary->whyNotFound(name) + ", and there is no tablespace file (.ibd) of it");
  } else {
    return missing("neither the tablespace file of " + name + " (.ibd) nor the system tablespace (ibdata1) was found");
  }
  if (Status opened = t->openAt(root); !opened) return opened.failure();
  return t;
}

Result<std::unique_ptr<InnodbTable>> InnodbTable::openFound(const TableDefinition& table, Tablespace space,
                                                            uint32_t root, uint64_t indexId,
                                                            const CollationCatalogue& catalogue) {
  // Used for a tablespace and root the caller found itself: no dictionary is consulted, and the
  // definition gives the layout.
  std::unique_ptr<InnodbTable> t(new InnodbTable(table));
  t->own_.emplace(std::move(space));
  t->source_ = &*t->own_;
  t->indexId_ = indexId;
  t->layout_ = layoutFromDefinition(table, catalogue);
  if (Status opened = t->openAt(root); !opened) return opened.failure();
  return t;
}

// From the clustered index's root: its first leaf, and what the root keeps.
Status InnodbTable::openAt(uint32_t root) {
  // A page that will not be read whatever the salvage, such as an encrypted one, refuses the table.
  if (Status first = source_->readPage(root, page_); !first && first.kind() == ErrorKind::Unsupported) return first;
  // The root is read for its counter before the instant metadata, which relies on the format and
  // index id learned there. The instant metadata is read before the first leaf is sought, because
  // going down the tree parses node pointers through fieldsOf, which honours instant_.
  root_ = root;
  // The buffers are sized to the columns before any record is parsed.
  sizeBuffers();
  readAutoIncrement(root);
  if (Status instant = readInstantMetadata(root); !instant) return afterFirstPage(instant.failure());
  if (Status found = findFirstLeaf(root); !found) return afterFirstPage(found.failure());
  // Only a definition marked fromStatement, without instant metadata, is checked against the first
  // leaves.
  if (table_.fromStatement && !instant_) return checkLayoutFits();
  return Ok{};
}

// The first leaves, in the order they are read, against the layout.
Status InnodbTable::checkLayoutFits() {
  constexpr size_t kLeavesChecked = 8;
  LayoutFit fit;
  uint64_t page = firstLeaf_;
  std::unordered_set<uint64_t> seen;
  // Up to 8 leaves are checked, in the order the read will take: the scanned order if there is
  // one, else the chain. An unreadable leaf or one of another index ends the check without failing
  // it.
  for (size_t i = 0; i < kLeavesChecked && page != kNoPage && seen.insert(page).second; ++i) {
    if (!source_->readPage(page, page_) || !ownerOf(page)) break;
    if (Status fits = addPageFit(ByteView(page_), format_, layout_, source_->path(), page, fit); !fits) return fits;
    page = order_ ? order_->after(page) : decodeFilHeader(ByteView(page_)).nextPage;
  }
  return judgeFit(fit);
}

Failure InnodbTable::afterFirstPage(const Failure& failure) const {
  // The first page's damage comes first in the reason, as it can explain what follows.
  const std::optional<Failure>& first = source_->firstPageDamage();
  return first ? failure.prefixed(first->reason + "; ") : failure;
}

void InnodbTable::readAutoIncrement(uint32_t root) {
  // An unreadable root or one owned by another index leaves the counter, index id and format as
  // they were.
  if (!source_->readPage(root, page_) || !ownerOf(root)) return;
  const uint16_t type = decodeFilHeader(ByteView(page_)).pageType;
  if (type != kIndexPageType && type != kInstantRootPageType) return;
  const IndexPageHeader header = decodeIndexPageHeader(ByteView(page_));
  // An index id given by the dictionary or the stored index is kept; the root's header gives it
  // only when nothing else did.
  if (indexId_ == 0) indexId_ = header.indexId;
  if (!formatKnown_) format_ = formatOf(ByteView(page_));
  // The root header's maxTransactionId field is read as the auto-increment counter that
  // nextAutoIncrement builds on.
  rootAutoIncrement_ = header.maxTransactionId;
}

// Down the tree from its root; where the tree is damaged, the leaves are
// found by scanning the tablespace instead.
Status InnodbTable::findFirstLeaf(uint32_t root) {
  auto leaf = leftmostLeaf(root);
  if (leaf) {
    firstLeaf_ = *leaf;
    return Ok{};
  }
  // A page that can never be read, such as an encrypted one, is not worked round by scanning.
  if (leaf.kind() == ErrorKind::Unsupported) return leaf.failure();
  const LeafScan& scan = leafScan();
  // When no scanned leaf carries the known index id, the index whose leaves parse best as this
  // table's records is taken.
  if (!scan.leaves.count(indexId_)) indexId_ = guessClusteredIndex(scan);
  const auto found = scan.leaves.find(indexId_);
  if (found == scan.leaves.end()) {
    return damaged(leaf.reason() + "; no leaf page of the table was found in " + source_->path());
  }
  if (!formatKnown_) format_ = found->second.front().format;
  // From here on, reads follow the scanned order instead of the next-page links.
  order_ = makeLeafOrder(found->second);
  if (order_->pages.empty()) return damaged(leaf.reason() + "; every leaf page of the table is free");
  firstLeaf_ = uint32_t(order_->pages.front());
  if (!openNote_.empty()) openNote_ += "; ";
  openNote_ += "the index tree is damaged (" + leaf.reason() + "); its leaf pages were found by scanning the tablespace";
  return Ok{};
}

std::optional<uint64_t> InnodbTable::nextAutoIncrement() const {
  const bool counted = std::any_of(table_.columns.begin(), table_.columns.end(),
                                   [](const ColumnDefinition& c) { return c.isAutoIncrement(); });
  // No auto-increment column, or a stored 0, gives nothing; a stored 41 gives 42.
  if (!counted || rootAutoIncrement_ == 0) return std::nullopt;
  return rootAutoIncrement_ + 1;
}

std::optional<uint64_t> InnodbTable::leafSegmentPages() const {
  std::vector<uint8_t> page;
  if (root_ == kNoPage || !source_->readPage(root_, page)) return std::nullopt;
  const uint16_t type = decodeFilHeader(ByteView(page)).pageType;
  if (type != kIndexPageType && type != kInstantRootPageType) return std::nullopt;
  const SegmentHeader leaves = decodeLeafSegmentHeader(ByteView(page));
  if (leaves.inodePage >= source_->pageCount() || !source_->readPage(leaves.inodePage, page)) return std::nullopt;
  // The leaf segment's inode tells how many pages the segment uses; any read or bound that fails
  // gives nothing.
  const auto used = segmentPagesUsed(ByteView(page), leaves.inodeOffset, source_->pageSize());
  return used ? std::optional<uint64_t>(*used) : std::nullopt;
}

std::optional<uint64_t> InnodbTable::bytesToRead() const {
  const uint64_t spacePages = source_->spacePages();
  // The root is not in the leaf segment: it heads the segment of the levels
  // above, and is the one leaf of a small table. A damaged inode counts no
  // more pages than the space has; an unreadable one, all of them.
  const std::optional<uint64_t> segment = leafSegmentPages();
  // A segment of 99 pages in a space of 1000 counts 100 pages; a damaged inode claiming 5000
  // counts 1000.
  const uint64_t leaves = segment ? std::min(*segment + 1, spacePages) : spacePages;
  // Every read ends with a scan of its tablespace for leaves off the chain;
  // that of a shared one is made once for all its tables, and not counted here.
  const uint64_t scan = own_ && source_ == &*own_ ? spacePages : 0;
  return (leaves + scan) * source_->physicalPageSize();
}

Status InnodbTable::readIndexPage(uint64_t page, bool root) {
  if (Status read = source_->readPage(page, page_); !read) return read;
  if (Status owner = ownerOf(page); !owner) return owner;
  const ByteView p(page_);
  const uint16_t type = decodeFilHeader(p).pageType;
  // The instant-root page type is accepted only at the root.
  if (type != kIndexPageType && !(root && type == kInstantRootPageType)) return damagedAt(pageAt(page), "not an index page");
  // A page in another record format than the table's is refused, so its records are never parsed
  // with the wrong layout.
  if (!hasInfimum(format_, p) || formatOf(p) != format_) {
    return damagedAt(pageAt(page), "no records of the table's record format");
  }
  return Ok{};
}

Result<uint32_t> InnodbTable::leftmostLeaf(uint32_t root) {
  uint64_t page = root;
  for (int depth = 0; depth <= kMaxIndexTreeDepth; ++depth) {
    if (Status read = readIndexPage(page, depth == 0); !read) return read.failure();
    const ByteView p(page_);
    // Level 0 is a leaf; the loop leaves by that return or, after the depth bound, by the error
    // below.
    if (decodeIndexPageHeader(p).level == 0) return uint32_t(page);
    RecordChain chain = recordChain(format_, p);
    if (chain.origins.empty()) return damagedAt(pageAt(page), "a node page without node pointers");
    auto child = childOf(page, chain.origins.front());
    if (!child) return child.failure();
    page = *child;
  }
  return damaged("the index tree is deeper than any tree can be");
}

Result<uint32_t> InnodbTable::childOf(uint64_t page, uint32_t origin) {
  const ByteView p(page_);
  if (Status f = fieldsOf(p, origin, layout_.keyFields); !f) return damagedAt(pageAt(page), f.reason());
  // A node pointer holds the key fields followed by the child's 4-byte page number, so the number
  // starts where the last key field ends.
  const uint32_t childAt = fields_.empty() ? origin : fields_.back().start + fields_.back().length;
  // A child past the file's last page is damage, not a page to read.
  if (!p.has(childAt, 4) || be32(p, childAt) >= source_->pageCount()) {
    return damagedAt(pageAt(page), "a node pointer leads outside the file");
  }
  return be32(p, childAt);
}

Status InnodbTable::fieldsOf(ByteView p, uint32_t origin, size_t count) {
  // Compact records of an instant table count their own fields; they go through
  // instantCompactFields.
  if (!instant_) return recordFields(format_, p, origin, layout_.shapes, count, fields_);
  if (format_ == RecordFormat::Compact) return instantCompactFields(p, origin, layout_.shapes, *instant_, count, fields_);
  auto all = redundantFields(p, origin);
  if (!all) return all.failure();
  // A redundant record may hold fewer fields than asked, as long as it has the core fields. Up to
  // one more than the layout is accepted, and more is damage.
  if (all->size() < std::min(count, instant_->coreFields) || all->size() > layout_.fields.size() + 1) {
    return damaged("a record of " + std::to_string(all->size()) + " fields where the table has " +
                   std::to_string(layout_.fields.size()));
  }
  // Callers get at most `count` fields; valuesOf takes those missing past the record as instantly
  // added ones.
  if (all->size() > count) all->resize(count);
  fields_ = std::move(*all);
  return Ok{};
}

Status InnodbTable::readInstantMetadata(uint32_t root) {
  if (!source_->readPage(root, page_)) return Ok{};  // the damage is found, and said, on the way down
  const ByteView r(page_);
  // Only the instant-root page type marks a table altered in place; any other root means no
  // instant metadata.
  if (decodeFilHeader(r).pageType != kInstantRootPageType) return Ok{};
  InstantRecords instant;
  instant.coreFields = decodeIndexPageHeader(r).instantCoreFields;
  constexpr size_t kMostFields = 1023;
  // Core fields must cover the key fields and the two after them, and may not exceed the largest
  // number of fields a record can have.
  if (instant.coreFields < layout_.keyFields + 2 || instant.coreFields > kMostFields) {
    return damagedAt(pageAt(root), "a table altered in place whose root counts " + std::to_string(instant.coreFields) + " core fields");
  }
  const bool altered = hasZeroedInfimum(r);
  // After a drop or a reorder the root keeps the core records' null bitmap
  // in the last byte of its supremum; it cannot be counted from the layout.
  instant.coreNullBytes = altered ? r[(format_ == RecordFormat::Compact ? kCompactSupremum : kRedundantSupremum) + 7]
                                  : nullBytesOf(layout_.shapes, instant.coreFields);
  // instant_ is set before going down the tree, because parsing the node pointers on the way
  // depends on it.
  instant_ = std::move(instant);
  auto leaf = leftmostLeaf(root);
  // An unreadable tree, other than an unsupported page, is worked round by a scan for the metadata
  // leaf.
  if (!leaf && leaf.kind() != ErrorKind::Unsupported) {
    if (auto found = scannedMetadataLeaf()) leaf = *found;
  }
  if (!leaf) return damaged("the table was altered in place and its first leaf, which says how, cannot be read (" + leaf.reason() + ")");
  return readMetadataRecord(*leaf, altered);
}

// Where the tree above it is damaged, the first leaf is the leaf of the
// index that starts the chain and whose first record says how the table was altered.
std::optional<uint32_t> InnodbTable::scannedMetadataLeaf() {
  const auto found = leafScan().leaves.find(indexId_);
  if (found == leafScan().leaves.end()) return std::nullopt;
  for (const LeafPage& leaf : found->second) {
    // Only a leaf in use that nothing precedes can start the chain.
    if (leaf.previous != kNoPage || !leaf.inUse || !source_->readPage(leaf.number, page_)) continue;
    const ByteView p(page_);
    const RecordChain chain = recordChain(format_, p);
    // The min-record flag on its first record marks the metadata record.
    if (!chain.origins.empty() && (infoBits(format_, p, chain.origins.front()) & kMinRecordFlag)) {
      return uint32_t(leaf.number);
    }
  }
  return std::nullopt;
}

Status InnodbTable::readMetadataRecord(uint32_t leaf, bool altered) {
  if (Status read = source_->readPage(leaf, page_); !read) return read;
  const ByteView p(page_);
  const RecordChain chain = recordChain(format_, p);
  const uint32_t origin = chain.origins.empty() ? 0 : chain.origins.front();
  // Without the metadata record, instant_ is dropped and records are read as if never altered.
  if (origin == 0 || !(infoBits(format_, p, origin) & kMinRecordFlag)) {
    // The root may say so while the change was never committed: no record tells it.
    instant_.reset();
    return Ok{};
  }
  std::vector<CompactFieldShape> shapes = layout_.shapes;
  // The first field after the key fields and the two that follow them.
  const size_t firstUser = layout_.keyFields + 2;
  DamageReport ignored;  // checksum notes on the metadata's pages: the rows' own pages say more
  if (altered) {
    // After a drop or reorder, the metadata record holds an extra 20-byte reference at the first
    // user field, leading to the field map. In compact format it lies at a fixed distance from the
    // origin; in redundant format it is found by splitting the record.
    uint32_t blobAt = origin + metadataBlobOffset(layout_);
    if (format_ == RecordFormat::Redundant) {
      auto all = redundantFields(p, origin);
      if (!all || all->size() <= firstUser) return damagedAt(pageAt(leaf), "the record of the table's change in place is damaged");
      blobAt = (*all)[firstUser].start;
    }
    std::vector<uint8_t> blob;
    if (!p.has(blobAt, kExternalReferenceSize)) return damagedAt(pageAt(leaf), "the record of the table's change in place is cut short");
    if (Status read = readExternal(p.sub(blobAt, kExternalReferenceSize), blob, ignored); !read) {
      return damaged("the map of the table's fields cannot be read: " + read.reason());
    }
    auto map = decodeFieldMap(ByteView(blob));
    if (!map) return map.failure();
    // The layout is rebuilt from the map, so later records are parsed in their stored field order.
    auto mapped = mappedLayout(layout_, *map);
    if (!mapped) return mapped.failure();
    layout_ = std::move(*mapped);
    shapes = layout_.shapes;
    // The extra reference is given a shape of its own, so that splitting the metadata record does
    // not misplace the fields after it.
    shapes.insert(shapes.begin() + ptrdiff_t(firstUser), CompactFieldShape{uint32_t(kExternalReferenceSize), false, false});
  }
  if (format_ == RecordFormat::Compact) {
    if (Status f = instantCompactFields(p, origin, shapes, *instant_, shapes.size(), fields_); !f) {
      return damagedAt(pageAt(leaf), "the record of the table's change in place: " + f.reason());
    }
  } else if (auto all = redundantFields(p, origin)) {
    fields_ = std::move(*all);
  } else {
    return damagedAt(pageAt(leaf), "the record of the table's change in place: " + all.reason());
  }
  // The metadata record holds every field; those past the core give the values of older records.
  const size_t skip = altered ? 1 : 0;
  for (size_t i = instant_->coreFields; i < layout_.fields.size(); ++i) {
    const size_t at = i + skip;
    // A field the record lacks, or one that is null, gives an empty default, which valuesOf reads
    // as NULL.
    if (at >= fields_.size() || fields_[at].isNull) {
      instant_->defaults.emplace_back();
      continue;
    }
    std::vector<uint8_t> value = p.sub(fields_[at].start, fields_[at].length).copy();
    // A default stored apart is read whole, so that valuesOf hands on the whole value.
    if (fields_[at].external) {
      std::vector<uint8_t> whole;
      if (Status read = readExternal(ByteView(value), whole, ignored); !read) return read;
      value = std::move(whole);
    }
    instant_->defaults.emplace_back(std::move(value));
  }
  return Ok{};
}

Status InnodbTable::readExternal(ByteView local, std::vector<uint8_t>& value, DamageReport& report) {
  // The local part is a prefix followed by the 20-byte reference; the prefix is copied first, and
  // the rest is appended after it.
  const ByteView prefix = local.sub(0, local.size() - kExternalReferenceSize);
  value.assign(prefix.data(), prefix.data() + prefix.size());
  if (source_->isCompressed()) {
    // The value is one zlib stream over its pages.
    const ExternalReference ref = decodeExternalReference(local);
    ZblobPages pages(*source_, blobPage_, report);
    return inflateZblob(pages, ref.page, ref.offset, ref.length, value);
  }
  return readExternalValue(
      *source_, decodeExternalReference(local), value, blobPage_,
      [&](uint64_t page) { report.note("of values kept apart whose checksum fails, read all the same", pageAt(page), "page"); },
      &valueRun_);
}

Status InnodbTable::valuesOf(uint32_t origin, const ReadOptions& options, std::string& note, DamageReport& report) {
  const ByteView p(page_);
  if (Status f = fieldsOf(p, origin, layout_.fields.size()); !f) return f;
  // Every column is reset so none keeps the previous row's value.
  for (FieldValue& v : values_) v = FieldValue{};
  for (size_t i = 0; i < layout_.fields.size(); ++i) {
    const InnoDbField& field = layout_.fields[i];
    // Fields without a column of the table, and key prefixes, give no value.
    if (field.column < 0 || field.keyPrefix) continue;
    FieldValue& v = values_[size_t(field.column)];
    if (i >= fields_.size()) {
      // A field added after the record was written: the value it was added with.
      if (!instant_ || i < instant_->coreFields || i - instant_->coreFields >= instant_->defaults.size()) {
        return damaged("a record lacks fields it must hold");
      }
      const auto& added = instant_->defaults[i - instant_->coreFields];
      v.isNull = !added;
      if (added) v.bytes = ByteView(*added);
    } else if (fields_[i].isNull) {
      continue;
    } else {
      v.isNull = false;
      v.bytes = p.sub(fields_[i].start, fields_[i].length);
    }
    if (v.isNull) continue;
    // A default has no record field, so one of its length that is not external is made for it.
    const RecordField r = i < fields_.size() ? fields_[i] : RecordField{0, uint32_t(v.bytes.size()), false, false};
    if (field.mainType == MainType::Int) {
      // Stored big-endian with the sign bit inverted, so that bytes sort as numbers.
      uint8_t* bytes = integers_.data() + size_t(field.column) * 8;
      const size_t n = std::min<size_t>(r.length, 8);
      for (size_t k = 0; k < n; ++k) bytes[k] = v.bytes[n - 1 - k];
      if (n > 0 && !field.isUnsigned()) bytes[n - 1] ^= 0x80;
      v.bytes = ByteView(bytes, n);
    } else if (r.external) {
      // A value kept apart must hold at least the whole 20-byte reference.
      if (r.length < kExternalReferenceSize) return damaged("a value kept apart has no reference");
      v.external = true;
      // Each column has its own buffer for the whole value, so values of one row don't overwrite
      // one another. Only the first failure is noted, and the value keeps whatever was read before
      // it.
      if (options.fullValues) {
        std::vector<uint8_t>& whole = externals_[size_t(field.column)];
        if (Status read = readExternal(v.bytes, whole, report); !read && note.empty()) note = read.reason();
        v.bytes = ByteView(whole);
        v.external = false;
        v.keptApart = true;
      }
    }
  }
  return Ok{};
}

uint64_t InnodbTable::LeafOrder::after(uint64_t page) const {
  const auto found = at.find(page);
  // A page missing from the order, or its last page, has no page after it.
  if (found == at.end() || found->second + 1 >= pages.size()) return kNoPage;
  return pages[found->second + 1];
}

const LeafScan& InnodbTable::leafScan() {
  // The scan is the tablespace's, made once and then kept as a pointer here.
  if (!scan_) scan_ = &source_->leafScan();
  return *scan_;
}

const InnodbTable::LeafOrder& InnodbTable::leafOrder() {
  if (!order_) {
    const LeafScan& scan = leafScan();
    const auto found = scan.leaves.find(indexId_);
    // Built on first use. An index that has no scanned leaves gives an empty order, so every page
    // has no page after it.
    order_ = makeLeafOrder(found == scan.leaves.end() ? std::vector<LeafPage>{} : found->second);
  }
  return *order_;
}

InnodbTable::LeafOrder InnodbTable::makeLeafOrder(const std::vector<LeafPage>& leaves) {
  std::unordered_map<uint64_t, const LeafPage*> byNumber;
  for (const LeafPage& leaf : leaves) byNumber[leaf.number] = &leaf;
  LeafOrder order;
  std::unordered_set<uint64_t> taken;
  // A run of leaves linked both ways, from `first`; `freeToo` lets the chain
  // from the first leaf keep pages the tablespace counts free, as the tree does.
  auto run = [&](uint64_t first, bool freeToo) {
    std::vector<uint64_t> pages;
    for (uint64_t page = first; byNumber.count(page) && !taken.count(page);) {
      const LeafPage& leaf = *byNumber[page];
      if (!leaf.inUse && !freeToo) break;
      taken.insert(page);
      pages.push_back(page);
      const auto next = byNumber.find(leaf.next);
      if (next == byNumber.end() || next->second->previous != page) break;
      page = leaf.next;
    }
    return pages;
  };
  // The chain from the first leaf comes first, as the tree itself would read it.
  std::vector<uint64_t> chain = run(firstLeaf_, true);
  std::vector<std::vector<uint64_t>> pieces;
  for (const LeafPage& leaf : leaves) {
    const auto previous = byNumber.find(leaf.previous);
    // A run starts at any in-use leaf that no in-use, not yet taken leaf links to. These are the
    // heads of chains a damaged link cut off.
    const bool linkedFrom = previous != byNumber.end() && previous->second->next == leaf.number &&
                            previous->second->inUse && !taken.count(leaf.previous);
    if (!linkedFrom && leaf.inUse && !taken.count(leaf.number)) pieces.push_back(run(leaf.number, false));
  }
  // What is left are runs that loop back on themselves.
  for (const LeafPage& leaf : leaves) {
    if (leaf.inUse && !taken.count(leaf.number)) pieces.push_back(run(leaf.number, false));
  }
  // Only when the first key field's bytes sort like its values are runs put in key order and older
  // copies dropped; otherwise they stay in scan order.
  if (keySortsAsBytes()) {
    std::vector<std::pair<std::vector<uint8_t>, size_t>> keys;
    for (size_t i = 0; i < pieces.size(); ++i) keys.push_back({firstKeyOf(pieces[i].front()), i});
    // The sort is stable, so runs with equal first keys keep their scan order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return bytesBefore(ByteView(a.first), ByteView(b.first)); });
    std::vector<std::vector<uint64_t>> sorted;
    for (const auto& key : keys) sorted.push_back(std::move(pieces[key.second]));
    pieces = std::move(sorted);
    dropOlderCopies(chain, pieces);
  }
  for (const auto& piece : pieces) chain.insert(chain.end(), piece.begin(), piece.end());
  order.pages = std::move(chain);
  for (size_t i = 0; i < order.pages.size(); ++i) order.at[order.pages[i]] = i;
  return order;
}

bool InnodbTable::keySortsAsBytes() const {
  // Integers are kept big-endian with the sign bit inverted, and so is the row id.
  if (layout_.fields.empty()) return false;
  const InnoDbField& first = layout_.fields.front();
  // Integer keys and the row id are both stored so that their bytes compare like numbers.
  return first.mainType == MainType::Int || (first.column < 0 && first.systemName == "DB_ROW_ID");
}

std::vector<uint8_t> InnodbTable::keyOf(uint64_t page, bool last) {
  if (!source_->readPage(page, page_)) return {};
  const ByteView p(page_);
  RecordChain chain = recordChain(format_, p);
  // With `last`, the page is searched from its end for its last key.
  if (last) std::reverse(chain.origins.begin(), chain.origins.end());
  for (const uint32_t origin : chain.origins) {
    // The metadata record is not a row and has no key to compare.
    if (infoBits(format_, p, origin) & kMinRecordFlag) continue;
    if (!fieldsOf(p, origin, layout_.keyFields) || fields_.empty()) return {};
    // Only the first key field is compared, as keySortsAsBytes judged that field alone.
    return p.sub(fields_.front().start, fields_.front().length).copy();
  }
  return {};
}

// Pages a split or a merge freed keep older copies of records, and look in
// use where the tablespace's allocation of them is lost (a damaged first
// page): a run whose first key the runs before it passed already is such a
// copy, and is left out.
void InnodbTable::dropOlderCopies(const std::vector<uint64_t>& chain, std::vector<std::vector<uint64_t>>& pieces) {
  std::vector<uint8_t> passed = chain.empty() ? std::vector<uint8_t>() : lastKeyOf(chain.back());
  std::erase_if(pieces, [&](const std::vector<uint64_t>& piece) {
    const std::vector<uint8_t> first = firstKeyOf(piece.front());
    // A run whose first key does not come after the last key passed is dropped. With 100 passed, a
    // run starting at 90 goes and one starting at 120 stays, making its last key the one passed.
    // An unreadable key neither drops a run nor moves the mark.
    if (!first.empty() && !passed.empty() && !bytesBefore(ByteView(passed), ByteView(first))) return true;
    if (!first.empty()) passed = lastKeyOf(piece.back());
    return false;
  });
}

uint64_t InnodbTable::guessClusteredIndex(const LeafScan& scan) {
  constexpr size_t kPagesTried = 4;
  uint64_t best = 0;
  size_t bestRecords = 0;
  for (const auto& [id, leaves] : scan.leaves) {
    size_t records = 0;
    bool parses = true;
    // Each index is tried in the format of its own leaves when the table's format is not known.
    if (!formatKnown_) format_ = leaves.front().format;
    for (size_t i = 0; i < leaves.size() && i < kPagesTried && parses; ++i) {
      // Up to 4 leaves are tried. The index with most records whose leaves all parse as this
      // table's records wins, and 0 if none parse.
      parses = source_->readPage(leaves[i].number, page_) && holdsClusteredRecords();
      records += recordChain(format_, ByteView(page_)).origins.size();
    }
    if (parses && records > bestRecords) {
      best = id;
      bestRecords = records;
    }
  }
  return best;
}

bool InnodbTable::holdsClusteredRecords() {
  const ByteView p(page_);
  RecordChain chain = recordChain(format_, p);
  if (chain.damage) return false;
  // Each record's fields must end before the next record in the heap begins
  // (its header is 5 bytes at least), and the last before the heap's top.
  std::sort(chain.origins.begin(), chain.origins.end());
  for (size_t i = 0; i < chain.origins.size(); ++i) {
    if (!fieldsOf(p, chain.origins[i], layout_.fields.size())) return false;
    const uint64_t end = fields_.empty() ? chain.origins[i] : fields_.back().start + fields_.back().length;
    // With origins 200 and 260, the first record's fields must end by 255; the last record's must
    // end by the heap top.
    const uint64_t limit = i + 1 < chain.origins.size() ? chain.origins[i + 1] - 5 : decodeIndexPageHeader(p).heapTop;
    if (end > limit) return false;
  }
  return true;
}

Status InnodbTable::readLeafPage(uint64_t page, uint64_t previous, std::unordered_set<uint64_t>& visited) {
  if (page >= source_->pageCount()) return damaged("the leaf pages lead outside the file");
  if (!visited.insert(page).second) return damaged("the leaf pages loop");
  if (Status read = source_->readPage(page, page_, &leafRun_); !read) return read;
  if (Status owner = ownerOf(page); !owner) return owner;
  const ByteView p(page_);
  const FilHeader header = decodeFilHeader(p);
  // For a page that is not a leaf of the table, the checksum tells whether the page is damaged or
  // belongs to something else.
  if (!isIndexLeaf(p, page) || formatOf(p) != format_) {
    const PageChecksum check = source_->checksum(page, p);
    return damaged(check == PageChecksum::Sound ? "not a leaf page of the table" : checksumProblem(check));
  }
  // The back link is checked only when following the chain; a scanned order has already checked
  // its links.
  if (!order_ && previous != kNoPage && header.previousPage != previous) {
    return damaged("the leaf pages are not linked both ways");
  }
  return Ok{};
}

void InnodbTable::reportForeignLeaves(WalkEnd& end) {
  if (!scan_) return;  // no scan, no leaf found off the chain: the chain was whole
  const LeafScan& scan = *scan_;
  const auto found = scan.leaves.find(indexId_);
  if (found == scan.leaves.end()) return;
  for (const LeafPage& leaf : found->second) {
    // A scanned leaf linking to a page that belongs to another index shows pages passed over
    // there, so each is reported.
    for (const uint64_t linked : {uint64_t(leaf.previous), uint64_t(leaf.next)}) {
      const auto foreign = scan.foreign.find(linked);
      if (foreign != scan.foreign.end()) end.passedOver.passOver(foreign->second, pageAt(linked), "page");
    }
  }
}

uint64_t InnodbTable::afterBreak(uint64_t page, uint64_t previous, const Failure* why, WalkEnd& end) {
  // Building the order here makes every later step of this walk follow it instead of the links.
  const bool following = !order_;
  const LeafOrder& order = leafOrder();
  // In the order, a page that fails is passed by; on the chain, the walk
  // goes on after the last leaf it read.
  const uint64_t next = following ? (previous == kNoPage ? kNoPage : order.after(previous)) : order.after(page);
  // When following the chain, scanned leaves after the break are noted once, where the chain broke
  // or ended.
  if (following && next != kNoPage) {
    const Place where = page == kNoPage ? pageAt(previous) : pageAt(page);
    end.passedOver.note("the chain of leaf pages " + (why ? "breaks: " + why->reason : "ends early") +
                            "; the leaf pages after it were found by scanning the tablespace",
                        where);
  } else if (why && page != kNoPage) {
    // In the scanned order, each failing page is reported and passed.
    end.passedOver.passOver(why->reason, pageAt(page), "page");
  }
  return next;
}

WalkEnd InnodbTable::read(PageStart start, size_t maxRows, const RowSink& sink, const ReadOptions& options) {
  WalkEnd end;
  // The note from opening goes out only with a read from the first page, not with every
  // continuation.
  if (start == firstPage() && !openNote_.empty()) end.passedOver.note(openNote_);
  // The page size and format were guessed: every page of rows says so.
  if (source_->firstPageDamage()) end.passedOver.note(source_->firstPageDamage()->reason);
  // The walk starts at the given record position and with no previous page to check the back link
  // against.
  walkLeaves(LeafStep{uint64_t(start.page), uint32_t(start.position), kNoPage, {}}, maxRows, sink, options, end);
  return end;
}

void InnodbTable::noteChecksum(uint64_t page, DamageReport& report) const {
  if (const PageChecksum check = source_->checksum(page, ByteView(page_)); check != PageChecksum::Sound) {
    // A torn write is worded apart from any other checksum failure.
    report.note(check == PageChecksum::TornWrite ? "written only in part, read all the same"
                                                 : "whose checksum fails, read all the same",
                pageAt(page), "page");
  }
}

void InnodbTable::walkLeaves(LeafStep step, size_t maxRows, const RowSink& sink, const ReadOptions& options,
                             WalkEnd& end) {
  uint64_t page = step.page;
  uint32_t position = step.position;
  uint64_t previous = step.previous;
  while (end.rows < maxRows) {
    // The chain's end is checked against the scan, which finds the leaves a
    // damaged link cut off.
    if (page == kNoPage && previous != kNoPage) page = afterBreak(kNoPage, previous, nullptr, end);
    if (page == kNoPage) {
      reportForeignLeaves(end);
      leafRun_.release();  // a table of many partitions keeps no run for each
      valueRun_.release();
      end.atEnd = true;
      end.next = kEndOfPages;
      return;
    }
    const Status leaf = readLeafPage(page, previous, step.visited);
    if (!leaf) {
      // After a failed page the next one comes from afterBreak, and it is read from its first
      // record.
      page = afterBreak(page, previous, &leaf.failure(), end);
      position = 0;
      continue;
    }
    noteChecksum(page, end.passedOver);
    const uint64_t linked = decodeFilHeader(ByteView(page_)).nextPage;
    // readLeaf returns where to resume when the row limit is reached partway through the page.
    if (const std::optional<PageStart> next = readLeaf(page, position, maxRows, sink, options, end)) {
      end.next = *next;
      return;
    }
    previous = page;
    page = order_ ? order_->after(page) : linked;
    position = 0;
  }
  // Reached only when the walk starts with the limit already met, as with a limit of 0; the next
  // read starts at the page reached.
  end.next = {int64_t(page), 0};
}

std::optional<PageStart> InnodbTable::readLeaf(uint64_t page, uint32_t position, size_t maxRows, const RowSink& sink,
                                               const ReadOptions& options, WalkEnd& end) {
  const ByteView p(page_);
  // Records are taken from `position` onward, so a read resumed partway does not give rows twice.
  RecordChain chain = recordChain(format_, p, position);
  if (chain.damage) {
    // A damaged chain still gives the records before the damage; the rest of the page is reported
    // as passed over.
    end.passedOver.passOver("the rest of a damaged record chain (" + chain.damage->reason + ")", pageAt(page), "page");
  }
  for (size_t i = 0; i < chain.origins.size(); ++i) {
    const uint32_t origin = chain.origins[i];
    const uint8_t info = infoBits(format_, p, origin);
    const bool deleted = info & kDeletedFlag;
    // The first record of a table altered in place holds its metadata.
    if ((info & kMinRecordFlag) || deleted != options.deletedOnly) continue;
    // The status is the low 3 bits of the header byte REC_NEW_STATUS below the origin.
    const uint8_t status = p[origin - REC_NEW_STATUS] & 7;
    if (format_ == RecordFormat::Compact && status != kOrdinaryRecord && !(instant_ && status == kInstantRecord)) {
      end.passedOver.passOver("a record whose header says it is not a row of a leaf", pageAt(page));
      continue;
    }
    std::string valueNote;
    if (Status values = valuesOf(origin, options, valueNote, end.passedOver); !values) {
      end.passedOver.passOver("a damaged record (" + values.reason() + ")", pageAt(page));
      continue;
    }
    if (!valueNote.empty()) end.passedOver.passOver("a value kept apart cut short (" + valueNote + ")", pageAt(page), "value");
    sink(values_);
    if (++end.rows == maxRows) {
      // On reaching the limit, the next read resumes at the following record: with origins 120,
      // 160 and 200, stopping at 160 gives 200. After the last record it resumes at the supremum,
      // which ends the page.
      const uint32_t next = i + 1 < chain.origins.size() ? chain.origins[i + 1] : supremumOf(format_);
      return PageStart{int64_t(page), int64_t(next)};
    }
  }
  return std::nullopt;
}

}  // namespace tavrin
