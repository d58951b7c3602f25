// TVKList: an ordered list of entries, each a 32-bit unsigned key with an optional object.
//
// The list keeps its entries either in insertion order (soNone) or sorted by key (soAscending,
// soDescending, compared unsigned). A sorted list finds keys by binary search and applies its
// duplicate policy when a key is added twice.
//
// Ownership is part of the list's type: TVKList<T> (TVKOwnership::Owning) takes its objects as
// std::unique_ptr<T> and releases them when their entries go away; TVKList<T,
// TVKOwnership::Borrowing> takes plain T* references and never releases anything. Handing an
// object of the other family does not compile, so a caller can never give a borrowed object to a
// list that would delete it, nor lose an owned one in a list that would not.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "value/vkErrors.h"

namespace vk {

// Whether a list owns the objects of its entries.
enum class TVKOwnership { Owning, Borrowing };

// What the policy of a sorted list does when a key is added that is already present.
enum class TVKDuplicates { dupIgnore, dupAccept, dupError, dupAddOrUpdate };

// Order the list keeps its entries in.
enum class TVKListSorted { soNone, soAscending, soDescending };

// What happened to the entry reported to the change handler.
enum class TVKListAction { Added, Removed, Extracted };

// One entry of the list. Value is a view: whether the list owns it depends on the list.
template <class T> struct TVKListItem {
  uint32_t Key = 0;
  T* Value = nullptr;
};

// Outcome of Extract/ExtractKey: the integer the operation returns and, for an owning list, the
// object taken out of the list (the caller owns it now). A non-owning list leaves Object empty.
template <class T> struct TVKExtracted {
  int64_t Result = 0;
  std::unique_ptr<T> Object;
};

template <class T, TVKOwnership AOwnership = TVKOwnership::Owning> class TVKList {
  static constexpr bool kOwns = AOwnership == TVKOwnership::Owning;

public:
  using TVKListItemType = TVKListItem<T>;
  using TVKListChange = std::function<void(TVKList&, int64_t aKey, TVKListAction)>;

  TVKList(TVKDuplicates aDuplicates, TVKListSorted aSorted)
      : fDuplicates(aDuplicates), fSorted(aSorted) {}

  // Entries may own their objects and the change handler receives the list itself, so a list is
  // neither copied nor moved; use Assign to copy keys.
  TVKList(const TVKList&) = delete;
  TVKList& operator=(const TVKList&) = delete;

  // Every remaining entry is removed with a removal notification.
  ~TVKList() { Clear(); }

  // ---- Properties ---------------------------------------------------------------------------

  int Count() const { return static_cast<int>(fItems.size()); }
  static constexpr bool OwnsObjects() { return kOwns; }

  const TVKListChange& GetOnChange() const { return fOnChange; }
  void SetOnChange(TVKListChange aOnChange) { fOnChange = std::move(aOnChange); }

  TVKDuplicates GetDuplicates() const { return fDuplicates; }
  void SetDuplicates(TVKDuplicates aValue) { fDuplicates = aValue; }

  TVKListSorted GetSorted() const { return fSorted; }
  // Switching to a sorted mode sorts the entries first; switching to soNone keeps their order.
  void SetSorted(TVKListSorted aValue) {
    if (aValue == fSorted) return;
    if (aValue != TVKListSorted::soNone) DefaultSort(aValue == TVKListSorted::soAscending);
    fSorted = aValue;
  }

  uint32_t GetKeys(int aIndex) const { return fItems[CheckIndex(aIndex)].Item.Key; }
  // Changes only the key: the entry is not moved and no duplicate check is made.
  void SetKeys(int aIndex, uint32_t aKey) { fItems[CheckIndex(aIndex)].Item.Key = aKey; }

  T* GetObjects(int aIndex) const { return fItems[CheckIndex(aIndex)].Item.Value; }

  // Non-owning list: replaces the reference.
  void SetObjects(int aIndex, T* aObject) requires(!kOwns) {
    fItems[CheckIndex(aIndex)].Item.Value = aObject;
  }

  // Owning list: stores aObject and hands the previous object back to the caller instead of
  // releasing it. Storing the object the entry already holds returns nothing.
  [[nodiscard]] std::unique_ptr<T> SetObjects(int aIndex,
                                              std::unique_ptr<T> aObject) requires kOwns {
    return Swap(fItems[CheckIndex(aIndex)], std::move(aObject));
  }

  // The object of the entry IndexOf(aKey) finds; an absent key raises "Argument out of range".
  T* GetObjectOfKey(uint32_t aKey) const { return GetObjects(IndexOf(aKey)); }
  void SetObjectOfKey(uint32_t aKey, T* aObject) requires(!kOwns) {
    SetObjects(IndexOf(aKey), aObject);
  }
  [[nodiscard]] std::unique_ptr<T> SetObjectOfKey(uint32_t aKey,
                                                  std::unique_ptr<T> aObject) requires kOwns {
    return SetObjects(IndexOf(aKey), std::move(aObject));
  }

  const TVKListItemType& Items(int aIndex) const { return fItems[CheckIndex(aIndex)].Item; }

  uint32_t First() const { return GetKeys(0); }
  uint32_t Last() const { return GetKeys(Count() - 1); }

  // ---- Adding -------------------------------------------------------------------------------

  // Adds an entry with no object, or finds the entry a sorted list already holds for aKey;
  // returns its index. An unsorted list always appends. On a sorted list a present key is handled
  // by the duplicate policy:
  //   dupIgnore      - returns the entry found.
  //   dupError       - raises "VKList does not allow duplicates".
  //   dupAddOrUpdate - empties the entry found (an owning list releases its object).
  //   dupAccept      - returns the entry found as well; no second entry is inserted.
  int Add(uint32_t aKey) { return AddKey(aKey, nullptr); }

  // Add(aKey), then stores aObject in that entry. When the entry already held another object,
  // a non-owning list just drops the reference; an owning list releases that object, since the
  // list was its only owner and nothing else could free it.
  int Add(uint32_t aKey, T* aObject) requires(!kOwns) {
    const int index = AddKey(aKey, aObject);
    fItems[CheckIndex(index)].Item.Value = aObject; // the handler may have removed entries
    return index;
  }
  int Add(uint32_t aKey, std::unique_ptr<T> aObject) requires kOwns {
    const int index = AddKey(aKey, aObject.get());
    // CheckIndex: the change handler may have removed entries. The replaced object, if any, is
    // released here.
    Swap(fItems[CheckIndex(index)], std::move(aObject));
    return index;
  }

  // Adds aKey with aObject when the key is absent; otherwise stores aObject in the entry found.
  // Only an owning list releases the object replaced, and never when it is aObject itself.
  void AddOrUpdate(uint32_t aKey, T* aObject) requires(!kOwns) {
    const int index = IndexOf(aKey);
    if (index < 0) {
      Add(aKey, aObject);
      return;
    }
    fItems[index].Item.Value = aObject;
  }
  void AddOrUpdate(uint32_t aKey, std::unique_ptr<T> aObject) requires kOwns {
    const int index = IndexOf(aKey);
    if (index < 0) {
      Add(aKey, std::move(aObject));
      return;
    }
    Swap(fItems[index], std::move(aObject)); // the replaced object, if any, is released here
  }

  // Owning list: adds one entry per element of aEntries. A sorted list requires keys that are new
  // to the list and distinct from each other (EVKListError "VKList does not allow duplicates"
  // otherwise, raised before anything changes, whatever the duplicate policy), sorts the new
  // entries and merges them in: adding m entries to n costs O(m log m + n) instead of the
  // O(m * n) of adding them one by one. An unsorted list appends them in their order, as Add
  // does. Each entry is notified as added, in the order of aEntries.
  void AddNew(std::vector<std::pair<uint32_t, std::unique_ptr<T>>> aEntries) requires kOwns {
    std::vector<Slot> added;
    added.reserve(aEntries.size());
    for (auto& [key, object] : aEntries) {
      T* view = object.get();
      added.push_back(Slot{TVKListItemType{key, view}, std::move(object)});
    }
    if (fSorted != TVKListSorted::soNone) {
      const auto before = [this](const Slot& a, const Slot& b) { return Before(a, b); };
      std::stable_sort(added.begin(), added.end(), before);
      for (std::size_t i = 0; i < added.size(); ++i) {
        int index = 0;
        if ((i > 0 && added[i - 1].Item.Key == added[i].Item.Key) || Find(added[i].Item.Key, index))
          throw EVKListError("VKList does not allow duplicates");
      }
    }
    std::vector<uint32_t> keys;
    keys.reserve(aEntries.size());
    for (const auto& entry : aEntries) keys.push_back(entry.first);
    if (fSorted == TVKListSorted::soNone) {
      std::move(added.begin(), added.end(), std::back_inserter(fItems));
    } else {
      std::vector<Slot> merged;
      merged.reserve(fItems.size() + added.size());
      std::merge(std::make_move_iterator(fItems.begin()), std::make_move_iterator(fItems.end()),
                 std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
                 std::back_inserter(merged),
                 [this](const Slot& a, const Slot& b) { return Before(a, b); });
      fItems = std::move(merged);
    }
    for (uint32_t key : keys) Notify(key, TVKListAction::Added);
  }

  // Sorted list: Add(aKey), aIndex is ignored. Unsorted list: inserts an entry with no object at
  // aIndex (0 ... Count).
  void Insert(int aIndex, uint32_t aKey) {
    if (fSorted != TVKListSorted::soNone) {
      Add(aKey);
      return;
    }
    if (aIndex < 0 || aIndex > Count()) throw EVKArgumentOutOfRange();
    InsertItem(aIndex, aKey);
  }

  // Replaces the entries with those of aSource: every entry is removed (with notifications), the
  // duplicate policy and sort mode are copied, and the change handler when aSource is of the same
  // kind (a handler receives its list, so one of the other kind could not be called), then one
  // entry with no object is appended for each entry of aSource, in its order. The list keeps its
  // own ownership. Assigning a list to itself changes nothing.
  template <TVKOwnership ASourceOwnership>
  void Assign(const TVKList<T, ASourceOwnership>& aSource) {
    if constexpr (ASourceOwnership == AOwnership) {
      if (&aSource == this) return;
    }
    Clear();
    if constexpr (ASourceOwnership == AOwnership) fOnChange = aSource.GetOnChange();
    fDuplicates = aSource.GetDuplicates();
    fSorted = aSource.GetSorted();
    fItems.reserve(std::size_t(aSource.Count()));
    for (int i = 0; i < aSource.Count(); ++i) InsertItem(Count(), aSource.GetKeys(i));
  }

  // ---- Searching ----------------------------------------------------------------------------

  // Binary search over the keys. Returns whether aKey is present; aIndex receives the entry found
  // (with dupAccept the first entry holding aKey) or, when absent, the insertion point. On an
  // unsorted list the answer only holds when the keys happen to be ascending.
  bool Find(uint32_t aKey, int& aIndex) const {
    int lo = 0;
    int hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const uint32_t key = fItems[mid].Item.Key;
      int c = key < aKey ? -1 : (key > aKey ? 1 : 0);
      if (fSorted == TVKListSorted::soDescending) c = -c;
      if (c < 0) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
        if (c == 0) {
          found = true;
          if (fDuplicates != TVKDuplicates::dupAccept) lo = mid; // ends the loop
        }
      }
    }
    aIndex = lo;
    return found;
  }

  // Unsorted list: first entry holding aKey; sorted list: the entry Find reports. -1 when absent.
  int IndexOf(uint32_t aKey) const {
    if (fSorted == TVKListSorted::soNone) {
      for (int i = 0; i < Count(); ++i)
        if (fItems[i].Item.Key == aKey) return i;
      return -1;
    }
    int index = 0;
    return Find(aKey, index) ? index : -1;
  }

  // Looks aKey up with Find whatever the sort mode.
  bool TryGetValue(uint32_t aKey, T*& aValue) const {
    int index = 0;
    if (Find(aKey, index)) {
      aValue = fItems[index].Item.Value;
      return true;
    }
    aValue = nullptr;
    return false;
  }

  // Whether some entry holds exactly aObject (identity, not equality).
  bool ContainsObject(const T* aObject) const {
    return std::any_of(fItems.begin(), fItems.end(),
                       [aObject](const Slot& slot) { return slot.Item.Value == aObject; });
  }

  // ---- Removing -----------------------------------------------------------------------------

  // Removes the entry at aIndex; an owning list releases its object after the notification.
  void Delete(int aIndex) {
    CheckIndex(aIndex);
    Slot removed = TakeItem(aIndex);
    Notify(removed.Item.Key, TVKListAction::Removed);
  } // removed.Owned goes out of scope here, even when the handler throws

  // Removes the entries from the last to the first, each with a removal notification.
  void Clear() {
    while (!fItems.empty()) Delete(Count() - 1);
  }

  // Removes the first entry IndexOf finds for aKey; returns its index, or -1 when absent.
  int Remove(uint32_t aKey) {
    const int index = IndexOf(aKey);
    if (index >= 0) Delete(index);
    return index;
  }

  // Takes the entry at aIndex out of the list without releasing its object: notifies Removed,
  // then Extracted. A negative index changes nothing and gives Result 0.
  [[nodiscard]] TVKExtracted<T> Extract(int aIndex) {
    if (aIndex < 0) return {};
    CheckIndex(aIndex);
    return ExtractAt(aIndex, aIndex);
  }

  // Extract on the entry IndexOf finds for aKey; Result is the key, or 0 when absent.
  [[nodiscard]] TVKExtracted<T> ExtractKey(uint32_t aKey) {
    const int index = IndexOf(aKey);
    if (index < 0) return {};
    return ExtractAt(index, aKey);
  }

  // ---- Reordering ---------------------------------------------------------------------------

  // Moves the entry at aCurIndex so that it ends up at aNewIndex; no notification.
  void Move(int aCurIndex, int aNewIndex) {
    if (fSorted != TVKListSorted::soNone)
      throw EVKListError("Sorted VKList does not allow moving items");
    CheckIndex(aCurIndex);
    CheckIndex(aNewIndex);
    const auto cur = fItems.begin() + aCurIndex;
    const auto dest = fItems.begin() + aNewIndex;
    if (aCurIndex < aNewIndex)
      std::rotate(cur, cur + 1, dest + 1);
    else if (aCurIndex > aNewIndex)
      std::rotate(dest, cur, cur + 1);
  }

  // Swaps two entries; no notification.
  void Exchange(int aIndex1, int aIndex2) {
    if (fSorted != TVKListSorted::soNone)
      throw EVKListError("Sorted VKList does not allow exchanging items");
    CheckIndex(aIndex1);
    CheckIndex(aIndex2);
    std::swap(fItems[aIndex1], fItems[aIndex2]);
  }

  // Sorts the entries by key (unsigned), ascending when aAsc else descending. Entries with equal
  // keys keep their relative order. The sort mode is not changed.
  void DefaultSort(bool aAsc) {
    std::stable_sort(fItems.begin(), fItems.end(), [aAsc](const Slot& a, const Slot& b) {
      return aAsc ? a.Item.Key < b.Item.Key : a.Item.Key > b.Item.Key;
    });
  }

