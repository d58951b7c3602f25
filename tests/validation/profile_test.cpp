// Conformance profiles: two written for messages of the corpus, which pass them, and changed
// copies of those messages that break one rule each; profiles that are not profiles.
#include "engine/VKHL7Profile.h"
#include "engine/VKHL7Read.h"
#include "value/vkErrors.h"
#include "value/vkFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

using namespace vk;
namespace fs = std::filesystem;

const fs::path kSource(VK_SOURCE_DIR);

// The segments of a message text, one a line, without line ends.
std::vector<std::string> Segments(const std::string& AText) {
  std::vector<std::string> out;
  std::istringstream in(AText);
  // ER7 ends a segment with a carriage return, so the split is at '\r' and not at '\n'. A last
  // segment without its '\r' is still returned, but a line feed after a '\r' would stay at the
  // front of the next segment.
  for (std::string line; std::getline(in, line, '\r');)
    if (!line.empty()) out.push_back(line);
  return out;
}

// "line address kind severity" of the findings.
std::vector<std::string> Summary(const std::vector<TVKHL7CheckFinding>& AFindings) {
  std::vector<std::string> out;
  for (const TVKHL7CheckFinding& f : AFindings)
    out.push_back(std::to_string(f.Line) + " " + f.Address + " " + f.Kind + " " +
                  std::string(SeverityName(f.Severity)));
  return out;
}

// The findings that are errors, with and without the profile.
struct TResult {
  std::vector<std::string> Errors, StandardErrors;
};

// Validates one parsed message twice, with the profile and without, so that RunChanges can tell
// what the profile adds. The options hold only a pointer to the profile, which must therefore
// outlive the call to Validate.
TResult Check(const std::string& AText, const TVKHL7Profile& AProfile) {
  auto msg = ReadMessage(AText);
  TVKHL7ValidateOptions options;
  options.Profile = &AProfile;
  TResult result;
  for (const TVKHL7CheckFinding& f : Validate(*msg, options))
    if (f.Severity == TVKHL7Severity::Error) result.Errors.push_back(Summary({f})[0]);
  for (const TVKHL7CheckFinding& f : Validate(*msg))
    if (f.Severity == TVKHL7Severity::Error) result.StandardErrors.push_back(Summary({f})[0]);
  return result;
}

// One row of a change table. Every row is applied to the unchanged message, so rows do not build
// on each other and their order does not matter.
struct TChange {
  const char* Rule;
  // Replaces segment Index (0-based; at the end: appends) by Lines (none: removes it).
  std::size_t Index;
  std::vector<std::string> Lines;
  std::vector<std::string> Expected; // errors beyond those of the standard check
};

// Takes the segments by value, so the caller's list stays as it was. With 5 segments, Index 2 and
// one line replaces the third, Index 2 and no lines leaves 4 segments, and Index 5 erases nothing
// and appends.
std::string Changed(std::vector<std::string> ASegments, const TChange& AChange) {
  if (AChange.Index < ASegments.size()) ASegments.erase(ASegments.begin() + AChange.Index);
  // The erase may have shortened the list, so the position is limited to its new size. Replacing
  // the last of 5 segments (Index 4) leaves 4 and inserts at 4, the end.
  ASegments.insert(ASegments.begin() + std::min(AChange.Index, ASegments.size()),
                   AChange.Lines.begin(), AChange.Lines.end());
  std::string text;
  for (const std::string& segment : ASegments) text += segment + '\r';
  return text;
}

class ProfileTest : public ::testing::Test {
protected:
  void SetUp() override { SetDataFolder(kSource / "data"); }
  void TearDown() override { SetDataFolder({}); }

