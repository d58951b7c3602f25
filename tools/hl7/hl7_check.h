// hl7 check: the engine's message check (vk::Validate) on each message, at the level asked for
// and with a conformance profile when one is given; one finding a line, or one JSON document a
// message.
#pragma once

#include "engine/VKHL7Validate.h"

#include <ostream>
#include <string>

namespace hl7tool {

struct TCheckOptions {
  std::string Profile;            // --profile FILE
  std::string Level = "standard"; // --level structure|standard
  bool JSON = false;              // --json
};

// Raises TToolError (exit 2) for a level other than structure and standard.
void CheckLevel(const std::string& ALevel);

// Writes the findings of the check on AMsg to AOut: one a line, marked "error: " or
// "warning: " ("error: line 3: PID-7-1: format: ..."), or with AOptions.JSON one JSON document
// {"errors":n,"warnings":n,"findings":[{"severity":...,"line":...,"address":...,"kind":...,
// "text":...}]} on one line. Returns the number of errors. The profile is read once per
// process; raises TToolError (exit 1) when it cannot be read.
int WriteValidation(const vk::TVKHL7Message& AMsg, const TCheckOptions& AOptions,
                    std::ostream& AOut);

} // namespace hl7tool
