// HL7 structure definitions and the process-wide registry that files them.
//
// A definition names one structure of one HL7 version (and optional vendor), its kind letter
// ("M" message structure, "G" group, "S" segment, "F" field, "C" composite, "B" base type) and
// its ordered items. The registry finds definitions by (name, version, vendor), creates the node
// class that fits a definition, and fills a node with one child per item.
#pragma once

#include "engine/VKHL7Nodes.h"
#include "value/vkClasses.h"
#include "value/vkObject.h"

#include <iosfwd>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

class TVKHL7Definition;
class TVKTypedComposite;

// What an item of a definition says about one child, read once from the item object so that
// building nodes needs no lookups by name. The strings live as long as the definition; nodes
// refer to `Name` instead of copying it.
struct TVKHL7ItemInfo {
  std::string Name;
  std::string TypeName;
  std::string Version;
  std::string Vendor;
  int32_t Min = 0;
  int32_t Max = 1;
  bool IsVaries = false;                    // the type name is "VARIES"
  TVKHL7Definition* ResolvedType = nullptr; // cached registry lookup
  bool Repeats() const { return Max == -1; }
};

// Whether the item holds segments with id AId: a segment item named by the id, or one whose
// segment type has that id (ADT^A17 keeps its second PID in the item PID_9 of type PID).
// Resolves and caches the item's type.
bool ItemTakesSegment(TVKHL7ItemInfo& AItem, std::string_view AId);

// The items of a definition in order. An entry never moves once added, since nodes keep views of
// its name, and is reached by index in constant time (a deque of entries this size would index
// through one block per entry).
class TVKHL7ItemInfos {
  using TEntries = std::vector<std::unique_ptr<TVKHL7ItemInfo>>;

public:
  template <class TEntry, class TBase> class TIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = TVKHL7ItemInfo;
    using difference_type = std::ptrdiff_t;
    using pointer = TEntry*;
    using reference = TEntry&;
    TIterator() = default;
    explicit TIterator(TBase AAt) : FAt(AAt) {}
    TEntry& operator*() const { return **FAt; }
    TEntry* operator->() const { return FAt->get(); }
    TIterator& operator++() {
      ++FAt;
      return *this;
    }
    TIterator operator++(int) { return TIterator(FAt++); }
    bool operator==(const TIterator& AOther) const { return FAt == AOther.FAt; }

  private:
    TBase FAt{};
  };
  using iterator = TIterator<TVKHL7ItemInfo, TEntries::iterator>;
  using const_iterator = TIterator<const TVKHL7ItemInfo, TEntries::const_iterator>;

  std::size_t size() const { return FEntries.size(); }
  bool empty() const { return FEntries.empty(); }
  TVKHL7ItemInfo& operator[](std::size_t AIndex) { return *FEntries[AIndex]; }
  const TVKHL7ItemInfo& operator[](std::size_t AIndex) const { return *FEntries[AIndex]; }
  TVKHL7ItemInfo& front() { return *FEntries.front(); }
  TVKHL7ItemInfo& back() { return *FEntries.back(); }
  void push_back(TVKHL7ItemInfo AInfo) {
    FEntries.push_back(std::make_unique<TVKHL7ItemInfo>(std::move(AInfo)));
  }
  // Puts AInfo in place of the entry at AIndex. The old entry is kept until the list goes, since
  // nodes built from it still view its name.
  void Replace(std::size_t AIndex, TVKHL7ItemInfo AInfo) {
    FRetired.push_back(std::move(FEntries[AIndex]));
    FEntries[AIndex] = std::make_unique<TVKHL7ItemInfo>(std::move(AInfo));
  }
  iterator begin() { return iterator(FEntries.begin()); }
  iterator end() { return iterator(FEntries.end()); }
  const_iterator begin() const { return const_iterator(FEntries.begin()); }
  const_iterator end() const { return const_iterator(FEntries.end()); }

private:
  TEntries FEntries;
  TEntries FRetired;
};

// The normalised data type of a base definition, cached from its "datatype" key.
enum class TVKHL7BaseKind : uint8_t { Unknown, String, Integer, Varies };

