#include "engine/VKHL7Object.h"
#include "engine/VKHL7Walk.h"
#include "tests/engine/admission_sample.h"
#include "tests/engine/test_definitions.h"
#include "tests/support/expect_throw.h"
#include "value/vkErrors.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vk {
namespace {

class ER7 : public ::testing::Test {
protected:
  void SetUp() override { test::RegisterV22Definitions(); }
};

// A header that sets every field the default header sets, so written texts compare exactly.
const std::string kHeader = "MSH|^~\\&|||||20230101||ADT^A01||P|2.2\r";

const std::string kAdtText = "MSH|^~\\&||Sending|||20170609200200||ADT^A01||P|2.2|123\r"
                             "EVN|\r"
                             "PID|||123456||Doe^John\r"
                             "PV1|\r\n";

TEST_F(ER7, ReadsAndWritesTheBasicAdmission) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsHL7(kAdtText);
  test::ExpectBasicAdmission(msg, "20170609200200");
  EXPECT_EQ(msg.GetVersion(), "22");
  EXPECT_TRUE(msg.UnreadLines().empty());
  // Only read, every segment is written as it came (line ends as CR), split or not.
  const std::string asRead = "MSH|^~\\&||Sending|||20170609200200||ADT^A01||P|2.2|123\r"
                             "EVN|\r"
                             "PID|||123456||Doe^John\r"
                             "PV1|\r";
  EXPECT_EQ(msg.GetAsHL7(), asRead);
  msg.SplitSegments();
  EXPECT_EQ(msg.GetAsHL7(), asRead);
}

TEST_F(ER7, WritingDropsTrailingEmptiesAndKeepsInnerOnes) {
  TVKHL7Message msg("ADT_A01", "22");
  const std::string text =
      kHeader + "EVN|A01\rPID|||1~~3^^^^||^Given^^^\rPV1||||||||^Doe^^^^^^^St&&City&&\r";
  msg.SetAsHL7(text);
  EXPECT_EQ(msg.GetAsHL7(), text); // untouched, as read
  msg.SplitSegments();
  EXPECT_EQ(msg.GetAsHL7(), text); // split, but saying what it said
  // Changed, each segment is written from its values.
  msg.SetString("EVN-1", "A04");
  msg.SetString("PID-3(1)", "2");
  msg.SetString("PID-5-2", "Other");
  msg.SetString("PV1-8-2", "Roe");
  EXPECT_EQ(msg.GetAsHL7(),
            kHeader + "EVN|A04\rPID|||2~~3||^Other\rPV1||||||||^Roe^^^^^^^St&&City\r");
  EXPECT_EQ(msg.GetString("PV1/ReferringDoctor/Adresse/City"), "City");
  // The empty middle repetition exists as its own element.
  EXPECT_EQ(msg.GetArrayLen("PID/PatientIDInternalID"), 3);
}

TEST_F(ER7, OtherDelimitersAreReadAndWritten) {
  const std::string text = "MSH#*@!%#App#Fac###20230101##ADT*A01##P#2.2\r"
                           "EVN#\r"
                           "PID###12@34##Doe*Jo!F!hn\r"
                           "PV1#\r";
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsHL7(text);
  EXPECT_EQ(msg.GetFieldSeparator(), '#');
  EXPECT_EQ(msg.GetComponentSeparator(), '*');
  EXPECT_EQ(msg.GetRepetitionSeparator(), '@');
  EXPECT_EQ(msg.GetEscapeCharacter(), '!');
  EXPECT_EQ(msg.GetSubcomponentSeparator(), '%');
  EXPECT_EQ(msg.GetString("MSH/Sendingapplication"), "App");
  EXPECT_EQ(msg.GetString("PID/PatientIDInternalID(2)/IDNumber"), "34");
  EXPECT_EQ(msg.GetString("PID/PatientName/GivenName"), "Jo#hn");
  EXPECT_EQ(msg.GetAsHL7(), text);
  msg.SplitSegments();
  EXPECT_EQ(msg.GetAsHL7(), text);
  msg.SetString("PID-5-1", "R#e");
  msg.SetString("PV1-2", "I");
  EXPECT_EQ(msg.GetAsHL7(), "MSH#*@!%#App#Fac###20230101##ADT*A01##P#2.2\rEVN#\r"
                            "PID###12@34##R!F!e*Jo!F!hn\rPV1##I\r");
}

