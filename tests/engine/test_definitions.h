// Definitions registered for the engine tests.
#pragma once

#include <string_view>

namespace vk::test {

// Registers the definitions of AText, in the text form of docs/definition-text-format.md
// without its version line, under the version and vendor given; definitions registered already
// are left as they are.
void RegisterDefinitions(std::string_view AText, std::string_view AVersion,
                         std::string_view AVendor);

// The v2.2 data types, segments, groups and messages of ADT^A01 and ORU^R01.
void RegisterV22Definitions();

} // namespace vk::test
