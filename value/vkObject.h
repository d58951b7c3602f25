// The generic value tree: scalar values, arrays, named pairs and objects, with path addressing
// ("OBX(2)/ObservationValue"), the one-line JSON-style text form, and types and typed objects
// that build their children on first access.
//
// Ownership: a pair owns its value, an array its elements, an object its pairs. A value handed
// to a write is moved in; a write that stores nothing hands it back as its result, so the caller
// keeps it (a null result means the tree took it).
#pragma once

#include "value/vkArena.h"
#include "value/vkUtils.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vk {

enum class TVKValueType : uint8_t {
  vtString,
  vtInteger,
  vtFloat,
  vtObject,
  vtArray,
  vtBoolean,
  vtNull,
};

// What a value is among the classes of this layer, kept in every value so that hot paths can
// test a node's class without a dynamic_cast. Each class of this layer adds its trait to those
// of the class it derives from, so a class derived elsewhere has the traits of its bases.
enum TVKValueTrait : uint8_t {
  vtrString = 1 << 0,      // TVKValueString
  vtrArray = 1 << 1,       // TVKArray
  vtrTypedArray = 1 << 2,  // TVKTypedArray
  vtrObject = 1 << 3,      // TVKObject
  vtrType = 1 << 4,        // TVKType
  vtrTypedObject = 1 << 5, // TVKTypedObject
  // A value that a list keeps in an element's place until the element is reached, which then
  // makes the element from it (TVKArray::MakeFromStandIn); only TVKArray::RawItem shows it.
  vtrStandIn = 1 << 6,
};

class TVKValue {
public:
  TVKValue() = default;
  virtual ~TVKValue() = default;
  TVKValue(const TVKValue&) = delete;
  TVKValue& operator=(const TVKValue&) = delete;

  // Values come from the arena in use on the thread, if any (see value/vkArena.h); they are
  // still owned one by one through std::unique_ptr.
  static void* operator new(std::size_t ASize) { return AllocateNode(ASize); }
  static void operator delete(void* ABlock, std::size_t ASize) noexcept {
    ReleaseNode(ABlock, ASize);
  }
  // A subclass aligned beyond 8 bytes, which the arena does not serve, comes from the heap.
  static void* operator new(std::size_t ASize, std::align_val_t AAlign) {
    return ::operator new(ASize, AAlign);
  }
  static void operator delete(void* ABlock, std::size_t ASize, std::align_val_t AAlign) noexcept {
    static_cast<void>(ASize);
    ::operator delete(ABlock, AAlign);
  }

  virtual std::string GetAsString() const { return {}; }
  virtual void SetAsString(std::string_view) {}
  virtual TVKValueType GetValueType() const { return FValueType; }
  virtual void SetValueType(TVKValueType AValueType) { FValueType = AValueType; }
  virtual int64_t GetAsInteger() const { return 0; }
  virtual void SetAsInteger(int64_t) {}
  virtual bool GetAsBoolean() const { return false; }
  virtual void SetAsBoolean(bool) {}
  virtual double GetAsFloat() const { return 0.0; }
  virtual void SetAsFloat(double) {}
  // Sets the null flag only; the stored content stays.
  virtual void SetNull() { FIsNull = true; }
  virtual bool IsNull() const { return FIsNull; }

  TVKValue* GetSelf() { return this; }
  // True when the value is of a class with all the traits in ATraits (TVKValueTrait bits).
  bool HasTraits(uint8_t ATraits) const { return (FTraits & ATraits) == ATraits; }
  // The kind a layer built on this one gives its own classes (0 for a value of this layer);
  // what the numbers mean is that layer's business.
  uint8_t GetLayerKind() const { return FLayerKind; }

protected:
  explicit TVKValue(TVKValueType AValueType, bool AIsNull, uint8_t ATraits = 0)
      : FIsNull(AIsNull), FValueType(AValueType), FTraits(ATraits) {}
  void AddTraits(uint8_t ATraits) { FTraits |= ATraits; }
  void SetLayerKind(uint8_t AKind) { FLayerKind = AKind; }

