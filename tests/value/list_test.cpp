/*
 * Exercises TVKList, which holds unsigned 32-bit keys with an optional object per entry, in an
 * owning and a borrowing form. Most tests fill a list, act on it and compare the keys through
 * KeysOf. Two kinds of evidence go beyond the keys: Tracked objects write their Id to a log when
 * destroyed, which shows what a list released and when, and Recorder collects the change
 * notifications in order. Logs and recorders are declared before the lists that reach them,
 * because a list still releases objects and notifies while it is being destroyed.
 */
#include "tests/support/expect_throw.h"
#include "value/vkClasses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vk {
namespace {

using Dup = TVKDuplicates;
using Sorted = TVKListSorted;
using Action = TVKListAction;

// An object that records its destruction, so a test can tell which objects a list released.
struct Tracked {
  // The object keeps only a pointer to the log, so the log must outlive it.
  Tracked(int aId, std::vector<int>& aLog) : Id(aId), Log(&aLog) {}
  ~Tracked() { Log->push_back(Id); }
  // A copy would log the same Id once more when destroyed and look like a second release.
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  int Id;
  std::vector<int>* Log;
};

using List = TVKList<Tracked>; // owns its objects
using Borrowing = TVKList<Tracked, TVKOwnership::Borrowing>;

// The key is 64 bits wide and signed, as the handler receives it, so even the largest 32-bit key
// arrives as a positive number.
struct Event {
  int64_t Key;
  Action What;
  bool operator==(const Event&) const = default;
};

// Records every notification of the list it is attached to.
struct Recorder {
  std::vector<Event> Events;
  // The handler captures this recorder by address: it must stay where it is for as long as the
  // list can notify. Attaching replaces the handler set before, and tests often attach after the
  // setup so that the setup adds are not recorded.
  template <class TList> void Attach(TList& aList) {
    aList.SetOnChange([this](TList&, int64_t aKey, Action aAction) {
      Events.push_back({aKey, aAction});
    });
  }
};

// Reads by position, so the result shows the stored order even when that order breaks the sort
// mode.
template <class TList> std::vector<uint32_t> KeysOf(const TList& aList) {
  std::vector<uint32_t> keys;
  for (int i = 0; i < aList.Count(); ++i) keys.push_back(aList.GetKeys(i));
  return keys;
}

// Adds each key with no object.
template <class TList> void Fill(TList& aList, const std::vector<uint32_t>& aKeys) {
  // Keys go through the list's own mode and policy: a repeated key gives a second entry only in an
  // unsorted list.
  for (uint32_t key : aKeys) aList.Add(key);
}

// The largest key. Read as a signed number it would be -1 and sort before 0, so cases with it
// expose a signed comparison.
constexpr uint32_t kMax = 4294967295u;

// ---- Adding and ordering ------------------------------------------------------------------

struct AddCase {
  // The name becomes part of the GoogleTest test name, so it must be unique in its suite and made
  // of letters and digits.
  std::string Name;
  Sorted Mode;
  Dup Policy;
  std::vector<uint32_t> Added;
  std::vector<uint32_t> Expected;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of AddCase. Without it a failure would print the raw bytes of the structure.
void PrintTo(const AddCase& aCase, std::ostream* aOut) { *aOut << aCase.Name; }

class ListAddOrder : public testing::TestWithParam<AddCase> {};

// Adding a key already present to a sorted list must return the entry that holds it. In
// AscendingUnsigned the last Add(1) meets 1, 3, 5, kMax and has to return 0.
TEST_P(ListAddOrder, KeepsKeysInModeOrderAndReturnsTheEntryIndex) {
  const AddCase& c = GetParam();
  Borrowing list(c.Policy, c.Mode);
  for (uint32_t key : c.Added) {
    // The index is checked at once because a later insertion may shift the entry. The range is
    // asserted first, since GetKeys raises on an index outside the list.
    const int index = list.Add(key);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, list.Count());
    EXPECT_EQ(list.GetKeys(index), key) << "Add(" << key << ") returned a foreign entry";
  }
  EXPECT_EQ(KeysOf(list), c.Expected);
}

// The duplicate policy matters only in the sorted modes: unsorted lists store 7 twice even under
// dupError. In a sorted list dupAccept does not add a second entry either, so 2, 2, 1, 2 ends as
// 1, 2.
INSTANTIATE_TEST_SUITE_P(Cases, ListAddOrder,
                         testing::Values(AddCase{"AscendingUnsigned",
                                                 Sorted::soAscending,
                                                 Dup::dupIgnore,
                                                 {5, kMax, 1, 3, 1},
                                                 {1, 3, 5, kMax}},
                                         AddCase{"DescendingUnsigned",
                                                 Sorted::soDescending,
                                                 Dup::dupIgnore,
                                                 {5, 1, kMax, 3, 5},
                                                 {kMax, 5, 3, 1}},
                                         AddCase{"HighBitKeysAscending",
                                                 Sorted::soAscending,
                                                 Dup::dupIgnore,
                                                 {0x80000000u, 0x7FFFFFFFu, 0},
                                                 {0, 0x7FFFFFFFu, 0x80000000u}},
                                         AddCase{"UnsortedAppendsDespiteDupError",
                                                 Sorted::soNone,
                                                 Dup::dupError,
                                                 {7, 7, 2},
                                                 {7, 7, 2}},
                                         AddCase{"UnsortedAppendsDespiteDupIgnore",
                                                 Sorted::soNone,
                                                 Dup::dupIgnore,
                                                 {3, 1, 3},
                                                 {3, 1, 3}},
                                         AddCase{"SortedDupAcceptInsertsNoSecondEntry",
                                                 Sorted::soAscending,
                                                 Dup::dupAccept,
                                                 {2, 2, 1, 2},
                                                 {1, 2}},
                                         AddCase{"SortedDupAddOrUpdateInsertsNoSecondEntry",
                                                 Sorted::soDescending,
                                                 Dup::dupAddOrUpdate,
                                                 {2, 9, 2},
                                                 {9, 2}}),
                         [](const testing::TestParamInfo<AddCase>& aInfo) {
                           return aInfo.param.Name;
                         });

TEST(ListAdd, DupErrorRaisesAndLeavesListAndHandlerUntouched) {
  std::vector<int> log;
  Recorder rec; // declared before the list: the list notifies it while being destroyed
  List list(Dup::dupError, Sorted::soAscending);
  list.Add(7, std::make_unique<Tracked>(1, log));
  // Attached after the first add, so any event recorded here would come from a refused call.
  rec.Attach(list);

  // The second object is moved into the call, so the refusal must also free it; that is the single
  // 2 in the log. The two refused calls after it pass no object.
  EXPECT_THROW_MSG(list.Add(7, std::make_unique<Tracked>(2, log)), EVKListError,
                   "VKList does not allow duplicates");
  EXPECT_THROW(list.Add(7), EVKListError);
  // Insert on a sorted list is subject to the same duplicate check as Add.
  EXPECT_THROW(list.Insert(0, 7), EVKListError);

  EXPECT_EQ(KeysOf(list), std::vector<uint32_t>{7});
  ASSERT_NE(list.GetObjects(0), nullptr);
  EXPECT_EQ(list.GetObjects(0)->Id, 1);
  EXPECT_TRUE(rec.Events.empty());
  EXPECT_EQ(log, std::vector<int>{2}); // only the rejected object was freed
}

// AddNew merges many entries at once; the result must be what adding them one by one gives.
TEST(ListAdd, AddNewMergesInModeOrderOrRefusesDuplicatesWithoutChange) {
  // Each mode is compared with a twin list filled by single adds, so the expected order need not
  // be spelled out. Ascending, it comes to 0, 10, 11, 25, 40, 50, kMax.
  for (Sorted mode : {Sorted::soAscending, Sorted::soDescending, Sorted::soNone}) {
    std::vector<int> log;
    Recorder rec;
    List list(Dup::dupIgnore, mode);
    List oneByOne(Dup::dupIgnore, mode);
    for (uint32_t key : {40u, 10u, kMax}) {
      // The remainder keeps the Id within an int: kMax gives 95. The check after the merge applies
      // the same remainder to the stored key.
      list.Add(key, std::make_unique<Tracked>(int(key % 100), log));
      oneByOne.Add(key);
    }
    rec.Attach(list);
    // Out of order on purpose, with keys that fall before, between and after those held, so that
    // the merge has to interleave both sides.
    const std::vector<uint32_t> added = {25, 0, 50, 11};
    std::vector<std::pair<uint32_t, std::unique_ptr<Tracked>>> entries;
    for (uint32_t key : added) {
      entries.emplace_back(key, std::make_unique<Tracked>(int(key), log));
      oneByOne.Add(key);
    }
    list.AddNew(std::move(entries));
    EXPECT_EQ(KeysOf(list), KeysOf(oneByOne));
    for (int i = 0; i < list.Count(); ++i) // each object stays with its key
      EXPECT_EQ(uint32_t(list.GetObjects(i)->Id), list.GetKeys(i) % 100);
    std::vector<Event> expected;
    // Notifications follow the order of the batch, 25, 0, 50, 11, and not the sorted positions.
    for (uint32_t key : added) expected.push_back({key, Action::Added});
    EXPECT_EQ(rec.Events, expected);
    // Entries already held are moved by the merge, and none of their objects may be released on
    // the way.
    EXPECT_TRUE(log.empty());
  }

  // A key held already, or given twice, refuses the whole batch, whatever the policy.
  for (std::vector<uint32_t> batch : {std::vector<uint32_t>{5, 40}, {5, 6, 5}}) {
    // The first batch collides with the stored 40, the second with itself. The policy is
    // dupAddOrUpdate, under which a plain Add of 40 would replace the object instead of raising.
    std::vector<int> log;
    List list(Dup::dupAddOrUpdate, Sorted::soAscending);
    list.Add(40, std::make_unique<Tracked>(40, log));
    std::vector<std::pair<uint32_t, std::unique_ptr<Tracked>>> entries;
    for (uint32_t key : batch) entries.emplace_back(key, std::make_unique<Tracked>(int(key), log));
    EXPECT_THROW(list.AddNew(std::move(entries)), EVKListError);
    EXPECT_EQ(KeysOf(list), std::vector<uint32_t>{40});
    EXPECT_EQ(list.GetObjects(0)->Id, 40);
    // Two objects for the first batch and three for the second. The order of their release is left
    // open, so only the number is compared.
    EXPECT_EQ(log.size(), batch.size()); // the refused objects were released, no other
  }
}

// With two entries in the list, 99 would be out of range on an unsorted one; here the key alone
// decides and 6 lands between 4 and 9.
TEST(ListAdd, InsertIgnoresTheIndexOnSortedListsAndChecksItOtherwise) {
  Borrowing sorted(Dup::dupIgnore, Sorted::soAscending);
  sorted.Insert(0, 9);
  sorted.Insert(0, 4);
  sorted.Insert(99, 6);
  EXPECT_EQ(KeysOf(sorted), (std::vector<uint32_t>{4, 6, 9}));

  Borrowing plain(Dup::dupIgnore, Sorted::soNone);
  plain.Insert(0, 1);
  plain.Insert(1, 3); // Count is a valid position
  plain.Insert(1, 2);
  plain.Insert(0, 0);
  EXPECT_EQ(KeysOf(plain), (std::vector<uint32_t>{0, 1, 2, 3}));
  // Four entries are held, so 4 would be the last valid position and 5 is the first refused.
  EXPECT_THROW(plain.Insert(5, 8), EVKArgumentOutOfRange);
  EXPECT_THROW(plain.Insert(-1, 8), EVKArgumentOutOfRange);
  EXPECT_EQ(plain.Count(), 4);
}

// ---- Searching ----------------------------------------------------------------------------

struct FindCase {
  // Index is the entry's position when Found is true, otherwise the place where the key would have
  // to go to keep the order. For 25 that is 2 in 10, 20, 30 and 1 in 30, 20, 10.
  std::string Name;
  std::vector<uint32_t> Keys; // stored as given, then the mode and policy are set
  Sorted Mode;
  Dup Policy;
  uint32_t Key;
  bool Found;
  int Index;
};

void PrintTo(const FindCase& aCase, std::ostream* aOut) { *aOut << aCase.Name; }

class ListFind : public testing::TestWithParam<FindCase> {};

TEST_P(ListFind, ReportsPresenceAndEntryOrInsertionPoint) {
  const FindCase& c = GetParam();
  // Filled while unsorted because a sorted list would not take the repeated keys that some cases
  // need.
  Borrowing list(Dup::dupIgnore, Sorted::soNone);
  Fill(list, c.Keys);
  list.SetSorted(c.Mode);
  list.SetDuplicates(c.Policy);
  // Entering a sorted mode sorts the list, so a case written in the wrong order would be
  // rearranged and its expected index would mean nothing.
  ASSERT_EQ(KeysOf(list), c.Keys) << "fixture keys must already be in mode order";

  // Neither a valid index nor an insertion point, so a Find that leaves the argument unwritten is
  // noticed.
  int index = -7;
  EXPECT_EQ(list.Find(c.Key, index), c.Found);
  EXPECT_EQ(index, c.Index);
}

// In 1, 2, 2, 2, 3 a search that halves the range 0 to 4 meets index 2 first, and dupAccept makes
// it go on to the first equal entry, 1. DupsMetFirst therefore depends on how the middle is chosen
// and would notice a change there.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListFind,
    testing::Values(
        FindCase{"Empty", {}, Sorted::soAscending, Dup::dupIgnore, 3, false, 0},
        FindCase{"AscFound", {10, 20, 30}, Sorted::soAscending, Dup::dupIgnore, 20, true, 1},
        FindCase{"AscGap", {10, 20, 30}, Sorted::soAscending, Dup::dupIgnore, 25, false, 2},
        FindCase{"AscBeforeAll", {10, 20, 30}, Sorted::soAscending, Dup::dupIgnore, 5, false, 0},
        FindCase{"AscAfterAll", {10, 20, 30}, Sorted::soAscending, Dup::dupIgnore, 40, false, 3},
        FindCase{"AscUnsignedHigh",
                 {1, 0x80000000u, kMax},
                 Sorted::soAscending,
                 Dup::dupIgnore,
                 0x80000000u,
                 true,
                 1},
        FindCase{"AscMaxKeyMissing",
                 {1, 0x80000000u},
                 Sorted::soAscending,
                 Dup::dupIgnore,
                 kMax,
                 false,
                 2},
        FindCase{"DescFound", {30, 20, 10}, Sorted::soDescending, Dup::dupIgnore, 20, true, 1},
        FindCase{"DescGap", {30, 20, 10}, Sorted::soDescending, Dup::dupIgnore, 25, false, 1},
        FindCase{"DescAboveAll", {30, 20, 10}, Sorted::soDescending, Dup::dupIgnore, 40, false, 0},
        FindCase{"DescBelowAll", {30, 20, 10}, Sorted::soDescending, Dup::dupIgnore, 5, false, 3},
        // Without dupAccept the first entry the search meets is reported, with it the first one.
        FindCase{"DupsMetFirst", {1, 2, 2, 2, 3}, Sorted::soAscending, Dup::dupIgnore, 2, true, 2},
        FindCase{
            "DupsAcceptFirst", {1, 2, 2, 2, 3}, Sorted::soAscending, Dup::dupAccept, 2, true, 1},
        FindCase{"DescDupsAcceptFirst",
                 {3, 2, 2, 2, 1},
                 Sorted::soDescending,
                 Dup::dupAccept,
                 2,
                 true,
                 1}),
    [](const testing::TestParamInfo<FindCase>& aInfo) { return aInfo.param.Name; });

