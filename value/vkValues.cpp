// Scalar values, arrays and pairs.
#include "value/vkErrors.h"
#include "value/vkNumbers.h"
#include "value/vkObject.h"

#include <iterator>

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
  std::unique_ptr<TVKValue>& item = FArray[std::size_t(AIndex)];
  if (!item) item = CreateDeferredItem();
  return item.get();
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
  TVKValueList items(std::make_move_iterator(FArray.begin()),
                     std::make_move_iterator(FArray.end()));
  FArray.clear();
  FArray.shrink_to_fit();
  return items;
}

bool TVKArray::IsNull() const {
  for (const auto& item : FArray)
    if (item && !item->IsNull()) return false;
  return true;
}

TVKPair::TVKPair(std::string_view AName, std::unique_ptr<TVKValue> AValue)
    : FValue(std::move(AValue)) {
  SetName(AName);
}

std::unique_ptr<TVKPair> TVKPair::WithBorrowedName(std::string_view ANameOwnedElsewhere,
                                                   std::unique_ptr<TVKValue> AValue) {
  auto pair = std::make_unique<TVKPair>();
  pair->SetBorrowedName(ANameOwnedElsewhere);
  pair->FValue = std::move(AValue);
  return pair;
}

TVKPair::TVKPair(TVKPair&& AOther) noexcept
    : FNameText(AOther.FNameText), FValue(std::move(AOther.FValue)),
      FNameLength(AOther.FNameLength), FOwnsName(AOther.FOwnsName), FDeferred(AOther.FDeferred) {
  AOther.FOwnsName = false;
  AOther.ReleaseName();
  AOther.FDeferred = TDeferred::No;
}

void TVKPair::ReleaseName() noexcept {
  if (FOwnsName) delete[] FNameText;
  FOwnsName = false;
  FNameText = "";
  FNameLength = 0;
}

void TVKPair::ReleaseOrRefuse(std::string_view AName) {
  if (AName.size() > UINT32_MAX) throw EVKError("Name too long");
  ReleaseName();
}

void TVKPair::SetName(std::string_view AName) {
  if (AName.size() > UINT32_MAX) throw EVKError("Name too long");
  auto text = std::make_unique<char[]>(AName.size() + 1); // AName may be this pair's own name
  AName.copy(text.get(), AName.size());
  ReleaseName();
  FNameLength = uint32_t(AName.size());
  FNameText = text.release();
  FOwnsName = true;
}

std::unique_ptr<TVKValue> TVKPair::SetValue(std::unique_ptr<TVKValue> AValue) {
  FDeferred = TDeferred::No;
  FValue.swap(AValue);
  return AValue;
}

} // namespace vk
