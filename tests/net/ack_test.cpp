/*
 * Checks building HL7 acknowledgements from a received message and reading them back. The tests
 * pass short literal messages to BuildAck, then either compare the answer as text or hand it to
 * ReadAck and look at the parsed fields. Fixed pins the two values that would otherwise differ
 * between runs, so whole answers can be compared. The later tests cover the change of error layout
 * between versions, the turning of findings into errors, fresh control IDs and texts that must
 * throw.
 */
#include "engine/VKHL7Ack.h"
#include "value/vkErrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vk {
namespace {

// With ControlID and Timestamp set, MSH-10 and MSH-7 of the answer are known in advance; without
// them an exact comparison could not hold.
TVKHL7AckOptions Fixed(TVKHL7AckCode ACode = TVKHL7AckCode::Accept) {
  TVKHL7AckOptions options;
  options.Code = ACode;
  options.ControlID = "ACK1";
  options.Timestamp = "20240102030405";
  return options;
}

TEST(Ack, HeaderSwapsTheSidesAndKeepsVersionDelimitersAndControlID) {
  struct TCase {
    std::string Message;
    std::string Ack;
  };
  const std::vector<TCase> cases = {
      {"MSH|^~\\&|SndApp|SndFac|RcvApp|RcvFac|20240101||ADT^A01^ADT_A01|MSG00001|P|2.4\rPID|1\r",
       "MSH|^~\\&|RcvApp|RcvFac|SndApp|SndFac|20240102030405||ACK^A01^ACK|ACK1|P|2.4\r"
       "MSA|AA|MSG00001\r"},
      // Before 2.3 MSH-9 is the type alone; 2.3 adds the trigger event, 2.3.1 the structure.
      {"MSH|^~\\&|A|B|C|D|20240101||ADT^A01|X|T|2.2\r",
       "MSH|^~\\&|C|D|A|B|20240102030405||ACK|ACK1|T|2.2\rMSA|AA|X\r"},
      {"MSH|^~\\&|A|B|C|D|20240101||ADT^A04|X|P|2.3\r",
       "MSH|^~\\&|C|D|A|B|20240102030405||ACK^A04|ACK1|P|2.3\rMSA|AA|X\r"},
      // Other delimiters, a character set, enhanced mode asked for by MSH-15/MSH-16.
      {"MSH#*@!%#A#B#C#D#20240101##ORU*R01#42#P#2.5.1###AL#NE##UNICODE UTF-8\r",
       "MSH#*@!%#C#D#A#B#20240102030405##ACK*R01*ACK#ACK1#P#2.5.1###NE#NE##UNICODE UTF-8\r"
       "MSA#CA#42\r"},
  };
  for (const TCase& c : cases) EXPECT_EQ(BuildAck(c.Message, Fixed()), c.Ack);
}

TEST(Ack, CodesInOriginalAndEnhancedMode) {
  const std::string original = "MSH|^~\\&|A|B|C|D|1||ADT^A01|7|P|2.5\r";
  // Counting the separator as MSH-1, ER lands in MSH-15 and AL in MSH-16; the text above ends at
  // MSH-12 and so stays in original mode.
  const std::string enhanced = "MSH|^~\\&|A|B|C|D|1||ADT^A01|7|P|2.5|||ER|AL\r";
  const std::pair<TVKHL7AckCode, std::string> codes[] = {
      {TVKHL7AckCode::Accept, "A"}, {TVKHL7AckCode::Error, "E"}, {TVKHL7AckCode::Reject, "R"}};
  EXPECT_FALSE(IsEnhancedMode(original));
  EXPECT_TRUE(IsEnhancedMode(enhanced));
  // The mode supplies the first letter and the code the second: Error gives AE for the original
  // message and CE for the enhanced one.
  for (const auto& [code, letter] : codes) {
    EXPECT_EQ(ReadAck(BuildAck(original, Fixed(code))).Code, "A" + letter);
    EXPECT_EQ(ReadAck(BuildAck(enhanced, Fixed(code))).Code, "C" + letter);
  }
  EXPECT_TRUE(ReadAck(BuildAck(enhanced, Fixed())).Accepted());
  EXPECT_FALSE(ReadAck(BuildAck(original, Fixed(TVKHL7AckCode::Error))).Accepted());
}

// ERR-1 up to 2.4, ERR-2 to ERR-8 from 2.5; both read back to the same location and code.
TEST(Ack, ErrorsTakeTheFormOfTheVersion) {
  TVKHL7AckOptions options = Fixed(TVKHL7AckCode::Error);
  options.Text = "see ERR|here";
  TVKHL7AckError error;
  error.Segment = "PID";
  error.Sequence = 2;
  error.Field = 5;
  error.Code = "101";
  error.Diagnostic = "PID-5 is empty";
  options.Errors.push_back(error);

  const std::string ack24 = BuildAck("MSH|^~\\&|A|B|C|D|1||ADT^A01|9|P|2.4\r", options);
  // Here the code, diagnostic and table name are subcomponents of the fourth component of ERR-1.
  // The leading \r in the pattern proves that MSA starts its own segment.
  EXPECT_NE(ack24.find("\rMSA|AE|9|see ERR\\F\\here\rERR|PID^2^5^101&PID-5 is empty&HL70357\r"),
            std::string::npos)
      << ack24;
  const std::string ack25 = BuildAck("MSH|^~\\&|A|B|C|D|1||ADT^A01|9|P|2.5\r", options);
  EXPECT_NE(ack25.find("\rERR||PID^2^5|101^Required field missing^HL70357|E|||PID-5 is empty\r"),
            std::string::npos)
      << ack25;

  for (const std::string& ack : {ack24, ack25}) {
    const TVKHL7Ack read = ReadAck(ack);
    EXPECT_EQ(read.Code, "AE");
    EXPECT_EQ(read.ControlID, "9");
    EXPECT_EQ(read.Text, "see ERR|here");
    // ASSERT rather than EXPECT, because the lines below index element 0.
    ASSERT_EQ(read.Errors.size(), 1u) << ack;
    EXPECT_EQ(read.Errors[0].Segment, "PID");
    EXPECT_EQ(read.Errors[0].Sequence, 2);
    EXPECT_EQ(read.Errors[0].Field, 5);
    EXPECT_EQ(read.Errors[0].Code, "101");
  }
  EXPECT_EQ(ReadAck(ack25).Errors[0].Diagnostic, "PID-5 is empty");
  // Empty repetitions of ERR-1 name nothing.
  EXPECT_EQ(
      ReadAck("MSH|^~\\&|A|B|C|D|1||ACK|2|P|2.3\rMSA|AE|9\rERR|~^^~PID^1^2^101\r").Errors.size(),
      1u);
  // Severity has a field of its own, ERR-4, in the 2.5 layout; the 2.4 line above has no place for
  // it.
  EXPECT_EQ(ReadAck(ack25).Errors[0].Severity, "E");
}

TEST(Ack, FindingsBecomeErrors) {
  TVKHL7Finding finding;
  finding.LineNumber = 3;
  finding.Segment = "ZPI";
  finding.Kind = TVKHL7FindingKind::OutOfStructure;
  finding.Text = "segment not in the structure";
  const TVKHL7AckError error = AckErrorForFinding(finding);
  EXPECT_EQ(error.Segment, "ZPI");
  // The line number of the finding becomes the sequence of the error.
  EXPECT_EQ(error.Sequence, 3);
  EXPECT_EQ(error.Code, "100");
  // The diagnostic is the whole ToString() form, not just the Text of the finding.
  EXPECT_EQ(error.Diagnostic, finding.ToString());
}

TEST(Ack, ControlIDsAreNewEachTime) {
  const std::string a = NewControlID();
  const std::string b = NewControlID();
  EXPECT_NE(a, b);
  EXPECT_LE(a.size(), 20u); // MSH-10 holds 20 characters
  const std::string ack = BuildAck("MSH|^~\\&|A|B|C|D|1||ADT^A01|9|P|2.4\r", {});
  // ReadAck reports the ID of the acknowledged message, from MSA-2, not the ack's own MSH-10.
  EXPECT_EQ(ReadAck(ack).ControlID, "9");
  EXPECT_EQ(ack.find("|9|P|"), std::string::npos); // its own MSH-10 is not the message's
}

TEST(Ack, UnreadableTextsAreRefused) {
  EXPECT_THROW((void)BuildAck("PID|1|2|3|4|5|6\r", {}), EVKError);
  // This header is well formed, but no MSA follows it, so there is nothing to read as an answer.
  EXPECT_THROW((void)ReadAck("MSH|^~\\&|A|B|C|D|1||ACK|9|P|2.4\r"), EVKError);
}

} // namespace
} // namespace vk
