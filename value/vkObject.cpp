// Objects: pairs, name lookup and the read and replace path walks.
#include "value/vkObject.h"

#include "value/vkNumbers.h"
#include "value/vkUtils.h"

namespace vk {
namespace {

// A step's name that is a number n >= 0 names the pair at position n (1-based).
void NameAsIndex(TVKPathInfo& AInfo) {
  int32_t n = 0;
  // "3" gives NameIndex 2; "0" gives -1, for which GetPair returns null. In a path, a pair whose
  // own name is a number is therefore reached by position, not by that name.
  if (TryStrToInt32(AInfo.Name, n) && n >= 0) {
    AInfo.NameIndex = n - 1;
    AInfo.NameIsIndex = true;
  }
}

} // namespace

// Reads the first step of a path. With '.', '(' and ')' as the special characters, "items(3).name"
// gives Name "items", ArrayIndex 2 and Len 8. The index is 1-based in the text and 0-based in the
// result; a missing index, "()" and "(0)" all give 0, the first element.
TVKPathInfo ParsePathStep(const TVKObject& AObject, std::string_view APath) {
  TVKPathInfo info;
  if (APath.empty()) return info;
  const char sep = AObject.GetPathSeparator();
  const char open = AObject.GetIndexOpenChar();
  const char close = AObject.GetIndexCloseChar();
  // Most steps are a name alone or "name(n)": taken as they stand, without building an index
  // text to parse.
  const std::string_view step = APath.substr(0, APath.find(sep));
  const std::size_t bracket = step.find(open);
  std::string_view digits;
  const auto bracketNumber = [&] {
    if (step.size() - bracket < 2 || step.back() != close) return false;
    digits = step.substr(bracket + 1, step.size() - bracket - 2);
    // At most nine digits cannot overflow the int32_t sum below; longer numbers take the slower
    // route, where TryStrToInt32 checks the range.
    return digits.size() <= 9 && digits.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (bracket == std::string_view::npos || bracketNumber()) {
    info.Name.assign(step.substr(0, bracket));
    NameAsIndex(info);
    int32_t index = 0;
    for (char ch : digits) index = index * 10 + (ch - '0');
    info.ArrayIndex = index != 0 ? index - 1 : 0;
    info.Len = int32_t(step.size());
    return info;
  }
  // The leading zero makes empty brackets read as 0 and turns "-2" into "0-2", which fails to
  // parse and so also falls back to the first element.
  std::string indexText = "0";
  bool inBrackets = false;
  int32_t counter = 0;
  for (char ch : APath) {
    if (ch == sep) break;
    if (ch == open && !inBrackets) {
      inBrackets = true;
    } else if (ch == close && inBrackets) {
      inBrackets = false;
    } else if (inBrackets) {
      indexText.push_back(ch);
    } else {
      // Text after the closing bracket still belongs to the name: "a(1)b" is the name "ab" with
      // index 1.
      info.Name.push_back(ch);
    }
    ++counter;
  }
  NameAsIndex(info);
  int32_t index = 0;
  info.ArrayIndex = (TryStrToInt32(indexText, index) && index != 0) ? index - 1 : 0;
  // Counts every character of the step, brackets included, because PathRemainder uses it to find
  // the next step.
  info.Len = counter;
  return info;
}

std::string_view PathRemainder(std::string_view APath, const TVKPathInfo& AInfo) {
  // The extra one skips the separator. For "a.b" the remainder is "b"; for "a." it is empty, so a
  // trailing separator changes nothing.
  std::size_t skip = std::size_t(AInfo.Len) + 1;
  return skip >= APath.size() ? std::string_view() : APath.substr(skip);
}

// The first match wins, so a later pair with the same name is not found by name. Names are
// compared on the stored pairs, and only the pair that is returned gets its deferred value
// created.
TVKPair* TVKObject::FindPairByName(std::string_view AName) const {
  const std::size_t count = std::size_t(Count());
  for (std::size_t i = 0; i < count; ++i)
    if (SameName(PairAt(i)->GetName(), AName)) return Materialized(i);
  return nullptr;
}

// Here a deferred pair has no value to create, and Materialized then stores null in it.
std::unique_ptr<TVKValue> TVKObject::CreateDeferredValue(int) const { return nullptr; }

// Gives a deferred pair its value on first use; a pair that is not deferred is returned unchanged.
// The pending mark is read before SetValue stores the value, and FillPendingContent runs after it,
// so that the value is already in place when it is filled.
TVKPair* TVKObject::Materialized(std::size_t AIndex) const {
  TVKPair* pair = PairAt(AIndex);
  if (!pair->IsDeferred()) return pair;
  const bool pending = pair->IsPendingContent();
  static_cast<void>(pair->SetValue(CreateDeferredValue(int(AIndex))));
  // Filling the value from content kept in another form is logically const, as making pending
  // pairs is (MakePairsNow).
  if (pending) const_cast<TVKObject&>(*this).FillPendingContent(int(AIndex));
  return pair;
}

TVKPair* TVKObject::PairOfStep(const TVKPathInfo& AStep) const {
  return AStep.NameIsIndex ? GetPair(int(AStep.NameIndex)) : FindPairByName(AStep.Name);
}

void TVKObject::MakePairsNow() const {
  // The pending content is part of the object's value: making its pairs is logically const, as
  // creating a deferred pair's value is. The mark goes first, so that MakePendingPairs may look
  // at the pairs it adds.
  auto& self = const_cast<TVKObject&>(*this);
  self.FFlags &= uint8_t(~kPairsPendingFlag);
  self.MakePendingPairs();
}

void TVKObject::AddPair(std::unique_ptr<TVKPair> APair) {
  // Comes before the append so that pairs still pending take their places ahead of the new one.
  EnsurePairs();
  if (!FList) FList = std::make_unique<std::vector<std::unique_ptr<TVKPair>>>();
  FList->push_back(std::move(APair));
}

// Takes over the block, which must hold at least ACount pairs. An object without pairs keeps it
// whole, with no allocation per pair; otherwise each pair is moved into an allocation of its own
// and the emptied block is freed on return.
void TVKObject::AddPairBlock(std::unique_ptr<TVKPair[]> ABlock, int ACount) {
  if (ACount <= 0) return;
  if (Count() == 0) {
    FBlock = std::move(ABlock);
    FBlockCount = std::size_t(ACount);
    return;
  }
  for (int i = 0; i < ACount; ++i)
    AddPair(std::make_unique<TVKPair>(std::move(ABlock[std::size_t(i)])));
}

TVKPair* TVKObject::MadePair(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return nullptr;
  return Materialized(std::size_t(AIndex));
}

TVKPair* TVKObject::PeekedPair(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return nullptr;
  TVKPair* pair = PairAt(std::size_t(AIndex));
  return pair->IsPendingContent() ? Materialized(std::size_t(AIndex)) : pair;
}

TVKPair* TVKObject::WalkToLastPair(std::string_view APath, TVKPathInfo& ALast) const {
  // Every step but the last continues in the object its pair holds, or for an array in the
  // element at the step's index; the read, replace and pair walks differ only at the last step.
  const TVKObject* node = this;
  std::string_view path = APath;
  for (;;) {
    // Each step is parsed with the special characters of the object reached so far, not those of
    // the starting object.
    ALast = ParsePathStep(*node, path);
    if (ALast.Len == 0) return nullptr;
    TVKPair* pair = node->PairOfStep(ALast);
    if (!pair) return nullptr;
    std::string_view rest = PathRemainder(path, ALast);
    if (rest.empty()) return pair;
    TVKValue* value = pair->GetValue();
    // For "a(2).b" the walk goes from the array in "a" to its element 1 and looks for "b" there.
    // If "a" holds an object instead, the index is ignored.
    if (auto* array = AsArray(value)) value = array->GetItem(ALast.ArrayIndex);
    node = AsObject(value);
    if (!node) return nullptr;
    path = rest;
  }
}

TVKPair* TVKObject::GetPair(std::string_view AName) const {
  TVKPathInfo last;
  return WalkToLastPair(AName, last);
}

TVKValue* TVKObject::GetValue(std::string_view APath) const {
  TVKPathInfo last;
  TVKPair* pair = WalkToLastPair(APath, last);
  return pair ? pair->GetValue() : nullptr; // an array is returned whole
}

// Replaces a value at an existing place and never adds a pair. When the path leads nowhere, AValue
// is handed back, so the caller still owns it.
std::unique_ptr<TVKValue> TVKObject::SetValue(std::string_view APath,
                                              std::unique_ptr<TVKValue> AValue) {
  TVKPathInfo last;
  TVKPair* pair = WalkToLastPair(APath, last);
  if (!pair) return AValue;
  if (auto* array = AsArray(pair->GetValue())) {
    // An index past the end appends instead: with five elements "list(9)" adds a sixth. A plain
    // "list" has index 0, so it replaces the first element and not the array itself.
    if (last.ArrayIndex < array->Count()) return array->SetItem(last.ArrayIndex, std::move(AValue));
    array->AddItem(std::move(AValue));
    return nullptr;
  }
  static_cast<void>(pair->SetValue(std::move(AValue))); // the previous value is released here
  return nullptr;
}

// Appends a pair without looking for an existing one, and takes AName whole, not as a path. The
// typed setters below share this: after SetString("a", "1") and SetString("a", "2"),
// GetString("a") still gives "1". The result is null because the new pair has taken the value.
std::unique_ptr<TVKValue> TVKObject::SetObject(std::string_view AName,
                                               std::unique_ptr<TVKValue> AObject) {
  AddPair(std::make_unique<TVKPair>(std::string(AName), std::move(AObject)));
  return nullptr;
}

TVKValue* TVKObject::GetObject(std::string_view AName) {
  TVKPair* pair = GetPair(AName);
  return pair ? pair->GetValue() : nullptr;
}

void TVKObject::SetString(std::string_view AName, std::string_view AValue) {
  // A write that finds no place releases the value: these setters report nothing.
  static_cast<void>(SetObject(AName, std::make_unique<TVKValueString>(std::string(AValue))));
}

// AName is read as a path here. A missing pair and a pair without a value both give the empty
// text; the other typed getters likewise give 0, false or 0.0, so a caller who must tell absence
// apart needs GetPair.
std::string TVKObject::GetString(std::string_view AName) {
  TVKValue* value = GetObject(AName);
  return value ? value->GetAsString() : std::string();
}

void TVKObject::SetInteger(std::string_view AName, int64_t AValue) {
  static_cast<void>(SetObject(AName, std::make_unique<TVKValueInteger>(AValue)));
}

int64_t TVKObject::GetInteger(std::string_view AName) {
  TVKValue* value = GetObject(AName);
  return value ? value->GetAsInteger() : 0;
}

void TVKObject::SetBoolean(std::string_view AName, bool AValue) {
  static_cast<void>(SetObject(AName, std::make_unique<TVKValueBoolean>(AValue)));
}

bool TVKObject::GetBoolean(std::string_view AName) {
  TVKValue* value = GetObject(AName);
  return value ? value->GetAsBoolean() : false;
}

void TVKObject::SetFloat(std::string_view AName, double AValue) {
  static_cast<void>(SetObject(AName, std::make_unique<TVKValueFloat>(AValue)));
}

double TVKObject::GetFloat(std::string_view AName) {
  TVKValue* value = GetObject(AName);
  return value ? value->GetAsFloat() : 0.0;
}

std::unique_ptr<TVKValue> TVKObject::SetArray(std::string_view AName,
                                              std::unique_ptr<TVKArray> AnArray) {
  return SetObject(AName, std::move(AnArray));
}

// Null covers both a path that finds no pair and a value that is not an array, so GetArrayLen
// reports 0 for either.
TVKArray* TVKObject::GetArray(std::string_view AName) const {
  TVKPair* pair = GetPair(AName);
  return pair ? AsArray(pair->GetValue()) : nullptr;
}

int TVKObject::GetArrayLen(std::string_view AName) const {
  TVKArray* array = GetArray(AName);
  return array ? array->Count() : 0;
}

TVKValue* TVKObject::GetArrayObject(std::string_view AName, int AIndex) const {
  std::string path(AName);
  path += '(';
  // AIndex is 0-based and the path 1-based, so 2 becomes "(3)"; widening first keeps the largest
  // int from overflowing.
  path += std::to_string(int64_t(AIndex) + 1);
  path += ')';
  TVKValue* value = GetValue(path);
  // GetValue returns an array whole, so the element is picked here. A value that is not an array
  // is returned itself, whatever AIndex says.
  if (auto* array = AsArray(value)) return array->GetItem(AIndex);
  return value;
}

std::unique_ptr<TVKValue> TVKObject::SetArrayObject(std::string_view AName, int AIndex,
                                                    std::unique_ptr<TVKValue> AValue) {
  TVKArray* array = GetArray(AName);
  if (!array) return AValue;
  // As in SetValue, an index at or past the end appends, so the element may land at a lower
  // position than AIndex.
  if (AIndex < array->Count()) return array->SetItem(AIndex, std::move(AValue));
  array->AddItem(std::move(AValue));
  return nullptr;
}

// True when no pair holds a non-null value, so an object without pairs is null too. Deferred pairs
// are asked through IsDeferredNull, which answers without creating their values.
bool TVKObject::IsNull() const {
  for (std::size_t i = 0; i < std::size_t(Count()); ++i)
    if (const TVKPair* pair = PairAt(i); pair->IsDeferred()
                                             ? !pair->IsDeferredNull()
                                             : (pair->GetValue() && !pair->GetValue()->IsNull()))
      return false;
  return true;
}

void TVKObject::ClearPairs() {
  // Dropping the mark keeps content still pending from being made into pairs after the clear. Pair
  // and value pointers handed out earlier are invalid from here on.
  FFlags &= uint8_t(~kPairsPendingFlag);
  FList.reset();
  FBlock.reset();
  FBlockCount = 0;
}

} // namespace vk
