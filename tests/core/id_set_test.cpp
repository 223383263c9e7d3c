// The id set behind the critical path: set semantics through growth, and equality by content.
#include "util/id_set.h"

#include <gtest/gtest.h>

namespace {

TEST(IdSet, KeepsEachIdOnceThroughGrowth) {
  IdSet set;
  EXPECT_FALSE(set.contains(QStringLiteral("A1")));
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 3000; ++i) set.insert(QStringLiteral("A%1").arg(i));
  }
  set.insert(QString());
  set.insert(QStringLiteral(""));  // the empty text is an id like any other
  EXPECT_EQ(set.size(), 3001);
  EXPECT_TRUE(set.contains(QStringLiteral("A2999")));
  EXPECT_TRUE(set.contains(QString()));
  EXPECT_FALSE(set.contains(QStringLiteral("A3000")));
  EXPECT_FALSE(set.contains(QStringLiteral("a1")));
  qsizetype seen = 0;
  for (const QString& id : set) seen += set.contains(id) ? 1 : 0;
  EXPECT_EQ(seen, 3001);
}

// Many at once, in the order of their slots: the same set as one by one, ids already there and
// ids given twice kept once, the set growing from what it held.
TEST(IdSet, InsertingManyAtOnceGivesTheSetOfInsertingThemOneByOne) {
  IdSet one, many;
  for (int i = 0; i < 100; ++i) {
    one.insert(QStringLiteral("B%1").arg(i));
    many.insert(QStringLiteral("B%1").arg(i));
  }
  std::vector<std::pair<QString, size_t>> items;
  for (int i = 0; i < 20000; ++i) {
    // Every tenth an id the set holds, every seventh one given before.
    const QString id = i % 10 == 0  ? QStringLiteral("B%1").arg(i % 100)
                       : i % 7 == 0 ? QStringLiteral("A%1").arg(i / 2)
                                    : QStringLiteral("A%1").arg(i);
    one.insert(id);
    items.emplace_back(id, IdHash()(id));
  }
  many.insertAllHashed(std::move(items));
  EXPECT_EQ(many.size(), one.size());
  EXPECT_EQ(many, one);
  for (const QString& id : one) ASSERT_TRUE(many.contains(id)) << id.toStdString();
  EXPECT_FALSE(many.contains(QStringLiteral("A20000")));
}

TEST(IdSet, EqualityIgnoresInsertionOrderAndCapacity) {
  IdSet small{QStringLiteral("A1->A2"), QStringLiteral("A2->A3")};
  IdSet big;
  big.reserve(1000);
  big.insert(QStringLiteral("A2->A3"));
  big.insert(QStringLiteral("A1->A2"));
  EXPECT_EQ(small, big);
  big.insert(QStringLiteral("A3->A4"));
  EXPECT_FALSE(small == big);
  EXPECT_FALSE(IdSet{QStringLiteral("x")} == IdSet{QStringLiteral("y")});
  EXPECT_TRUE(IdSet().isEmpty());
}

}  // namespace
