// HL7 paths (PID-5-1, OBX(2).5, PID-3(2)-1) beside name paths, read and written on ADT and ORU
// messages of the shipped 2.2, 2.4 and 2.5.1 libraries.
#include "engine/VKHL7Object.h"
#include "tests/support/libraries.h"
#include "value/vkErrors.h"
#include "value/vkFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace vk {
namespace {

namespace fs = std::filesystem;

class HL7Paths : public ::testing::Test {
protected:
  static void SetUpTestSuite() { test::LoadShippedLibraries({"2.2", "2.4", "2.5.1"}); }

  static std::unique_ptr<TVKHL7Message> Read(const std::string& AText) {
    TVKHL7MessageInfo info;
    ReadMessageInfo(AText, info);
    auto msg = NewMessageForHeader(info, DotlessVersion(info.Version));
    msg->SetAsHL7(AText);
    return msg;
  }

  // The message without its first line (whose MSH-7 is the time of creation).
  static std::string Body(TVKHL7Message& AMsg) {
    const std::string text = AMsg.GetAsHL7();
    return text.substr(text.find('\r') + 1);
  }
};

std::string Oru(std::string_view AVersion) {
  return "MSH|^~\\&|LAB|FAC|||20230101||ORU^R01|M1|P|" + std::string(AVersion) +
         "\r"
         "PID|1||123^^^H&1.2&ISO^MR~456^^^X^PI||Everyman^Adam^A^III||19800101|M\r"
         "OBR|1||ORD1|GLU^Glucose\r"
         "OBX|1|NM|GLU^Glucose||182|mg/dl\r"
         "OBX|2|ST|NOTE^Note||high\r"
         "ZXT|1|custom\r"
         "OBR|2||ORD2|K^Potassium\r"
         "OBX|1|NM|K^Potassium||4.1\r";
}

std::string Adt(std::string_view AVersion) {
  return "MSH|^~\\&|APP|FAC|||20230101||ADT^A01|M2|P|" + std::string(AVersion) +
         "\r"
         "EVN|A01|20230101\r"
         "PID|1||123^^^H^MR||Doe^John~Roe^Johnny||19800101|M\r"
         "NK1|1|Doe^Jane|SPO\r"
         "NK1|2|Doe^Jim|BRO\r"
         "PV1|1|I|W^101^1\r";
}

struct TReadCase {
  const char* Path;
  const char* Expected; // null: the path names nothing
  TVKHL7Level Level = TVKHL7Level::None;
};

using L = TVKHL7Level;

TEST_F(HL7Paths, ReadEveryNotationOnAdtAndOruOfThreeVersions) {
  // What every version reads alike.
  const std::vector<TReadCase> oru = {
      {"PID-5", "Everyman^Adam^A^III", L::Field}, // in nested groups
      {"PID-5-1", "Everyman", L::Component},
      {"PID.5.1", "Everyman", L::Component},
      {"PID-5.2", "Adam", L::Component},
      {"pid-5-4", "III", L::Component},
      {"PID-3", "123^^^H&1.2&ISO^MR~456^^^X^PI", L::Field}, // every repetition
      {"PID-3(2)", "456^^^X^PI", L::Repetition},
      {"PID-3(2)-1", "456", L::Component},
      {"PID-3(2)-5", "PI", L::Component},
      {"PID.3(2).5", "PI", L::Component},
      {"PID-3(3)", nullptr},
      {"PID-7", "19800101", L::Field},
      {"OBX-5", "182", L::Field}, // the first OBX
      {"OBX(1)-5", "182", L::Field},
      {"OBX(0)-5", "182", L::Field}, // (0) is the first, as in name paths
      {"OBX(2)-5", "high", L::Field},
      {"OBX(3)-3-2", "Potassium", L::Component}, // counted across groups, in text order
      {"OBX(4)-5", nullptr},
      {"OBR(2)-4-1", "K", L::Component},
      {"ZXT-2", "custom", L::Field}, // kept out of structure
      {"PATIENT_RESULT(1)/ORDER_OBSERVATION(2)/OBX-5", "4.1", L::Field},
      {"PATIENT_RESULT/ORDER_OBSERVATION(2)/OBX(2)-5", nullptr},
      {"PATIENT_RESULT(2)/OBX-5", nullptr},
      {"MSH-1", "|", L::Field},
      {"MSH-2", "^~\\&", L::Field},
      {"MSH-9-2", "R01", L::Component},
      {"PATIENT_RESULT/PATIENT/PID/5/2", "Adam", L::Component}, // name paths as before
      {"PATIENT_RESULT/ORDER_OBSERVATION(2)/OBR", "OBR|2||ORD2|K^Potassium", L::Segment},
      // Misses and paths outside the grammar.
      {"PID-99", nullptr},
      {"XYZ-1", nullptr},
      {"PID-0", nullptr},
      {"OBX(00)-5", nullptr},
      {"PID-", nullptr},
      {"PID-5-1-1-1", nullptr},
      {"PIDX-5", nullptr},
      {"1ID-5", nullptr},
      {"PID-5(x)", nullptr},
      {"PID-5-1 ", nullptr},
      {"PID(2)-5", nullptr},
      {"PID-5(3)", nullptr},
  };
  const std::vector<TReadCase> adt = {
      {"PID-5", "Doe^John~Roe^Johnny", L::Field},
      {"PID-5(2)-1", "Roe", L::Component},
      {"PID-5-1", "Doe", L::Component},
      {"NK1(2)-2-2", "Jim", L::Component},
      {"NK1(2).3", "BRO", L::Field},
      {"PV1-3-2", "101", L::Component},
      {"EVN-1", "A01", L::Field},
      {"EVN.1", "A01", L::Field},
      {"NK1(3)-2", nullptr},
      {"PID/5(2)/1", "Roe", L::Component},
  };
  for (const char* version : {"2.2", "2.4", "2.5.1"}) {
    for (const auto& [text, cases] : {std::pair{Oru(version), oru}, std::pair{Adt(version), adt}}) {
      auto msg = Read(text);
      for (const TReadCase& c : cases) {
        const TVKHL7Element element = FindElement(*msg, c.Path);
        if (!c.Expected) {
          EXPECT_FALSE(element) << version << ' ' << c.Path;
          EXPECT_EQ(msg->GetString(c.Path), "") << version << ' ' << c.Path;
          continue;
        }
        ASSERT_TRUE(element) << version << ' ' << c.Path;
        EXPECT_EQ(element.Level, c.Level) << version << ' ' << c.Path;
        if (IsHL7Path(c.Path)) {
          EXPECT_EQ(msg->GetString(c.Path), c.Expected) << version;
        }
        EXPECT_EQ(ElementText(element, *msg), c.Expected) << version << ' ' << c.Path;
      }
      EXPECT_EQ(msg->GetAsHL7(), text) << "reads created nothing";
    }
  }
}

TEST_F(HL7Paths, ComponentsDifferAcrossVersions) {
  // PID-3-4 is a composite with subcomponents from 2.3 on, and a single value in 2.2: there the
  // value keeps the subcomponents the text gave it, and paths reach them at their positions,
  // while the name path gives the value itself, its first piece.
  auto v22 = Read(Oru("2.2"));
  EXPECT_EQ(v22->GetString("PID-3-4"), "H&1.2&ISO");
  EXPECT_EQ(v22->GetString("PID-3-4-1"), "H");
  EXPECT_EQ(v22->GetString("PID-3-4-3"), "ISO");
  EXPECT_EQ(FindElement(*v22, "PID-3-4-2").Level, L::Subcomponent);
  EXPECT_FALSE(FindElement(*v22, "PID-3-4-4"));
  EXPECT_EQ(v22->GetObject("PID-3-4")->GetAsString(), "H");
  for (const char* version : {"2.4", "2.5.1"}) {
    auto msg = Read(Oru(version));
    EXPECT_EQ(msg->GetString("PID-3-4"), "H&1.2&ISO") << version;
    EXPECT_EQ(msg->GetString("PID-3-4-2"), "1.2") << version;
    EXPECT_EQ(FindElement(*msg, "PID-3-4-2").Level, L::Subcomponent);
    // A primitive is its own first component and subcomponent, and has no second.
    EXPECT_EQ(msg->GetString("PID-3-1-1"), "123") << version;
    EXPECT_FALSE(FindElement(*msg, "PID-3-1-2")) << version;
  }
}

// Where the text holds more than the definition has room for (components in a primitive field,
// subcomponents in a primitive component, an unescaped subcomponent separator, a field of
// varying type), each piece is at the address its positions give. The whole element gives its
// ER7 text; the name path gives the value itself, its first piece.
TEST_F(HL7Paths, ValuesAtTheirAddressWhereTextAndDefinitionDisagree) {
  test::LoadShippedLibraries({"2.1", "2.5"});
  auto v21 = Read("MSH|^~\\&|A|B|||20070504||ORM^O01|1|P|2.1\r"
                  "PID|1||123||Smith&Bo\\S\\oth^J\r"
                  "PV1|1|I|19^D415|||||||||||||^N\r"
                  "ORC|NW||||||^^^20070504080000\r"
                  "OBX|1|ST|||sinus & rhythm\r");
  auto v25 = Read("MSH|^~\\&|A|B|||20070504||QBP^Q22^QBP_Q21|1|P|2.5\r"
                  "QPD|Q22^Find Candidates^HL7|111069|@PID.5.1^SMITH~@PID.8^F&X\r");
  struct TCase {
    TVKHL7Message* Msg;
    const char* Path;
    const char* Expected; // nullptr: names nothing
  };
  const TCase cases[] = {
      {v21.get(), "PV1-3", "19^D415"},
      {v21.get(), "PV1-3-1", "19"},
      {v21.get(), "PV1-3-2", "D415"},
      {v21.get(), "PV1-3-3", nullptr},
      {v21.get(), "PV1-16", "^N"},
      {v21.get(), "PV1-16-2", "N"},
      {v21.get(), "ORC-7", "^^^20070504080000"},
      {v21.get(), "ORC-7-4", "20070504080000"},
      {v21.get(), "PID-5-1", "Smith&Bo\\S\\oth"},
      {v21.get(), "PID-5-1-1", "Smith"},
      {v21.get(), "PID-5-1-2", "Bo^oth"},
      {v21.get(), "OBX-5", "sinus & rhythm"},
      {v21.get(), "OBX-5-1-1", "sinus "},
      {v21.get(), "OBX-5-1-2", " rhythm"},
      {v25.get(), "QPD-3", "@PID.5.1^SMITH~@PID.8^F&X"},
      {v25.get(), "QPD-3-2", "SMITH"},
      {v25.get(), "QPD-3(2)", "@PID.8^F&X"},
      {v25.get(), "QPD-3(2)-2", "F&X"},
      {v25.get(), "QPD-3(2)-2-2", "X"},
      {v25.get(), "QPD-3(3)", nullptr},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Msg->GetString(c.Path), c.Expected ? c.Expected : "") << c.Path;
    if (IsHL7Path(c.Path)) {
      EXPECT_EQ(bool(FindElement(*c.Msg, c.Path)), c.Expected != nullptr) << c.Path;
    }
  }
  // A piece is no node of its own; the value is its own first piece, as the name path and the
  // typed accessors read it.
  EXPECT_EQ(v21->GetObject("PV1-3-2"), nullptr);
  ASSERT_NE(v21->GetObject("PV1-3-1"), nullptr);
  EXPECT_EQ(v21->GetObject("PV1-3-1"), v21->GetObject("PV1-3"));
  EXPECT_EQ(v21->GetObject("PV1-3")->GetAsString(), "19");
  EXPECT_EQ(v21->GetObject("PID-5-1")->GetAsString(), "Smith");

