/*
 * Checks how an HL7 message is read from XML and written back, with its paths, its ER7 text and
 * its own XML output as witnesses. A test builds a message from a structure name and a version,
 * loads XML into it or sets values by path, then compares what comes out. The structures come from
 * definitions registered beforehand: the fixture does so for version 22, and the last test
 * registers its own for version 96. The cases go from a plain sample through delimiters, handlers
 * and types to refused, oversized and blank input.
 */
#include "engine/VKHL7Object.h"
#include "tests/engine/admission_sample.h"
#include "tests/engine/test_definitions.h"
#include "tests/support/expect_throw.h"
#include "value/vkErrors.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

// GoogleTest makes a new fixture object for each test, so the 2.2 definitions are registered again
// before each body runs, ahead of the messages built there.
class XML : public ::testing::Test {
protected:
  void SetUp() override { test::RegisterV22Definitions(); }
};

// An element with its content.
std::string E(const std::string& name, const std::string& content = "") {
  // The content goes in as it stands, so a caller passes it already escaped, as with "^~\\&amp;"
  // for MSH.2.
  return "<" + name + ">" + content + "</" + name + ">";
}
// Empty elements "<prefix.n></prefix.n>" for each n given.
std::string Empties(const std::string& prefix, std::initializer_list<int> positions) {
  // For example, Empties("MSH", {5, 6}) gives "<MSH.5></MSH.5><MSH.6></MSH.6>".
  std::string out;
  for (int n : positions) out += E(prefix + "." + std::to_string(n));
  return out;
}

// Leaves out fields and components on purpose, MSH.3 and TS.2 among them: the read must place the
// rest by the number in the element name, not by position.
const std::string kAdtXml =
    "<ADT_A01 xmlns=\"urn:hl7-org:v2xml\">\n"
    "\t<MSH>\n"
    "\t\t<MSH.1>|</MSH.1>\n"
    "\t\t<MSH.2>^~\\&amp;</MSH.2>\n"
    "\t\t<MSH.4>Sending</MSH.4>\n"
    "\t\t<MSH.7>\n\t\t\t<TS.1>20170609201558</TS.1>\n\t\t</MSH.7>\n"
    "\t\t<MSH.9>\n\t\t\t<CM_MSG.1>ADT</CM_MSG.1>\n"
    "\t\t\t<CM_MSG.2>A01</CM_MSG.2>\n\t\t</MSH.9>\n"
    "\t\t<MSH.11>P</MSH.11>\n"
    "\t\t<MSH.12>2.2</MSH.12>\n"
    "\t\t<MSH.13>123</MSH.13>\n"
    "\t</MSH>\n"
    "\t<PID>\n"
    "\t\t<PID.3>\n\t\t\t<CM_PAT_ID.1>123456</CM_PAT_ID.1>\n\t\t</PID.3>\n"
    "\t\t<PID.5>\n\t\t\t<PN.1>Doe</PN.1>\n\t\t\t<PN.2>John</PN.2>\n\t\t</PID.5>\n"
    "\t</PID>\n"
    "</ADT_A01>";

TEST_F(XML, ReadsTheAdmissionSampleAndWritesItOnOneLine) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsXML(kAdtXml);
  test::ExpectBasicAdmission(msg, "20170609201558");

  // Single fields without a value are still written as empty pairs, and so are the missing
  // components of a composite that holds something: TS.1 is followed by an empty TS.2.
  const std::string msh =
      E("MSH", E("MSH.1", "|") + E("MSH.2", "^~\\&amp;") + Empties("MSH", {3}) +
                   E("MSH.4", "Sending") + Empties("MSH", {5, 6}) +
                   E("MSH.7", E("TS.1", "20170609201558") + E("TS.2")) + Empties("MSH", {8}) +
                   E("MSH.9", E("CM_MSG.1", "ADT") + E("CM_MSG.2", "A01")) + Empties("MSH", {10}) +
                   E("MSH.11", "P") + E("MSH.12", "2.2") + E("MSH.13", "123") +
                   Empties("MSH", {14, 15, 16, 17}));
  const std::string pid =
      E("PID", Empties("PID", {1}) +
                   E("PID.3", E("CM_PAT_ID.1", "123456") + Empties("CM_PAT_ID", {2, 3, 4, 5})) +
                   Empties("PID", {4}) +
                   E("PID.5", E("PN.1", "Doe") + E("PN.2", "John") + Empties("PN", {3, 4, 5, 6})) +
                   Empties("PID", {6, 8, 10, 12, 15, 16, 17, 19, 22, 23, 24, 25, 27}));
  // The whole text is compared, so numbers absent from the lists above, such as PID.2 and PID.7,
  // must not be written at all. The only line break is the CR LF after the root's start tag.
  EXPECT_EQ(msg.GetAsXML(), "<ADT_A01 xmlns=\"urn:hl7-org:v2xml\">\r\n" + msh + pid + "</ADT_A01>");
}

