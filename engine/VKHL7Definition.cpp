// Definitions and the registry: filing, lookup, node creation and building a node's children.
#include "engine/VKHL7Definition.h"

#include "engine/VKHL7Message.h"
#include "engine/VKHL7Nodes.h"
#include "engine/VKHL7ReadSteps.h"
#include "value/vkErrors.h"
#include "value/vkNumbers.h"
#include "value/vkUtils.h"

#include <algorithm>
#include <array>

namespace vk {
namespace {

char LowerASCII(char ch) { return (ch >= 'A' && ch <= 'Z') ? char(ch + 32) : ch; }

// The data type a base definition gets from the name its first item (or the "VARIES" item
// being built) gives.
std::string_view DataTypeForSourceName(std::string_view ASource) {
  if (SameTextASCII(ASource, "NumericNonNegative")) return "Cardinal";
  if (SameTextASCII(ASource, "Time")) return "Time";
  if (SameTextASCII(ASource, "Date")) return "Date";
  if (SameTextASCII(ASource, "DateTime")) return "DateTime";
  if (SameTextASCII(ASource, "Numeric")) return "Integer";
  if (SameTextASCII(ASource, "varies")) return "Varies";
  return "String";
}

} // namespace

// ---- TVKHL7Definition ------------------------------------------------------------------------

TVKHL7Definition::TVKHL7Definition(std::string_view ADefName, std::string_view AVersion,
                                   std::string_view AVendor, char ADefType)
    : TVKHL7Definition() {
  if (ADefName.empty() || AVersion.empty()) throw EVKError("Invalid Definition.");
  if (std::string_view("BCFGMS").find(ADefType) == std::string_view::npos || ADefType == '\0')
    throw EVKError("Invalid Definition Type.");
  SetName(ADefName);
  SetVersion(AVersion);
  SetVendor(AVendor);
  FDefType = ADefType;
}

void TVKHL7Definition::SetVersion(std::string_view AValue) {
  SetString("version", DotlessVersion(AValue));
}

std::string_view TVKHL7Definition::KeyText(std::string_view AKey) const {
  for (int i = 0; i < Count(); ++i) {
    TVKPair* pair = GetPair(i);
    if (SameName(pair->GetName(), AKey)) {
      TVKValueString* text = AsStringValue(pair->GetValue());
      return text ? std::string_view(text->GetStoredText()) : std::string_view();
    }
  }
  return {};
}

void TVKHL7Definition::Add(std::string_view AName, std::string_view ATypeName, int32_t AMin,
                           int32_t AMax, std::string_view AVendor) {
  // The item's six pairs in their order, built at once: the same pairs SetString and SetInteger
  // would append one by one to an empty item, without a path walk per key. Libraries add items by
  // the hundred thousand.
  static constexpr std::string_view kKeys[] = {"name", "typename", "version", "vendor"};
  const std::string_view version = VersionView();
  const std::string_view texts[] = {AName, ATypeName, version, AVendor};
  auto pairs = std::make_unique<TVKPair[]>(6);
  for (std::size_t i = 0; i < 4; ++i) {
    auto text = std::make_unique<TVKHL7Value>(TVKHL7ValueType::vtString);
    text->SetAsString(texts[i]);
    text->MarkAsItemField();
    pairs[i].SetBorrowedName(kKeys[i]);
    static_cast<void>(pairs[i].SetValue(std::move(text)));
  }
  for (std::size_t i = 4; i < 6; ++i) {
    auto number = std::make_unique<TVKHL7Value>(i == 4 ? AMin : AMax);
    number->MarkAsItemField();
    pairs[i].SetBorrowedName(i == 4 ? "min" : "max");
    static_cast<void>(pairs[i].SetValue(std::move(number)));
  }
  auto item = std::make_unique<TVKHL7Object>();
  item->AddPairBlock(std::move(pairs), 6);
  SyncItemInfos(); // items appended to the list by others first
  TVKHL7ItemInfo info;
  info.Name = AName;
  info.TypeName = ATypeName;
  info.Version = version;
  info.Vendor = AVendor;
  info.Min = AMin;
  info.Max = AMax;
  info.IsVaries = SameTextASCII(info.TypeName, "VARIES");
  GetItems().AddItem(std::move(item));
  FItemInfos.push_back(std::move(info));
}

std::unique_ptr<TVKHL7Definition> TVKHL7Definition::Clone() {
  auto copy = std::make_unique<TVKHL7Definition>();
  copy->SetName(GetName());
  copy->SetVersion(GetVersion());
  copy->SetVendor(GetVendor());
  for (const TVKHL7ItemInfo& info : ItemInfos())
    copy->Add(info.Name, info.TypeName, info.Min, info.Max, {});
  return copy;
}

namespace {

// An item's entry as its object holds it now; its values are marked so that edits are seen.
TVKHL7ItemInfo ReadItemInfo(TVKValue* AItem) {
  TVKHL7ItemInfo info;
  if (auto* item = AsObject(AItem)) {
    for (int i = 0; i < item->Count(); ++i)
      if (auto* value = AsHL7Value(item->PeekPair(i)->GetValue())) value->MarkAsItemField();
    info.Name = item->GetString("name");
    info.TypeName = item->GetString("typename");
    info.Version = item->GetString("version");
    info.Vendor = item->GetString("vendor");
    TVKValue* min = item->GetObject("min");
    TVKValue* max = item->GetObject("max");
    try {
      info.Min = min ? int32_t(min->GetAsInteger()) : 0;
      info.Max = max ? int32_t(max->GetAsInteger()) : 1;
    } catch (const EVKError&) {
      // A min or max edited to a text that is no number: the item counts as optional, single.
    }
    if (auto* typed = AsTypedObject(item))
      info.ResolvedType = AsHL7Definition(typed->GetTypeObject());
  }
  info.IsVaries = SameTextASCII(info.TypeName, "VARIES");
  return info;
}

bool SameItem(const TVKHL7ItemInfo& A, const TVKHL7ItemInfo& B) {
  return A.Name == B.Name && A.TypeName == B.TypeName && A.Version == B.Version &&
         A.Vendor == B.Vendor && A.Min == B.Min && A.Max == B.Max;
}

} // namespace

void TVKHL7Definition::SyncItemInfos() {
  // Append-only: nodes refer to the names held here, so existing entries never move or die.
  TVKTypeItems& items = GetItems();
  while (int(FItemInfos.size()) < items.Count())
    FItemInfos.push_back(ReadItemInfo(items.GetItem(int(FItemInfos.size()))));
}

void TVKHL7Definition::RefreshItemInfos() {
  FItemEditsSeen = DefinitionItemEdits();
  FDeferredPlan.clear();
  FCreateNowItems.clear();
  TVKTypeItems& items = GetItems();
  for (std::size_t i = 0; i < FItemInfos.size() && int(i) < items.Count(); ++i) {
    TVKHL7ItemInfo info = ReadItemInfo(items.GetItem(int(i)));
    const TVKHL7ItemInfo& cached = FItemInfos[i];
    if (SameItem(info, cached)) continue;
    if (!info.ResolvedType && info.TypeName == cached.TypeName && info.Version == cached.Version &&
        info.Vendor == cached.Vendor)
      info.ResolvedType = cached.ResolvedType;
    FItemInfos.Replace(i, std::move(info));
  }
}

TVKHL7BaseKind TVKHL7Definition::ReadBaseKind() {
  if (FBaseKind == TVKHL7BaseKind::Unknown) {
    std::string_view dataType = KeyText("datatype");
    if (dataType.empty()) return TVKHL7BaseKind::String; // not normalised yet: not cached
    if (SameTextASCII(dataType, "integer"))
      FBaseKind = TVKHL7BaseKind::Integer;
    else if (SameTextASCII(dataType, "Varies"))
      FBaseKind = TVKHL7BaseKind::Varies;
    else
      FBaseKind = TVKHL7BaseKind::String;
  }
  return FBaseKind;
}

// ---- TVKHL7LibraryHelper ---------------------------------------------------------------------

TVKHL7LibraryHelper::TVKHL7LibraryHelper()
    : FVKHL7DefinitionList(TVKDuplicates::dupIgnore, TVKListSorted::soAscending) {}

TVKHL7LibraryHelper::~TVKHL7LibraryHelper() = default;

uint32_t TVKHL7LibraryHelper::DefinitionKey(std::string_view AName, std::string_view AVersion,
                                            std::string_view AVendor) {
  // Lower-cases into a stack buffer: lookups happen for every node built, so they should not
  // allocate. Texts with non-ASCII bytes take the general route of StringHash.
  std::array<char, 256> buffer;
  std::size_t n = 0;
  bool fits = AName.size() + AVersion.size() + AVendor.size() + 2 <= buffer.size();
  auto append = [&](std::string_view part) {
    for (char ch : part) {
      if (static_cast<unsigned char>(ch) >= 0x80) fits = false;
      buffer[n++] = LowerASCII(ch);
    }
  };
  if (fits) {
    append(AName);
    buffer[n++] = '_';
    append(AVersion);
    buffer[n++] = '_';
    append(AVendor);
  }
  if (fits) return CRC32C(0, buffer.data(), n);
  std::string key;
  for (std::string_view part :
       {AName, std::string_view("_"), AVersion, std::string_view("_"), AVendor})
    for (char ch : part) key.push_back(LowerASCII(ch));
  return static_cast<uint32_t>(StringHash(key));
}

namespace {

// "PATIENT (24)", or "ZPI_Z01 (24, VOKA)" with a vendor: one step of a cycle in an error text.
std::string StepText(TVKHL7Definition& ADefinition) {
  std::string text(ADefinition.NameView());
  text += " (";
  text += ADefinition.VersionView();
  if (!ADefinition.VendorView().empty()) {
    text += ", ";
    text += ADefinition.VendorView();
  }
  return text + ")";
}

} // namespace

// Follows each item to the definition ImplementType would build it from: its cached type, else
// AResolve(item). Base types are leaves (their nodes never get children). Iterative, so a deep
// chain of definitions needs no deep stack; every definition is entered once.
template <class Resolve>
std::string TVKHL7LibraryHelper::FindCycle(const std::vector<TVKHL7Definition*>& AStart,
                                           Resolve&& AResolve) {
  const uint32_t check = ++FCheckNumber;
  struct TFrame {
    TVKHL7Definition* Definition;
    std::size_t Next;
  };
  std::vector<TFrame> path;
  const auto enter = [&](TVKHL7Definition* ADefinition) {
    ADefinition->FCheckNumber = check;
    ADefinition->FCheckOpen = true;
    path.push_back({ADefinition, 0});
  };
  for (TVKHL7Definition* start : AStart) {
    if (start->FCheckNumber == check) continue;
    enter(start);
    while (!path.empty()) {
      TFrame& frame = path.back();
      TVKHL7ItemInfos& items = frame.Definition->ItemInfos();
      if (frame.Definition->GetDefType() == 'B' || frame.Next >= items.size()) {
        frame.Definition->FCheckOpen = false;
        path.pop_back();
        continue;
      }
      const TVKHL7ItemInfo& item = items[frame.Next++];
      TVKHL7Definition* child = item.ResolvedType ? item.ResolvedType : AResolve(item);
      if (!child) continue;
      if (child->FCheckNumber != check) {
        enter(child);
      } else if (child->FCheckOpen) {
        std::size_t first = path.size() - 1;
        while (path[first].Definition != child) --first;
        std::string text;
        for (std::size_t i = first; i < path.size(); ++i)
          text += StepText(*path[i].Definition) + " -> ";
        for (TFrame& open : path) open.Definition->FCheckOpen = false;
        return text + StepText(*child);
      }
    }
  }
  return {};
}

TVKHL7Definition* TVKHL7LibraryHelper::AddType(std::unique_ptr<TVKHL7Definition> Value) {
  if (!Value) return nullptr;
  TVKHL7Definition* filed = Value.get();
  const std::string_view name = Value->NameView(), version = Value->VersionView(),
                         vendor = Value->VendorView();
  uint32_t key = DefinitionKey(name, version, vendor);
  TVKHL7Definition* held = nullptr;
  if (FVKHL7DefinitionList.TryGetValue(key, held) && held &&
      !IsDefinitionOf(*held, name, version, vendor))
    throw EVKError(FormatText("The registry holds a definition under the key of %s already",
                              {StepText(*filed)}));
  // Items not resolved yet will find this definition under its key, in place of the one it
  // replaces.
  const std::string cycle = FindCycle({filed}, [&](const TVKHL7ItemInfo& AItem) {
    return IsDefinitionOf(*filed, AItem.TypeName, AItem.Version, AItem.Vendor)
               ? filed
               : GetType(AItem.TypeName, AItem.Version, AItem.Vendor);
  });
  if (!cycle.empty()) throw EVKError("Definitions form a cycle: " + cycle);
  int index = FVKHL7DefinitionList.IndexOf(key);
  if (index < 0) {
    FVKHL7DefinitionList.Add(key, std::move(Value));
  } else {
    // Nodes and cached item types may still refer to the definition replaced: keep it alive.
    std::unique_ptr<TVKHL7Definition> replaced =
        FVKHL7DefinitionList.SetObjects(index, std::move(Value));
    if (replaced) FRetired.push_back(std::move(replaced));
  }
  return filed;
}

void TVKHL7LibraryHelper::AddNewTypes(std::vector<std::unique_ptr<TVKHL7Definition>> AValues) {
  std::vector<std::pair<uint32_t, std::unique_ptr<TVKHL7Definition>>> entries;
  entries.reserve(AValues.size());
  for (std::unique_ptr<TVKHL7Definition>& value : AValues)
    if (value) {
      const uint32_t key =
          DefinitionKey(value->NameView(), value->VersionView(), value->VendorView());
      entries.emplace_back(key, std::move(value));
    }
  // Sorted by key, the new definitions are found by binary search while checking for cycles.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TVKHL7Definition*> start;
  start.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if ((i > 0 && entries[i - 1].first == entries[i].first) ||
        FVKHL7DefinitionList.IndexOf(entries[i].first) >= 0)
      throw EVKError(FormatText("The registry holds a definition under the key of %s already",
                                {StepText(*entries[i].second)}));
    start.push_back(entries[i].second.get());
  }
  const std::string cycle = FindCycle(start, [&](const TVKHL7ItemInfo& AItem) {
    const uint32_t key = DefinitionKey(AItem.TypeName, AItem.Version, AItem.Vendor);
    auto found = std::lower_bound(entries.begin(), entries.end(), key,
                                  [](const auto& entry, uint32_t k) { return entry.first < k; });
    if (found != entries.end() && found->first == key)
      return IsDefinitionOf(*found->second, AItem.TypeName, AItem.Version, AItem.Vendor)
                 ? found->second.get()
                 : nullptr;
    return GetType(AItem.TypeName, AItem.Version, AItem.Vendor);
  });
  if (!cycle.empty()) throw EVKError("Definitions form a cycle: " + cycle);
  FVKHL7DefinitionList.AddNew(std::move(entries));
}