TEST(ListSearch, UnsortedIndexOfScansWhileFindBasedLookupsMayMiss) {
  std::vector<int> log;
  Tracked a(1, log), b(2, log), c(3, log);
  Borrowing list(Dup::dupIgnore, Sorted::soNone);
  list.Add(3, &c);
  list.Add(1, &a);
  list.Add(2, &b);
  // A second entry with key 1 but another object, so the test can tell the two apart after
  // sorting.
  list.Add(1, &c);

  EXPECT_EQ(list.IndexOf(1), 1); // first of the two entries
  EXPECT_EQ(list.IndexOf(2), 2);
  EXPECT_EQ(list.IndexOf(8), -1);
  EXPECT_EQ(list.GetObjectOfKey(3), &c);

  // Starts non-null to prove that a miss overwrites it with nullptr. Key 3 sits at index 0, and
  // GetObjectOfKey has just found it, yet TryGetValue misses it until the list is sorted.
  Tracked* out = &a;
  EXPECT_FALSE(list.TryGetValue(3, out)); // binary search on unordered keys
  EXPECT_EQ(out, nullptr);

  list.SetSorted(Sorted::soDescending);
  EXPECT_EQ(KeysOf(list), (std::vector<uint32_t>{3, 2, 1, 1}));
  EXPECT_EQ(list.GetObjects(2), &a); // stable: the entries with key 1 keep their order
  EXPECT_EQ(list.GetObjects(3), &c);
  ASSERT_TRUE(list.TryGetValue(3, out));
  EXPECT_EQ(out, &c);
  ASSERT_TRUE(list.TryGetValue(2, out));
  EXPECT_EQ(out, &b);
  EXPECT_EQ(list.IndexOf(3), 0);
  EXPECT_EQ(list.IndexOf(0), -1);
  EXPECT_TRUE(log.empty());
}

