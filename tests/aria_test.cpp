// Aria tables of the PAGE row format read in ranges of pages on several
// threads, against one walk over the same files.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>

#include "session/table_rows.h"
#include "rows_expectation.h"
#include "test_support.h"

namespace tavrin {
namespace {

constexpr size_t kBlock = 8192;  // the fixture's pages

// A copy of a table's definition and files, to damage.
struct AriaCopy {
  test::ScratchFolder folder;
  std::vector<uint8_t> frm, mai, mad;
  explicit AriaCopy(const std::string& name) {
    const std::string from = test::fixtureData("aria_tables") + "/aria/" + name;
    frm = test::readBytes(from + ".frm");
    mai = test::readBytes(from + ".MAI");
    mad = test::readBytes(from + ".MAD");
  }
  Result<std::unique_ptr<TableRows>> open() {
    folder.write("db/t.frm", std::string(frm.begin(), frm.end()));
    folder.write("db/t.MAI", std::string(mai.begin(), mai.end()));
    folder.write("db/t.MAD", std::string(mad.begin(), mad.end()));
    return TableRows::open(folder.path() + "/db", "t", test::shippedCatalogue());
  }
  // The first bitmap's checksum made its bytes' again: CRC-32 seeded with its page number, 0.
  void sealBitmap() {
    uint32_t crc = uint32_t(crc32(0, mad.data(), uInt(kBlock - 4)));
    if (crc >= 0xFFFFFFFEu) crc = 0xFFFFFFFDu;
    for (int i = 0; i < 4; ++i) mad[kBlock - 4 + size_t(i)] = uint8_t(crc >> (8 * i));
  }
  // The pages whose type says they hold row heads.
  std::vector<size_t> headPages() const {
    std::vector<size_t> heads;
    for (size_t page = 1; (page + 1) * kBlock <= mad.size(); ++page) {
      if ((mad[page * kBlock + 7] & 7) == 1) heads.push_back(page);
    }
    return heads;
  }
};

// Pages read in ranges on several threads give the rows of one walk and say
// what it says: a page zeroed, a page failing its checksum, a page the
// bitmap counts free, and the rows the index file counts that are lost.
TEST(AriaPieces, TheRowsAndDamageOfOneWalk) {
  const struct {
    const char* what;
    std::function<void(AriaCopy&, const std::vector<size_t>&)> damage;
    bool sound;
  } cases[] = {
      {"sound", [](AriaCopy&, const std::vector<size_t>&) {}, true},
      {"head pages zeroed", [](AriaCopy& c, const std::vector<size_t>& heads) {
         for (size_t k : {size_t(3), heads.size() / 2, heads.size() - 1}) {
           std::fill_n(c.mad.begin() + ptrdiff_t(heads[k] * kBlock), kBlock, 0);
         }
       }, false},
      {"a byte changed", [](AriaCopy& c, const std::vector<size_t>& heads) { c.mad[heads[10] * kBlock + 500] ^= 0x5A; },
       false},
      {"a page counted free", [](AriaCopy& c, const std::vector<size_t>& heads) {
         // Page p's 3 bits in the first bitmap start at bit 3 (p - 1).
         const size_t bit = 3 * (heads[20] - 1);
         for (size_t b = bit; b < bit + 3; ++b) c.mad[b / 8] &= uint8_t(~(1u << (b % 8)));
         c.sealBitmap();
       }, false},
  };
  for (const auto& c : cases) {
    AriaCopy copy("many");
    const std::vector<size_t> heads = copy.headPages();
    ASSERT_GT(heads.size(), 100u);
    c.damage(copy, heads);
    const auto losses = test::expectPiecesReadAsOneWalk([&] { return copy.open(); }, kBlock, c.what);
    EXPECT_EQ(losses.empty(), c.sound) << c.what;
  }
}

}  // namespace
}  // namespace tavrin
