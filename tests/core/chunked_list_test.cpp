// The chunked list behind the document's actions: it must read like the QList it replaces through
// any run of edits, and a copy must keep sharing what an edit did not touch.
#include "util/chunked_list.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "model/models.h"

namespace {

void expectSame(const ChunkedList<int>& list, const QList<int>& model, const char* step) {
  ASSERT_EQ(list.size(), model.size()) << step;
  EXPECT_EQ(list.toList(), model) << step;
  for (qsizetype i = 0; i < model.size(); ++i) ASSERT_EQ(list.at(i), model.at(i)) << step << i;
  if (!model.isEmpty()) {
    EXPECT_EQ(list.first(), model.first()) << step;
    EXPECT_EQ(list.last(), model.last()) << step;
  }
}

TEST(ChunkedList, ReadsLikeAQListThroughInsertsRemovalsAndReplacements) {
  // Enough edits in the middle that chunks grow past twice their size, split, and empty out.
  QRandomGenerator rng(7);
  ChunkedList<int> list;
  QList<int> model;
  for (int step = 0; step < 4000; ++step) {
    const int op = rng.bounded(10);
    const int value = step;
    if (op < 5 || model.isEmpty()) {
      const qsizetype at = rng.bounded(static_cast<int>(model.size()) + 1);
      list.insert(at, value);
      model.insert(at, value);
    } else if (op < 8) {
      const qsizetype at = rng.bounded(static_cast<int>(model.size()));
      list.removeAt(at);
      model.removeAt(at);
    } else {
      const qsizetype at = rng.bounded(static_cast<int>(model.size()));
      list.replace(at, value);
      model.replace(at, value);
    }
    if (step % 97 == 0) expectSame(list, model, "during");
  }
  expectSame(list, model, "end");
  // Remove everything, front to back, through the chunk boundaries.
  while (!model.isEmpty()) {
    list.removeAt(0);
    model.removeAt(0);
  }
  expectSame(list, model, "emptied");
  EXPECT_TRUE(list.isEmpty());
  EXPECT_EQ(list.begin(), list.end());
}

TEST(ChunkedList, EqualityComparesElementsWhateverTheChunking) {
  QList<int> values;
  for (int i = 0; i < 100; ++i) values.append(i);
  ChunkedList<int> built(values);
  ChunkedList<int> grown;
  for (int i = 99; i >= 0; --i) grown.insert(0, i);  // chunks of another shape
  EXPECT_EQ(built, grown);
  grown.replace(50, -1);
  EXPECT_FALSE(built == grown);
  EXPECT_FALSE(built == (ChunkedList<int>{1, 2, 3}));

  // Copies chunked alike compare the chunks they do not share, and only those.
  ChunkedList<int> copy = built;
  copy.replace(70, -1);
  EXPECT_FALSE(built == copy);
  EXPECT_FALSE(copy == built);
  copy.replace(70, 70);  // its own chunk again, holding what the original holds
  EXPECT_EQ(built, copy);
  const auto same = [](int a, int b) { return a == b; };
  EXPECT_TRUE(built.sameInUnsharedChunks(copy, same, 1));
  copy.replace(5, 5);
  EXPECT_FALSE(built.sameInUnsharedChunks(copy, same, 1)) << "two chunks unshared, one allowed";
  EXPECT_TRUE(built.sameInUnsharedChunks(copy, same, 2));
  copy.replace(6, -6);
  EXPECT_FALSE(built.sameInUnsharedChunks(copy, same, 2));
  // Odd ones alike: the test is the caller's own.
  EXPECT_TRUE(built.sameInUnsharedChunks(
      copy, [](int a, int b) { return a % 2 == b % 2; }, 2));
  EXPECT_FALSE(built.sameInUnsharedChunks(grown, same, 100)) << "chunked otherwise: not asked";
}

TEST(ChunkedList, ACopyWithOneActionReplacedSharesEveryOtherChunk) {
  QList<Action> actions;
  for (int i = 0; i < 200; ++i) {
    Action a;
    a.id = QStringLiteral("A%1").arg(i + 1);
    actions.append(a);
  }
  const ActionList before(actions);
  ActionList after = before;
  after.replace(100, before[100].copyWith({.startAngle = 9}));
  after.append(before[0]);

  EXPECT_EQ(before[100].startAngle, 0) << "the earlier value is untouched";
  EXPECT_EQ(after[100].startAngle, 9);
  EXPECT_EQ(after.size(), 201);
  EXPECT_EQ(&after[0], &before[0]) << "the first chunk is shared, not copied";
  EXPECT_EQ(&after[150], &before[150]) << "a chunk between the two edits is shared";
  EXPECT_NE(&after[101], &before[101]) << "the edited chunk is the edit's own";
}

}  // namespace
