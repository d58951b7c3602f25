// The ten sample scenarios, each in ER7 and XML mode, and the memo they write into.
#include "demo/SampleUnit.h"

#include "tests/demo/demo_definitions.h"
#include "typed/v24/VKHL724.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

namespace vk {
namespace {

using TLines = std::vector<std::string>;

// Runs the sample scenarios as plain functions and compares the lines they leave in a memo, in ER7
// and in XML, with fixed texts or with the result of a sister scenario. The suite loads the
// definitions once; after that Run gives each call a fresh memo, so one result cannot leak into
// the next. Tests that check whether a scenario adds to the memo or replaces its text fill a memo
// of their own first. The basic creates put the current time in the header, so they are matched by
// pattern, with the time held between two clock readings. The memo tests at the end need no
// definitions.
class ScenarioTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { test::LoadDemoDefinitions(); }

  // A true flag asks for XML. The lines are returned by value because the memo ends with the call.
  static TLines Run(void (*AScenario)(IVKMemo&, bool), bool AAsXML) {
    TVKMemoLines memo;
    AScenario(memo, AAsXML);
    return memo.Lines();
  }
};

std::string LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Fourteen digits and the terminator take 15 of the 16 bytes.
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  return text;
}

// The separator follows every line, the last one too: {"a", "b"} with "\r" gives "a\rb\r", the
// form in which each segment is closed.
std::string Join(const TLines& ALines, std::string_view ASeparator) {
  std::string out;
  for (const std::string& line : ALines) out += line + std::string(ASeparator);
  return out;
}

// The creation time in the header is the local time of the call, to the second.
void ExpectCreationTime(const std::string& ATime, const std::string& ABefore,
                        const std::string& AAfter) {
  // Comparing the texts compares the times, since all have the same width and run from the year
  // down to the second.
  EXPECT_TRUE(ABefore <= ATime && ATime <= AAfter)
      << ATime << " not in " << ABefore << ".." << AAfter;
}

// One row for each way of building the same message. The rows share all expectations except the
// heading, so a difference between typed and path access fails under the row's name.
struct TBasicCreate {
  const char* Name;
  void (*Run)(IVKMemo&, bool);
  const char* Heading;
};
const TBasicCreate kBasicCreates[] = {
    {"typed", CreateMessageBasic, "Generate Message"},
    {"path", CreateMessagePathBasic, "Generate Message with Path"},
};

TEST_F(ScenarioTest, BasicCreateWritesTheHeadingAndTheER7Text) {
  for (const TBasicCreate& c : kBasicCreates) {
    SCOPED_TRACE(c.Name);
    // The clock is read on both sides of the run, so the check holds even when the second changes
    // while the scenario works.
    const std::string before = LocalNow();
    const TLines lines = Run(c.Run, false);
    const std::string after = LocalNow();
    // The whole message is one entry with its carriage returns inside, so heading and message make
    // two. The assertion also protects the indexing below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.Heading);
    std::smatch m;
    // The match covers the entire entry, so nothing may follow the last carriage return. The
    // results in m point into lines[1], which must stay unchanged until the time has been read.
    ASSERT_TRUE(
        std::regex_match(lines[1], m,
                         std::regex(R"(MSH\|\^~\\&\|\|Sending\|\|\|(\d{14})\|\|ADT\^A01\|\|)"
                                    R"(P\|2\.2\|123\rPID\|\|\|123456\|\|Doe\^John\r)")))
        << lines[1];
    ExpectCreationTime(m[1], before, after);
  }
}