  // The null flag and the value type share a byte, so that the value's own state takes four
  // bytes and an object's first member fits in the word after the virtual table pointer.
  bool FIsNull : 1 = true;
  TVKValueType FValueType : 7 = TVKValueType::vtString;
  // Free for subclasses, so their small state needs no extra room; TVKObject takes the top bit
  // (kPairsPendingFlag).
  uint8_t FFlags = 0;

private:
  uint8_t FTraits = 0;
  uint8_t FLayerKind = 0;
};
// The class tags fit in what the virtual table pointer leaves of the value's alignment.
static_assert(sizeof(TVKValue) <= sizeof(void*) + 8);

inline bool IsStringValue(const TVKValue* v) { return v && v->HasTraits(vtrString); }
inline bool IsArrayValue(const TVKValue* v) { return v && v->HasTraits(vtrArray); }
inline bool IsTypedArrayValue(const TVKValue* v) { return v && v->HasTraits(vtrTypedArray); }
inline bool IsObjectValue(const TVKValue* v) { return v && v->HasTraits(vtrObject); }
inline bool IsTypedObjectValue(const TVKValue* v) { return v && v->HasTraits(vtrTypedObject); }
// A scalar value: neither an object nor an array.
inline bool IsPrimitiveValue(const TVKValue* v) {
  return v && !v->HasTraits(vtrObject) && !v->HasTraits(vtrArray);
}

class TVKValueString : public TVKValue {
public:
  // Without a text: empty and null, as a bare value.
  TVKValueString() { AddTraits(vtrString); }
  explicit TVKValueString(std::string AValue)
      : TVKValue(TVKValueType::vtString, false, vtrString), FValue(std::move(AValue)) {}

  std::string GetAsString() const override { return FValue; }
  void SetAsString(std::string_view AValue) override;
  // The stored text itself, without conversion.
  const std::string& GetStoredText() const { return FValue; }

protected:
  std::string FValue;
};

class TVKValueInteger : public TVKValue {
public:
  TVKValueInteger() : TVKValue(TVKValueType::vtInteger, true) {}
  explicit TVKValueInteger(int64_t AValue)
      : TVKValue(TVKValueType::vtInteger, false), FValue(AValue) {}

  std::string GetAsString() const override;
  // Raises EVKConvertError "'<text>' is not a valid integer value"; the value stays unchanged.
  void SetAsString(std::string_view AValue) override;
  int64_t GetAsInteger() const override { return FValue; }
  void SetAsInteger(int64_t AValue) override;

private:
  int64_t FValue = 0;
};

class TVKValueBoolean : public TVKValue {
public:
  TVKValueBoolean() : TVKValue(TVKValueType::vtBoolean, true) {}
  explicit TVKValueBoolean(bool AValue)
      : TVKValue(TVKValueType::vtBoolean, false), FValue(AValue) {}

  std::string GetAsString() const override { return FValue ? "true" : "false"; }
  // Only the exact text "true" gives true.
  void SetAsString(std::string_view AValue) override;
  bool GetAsBoolean() const override { return FValue; }
  void SetAsBoolean(bool AValue) override;

private:
  bool FValue = false;
};

class TVKValueFloat : public TVKValue {
public:
  TVKValueFloat() : TVKValue(TVKValueType::vtFloat, true) {}
  explicit TVKValueFloat(double AValue) : TVKValue(TVKValueType::vtFloat, false), FValue(AValue) {}

  // General format, 15 digits, the current locale's decimal separator ("1E20", "1.5E-7").
  std::string GetAsString() const override;
  // Raises EVKConvertError "'<text>' is not a valid floating point value".
  void SetAsString(std::string_view AValue) override;
  double GetAsFloat() const override { return FValue; }
  void SetAsFloat(double AValue) override;

private:
  double FValue = 0.0;
};

using TVKValueList = std::vector<std::unique_ptr<TVKValue>>;

class TVKArray : public TVKValue {
public:
  TVKArray() : TVKValue(TVKValueType::vtArray, true, vtrArray) {}