  // Writes reach the same pieces, escaped, and add the separators a new piece needs; a value
  // set in code has no pieces to write into.
  v21->SetString("PV1-3-2", "D416");
  v21->SetString("PID-5-1-3", "A&B");
  v25->SetString("QPD-3(3)-2", "M");
  v21->SetString("PID-1-2", "x");
  v21->SetString("PID-1", "7");
  v21->SetString("PID-1-2", "x");
  EXPECT_EQ(v21->GetString("PV1-3"), "19^D416");
  EXPECT_EQ(v21->GetString("PID-5-1-3"), "A&B");
  EXPECT_EQ(v25->GetString("QPD-3"), "@PID.5.1^SMITH~@PID.8^F&X~^M");
  const std::string written = v21->GetAsHL7();
  EXPECT_NE(written.find("PID|7||123||Smith&Bo\\S\\oth&A\\T\\B^J\r"), std::string::npos) << written;
  EXPECT_NE(written.find("PV1|1|I|19^D416|"), std::string::npos) << written;
}

// A path that starts at a segment names that segment's own fields when it names its id, as the
// segments vk::FindAll or a walk hands out are read; any other segment id names nothing there.
TEST_F(HL7Paths, PathsFromASegmentNameItsFields) {
  auto msg = Read(Oru("2.4"));
  std::vector<std::string> values;
  for (TVKHL7Object* obx : FindAll(*msg, "OBX"))
    values.push_back(obx->GetString("OBX-3-1") + "=" + obx->GetString("OBX.5") + "/" +
                     ElementText(FindElement(*obx, "OBX-6"), *msg));
  EXPECT_EQ(values, (std::vector<std::string>{"GLU=182/mg/dl", "NOTE=high/", "K=4.1/"}));
  TVKHL7Object* second = FindAll(*msg, "OBX").at(1);
  EXPECT_FALSE(FindElement(*second, "OBX(2)-5"));
  EXPECT_FALSE(FindElement(*second, "PID-5"));
  second->SetString("OBX-5", "low");
  EXPECT_EQ(msg->GetString("OBX(2)-5"), "low");
}