TEST(ListSearch, ContainsObjectComparesIdentity) {
  std::vector<int> log;
  // Both objects have the same Id, so a comparison by content would wrongly report the twin as
  // present.
  Tracked a(1, log), twin(1, log);
  Borrowing list(Dup::dupIgnore, Sorted::soAscending);
  list.Add(5, &a);
  EXPECT_TRUE(list.ContainsObject(&a));
  EXPECT_FALSE(list.ContainsObject(&twin));
  EXPECT_FALSE(list.ContainsObject(nullptr));
  // A null argument matches an entry without an object, so the answer changes from false to true
  // once such an entry exists.
  list.Add(6);
  EXPECT_TRUE(list.ContainsObject(nullptr));
}

// ---- Sort mode ----------------------------------------------------------------------------

TEST(ListSorting, SetSortedSortsOnlyWhenEnteringASortedMode) {
  Borrowing list(Dup::dupIgnore, Sorted::soNone);
  Fill(list, {3, kMax, 1, 2});

  list.SetSorted(Sorted::soAscending);
  EXPECT_EQ(KeysOf(list), (std::vector<uint32_t>{1, 2, 3, kMax}));
  list.SetSorted(Sorted::soDescending);
  EXPECT_EQ(KeysOf(list), (std::vector<uint32_t>{kMax, 3, 2, 1}));
  // Later adds follow the new direction: 0 goes to the end and 4 between kMax and 3.
  list.Add(0);
  list.Add(4);
  EXPECT_EQ(KeysOf(list), (std::vector<uint32_t>{kMax, 4, 3, 2, 1, 0}));

  list.SetSorted(Sorted::soNone); // keeps the order
  // Exchange raises on a sorted list, so the mode has to be dropped first. Swapping the ends also
  // breaks the order, which shows that soNone does not restore it.
  list.Exchange(0, 5);
  EXPECT_EQ(KeysOf(list), (std::vector<uint32_t>{0, 4, 3, 2, 1, kMax}));
  list.SetSorted(Sorted::soNone); // same mode: nothing happens
  EXPECT_EQ(list.First(), 0u);
  EXPECT_EQ(list.Last(), kMax);

  // Setting the mode already in force does not re-sort keys written out of order.
  list.SetSorted(Sorted::soAscending);
  // The keys become 50, 1, 2, 3, 4, kMax. A second sort would bring 1 to the front and First would
  // no longer be 50.
  list.SetKeys(0, 50);
  list.SetSorted(Sorted::soAscending);
  EXPECT_EQ(list.First(), 50u);
  EXPECT_EQ(list.GetSorted(), Sorted::soAscending);
}