  void AddItem(std::unique_ptr<TVKValue> AItem);
  // Holds the place of an element that is created the first time GetItem reaches it
  // (CreateDeferredItem): an empty repetition read from a text costs a slot until then.
  void AddDeferredItem() { FArray.emplace_back(); }
  // The element, or null when the index is outside the elements. An element whose place is held
  // is created here.
  TVKValue* GetItem(int AIndex) const;
  // The element as it stands, without creating one whose place is held (null then); an element
  // kept as a stand-in is made, as it holds data.
  TVKValue* PeekItem(int AIndex) const {
    TVKValue* item = RawItem(AIndex);
    return item && item->HasTraits(vtrStandIn) ? MadeFromStandIn(AIndex) : item;
  }
  // The element's place as it stands, a stand-in included.
  TVKValue* RawItem(int AIndex) const {
    return AIndex >= 0 && AIndex < Count() ? FArray[std::size_t(AIndex)].get() : nullptr;
  }
  // Replaces (and releases) the element at AIndex; outside the elements nothing is stored and
  // AValue is handed back.
  [[nodiscard]] std::unique_ptr<TVKValue> SetItem(int AIndex, std::unique_ptr<TVKValue> AValue);
  // Takes the element out and hands it to the caller; raises "Argument out of range".
  [[nodiscard]] std::unique_ptr<TVKValue> Delete(int AIndex);
  // Takes every element out and hands them to the caller.
  [[nodiscard]] TVKValueList Clear();
  int Count() const { return static_cast<int>(FArray.size()); }

  // True when every element is null (an empty array is null).
  bool IsNull() const override;
  std::string GetAsString() const override; // "[...]" text form
  void SetAsString(std::string_view) override {}

protected:
  // The element for a held place; the base holds none (its null elements stay null).
  [[nodiscard]] virtual std::unique_ptr<TVKValue> CreateDeferredItem() const { return nullptr; }
  // The element that AStandIn (vtrStandIn), kept in an element's place by a subclass, stands
  // for; the base keeps none and hands it back as it is.
  [[nodiscard]] virtual std::unique_ptr<TVKValue>
  MakeFromStandIn(std::unique_ptr<TVKValue> AStandIn) const {
    return AStandIn;
  }

private:
  // Replaces the stand-in at AIndex by the element it stands for; logically const, as making a
  // held place's element is.
  TVKValue* MadeFromStandIn(int AIndex) const;
  void MakeStandIns() const;

  // Mutable: a held place becomes its element when read, as deferred pairs of objects do. The
  // elements' places come from the arena, as the elements do.
  mutable std::vector<std::unique_ptr<TVKValue>, TVKNodeAllocator<std::unique_ptr<TVKValue>>>
      FArray;
};

// A name and an owned value. The name is usually owned; a pair built by the HL7 engine may instead
// refer to a name held by a definition that outlives it, which saves a copy per node. A tree holds
// a pair per child slot, so the pair is kept to two words: the name's address with its length in
// the address's unused top bits, and the value's address with the pair's state in its low bits,
// which the value's alignment leaves free.
class TVKPair {
public:
  TVKPair() = default; // no name, no value
  TVKPair(std::string_view AName, std::unique_ptr<TVKValue> AValue);
  ~TVKPair() {
    if (FState & kOwnsName) ReleaseName(); // most names are borrowed from a definition
    delete Value();
  }
  TVKPair(const TVKPair&) = delete;
  TVKPair& operator=(const TVKPair&) = delete;
  // Takes over the name (owned or borrowed), the value and the deferred state of AOther, which is
  // left without name and value.
  TVKPair(TVKPair&& AOther) noexcept
      : FName(std::exchange(AOther.FName, 0)), FState(std::exchange(AOther.FState, 0)) {}
  TVKPair& operator=(TVKPair&&) = delete;

  // Pairs, and blocks of pairs, come from the arena in use, as values do.
  static void* operator new(std::size_t ASize) { return AllocateNode(ASize); }
  static void operator delete(void* ABlock, std::size_t ASize) noexcept {
    ReleaseNode(ABlock, ASize);
  }
  static void* operator new[](std::size_t ASize) { return AllocateNode(ASize); }
  static void operator delete[](void* ABlock, std::size_t ASize) noexcept {
    ReleaseNode(ABlock, ASize);
  }

  // A pair whose name refers to ANameOwnedElsewhere, which must outlive the pair.
  [[nodiscard]] static std::unique_ptr<TVKPair>
  WithBorrowedName(std::string_view ANameOwnedElsewhere, std::unique_ptr<TVKValue> AValue);