TEST_F(ScenarioTest, BasicCreateWritesTheXMLWithItsEmptyElements) {
  // The root start tag, CR LF, then MSH and PID on one line with the root end tag. Fields of MSH
  // and PID that hold a primitive are written, filled or not; composite fields that nothing
  // entered (PID.7) are left out.
  const std::regex xml(
      "<ADT_A01 xmlns=\"urn:hl7-org:v2xml\">\r\n"
      "<MSH><MSH.1>\\|</MSH.1><MSH.2>\\^~\\\\&amp;</MSH.2><MSH.3></MSH.3><MSH.4>Sending</MSH.4>"
      "<MSH.5></MSH.5><MSH.6></MSH.6><MSH.7><TS.1>(\\d{14})</TS.1><TS.2></TS.2></MSH.7>"
      "<MSH.8></MSH.8><MSH.9><CM_MSG.1>ADT</CM_MSG.1><CM_MSG.2>A01</CM_MSG.2></MSH.9>"
      "<MSH.10></MSH.10><MSH.11>P</MSH.11><MSH.12>2.2</MSH.12><MSH.13>123</MSH.13>"
      "<MSH.14></MSH.14><MSH.15></MSH.15><MSH.16></MSH.16><MSH.17></MSH.17></MSH>"
      "<PID><PID.1></PID.1><PID.3><CM_PAT_ID.1>123456</CM_PAT_ID.1><CM_PAT_ID.2></CM_PAT_ID.2>"
      "<CM_PAT_ID.3></CM_PAT_ID.3><CM_PAT_ID.4></CM_PAT_ID.4><CM_PAT_ID.5></CM_PAT_ID.5></PID.3>"
      "<PID.4></PID.4><PID.5><PN.1>Doe</PN.1><PN.2>John</PN.2><PN.3></PN.3><PN.4></PN.4>"
      "<PN.5></PN.5><PN.6></PN.6></PID.5><PID.6></PID.6><PID.8></PID.8>(<PID.\\d+></PID.\\d+>)*"
      "</PID></ADT_A01>");
  for (const TBasicCreate& c : kBasicCreates) {
    SCOPED_TRACE(c.Name);
    const std::string before = LocalNow();
    const TLines lines = Run(c.Run, true);
    const std::string after = LocalNow();
    // The XML counts as one entry in spite of the CR LF after the root tag, because the memo keeps
    // an added line whole.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.Heading);
    std::smatch m;
    // Group 1 is the creation time in TS.1. The other group is the repeated tail of empty PID
    // fields, whose numbers and count are left open.
    ASSERT_TRUE(std::regex_match(lines[1], m, xml)) << lines[1];
    ExpectCreationTime(m[1], before, after);
  }
}

TEST_F(ScenarioTest, BasicParseReadsTheSampleInEitherForm) {
  struct TCase {
    void (*Run)(IVKMemo&, bool);
    const char* Heading;
  };
  for (const TCase& c : {TCase{ParseMessageBasic, "Parse Message"},
                         TCase{ParseMessagePathBasic, "Parse Message with Path"}})
    for (bool xml : {false, true}) {
      SCOPED_TRACE(std::string(c.Heading) + (xml ? " XML" : " ER7"));
      // All four runs must give the same values: the flag changes the form of the sample that is
      // read, not what is found in it.
      EXPECT_EQ(Run(c.Run, xml),
                (TLines{c.Heading, "Family Name :Doe", "Given Name :John", "ID Number :123456"}));
    }
}

TEST_F(ScenarioTest, ScenariosAddToWhatTheMemoHolds) {
  TVKMemoLines memo;
  memo.AddLine("earlier");
  ParseMessageBasic(memo, false);
  ParseMessageBasic(memo, true);
  // One earlier line and two parses of four lines make 9, which puts the second heading at 1 + 4 =
  // 5.
  ASSERT_EQ(memo.Lines().size(), 9u);
  EXPECT_EQ(memo.Lines()[0], "earlier");
  EXPECT_EQ(memo.Lines()[5], "Parse Message");
}

// The 21 results of the blood-gas sample as the advanced parses list them.
TLines ResultLines() {
  // The values are compared as text, so trailing zeros count: 7.600 must not come out as 7.6. The
  // order is the order of the output.
  const char* results[][2] = {{"pH", "7.600"},     {"pCO2", "25.1"},   {"pO2", "95.0"},
                              {"cBase(B)", "3.2"}, {"cHCO3-", "24.6"}, {"ctHb", "14.2"},
                              {"sO2", "97.5"},     {"FO2Hb", "95.1"},  {"FCOHb", "1.2"},
                              {"FMetHb", "0.6"},   {"FHHb", "2.4"},    {"cK+", "3.1"},
                              {"cNa+", "140"},     {"cCa2+", "1.18"},  {"cCl-", "103"},
                              {"cGlu", "5.6"},     {"cLac", "2.9"},    {"ctBil", "12"},
                              {"Hct", "43.6"},     {"T", "37.0"},      {"FIO2", "21.0"}};
  TLines lines;
  for (const auto& r : results) lines.push_back(std::string(r[0]) + "\t\t" + r[1]);
  return lines;
}

// Three leading lines and 21 results, in the same order from both forms.
TEST_F(ScenarioTest, AdvancedParseListsTheTwentyOneResultsFromER7AndXML) {
  TLines expected = {"Message Parse (Advanced)", "Patient Name : John", "OBSERVATIONRepCount : 21"};
  const TLines results = ResultLines();
  expected.insert(expected.end(), results.begin(), results.end());
  EXPECT_EQ(Run(ParseMessageAdvanced, false), expected);
  EXPECT_EQ(Run(ParseMessageAdvanced, true), expected);
}

