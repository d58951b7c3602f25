// The sample scenarios of the demonstration: each builds or reads one message, through the typed
// classes or by element paths, and writes what it produced or read into a memo. Every scenario
// but ParseMessagePathAdvanced takes AAsXML: true selects the XML text, false the ER7 text.
//
// The scenarios need the 2.2 and 2.4 definition libraries loaded and, for the custom ones,
// RegisterCustomDefinitions() run. They catch nothing: a library error reaches the caller, and
// the lines written before it stay in the memo.
#pragma once

#include "demo/VKMemo.h"

#include <span>
#include <string_view>

namespace vk {

// ADT^A01 of HL7 2.2 through TvkADT_A01_22: "Generate Message", then the message text.
void CreateMessageBasic(IVKMemo& AMemo, bool AAsXML);
// The same message built by paths: "Generate Message with Path", then the message text.
void CreateMessagePathBasic(IVKMemo& AMemo, bool AAsXML);
// Reads kAdtSampleER7 or kAdtSampleXML through the typed classes: "Parse Message", then
// "Family Name :", "Given Name :" and "ID Number :" each followed by its value.
void ParseMessageBasic(IVKMemo& AMemo, bool AAsXML);
// The same read by paths, under the heading "Parse Message with Path".
void ParseMessagePathBasic(IVKMemo& AMemo, bool AAsXML);
// ORU^R01 of HL7 2.4 with a glucose result (an SN value) and a document (an ED value) through
// the typed classes; replaces the memo's text by the message text.
void CreateMessageAdvanced(IVKMemo& AMemo, bool AAsXML);
// The same message built by paths, with the glucose result only; replaces the memo's text.
void CreateMessagePathAdvanced(IVKMemo& AMemo, bool AAsXML);
// Reads kOruSampleER7 or kOruSampleXML (ORU^R01 of HL7 2.2) through the typed classes: the
// patient's given name, the number of observations and one line per observation (the
// observation's name, two tabs, its value).
void ParseMessageAdvanced(IVKMemo& AMemo, bool AAsXML);
// Reads kOruSampleER7 by paths: the patient's family name, an empty line, the number of
// observations and one line per observation. Always ER7.
void ParseMessagePathAdvanced(IVKMemo& AMemo);
// ZPI^Z01 through TVKZPI_Z01_24, with "AAA" and "BBBB" in the first two fields of ZAU.
void CreateCustomMessage(IVKMemo& AMemo, bool AAsXML);
// ZPI^Z01 built by name, version and vendor and filled by paths with "aaaaaa" and "BBBB".
// Raises EVKError "Error Message" when the custom definition is not registered.
void CreateCustomMessagePath(IVKMemo& AMemo, bool AAsXML);

// One scenario as the window and the console offer it.
struct TVKScenario {
  std::string_view Name;    // the console's name for it, e.g. "create-basic"
  std::string_view Caption; // the window's button caption, e.g. "Message Create (Basic)"
  void (*Run)(IVKMemo& AMemo, bool AAsXML);
  bool UsesXMLFlag; // false: the scenario writes ER7 whatever AAsXML says
};

// The ten scenarios in the order of the window's buttons (by column).
std::span<const TVKScenario> Scenarios();

// The sample inputs.
// ADT^A01 of HL7 2.2 in ER7: MSH, EVN, PID (ID 123456, Doe^John), PV1.
extern const std::string_view kAdtSampleER7;
// The same header and PID in HL7 XML, laid out with tabs.
extern const std::string_view kAdtSampleXML;
// ORU^R01 of HL7 2.2 from a blood-gas analyser in ER7: 31 segments, 21 OBX results.
extern const std::string_view kOruSampleER7;
// The same message in HL7 XML, indented with blanks.
extern const std::string_view kOruSampleXML;

} // namespace vk
