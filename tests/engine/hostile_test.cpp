// Reads of texts and definitions made to exhaust the stack or the memory: the read limits refuse
// them with an error that names the limit and where it was hit.
#include "engine/VKHL7Object.h"
#include "tests/engine/test_definitions.h"
#include "tests/support/expect_throw.h"

#include <gtest/gtest.h>

#include <string>

namespace vk {
namespace {

// Definitions of version 96 that contain themselves through items added after they were filed,
// which the cycle check at filing does not see: the group LOOP holds LOOP, the composite CMP
// holds CMP.
class SelfContaining : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    test::RegisterDefinitions(R"(
B ST
  ST String 0 1
C CMP
  A ST 0 1
  B ST 0 1
S MSH
  FieldSeparator ST 0 1
  EncodingCharacters ST 0 1
  A ST 0 1
  B ST 0 1
  C ST 0 1
  D ST 0 1
  E ST 0 1
  F ST 0 1
  MessageType ST 0 1
  G ST 0 1
  H ST 0 1
  VersionID ST 0 1
S ZZA
  Value CMP 0 *
G LOOP
  ZZA ZZA 0 1
M CYC_Z01
  MSH MSH 1 1
  LOOP LOOP 0 *
)",
                              "96", "");
    HL7Library().GetType("LOOP", "96", "")->Add("LOOP", "LOOP", 0, -1);
    HL7Library().GetType("CMP", "96", "")->Add("C", "CMP", 0, 1);
  }

  static std::string ErrorOf(TVKHL7Message& AMsg, const std::function<void()>& ARead) {
    (void)AMsg;
    try {
      ARead();
    } catch (const EVKHL7ReadError& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(SelfContaining, AGroupHoldingItselfIsRefusedAtTheDepthLimit) {
  for (TVKHL7ReadMode mode : {TVKHL7ReadMode::Tolerant, TVKHL7ReadMode::Strict}) {
    TVKHL7Message msg("CYC_Z01", "96");
    msg.SetReadMode(mode);
    const std::string error =
        ErrorOf(msg, [&] { msg.SetAsHL7("MSH|^~\\&|||||||CYC^Z01||P|2.96\rZZB|1\r"); });
    EXPECT_EQ(
        error.rfind("Read limit MaxDepth (64) exceeded: group LOOP nesting deeper at line 2", 0),
        0u)
        << error;
  }
}

TEST_F(SelfContaining, ACompositeHoldingItselfReadsER7AndRefusesDeepXML) {
  TVKHL7Message msg("CYC_Z01", "96");
  msg.SetAsHL7("MSH|^~\\&|||||||CYC^Z01||P|2.96\rZZA|a^b^c&d&e~f\r");
  EXPECT_EQ(msg.GetString("LOOP/ZZA/Value(1)/C/A"), "c");
  EXPECT_EQ(msg.GetString("LOOP/ZZA/Value(2)/A"), "f");

  // 30,000 levels of the composite in itself.
  std::string xml = "<CYC_Z01><MSH><MSH.1>|</MSH.1><MSH.2>^~\\&amp;</MSH.2><MSH.3>A</MSH.3></MSH>"
                    "<CYC_Z01.LOOP><ZZA><ZZA.1>";
  for (int i = 0; i < 30000; ++i) xml += "<CMP.3>";
  xml += "x";
  for (int i = 0; i < 30000; ++i) xml += "</CMP.3>";
  xml += "</ZZA.1></ZZA></CYC_Z01.LOOP></CYC_Z01>";
  for (TVKHL7ReadMode mode : {TVKHL7ReadMode::Tolerant, TVKHL7ReadMode::Strict}) {
    TVKHL7Message deep("CYC_Z01", "96");
    deep.SetReadMode(mode);
    EXPECT_EQ(ErrorOf(deep, [&] { deep.SetAsXML(xml); }),
              "Read limit MaxDepth (64) exceeded: XML element nesting deeper at element CMP.3");
  }
}

class ReadLimits : public ::testing::Test {
protected:
  void SetUp() override { test::RegisterV22Definitions(); }
};

// Each limit refuses the text that exceeds it, naming the limit and the place (Error is the
// start of the message).
TEST_F(ReadLimits, EachLimitNamesItselfAndThePlace) {
  const std::string header = "MSH|^~\\&|||||||ADT^A01||P|2.2\r";
  struct Case {
    const char* Name;
    TVKHL7ReadLimits Limits;
    std::string Text;
    bool Xml;
    const char* Error;
  } cases[] = {
      {"input",
       {.MaxInputBytes = 40},
       header + "EVN|A01\rPID|1\r",
       false,
       "Read limit MaxInputBytes (40) exceeded: the text has 44 bytes"},
      {"segments",
       {.MaxSegments = 2},
       header + "EVN|A01\rPID|1\r",
       false,
       "Read limit MaxSegments (2) exceeded: more segments at line 3 (segment PID, byte offset "
       "38)"},
      {"repetitions",
       {.MaxRepetitions = 2},
       header + "EVN|A01\rPID|1||1~2~3\r",
       false,
       "Read limit MaxRepetitions (2) exceeded: more repetitions of one field at line 3 (segment "
       "PID, field 3, byte offset 38)"},
      {"elements",
       {.MaxElements = 20},
       header + "EVN|A01\rPID|1|||Doe^John\r",
       false,
       "Read limit MaxElements (20) exceeded: more elements created at line "},
      {"XML depth",
       {.MaxDepth = 3},
       "<ADT_A01><MSH><MSH.1>|</MSH.1><MSH.2>^~\\&amp;</MSH.2><MSH.3>A</MSH.3></"
       "MSH><PID><PID.5><PN.1>Doe</PN.1>"
       "</PID.5></PID></ADT_A01>",
       true,
       "Read limit MaxDepth (3) exceeded: XML element nesting deeper at element PN.1"},
      {"XML repetitions",
       {.MaxRepetitions = 1},
       "<ADT_A01><MSH><MSH.1>|</MSH.1><MSH.2>^~\\&amp;</MSH.2><MSH.3>A</MSH.3></MSH><PID><PID.3>1</"
       "PID.3>"
       "<PID.3>2</PID.3></PID></ADT_A01>",
       true,
       "Read limit MaxRepetitions (1) exceeded: more repetitions of one field at line 2 (segment "
       "PID, element PID.3)"},
  };
  for (const Case& c : cases)
    for (TVKHL7ReadMode mode : {TVKHL7ReadMode::Tolerant, TVKHL7ReadMode::Strict}) {
      SCOPED_TRACE(c.Name);
      TVKHL7Message msg("ADT_A01", "22");
      msg.SetReadMode(mode);
      msg.SetReadLimits(c.Limits);
      EXPECT_THROW_MSG_START(c.Xml ? msg.SetAsXML(c.Text) : msg.SetAsHL7(c.Text), EVKHL7ReadError,
                             c.Error);
    }
}

// Found by fuzz_xml_reader: a tolerant XML read keeps elements beyond the definition by the
// position in their name, and filled every position before it; "PID.99999999" built a hundred
// million pairs. The positions filled count against the element limit before any is made.
TEST_F(ReadLimits, PositionsTakenFromElementNamesCountAsElements) {
  const std::string header =
      "<ADT_A01><MSH><MSH.1>|</MSH.1><MSH.2>^~\\&amp;</MSH.2><MSH.3>A</MSH.3></MSH>";
  const std::string cases[] = {
      header + "<PID><PID.99999999>x</PID.99999999></PID></ADT_A01>",              // a field
      header + "<PID><PID.90><A.99999999>x</A.99999999></PID.90></PID></ADT_A01>", // inside one
  };
  for (const std::string& text : cases) {
    TVKHL7Message msg("ADT_A01", "22");
    EXPECT_THROW_MSG_START(msg.SetAsXML(text), EVKHL7ReadError,
                           "Read limit MaxElements (4000000) exceeded: more elements created");
  }
  // Within the limit the positions are kept.
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsXML(header + "<PID><PID.40>x</PID.40></PID></ADT_A01>");
  EXPECT_EQ(msg.GetString("PID/40"), "x");
}

} // namespace
} // namespace vk
