// The message check: what a receiver looks at before it accepts a message. It works on any
// message, read tolerantly or strictly from ER7 or XML, or built in code, and gives findings
// instead of raising. docs/validation.md lists every rule.
//
//   for (const vk::TVKHL7CheckFinding& finding : vk::Validate(msg))
//     std::cout << finding.ToString() << '\n'; // "line 3: PID-7: format: ..."
#pragma once

#include "engine/VKHL7Ack.h"
#include "engine/VKHL7Message.h"

#include <string>
#include <string_view>
#include <vector>

namespace vk {

class TVKHL7Profile;

enum class TVKHL7Severity : uint8_t { Error, Warning };

// One thing the check found.
struct TVKHL7CheckFinding {
  TVKHL7Severity Severity = TVKHL7Severity::Error;
  // The HL7 path of the element (PID-7, OBX(3)-5-1, PID-3(2)), the segment id (and occurrence)
  // for a segment, the item name for a missing segment or group. FindElement finds the element
  // of an address that names a field or below.
  std::string Address;
  // The segment's line in the message's ER7 text: the line it was read from (blank lines of
  // the text aside), or for a message built in code the line GetAsHL7 writes it on. For a
  // missing item, the line of the segment after it; 0 when there is none.
  int Line = 0;
  // One word: structure, required, repetition, length, format, table, header, content, usage.
  std::string Kind;
  std::string Text; // the sentence
  // "line 3: PID-7: format: \"1931031\" is not a DT (YYYY[MM[DD]])"; without "line n: " for
  // line 0.
  std::string ToString() const;
};

// What the check looks at. Structure: the structure rules, the header, required segments,
// groups, fields and components, content beyond the definitions. Standard: all of that, the
// repetitions, lengths, data type formats and tables of the HL7 version as well.
enum class TVKHL7CheckLevel : uint8_t { Structure, Standard };

struct TVKHL7ValidateOptions {
  TVKHL7CheckLevel Level = TVKHL7CheckLevel::Standard;
  // A conformance profile that narrows the rules (VKHL7Profile.h); not owned, may be null.
  const TVKHL7Profile* Profile = nullptr;
};

// The findings of the check on AMsg, in the order of the text. The data of the message's
// version (lengths, tables; see VKHL7ValidateData.h) is loaded on first use; without it the
// Standard rules that need it are left out. Changes nothing in the message; raises only what
// loading the data raises.
[[nodiscard]] std::vector<TVKHL7CheckFinding> Validate(const TVKHL7Message& AMsg,
                                                       const TVKHL7ValidateOptions& AOptions = {});

// Whether any of AFindings is an error.
[[nodiscard]] bool HasErrors(const std::vector<TVKHL7CheckFinding>& AFindings);

// The severity as a word: "error", "warning".
std::string_view SeverityName(TVKHL7Severity ASeverity);

// The acknowledgement error (ERR) that reports AFinding: the segment, line, field and
// component of its address, the HL7 table 0357 code of its kind (100 structure, usage; 101
// required; 102 format, length, repetition, content; 103 table; 200 MSH-9; 203 MSH-12; 207
// the other header rules) and its severity (E or W); the diagnostic is ToString().
TVKHL7AckError AckErrorForCheckFinding(const TVKHL7CheckFinding& AFinding);

// Why AText is not of the primitive data type ADataType (NM, SI, DT, TM, DTM); empty when it
// is, and for any other data type. E.g. "\"1931031\" is not a DT (YYYY[MM[DD]])".
std::string FormatProblem(std::string_view ADataType, std::string_view AText);

} // namespace vk