void TVKHL7LibraryHelper::Clear() {
  FVKHL7DefinitionList.Clear();
  FRetired.clear();
}

TVKHL7Definition* TVKHL7LibraryHelper::GetType(std::string_view AName, std::string_view AVersion,
                                               std::string_view AVendor) const {
  TVKHL7Definition* found = nullptr;
  FVKHL7DefinitionList.TryGetValue(DefinitionKey(AName, AVersion, AVendor), found);
  // Another name whose key is the same finds nothing: it would be built, and written, as the
  // definition that holds the key.
  return found && IsDefinitionOf(*found, AName, AVersion, AVendor) ? found : nullptr;
}

bool TVKHL7LibraryHelper::IsDefinitionOf(const TVKHL7Definition& ADefinition,
                                         std::string_view AName, std::string_view AVersion,
                                         std::string_view AVendor) {
  return SameTextASCII(ADefinition.NameView(), AName) &&
         SameTextASCII(ADefinition.VersionView(), AVersion) &&
         SameTextASCII(ADefinition.VendorView(), AVendor);
}

namespace {

// The node for a definition, as the registry makes it.
std::unique_ptr<TVKValue> CreateNode(TVKHL7Definition* ADefinition) {
  std::unique_ptr<TVKHL7Object> node;
  switch (ADefinition->GetDefType()) {
  case 'B':
    switch (ADefinition->BaseKind()) {
    case TVKHL7BaseKind::Varies:
      return nullptr;
    case TVKHL7BaseKind::Integer:
      return std::make_unique<TVKHL7Value>(TVKHL7ValueType::vtInteger);
    default:
      return std::make_unique<TVKHL7Value>(TVKHL7ValueType::vtString);
    }
  case 'F':
    node = std::make_unique<TVKHL7Field>();
    break;
  case 'G':
    node = std::make_unique<TVKHL7Group>();
    break;
  case 'S':
    node = std::make_unique<TVKHL7Segment>();
    break;
  default:
    node = std::make_unique<TVKHL7Object>();
    break;
  }
  node->SetTypeObject(ADefinition);
  return node;
}

} // namespace

