// The message check: one or more small messages per rule, each read from ER7 and from the XML
// the library writes of it, with the exact findings it must give; the same rules on a message
// built in code and on strict reads.
#include "engine/VKHL7Object.h"
#include "engine/VKHL7Read.h"
#include "engine/VKHL7Validate.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace vk;

const std::filesystem::path kData = std::filesystem::path(VK_SOURCE_DIR) / "data";

// "line address kind severity" of each finding, in order.
std::vector<std::string> Summary(const std::vector<TVKHL7CheckFinding>& AFindings) {
  std::vector<std::string> out;
  for (const TVKHL7CheckFinding& f : AFindings)
    out.push_back(std::to_string(f.Line) + " " + f.Address + " " + f.Kind + " " +
                  std::string(SeverityName(f.Severity)));
  return out;
}

// Ends every segment with '\r', the last one too. The views only point at their strings, which is
// enough because the text is built before the call returns; temporaries in the argument list live
// until the end of the full expression.
std::string Lines(std::initializer_list<std::string_view> ALines) {
  std::string text;
  for (std::string_view line : ALines) (text += line) += '\r';
  return text;
}

// The 2.5 segments below together make a message without findings, so in a case that replaces or
// adds one segment each finding comes from that change. Keep them clean: a fault here would show
// up in nearly every case.
const std::string kMsh25 = "MSH|^~\\&|SND|FAC|RCV|FAC|20240101120000||ADT^A01^ADT_A01|MSG1|P|2.5";
const std::string kEvn = "EVN|A01|20240101120000";
const std::string kPid = "PID|1||123^^^H^MR||DOE^JOHN||19610315|M";
const std::string kPv1 = "PV1|1|I";
// Version 2.4 is used for the observation cases and for the repetition case: its data allows
// OBR-17 two repetitions, so 1~2~3 is one too many.
const std::string kMsh24 = "MSH|^~\\&|LAB|FAC|||20240101||ORU^R01|42|P|2.4";
const std::string kObr = "OBR|1||ORD1|GLU^Glucose";

struct TCase {
  const char* Rule;
  std::string Text;
  std::vector<std::string> Expected;
  bool Xml = true; // the XML written of the ER7 read gives the same findings
};

class ValidateTest : public ::testing::Test {
protected:
  void SetUp() override { SetDataFolder(kData); }
  void TearDown() override { SetDataFolder({}); }
};