TEST_F(ER7, EscapesRoundTrip) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetString("EVN/EventTypeCode", "A01");
  msg.SetString("PV1/SetIDPatientVisit", "1");
  msg.SetString("PID/PatientName/FamilyName", "A|B^C~D&E\\F");
  const std::string text = msg.GetAsHL7();
  EXPECT_NE(text.find("PID|||||A\\F\\B\\S\\C\\R\\D\\T\\E\\E\\F\r"), std::string::npos) << text;
  TVKHL7Message copy("ADT_A01", "22");
  copy.SetAsHL7(text);
  EXPECT_EQ(copy.GetString("PID/PatientName/FamilyName"), "A|B^C~D&E\\F");
  EXPECT_EQ(copy.GetAsHL7(), text);
}

// The strict read decodes hexadecimal escapes in each value after it splits the text, as the
// tolerant read does: an escaped separator or line end is data, not the end of a piece or line.
TEST_F(ER7, HexEscapesAreDecodedAfterSplitting) {
  for (TVKHL7ReadMode mode : {TVKHL7ReadMode::Strict, TVKHL7ReadMode::Tolerant}) {
    TVKHL7Message msg("ADT_A01", "22");
    msg.SetReadMode(mode);
    msg.SetAsHL7("MSH|^~\\&|||||||||2.2\rEVN|\rPID|||\\X41\\B||Doe\\X5E\\John\\X0A\\Jr\r"
                 "PV1|1\r");
    EXPECT_EQ(msg.GetString("PID/PatientIDInternalID/IDNumber"), "AB");
    EXPECT_EQ(msg.GetString("PID/PatientName/FamilyName"), "Doe^John\nJr");
    EXPECT_EQ(msg.GetString("PID/PatientName/GivenName"), "");
    EXPECT_EQ(msg.GetString("PV1/SetIDPatientVisit"), "1");
    EXPECT_TRUE(msg.UnreadLines().empty());
  }
  TVKHL7Message bad("ADT_A01", "22");
  bad.SetReadMode(TVKHL7ReadMode::Strict);
  EXPECT_THROW_MSG(bad.SetAsHL7("MSH|^~\\&|||||||||2.2\rEVN|\rPID|||\\XZZ\\\r"), EVKConvertError,
                   "'$ZZ' is not a valid integer value");
}

TEST_F(ER7, SegmentEndsCrCrLfAndLfAreAllAccepted) {
  for (const char* end : {"\r", "\r\n", "\n"}) {
    std::string text;
    for (const char* line : {"MSH|^~\\&|||||||||2.2", "EVN|", "PID|||7||Doe", "PV1|1"})
      text += std::string(line) + end;
    TVKHL7Message msg("ADT_A01", "22");
    msg.SetReadMode(TVKHL7ReadMode::Strict); // MSH-12 below comes from the default header
    msg.SetAsHL7(text);
    EXPECT_EQ(msg.GetString("PID/PatientName/FamilyName"), "Doe") << int(end[1]);
    EXPECT_EQ(msg.GetString("PV1/SetIDPatientVisit"), "1");
    EXPECT_EQ(msg.GetString("MSH/VersionID"), "2.2");
    EXPECT_TRUE(msg.UnreadLines().empty());
    EXPECT_EQ(msg.GetAsHL7().find('\n'), std::string::npos);
  }
}

