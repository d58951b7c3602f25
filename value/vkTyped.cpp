// Typed objects: the create-on-access walk that builds missing children from the type.
#include "value/vkObject.h"

namespace vk {

void TVKTypedObject::ImplementType(TVKType*) {}

TVKValue* TVKTypedObject::GetValue(std::string_view APath, bool AForce) {
  if (!AForce) return TVKObject::GetValue(APath);
  TVKTypedObject* node = this;
  std::string_view path = APath;
  for (;;) {
    if (path.empty()) return nullptr;
    TVKPathInfo step = ParsePathStep(*node, path);
    if (step.Len == 0) return nullptr;
    TVKPair* pair = node->PairOfStep(step); // pairs are never created here
    if (!pair) return nullptr;
    TVKValue* value = pair->GetValue();
    if (auto* array = AsTypedArray(value)) {
      if (step.ArrayIndex < array->Count()) {
        value = array->GetItem(step.ArrayIndex);
      } else {
        // One new element, appended at the end whatever index was asked for.
        std::unique_ptr<TVKValue> item = array->CreateItem();
        value = item.get();
        if (item) array->AddItem(std::move(item));
      }
    }
    auto* typed = AsTypedObject(value);
    if (!typed) return value; // a scalar, a plain object or nothing: the rest is not followed
    if (typed->Count() == 0) typed->ImplementType(typed->GetTypeObject());
    std::string_view rest = PathRemainder(path, step);
    if (rest.empty()) return typed;
    node = typed;
    path = rest;
  }
}

TVKValue* TVKTypedObject::GetOrCreateArrayObject(std::string_view AName, int AIndex) {
  std::string path(AName);
  path += '(';
  path += std::to_string(int64_t(AIndex) + 1);
  path += ')';
  return GetValue(path, true);
}

TVKPair* TVKTypedObject::GetPair(std::string_view AName, bool AForce) {
  if (!AForce) return TVKObject::GetPair(AName);
  TVKPathInfo step = ParsePathStep(*this, AName);
  if (step.Len == 0) return nullptr;
  TVKPair* pair = PairOfStep(step);
  if (!pair) return nullptr;
  std::string_view rest = PathRemainder(AName, step);
  auto* typed = AsTypedObject(pair->GetValue());
  if (rest.empty() || !typed) return pair;
  if (typed->Count() == 0) typed->ImplementType(typed->GetTypeObject());
  return typed->TVKObject::GetPair(rest);
}

} // namespace vk