TEST(ListSorting, DefaultSortOrdersObjectsWithTheirKeysWithoutChangingTheMode) {
  std::vector<int> log;
  List list(Dup::dupIgnore, Sorted::soNone);
  list.Add(2, std::make_unique<Tracked>(20, log));
  list.Add(kMax, std::make_unique<Tracked>(99, log));
  list.Add(1, std::make_unique<Tracked>(10, log));

  // The argument selects ascending order when true and descending when false. Keys and objects
  // must travel together, which the Ids show: 99 belongs to kMax, 20 to key 2 and 10 to key 1.
  list.DefaultSort(false);
  EXPECT_EQ(KeysOf(list), (std::vector<uint32_t>{kMax, 2, 1}));
  EXPECT_EQ(list.GetObjects(0)->Id, 99);
  EXPECT_EQ(list.GetObjects(2)->Id, 10);
  list.DefaultSort(true);
  EXPECT_EQ(KeysOf(list), (std::vector<uint32_t>{1, 2, kMax}));
  EXPECT_EQ(list.Items(1).Value->Id, 20);
  // The list is in order now but still counts as unsorted, so a later Add appends instead of
  // looking for the key's place.
  EXPECT_EQ(list.GetSorted(), Sorted::soNone);
  EXPECT_TRUE(log.empty());
}

TEST(ListSorting, MoveAndExchangeReorderUnsortedListsSilently) {
  std::vector<int> log;
  Tracked a(1, log), b(2, log), c(3, log);
  Recorder rec;
  Borrowing list(Dup::dupIgnore, Sorted::soNone);
  list.Add(1, &a);
  list.Add(2, &b);
  list.Add(3, &c);
  rec.Attach(list);

  // The target is the position the entry has once the move is done: 1, 2, 3 becomes 2, 3, 1, the
  // entries between sliding down by one. Exchange, in contrast, touches only the two entries
  // named.
  list.Move(0, 2);
  EXPECT_EQ(KeysOf(list), (std::vector<uint32_t>{2, 3, 1}));
  EXPECT_EQ(list.GetObjects(2), &a);
  list.Move(2, 0);
  EXPECT_EQ(KeysOf(list), (std::vector<uint32_t>{1, 2, 3}));
  list.Move(1, 1);
  EXPECT_EQ(KeysOf(list), (std::vector<uint32_t>{1, 2, 3}));
  list.Exchange(0, 2);
  EXPECT_EQ(KeysOf(list), (std::vector<uint32_t>{3, 2, 1}));
  EXPECT_EQ(list.GetObjects(0), &c);
  EXPECT_EQ(list.GetObjects(2), &a);
  EXPECT_TRUE(rec.Events.empty());
}