class TVKHL7Definition : public TVKType {
public:
  // An empty definition: no keys, no items, no kind letter.
  TVKHL7Definition() { SetLayerKind(static_cast<uint8_t>(TVKHL7Kind::Definition)); }
  // Raises "Invalid Definition." for an empty name or version and "Invalid Definition Type." for
  // a kind letter other than B, C, F, G, M, S.
  TVKHL7Definition(std::string_view ADefName, std::string_view AVersion, std::string_view AVendor,
                   char ADefType);

  std::string GetVersion() { return GetString("version"); }
  // Stores the version with every "." removed.
  void SetVersion(std::string_view AValue);
  std::string GetVendor() { return GetString("vendor"); }
  void SetVendor(std::string_view AValue) { SetString("vendor", AValue); }
  char GetDefType() const { return FDefType; }
  void SetDefType(char AValue) { FDefType = AValue; }

  // Appends one item: name, type name, this definition's current version, vendor, min, max.
  void Add(std::string_view AName, std::string_view ATypeName, int32_t AMin, int32_t AMax,
           std::string_view AVendor = {});
  // A copy with name, version, vendor and the items' names, type names and cardinalities; no
  // kind letter, no data type. The caller owns it; it is not filed.
  [[nodiscard]] std::unique_ptr<TVKHL7Definition> Clone();

  // Fast views of the keys (the first pair of each name, as reads find it).
  std::string_view NameView() const { return KeyText("name"); }
  std::string_view VersionView() const { return KeyText("version"); }
  std::string_view VendorView() const { return KeyText("vendor"); }

  // The items as the registry reads them, in item order. The registry caches each item's
  // resolved definition in its entry.
  TVKHL7ItemInfos& ItemInfos() {
    if (FItemInfos.size() < std::size_t(GetItems().Count())) SyncItemInfos();
    if (FItemEditsSeen != DefinitionItemEdits()) RefreshItemInfos();
    return FItemInfos;
  }
  TVKHL7BaseKind BaseKind() {
    return FBaseKind != TVKHL7BaseKind::Unknown ? FBaseKind : ReadBaseKind();
  }
  // Whether the "datatype" key holds a text yet (base types get it on first use).
  bool HasDataType() {
    return FBaseKind != TVKHL7BaseKind::Unknown || !KeyText("datatype").empty();
  }

private:
  std::string_view KeyText(std::string_view AKey) const;
  // BaseKind the first time, from the "datatype" key.
  TVKHL7BaseKind ReadBaseKind();
  void SyncItemInfos();
  // Reads the items again after an edit of some definition's items and replaces the entries
  // whose item changed.
  void RefreshItemInfos();

  friend class TVKHL7LibraryHelper;

  // How a node built from this definition gets its children deferred: a pair per item, named as
  // the item and standing as the node's pair stands until first access, which each node's block
  // copies; and the items whose child is made at once (a primitive of varying type), which have
  // no value in the pattern. Made by the registry once every item's type is resolved, so that the
  // next node of the definition takes it without looking at the item types again; dropped when
  // the items change.
  enum class TDeferredChild : uint8_t { CreateNow, EmptyValue, NullNode };
  std::vector<TVKPair> FDeferredPlan;
  std::vector<uint32_t> FCreateNowItems;

  char FDefType = '\0';
  TVKHL7ItemInfos FItemInfos;
  std::uint64_t FItemEditsSeen = DefinitionItemEdits();
  // The registry's cycle check marks the definitions it has entered: the number of the check
  // and whether the definition is still on the path followed.
  uint32_t FCheckNumber = 0;
  bool FCheckOpen = false;
  TVKHL7BaseKind FBaseKind = TVKHL7BaseKind::Unknown;
};

class TVKHL7LibraryHelper {
public:
  TVKHL7LibraryHelper();
  ~TVKHL7LibraryHelper();
  TVKHL7LibraryHelper(const TVKHL7LibraryHelper&) = delete;
  TVKHL7LibraryHelper& operator=(const TVKHL7LibraryHelper&) = delete;