  std::string_view GetName() const {
    const std::size_t length = FName >> kAddressBits;
    const char* text = reinterpret_cast<const char*>(FName & kAddressMask);
    if (length != kLongName) return {text ? text : "", length};
    return {text, *reinterpret_cast<const std::size_t*>(text - sizeof(std::size_t))};
  }
  void SetName(std::string_view AName);
  // Names the pair with a text that must outlive it. A name the pair cannot refer to in its one
  // word (65,535 characters or more) is copied instead.
  void SetBorrowedName(std::string_view ANameOwnedElsewhere) {
    const auto address = reinterpret_cast<std::uintptr_t>(ANameOwnedElsewhere.data());
    if (ANameOwnedElsewhere.size() >= kLongName || (address & ~kAddressMask) != 0)
      return SetName(ANameOwnedElsewhere);
    if (FState & kOwnsName) ReleaseName();
    FName = address | (std::uintptr_t(ANameOwnedElsewhere.size()) << kAddressBits);
  }
  TVKValue* GetValue() const { return Value(); }
  // Replaces the value and hands the previous one to the caller.
  [[nodiscard]] std::unique_ptr<TVKValue> SetValue(std::unique_ptr<TVKValue> AValue) {
    std::unique_ptr<TVKValue> previous(Value());
    FState = reinterpret_cast<std::uintptr_t>(AValue.release()) | (FState & kOwnsName);
    return previous;
  }

  // A deferred pair holds no value yet: its object creates the value the first time the pair is
  // handed out (TVKObject::CreateDeferredValue). Until then it stands for what would be created,
  // an empty value that is not null, or (ANullNode) a node that is null, such as an object
  // without children or an empty array. Only PeekPair shows a pair in that state.
  bool IsDeferred() const { return (FState & kDeferredMask) != 0; }
  bool IsDeferredNull() const { return (FState & kDeferredMask) == kNullNode; }
  void SetDeferred(bool ANullNode = false) {
    SetDeferredState(ANullNode ? kNullNode : kEmptyValue);
  }
  // A deferred pair whose value, once created, is filled from content its object keeps in
  // another form (the text of a field not read yet): it holds data, so even a peek makes it
  // (TVKObject::PeekPair); only TVKObject::RawPair shows a pair in that state.
  bool IsPendingContent() const { return (FState & kDeferredMask) == kPendingContent; }
  void SetPendingContent() { SetDeferredState(kPendingContent); }

  // A pair that holds nothing of its own: no value, and a borrowed name or none. Such a pair is
  // its two words, so that a pattern of them (the children a definition gives each node, deferred)
  // is copied into a new block word by word (CopyPattern).
  bool OwnsNothing() const { return (FState & ~kDeferredMask) == 0; }
  // Makes this pair, which holds nothing yet, a copy of APattern, which owns nothing.
  void CopyPattern(const TVKPair& APattern) noexcept {
    FName = APattern.FName;
    FState = APattern.FState;
  }

private:
  // FState: the value's address, and in the three low bits its alignment leaves free, whether
  // the pair owns its name and whether (and how) the value is deferred.
  static constexpr std::uintptr_t kOwnsName = 1;
  static constexpr std::uintptr_t kDeferredMask = 6;
  static constexpr std::uintptr_t kEmptyValue = 2, kNullNode = 4, kPendingContent = 6;
  static constexpr std::uintptr_t kStateMask = 7;
  // FName: the text's address in the low 48 bits (all a user-space address of the platforms
  // served has), the length above it; a name of kLongName or more characters is owned, with its
  // length in the word before its text.
  static constexpr int kAddressBits = 48;
  static constexpr std::uintptr_t kAddressMask = (std::uintptr_t(1) << kAddressBits) - 1;
  static constexpr std::size_t kLongName = 0xFFFF;
  static_assert(sizeof(std::uintptr_t) == 8, "a pair packs its name into one 64-bit word");
  static_assert(alignof(TVKValue) > kStateMask, "the value's address leaves the state bits free");

  TVKValue* Value() const { return reinterpret_cast<TVKValue*>(FState & ~kStateMask); }
  void SetDeferredState(std::uintptr_t ADeferred) {
    FState = (FState & ~kDeferredMask) | ADeferred;
  }
  void ReleaseName() noexcept;

  std::uintptr_t FName = 0;
  std::uintptr_t FState = 0;
};
static_assert(sizeof(TVKPair) == 16, "a pair per child slot: keep it small");