TEST_F(ValidateTest, EachRuleGivesItsFindingsInER7AndXML) {
  const std::vector<TCase> cases = {
      {"a clean message", Lines({kMsh25, kEvn, kPid, kPv1}), {}},
      {"required segment missing", Lines({kMsh25, kPid, kPv1}), {"2 EVN structure error"}},
      {"required segment missing at the end",
       Lines({kMsh25, kEvn, kPid}),
       {"0 PV1 structure error"}},
      {"segment beyond its repetitions",
       Lines({kMsh25, kEvn, kEvn, kPid, kPv1}),
       {"3 EVN(2) structure error"}},
      {"local segment", Lines({kMsh25, kEvn, kPid, "ZPI|1|x", kPv1}), {"4 ZPI structure warning"}},
      {"unknown segment", Lines({kMsh25, kEvn, kPid, "XYZ|1", kPv1}), {"4 XYZ structure error"}},
      {"required field",
       Lines({kMsh25, kEvn, "PID|1||||DOE^JOHN", kPv1}),
       {"3 PID-3 required error"}},
      {"required component",
       Lines({kMsh25, "EVN|A01|^S", kPid, kPv1}),
       {"2 EVN-2-1 required error"}},
      {"length",
       Lines({kMsh25, kEvn, "PID|12345||123^^^H^MR||DOE^JOHN", kPv1}),
       {"3 PID-1 length warning"}},
      {"SI format",
       Lines({kMsh25, kEvn, "PID|A||123^^^H^MR||DOE^JOHN", kPv1}),
       {"3 PID-1 format error"}},
      {"DTM format and offset",
       Lines({kMsh25, "EVN|A01|20240101120000+2500", "PID|1||123^^^H^MR||DOE^JOHN||19610315123",
              kPv1}),
       {"2 EVN-2-1 format error", "3 PID-7-1 format error"}},
      {"DT format",
       Lines({kMsh25, kEvn, kPid, "NK1|1|ROE^JANE||||||20230229", kPv1}),
       {"4 NK1-8 format error"}},
      {"table",
       Lines({kMsh25, kEvn, "PID|1||123^^^H^MR||DOE^JOHN|||Q", kPv1}),
       {"3 PID-8 table warning"}},
      {"coded element: a coding system without its code",
       Lines({kMsh25, kEvn, "PID|1||123^^^H^MR||DOE^JOHN|||M||^White^HL70005", kPv1}),
       {"3 PID-10-1 format error"}},
      {"coded element: a code of an HL7 table",
       Lines(
           {kMsh25, kEvn, "PID|1||123^^^H^MR||DOE^JOHN|||M||Q^Other^HL70001~W^^^Q^^HL70001", kPv1}),
       {"3 PID-10-1 table warning", "3 PID-10(2)-4 table warning"}},
      {"table of a component",
       Lines({"MSH|^~\\&|SND|FAC|RCV|FAC|20240101120000||ADT^A01^ADT_A01|MSG1|Z|2.5", kEvn, kPid,
              kPv1}),
       {"1 MSH-11-1 table warning"}},
      {"content beyond the definition",
       Lines({kMsh25, kEvn, "PID|1||123^^^H^MR||DOE^JOHN||19610315|M^X", kPv1}),
       {"3 PID content warning"}},
      {"message control id",
       Lines({"MSH|^~\\&|SND|FAC|RCV|FAC|20240101||ADT^A01||P|2.5", kEvn, kPid, kPv1}),
       {"1 MSH-10 header error"}},
      {"version",
       Lines({"MSH|^~\\&|SND|FAC|RCV|FAC|20240101||ADT^A01|1|P|2.5.9", kEvn, kPid, kPv1}),
       {"1 MSH-12 header error"}},
      {"structure MSH-9 names none of",
       Lines({"MSH|^~\\&|SND|FAC|RCV|FAC|20240101||ZZZ^Z99|1|P|2.5", "PID|1||123"}),
       {"1 MSH-9 header error", "1 MSH-9-1 table warning", "1 MSH-9-2 table warning",
        "2 PID-5 required error"}},
      {"NM format",
       Lines({kMsh24, "PID|1||123||DOE^JOHN", kObr, "OBX|1|NM|GLU||1.2.3||||||F"}),
       {"4 OBX-5 format error"}},
      {"TM format",
       Lines({kMsh24, "PID|1||123||DOE^JOHN", kObr, "OBX|1|TM|T||25:00||||||F"}),
       {"4 OBX-5 format error"}},
      {"repetitions beyond the maximum",
       Lines({kMsh24, "PID|1||123||DOE^JOHN", "OBR|1||ORD1|GLU^Glucose|||||||||||||1~2~3",
              "OBX|1|NM|GLU||7||||||F"}),
       {"3 OBR-17 repetition error"}},
  };
  // Dates are checked against the calendar, so 20230229 fails because 2023 is no leap year;
  // 19610315123 fails because its 11 digits stop in the middle of the minutes. In a coded element
  // each code is checked against the coding system that goes with it: in W^^^Q^^HL70001 the system
  // is component 6 and the code component 4, hence the address PID-10(2)-4. A first repetition
  // carries no number.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Rule);
    auto msg = ReadMessage(c.Text);
    EXPECT_EQ(Summary(Validate(*msg)), c.Expected) << "ER7";
    if (!c.Xml) continue;
    // The XML is written from the message just read, so the case covers the writer and the XML
    // reader too. Equal findings mean equal line numbers, so for XML the line counts segments and
    // not lines of the XML text.
    auto xml = ReadMessage(msg->GetAsXML());
    EXPECT_EQ(Summary(Validate(*xml)), c.Expected) << "XML";
  }
}

TEST_F(ValidateTest, XMLAsSendersWriteIt) {
  // Written by hand, not by the library. MSH.7 and the EVN segment are left out on purpose, and
  // 1931031 has 7 digits, one too many for a month and one too few for a day.
  const std::string xml =
      "<ADT_A01 xmlns=\"urn:hl7-org:v2xml\">"
      "<MSH><MSH.1>|</MSH.1><MSH.2>^~\\&amp;</MSH.2><MSH.9><MSG.1>ADT</MSG.1><MSG.2>A01</MSG.2>"
      "</MSH.9><MSH.10>1</MSH.10><MSH.11><PT.1>P</PT.1></MSH.11><MSH.12><VID.1>2.5</VID.1>"
      "</MSH.12></MSH>"
      "<PID><PID.3><CX.1>123</CX.1></PID.3><PID.5><XPN.1><FN.1>DOE</FN.1></XPN.1></PID.5>"
      "<PID.7><TS.1>1931031</TS.1></PID.7></PID>"
      "<PV1><PV1.2>I</PV1.2></PV1></ADT_A01>";
  auto msg = ReadMessage(xml);
  EXPECT_EQ(Summary(Validate(*msg)),
            (std::vector<std::string>{"1 MSH-7 required error", "2 EVN structure error",
                                      "2 PID-7-1 format error"}));
}