TEST(ListSorting, MoveAndExchangeRefuseSortedLists) {
  for (Sorted mode : {Sorted::soAscending, Sorted::soDescending}) {
    Borrowing list(Dup::dupIgnore, mode);
    Fill(list, {1, 2, 3});
    // Taken from the list because the descending one holds 3, 2, 1. Positions 0 and 2 are valid in
    // both modes, so the refusal can only come from the mode.
    const std::vector<uint32_t> before = KeysOf(list);
    EXPECT_THROW_MSG(list.Move(0, 2), EVKListError, "Sorted VKList does not allow moving items");
    EXPECT_THROW_MSG(list.Exchange(0, 2), EVKListError,
                     "Sorted VKList does not allow exchanging items");
    EXPECT_EQ(KeysOf(list), before);
  }
}

// ---- Index checks -------------------------------------------------------------------------

TEST(ListIndexes, OutOfRangeArgumentsRaiseAndChangeNothing) {
  std::vector<int> log;
  Tracked keep(0, log);
  // Both lists are unsorted, since Move and Exchange would otherwise raise EVKListError before an
  // index matters. Each has two entries, which makes 2 the first invalid position.
  Borrowing borrowed(Dup::dupIgnore, Sorted::soNone);
  List owned(Dup::dupIgnore, Sorted::soNone);
  borrowed.Add(1, &keep);
  borrowed.Add(2);
  owned.Add(1, std::make_unique<Tracked>(1, log));
  owned.Add(2);

  // The operations only run in the loop below and all share the same two lists. Nothing is rebuilt
  // in between, so an operation that changes a list also fails the checks of those after it.
  const std::vector<std::pair<std::string, std::function<void()>>> ops = {
      {"GetKeys(-1)", [&] { borrowed.GetKeys(-1); }},
      {"GetKeys(Count)", [&] { borrowed.GetKeys(2); }},
      {"SetKeys(Count)", [&] { borrowed.SetKeys(2, 9); }},
      {"GetObjects(Count)", [&] { borrowed.GetObjects(2); }},
      {"SetObjects(-1) borrowed", [&] { borrowed.SetObjects(-1, &keep); }},
      {"SetObjects(Count) owned",
       [&] { static_cast<void>(owned.SetObjects(2, std::make_unique<Tracked>(2, log))); }},
      {"Items(Count)", [&] { borrowed.Items(2); }},
      {"Extract(Count)", [&] { static_cast<void>(owned.Extract(2)); }},
      {"Delete(Count)", [&] { owned.Delete(2); }},
      {"Delete(-1)", [&] { owned.Delete(-1); }},
      {"Move to Count", [&] { borrowed.Move(0, 2); }},
      {"Move from Count", [&] { borrowed.Move(2, 0); }},
      {"Move from -1", [&] { borrowed.Move(-1, 0); }},
      {"Exchange second", [&] { borrowed.Exchange(0, 2); }},
      {"Exchange first", [&] { borrowed.Exchange(-1, 1); }},
      {"GetObjectOfKey absent", [&] { borrowed.GetObjectOfKey(7); }},
      {"SetObjectOfKey absent borrowed", [&] { borrowed.SetObjectOfKey(7, &keep); }},
      {"SetObjectOfKey absent owned",
       [&] { static_cast<void>(owned.SetObjectOfKey(7, std::make_unique<Tracked>(3, log))); }},
  };
  for (const auto& [name, op] : ops) {
    EXPECT_THROW(op(), EVKArgumentOutOfRange) << name;
    EXPECT_EQ(KeysOf(borrowed), (std::vector<uint32_t>{1, 2})) << name;
    EXPECT_EQ(KeysOf(owned), (std::vector<uint32_t>{1, 2})) << name;
    EXPECT_EQ(borrowed.GetObjects(0), &keep) << name;
    EXPECT_EQ(owned.GetObjects(0)->Id, 1) << name;
  }
  // A failed owning write has already taken its object and releases it. The Ids 2 and 3 appear in
  // the order of the table; object 1 is still held by the list.
  EXPECT_EQ(log, (std::vector<int>{2, 3})); // only the objects the failed writes were given

  Borrowing empty(Dup::dupIgnore, Sorted::soAscending);
  // An empty list has no key to return, and since 0 is a valid key, First and Last raise instead
  // of giving a default.
  EXPECT_THROW(empty.First(), EVKArgumentOutOfRange);
  EXPECT_THROW(empty.Last(), EVKArgumentOutOfRange);
  EXPECT_THROW_MSG(empty.GetKeys(0), EVKArgumentOutOfRange, "Argument out of range");
}

TEST(ListIndexes, WritingAKeyNeitherResortsNorChecksDuplicates) {
  Borrowing list(Dup::dupError, Sorted::soAscending);
  Fill(list, {1, 5, 9});
  // The list now holds 9 twice and out of order despite its mode and dupError. Lookups that rely
  // on the order may miss entries after such a write, so keeping the order is up to the caller.
  list.SetKeys(0, 9);
  EXPECT_EQ(KeysOf(list), (std::vector<uint32_t>{9, 5, 9}));
  EXPECT_EQ(list.Items(0).Key, 9u);
}

// ---- Ownership ----------------------------------------------------------------------------

