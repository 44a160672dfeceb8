#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/file_window.h"
#include "base/path.h"
#include "test_support.h"

namespace tavrin {
namespace {

TEST(Path, JoinsWithOneSeparator) {
  EXPECT_EQ(joinPath("/data/shop", "t1.frm"), "/data/shop/t1.frm");
  EXPECT_EQ(joinPath("/data/shop/", "t1.frm"), "/data/shop/t1.frm");
  EXPECT_EQ(joinPath("/data//shop//", "/t1.frm"), "/data/shop/t1.frm");
  EXPECT_EQ(stripTrailingSeparators("/logs//"), "/logs");
  EXPECT_EQ(stripTrailingSeparators("/"), "/");
  EXPECT_EQ(lastComponent("/data/shop"), "shop");
  EXPECT_EQ(lowerExtension("T1.FRM"), "frm");
  EXPECT_EQ(lowerExtension("t1.frm.bak"), "bak");
  EXPECT_EQ(lowerExtension("ibdata1"), "");
}

TEST(Path, TableFilesAreFoundWhateverTheCaseOfTheirExtension) {
  test::ScratchFolder folder;
  folder.write("t1.frm", "x");
  folder.write("t1.MYD", "x");
  folder.write("t1.MYI", "x");
  folder.write("Other.MYD", "x");
  folder.write("other.myd", "x");
  folder.write("Mixed.Myd", "x");
  EXPECT_EQ(findTableFile(folder.path(), "t1", ".myd"), folder.path() + "/t1.MYD");
  EXPECT_EQ(findTableFile(folder.path(), "t1", ".frm"), folder.path() + "/t1.frm");
  // Two tables whose names differ only in case keep their own files.
  EXPECT_EQ(findTableFile(folder.path(), "Other", ".MYD"), folder.path() + "/Other.MYD");
  EXPECT_EQ(findTableFile(folder.path(), "other", ".MYD"), folder.path() + "/other.myd");
  EXPECT_EQ(findTableFile(folder.path(), "mixed", ".MYD"), folder.path() + "/Mixed.Myd");
  EXPECT_FALSE(findTableFile(folder.path(), "t2", ".frm"));
}

TEST(File, ReadsSayHowManyBytesTheyGot) {
  test::ScratchFolder folder;
  std::string path = folder.write("f", "abcdef");
  auto file = ReadOnlyFile::open(path);
  ASSERT_TRUE(file) << file.reason();
  EXPECT_EQ(file->size(), 6u);
  uint8_t buffer[10];
  EXPECT_EQ(file->readAt(4, buffer, 10), 2u);
  EXPECT_EQ(file->readAt(10, buffer, 10), 0u);
  EXPECT_EQ(file->readAt(1, 3), (std::vector<uint8_t>{'b', 'c', 'd'}));
  EXPECT_FALSE(file->readAll(5));

  EXPECT_FALSE(ReadOnlyFile::open(folder.path() + "/missing"));
  EXPECT_FALSE(ReadOnlyFile::open(folder.path()));  // a folder is no file
  EXPECT_EQ(ReadOnlyFile::open(folder.path() + "/missing").kind(), ErrorKind::Missing);
  // A FIFO is refused at once, not waited on for a writer.
  const std::string fifo = folder.path() + "/t.frm";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto opened = ReadOnlyFile::open(fifo);
  EXPECT_FALSE(opened);
  EXPECT_EQ(opened.reason(), fifo + " is not a regular file");
}

// Windows start small and grow; wherever a view starts and however long it
// is (past a window, past the window size, past the end), it holds the file's bytes.
TEST(File, WindowsGiveTheFileBytesWhereverAViewFalls) {
  test::ScratchFolder folder;
  std::string bytes(3 * (1 << 20) + 12345, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char((i * 2654435761u) >> 13);
  auto file = ReadOnlyFile::open(folder.write("f", bytes));
  ASSERT_TRUE(file) << file.reason();
  const auto expect = [&](FileWindow& window, uint64_t offset, size_t length) {
    const ByteView view = window.view(offset, length);
    const size_t held = offset < bytes.size() ? std::min<size_t>(length, bytes.size() - offset) : 0;
    ASSERT_EQ(view.size(), held) << offset << ' ' << length;
    EXPECT_EQ(view.chars(), std::string_view(bytes).substr(std::min<size_t>(offset, bytes.size()), held)) << offset;
  };
  // Reads longer than the first windows and than the window size, then a
  // walk of short records, then the long reads again.
  const std::vector<std::pair<uint64_t, size_t>> longReads = {
      {100, 200000}, {5, 3}, {70000, 1 << 20}, {1000, (1 << 20) + 1}, {bytes.size() - 10, 100}, {bytes.size(), 1}};
  FileWindow window(*file);
  for (const auto& [offset, length] : longReads) expect(window, offset, length);
  uint64_t at = 0;
  for (size_t step = 1; at < (1 << 21); step = step % 4999 + 17) {
    expect(window, at, step);
    at += step;
  }
  for (const auto& [offset, length] : longReads) expect(window, offset, length);
  // A window smaller than the first size, and one stopped at a range's end.
  FileWindow small(*file, 100);
  expect(small, 50, 100);
  expect(small, 140, 30);
  FileWindow ranged(*file);
  ranged.readUpTo(1000);
  expect(ranged, 990, 20);
  expect(ranged, 10, 50);
}

TEST(File, ReadOnlyFilesOpen) {
  // A file of an older server opens for reading.
  auto file = ReadOnlyFile::open(test::realFixtures() + "/frm-versions/actor.frm");
  ASSERT_TRUE(file) << file.reason();
  EXPECT_EQ(file->size(), 8694u);
}

}  // namespace
}  // namespace tavrin
