#include "engine/VKHL7Verbatim.h"

#include "engine/VKHL7Definition.h"

namespace vk {

std::unique_ptr<TVKHL7Value> VerbatimPlaceholder() {
  auto verbatim = std::make_unique<TVKHL7Value>(TVKHL7ValueType::vtString);
  verbatim->SetVerbatimER7({});
  verbatim->SetNull();
  return verbatim;
}

bool IsVariesDefinition(TVKType* AType) {
  TVKHL7Definition* definition = AsHL7Definition(AType);
  return definition && definition->GetDefType() == 'B' &&
         definition->BaseKind() == TVKHL7BaseKind::Varies;
}

TVKHL7Definition* ObservationTypeDefinition(std::string_view ATypeName, const TVKHL7Message& AMsg) {
  if (ATypeName.empty()) return nullptr;
  std::string_view version = AMsg.GetTypeVersion();
  std::string_view vendor = AMsg.GetTypeVendor();
  if (TVKHL7Definition* definition = AsHL7Definition(AMsg.GetTypeObject())) {
    version = definition->VersionView();
    vendor = definition->VendorView();
  }
  return HL7Library().GetType(ATypeName, version, vendor);
}

void SwitchObservationType(TVKObject& ASegment, std::string_view ATypeName, TVKHL7Message& AMsg) {
  TVKPair* valuePair = ASegment.GetPair(4);
  if (!valuePair) return;
  TVKHL7Definition* type = ObservationTypeDefinition(ATypeName, AMsg);
  // A repeating OBX-5 stays a list: of the named type, or of the varying type it has by
  // definition, whose elements keep their text verbatim.
  if (auto* list = AsTypedArray(valuePair->GetValue())) {
    auto repeating = std::make_unique<TVKHL7Array>();
    repeating->SetTypeObject(type ? type : list->GetTypeObject());
    static_cast<void>(valuePair->SetValue(std::move(repeating))); // releases what was there
    return;
  }
  std::unique_ptr<TVKValue> node;
  if (type) node = HL7Library().CreateObject(type);
  if (!node) node = VerbatimPlaceholder();
  static_cast<void>(valuePair->SetValue(std::move(node))); // releases what was there
}

} // namespace vk