TEST(ListOwnership, AddOrUpdateReleasesTheReplacedObjectOfAnOwningList) {
  std::vector<int> log;
  {
    List list(Dup::dupIgnore, Sorted::soAscending);
    list.AddOrUpdate(5, std::make_unique<Tracked>(1, log));
    auto b = std::make_unique<Tracked>(2, log);
    // Keeps the address after ownership has moved to the list, to identify the entry's object
    // later on.
    Tracked* bView = b.get();
    list.AddOrUpdate(5, std::move(b));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetObjectOfKey(5), bView);
    EXPECT_EQ(log, std::vector<int>{1});

    // Storing the object the entry already holds must neither free it nor own it twice.
    list.AddOrUpdate(5, std::unique_ptr<Tracked>(bView));
    EXPECT_EQ(list.GetObjectOfKey(5), bView);
    EXPECT_EQ(log, std::vector<int>{1});
  }
  EXPECT_EQ(log, (std::vector<int>{1, 2})); // destroying the list releases b
}

TEST(ListOwnership, AddOnAPresentKeyOfAnOwningListReleasesTheReplacedObject) {
  // Even dupIgnore does not drop the new object: under each policy except dupError it takes the
  // place of the old one, which is released, while the entry and its index stay.
  for (Dup policy : {Dup::dupIgnore, Dup::dupAccept, Dup::dupAddOrUpdate}) {
    std::vector<int> log;
    {
      List list(policy, Sorted::soAscending);
      list.Add(5, std::make_unique<Tracked>(1, log));
      const int index = list.Add(5, std::make_unique<Tracked>(2, log));
      EXPECT_EQ(index, 0);
      EXPECT_EQ(list.Count(), 1);
      EXPECT_EQ(list.GetObjects(0)->Id, 2);
      EXPECT_EQ(log, std::vector<int>{1}) << static_cast<int>(policy);
    }
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
  }
}

TEST(ListOwnership, DupAddOrUpdateEmptiesTheEntryButKeepsTheObjectStoredAgain) {
  std::vector<int> log;
  List list(Dup::dupAddOrUpdate, Sorted::soDescending);
  list.Add(5, std::make_unique<Tracked>(1, log));
  list.Add(3, std::make_unique<Tracked>(3, log));

  // Under dupAddOrUpdate an add without an object clears the entry and frees what it held. Under
  // dupIgnore the same call leaves the object in place, as the first notification test relies on.
  EXPECT_EQ(list.Add(5), 0);
  EXPECT_EQ(list.GetObjects(0), nullptr);
  EXPECT_EQ(log, std::vector<int>{1});

  auto obj = std::make_unique<Tracked>(2, log);
  Tracked* view = obj.get();
  list.Add(5, std::move(obj));
  // The list already owns this object. It has to notice that the pointers are equal before it
  // empties the entry, or it would free the object and then store a dangling pointer.
  list.Add(5, std::unique_ptr<Tracked>(view)); // the same object again
  EXPECT_EQ(list.GetObjects(0), view);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(log, std::vector<int>{1});
}

TEST(ListOwnership, NonOwningListNeverReleasesAnObject) {
  std::vector<int> log;
  // Objects on the stack: a delete from the list would be invalid and would also leave an Id in
  // the log while the list is in use.
  Tracked a(1, log), b(2, log), c(3, log);
  {
    Borrowing list(Dup::dupAddOrUpdate, Sorted::soAscending);
    list.Add(1, &a);
    list.AddOrUpdate(1, &b); // replaces a
    list.Add(1, &c);         // dupAddOrUpdate empties the entry, then stores c
    list.Add(2, &a);
    // Index 1 is the entry with key 2, whereas the next call addresses key 1 by its value.
    list.SetObjects(1, &b);
    list.SetObjectOfKey(1, &a);
    EXPECT_EQ(list.GetObjectOfKey(1), &a);
    EXPECT_EQ(list.GetObjectOfKey(2), &b);
    list.Add(1);
    EXPECT_EQ(list.GetObjects(0), nullptr);
    list.Add(3, &c);
    EXPECT_EQ(list.Remove(3), 2);
    // The entry with key 1 was emptied above, so there is no object to hand out. Key 2 remains and
    // is removed by the Delete that follows.
    auto extracted = list.Extract(0);
    EXPECT_EQ(extracted.Object, nullptr);
    list.Delete(0);
    list.Add(4, &c);
    list.Add(5, &b);
    list.Clear();
    // Left in the list on purpose, so that the destructor also runs over an entry with a borrowed
    // object.
    list.Add(6, &a);
  }
  EXPECT_TRUE(log.empty()); // ASan would also report freeing these stack objects
}

TEST(ListOwnership, OwningSetObjectsHandsThePreviousObjectBack) {
  std::vector<int> log;
  List list(Dup::dupIgnore, Sorted::soAscending);
  list.Add(4, std::make_unique<Tracked>(1, log));

  // The replaced object goes to the caller, who owns it from then on. A caller that drops the
  // result frees the object.
  std::unique_ptr<Tracked> previous = list.SetObjects(0, std::make_unique<Tracked>(2, log));
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(previous->Id, 1);
  previous = list.SetObjectOfKey(4, std::make_unique<Tracked>(3, log));
  EXPECT_EQ(previous->Id, 2);
  EXPECT_EQ(log, std::vector<int>{1}); // reassigning our pointer freed 1, the list freed none

  // Storing the object the entry holds gives nothing back and keeps it alive.
  Tracked* current = list.GetObjects(0);
  // Returning the object as well would leave two owners for it, the list and the caller, and so a
  // double delete. The null result tells the caller that nothing changed hands.
  EXPECT_EQ(list.SetObjects(0, std::unique_ptr<Tracked>(current)), nullptr);
  EXPECT_EQ(list.GetObjects(0), current);

  // An empty pointer takes the object out while the entry and its key stay.
  std::unique_ptr<Tracked> last = list.SetObjects(0, std::unique_ptr<Tracked>());
  EXPECT_EQ(last.get(), current);
  EXPECT_EQ(list.GetObjects(0), nullptr);
  EXPECT_EQ(log, std::vector<int>{1});
}

