// Scalar values, arrays and pairs.
#include "value/vkErrors.h"
#include "value/vkNumbers.h"
#include "value/vkObject.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace vk {

// Scalar setters store the new value and then clear the null flag. Arrays and pairs own their
// values through unique_ptr, and an array slot may stay empty until it is first read. A pair's
// name is either its own heap copy or text owned elsewhere, and FOwnsName decides whether it is
// freed.
void TVKValueString::SetAsString(std::string_view AValue) {
  FValue.assign(AValue);
  FIsNull = false;
}

std::string TVKValueInteger::GetAsString() const { return std::to_string(FValue); }

void TVKValueInteger::SetAsString(std::string_view AValue) {
  FValue = StrToInt64(AValue); // raises before anything changes
  FIsNull = false;
}

void TVKValueInteger::SetAsInteger(int64_t AValue) {
  FValue = AValue;
  FIsNull = false;
}

// Exactly "true" gives true; "TRUE", "1" and the empty text store false without an error.
void TVKValueBoolean::SetAsString(std::string_view AValue) {
  FValue = AValue == "true";
  FIsNull = false;
}

void TVKValueBoolean::SetAsBoolean(bool AValue) {
  FValue = AValue;
  FIsNull = false;
}

std::string TVKValueFloat::GetAsString() const {
  return FormatFloatGeneral(FValue, 15, 0, LocaleDecimalSeparator());
}

void TVKValueFloat::SetAsString(std::string_view AValue) {
  FValue = StrToFloat(AValue, LocaleDecimalSeparator());
  FIsNull = false;
}

void TVKValueFloat::SetAsFloat(double AValue) {
  FValue = AValue;
  FIsNull = false;
}

void TVKArray::AddItem(std::unique_ptr<TVKValue> AItem) { FArray.push_back(std::move(AItem)); }

TVKValue* TVKArray::GetItem(int AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) return nullptr;
  std::unique_ptr<TVKValue>& item = FArray[std::size_t(AIndex)];
  if (!item) item = CreateDeferredItem();
  if (item && item->HasTraits(vtrStandIn)) return MadeFromStandIn(AIndex);
  return item.get();
}

TVKValue* TVKArray::MadeFromStandIn(int AIndex) const {
  std::unique_ptr<TVKValue>& item = FArray[std::size_t(AIndex)];
  item = MakeFromStandIn(std::move(item));
  return item.get();
}

void TVKArray::MakeStandIns() const {
  for (std::size_t i = 0; i < FArray.size(); ++i)
    if (FArray[i] && FArray[i]->HasTraits(vtrStandIn)) MadeFromStandIn(int(i));
}

// Out of range, AValue comes back to the caller: with two items, index 2 does not append. On
// success the previous item is destroyed and the result is null.
std::unique_ptr<TVKValue> TVKArray::SetItem(int AIndex, std::unique_ptr<TVKValue> AValue) {
  if (AIndex < 0 || AIndex >= Count()) return AValue;
  FArray[std::size_t(AIndex)] = std::move(AValue);
  return nullptr;
}

std::unique_ptr<TVKValue> TVKArray::Delete(int AIndex) {
  if (AIndex < 0 || AIndex >= Count()) throw EVKArgumentOutOfRange();
  static_cast<void>(PeekItem(AIndex)); // the caller gets the element, not what stands for it
  auto item = std::move(FArray[std::size_t(AIndex)]);
  FArray.erase(FArray.begin() + AIndex);
  return item;
}

TVKValueList TVKArray::Clear() {
  MakeStandIns(); // the caller gets the elements, not what stands for them
  TVKValueList items(std::make_move_iterator(FArray.begin()),
                     std::make_move_iterator(FArray.end()));
  FArray.clear();
  FArray.shrink_to_fit();
  return items;
}

// Empty slots count as null and are not created here; an empty array is null.
bool TVKArray::IsNull() const {
  for (const auto& item : FArray)
    if (item && !item->IsNull()) return false;
  return true;
}

TVKPair::TVKPair(std::string_view AName, std::unique_ptr<TVKValue> AValue)
    : FState(reinterpret_cast<std::uintptr_t>(AValue.release())) {
  SetName(AName);
}

std::unique_ptr<TVKPair> TVKPair::WithBorrowedName(std::string_view ANameOwnedElsewhere,
                                                   std::unique_ptr<TVKValue> AValue) {
  auto pair = std::make_unique<TVKPair>();
  pair->SetBorrowedName(ANameOwnedElsewhere);
  static_cast<void>(pair->SetValue(std::move(AValue)));
  return pair;
}

void TVKPair::ReleaseName() noexcept {
  if (FState & kOwnsName) {
    char* text = reinterpret_cast<char*>(FName & kAddressMask);
    // A long name's block starts with its length.
    delete[]((FName >> kAddressBits) == kLongName ? text - sizeof(std::size_t) : text);
  }
  FState &= ~kOwnsName;
  FName = 0;
}

void TVKPair::SetName(std::string_view AName) {
  // A copy first: AName may be this pair's own name.
  if (AName.size() > std::size_t(PTRDIFF_MAX) / 2) throw std::length_error("Name too long");
  const bool isLong = AName.size() >= kLongName;
  const std::size_t prefix = isLong ? sizeof(std::size_t) : 0;
  auto block = std::make_unique<char[]>(prefix + AName.size() + 1);
  if (isLong) {
    const std::size_t length = AName.size();
    std::memcpy(block.get(), &length, sizeof length);
  }
  if (!AName.empty()) std::memcpy(block.get() + prefix, AName.data(), AName.size());
  const auto address = reinterpret_cast<std::uintptr_t>(block.get() + prefix);
  if ((address & ~kAddressMask) != 0) throw std::bad_alloc(); // beyond what a pair can refer to
  ReleaseName();
  block.release();
  FName = address | (std::uintptr_t(isLong ? kLongName : AName.size()) << kAddressBits);
  FState |= kOwnsName;
}

} // namespace vk
