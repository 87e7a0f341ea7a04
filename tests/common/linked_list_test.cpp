/*
 * Exercises TOLinkedList, a list of keyed entries kept in byte-wise key order with a cursor on one
 * current entry. Ordered inserts place each key by search and make it current. AddItem appends
 * without a key and marks the list unordered until Reset. Find and Values read entries without
 * moving the cursor, while FindKey, SelectNumber, Remove and DeleteCurrent move it. Positions are
 * 1-based for SelectNumber and CurrentNumber but 0-based for Current, KeyAt and DataAt.
 */
#include "common/linked_list.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

#include "common/text_routines.h"

namespace selvane {
namespace {

// Reads the keys by 0-based position through KeyAt, so one comparison checks the whole order.
std::vector<std::string> Keys(const TOLinkedList<int>& list) {
  std::vector<std::string> keys;
  for (int32_t i = 0; i < list.Count(); ++i) keys.emplace_back(list.KeyAt(i));
  return keys;
}

TEST(LinkedListTest, NewListIsOrderedEmptyWithCurrentZero) {
  TOLinkedList<int> list;
  EXPECT_TRUE(list.Ordered());
  EXPECT_EQ(list.Current(), 0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.CurrentData(), nullptr);
  EXPECT_EQ(list.CurrentKey(), "");
  EXPECT_FALSE(list.FindKey("A"));
  EXPECT_FALSE(list.DeleteCurrent());
}

TEST(LinkedListTest, InsertKeepsKeyOrderAndMakesTheNewItemCurrent) {
  TOLinkedList<int> list;
  // InsertListItem returns the new entry's data by reference, so assigning to it stores the value.
  list.InsertListItem("B") = 2;
  list.InsertListItem("A") = 1;
  list.InsertListItem("C") = 3;
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(list.CurrentKey(), "C");
  EXPECT_EQ(*list.CurrentData(), 3);
}

TEST(LinkedListTest, DuplicateKeysFailWithTheirTextsAndAddNothing) {
  TOLinkedList<int> list;
  list.InsertListItem("B");
  list.InsertListItem("A");
  list.InsertListItem("C");
  // Equal to the current item.
  try {
    // The fault text depends on where the duplicate is found: a match on the current item is
    // caught by InsertListItem itself, any other key by the binary search, and neither adds an
    // entry.
    list.InsertListItem("C");
    FAIL();
  } catch (const SelvaneError& e) {
    EXPECT_STREQ(e.what(), "[TOLinkedList.InsertListItem] Duplicate key added durring insert.");
  }
  // Found by the binary search away from the current item.
  try {
    list.InsertListItem("B");
    FAIL();
  } catch (const SelvaneError& e) {
    EXPECT_STREQ(e.what(), "[TOLinkedLIst.PartialBinSearch] Duplicate Key Not Allowed.");
  }
  EXPECT_EQ(list.Count(), 3);
}

TEST(LinkedListTest, AddItemMakesTheListUnorderedUntilReset) {
  TOLinkedList<int> list;
  list.InsertListItem("A");
  // AddItem appends an entry with an empty key and makes it current; ordered inserts then throw
  // until Reset empties the list and sets Current to -1.
  list.AddItem() = 7;
  EXPECT_FALSE(list.Ordered());
  EXPECT_EQ(list.CurrentKey(), "");
  EXPECT_EQ(*list.CurrentData(), 7);
  try {
    list.InsertListItem("B");
    FAIL();
  } catch (const SelvaneError& e) {
    EXPECT_STREQ(e.what(),
                 "[TOLinkedList.InsertListItem] Unable to insert an item into an unordered list.");
  }
  list.Reset();
  EXPECT_TRUE(list.Ordered());
  EXPECT_EQ(list.Current(), -1);
  EXPECT_EQ(list.Count(), 0);
  list.InsertListItem("B");
  EXPECT_EQ(list.Current(), 0);
}

// Entries move between lists as they are (no copy): in key order, a key already held stays
// where it was with its own value, and the list given up is left empty.
TEST(LinkedListTest, TakeEntriesFromMovesInKeyOrderAndKeepsHeldKeys) {
  TOLinkedList<int> list;
  list.InsertListItem("B") = 1;
  list.InsertListItem("D") = 2;
  TOLinkedList<int> other;
  for (const auto& [key, value] : {std::pair{"A", 10}, {"D", 20}, {"C", 30}, {"E", 40}}) {
    other.InsertListItem(key) = value;
  }
  // The pointer is taken before the move; finding it again afterwards shows the entry object
  // itself moved.
  const int* moved = other.Find("C");
  list.TakeEntriesFrom(other);
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(list.Find("C"), moved);
  // D was already held, so the list keeps its own value 2 and drops the other list's 20.
  EXPECT_EQ(*list.Find("D"), 2);
  EXPECT_EQ(other.Count(), 0);
  EXPECT_TRUE(other.Ordered());

  TOLinkedList<int> empty;
  empty.Swap(list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(Keys(empty), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  EXPECT_EQ(empty.Find("C"), moved);
}

TEST(LinkedListTest, ClearKeepsCurrentAndOrdered) {
  TOLinkedList<int> list;
  list.InsertListItem("A");
  list.InsertListItem("B");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Clear empties the entries but leaves Current at 1, the index B had, until the next insert sets
  // it back to 0.
  EXPECT_EQ(list.Current(), 1);
  EXPECT_TRUE(list.Ordered());
  EXPECT_EQ(list.CurrentData(), nullptr);
  list.InsertListItem("C");
  EXPECT_EQ(list.Current(), 0);
}

TEST(LinkedListTest, KeysCompareByteWise) {
  EXPECT_LT(CompareKeys("Z", "a"), 0);
  EXPECT_GT(CompareKeys("AB", "A"), 0);
  // Comparison is by unsigned byte, so uppercase sorts before lowercase and a key sorts before its
  // longer extensions.
  EXPECT_LT(CompareKeys("A", "\x80"), 0);  // bytes above 0x7F sort last
  TOLinkedList<int> list;
  for (const char* key : {"a", "AB", "Z", "A"}) list.InsertListItem(key);
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"A", "AB", "Z", "a"}));
}

TEST(LinkedListTest, FindKeySearchesBothSidesOfTheCurrentItem) {
  TOLinkedList<int> list;
  // Fifty four-digit keys sort the same by bytes as by number, so each search result can be
  // checked against its index.
  for (int i = 0; i < 50; ++i) list.InsertListItem(std::to_string(1000 + i)) = i;
  ASSERT_TRUE(list.SelectNumber(25));
  // SelectNumber(25) makes the 25th entry current, whose 0-based Current is 24; the keys searched
  // lie on both sides of it.
  for (int i : {0, 10, 24, 25, 26, 49, 3}) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(list.FindKey(std::to_string(1000 + i)));
    EXPECT_EQ(*list.CurrentData(), i);
  }
  const int32_t before = list.Current();
  EXPECT_FALSE(list.FindKey("0999"));
  EXPECT_FALSE(list.FindKey("1025x"));
  EXPECT_EQ(list.Current(), before);
}