TEST_F(HL7Paths, ParseGrammar) {
  struct TCase {
    const char* Path;
    bool Valid;
    TVKHL7Path Expected;
  };
  const std::vector<TCase> cases = {
      {"PID-5", true, {"", "PID", 0, 5, 0, 0, 0}},
      {"PID.5.1.2", true, {"", "PID", 0, 5, 0, 1, 2}},
      {"OBX(12)-5(3)-1", true, {"", "OBX", 12, 5, 3, 1, 0}},
      {"A/B(2)/ZX1-2", true, {"A/B(2)", "ZX1", 0, 2, 0, 0, 0}},
      {"PID(1)", false, {}},
      {"PID-5-", false, {}},
      {"PID--5", false, {}},
      {"PID-5(0)", true, {"", "PID", 0, 5, 1, 0, 0}}, // (0) is the first, as in name paths
      {"OBX(0)-5", true, {"", "OBX", 1, 5, 0, 0, 0}},
      {"PID-5(00)", false, {}},
      {"PID-99999999999", false, {}},
      {"/PID-5", false, {}},
  };
  for (const TCase& c : cases) {
    const std::optional<TVKHL7Path> path = ParseHL7Path(c.Path);
    ASSERT_EQ(path.has_value(), c.Valid) << c.Path;
    if (!path) continue;
    const TVKHL7Path& e = c.Expected;
    EXPECT_EQ(path->GroupPath, e.GroupPath) << c.Path;
    EXPECT_EQ(path->Segment, e.Segment) << c.Path;
    EXPECT_EQ(path->SegmentOccurrence, e.SegmentOccurrence) << c.Path;
    EXPECT_EQ(path->Field, e.Field) << c.Path;
    EXPECT_EQ(path->FieldRepetition, e.FieldRepetition) << c.Path;
    EXPECT_EQ(path->Component, e.Component) << c.Path;
    EXPECT_EQ(path->Subcomponent, e.Subcomponent) << c.Path;
  }
  // Name paths are never taken for HL7 paths; a step with '-' always is.
  for (const char* path : {"PID", "PID/5/1", "OBX(2)/5", "PATIENT_RESULT/PATIENT/PID", "MSH/9/3"})
    EXPECT_FALSE(IsHL7Path(path)) << path;
  for (const char* path : {"PID-x", "P-5", "PID.5", "OBX(2).5", "G/PID-5"})
    EXPECT_TRUE(IsHL7Path(path)) << path;
}

