// Reading messages as senders send them, with the shipped libraries: each way a message may
// differ from its structure is read, listed in the findings (as `hl7 check` prints them) and
// written back as it came, in ER7 and through XML.
#include "engine/VKHL7Object.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vk {
namespace {

namespace fs = std::filesystem;
const fs::path kData = fs::path(VK_SOURCE_DIR) / "data";

class TolerantReading : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    for (std::string_view version : ShippedVersions())
      if (!HL7Library().Exists("MSH", DotlessVersion(version), ""))
        HL7Library().LoadFromFile((kData / LibraryFileName(version)).string());
  }

  // A new message for the text, as the hl7 tool makes it: structure from the header, read with
  // the nearest shipped version.
  static std::unique_ptr<TVKHL7Message> Read(const std::string& AText) {
    TVKHL7MessageInfo info;
    ReadMessageInfo(AText, info);
    const std::string version = DotlessVersion(ShippedVersionFor(info.Version));
    auto msg = NewMessageForHeader(info, version);
    msg->SetAsHL7(AText);
    return msg;
  }

  static std::vector<std::string> Findings(const TVKHL7Message& AMsg) {
    std::vector<std::string> lines;
    for (const TVKHL7Finding& finding : AMsg.Findings()) lines.push_back(finding.ToString());
    return lines;
  }
};

std::string Lines(std::initializer_list<const char*> ALines) {
  std::string text;
  for (const char* line : ALines) (text += line) += '\r';
  return text;
}

struct TCase {
  const char* Name;
  std::string Text;
  std::string Structure; // what the header resolves to
  std::vector<std::string> Findings;
};