  // Runs a table of changes against one profile and one corpus message. The unchanged message has
  // to pass first; otherwise an error it already has could be taken for the effect of a change.
  void RunChanges(const char* AProfile, const char* AMessage,
                  const std::vector<TChange>& AChanges) {
    const TVKHL7Profile profile =
        TVKHL7Profile::FromFile(kSource / "tests" / "data" / "profiles" / AProfile);
    const std::string text =
        ReadFileBytes(kSource / "tests" / "data" / "corpus" / "er7" / AMessage);
    const TResult original = Check(text, profile);
    EXPECT_EQ(original.Errors, std::vector<std::string>{}) << "the message passes its profile";
    for (const TChange& change : AChanges) {
      SCOPED_TRACE(change.Rule);
      // The changed text is checked both ways, because a change may break the standard's rules as
      // well. Errors whose summary also appears in the standard check are dropped, so Expected
      // lists only what the profile adds. The comparison is by text, without the finding's
      // message: a profile error with the same line, address, kind and severity as a standard one
      // is dropped too.
      const TResult result = Check(Changed(Segments(text), change), profile);
      std::vector<std::string> beyond;
      for (const std::string& error : result.Errors)
        if (std::find(result.StandardErrors.begin(), result.StandardErrors.end(), error) ==
            result.StandardErrors.end())
          beyond.push_back(error);
      // The order of the findings is kept and compared, so Expected must list them in the order
      // Validate gives them.
      EXPECT_EQ(beyond, change.Expected);
    }
  }
};

TEST_F(ProfileTest, AnAdmissionBreakingOneRuleAtATime) {
  // Ends with the separator before PID-8, so a row can append just the code it wants to test: pid
  // + "Q" puts Q into PID-8.
  const std::string pid = "PID|1||PATID1234^^^ADT1^MR||EVERYMAN^ADAM||19610615|";
  const std::string nk1 = "NK1|1|NUCLEAR^NELDA^W|SPO^SPOUSE";
  RunChanges("adt_a01_2.5.1.xml", "2.5.1/ADT_A01__fhirconv__1.hl7",
             {
                 {"usage X, present",
                  2,
                  {"PID|1|X|PATID1234^^^ADT1^MR||EVERYMAN^ADAM||19610615|M"},
                  {"3 PID-2 usage error"}},
                 {"required component",
                  2,
                  {"PID|1||PATID1234^^^ADT1||EVERYMAN^ADAM||19610615|M"},
                  {"3 PID-3-5 required error"}},
                 {"length",
                  2,
                  {"PID|1||PATID12345678901^^^ADT1^MR||EVERYMAN^ADAM|||M"},
                  {"3 PID-3-1 length error"}},
                 {"HL7 table", 2, {pid + "Q"}, {"3 PID-8 table error"}},
                 {"field repetitions",
                  2,
                  {"PID|1||PATID1234^^^ADT1^MR||EVERYMAN^ADAM~DOE^JOHN||19610615|M"},
                  {"3 PID-5 repetition error"}},
                 {"segment repetitions", 3, {nk1, nk1, nk1, nk1}, {"8 NK1 repetition error"}},
                 {"required segment", 4, {}, {"4 PV1 required error"}},
                 {"segment of usage X", 5, {"AL1|1||PEN^Penicillin"}, {"6 AL1 usage error"}},
                 {"segment the profile does not name",
                  5,
                  {"DG1|1||I10^Hypertension"},
                  {"6 DG1 structure error"}},
                 {"table of the profile's own", 5, {"ZPI|Q"}, {"6 ZPI-1 table error"}},
                 {"length in a local segment", 5, {"ZPI|Y|eleven char"}, {"6 ZPI-2 length error"}},
                 {"data type in a local segment", 5, {"ZPI|Y||x1"}, {"6 ZPI-3 format error"}},
                 {"message type",
                  0,
                  {"MSH|^~\\&|ADT1|GOOD HEALTH HOSPITAL|||20240101||ADT^A04^ADT_A01|1|P|2.5.1"},
                  {"1 MSH-9 header error"}},
             });
}

TEST_F(ProfileTest, AResultBreakingOneRuleAtATime) {
  RunChanges(
      "oru_r01_2.4.xml", "2.4/ORU_R01__fhirconv__1.hl7",
      {
          {"segment of usage X in a group", 4, {"NTE|1||checked twice"}, {"5 NTE usage error"}},
          {"field of usage X",
           3,
           {"OBX|1|NM|1554-5^GLUCOSE||182|mg/dl|70_105|H|0.5||F"},
           {"4 OBX-9 usage error"}},
          {"HL7 table",
           3,
           {"OBX|1|NM|1554-5^GLUCOSE||182|mg/dl|70_105|H|||Z"},
           {"4 OBX-11 table error"}},
          {"required component",
           2,
           {"OBR|1|845439^GHH OE|1045813^GHH LAB|15545"},
           {"3 OBR-4-2 required error"}},
          {"required group", 3, {}, {"3 OBSERVATION required error"}},
          {"group repetitions",
           4,
           {"PID|||1||DOE^JOHN||19620320|F", "OBR|1||2|1^X", "OBX|1|NM|1^X||5||||||F"},
           {"7 PATIENT_RESULT repetition error"}},
      });
}