TEST(LinkedListTest, FindLeavesTheCurrentItemWhereItIs) {
  TOLinkedList<int> list;
  for (int i = 0; i < 50; ++i) list.InsertListItem(std::to_string(1000 + i)) = i;
  ASSERT_TRUE(list.SelectNumber(25));
  const TOLinkedList<int>& view = list;
  for (int i : {0, 24, 25, 26, 49}) {
    SCOPED_TRACE(i);
    ASSERT_NE(list.Find(std::to_string(1000 + i)), nullptr);
    EXPECT_EQ(*view.Find(std::to_string(1000 + i)), i);
    EXPECT_EQ(list.Current(), 24);
  }
  EXPECT_EQ(list.Find("0999"), nullptr);
  EXPECT_EQ(list.Find("1025x"), nullptr);
  EXPECT_EQ(TOLinkedList<int>().Find("1000"), nullptr);
}

TEST(LinkedListTest, ValuesWalkInKeyOrderThroughTheProjectionAndLeaveTheCurrentItem) {
  TOLinkedList<int> list;
  for (const auto& [key, value] : {std::pair{"B", 2}, {"C", 3}, {"A", 1}}) {
    list.InsertListItem(key) = value;
  }
  ASSERT_TRUE(list.SelectNumber(2));
  std::vector<int> seen;
  // The mutable view yields references in key order A, B, C, so multiplying by 10 changes the
  // stored 1, 2, 3 to 10, 20, 30. The const view then projects those to 20, 40, 60.
  for (int& value : list.Values()) seen.push_back(value *= 10);
  for (const int doubled : std::as_const(list).Values([](const int& v) { return v * 2; })) {
    seen.push_back(doubled);
  }
  EXPECT_EQ(seen, (std::vector<int>{10, 20, 30, 20, 40, 60}));
  EXPECT_EQ(list.CurrentNumber(), 2);
}