TEST_F(ER7, UnplacedLinesAreSkippedAndReported) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetReadMode(TVKHL7ReadMode::Strict);
  msg.SetAsHL7("MSH|^~\\&|||||||||2.2\rEVN|\rPID|||1\rZZZ|x\rPV1|1\r");
  // The matcher stops at the unknown line: PV1 after it is not read.
  EXPECT_EQ(msg.GetString("PV1/SetIDPatientVisit"), "");
  ASSERT_EQ(msg.UnreadLines().size(), 2u);
  EXPECT_EQ(msg.UnreadLines()[0].LineNumber, 4);
  EXPECT_EQ(msg.UnreadLines()[0].Text, "ZZZ|x");
  EXPECT_EQ(msg.UnreadLines()[1].Text, "PV1|1");

  // A missing required segment stops the reading; what came before stays.
  TVKHL7Message missing("ADT_A01", "22");
  missing.SetReadMode(TVKHL7ReadMode::Strict);
  missing.SetAsHL7("MSH|^~\\&|App||||||||2.2\rPID|||1\rPV1|1\r");
  EXPECT_EQ(missing.GetString("MSH/Sendingapplication"), "App");
  EXPECT_EQ(missing.GetString("PID/PatientIDInternalID/IDNumber"), "");
  ASSERT_EQ(missing.UnreadLines().size(), 2u);
  EXPECT_EQ(missing.UnreadLines()[0].Text, "PID|||1");
}

TEST_F(ER7, FieldsBeyondTheDefinitionAreDroppedByTheStrictRead) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetReadMode(TVKHL7ReadMode::Strict);
  msg.SetAsHL7(kHeader + "EVN|A|B|C|D|E|F|G|H\rPID|||1^2^3^4^5^6^7^8\rPV1|\r");
  EXPECT_EQ(msg.GetString("EVN/OperatorID"), "E");
  EXPECT_EQ(msg.GetHL7Object("EVN")->Count(), 5);
  EXPECT_EQ(msg.GetString("PID/PatientIDInternalID/Type"), "5");
  EXPECT_EQ(msg.GetAsHL7(), kHeader + "EVN|A|B|C|D|E\rPID|||1^2^3^4^5\rPV1\r");
}

TEST_F(ER7, StrictReadingDoesNotClearAndRepetitionsOfSingleFieldsOverwrite) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetReadMode(TVKHL7ReadMode::Strict);
  msg.SetString("PID/MothersMaidenName", "Kept");
  msg.SetAsHL7("MSH|^~\\&|||||||||2.2\rEVN|\rPID|||1||A~B\rPV1|\r");
  EXPECT_EQ(msg.GetString("PID/MothersMaidenName"), "Kept");
  EXPECT_EQ(msg.GetString("PID/PatientName/FamilyName"), "B");
  // A primitive field keeps component separators in its text.
  msg.SetAsHL7("MSH|^~\\&|||||||||2.2\rEVN|\rPID||||x^y\rPV1|\r");
  EXPECT_EQ(msg.GetString("PID/AlternatePatientID"), "x^y");
  EXPECT_NE(msg.GetAsHL7().find("PID|||1|x\\S\\y|B|Kept\r"), std::string::npos) << msg.GetAsHL7();
}

const std::string kOruText = "MSH|^~\\&|LAB|HOSP|||20230101||ORU^R01|1|P|2.2\r"
                             "PID|||555||Roe^Jane\r"
                             "OBR|1||F1|GAS^Blood gas\r"
                             "NTE|1||order note\r"
                             "OBX|1|NM|PH^pH||7.41|^pH||N\r"
                             "NTE|1||first\r"
                             "NTE|2||second\r"
                             "OBX|2|CE|ABO^Blood group||A^A pos^L\r"
                             "OBX|3|ST|TXT||free text\r"
                             "OBR|2||F2|CHEM\r"
                             "OBX|1|NM|NA||140\r";