  // Files a definition under the key of its name, version and vendor. A definition it replaces
  // (of the same name, version and vendor, in any case) stays alive (retired) as long as the
  // registry, since nodes may still refer to it. Raises EVKError "Definitions form a cycle: A
  // (24) -> B (24) -> A (24)" when the definition would contain itself, directly or through
  // other definitions, and "The registry holds a definition under the key of B (24) already"
  // when another definition's key is the same (keys are 32-bit hashes); nothing is filed then.
  // Items added after filing are not checked.
  TVKHL7Definition* AddType(std::unique_ptr<TVKHL7Definition> Value);
  // Files all of AValues or none: raises EVKError before filing anything when a key is held by
  // the registry already or repeated within AValues, or when the definitions would form a cycle
  // (text as for AddType). Sorted into the registry at once, in O(n log n) for n definitions.
  void AddNewTypes(std::vector<std::unique_ptr<TVKHL7Definition>> AValues);
  // The filed definition of that name, version and vendor (ASCII letters in either case), or
  // null, also when another definition is filed under the same key. The version is taken as
  // given (pass "24", not "2.4").
  TVKHL7Definition* GetType(std::string_view AName, std::string_view AVersion,
                            std::string_view AVendor) const;
  bool Exists(std::string_view AName, std::string_view AVersion, std::string_view AVendor) const {
    return GetType(AName, AVersion, AVendor) != nullptr;
  }
  // A new node for the definition (null definition: a plain TVKHL7Object); null for a base type
  // of data type "Varies".
  [[nodiscard]] std::unique_ptr<TVKValue> CreateObject(TVKType* ADefinition) const;
  // Appends to AObject one child per item of ADefinition.
  void ImplementType(TVKTypedComposite* AObject, TVKType* ADefinition);

  // Reads a definition library and files every definition the registry does not hold yet
  // (see VKHL7LibraryFile.h); of definitions repeated within the library the first is filed.
  // All or nothing: raises "Invalid Library" for data that is no library, an error starting
  // "Invalid Library: " naming the offset for a record cut short or of unknown kind, and
  // "Invalid Library: Definitions form a cycle: ..." for definitions that would contain
  // themselves; the registry then holds exactly what it held before.
  // Raises as ReadFileBytes does for a file that cannot be read, and "Cannot read the library
  // stream." for a stream that fails while it is read.
  void LoadFromFile(const std::string& AFileName);
  void LoadFromStream(std::istream& AStream);
  // The same from the bytes of a library.
  void LoadFromBytes(const std::string& ABytes);

  const TVKList<TVKHL7Definition>& DefinitionList() const { return FVKHL7DefinitionList; }
  // Releases every definition, retired ones included. No node built from them may be left: for
  // programs that load one library after another into a clean registry, such as the fuzzers.
  void Clear();

  // The key of a (name, version, vendor) triple: StringHash of name_version_vendor in lower case.
  // Other triples may have the same key: a definition found by key is checked with IsDefinitionOf.
  static uint32_t DefinitionKey(std::string_view AName, std::string_view AVersion,
                                std::string_view AVendor);
  // Whether ADefinition has that name, version and vendor, ASCII letters in either case.
  static bool IsDefinitionOf(const TVKHL7Definition& ADefinition, std::string_view AName,
                             std::string_view AVersion, std::string_view AVendor);

private:
  // The text of a cycle among the definitions reachable from AStart ("A (24) -> B (24) ->
  // A (24)"), or an empty text. AResolve(item) finds the definition of an item not resolved yet.
  template <class Resolve>
  std::string FindCycle(const std::vector<TVKHL7Definition*>& AStart, Resolve&& AResolve);

  TVKList<TVKHL7Definition> FVKHL7DefinitionList;
  // The definitions a library file brings come from here: a few chunks instead of a heap block
  // per node.
  TVKArena FArena;
  uint32_t FCheckNumber = 0;
  std::vector<std::unique_ptr<TVKHL7Definition>> FRetired;
};

inline TVKHL7Definition* AsHL7Definition(TVKType* AType) {
  return HL7KindOf(AType) == TVKHL7Kind::Definition ? static_cast<TVKHL7Definition*>(AType)
                                                    : nullptr;
}

// The name of a type: a view of a definition's name, or of AScratch holding another type's.
std::string_view DefinitionName(TVKType* AType, std::string& AScratch);

// The process-wide registry.
TVKHL7LibraryHelper& HL7Library();

// A version as the engine keeps it: every "." removed ("2.5.1" gives "251").
std::string DotlessVersion(std::string_view AVersion);

// "251" gives "2.5.1"; codes outside the known versions are returned unchanged.
std::string DottedVersion(std::string_view ACode);

} // namespace vk
