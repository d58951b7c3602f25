// The headers of the typed classes: a unit's declarations in one header, or one header per data
// type, segment and message structure that the unit headers include.
#pragma once

#include "tools/typedgen/typedgen_emit.h"

#include <map>
#include <string>
#include <vector>

namespace vk::typedgen {

// Class name -> its declaration, as the emitters write it (ending with a blank line).
using TDeclarations = std::map<std::string, std::string>;

// A header: the banner, APurpose, AIncludes (quoted or bracketed, written sorted), then inside
// the namespace AForward and ADeclarations.
std::string HeaderText(const TModel& AModel, const std::string& APurpose,
                       std::vector<std::string> AIncludes, const std::string& AForward,
                       const std::string& ADeclarations);

// Adds a header per primitive and composite data type ("types/XPN.h"), per segment
// ("segments/PID.h"), per message structure ("messages/ORU_R01.h") and for the groups of each
// structure that has some ("groups/ORU_R01.h"), each including the headers of the classes its
// accessors hand out; and the three unit headers, which include them all.
void AddStructureHeaders(const TModel& AModel, const TDeclarations& ADeclarations, TFiles& AFiles);

} // namespace vk::typedgen