private:
  // Owned is set only in an owning list, and then Item.Value == Owned.get().
  struct Slot {
    TVKListItemType Item;
    std::unique_ptr<T> Owned;
  };

  std::vector<Slot> fItems;
  TVKListChange fOnChange;
  TVKDuplicates fDuplicates;
  TVKListSorted fSorted;

  // Whether a comes before b in the sort order (only for a sorted list).
  bool Before(const Slot& a, const Slot& b) const {
    return fSorted == TVKListSorted::soDescending ? a.Item.Key > b.Item.Key
                                                  : a.Item.Key < b.Item.Key;
  }

  int CheckIndex(int aIndex) const {
    if (aIndex < 0 || aIndex >= Count()) throw EVKArgumentOutOfRange();
    return aIndex;
  }

  // Calls the change handler through a copy, so a handler that replaces or clears itself does
  // not destroy the function while it runs.
  void Notify(uint32_t aKey, TVKListAction aAction) {
    if (!fOnChange) return;
    const TVKListChange handler = fOnChange;
    handler(*this, aKey, aAction);
  }

  // Stores aObject in an owning entry and returns the object it held. When aObject is the object
  // already held, the second owner is dropped so the object is neither freed nor owned twice.
  static std::unique_ptr<T> Swap(Slot& aSlot, std::unique_ptr<T> aObject) {
    if (aObject && aObject.get() == aSlot.Owned.get()) {
      static_cast<void>(aObject.release());
      return nullptr;
    }
    std::unique_ptr<T> previous = std::move(aSlot.Owned);
    aSlot.Owned = std::move(aObject);
    aSlot.Item.Value = aSlot.Owned.get();
    return previous;
  }

  void InsertItem(int aIndex, uint32_t aKey) {
    fItems.insert(fItems.begin() + aIndex, Slot{TVKListItemType{aKey, nullptr}, nullptr});
    Notify(aKey, TVKListAction::Added);
  }

  Slot TakeItem(int aIndex) {
    Slot taken = std::move(fItems[aIndex]);
    fItems.erase(fItems.begin() + aIndex);
    return taken;
  }

  TVKExtracted<T> ExtractAt(int aIndex, int64_t aResult) {
    Slot taken = TakeItem(aIndex);
    Notify(taken.Item.Key, TVKListAction::Removed);
    Notify(taken.Item.Key, TVKListAction::Extracted);
    return {aResult, std::move(taken.Owned)};
  }

  // Add(aKey). Under dupAddOrUpdate the entry found is emptied; its object is released only by an
  // owning list and only when it is not aKeep, the object about to be stored in the entry again.
  int AddKey(uint32_t aKey, const T* aKeep) {
    if (fSorted == TVKListSorted::soNone) {
      const int last = Count();
      InsertItem(last, aKey);
      return last;
    }
    int index = 0;
    if (Find(aKey, index)) {
      switch (fDuplicates) {
      case TVKDuplicates::dupIgnore:
      case TVKDuplicates::dupAccept:
        return index;
      case TVKDuplicates::dupError:
        throw EVKListError("VKList does not allow duplicates");
      case TVKDuplicates::dupAddOrUpdate: {
        Slot& slot = fItems[index];
        if (slot.Owned && slot.Owned.get() == aKeep)
          static_cast<void>(slot.Owned.release()); // the caller's unique_ptr owns it again
        slot.Owned.reset();
        slot.Item.Value = nullptr;
        return index;
      }
      }
    }
    index = std::clamp(index, 0, Count());
    InsertItem(index, aKey);
    return index;
  }
};

} // namespace vk