TEST_F(XML, GroupsRepetitionsAndEscaping) {
  TVKHL7Message msg("ORU_R01", "22");
  // Setting a value by its path is enough to bring the groups on the way into the output; none is
  // added beforehand.
  msg.SetString("PATIENT_RESULT/ORDER_OBSERVATION/OBR/SetIDObservationRequest", "1");
  msg.SetString("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION/OBX/ObservationSubID", "a<b & \"c\"");
  const std::string xml = msg.GetAsXML();
  // An empty single group is an empty pair; the empty NTE lists are not written.
  EXPECT_NE(xml.find("<ORU_R01.PATIENT_RESULT><ORU_R01.PATIENT></ORU_R01.PATIENT>"
                     "<ORU_R01.ORDER_OBSERVATION><OBR><OBR.1>1</OBR.1>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<ORU_R01.OBSERVATION><OBX>"), std::string::npos);
  EXPECT_NE(xml.find("<OBX.4>a&lt;b &amp; &quot;c&quot;</OBX.4>"), std::string::npos);
  EXPECT_EQ(xml.find("NTE"), std::string::npos);

  TVKHL7Message copy("ORU_R01", "22");
  copy.SetAsXML(xml);
  EXPECT_EQ(copy.GetString("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION/OBX/ObservationSubID"),
            "a<b & \"c\"");
  // Comparing the second write with the first also covers what the path lookup does not: groups,
  // empty pairs and escapes all come back the same.
  EXPECT_EQ(copy.GetAsXML(), xml);
}

TEST_F(XML, ConsecutiveElementsFillRepetitions) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsXML("<ADT_A01><MSH><MSH.1>|</MSH.1><MSH.2>^~\\&amp;</MSH.2><MSH.3>A</MSH.3></MSH>"
               "<PID><PID.3><CM_PAT_ID.1>1</CM_PAT_ID.1></PID.3><PID.3><CM_PAT_ID.1>2</CM_PAT_ID.1>"
               "</PID.3><PID.5><PN.1>X</PN.1></PID.5></PID></ADT_A01>");
  EXPECT_EQ(msg.GetArrayLen("PID/PatientIDInternalID"), 2);
  // Repetitions are counted from 1 in a path, so (2) is the second PID.3 element.
  EXPECT_EQ(msg.GetString("PID/PatientIDInternalID(2)/IDNumber"), "2");
  const std::string xml = msg.GetAsXML();
  // Two searches are needed because the empty components CM_PAT_ID.2 to CM_PAT_ID.5 stand between
  // the first value and the closing tag.
  EXPECT_NE(xml.find("<PID.3><CM_PAT_ID.1>1</CM_PAT_ID.1>"), std::string::npos);
  EXPECT_NE(xml.find("</PID.3><PID.3><CM_PAT_ID.1>2</CM_PAT_ID.1>"), std::string::npos);
}

TEST_F(XML, HeaderWithOnlySeparatorsChangesNothingInAStrictRead) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetReadMode(TVKHL7ReadMode::Strict);
  // Taken after the mode is set and before the read, so that the read alone could make a
  // difference.
  const std::string before = msg.GetAsHL7();
  msg.SetAsXML("<ADT_A01><MSH><MSH.1>#</MSH.1><MSH.2>*@!%</MSH.2></MSH><PID><PID.1>9</PID.1></PID>"
               "</ADT_A01>");
  // The read raises no error, yet takes neither the new separators nor the PID that follows: a
  // header without a value after MSH.2 stops it from changing the message.
  EXPECT_EQ(msg.GetFieldSeparator(), '|');
  EXPECT_EQ(msg.GetAsHL7(), before);
}