class TVKArray;
class TVKObject;

// One parsed path step: "OBX(2)" gives Name "OBX", ArrayIndex 1; "3" gives NameIndex 2.
struct TVKPathInfo {
  std::string Name;
  int32_t NameIndex = -1;  // 0-based pair position when the name is a number n >= 0 (n - 1)
  int32_t ArrayIndex = -1; // 0-based element index from the brackets, 0 without
  int32_t Len = 0;         // characters of the path that belong to the step
  bool NameIsIndex = false;
};

// Parses the first step of APath with AObject's path characters.
TVKPathInfo ParsePathStep(const TVKObject& AObject, std::string_view APath);
// The path after a step of AInfo.Len characters and its separator ("" when none follows).
std::string_view PathRemainder(std::string_view APath, const TVKPathInfo& AInfo);
// Name matching of path steps: equal texts, or both non-empty and equal ignoring ASCII case.
// (Inline: every pair a name lookup passes is compared; most differ in length.)
inline bool SameName(std::string_view APairName, std::string_view AStepName) {
  if (APairName.size() != AStepName.size()) return false;
  return APairName == AStepName || SameLengthTextASCII(APairName, AStepName);
}

class TVKObject : public TVKValue {
public:
  TVKObject() : TVKValue(TVKValueType::vtObject, true, vtrObject) {}

  virtual char GetIndexOpenChar() const { return '('; }
  virtual char GetIndexCloseChar() const { return ')'; }
  virtual char GetPathSeparator() const { return '/'; }
  // Appends a pair; returns what was not stored (nothing, for a plain object).
  [[nodiscard]] virtual std::unique_ptr<TVKValue> SetObject(std::string_view AName,
                                                            std::unique_ptr<TVKValue> AObject);
  virtual TVKValue* GetObject(std::string_view AName);
  virtual void SetString(std::string_view AName, std::string_view AValue);
  virtual std::string GetString(std::string_view AName);
  virtual void SetInteger(std::string_view AName, int64_t AValue);
  virtual int64_t GetInteger(std::string_view AName);
  virtual void SetBoolean(std::string_view AName, bool AValue);
  virtual bool GetBoolean(std::string_view AName);

  void SetFloat(std::string_view AName, double AValue);
  double GetFloat(std::string_view AName);
  [[nodiscard]] std::unique_ptr<TVKValue> SetArray(std::string_view AName,
                                                   std::unique_ptr<TVKArray> AnArray);
  // The value at AName when it is an array of any array class, otherwise null.
  TVKArray* GetArray(std::string_view AName) const;
  int GetArrayLen(std::string_view AName) const;
  TVKValue* GetArrayObject(std::string_view AName, int AIndex) const;
  [[nodiscard]] std::unique_ptr<TVKValue> SetArrayObject(std::string_view AName, int AIndex,
                                                         std::unique_ptr<TVKValue> AValue);

  // Every look at the pairs (counting them included) first makes pending ones (see
  // MakePendingPairs).
  int Count() const {
    EnsurePairs();
    return static_cast<int>(FBlockCount + (FList ? FList->size() : 0));
  }
  void AddPair(std::unique_ptr<TVKPair> APair);
  // Adds ACount pairs held in one allocation, for a caller that builds all children at once.
  // Only an object without pairs takes them as a block; others add them one by one.
  void AddPairBlock(std::unique_ptr<TVKPair[]> ABlock, int ACount);
  // Walks and readers ask for pairs by position more than for anything else: a pair of the block
  // that needs nothing made is handed out here, the rest by the out-of-line step.
  TVKPair* GetPair(int AIndex) const {
    if (!(FFlags & kPairsPendingFlag) && unsigned(AIndex) < FBlockCount)
      if (TVKPair* pair = &FBlock[std::size_t(AIndex)]; !pair->IsDeferred()) return pair;
    return MadePair(AIndex);
  }
  // The pair at AIndex without creating a deferred value (see TVKPair::IsDeferred), but for one
  // of pending content, whose value is made: it holds data.
  TVKPair* PeekPair(int AIndex) const {
    if (!(FFlags & kPairsPendingFlag) && unsigned(AIndex) < FBlockCount)
      if (TVKPair* pair = &FBlock[std::size_t(AIndex)]; !pair->IsPendingContent()) return pair;
    return PeekedPair(AIndex);
  }
  // The pair at AIndex as it stands, pending content included.
  TVKPair* RawPair(int AIndex) const {
    return AIndex >= 0 && AIndex < Count() ? PairAt(std::size_t(AIndex)) : nullptr;
  }
  // Follows the path through objects and array elements; null when nothing matches.
  TVKPair* GetPair(std::string_view AName) const;
  bool Contains(std::string_view AName) const { return GetPair(AName) != nullptr; }
  // Read walk: the value at the path; at the last step an array is returned whole.
  TVKValue* GetValue(std::string_view APath) const;
  // Replace walk: stores AValue at the path (one element of an array at the last step) and
  // releases what it replaces; hands AValue back when the path finds nothing.
  [[nodiscard]] std::unique_ptr<TVKValue> SetValue(std::string_view APath,
                                                   std::unique_ptr<TVKValue> AValue);