TEST_F(ER7, NestedRepeatingGroups) {
  TVKHL7Message msg("ORU_R01", "22");
  msg.SetAsHL7(kOruText);
  EXPECT_TRUE(msg.UnreadLines().empty());
  EXPECT_EQ(msg.GetString("PATIENT_RESULT/PATIENT/PID/PatientName/GivenName"), "Jane");
  EXPECT_EQ(msg.GetArrayLen("PATIENT_RESULT/ORDER_OBSERVATION"), 2);
  EXPECT_EQ(msg.GetArrayLen("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION"), 3);
  EXPECT_EQ(msg.GetArrayLen("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(2)"), 3);
  EXPECT_EQ(msg.GetArrayLen("PATIENT_RESULT/ORDER_OBSERVATION(2)/OBSERVATION"), 1);
  EXPECT_EQ(
      msg.GetString("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(2)/OBX/ObservationValue/Text"),
      "A pos");
  EXPECT_EQ(msg.GetString("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(1)/NTE(2)/1"), "2");
  // The read walk returns a repeating field as the whole list.
  EXPECT_EQ(msg.GetString("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(1)/NTE(2)/3"),
            "[\"second\"]");
  EXPECT_EQ(msg.GetString("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION/OBX/ObservationValue"),
            "7.41");
  EXPECT_EQ(msg.GetString("PATIENT_RESULT/ORDER_OBSERVATION(2)/OBR/3/1"), "F2");
  // The failed attempts of the matcher left no empty repetitions behind.
  EXPECT_EQ(msg.GetAsHL7(), kOruText);
}

TEST_F(ER7, ObservationValueTypeFollowsObx2) {
  TVKHL7Message msg("ORU_R01", "22");
  msg.SetAsHL7("MSH|^~\\&|||||||||2.2\rOBR|1\r"
               "OBX|1|NM|A||12\r"
               "OBX|2|XX|B||a^b~c\\F\\d\r"
               "OBX|3||C||kept\r");
  auto value = [&](int n) {
    return msg.GetObject("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(" + std::to_string(n) +
                         ")/OBX/ObservationValue");
  };
  ASSERT_NE(AsHL7Value(value(1)), nullptr);
  EXPECT_EQ(value(1)->GetAsString(), "12");
  // An unknown or empty type keeps the field's ER7 text and writes it back unchanged.
  ASSERT_NE(AsHL7Value(value(2)), nullptr);
  EXPECT_TRUE(AsHL7Value(value(2))->IsVerbatimER7());
  EXPECT_EQ(value(2)->GetAsString(), "a^b~c\\F\\d");
  EXPECT_EQ(value(3)->GetAsString(), "kept");
  const std::string text = msg.GetAsHL7();
  EXPECT_NE(text.find("OBX|2|XX|B||a^b~c\\F\\d\r"), std::string::npos) << text;
  EXPECT_NE(text.find("OBX|3||C||kept\r"), std::string::npos) << text;
}

TEST_F(ER7, ThousandObservations) {
  std::string text = kHeader + "PID|||1\rOBR|1\r";
  for (int i = 1; i <= 1000; ++i)
    text += "OBX|" + std::to_string(i) + "|NM|X||" + std::to_string(i) + "\r";
  TVKHL7Message msg("ORU_R01", "22");
  msg.SetAsHL7(text);
  EXPECT_EQ(msg.GetArrayLen("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION"), 1000);
  EXPECT_EQ(
      msg.GetString("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(1000)/OBX/ObservationValue"),
      "1000");
  EXPECT_TRUE(msg.GetAsHL7() == text); // (a failure would print 30 kB)
}

TEST_F(ER7, WriterEdgeCases) {
  TVKHL7Message msg("ADT_A01", "22");
  // A segment holding only empty texts is its name alone.
  msg.GetHL7Object("PV2/1");
  EXPECT_NE(msg.GetAsHL7().find("\rPV2\r"), std::string::npos);
  // A null value is not written.
  msg.SetString("EVN/EventTypeCode", "A01");
  msg.GetHL7Value("EVN/EventTypeCode")->SetNull();
  EXPECT_NE(msg.GetAsHL7().find("\rEVN\r"), std::string::npos);

  // Without any non-null segment the text is empty.
  auto noSegments = TVKHL7Message::Generic("ZNO_Z01", "22");
  EXPECT_EQ(noSegments->GetAsHL7(), "");
}