// An object of the other family does not compile: an owning list takes no borrowed pointer it
// would delete, a borrowing list no owned object it would lose. Each case of the old run-time
// refusal, checked by the compiler.
template <class TList, class TObject>
concept AddsObject = requires(TList& aList, TObject aObject) {
  // The call is only checked for validity and does not run. The list must refuse a wrong type in
  // the method's signature: an error inside its body would stop the compilation instead of making
  // the concept false.
  aList.Add(1, std::move(aObject));
};
template <class TList, class TObject>
concept UpdatesObject = requires(TList& aList, TObject aObject) {
  aList.AddOrUpdate(1, std::move(aObject));
};
template <class TList, class TObject>
concept SetsObject = requires(TList& aList, TObject aObject) {
  aList.SetObjects(0, std::move(aObject));
};
template <class TList, class TObject>
concept SetsObjectOfKey = requires(TList& aList, TObject aObject) {
  aList.SetObjectOfKey(1, std::move(aObject));
};
using Owned = std::unique_ptr<Tracked>;
using Plain = Tracked*;
static_assert(AddsObject<List, Owned> && !AddsObject<List, Plain>);
static_assert(UpdatesObject<List, Owned> && !UpdatesObject<List, Plain>);
static_assert(SetsObject<List, Owned> && !SetsObject<List, Plain>);
static_assert(SetsObjectOfKey<List, Owned> && !SetsObjectOfKey<List, Plain>);
// The mirror image of the four lines above: a borrowing list accepts the plain pointer and refuses
// the unique_ptr.
static_assert(AddsObject<Borrowing, Plain> && !AddsObject<Borrowing, Owned>);
static_assert(UpdatesObject<Borrowing, Plain> && !UpdatesObject<Borrowing, Owned>);
static_assert(SetsObject<Borrowing, Plain> && !SetsObject<Borrowing, Owned>);
static_assert(SetsObjectOfKey<Borrowing, Plain> && !SetsObjectOfKey<Borrowing, Owned>);
// Ownership is a property of the list type and is known at compile time, so no call can switch it
// at run time.
static_assert(List::OwnsObjects() && !Borrowing::OwnsObjects());

// ---- Removal and notifications ------------------------------------------------------------

TEST(ListNotify, AddsAndRemovalsAreReportedAfterTheChangeAndBeforeTheRelease) {
  std::vector<int> log;
  std::vector<std::string> seen;
  List list(Dup::dupIgnore, Sorted::soAscending);
  list.SetOnChange([&](List& aList, int64_t aKey, Action aAction) {
    // The handler sees the list already changed and, for a removal, the object still alive.
    seen.push_back(std::to_string(aKey) + (aAction == Action::Added ? "+" : "-") + " count " +
                   std::to_string(aList.Count()) + " freed " + std::to_string(log.size()));
  });
  list.Add(8, std::make_unique<Tracked>(1, log));
  // The object stored under 8 survives this call, as the freed count of 0 in the next notification
  // shows.
  list.Add(8); // dupIgnore: no new entry, no notification
  list.Add(3);

  // Remove returns the position the entry had, 1 because 3 sorts before 8. The second call finds
  // nothing, returns -1 and sends no notification.
  EXPECT_EQ(list.Remove(8), 1);
  EXPECT_EQ(list.Remove(8), -1);
  EXPECT_EQ(log, std::vector<int>{1});
  EXPECT_EQ(seen, (std::vector<std::string>{"8+ count 1 freed 0", "3+ count 2 freed 0",
                                            "8- count 1 freed 0"}));
}

TEST(ListNotify, ExtractHandsTheObjectBackAfterRemovedAndExtracted) {
  std::vector<int> log;
  Recorder rec;
  List list(Dup::dupIgnore, Sorted::soAscending);
  list.Add(2, std::make_unique<Tracked>(2, log));
  list.Add(kMax, std::make_unique<Tracked>(9, log));
  list.Add(5, std::make_unique<Tracked>(5, log));
  rec.Attach(list);

  // Extract by index reports 1 for success, not the index or the key; only ExtractKey puts the key
  // in Result. The position is 1 here because the order is 2, 5, kMax.
  TVKExtracted<Tracked> byIndex = list.Extract(1);
  EXPECT_EQ(byIndex.Result, 1);
  ASSERT_NE(byIndex.Object, nullptr);
  EXPECT_EQ(byIndex.Object->Id, 5);
  EXPECT_EQ(KeysOf(list), (std::vector<uint32_t>{2, kMax}));

  TVKExtracted<Tracked> byKey = list.ExtractKey(kMax);
  // The result has 64 bits so that the largest key comes back positive; in a 32-bit int it would
  // turn into -1.
  EXPECT_EQ(byKey.Result, static_cast<int64_t>(kMax)); // the key, not truncated
  ASSERT_NE(byKey.Object, nullptr);
  EXPECT_EQ(byKey.Object->Id, 9);

  EXPECT_EQ(rec.Events, (std::vector<Event>{{5, Action::Removed},
                                            {5, Action::Extracted},
                                            {kMax, Action::Removed},
                                            {kMax, Action::Extracted}}));
  EXPECT_TRUE(log.empty());

  rec.Events.clear();
  // Extract treats -1 as nothing found and returns an empty result, while an index equal to Count
  // raises.
  TVKExtracted<Tracked> none = list.Extract(-1);
  EXPECT_EQ(none.Result, 0);
  EXPECT_EQ(none.Object, nullptr);
  TVKExtracted<Tracked> absent = list.ExtractKey(77);
  EXPECT_EQ(absent.Result, 0);
  EXPECT_EQ(absent.Object, nullptr);
  EXPECT_EQ(KeysOf(list), std::vector<uint32_t>{2});
  EXPECT_TRUE(rec.Events.empty());
  EXPECT_TRUE(log.empty());
}