TEST_F(TolerantReading, EveryDeviationIsReadKeptAndListed) {
  const std::string adt = "MSH|^~\\&|APP|FAC|||20230101||ADT^A01|1|P|2.4";
  const std::vector<TCase> cases = {
      // 1. Missing required segments do not stop the read.
      {"no EVN",
       Lines({adt.c_str(), "PID|1||123||Doe^John", "PV1|1|I"}),
       "ADT_A01",
       {"line 2: EVN: required segment missing before this line"}},
      {"no OBR before OBX",
       Lines({"MSH|^~\\&|LAB||||20230101||ORU^R01|2|P|2.4", "PID|1||9", "OBX|1|NM|GLU||5.5",
              "OBX|2|NM|NA||140"}),
       "ORU_R01",
       {"line 3: OBR: required segment missing before this line"}},
      {"PID with nothing after it",
       Lines({adt.c_str(), "EVN|A01", "PID"}),
       "ADT_A01",
       {"line 3: PV1: required segment missing after this line"}},
      // 2. Segments the structure does not hold are kept where they stood.
      {"Z-segments",
       Lines({adt.c_str(), "EVN|A01", "PID|1", "ZPI|a|b^c~d&e", "PV1|1", "ZIN|1", "ZIN|2"}),
       "ADT_A01",
       {"line 4: ZPI: segment not in the structure, kept where it stands",
        "line 6: ZIN: segment not in the structure, kept where it stands",
        "line 7: ZIN: segment not in the structure, kept where it stands"}},
      {"NTE and MSA out of place",
       Lines({adt.c_str(), "MSA|AA|1", "EVN|A01", "PID|1", "NTE|1||note", "PV1|1"}),
       "ADT_A01",
       {"line 2: MSA: segment not in the structure, kept where it stands",
        "line 5: NTE: segment not in the structure, kept where it stands"}},
      // 3. The structure from the header.
      {"ACK without MSH-9.3",
       Lines({"MSH|^~\\&|A||||20230101||ACK^A01|3|P|2.4", "MSA|AA|1"}),
       "ACK",
       {}},
      {"event of another event's structure",
       Lines({"MSH|^~\\&|A||||20230101||ADT^A04|4|P|2.4", "EVN|A04", "PID|1", "PV1|1"}),
       "ADT_A01",
       {}},
      {"structure a sender made up",
       Lines({"MSH|^~\\&|A||||20230101||ZDT^A01|5|P|2.4", "PID|1||7", "ZDT|x"}),
       "ZDT_A01",
       {"line 1: MSH: segment not in the structure, kept where it stands",
        "line 2: PID: segment not in the structure, kept where it stands",
        "line 3: ZDT: segment not in the structure, kept where it stands"}},
      // 4. Versions the libraries lack read with the nearest lower one; none with the newest.
      {"2.8",
       Lines({"MSH|^~\\&|A||||20230101||ADT^A01^ADT_A01|6|P|2.8", "EVN||20230101", "PID|1",
              "PV1|1|I"}),
       "ADT_A01",
       {}},
      {"2.6.1",
       Lines({"MSH|^~\\&|A||||20230101||ADT^A01|7|P|2.6.1", "EVN||20230101", "PID|1", "PV1|1|I"}),
       "ADT_A01",
       {}},
      {"no version",
       Lines({"MSH|^~\\&|A||||20230101||ADT^A01|8|P", "EVN||20230101", "PID|1", "PV1|1|I"}),
       "ADT_A01",
       {}},
      // 5. Content beyond the definitions stays where it stood.
      {"fields beyond the definition",
       Lines({adt.c_str(), "EVN|A01|||||||X|Y", "PID|1", "PV1|1"}),
       "ADT_A01",
       {"line 2: EVN: fields 8 to 9 beyond the definition's 7"}},
      {"components in a field without components",
       Lines({"MSH|^~\\&|ABL800 FLEX^BG01||||20230101||ORU^R01|9|P|2.2", "PID|1", "OBR|1",
              "OBX|1|NM|pH||7.6"}),
       "ORU_R01",
       {"line 1: MSH: components in field 3, whose type has none there"}},
      {"repetitions of a field that does not repeat",
       Lines({"MSH|^~\\&|A||||20230101||ADT^A01|10|P|2.2", "EVN|A01", "PID|1||1||Doe^John~Roe^Jane",
              "PV1|1"}),
       "ADT_A01",
       {"line 3: PID: repetitions in field 5, which does not repeat"}},
      {"components and subcomponents beyond a type",
       Lines({adt.c_str(), "EVN|A01", "PID|1||123&x^^^H^MR^F^1^2^3^4^5^6^13", "PV1|1"}),
       "ADT_A01",
       {"line 3: PID: subcomponents in field 3, whose type has none there",
        "line 3: PID: component 13 in field 3 beyond its type's 8"}},
      // 6. A hexadecimal line end is data.
      {"escaped line feed",
       Lines({adt.c_str(), "EVN|A01", "PID|1||1||Doe\\X0A\\Smith^John", "PV1|1"}),
       "ADT_A01",
       {}},
      // 7. Header fields the text leaves empty stay empty.
      {"empty header fields",
       Lines({"MSH|^~\\&|||||||ADT^A01|||2.4", "EVN|A01", "PID|1", "PV1|1"}),
       "ADT_A01",
       {}},
      // MSH-2 of three characters: escape "&", no subcomponent separator.
      {"three encoding characters",
       Lines({"MSH|^~&|EPIC||||20191107||ORM^O01|23|T|2.3", "PID|1||MRN^^^IDX^MRN||Smith^John"}),
       "ORM_O01",
       {"line 2: ORDER: required group missing after this line"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto msg = Read(c.Text);
    EXPECT_EQ(msg->GetTypeName(), c.Structure);
    EXPECT_EQ(Findings(*msg), c.Findings);
    const std::string written = msg->GetAsHL7();
    EXPECT_EQ(written, c.Text); // every case is written back as it came
    EXPECT_TRUE(msg->UnreadLines().empty());

    // The same through XML.
    TVKHL7MessageInfo info;
    ReadMessageInfo(c.Text, info);
    auto fromXml = NewMessageForHeader(info, DotlessVersion(ShippedVersionFor(info.Version)));
    fromXml->SetAsXML(msg->GetAsXML());
    EXPECT_EQ(fromXml->GetAsHL7(), written);
  }
}

// What the kept content reads as, by path.
TEST_F(TolerantReading, KeptContentIsReachedByPath) {
  auto adt = Read(Lines({"MSH|^~\\&|||||||ADT^A01|||2.4", "EVN|A01",
                         "PID|1||123&x^^^H^MR||Doe\\X0A\\Smith^John", "ZPI|a|b^c~d&e", "PV1|1",
                         "ZPI|f", "ZIN|1"}));
  const struct {
    const char* Path;
    const char* Value;
  } reads[] = {
      {"ZPI/1", "a"},        // a segment out of structure, by its id
      {"ZPI/2/2", "c"},      // its components by position
      {"ZPI/2(2)/1/2", "e"}, // a repetition and a subcomponent
      {"ZPI(2)/1", "f"},     // the second of that id in the group
      {"ZIN/1", "1"},
      {"PID/PatientIdentifierList/ID", "123"}, // a primitive given subcomponents: the first
      {"PID/PatientName/FamilyName/Surname", "Doe\nSmith"}, // an escaped line feed is data
      {"MSH/DateTimeOfMessage/Time", ""}, // nothing invented for empty header fields
      {"MSH/ProcessingID/ProcessingID", ""},
  };
  for (const auto& r : reads) EXPECT_EQ(adt->GetString(r.Path), r.Value) << r.Path;

  // A field repeated where its definition does not repeat becomes a list: each repetition by
  // path, and the first one where a single value was.
  auto v22 = Read(Lines({"MSH|^~\\&|ABL800 FLEX^BG01||||20230101||ADT^A01|1|P|2.2", "EVN|A01",
                         "PID|1||1||Doe^John~Roe^Jane", "PV1|1"}));
  EXPECT_EQ(v22->GetString("PID/PatientName/FamilyName"), "Doe");
  EXPECT_EQ(v22->GetString("PID/PatientName(2)/FamilyName"), "Roe");
  EXPECT_EQ(v22->GetArrayLen("PID/PatientName"), 2);
  EXPECT_EQ(v22->GetString("MSH/Sendingapplication"), "ABL800 FLEX");

  // OBX-5 repeats in 2.4: of the type OBX-2 names, each repetition its own value, in a list.
  auto oru = Read(Lines(
      {"MSH|^~\\&|LAB||||20230101||ORU^R01|2|P|2.4", "PID|1", "OBR|1", "OBX|1|NM|GLU||5.5~6.1"}));
  EXPECT_TRUE(oru->Findings().empty());
  const std::string obx = "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION/OBX/ObservationValue";
  EXPECT_EQ(oru->GetArrayLen(obx), 2);
  EXPECT_EQ(oru->GetArrayObject(obx, 1)->GetAsString(), "6.1");

  // MSH-2 of three characters: component, repetition and escape character, no subcomponent
  // separator; "&" in a value is then the escape character, and MSH-2 is written as read.
  auto epic = Read(Lines({"MSH|^~&|EPIC||||20191107||ORM^O01|23|T|2.3", "PID|1||A&F&B"}));
  EXPECT_EQ(epic->GetEscapeCharacter(), '&');
  EXPECT_EQ(epic->GetSubcomponentSeparator(), '\0');
  EXPECT_EQ(epic->GetString("PATIENT/PID/3/1"), "A|B");
  EXPECT_EQ(epic->GetAsHL7().substr(0, 9), "MSH|^~&|E");

  // Setting a value with a line end writes it escaped, so the segment stays one line.
  adt->SetString("PID/PatientName/GivenName", "Jo\r\nhn");
  EXPECT_NE(adt->GetAsHL7().find("^Jo\\X0D\\\\X0A\\hn"), std::string::npos) << adt->GetAsHL7();
}

// Empty repetitions hold places in their list: they count, are written back as they stood
// without being made, and become elements of the field's type when reached.
// A structure that holds a segment twice names the second item otherwise (ADT^A17 2.4: PID and
// PID_9, both of type PID). Each line goes to the item of its segment type, in every read and
// through XML, and both the HL7 path and the item's name reach the second patient.
TEST_F(TolerantReading, RepeatedSegmentsOfAStructureGoToTheirItems) {
  const struct {
    const char* Trigger;
    const char* SecondItem;
  } cases[] = {{"A17", "PID_9"}, {"A24", "PID_7"}};
  for (const auto& c : cases) {
    const std::string text =
        Lines({("MSH|^~\\&|A|B|||20240101||ADT^" + std::string(c.Trigger) + "|1|P|2.4").c_str(),
               "EVN|A01|20240101", "PID|1||11||First^Ann", "PV1|1|I", "PID|2||22||Second^Bob",
               "PV1|2|O"});
    for (TVKHL7ReadMode mode : {TVKHL7ReadMode::Tolerant, TVKHL7ReadMode::Strict}) {
      TVKHL7MessageInfo info;
      ReadMessageInfo(text, info);
      auto msg = NewMessageForHeader(info, "24");
      msg->SetReadMode(mode);
      msg->SetAsHL7(text);
      EXPECT_EQ(msg->GetTypeName(), "ADT_" + std::string(c.Trigger));
      EXPECT_TRUE(msg->Findings().empty()) << c.Trigger << ": " << Findings(*msg).front();
      EXPECT_TRUE(msg->UnreadLines().empty()) << c.Trigger;
      EXPECT_EQ(msg->GetString("PID(2)-5"), "Second^Bob") << c.Trigger;
      EXPECT_EQ(msg->GetString(std::string(c.SecondItem) + "/5/1/1"), "Second") << c.Trigger;
      EXPECT_EQ(msg->GetString("PID-5-1"), "First") << c.Trigger;
      EXPECT_EQ(msg->GetAsHL7(), text) << c.Trigger;

      // XML names both PID; read back, each goes to its item again.
      const std::string xml = msg->GetAsXML();
      EXPECT_EQ(xml.find(std::string("<") + c.SecondItem), std::string::npos) << xml;
      auto fromXml = NewMessageForHeader(info, "24");
      fromXml->SetReadMode(mode);
      fromXml->SetAsXML(xml);
      EXPECT_TRUE(fromXml->Findings().empty()) << c.Trigger << ": " << Findings(*fromXml).front();
      EXPECT_EQ(fromXml->GetString(std::string(c.SecondItem) + "/5/1/1"), "Second") << c.Trigger;
      EXPECT_EQ(fromXml->GetAsHL7(), text) << c.Trigger;
    }
  }
}

TEST_F(TolerantReading, EmptyRepetitionsHoldPlacesUntilReached) {
  const std::string text =
      Lines({"MSH|^~\\&|APP|FAC|||20230101||ADT^A01|1|P|2.4", "EVN|A01|20230101",
             "PID|1||A~~~B^^^C||Doe^John", "PV1|1|I|||||~~~~~~~7^Wolf"});
  for (TVKHL7ReadMode mode : {TVKHL7ReadMode::Tolerant, TVKHL7ReadMode::Strict}) {
    SCOPED_TRACE(mode == TVKHL7ReadMode::Strict ? "strict" : "tolerant");
    TVKHL7Message msg("ADT_A01", "24");
    msg.SetReadMode(mode);
    msg.SetAsHL7(text);
    ASSERT_EQ(msg.GetArrayLen("PID/PatientIdentifierList"), 4);
    ASSERT_EQ(msg.GetArrayLen("PV1/AttendingDoctor"), 8);
    const std::size_t created = HL7NodesCreated();
    EXPECT_EQ(msg.GetAsHL7(), text);
    EXPECT_EQ(HL7NodesCreated(), created); // writing made none of the held elements
    EXPECT_EQ(msg.GetString("PV1-7(8)-2-1"), "Wolf");
    EXPECT_EQ(msg.GetString("PID-3(4)-4"), "C");

    auto* held = AsHL7Object(msg.GetObject("PID-3(2)"));
    ASSERT_NE(held, nullptr);
    std::string scratch;
    EXPECT_EQ(DefinitionName(held->GetTypeObject(), scratch), "CX");
    EXPECT_TRUE(held->IsNull());
    msg.SetString("PID-3(3)-1", "X");
    EXPECT_NE(msg.GetAsHL7().find("PID|1||A~~X~B^^^C||"), std::string::npos) << msg.GetAsHL7();
  }
}

// The example of the README: create, set, write, read into a new message.
TEST_F(TolerantReading, TheReadmeExampleReadsBackWhatItWrote) {
  TVKHL7Message msg("ADT_A01", "24");
  msg.SetString("PID/PatientName(1)/Givenname", "John");
  const std::string er7 = msg.GetAsHL7();
  TVKHL7Message copy("ADT_A01", "24");
  copy.SetAsHL7(er7);
  EXPECT_EQ(copy.GetString("PID/PatientName/Givenname"), "John");
  EXPECT_EQ(copy.GetAsHL7(), er7);
  TVKHL7Message fromXml("ADT_A01", "24");
  fromXml.SetAsXML(msg.GetAsXML());
  EXPECT_EQ(fromXml.GetString("PID/PatientName/Givenname"), "John");
}

} // namespace
} // namespace vk