TEST(LinkedListTest, InsertFromAnyCurrentPositionKeepsOrder) {
  TOLinkedList<int> list;
  const int order[] = {50, 10, 90, 30, 70, 20, 80, 40, 60, 0, 100, 55, 5, 95};
  for (int key : order) {
    // Keys are zero-padded to three digits, such as 005 and 100, so byte order is also numeric
    // order.
    list.InsertListItem(IntToTextZeroPadded(3, key));
    list.SelectNumber(list.Count() / 2 + 1);  // move away before the next insert
  }
  auto keys = Keys(list);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(list.Count(), 14);
}

TEST(LinkedListTest, SelectNumberIsOneBased) {
  TOLinkedList<int> list;
  list.InsertListItem("A");
  list.InsertListItem("B");
  EXPECT_FALSE(list.SelectNumber(0));
  EXPECT_FALSE(list.SelectNumber(3));
  EXPECT_TRUE(list.SelectNumber(1));
  EXPECT_EQ(list.CurrentKey(), "A");
  EXPECT_EQ(list.CurrentNumber(), 1);
  // DataAt counts from 0, so 2 is already past a two-entry list and, like -1, gives null.
  EXPECT_EQ(list.DataAt(2), nullptr);
  EXPECT_EQ(list.DataAt(-1), nullptr);
}

TEST(LinkedListTest, RemoveByKeyLeavesTheCursorOnItsEntry) {
  struct Case {
    const char* name;
    int32_t select;  // the current entry before: A, B, C or D
    const char* remove;
    const char* expectedCurrent;
  };
  const Case cases[] = {
      {"an entry after the current one", 2, "C", "B"},
      {"an entry before the current one", 3, "A", "C"},
      {"the current entry itself moves back", 3, "C", "B"},
      {"the first entry while it is current", 1, "A", "B"},
  };
  // Removing a key that is not current keeps the cursor on the same entry even as its index
  // shifts. Removing the current entry moves back one, or forward to the new first entry when it
  // was first.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOLinkedList<int> list;
    for (const char* key : {"A", "B", "C", "D"}) list.InsertListItem(key);
    ASSERT_TRUE(list.SelectNumber(c.select));
    ASSERT_TRUE(list.Remove(c.remove));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Find(c.remove), nullptr);
    EXPECT_EQ(list.CurrentKey(), c.expectedCurrent);
  }
  TOLinkedList<int> list;
  list.InsertListItem("A");
  EXPECT_FALSE(list.Remove("B"));
  EXPECT_EQ(list.Count(), 1);
}

TEST(LinkedListTest, DeleteCurrentMovesBackUnlessFirst) {
  struct Case {
    const char* name;
    int32_t select;
    const char* expectedCurrent;
  };
  const Case cases[] = {
      {"first leaves the new first current", 1, "B"},
      {"last leaves the new last current", 3, "B"},
      {"middle leaves the previous current", 2, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOLinkedList<int> list;
    for (const char* key : {"A", "B", "C"}) list.InsertListItem(key);
    ASSERT_TRUE(list.SelectNumber(c.select));
    ASSERT_TRUE(list.DeleteCurrent());
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.CurrentKey(), c.expectedCurrent);
  }
}

}  // namespace
}  // namespace selvane
