// The id set behind the critical path: set semantics through growth, and equality by content.
#include "util/id_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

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

// Copies share their table until one of them changes: a change, by any of the ways in, shows in
// that set alone, however the others were made from it.
TEST(IdSet, ACopyKeepsWhatItHeldWhenEitherSideChanges) {
  IdSet original;
  for (int i = 0; i < 40; ++i) original.insert(QStringLiteral("A%1").arg(i));
  const IdSet before = original;
  IdSet copy = original;
  struct Change {
    const char* name;
    std::function<void(IdSet&)> apply;
  };
  const Change changes[] = {
      {"insert", [](IdSet& s) { s.insert(QStringLiteral("new")); }},
      {"reserve then insert",
       [](IdSet& s) {
         s.reserve(5000);
         s.insert(QStringLiteral("new"));
       }},
      {"many at once",
       [](IdSet& s) {
         std::vector<std::pair<QString, size_t>> items;
         for (const QString id : {QStringLiteral("new"), QStringLiteral("A1")}) {
           items.emplace_back(id, IdHash()(id));
         }
         s.insertAllHashed(std::move(items));
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    IdSet changed = before;
    IdSet untouched = changed;
    change.apply(changed);
    EXPECT_TRUE(changed.contains(QStringLiteral("new")));
    EXPECT_EQ(changed.size(), 41);
    EXPECT_FALSE(untouched.contains(QStringLiteral("new")));
    EXPECT_EQ(untouched.size(), 40);
    EXPECT_EQ(untouched, before);
    EXPECT_FALSE(changed == untouched);
  }
  // The first copy changed, then the set it came from: each holds its own.
  copy.insert(QStringLiteral("only in the copy"));
  original.insert(QStringLiteral("only in the original"));
  EXPECT_TRUE(copy.contains(QStringLiteral("only in the copy")));
  EXPECT_FALSE(copy.contains(QStringLiteral("only in the original")));
  EXPECT_TRUE(original.contains(QStringLiteral("only in the original")));
  EXPECT_FALSE(original.contains(QStringLiteral("only in the copy")));
  EXPECT_EQ(before.size(), 40);
  qsizetype seen = 0;
  for (const QString& id : before) seen += original.contains(id) && copy.contains(id) ? 1 : 0;
  EXPECT_EQ(seen, 40);
}

}  // namespace