TEST_F(ER7, SplitText) {
  std::vector<std::string_view> pieces;
  SplitText("a||b|", '|', pieces);
  EXPECT_EQ(pieces, (std::vector<std::string_view>{"a", "", "b"}));
  pieces.clear();
  SplitText("", '|', pieces);
  EXPECT_TRUE(pieces.empty());
  SplitText("a\\|b", '|', pieces);
  EXPECT_EQ(pieces, (std::vector<std::string_view>{"a\\", "b"}));
}

// Bad input never crashes or hangs; texts that are no message raise before anything changes.
TEST_F(ER7, ShortAndBinaryInput) {
  const std::string base = "MSH|^~\\&|x|";
  for (std::size_t n = 0; n <= 12; ++n) {
    TVKHL7Message msg("ADT_A01", "22");
    const std::string before = msg.GetAsHL7();
    std::string text = base.substr(0, std::min(n, base.size())) +
                       std::string(n > base.size() ? n - base.size() : 0, 'y');
    try {
      msg.SetAsHL7(text);
    } catch (const EVKError&) {
      EXPECT_EQ(msg.GetAsHL7(), before) << n;
    }
  }
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::string text = "MSH|^~\\&|";
    int length = int(random() % 400);
    for (int i = 0; i < length; ++i) text.push_back(char(random() % 256));
    TVKHL7Message msg("ORU_R01", "22");
    try {
      msg.SetAsHL7(text);
      msg.GetAsHL7();
    } catch (const EVKError&) {
      // too short, or a malformed hexadecimal escape
    }
  }
}

TEST_F(ER7, LargeInputs) {
  // A segment of 100,000 fields: those beyond the definition are dropped.
  std::string wide = "MSH|^~\\&|||||||||2.2\rEVN|" + std::string(100000, '|') + "\rPID|||1\rPV1|\r";
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsHL7(wide);
  EXPECT_EQ(msg.GetString("PID/PatientIDInternalID/IDNumber"), "1");

  // A 50 MB value reads with the default limits.
  const std::string value(50u * 1024 * 1024, 'Q');
  TVKHL7Message single("ORU_R01", "22");
  single.SetAsHL7("MSH|^~\\&|||||||||2.2\rPID|||1\rOBR|1\rOBX|1|ST|X||" + value + "\r");
  EXPECT_EQ(single.GetString("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION/OBX/5"), value);

  // Deeply repeated groups and a 50 MB message: more segments and elements than the default
  // limits allow, read with limits raised.
  std::string big = "MSH|^~\\&|||||||||2.2\r";
  const std::string block = "PID|||1\rOBR|1\rOBX|1|ST|X||" + std::string(200, 'v') + "\r";
  while (big.size() < 50u * 1024 * 1024) big += block;
  TVKHL7Message large("ORU_R01", "22");
  EXPECT_THROW(large.SetAsHL7(big), EVKHL7ReadError);
  TVKHL7ReadLimits raised;
  raised.MaxSegments = 1'000'000;
  raised.MaxElements = 100'000'000;
  large.SetReadLimits(raised);
  large.SetAsHL7(big);
  EXPECT_TRUE(large.UnreadLines().empty());
  EXPECT_EQ(large.GetArrayLen("PATIENT_RESULT"), int((big.size() - 21) / block.size()));
}

} // namespace
} // namespace vk

namespace vk {
namespace {

TEST_F(ER7, WritingCreatesNoDeferredValues) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsHL7(kAdtText);
  TVKHL7Object* pid = AsHL7Object(msg.GetObject("PID"));
  ASSERT_NE(pid, nullptr);
  ASSERT_TRUE(pid->PeekPair(5)->IsDeferred()); // MothersMaidenName: never filled
  msg.GetAsHL7();
  EXPECT_TRUE(pid->PeekPair(5)->IsDeferred());
  // Handing the pair out creates the value, bound to the message.
  TVKHL7Value* value = AsHL7Value(pid->GetPair(5)->GetValue());
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->GetMessage(), &msg);
  EXPECT_FALSE(value->IsNull());
  EXPECT_EQ(value->GetAsString(), "");
}