TEST_F(ScenarioTest, AdvancedParseByPathListsTheSameResultsAndIgnoresTheFlag) {
  TLines expected = {"Message Parse with Path (Advanced)", "Patient Name :Doe", "",
                     "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION : 21"};
  const TLines results = ResultLines();
  expected.insert(expected.end(), results.begin(), results.end());
  TVKMemoLines memo;
  ParseMessagePathAdvanced(memo);
  EXPECT_EQ(memo.Lines(), expected);
  // This scenario takes no flag, so Run cannot call it directly; the table entry can, as it has
  // the common signature. The position 7 is fixed here, and the check of the name stops the test
  // if the table is reordered.
  const TVKScenario& entry = Scenarios()[7];
  ASSERT_EQ(entry.Name, "parse-path-advanced");
  EXPECT_FALSE(entry.UsesXMLFlag);
  // Passing true must change nothing, which is what UsesXMLFlag being false promises.
  EXPECT_EQ(Run(entry.Run, true), expected);
}

TEST_F(ScenarioTest, BloodGasSampleHasItsShape) {
  const std::string_view text = kOruSampleER7;
  ASSERT_TRUE(text.ends_with("\r\n"));
  const TLines segments = SplitLines(text);
  // The closing CR LF ends the last segment and adds no empty one, so 31 segments go with 31
  // carriage returns.
  ASSERT_EQ(segments.size(), 31u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 31);
  int obx = 0, commented = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (!segments[i].starts_with("OBX|")) continue;
    ++obx;
    // The number in each OBX must equal the running count, so a gap, a repeat or a swap fails
    // here.
    EXPECT_TRUE(segments[i].starts_with("OBX|" + std::to_string(obx) + "|ST|^")) << segments[i];
    EXPECT_TRUE(segments[i].ends_with("|F")) << segments[i];
    // Looks one segment ahead, with the bound checked first for the last segment. A result
    // followed by several notes still counts once.
    if (i + 1 < segments.size() && segments[i + 1].starts_with("NTE|")) ++commented;
  }
  EXPECT_EQ(obx, 21);
  EXPECT_EQ(commented, 6);
}

TEST_F(ScenarioTest, AdvancedCreateReplacesTheMemoWithOneSegmentALine) {
  TVKMemoLines memo;
  memo.AddLine("earlier");
  CreateMessageAdvanced(memo, false);
  const TLines& lines = memo.Lines();
  // With "earlier" still there it would be six lines, so the count also proves the replacement.
  // The loop below relies on it.
  ASSERT_EQ(lines.size(), 5u);
  const char* ids[] = {"MSH|", "PID|", "OBR|", "OBX|", "OBX|"};
  for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(lines[i].starts_with(ids[i])) << lines[i];
  EXPECT_EQ(lines[3], "OBX|1|SN|1554-5^GLUCOSE POST 12H CFST^LN||^182|mg/dl|70-105|H|||F");
  EXPECT_EQ(lines[4], "OBX|2|ED|||^TEXT^PDF^Base64^PDF_BASE64_STR");

  // What was set through the typed classes reads back by path.
  TVKHL7Message copy("ORU_R01", "24");
  // Splitting into memo lines took the segment ends away; they are put back before the text is
  // parsed.
  copy.SetAsHL7(Join(lines, "\r"));
  EXPECT_EQ(copy.GetString("PATIENT_RESULT/PATIENT/PID/PatientName/Familyname/Surname"),
            "EVERYWOMAN");
  EXPECT_EQ(copy.GetString("PATIENT_RESULT/PATIENT/PID/DriversLicenseNumberPatient/"
                           "Expirationdate"),
            "20030520");
  EXPECT_EQ(copy.GetString("PATIENT_RESULT/ORDER_OBSERVATION/OBR/PrincipalResultInterpreter/"
                           "OPName/FamilyName"),
            "HIPPOCRATES");
  EXPECT_EQ(copy.GetString("PATIENT_RESULT/ORDER_OBSERVATION/OBR/OrderingProvider/"
                           "Assigningauthority/NamespaceID"),
            "LEVEL SEVEN HEALTHCARE, INC.");
  EXPECT_EQ(copy.GetString("MSH/ReceivingFacility/NamespaceID"), "BLDG4");
}