std::unique_ptr<TVKValue> CreateItemNode(const TVKHL7ItemInfo& AItem, TVKHL7Message* AMessage) {
  std::unique_ptr<TVKValue> node;
  if (AItem.Repeats()) {
    auto list = std::make_unique<TVKHL7Array>();
    list->SetTypeObject(AItem.ResolvedType);
    return list; // lists have no message link
  }
  node = AItem.ResolvedType ? CreateNode(AItem.ResolvedType) : std::make_unique<TVKHL7Object>();
  if (auto* object = AsHL7Object(node.get()))
    object->SetMessage(AMessage);
  else if (auto* value = AsHL7Value(node.get()))
    value->SetMessage(AMessage);
  return node;
}

std::unique_ptr<TVKValue> TVKHL7LibraryHelper::CreateObject(TVKType* ADefinition) const {
  if (!ADefinition) return std::make_unique<TVKHL7Object>();
  if (auto* definition = AsHL7Definition(ADefinition)) return CreateNode(definition);
  auto node = std::make_unique<TVKHL7Object>();
  node->SetTypeObject(ADefinition);
  return node;
}

void TVKHL7LibraryHelper::ImplementType(TVKTypedComposite* AObject, TVKType* ADefinition) {
  auto* definition = AsHL7Definition(ADefinition);
  if (!AObject || !definition) return;
  TVKHL7Message* message = nullptr;
  TVKHL7Object* parent = AsHL7Object(AObject);
  if (parent) message = parent->GetMessage();
  // The children of a node built from its own definition are created on first access: the node
  // can then create each from the item at the same position. Most fields of a segment and most
  // segments of a message are never filled, and this spares them their allocation.
  const bool defer = parent && AObject->Count() == 0 && parent->GetTypeObject() == definition;

  TVKHL7ItemInfos& infos = definition->ItemInfos();
  TVKTypeItems& items = definition->GetItems();
  // All children in one allocation; their names refer to the definition's items.
  auto pairs = std::make_unique<TVKPair[]>(infos.size());
  auto& plan = definition->FDeferredPlan;
  if (defer && !plan.empty() && plan.size() == infos.size()) {
    // Most nodes take this way, once per composite a read reaches: the pattern's pairs are copied
    // word by word, without a look at the items.
    const std::size_t count = infos.size();
    TVKPair* const block = pairs.get();
    const TVKPair* const pattern = plan.data();
    for (std::size_t i = 0; i < count; ++i) block[i].CopyPattern(pattern[i]);
    for (const uint32_t i : definition->FCreateNowItems)
      static_cast<void>(block[i].SetValue(CreateItemNode(infos[i], message)));
    AObject->AddPairBlock(std::move(pairs), int(count));
    NoteHL7NodesCreated(count);
    return;
  }
  bool resolved = true;
  std::vector<TVKPair> newPlan;
  std::vector<uint32_t> createNow;
  if (defer) newPlan.reserve(infos.size());
  for (std::size_t i = 0; i < infos.size(); ++i) {
    TVKHL7ItemInfo& info = infos[i];
    TVKHL7Definition* child = info.ResolvedType;
    if (!child) {
      child = GetType(info.TypeName, info.Version, info.Vendor);
      if (child) {
        info.ResolvedType = child;
        if (auto* item = AsTypedObject(items.GetItem(int(i)))) item->SetTypeObject(child);
      }
    }
    if (child && child->GetDefType() == 'B' && !child->HasDataType()) {
      std::string source;
      if (info.IsVaries)
        source = "VARIES";
      else if (!child->ItemInfos().empty())
        source = child->ItemInfos().front().TypeName;
      child->SetDataType(DataTypeForSourceName(source));
    }
    // Known once, the base kind spares the next node of this type the look-up of its data type.
    if (child && child->GetDefType() == 'B') static_cast<void>(child->BaseKind());

    const bool primitive = !info.Repeats() && child && child->GetDefType() == 'B';
    TVKPair& pair = pairs[i];
    pair.SetBorrowedName(info.Name);
    resolved = resolved && child;
    auto state = TVKHL7Definition::TDeferredChild::CreateNow;
    if (defer && !(primitive && child->BaseKind() == TVKHL7BaseKind::Varies)) {
      // A primitive stands for an empty value; lists, groups, segments and composites are null
      // until something enters them.
      pair.SetDeferred(!primitive);
      state = primitive ? TVKHL7Definition::TDeferredChild::EmptyValue
                        : TVKHL7Definition::TDeferredChild::NullNode;
    } else {
      static_cast<void>(pair.SetValue(CreateItemNode(info, message)));
    }
    if (defer) {
      TVKPair& entry = newPlan.emplace_back();
      entry.SetBorrowedName(info.Name);
      if (state == TVKHL7Definition::TDeferredChild::CreateNow)
        createNow.push_back(uint32_t(i));
      else
        entry.SetDeferred(state == TVKHL7Definition::TDeferredChild::NullNode);
      // A name too long to borrow is copied: such a pattern could not be copied word by word.
      resolved = resolved && entry.OwnsNothing();
    }
  }
  AObject->AddPairBlock(std::move(pairs), int(infos.size()));
  NoteHL7NodesCreated(infos.size());
  if (defer && resolved) {
    plan = std::move(newPlan);
    definition->FCreateNowItems = std::move(createNow);
  }
}

