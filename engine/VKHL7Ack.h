// Acknowledgements: building the ACK that answers a message, and reading one back. Both work
// on the ER7 text, so that any message can be answered, whatever structure or version its
// header names and whether or not a definition library is loaded.
#pragma once

#include "engine/VKHL7Message.h"

#include <string>
#include <string_view>
#include <vector>

namespace vk {

// MSA-1: accepted, accepted with errors, rejected. Written AA/AE/AR in original mode and
// CA/CE/CR in enhanced mode.
enum class TVKHL7AckCode : unsigned char { Accept, Error, Reject };

// One error of an acknowledgement: where it is and what failed. Written as ERR-1 (segment,
// sequence, field, code) up to HL7 2.4 and as ERR-2 to ERR-8 from 2.5.
struct TVKHL7AckError {
  std::string Segment;        // the segment id, e.g. "PID"
  int Sequence = 0;           // the segment's 1-based line in the message; 0 when unknown
  int Field = 0;              // 1-based field position; 0 when none
  int Component = 0;          // 1-based component; 0 when none (ERR-2 only)
  std::string Code = "207";   // HL7 table 0357: 100 segment sequence, 101 required field
                              // missing, 102 data type, 200 message type, 203 version, 207
                              // application internal error
  std::string CodeText;       // its words; the table's words when empty
  std::string Severity = "E"; // E, W or I (ERR-4)
  std::string Diagnostic;     // what failed, in words (ERR-7; with the code in ERR-1)
};

// The words HL7 table 0357 gives a code ("Required field missing" for 101); empty when unknown.
std::string AckErrorCodeText(std::string_view ACode);

// The error naming a finding of a tolerant read: 100 for a segment out of structure or a
// required item missing, 102 for content beyond the definitions, as a warning.
TVKHL7AckError AckErrorForFinding(const TVKHL7Finding& AFinding);

struct TVKHL7AckOptions {
  TVKHL7AckCode Code = TVKHL7AckCode::Accept;
  std::string ControlID; // MSH-10 of the acknowledgement; a new one is made when empty
  std::string Timestamp; // MSH-7; the current UTC time (YYYYMMDDHHMMSS) when empty
  std::string Text;      // MSA-3, a text message
  std::vector<TVKHL7AckError> Errors;
};

// True when the header asks for enhanced acknowledgement: MSH-15 or MSH-16 is not empty.
[[nodiscard]] bool IsEnhancedMode(std::string_view AMessage);

// The acknowledgement of the message AMessage (its ER7 text): MSH with the sending and
// receiving application and facility swapped, the message's delimiters, processing id and
// version, MSH-9 "ACK" with the trigger event and structure the version has room for, MSA with
// the code (CA/CE/CR in enhanced mode) and the message's control id, then an ERR per error in
// the form of the version. Raises EVKError for a text that does not start with a readable MSH.
[[nodiscard]] std::string BuildAck(std::string_view AMessage, const TVKHL7AckOptions& AOptions);

// An acknowledgement as read back.
struct TVKHL7Ack {
  std::string Code;      // MSA-1 as written: AA, AE, AR, CA, CE or CR
  std::string ControlID; // MSA-2: the control id of the message it answers
  std::string Text;      // MSA-3
  std::string MSALine;   // the MSA segment as written
  std::vector<TVKHL7AckError> Errors;
  // AA or CA.
  bool Accepted() const { return Code == "AA" || Code == "CA"; }
};

// Reads the acknowledgement text (an ER7 message with an MSA segment): the code, the control id
// it answers and its errors, from ERR-2 to ERR-8 where given, else from ERR-1. Raises EVKError
// for a text without a readable MSH or without MSA.
[[nodiscard]] TVKHL7Ack ReadAck(std::string_view AText);

// A new control id: the UTC time to the millisecond and a counter, unique within the process.
[[nodiscard]] std::string NewControlID();

} // namespace vk