// A single field given repetitions becomes a list in both readers: the value read first stays
// the first element, and the list is of the field's type even for a primitive, whose value
// keeps no definition of its own.
TEST_F(ER7, BothReadersTurnARepeatedSingleFieldIntoAList) {
  struct TCase {
    const char* Name;
    bool XML;
    std::string Text;
  };
  const TCase cases[] = {
      {"ER7", false, kHeader + "PID|||1||Doe^John~Roe^Jane||19700101|M~F\r"},
      {"XML", true,
       "<ADT_A01><MSH><MSH.1>|</MSH.1><MSH.2>^~\\&amp;</MSH.2><MSH.12>2.2</MSH.12></MSH>"
       "<PID><PID.3><CM_PAT_ID.1>1</CM_PAT_ID.1></PID.3>"
       "<PID.5><PN.1>Doe</PN.1><PN.2>John</PN.2></PID.5>"
       "<PID.5><PN.1>Roe</PN.1><PN.2>Jane</PN.2></PID.5>"
       "<PID.7><TS.1>19700101</TS.1></PID.7><PID.8>M</PID.8><PID.8>F</PID.8></PID></ADT_A01>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVKHL7Message msg("ADT_A01", "22");
    if (c.XML)
      msg.SetAsXML(c.Text);
    else
      msg.SetAsHL7(c.Text);
    for (const char* field : {"PID/PatientName", "PID/Sex"}) {
      SCOPED_TRACE(field);
      EXPECT_EQ(msg.GetArrayLen(field), 2);
      const auto* list = AsTypedArray(msg.GetObject(field));
      ASSERT_NE(list, nullptr);
      EXPECT_NE(list->GetTypeObject(), nullptr);
    }
    EXPECT_EQ(msg.GetString("PID/PatientName(2)/GivenName"), "Jane");
    for (int i : {0, 1}) {
      const TVKValue* sex = msg.GetArrayObject("PID/Sex", i);
      ASSERT_NE(sex, nullptr);
      EXPECT_EQ(sex->GetAsString(), i == 0 ? "M" : "F");
    }
    const std::string er7 = msg.GetAsHL7();
    EXPECT_NE(er7.find("PID|||1||Doe^John~Roe^Jane||19700101|M~F\r"), std::string::npos) << er7;
  }
}

// The segment walk reaches every value below a segment with where it stands: field, repetition
// of a repeating field, component and subcomponent, parents before children.
TEST_F(ER7, SegmentWalkGivesEachValueItsPosition) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsHL7(kHeader + "PID|||1~2^^^H||Doe^John||19700101\r");
  struct TRecorder : TVKHL7ContentVisitor {
    std::vector<std::string> Seen;
    bool OnNode(const TVKObject&, int, const TVKPair& APair, int, const TVKValue& ANode,
                const TVKHL7Position& AAt) override {
      if (IsPrimitiveValue(&ANode) && ANode.IsNull()) return true;
      Seen.push_back(std::to_string(AAt.Depth) + " " + std::to_string(AAt.Field) + "." +
                     std::to_string(AAt.Repetition) + "." + std::to_string(AAt.Component) + "." +
                     std::to_string(AAt.Subcomponent) + " " + std::string(APair.GetName()) +
                     (IsPrimitiveValue(&ANode) ? "=" + ANode.GetAsString() : ""));
      return true;
    }
  } recorder;
  const TVKHL7Object* pid = AsHL7Object(msg.GetObject("PID"));
  ASSERT_NE(pid, nullptr);
  msg.SplitSegments(); // a walk splits a segment kept as its line; past that it creates nothing
  const std::size_t created = HL7NodesCreated();
  WalkSegment(*pid, recorder);
  EXPECT_EQ(HL7NodesCreated(), created);
  const std::vector<std::string> expected = {
      "1 3.1.0.0 PatientIDInternalID", "2 3.1.1.0 IDNumber=1",
      "1 3.2.0.0 PatientIDInternalID", "2 3.2.1.0 IDNumber=2",
      "2 3.2.4.0 FacilityID=H",        "1 5.0.0.0 PatientName",
      "2 5.0.1.0 FamilyName=Doe",      "2 5.0.2.0 GivenName=John",
      "1 7.0.0.0 DateofBirth",         "2 7.0.1.0 TimeOfAnEvent=19700101",
  };
  EXPECT_EQ(recorder.Seen, expected);
}

