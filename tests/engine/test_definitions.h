// Definitions registered in code for the engine tests.
#pragma once

#include <string_view>

namespace vk::test {

// Registers the entries of a definition table (see test_definitions.cpp for its form) under the
// version and vendor given; entries already registered are left as they are.
void RegisterDefinitions(std::string_view ATable, std::string_view AVersion,
                         std::string_view AVendor);

// The v2.2 data types, segments, groups and messages of ADT^A01 and ORU^R01.
void RegisterV22Definitions();

} // namespace vk::test