  // True when every pair's value is null (an object without pairs is null; a pair without value
  // counts as null).
  bool IsNull() const override;
  std::string GetAsString() const override { return GetAsJSON(); }
  void SetAsString(std::string_view AValue) override { SetAsJSON(AValue); }
  std::string GetAsJSON() const;
  // Reads the one-line text form and appends the pairs found; raises EVKConvertError for a
  // number it cannot read (pairs stored before stay).
  void SetAsJSON(std::string_view AValue);

  // Releases every pair, and drops pairs still pending.
  void ClearPairs();

protected:
  // An object may hold its content in another form until something looks at its pairs (an HL7
  // segment read from a line keeps the line until then). Such an object sets its pairs pending;
  // the first look at them clears the mark and calls MakePendingPairs, which adds them. Making
  // them changes no value the object stands for, so it may happen through a const object.
  void SetPairsPending() { FFlags |= kPairsPendingFlag; }
  bool PairsPending() const { return (FFlags & kPairsPendingFlag) != 0; }
  virtual void MakePendingPairs() {}
  // Fills the value just created for the pair of pending content at AIndex (see
  // TVKPair::IsPendingContent); the base keeps no such content.
  virtual void FillPendingContent(int /*AIndex*/) {}
  // The pair found by a path step: by position or by name.
  TVKPair* PairOfStep(const TVKPathInfo& AStep) const;
  TVKPair* FindPairByName(std::string_view AName) const;
  // The value of the deferred pair at AIndex; the base object defers none.
  [[nodiscard]] virtual std::unique_ptr<TVKValue> CreateDeferredValue(int AIndex) const;

private:
  static constexpr uint8_t kPairsPendingFlag = 0x80;
  void EnsurePairs() const {
    if (FFlags & kPairsPendingFlag) MakePairsNow();
  }
  void MakePairsNow() const;
  TVKPair* PairAt(std::size_t AIndex) const {
    return AIndex < FBlockCount ? &FBlock[AIndex] : (*FList)[AIndex - FBlockCount].get();
  }
  TVKPair* Materialized(std::size_t AIndex) const;
  // GetPair and PeekPair for every case: pairs pending, in the list, or to be made.
  TVKPair* MadePair(int AIndex) const;
  TVKPair* PeekedPair(int AIndex) const;
  // The pair of a path's last step (ALast), following objects and array elements before it.
  TVKPair* WalkToLastPair(std::string_view APath, TVKPathInfo& ALast) const;
  // The pairs, in order: first those of the block (children built at once share one allocation,
  // and never move), then those added one at a time, in a list made for the first of them: most
  // objects hold a block alone, and an empty list in each would cost 16 bytes more. The count
  // comes first so that it can share the base's last word.
  uint32_t FBlockCount = 0;
  std::unique_ptr<TVKPair[]> FBlock;
  std::unique_ptr<std::vector<std::unique_ptr<TVKPair>>> FList;
};

// An object is four words: the count shares the second with the value's own state.
static_assert(sizeof(TVKObject) <= 4 * sizeof(void*), "an object per node: keep it small");

// Item descriptions of a type.
class TVKTypeItems : public TVKArray {};