std::unique_ptr<TVKValue> TVKHL7Group::CreateDeferredValue(int AIndex) const {
  if (const TVKPair* pair = RawPair(AIndex); pair && pair->IsPendingContent())
    if (const TVKHL7SegmentLine* line = AsSegmentLine(pair->GetValue()))
      // The segment the line was placed as, whatever the item has become since.
      return SegmentOfLine(line->Definition(), line->Source(), line->Line(), line->LineNumber());
  return TVKHL7Object::CreateDeferredValue(AIndex);
}

std::unique_ptr<TVKValue> ItemChildOf(const TVKHL7Object& ANode, int AIndex) {
  TVKHL7Definition* definition = AsHL7Definition(ANode.GetTypeObject());
  if (!definition || AIndex < 0 || std::size_t(AIndex) >= definition->ItemInfos().size())
    return nullptr;
  return CreateItemNode(definition->ItemInfos()[std::size_t(AIndex)], ANode.GetMessage());
}

std::unique_ptr<TVKValue> TVKHL7Object::CreateDeferredValue(int AIndex) const {
  // A child created later, on first access, still comes from its message's arena.
  TVKArenaScope arena(GetMessage() ? GetMessage()->Arena() : CurrentArena());
  return ItemChildOf(*this, AIndex);
}