// Everything a write could change in a tree, one line per node: pair names, deferred states,
// null flags, stored texts and their flags, list lengths and bound definitions.
void DumpTree(const TVKValue* AValue, int ADepth, std::string& AOut) {
  const std::string indent(std::size_t(ADepth) * 2, ' ');
  if (!AValue) {
    AOut += indent + "(none)\n";
    return;
  }
  AOut +=
      indent + (AValue->IsNull() ? "null " : "") + "kind " + std::to_string(int(HL7KindOf(AValue)));
  if (const auto* typed = AsTypedObject(AValue))
    AOut += typed->GetTypeObject() ? " typed" : " untyped";
  if (const auto* value = AsHL7Value(AValue))
    AOut += std::string(value->HoldsReadText() ? " read" : "") +
            (value->IsVerbatimER7() ? " verbatim" : "");
  if (const auto* text = AsStringValue(AValue)) AOut += " \"" + text->GetStoredText() + "\"";
  AOut += '\n';
  if (const auto* list = AsArray(AValue)) {
    for (int i = 0; i < list->Count(); ++i) DumpTree(list->GetItem(i), ADepth + 1, AOut);
  } else if (const auto* object = AsObject(AValue)) {
    for (int i = 0; i < object->Count(); ++i) {
      const TVKPair* pair = object->PeekPair(i);
      AOut += indent + "- " + std::string(pair->GetName());
      if (pair->IsDeferred()) {
        AOut += pair->IsDeferredNull() ? " deferred null\n" : " deferred\n";
        continue;
      }
      AOut += '\n';
      DumpTree(pair->GetValue(), ADepth + 1, AOut);
    }
  }
}

std::string Dump(const TVKHL7Message& AMsg) {
  std::string out;
  DumpTree(&AMsg, 0, out);
  return out;
}

// Writing only reads: the tree after writing it as ER7 and as XML is the tree before, deferred
// pairs included, and no node is created on the way. The last case changes the delimiters after
// the read, so the header the writers write differs from the one the tree holds.
TEST_F(ER7, WritingLeavesTheTreeAsItWas) {
  const std::string groups = "MSH|^~\\&|||||20230101||ORU^R01||P|2.2\r"
                             "PID|||123||Doe^John\r"
                             "OBR|1\r"
                             "OBX|1|ST|GLU||182|mg/dl\r"
                             "ZZZ|kept|where|it stands\r"
                             "OBX|2|ST|K||4.1\r";
  struct TCase {
    const char* Name;
    const char* Structure;
    std::string Text;
    bool XML;
    char Component; // '\0': the delimiters as read
  };
  const TCase cases[] = {
      {"admission", "ADT_A01", kAdtText, false, '\0'},
      {"groups and a segment out of structure", "ORU_R01", groups, false, '\0'},
      {"read from XML", "ADT_A01", TVKHL7Message("ADT_A01", "22").GetAsXML(), true, '\0'},
      {"delimiters changed after the read", "ADT_A01", kAdtText, false, '*'},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVKHL7Message msg(c.Structure, "22");
    if (c.XML)
      msg.SetAsXML(c.Text);
    else
      msg.SetAsHL7(c.Text);
    if (c.Component) msg.SetComponentSeparator(c.Component);
    const std::string before = Dump(msg);
    ASSERT_NE(before.find(" deferred"), std::string::npos); // something a write could create
    const std::size_t created = HL7NodesCreated();
    const TVKHL7Message& written = msg;
    const std::string er7 = written.GetAsHL7();
    const std::string xml = written.GetAsXML();
    EXPECT_EQ(written.GetAsString(), er7);
    EXPECT_EQ(HL7NodesCreated(), created);
    EXPECT_EQ(Dump(msg), before);
    // Writing again gives the same texts: nothing the first write did shows in the second.
    EXPECT_EQ(written.GetAsHL7(), er7);
    EXPECT_EQ(written.GetAsXML(), xml);
    if (c.Component) {
      EXPECT_EQ(er7.rfind("MSH|*~\\&|", 0), 0u) << er7;
    }
  }
}

} // namespace
} // namespace vk