TEST_F(HL7Paths, WritesCreateWhatTheyNeed) {
  for (const char* version : {"2.2", "2.4", "2.5.1"}) {
    TVKHL7Message oru("ORU_R01", DotlessVersion(version));
    oru.SetString("PID-5-1", "Everyman");          // PATIENT_RESULT/PATIENT/PID
    oru.SetString("PID-3(2)-1", "456");            // an empty first repetition before it
    oru.SetString("OBX(2)-5", "high^x");           // a value of varying type: verbatim ER7
    oru.SetString("OBX-3", "GLU^Glu|cose");        // ER7 text of the field, escaped again
    oru.SetString("OBR(2)-4-1", "K");              // the first OBR is created empty
    oru.SetString("ZXT-1", "x");                   // no place in the structure: nothing
    oru.SetString("PATIENT_RESULT(2)/OBX-5", "9"); // a new PATIENT_RESULT
    EXPECT_EQ(Body(oru), "PID|||~456||Everyman\r"
                         "OBR\r"
                         "OBX|||GLU^Glu\\F\\cose\r"
                         "OBX|||||high^x\r"
                         "OBR||||K\r"
                         "OBX|||||9\r")
        << version;
    EXPECT_EQ(oru.GetString("OBX-3-2"), "Glu|cose") << version;
    EXPECT_EQ(oru.GetString("OBX(2)-5"), "high^x") << version;

    TVKHL7Message adt("ADT_A01", DotlessVersion(version));
    adt.SetString("NK1(2)-2-1", "Doe");
    adt.SetString("PID-5", "Doe^John~Roe^Jim");
    adt.SetString("PID-5(2)", "X");
    adt.SetString("PID-11-3", "Springfield");
    adt.SetString("PID.11.3", "Shelbyville"); // the same component
    // PID-5 repeats from 2.3 on; in 2.2 it keeps the first repetition and has no second.
    const bool repeats = std::string_view(version) != "2.2";
    EXPECT_EQ(Body(adt), std::string("PID|||||Doe^John") + (repeats ? "~X" : "") +
                             "||||||^^Shelbyville\r"
                             "NK1\r"
                             "NK1||Doe\r")
        << version;
    // Replacing a repetition empties the components the text does not reach.
    adt.SetString("PID-5(1)", "Poe");
    EXPECT_EQ(adt.GetString("PID-5"), repeats ? "Poe~X" : "Poe") << version;
  }
}

