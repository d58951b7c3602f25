// Registration of the custom definitions, in a fixed order, and the node factory of the custom
// segment classes.
#include "custom/VKHL7Custom.h"

#include "custom/ZAUSegUnit.h"
#include "custom/ZINSegUnit.h"
#include "custom/ZPI_Z01MsgUnit.h"
#include "engine/VKHL7Nodes.h"

namespace vk {

void RegisterCustomDefinitions() {
  RegisterZINSegment();
  RegisterZAUSegment();
  RegisterZPI_Z01Message();
}

namespace detail {
std::unique_ptr<TVKValue> NewCustomSegment(std::string_view AName, std::string_view AVersion,
                                           std::string_view AVendor) {
  auto segment = std::make_unique<TVKHL7Segment>();
  segment->SetTypeInfo(AName, AVersion, AVendor);
  segment->Init();
  return segment;
}
} // namespace detail

} // namespace vk
