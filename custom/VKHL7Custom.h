// The custom definitions of the library's users, shown by example: the segments ZIN and ZAU
// (ZINSegUnit.h, ZAUSegUnit.h) and the message ZPI^Z01 (ZPI_Z01MsgUnit.h), all of HL7 2.4 and
// filed under the vendor "VOKA", which keeps them apart from the standard definitions.
//
// Registration is an explicit call, made once at start-up before the first custom structure is
// built (the demonstration makes it before it loads any library file). The custom items that
// name standard types and segments of 2.4 are looked up only when a custom structure is built.
#pragma once

#include "value/vkObject.h"

#include <memory>
#include <string_view>

namespace vk {

inline constexpr std::string_view kCustomVendor = "VOKA";

// Registers ZIN, ZAU and ZPI_Z01 in this order; each one the registry does not hold yet.
void RegisterCustomDefinitions();

namespace detail {
// A new segment node bound to the registry's definition (AName, AVersion, AVendor) with one
// child per item; without that definition, a segment without children.
[[nodiscard]] std::unique_ptr<TVKValue>
NewCustomSegment(std::string_view AName, std::string_view AVersion, std::string_view AVendor);
} // namespace detail

} // namespace vk