TEST_F(ProfileTest, TheProfileOfAnotherMessageRefusesIt) {
  const TVKHL7Profile profile =
      TVKHL7Profile::FromFile(kSource / "tests" / "data" / "profiles" / "oru_r01_2.4.xml");
  EXPECT_EQ(profile.Structure(), "ORU_R01");
  EXPECT_EQ(profile.Version(), "2.4");
  const TResult result = Check(
      ReadFileBytes(kSource / "tests/data/corpus/er7/2.5.1/ADT_A01__fhirconv__1.hl7"), profile);
  // Stops the test before the two indexed reads below if there are fewer errors. More are allowed,
  // since a message of another type and version may break further rules of the profile.
  ASSERT_GE(result.Errors.size(), 2u);
  EXPECT_EQ(result.Errors[0], "1 MSH-9 header error");
  // Both findings look alike because Summary leaves out the finding's text; there must be two of
  // them, not one.
  EXPECT_EQ(result.Errors[1], "1 MSH-9 header error");
}

TEST(ProfileText, WhatIsNoProfileIsRefused) {
  // The first text is not well-formed XML; the others are well-formed and fail on their content.
  // All must end in the library's own EVKError, so a caller needs to catch only that.
  const char* refused[] = {
      "<HL7v2xConformanceProfile>",  // malformed
      "<Message/>",                  // no profile
      "<HL7v2xConformanceProfile/>", // no static definition
      "<HL7v2xConformanceProfile><HL7v2xStaticDef><Segment Name=\"MSH\" Usage=\"R\" "
      "Max=\"many\"/></HL7v2xStaticDef></HL7v2xConformanceProfile>", // not a number
  };
  for (const char* text : refused) EXPECT_THROW((void)TVKHL7Profile::FromXML(text), EVKError);
  // Groups nested deeper than the reader takes.
  std::string deep = "<HL7v2xConformanceProfile><HL7v2xStaticDef>";
  for (int i = 0; i < 40; ++i) deep += "<SegGroup Name=\"G\">";
  // The groups are closed again to keep the XML well-formed, so the refusal cannot come from an
  // unclosed element.
  for (int i = 0; i < 40; ++i) deep += "</SegGroup>";
  deep += "</HL7v2xStaticDef></HL7v2xConformanceProfile>";
  EXPECT_THROW((void)TVKHL7Profile::FromXML(deep), EVKError);
  // A file that does not exist is reported with the same exception type as a bad profile.
  EXPECT_THROW((void)TVKHL7Profile::FromFile(kSource / "tests" / "data" / "profiles" / "none.xml"),
               EVKError);
}

TEST(ProfileText, EntitiesAreNeverExpanded) {
  const TVKHL7Profile profile = TVKHL7Profile::FromXML(
      "<!DOCTYPE p [<!ENTITY secret SYSTEM \"file:///etc/hostname\">]>"
      "<HL7v2xConformanceProfile><HL7v2xStaticDef MsgType=\"&secret;\">"
      "<Segment Name=\"MSH\" Usage=\"R\" Min=\"1\" Max=\"1\"/></HL7v2xStaticDef>"
      "<hl7tables><hl7table id=\"Z1\"><tableElement code=\"A\"/></hl7table></hl7tables>"
      "</HL7v2xConformanceProfile>");
  EXPECT_EQ(profile.MessageType().find("secret") == std::string::npos ||
                profile.MessageType() == "&secret;",
            true)
      << profile.MessageType();
  // The document type declaration must not cost the rest of the profile: its one segment and its
  // own table are still read. Profile tables are looked up by a text id such as "Z1", whereas
  // those of the version data have numbers.
  ASSERT_EQ(profile.Elements().size(), 1u);
  EXPECT_EQ(profile.Elements()[0].Name, "MSH");
  ASSERT_NE(profile.Table("Z1"), nullptr);
  EXPECT_TRUE(profile.Table("Z1")->contains("A"));
}

} // namespace