// A description of a kind of element: its name, data type and items. Name and data type are
// ordinary pairs ("name", "datatype") of the type, read and written through the virtual pair
// accessors, so a plain type that is given a name twice keeps the first one readable.
class TVKType : public TVKObject {
public:
  TVKType() { AddTraits(vtrType); }

  std::string GetName() { return GetString("name"); }
  void SetName(std::string_view AValue) { SetString("name", AValue); }
  std::string GetDataType() { return GetString("datatype"); }
  void SetDataType(std::string_view AValue) { SetString("datatype", AValue); }
  TVKTypeItems& GetItems() { return FItems; }
  const TVKTypeItems& GetItems() const { return FItems; }
  bool GetIsBasicType() const { return FIsBasicType; }
  void SetIsBasicType(bool AValue) { FIsBasicType = AValue; }

private:
  TVKTypeItems FItems;
  bool FIsBasicType = false;
};

// An object bound to a type it does not own. Its children come from ImplementType, which the
// create-on-access walk calls the first time it passes through an object without pairs.
class TVKTypedObject : public TVKObject {
public:
  TVKTypedObject() { AddTraits(vtrTypedObject); }

  TVKType* GetTypeObject() const { return FType; }
  void SetTypeObject(TVKType* AType) { FType = AType; }
  std::string GetName() const { return FType ? FType->GetName() : std::string(); }
  void SetName(std::string_view AValue) {
    if (FType) FType->SetName(AValue);
  }

  virtual void ImplementType(TVKType* AType);
  virtual void Init() {}
  virtual bool IsValid() { return true; }

  using TVKObject::GetPair;
  using TVKObject::GetValue;
  // Without AForce the read walk; with it the create-on-access walk.
  TVKValue* GetValue(std::string_view APath, bool AForce);
  TVKValue* GetOrCreateObject(std::string_view AName) { return GetValue(AName, true); }
  TVKValue* GetOrCreateArrayObject(std::string_view AName, int AIndex);
  // With AForce, builds the children of the first step's typed object before looking further.
  TVKPair* GetPair(std::string_view AName, bool AForce);

private:
  TVKType* FType = nullptr;
};

class TVKTypedArray : public TVKArray {
public:
  TVKTypedArray() { AddTraits(vtrTypedArray); }
  TVKType* GetTypeObject() const { return FType; }
  void SetTypeObject(TVKType* AType) { FType = AType; }
  // A new element for the array, or null; the base creates none.
  [[nodiscard]] virtual std::unique_ptr<TVKValue> CreateItem() { return nullptr; }

private:
  TVKType* FType = nullptr;
};

// Checked downcasts by class kind: null when the value is not of that class.
inline TVKArray* AsArray(TVKValue* v) {
  return IsArrayValue(v) ? static_cast<TVKArray*>(v) : nullptr;
}
inline TVKObject* AsObject(TVKValue* v) {
  return IsObjectValue(v) ? static_cast<TVKObject*>(v) : nullptr;
}
inline TVKTypedArray* AsTypedArray(TVKValue* v) {
  return IsTypedArrayValue(v) ? static_cast<TVKTypedArray*>(v) : nullptr;
}
inline TVKTypedObject* AsTypedObject(TVKValue* v) {
  return IsTypedObjectValue(v) ? static_cast<TVKTypedObject*>(v) : nullptr;
}
inline TVKValueString* AsStringValue(TVKValue* v) {
  return IsStringValue(v) ? static_cast<TVKValueString*>(v) : nullptr;
}
inline const TVKArray* AsArray(const TVKValue* v) {
  return IsArrayValue(v) ? static_cast<const TVKArray*>(v) : nullptr;
}
inline const TVKObject* AsObject(const TVKValue* v) {
  return IsObjectValue(v) ? static_cast<const TVKObject*>(v) : nullptr;
}
inline const TVKTypedArray* AsTypedArray(const TVKValue* v) {
  return IsTypedArrayValue(v) ? static_cast<const TVKTypedArray*>(v) : nullptr;
}
inline const TVKTypedObject* AsTypedObject(const TVKValue* v) {
  return IsTypedObjectValue(v) ? static_cast<const TVKTypedObject*>(v) : nullptr;
}
inline const TVKValueString* AsStringValue(const TVKValue* v) {
  return IsStringValue(v) ? static_cast<const TVKValueString*>(v) : nullptr;
}

} // namespace vk