TEST_F(XML, DelimitersComeFromTheHeader) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsXML(
      "<ADT_A01><MSH><MSH.1>#</MSH.1><MSH.2>*@!%</MSH.2><MSH.3>A#B</MSH.3></MSH></ADT_A01>");
  // MSH.1 gives the field separator; the four characters of MSH.2 are, in order, component,
  // repetition, escape and subcomponent.
  EXPECT_EQ(msg.GetFieldSeparator(), '#');
  EXPECT_EQ(msg.GetComponentSeparator(), '*');
  EXPECT_EQ(msg.GetRepetitionSeparator(), '@');
  EXPECT_EQ(msg.GetEscapeCharacter(), '!');
  EXPECT_EQ(msg.GetSubcomponentSeparator(), '%');
  // XML marks the fields itself, so a '#' inside a value is plain text there. In ER7 it would end
  // the field, hence the escape sequence "!F!" below, built with the message's own escape
  // character.
  EXPECT_EQ(msg.GetString("MSH/Sendingapplication"), "A#B");
  EXPECT_EQ(msg.GetAsHL7().substr(0, 15), "MSH#*@!%#A!F!B\r");
}

TEST_F(XML, IgnoreHandlerSkipsNodes) {
  TVKHL7Message msg("ADT_A01", "22");
  std::vector<std::string> seen;
  msg.SetOnXMLGetNodeName(
      [&](std::string_view name, const TVKXMLNode& node, std::string& readAs, bool& ignore) {
        seen.emplace_back(name);
        // The handler gets the node under the name it has in the document; a new name goes out
        // through readAs and leaves the node as it is.
        EXPECT_EQ(node.Name(), name);
        if (name == "PV1") ignore = true;
        // The children follow the new name: PN.1 below PATIENTNAME is read as the first component
        // of PID.5, the family name.
        if (name == "PATIENTNAME") readAs = "PID.5";
      });
  msg.SetAsXML("<ADT_A01><MSH><MSH.1>|</MSH.1><MSH.2>^~\\&amp;</MSH.2><MSH.3>A</MSH.3></MSH>"
               "<PID><PATIENTNAME><PN.1>Renamed</PN.1></PATIENTNAME></PID>"
               "<PV1><PV1.1>7</PV1.1></PV1></ADT_A01>");
  EXPECT_EQ(msg.GetString("PID/PatientName/FamilyName"), "Renamed");
  EXPECT_EQ(msg.GetString("PV1/SetIDPatientVisit"), "");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "PV1.1"), 0); // nothing below PV1 was seen
}

TEST_F(XML, ObservationTypeAndTextLeavesOnComposites) {
  TVKHL7Message msg("ORU_R01", "22");
  msg.SetAsXML("<ORU_R01><MSH><MSH.1>|</MSH.1><MSH.2>^~\\&amp;</MSH.2><MSH.3>A</MSH.3></MSH>"
               "<ORU_R01.PATIENT_RESULT><ORU_R01.ORDER_OBSERVATION><OBR><OBR.4>plain</OBR.4></OBR>"
               "<ORU_R01.OBSERVATION><OBX><OBX.2>CE</OBX.2><OBX.5><CE.2>Text</CE.2></OBX.5></OBX>"
               "</ORU_R01.OBSERVATION><ORU_R01.OBSERVATION><OBX><OBX.2>ZZ</OBX.2>"
               "<OBX.5>a^b</OBX.5></OBX></ORU_R01.OBSERVATION></ORU_R01.ORDER_OBSERVATION>"
               "</ORU_R01.PATIENT_RESULT></ORU_R01>");
  const std::string base = "PATIENT_RESULT/ORDER_OBSERVATION/";
  // OBX.2 decides how OBX.5 is read: with CE, the element CE.2 is found as the component Text.
  EXPECT_EQ(msg.GetString(base + "OBSERVATION(1)/OBX/ObservationValue/Text"), "Text");
  // Text where a composite is expected fills its first component.
  EXPECT_EQ(msg.GetString(base + "OBR/UniversalServiceID/Identifier"), "plain");
  // An unknown type keeps the text and writes it back as it stood.
  EXPECT_EQ(msg.GetString(base + "OBSERVATION(2)/OBX/ObservationValue"), "a^b");
  // The '^' comes out bare rather than as an escape sequence, although it is this message's
  // component separator.
  EXPECT_NE(msg.GetAsHL7().find("OBX||ZZ|||a^b\r"), std::string::npos) << msg.GetAsHL7();
}