std::string_view DefinitionName(TVKType* AType, std::string& AScratch) {
  if (TVKHL7Definition* definition = AsHL7Definition(AType)) return definition->NameView();
  AScratch = AType ? AType->GetName() : std::string();
  return AScratch;
}

TVKHL7LibraryHelper& HL7Library() {
  static TVKHL7LibraryHelper registry;
  return registry;
}

std::string DotlessVersion(std::string_view AVersion) {
  std::string out;
  out.reserve(AVersion.size());
  for (char ch : AVersion)
    if (ch != '.') out.push_back(ch);
  return out;
}

std::string DottedVersion(std::string_view ACode) {
  static constexpr std::pair<std::string_view, std::string_view> kVersions[] = {
      {"22", "2.2"},    {"23", "2.3"},    {"231", "2.3.1"}, {"24", "2.4"},
      {"25", "2.5"},    {"251", "2.5.1"}, {"26", "2.6"},    {"27", "2.7"},
      {"271", "2.7.1"}, {"28", "2.8"},    {"281", "2.8.1"}, {"282", "2.8.2"},
  };
  for (const auto& [code, dotted] : kVersions)
    if (code == ACode) return std::string(dotted);
  return std::string(ACode);
}

bool ItemTakesSegment(TVKHL7ItemInfo& AItem, std::string_view AId) {
  if (!AItem.ResolvedType)
    AItem.ResolvedType = HL7Library().GetType(AItem.TypeName, AItem.Version, AItem.Vendor);
  const TVKHL7Definition* type = AItem.ResolvedType;
  // The type was found by the item's type name: that is its id, without a look at its keys.
  return type && type->GetDefType() == 'S' &&
         (SameTextASCII(AItem.Name, AId) || SameTextASCII(AItem.TypeName, AId));
}

} // namespace vk
