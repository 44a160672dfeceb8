// The exchange between the readers of a table, its formatters and the one
// that writes their outputs in row order.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "tabledef/row_pipeline.h"

namespace tavrin {
namespace {

// Pieces come out in order, the parts of each in order; when a piece is the
// last one wanted, what came of the pieces after it goes, and the batches of
// the walk that goes on from there are numbered on from it.
TEST(RowExchange, PiecesThenTheWalkAfterThemComeOutInOrder) {
  RowExchange<std::string> exchange(8);
  size_t piece = 0;
  for (size_t expected : {0, 1, 2}) {
    ASSERT_TRUE(exchange.claim(piece, 5));
    EXPECT_EQ(piece, expected);
  }
  exchange.donePart(2, std::string("dropped"), false);  // begun before piece 1 left its plan
  exchange.donePart(1, std::string("b1"), false);
  exchange.donePart(0, std::string("a1"), false);
  exchange.donePart(0, std::nullopt, true);
  exchange.donePart(1, std::string("b2"), true, true);  // piece 1 left its plan
  exchange.donePart(2, std::string("dropped too"), true);
  EXPECT_FALSE(exchange.claim(piece, 5));
  exchange.endPieces();

  RowValues row(1);
  row[0] = FieldValue{false, ByteView(reinterpret_cast<const uint8_t*>("x"), 1)};
  RowBatch batch;
  batch.add(row);
  exchange.put(std::move(batch));
  exchange.endInput();
  size_t number = 0;
  ASSERT_TRUE(exchange.take(number, batch));
  EXPECT_EQ(number, 2u);
  exchange.done(number, "w1");

  auto outputs = std::async(std::launch::async, [&] {
    std::vector<std::string> all;
    for (std::string out; exchange.next(out);) all.push_back(out);
    return all;
  });
  if (outputs.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    exchange.abandon();
    FAIL() << "the outputs never came";
  }
  EXPECT_EQ(outputs.get(), (std::vector<std::string>{"a1", "b1", "b2", "w1"}));
}

}  // namespace
}  // namespace tavrin