TEST_F(XML, ErrorsComeBeforeAnyChange) {
  struct Case {
    const char* xml;
    const char* message;
  } cases[] = {
      {"<ADT_A01/>", "Segments not found."},
      {"<ADT_A01><PID><PID.1>1</PID.1></PID></ADT_A01>", "MSH Segment not found. Invalid format."},
      {"<ADT_A01><MSH><MSH.1>#</MSH.1><MSH.2>^~\\</MSH.2><MSH.3>A</MSH.3></MSH></ADT_A01>",
       "MSH.2 Separator Length Error."},
      {"", "XML parse error at offset 0: No document element found"},
      {"<ADT_A01><MSH>", "XML parse error at offset 13: Start-end tags mismatch"},
  };
  // Each case gets a new message, and after the error both its separator and its ER7 text must be
  // as before. The third case has '#' in MSH.1 to show that a bad MSH.2 is noticed before the
  // field separator is taken over. Offsets count from 0: "<ADT_A01><MSH>" has 14 characters, so 13
  // is its last.
  for (const auto& c : cases) {
    TVKHL7Message msg("ADT_A01", "22");
    msg.SetReadMode(TVKHL7ReadMode::Strict); // a tolerant read also takes a three-character MSH.2
    const std::string before = msg.GetAsHL7();
    EXPECT_THROW_MSG(msg.SetAsXML(c.xml), EVKError, c.message) << c.xml;
    EXPECT_EQ(msg.GetFieldSeparator(), '|');
    EXPECT_EQ(msg.GetAsHL7(), before);
  }
}

// Holds the header alone, without the root element. Being a plain C string, it can be joined to a
// literal only once one side is a std::string.
const char* const kMinimal =
    "<MSH><MSH.1>|</MSH.1><MSH.2>^~\\&amp;</MSH.2><MSH.3>App</MSH.3></MSH>";

TEST_F(XML, RealWorldForms) {
  // The same header in four guises: bare, after a prolog with comments and a DOCTYPE, with
  // namespace prefixes, and with MSH.2 as CDATA, where '&' needs no escape.
  const std::string forms[] = {
      std::string("<ADT_A01>") + kMinimal + "</ADT_A01>",
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- sent by a lab -->\n"
                  "<?processing instruction?>\n<!DOCTYPE ADT_A01 SYSTEM "
                  "\"http://example.invalid/hl7.dtd\">\n"
                  "<ADT_A01 xmlns=\"urn:hl7-org:v2xml\"><!-- note -->") +
          kMinimal + "</ADT_A01>",
      "<hl7:ADT_A01 xmlns:hl7=\"urn:hl7-org:v2xml\"><hl7:MSH><hl7:MSH.1>|</hl7:MSH.1>"
      "<hl7:MSH.2>^~\\&amp;</hl7:MSH.2><hl7:MSH.3>App</hl7:MSH.3></hl7:MSH></hl7:ADT_A01>",
      std::string("<ADT_A01>") +
          "<MSH><MSH.1>|</MSH.1><MSH.2><![CDATA[^~\\&]]></MSH.2><MSH.3>App</MSH.3></MSH></ADT_A01>",
  };
  for (const std::string& xml : forms) {
    TVKHL7Message msg("ADT_A01", "22");
    msg.SetAsXML(xml);
    EXPECT_EQ(msg.GetString("MSH/Sendingapplication"), "App") << xml;
  }
}