TEST_F(ValidateTest, FindingsTellWhereWhatAndWhy) {
  auto msg = ReadMessage(Lines({kMsh25, kEvn, "PID|1||123^^^H^MR||DOE^JOHN||1931031", kPv1}));
  const std::vector<TVKHL7CheckFinding> findings = Validate(*msg);
  // ASSERT and not EXPECT, because findings[0] is read next.
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].ToString(), "line 3: PID-7-1: format: \"1931031\" is not a DTM "
                                    "(YYYY[MM[DD[HH[MM[SS[.S[S[S[S]]]]]]]]][+/-ZZZZ])");
  EXPECT_TRUE(HasErrors(findings));
  // The address is a path that reaches the element.
  EXPECT_EQ(msg->GetString(findings[0].Address), "1931031");
}

TEST(ValidateAck, FindingsBecomeAcknowledgementErrors) {
  struct TAckCase {
    TVKHL7CheckFinding Finding;
    const char* Segment;
    int Field, Component;
    const char* Code;
    const char* Severity;
  };
  // The kind of the finding picks the code, for example required gives 101 and table 103. For
  // header findings the field decides: MSH-9 gives 200, MSH-12 gives 203 and MSH-10 gives 207. A
  // field or component the address does not name becomes 0.
  const TAckCase cases[] = {
      {{TVKHL7Severity::Error, "PID-7-1", 3, "format", "x"}, "PID", 7, 1, "102", "E"},
      {{TVKHL7Severity::Error, "OBX(3)-5", 9, "required", "x"}, "OBX", 5, 0, "101", "E"},
      {{TVKHL7Severity::Warning, "PID-3(2)-5", 3, "table", "x"}, "PID", 3, 5, "103", "W"},
      {{TVKHL7Severity::Error, "EVN", 2, "structure", "x"}, "EVN", 0, 0, "100", "E"},
      {{TVKHL7Severity::Error, "MSH-9", 1, "header", "x"}, "MSH", 9, 0, "200", "E"},
      {{TVKHL7Severity::Error, "MSH-12", 1, "header", "x"}, "MSH", 12, 0, "203", "E"},
      {{TVKHL7Severity::Error, "MSH-10", 1, "header", "x"}, "MSH", 10, 0, "207", "E"},
  };
  for (const TAckCase& c : cases) {
    const TVKHL7AckError error = AckErrorForCheckFinding(c.Finding);
    EXPECT_EQ(error.Segment, c.Segment) << c.Finding.Address;
    EXPECT_EQ(error.Sequence, c.Finding.Line) << c.Finding.Address;
    EXPECT_EQ(error.Field, c.Field) << c.Finding.Address;
    EXPECT_EQ(error.Component, c.Component) << c.Finding.Address;
    EXPECT_EQ(error.Code, c.Code) << c.Finding.Address;
    EXPECT_EQ(error.Severity, c.Severity) << c.Finding.Address;
    EXPECT_EQ(error.Diagnostic, c.Finding.ToString());
  }
}

TEST_F(ValidateTest, AMessageBuiltInCodeIsCheckedTheSameWay) {
  // Loaded first because the message is then built from a structure name and a version, here in
  // the dotless form "25", and not from a text that names them.
  LoadShippedLibrary("2.5");
  TVKHL7Message msg("ADT_A01", "25");
  // Only the control id is set in the header and no finding for MSH is expected, so the new
  // message must already hold the other header fields the check requires.
  msg.SetString("MSH-10", "1");
  msg.SetString("EVN-2", "20240101");
  msg.SetString("PID-3-1", "123");
  msg.SetString("PID-7", "19610332"); // no 32nd day
  msg.SetString("PID-8", "M");
  // OBX-2 names the data type of OBX-5, so "high" is a format error only because NM is set here.
  msg.SetString("OBX-2", "NM");
  msg.SetString("OBX-3", "GLU");
  msg.SetString("OBX-5", "high");
  // PV1 is missing, PID-5 and OBX-11 empty; the lines are those GetAsHL7 writes.
  EXPECT_EQ(Summary(Validate(msg)),
            (std::vector<std::string>{"3 PID-5 required error", "3 PID-7-1 format error",
                                      "4 PV1 structure error", "4 OBX-11 required error",
                                      "4 OBX-5 format error"}));
  // PV1 is filled after OBX, yet no structure finding is left: its place comes from the message
  // structure and not from the order of the calls.
  msg.SetString("PV1-2", "I");
  msg.SetString("PID-5", "DOE^JOHN");
  msg.SetString("PID-7", "19610315");
  msg.SetString("OBX-5", "7.5");
  msg.SetString("OBX-11", "F");
  EXPECT_EQ(Summary(Validate(msg)), std::vector<std::string>{});
}

