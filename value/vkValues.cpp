// Scalar values, arrays and pairs.
#include "value/vkErrors.h"
#include "value/vkNumbers.h"
#include "value/vkObject.h"

namespace vk {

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
  return FArray[std::size_t(AIndex)].get();
}

std::unique_ptr<TVKValue> TVKArray::SetItem(int AIndex, std::unique_ptr<TVKValue> AValue) {
  if (AIndex < 0 || AIndex >= Count()) return AValue;
  FArray[std::size_t(AIndex)] = std::move(AValue);
  return nullptr;
}

std::unique_ptr<TVKValue> TVKArray::Delete(int AIndex) {
  if (AIndex < 0 || AIndex >= Count()) throw EVKArgumentOutOfRange();
  auto item = std::move(FArray[std::size_t(AIndex)]);
  FArray.erase(FArray.begin() + AIndex);
  return item;
}

TVKValueList TVKArray::Clear() {
  TVKValueList items;
  items.swap(FArray);
  return items;
}

bool TVKArray::IsNull() const {
  for (const auto& item : FArray)
    if (item && !item->IsNull()) return false;
  return true;
}

TVKPair::TVKPair(std::string AName, std::unique_ptr<TVKValue> AValue)
    : FOwnedName(std::make_unique<std::string>(std::move(AName))), FValue(std::move(AValue)) {
  FName = *FOwnedName;
}

std::unique_ptr<TVKPair> TVKPair::WithBorrowedName(std::string_view ANameOwnedElsewhere,
                                                   std::unique_ptr<TVKValue> AValue) {
  auto pair = std::make_unique<TVKPair>();
  pair->FName = ANameOwnedElsewhere;
  pair->FValue = std::move(AValue);
  return pair;
}

void TVKPair::SetBorrowedName(std::string_view ANameOwnedElsewhere) {
  FOwnedName.reset();
  FName = ANameOwnedElsewhere;
}

void TVKPair::SetName(std::string AName) {
  FOwnedName = std::make_unique<std::string>(std::move(AName));
  FName = *FOwnedName;
}

std::unique_ptr<TVKValue> TVKPair::SetValue(std::unique_ptr<TVKValue> AValue) {
  FDeferred = TDeferred::No;
  FValue.swap(AValue);
  return AValue;
}

} // namespace vk