TEST(ListNotify, ClearAndDestructionRemoveEveryEntryFromTheLast) {
  std::vector<int> log;
  std::vector<Event> events;
  {
    List list(Dup::dupIgnore, Sorted::soNone);
    list.Add(1, std::make_unique<Tracked>(1, log));
    list.Add(2, std::make_unique<Tracked>(2, log));
    list.Add(3, std::make_unique<Tracked>(3, log));
    list.SetOnChange([&](List&, int64_t aKey, Action aAction) {
      events.push_back({aKey, aAction});
    });
    // Removes key 2 and leaves 1, 3. Clear then works from the end, releasing 3 before 1, which
    // gives the log 2, 3, 1.
    list.Delete(1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(log, (std::vector<int>{2, 3, 1}));
    // Stays in the list until the block ends, to show that destruction notifies the handler and
    // releases the object just as Clear does.
    list.Add(4, std::make_unique<Tracked>(4, log));
  }
  EXPECT_EQ(log, (std::vector<int>{2, 3, 1, 4}));
  EXPECT_EQ(events, (std::vector<Event>{{2, Action::Removed},
                                        {3, Action::Removed},
                                        {1, Action::Removed},
                                        {4, Action::Added},
                                        {4, Action::Removed}}));
}

TEST(ListNotify, HandlerMayReplaceItselfWhileRunning) {
  int calls = 0;
  Borrowing list(Dup::dupIgnore, Sorted::soNone);
  std::string big(200, 'x'); // a capture large enough to live on the heap
  list.SetOnChange([&calls, big](Borrowing& aList, int64_t, Action) {
    aList.SetOnChange(nullptr); // destroys the stored function during its own call
    // Reads the captured string after the stored function has been replaced. This works only if
    // the list keeps the running function alive until it returns, for instance by calling a copy.
    calls += static_cast<int>(big.size());
  });
  list.Add(1);
  list.Add(2);
  // One call adds 200, the length of the string. The second Add finds no handler; had it still
  // been set, the sum would be 400.
  EXPECT_EQ(calls, 200);
  EXPECT_FALSE(list.GetOnChange());
}

// ---- Assign -------------------------------------------------------------------------------

TEST(ListAssign, CopiesKeysModeAndHandlerButNoObjectsNorOwnership) {
  std::vector<int> log;
  std::vector<Event> sourceEvents;
  Recorder targetRec;
  Tracked kept(7, log);
  Tracked eleven(11, log), nineteen(19, log);
  Borrowing source(Dup::dupError, Sorted::soDescending);
  source.Add(1, &eleven);
  source.Add(9, &nineteen);
  // Set after the source was filled, so whatever it records comes from the target once the handler
  // has been copied.
  source.SetOnChange([&](Borrowing&, int64_t aKey, Action aAction) {
    sourceEvents.push_back({aKey, aAction});
  });

  Borrowing target(Dup::dupAccept, Sorted::soNone);
  target.Add(4, &kept);
  target.Add(3);
  targetRec.Attach(target);

  // The order of steps inside Assign shows in the events. The target's 4, 3 are first removed from
  // the end through its own handler, then policy, mode and handler are taken over, and 9 and 1 are
  // added through the copied handler.
  target.Assign(source);

  EXPECT_EQ(KeysOf(target), (std::vector<uint32_t>{9, 1}));
  EXPECT_EQ(target.GetObjects(0), nullptr);
  EXPECT_EQ(target.GetObjects(1), nullptr);
  EXPECT_EQ(target.GetSorted(), Sorted::soDescending);
  EXPECT_EQ(target.GetDuplicates(), Dup::dupError);
  EXPECT_FALSE(target.OwnsObjects());
  // Removals went to the old handler, additions to the copied one.
  EXPECT_EQ(targetRec.Events, (std::vector<Event>{{3, Action::Removed}, {4, Action::Removed}}));
  EXPECT_EQ(sourceEvents, (std::vector<Event>{{9, Action::Added}, {1, Action::Added}}));
  EXPECT_THROW(target.Add(9), EVKListError); // the copied policy is in force
  EXPECT_TRUE(log.empty());                  // a non-owning target releases nothing

  // Emptying the target before copying would lose the keys here, since source and target are the
  // same list.
  target.Assign(target);
  EXPECT_EQ(KeysOf(target), (std::vector<uint32_t>{9, 1}));
}

TEST(ListAssign, OwningTargetReleasesItsObjectsAndKeepsOwning) {
  std::vector<int> log;
  Borrowing source(Dup::dupIgnore, Sorted::soNone);
  // Unsorted, so the repeated 5 is stored, something the sorted target could not have reached
  // through Add.
  Fill(source, {5, 5, 2});
  List target(Dup::dupIgnore, Sorted::soAscending);
  target.Add(1, std::make_unique<Tracked>(1, log));

  // The source borrows and the target owns: Assign works across the two list types because only
  // keys and settings are copied, no objects.
  target.Assign(source);
  EXPECT_EQ(log, std::vector<int>{1});
  EXPECT_EQ(KeysOf(target), (std::vector<uint32_t>{5, 5, 2})); // duplicates and order kept
  EXPECT_TRUE(target.OwnsObjects());
  // The copied mode is soNone, so key 2 is appended at index 3 although index 2 already holds that
  // key. Had the target stayed ascending, no plain append would have taken place.
  target.Add(2, std::make_unique<Tracked>(2, log));
  EXPECT_EQ(target.GetObjects(3)->Id, 2);
}

} // namespace
} // namespace vk