namespace vk {
namespace {

TEST(ER7Varies, FieldsOfVaryingTypeKeepTheirText) {
  test::RegisterDefinitions(R"(
B ST
  ST String 0 1
B VARIES
  VARIES varies 0 1
S MSH
  FieldSeparator ST 0 1
  EncodingCharacters ST 0 1
  A ST 0 1
  B ST 0 1
  C ST 0 1
  D ST 0 1
  E ST 0 1
  F ST 0 1
  G ST 0 1
  H ST 0 1
  I ST 0 1
  J ST 0 1
S QPD
  Name ST 0 1
  Tag ST 0 1
  Parameters VARIES 0 1
  Many VARIES 0 *
M QBP_Q22
  MSH MSH 1 1
  QPD QPD 1 1
)",
                            "97", "");
  TVKHL7Message msg("QBP_Q22", "97");
  const std::string body = "QPD|Q|1|@PID.3.1^X\\F\\~@PID.5^Y|a^b~~c&d\r";
  msg.SetAsHL7("MSH|^~\\&|||||20230101||QBP||P|97\r" + body);
  EXPECT_EQ(msg.GetString("QPD/Parameters"), "@PID.3.1^X\\F\\~@PID.5^Y");
  EXPECT_EQ(msg.GetArrayLen("QPD/Many"), 3);
  EXPECT_EQ(msg.TVKObject::GetArrayObject("QPD/Many", 0)->GetAsString(), "a^b");
  EXPECT_EQ(msg.GetAsHL7(), "MSH|^~\\&|||||20230101||QBP||P|97\r" + body);
}

} // namespace
} // namespace vk

namespace vk {
namespace {

TEST(SplitMessages, MessagesOfBatchesAndFiles) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::vector<std::string> Messages;
  };
  const std::vector<TCase> cases = {
      {"one", "MSH|a\rPID|1\r", {"MSH|a\rPID|1\r"}},
      {"no final line end", "MSH|a\rPID|1", {"MSH|a\rPID|1"}},
      {"several MSH, LF", "MSH|a\nPID|1\nMSH|b\nPID|2\n", {"MSH|a\nPID|1\n", "MSH|b\nPID|2\n"}},
      {"CR LF", "MSH|a\r\nPID|1\r\nMSH|b\r\n", {"MSH|a\r\nPID|1\r\n", "MSH|b\r\n"}},
      {"envelopes left out",
       "FHS|x\rBHS|x\rMSH|a\rPID|1\rMSH|b\rBTS|2\rFTS|1\r",
       {"MSH|a\rPID|1\r", "MSH|b\r"}},
      {"blank lines kept inside, skipped outside", "\r\nMSH|a\r\rPID|1\r", {"MSH|a\r\rPID|1\r"}},
      {"no message", "PID|1\r", {}},
      {"empty", "", {}},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> messages;
    for (std::string_view message : SplitMessages(c.Text)) messages.emplace_back(message);
    EXPECT_EQ(messages, c.Messages) << c.Name;
  }
  // A line outside every message would be lost: refused, naming the line.
  for (const char* text : {"BHS|x\rMSH|a\rBHS|y\rPID|1\r", "PID|0\rMSH|a\r"})
    EXPECT_THROW_MSG_PART(SplitMessages(text), EVKError, "stands outside any message") << text;
}

} // namespace
} // namespace vk