TEST_F(ScenarioTest, AdvancedCreateByPathBuildsTheTypedMessageWithOneResult) {
  TLines typed = Run(CreateMessageAdvanced, false);
  typed.pop_back(); // the document result, which the path scenario leaves out
  // Compared without masking, so the two headers must agree to the last character.
  EXPECT_EQ(Run(CreateMessagePathAdvanced, false), typed);
}

TEST_F(ScenarioTest, AdvancedCreatesInXMLReadBackToTheirER7) {
  for (auto* scenario : {CreateMessageAdvanced, CreateMessagePathAdvanced}) {
    const TLines xml = Run(scenario, true);
    // The root start tag is one line and everything after it the second, so the memo was split at
    // the single CR LF.
    ASSERT_EQ(xml.size(), 2u);
    EXPECT_EQ(xml[0], "<ORU_R01 xmlns=\"urn:hl7-org:v2xml\">");
    EXPECT_TRUE(xml[1].starts_with("<MSH>") && xml[1].ends_with("</ORU_R01>")) << xml[1];
    TvkORU_R01_24 copy;
    // Puts back the line break that the memo removed.
    copy.SetAsXML(Join(xml, "\r\n"));
    // The scenario runs a second time for its ER7 lines, so the message read from XML is held
    // against one that never went through XML.
    EXPECT_EQ(SplitLines(copy.GetAsHL7()), Run(scenario, false));
  }
}

TEST_F(ScenarioTest, CustomCreatesWriteTheHeaderAndTheZAUFields) {
  struct TCase {
    void (*Run)(IVKMemo&, bool);
    const char* First;
  };
  for (const TCase& c :
       {TCase{CreateCustomMessage, "AAA"}, TCase{CreateCustomMessagePath, "aaaaaa"}}) {
    SCOPED_TRACE(c.First);
    const TLines er7 = Run(c.Run, false);
    // The custom creates write no heading and add the message whole, so there is a single entry.
    ASSERT_EQ(er7.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        er7[0], std::regex(R"(MSH\|\^~\\&\|\|\|\|\|\d{14}\|\|ZPI\^Z01\|\|P\|2\.4\rZAU\|)" +
                           std::string(c.First) + "\\|BBBB\r")))
        << er7[0];
    const TLines xml = Run(c.Run, true);
    ASSERT_EQ(xml.size(), 1u);
    EXPECT_TRUE(xml[0].starts_with("<ZPI_Z01 xmlns=\"urn:hl7-org:v2xml\">")) << xml[0];
    // XML writes unfilled ZAU fields as empty elements, here ZAU.3, while the ER7 text above stops
    // after the last filled one.
    EXPECT_NE(xml[0].find("</MSH><ZAU><ZAU.1>" + std::string(c.First) +
                          "</ZAU.1><ZAU.2>BBBB</ZAU.2><ZAU.3></ZAU.3>"),
              std::string::npos)
        << xml[0];
    EXPECT_TRUE(xml[0].ends_with("</ZAU></ZPI_Z01>")) << xml[0];
  }
}

TEST_F(ScenarioTest, ScenarioTableNamesEachScenarioOnce) {
  std::vector<std::string_view> names;
  for (const TVKScenario& s : Scenarios()) names.push_back(s.Name);
  ASSERT_EQ(names.size(), 10u);
  // Sorting brings equal names together, so a search for equal neighbours finds any duplicate.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

TEST(Memo, SetTextSplitsAtEveryLineBreak) {
  struct TCase {
    std::string_view Text;
    TLines Lines;
  };
  // CR LF is one break, but LF CR is two, so "a\n\rb" has an empty line in the middle. A break at
  // the end closes the last line and opens no new one: "a\r" is one line, and an empty text has
  // none.
  const TCase cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\r", {"a"}},
      {"a\r\n\r\nb\n", {"a", "", "b"}},
      {"\n\r", {"", ""}},
      {"a\n\rb", {"a", "", "b"}},
  };
  for (const TCase& c : cases) {
    TVKMemoLines memo;
    // This line must be gone afterwards, even when the new text is empty.
    memo.AddLine("replaced");
    memo.SetText(c.Text);
    EXPECT_EQ(memo.Lines(), c.Lines) << testing::PrintToString(std::string(c.Text));
  }
}

// Unlike SetText, AddLine does not split and does not drop an empty text. Scenarios that add a
// message as one entry depend on this.
TEST(Memo, AddLineKeepsTheTextWhole) {
  TVKMemoLines memo;
  memo.AddLine("MSH|x\rPID|y\r");
  memo.AddLine("");
  EXPECT_EQ(memo.Lines(), (TLines{"MSH|x\rPID|y\r", ""}));
}

} // namespace
} // namespace vk