TEST_F(ValidateTest, HeaderRulesOnWhatTheTextCannotSay) {
  LoadShippedLibrary("2.5");
  // Read as a structure MSH-9 does not name.
  TVKHL7Message msg("ORU_R01", "25");
  // SetAsHL7 keeps the structure the object was made with, which is how the mismatch with MSH-9
  // arises. ReadMessage is given no structure, so the case needs a message built by hand.
  msg.SetAsHL7(Lines({kMsh25, kEvn, kPid, kPv1}));
  const auto findings = Validate(msg);
  // Only the first finding is compared; reading an admission as a result may give others.
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings[0].ToString(), "line 1: MSH-9: header: \"ADT^A01^ADT_A01\" names the "
                                    "structure ADT_A01, the message is read as ORU_R01");
  // Encoding characters a careful reader refuses.
  auto twoCharacters =
      ReadMessage(Lines({"MSH|^~|SND|FAC|RCV|FAC|20240101||ADT^A01|1|P|2.5", kEvn, kPid, kPv1}));
  // MSH-2 holds two characters instead of the usual four. ReadMessage still takes the message, and
  // it is the check that reports it.
  EXPECT_EQ(Summary(Validate(*twoCharacters)), std::vector<std::string>{"1 MSH-2 header error"});
}

TEST_F(ValidateTest, StrictReadsListTheLinesTheyLeft) {
  LoadShippedLibrary("2.5");
  TVKHL7Message msg("ADT_A01", "25");
  // The mode must be set before SetAsHL7, since it governs how that call reads the text.
  msg.SetReadMode(TVKHL7ReadMode::Strict);
  msg.SetAsHL7(Lines({kMsh25, kEvn, kPid, "ZPI|1", kPv1}));
  EXPECT_EQ(Summary(Validate(msg)),
            (std::vector<std::string>{"4 ZPI structure error", "5 PV1 structure error",
                                      "0 PV1 structure error"}));
}

TEST_F(ValidateTest, TheStructureLevelLeavesOutTheVersionsData) {
  auto msg = ReadMessage(
      Lines({kMsh25, kEvn, "PID|A||123^^^H^MR||DOE^JOHN|||Q", "PV1|1|I|" + std::string(100, 'x')}));
  // The 100 characters stand in the first component of PV1-3 and exceed both the field's length
  // and the component's, so they give two findings.
  EXPECT_EQ(Summary(Validate(*msg)),
            (std::vector<std::string>{"3 PID-1 format error", "3 PID-8 table warning",
                                      "4 PV1-3 length warning", "4 PV1-3-1 length warning"}));
  TVKHL7ValidateOptions options;
  options.Level = TVKHL7CheckLevel::Structure;
  // The same message object is checked again with only the level changed. All four findings above
  // rest on the version's data, so none remains at this level.
  EXPECT_EQ(Summary(Validate(*msg, options)), std::vector<std::string>{});
}

TEST(ValidateFormats, TheFormsOfEachPrimitive) {
  struct TForm {
    const char* Type;
    const char* Text;
    bool Valid;
  };
  // A fraction needs seconds before it: 235959.1234 is valid and 1200.5 is not. An offset needs
  // four digits, so +01 fails, but it may follow a bare date. Digits must end on a whole unit,
  // which rules out 2024131 and 202401011. A number may lack digits on one side of the point, not
  // on both.
  const TForm forms[] = {
      {"NM", "-12.5", true},
      {"NM", "+.5", true},
      {"NM", "12.", true},
      {"NM", "1e3", false},
      {"NM", ".", false},
      {"NM", "", false},
      {"SI", "0012", true},
      {"SI", "-1", false},
      {"DT", "2024", true},
      {"DT", "202402", true},
      {"DT", "20240229", true},
      {"DT", "20230229", false},
      {"DT", "2024131", false},
      {"DT", "20241301", false},
      {"TM", "2359", true},
      {"TM", "235959.1234", true},
      {"TM", "1200-0500", true},
      {"TM", "2400", false},
      {"TM", "12:00", false},
      {"TM", "1200.5", false},
      {"DTM", "20240101", true},
      {"DTM", "2024010112", true},
      {"DTM", "20240101123059.12+0100", true},
      {"DTM", "202401011", false},
      {"DTM", "20240101+0100", true},
      {"DTM", "2024010112+01", false},
      {"DTM", "2004062916460000", false},
      {"ST", "anything", true},
  };
  // FormatProblem returns an empty text for a valid value and a description otherwise. An empty NM
  // counts as invalid here, so a caller has to deal with empty values before asking.
  for (const TForm& form : forms)
    EXPECT_EQ(FormatProblem(form.Type, form.Text).empty(), form.Valid)
        << form.Type << " " << form.Text;
}

} // namespace