TEST_F(HL7Paths, WritesThatFindNoPlaceStoreNothing) {
  auto msg = Read(Adt("2.4"));
  const std::string before = msg->GetAsHL7();
  for (const char* path : {"PID-99", "PID-5-1-1-1", "XYZ-1", "PID-1(2)", "PID-5-99", "PID-"}) {
    EXPECT_FALSE(CreateElement(*msg, path)) << path;
    msg->SetString(path, "x");
  }
  EXPECT_EQ(msg->GetAsHL7(), before);
  EXPECT_FALSE(SetElementText(FindElement(*msg, "PID"), "x", msg.get())); // a segment
}

// Found by fuzz_paths: a path naming occurrence 203203 of OBX made each occurrence after walking
// the whole message again, so creating n took time in n squared (minutes). They are made one
// after the other now, and no more than the message's reads accept (MaxSegments).
TEST_F(HL7Paths, ManyOccurrencesAreMadeInOrderWithinTheSegmentLimit) {
  // The finding: its first byte picks ADT_A01 2.4, each line after it is a path.
  std::string paths = ReadFileBytes(fs::path(VK_SOURCE_DIR) / "tests" / "data" / "fuzz-findings" /
                                    "segment-occurrences-created-in-quadratic-time.paths");
  ASSERT_EQ(paths.substr(0, 1), "\x02");
  TVKHL7Message adt("ADT_A01", "24");
  TVKHL7ReadLimits findingLimits; // the default when the finding was made
  findingLimits.MaxSegments = 100'000;
  adt.SetReadLimits(findingLimits);
  std::vector<std::string> refused;
  std::istringstream lines(paths.substr(1));
  for (std::string path; std::getline(lines, path);) {
    try {
      adt.SetString(path, "x");
    } catch (const EVKError& e) {
      refused.push_back(e.what());
    }
  }
  EXPECT_EQ(refused,
            std::vector<std::string>{"Segment OBX(203203) not created: the message "
                                     "would hold more than 100000 segments (MaxSegments)"});

  // Below the limit every occurrence is made, in order, whether the segment's own list repeats
  // (ADT_A01) or a group around it (ORU_R01).
  for (const char* structure : {"ADT_A01", "ORU_R01"}) {
    SCOPED_TRACE(structure);
    TVKHL7Message msg(structure, "24");
    msg.SetString("OBX(3)-3", "third");
    msg.SetString("OBX(5000)-3", "last");
    msg.SetString("OBX(4999)-3", "before");
    const std::string text = msg.GetAsHL7();
    std::vector<std::string> obx;
    for (std::size_t at = text.find("\rOBX"); at != std::string::npos;
         at = text.find("\rOBX", at + 1))
      obx.push_back(text.substr(at + 1, text.find('\r', at + 1) - at - 1));
    ASSERT_EQ(obx.size(), 5000u);
    EXPECT_EQ(obx[2], "OBX|||third");
    EXPECT_EQ(obx[4998], "OBX|||before");
    EXPECT_EQ(obx[4999], "OBX|||last");
    EXPECT_EQ(obx[3], "OBX");
  }

  // A limit of the message's own bounds what a path may make.
  TVKHL7Message small("ORU_R01", "24");
  TVKHL7ReadLimits limits;
  limits.MaxSegments = 10;
  small.SetReadLimits(limits);
  small.SetString("OBX(9)-3", "fits"); // with MSH, 10 segments
  EXPECT_THROW(small.SetString("OBX(10)-3", "x"), EVKError);
  EXPECT_EQ(small.GetString("OBX(9)-3"), "fits");
  EXPECT_EQ(small.GetString("OBX(10)-3"), "");
}

TEST_F(HL7Paths, RepetitionsOfAnElement) {
  auto msg = Read(Adt("2.5.1"));
  std::vector<std::string> texts;
  for (const TVKHL7Element& repetition : ElementRepetitions(FindElement(*msg, "PID-5")))
    texts.push_back(ElementText(repetition, *msg));
  EXPECT_EQ(texts, (std::vector<std::string>{"Doe^John", "Roe^Johnny"}));
  EXPECT_EQ(ElementRepetitions(FindElement(*msg, "PID-5-1")).size(), 1u);
  EXPECT_TRUE(ElementRepetitions(FindElement(*msg, "PID-99")).empty());
}

} // namespace
} // namespace vk