TEST_F(XML, HostileInputNeverExpandsOrCrashes) {
  std::string bomb = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  // Each entity holds ten references to the one before: lol1 stands for ten "lol", lol2 for a
  // hundred, and lol9 would come to 10^9 of them, three billion characters.
  for (int i = 1; i <= 9; ++i) {
    bomb += "<!ENTITY lol" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j)
      bomb += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    bomb += "\">";
  }
  bomb += "]><ADT_A01><MSH><MSH.1>|</MSH.1><MSH.2>^~\\&amp;</MSH.2><MSH.3>&lol9;</MSH.3></MSH></"
          "ADT_A01>";
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsXML(bomb);
  EXPECT_EQ(msg.GetString("MSH/Sendingapplication"), "&lol9;"); // left as it stands

  TVKHL7Message external("ADT_A01", "22");
  external.SetAsXML("<!DOCTYPE a [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]><ADT_A01><MSH>"
                    "<MSH.1>|</MSH.1><MSH.2>^~\\&amp;</MSH.2><MSH.3>&xxe;</MSH.3></MSH></ADT_A01>");
  // The reference stays as text, so the file named in the declaration has not been put in its
  // place.
  EXPECT_EQ(external.GetString("MSH/Sendingapplication"), "&xxe;");

  // Nests 100000 elements in MSH.3 and as many in the PID. The error names element a, so the limit
  // is met in the header's branch, and the empty field afterwards shows that the check comes
  // before values are stored.
  std::string deep = "<ADT_A01><MSH><MSH.1>|</MSH.1><MSH.2>^~\\&amp;</MSH.2><MSH.3>";
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  deep += "</MSH.3></MSH><PID>";
  for (int i = 0; i < 100000; ++i) deep += "<PID>";
  for (int i = 0; i < 100000; ++i) deep += "</PID>";
  deep += "</PID></ADT_A01>";
  TVKHL7Message nested("ADT_A01", "22");
  EXPECT_THROW_MSG(nested.SetAsXML(deep), EVKHL7ReadError,
                   "Read limit MaxDepth (64) exceeded: XML element nesting deeper at "
                   "element a");
  EXPECT_EQ(nested.GetString("MSH/Sendingapplication"), ""); // nothing read

  // Ten mebibytes in one field must arrive at full length.
  const std::string big(10 * 1024 * 1024, 'x');
  TVKHL7Message large("ADT_A01", "22");
  large.SetAsXML(std::string("<ADT_A01>") + kMinimal + "<PID><PID.4>" + big +
                 "</PID.4></PID></ADT_A01>");
  EXPECT_EQ(large.GetString("PID/AlternatePatientID").size(), big.size());

  // 0xFF and 0xFE never occur in UTF-8, and 0xC3 lacks the byte that should follow it. Only the
  // absence of an error is checked, not the value stored.
  TVKHL7Message binary("ADT_A01", "22");
  EXPECT_NO_THROW(binary.SetAsXML(std::string("<ADT_A01>") + kMinimal +
                                  "<PID><PID.4>\xFF\xFE\xC3</PID.4></PID></ADT_A01>"));
  const std::string whole = std::string("<ADT_A01>") + kMinimal + "</ADT_A01>";
  // Tries every proper prefix, from the empty text to the one lacking just the final '>'. A cut
  // document must raise an error rather than give a partly read message.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    TVKHL7Message cut("ADT_A01", "22");
    EXPECT_THROW(cut.SetAsXML(whole.substr(0, n)), EVKError) << n;
  }
}

} // namespace
} // namespace vk

namespace vk {
namespace {

TEST_F(XML, BlankValuesSurviveAndIndentationDoesNot) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsXML("<ADT_A01>\n  <MSH>\n    <MSH.1>|</MSH.1>\n    <MSH.2>^~\\&amp;</MSH.2>\n"
               "    <MSH.3> </MSH.3>\n  </MSH>\n  <PID>\n    <PID.5>\n    </PID.5>\n  </PID>\n"
               "</ADT_A01>");
  EXPECT_EQ(msg.GetString("MSH/Sendingapplication"), " ");
  // Text in a composite goes to its first component, so the line break and blanks inside PID.5
  // would end up in the family name if they counted as a value.
  EXPECT_EQ(msg.GetString("PID/PatientName/FamilyName"), "");
}

// Needs a suite name of its own, as GoogleTest does not let TEST and TEST_F share one.
TEST(XMLVaries, FieldsOfVaryingTypeKeepTheirText) {
  test::RegisterDefinitions(R"(
B ST
  ST String 0 1
B VARIES
  VARIES varies 0 1
S MSH
  FieldSeparator ST 0 1
  EncodingCharacters ST 0 1
  A ST 0 1
S QPD
  Name ST 0 1
  Parameters VARIES 0 1
  Many VARIES 0 *
M QBP_Q22
  MSH MSH 1 1
  QPD QPD 1 1
)",
                            "96", "");
  TVKHL7Message msg("QBP_Q22", "96");
  // The '~' still separates repetitions, giving two QPD.3 elements, while the '^' in a varying
  // field stays in its text instead of splitting it into components.
  msg.SetAsHL7("MSH|^~\\&|App\rQPD|Q|@PID.3^X|a^b~c\r");
  const std::string xml = msg.GetAsXML();
  EXPECT_NE(xml.find("<QPD.2>@PID.3^X</QPD.2><QPD.3>a^b</QPD.3><QPD.3>c</QPD.3>"),
            std::string::npos)
      << xml;
  TVKHL7Message copy("QBP_Q22", "96");
  copy.SetAsXML(xml);
  EXPECT_EQ(copy.GetAsHL7(), msg.GetAsHL7());
}

} // namespace
} // namespace vk
