#include "engine/VKHL7Object.h"
#include "tests/engine/test_definitions.h"
#include "tests/support/expect_throw.h"
#include "value/vkErrors.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

class Nodes : public ::testing::Test {
protected:
  void SetUp() override { test::RegisterV22Definitions(); }
};

TEST_F(Nodes, ValueWithoutMessageKeepsTextAsItIs) {
  TVKHL7Value v;
  v.SetAsString("A|B");
  EXPECT_EQ(v.GetStoredText(), "A|B");
  EXPECT_EQ(v.GetAsString(), "A|B");
  EXPECT_EQ(v.GetHL7ValueType(), TVKHL7ValueType::vtString);
  EXPECT_FALSE(TVKHL7Value().IsNull()); // created empty, not null
}

TEST_F(Nodes, ValueBoundToMessageStoresEscapedText) {
  TVKHL7Message msg("ADT_A01", "22");
  TVKHL7Value v;
  v.SetMessage(&msg);
  struct Case {
    const char* text;
    const char* stored;
  } cases[] = {
      {"A|B", "A\\F\\B"},         {"\\F\\", "\\E\\F\\E\\"},
      {"|E|", "\\F\\E\\F\\"},     {"a|b^c\\d", "a\\F\\b\\S\\c\\E\\d"},
      {"x~y&z", "x\\R\\y\\T\\z"}, {"plain", "plain"},
  };
  for (const auto& c : cases) {
    v.SetAsString(c.text);
    EXPECT_EQ(v.GetStoredText(), c.stored) << c.text;
    EXPECT_EQ(v.GetAsString(), c.text);
  }
  // Other delimiters change how the stored text reads from then on.
  v.SetAsString("A|B");
  msg.SetFieldSeparator('#');
  EXPECT_EQ(v.GetAsString(), "A#B");
}

TEST_F(Nodes, IntegerAccess) {
  TVKHL7Value v;
  v.SetAsInteger(42);
  EXPECT_EQ(v.GetStoredText(), "42");
  EXPECT_EQ(v.GetAsInteger(), 42);
  TVKHL7Value n(int32_t(-7));
  EXPECT_EQ(n.GetHL7ValueType(), TVKHL7ValueType::vtInteger);
  EXPECT_EQ(n.GetAsString(), "-7");
  for (const char* bad : {"12a", "", "2147483648"}) {
    v.SetAsString(bad);
    EXPECT_THROW_MSG(v.GetAsInteger(), EVKConvertError,
                     std::string("'") + bad + "' is not a valid integer value")
        << bad;
  }
}

TEST(Escapes, DecodeIsTheInverseOfEncode) {
  TVKHL7Delimiters d;
  for (const char* text : {"", "\\", "\\\\E\\", "|^~&\\", "a\\Xb", "\\E", "E\\"})
    EXPECT_EQ(DecodeEscapes(EncodeEscapes(text, d), d), text) << text;
  EXPECT_EQ(DecodeEscapes("\\X41\\ \\H\\ \\ \\E", d), "\\X41\\ \\H\\ \\ \\E");
  EXPECT_EQ(EncodeEscapes("a|b", static_cast<const TVKHL7Message*>(nullptr)), "a|b");
}

// Delimiters that are letters of escape sequences ("E" as the component separator): a sequence
// that would hold a delimiter is written in hexadecimal, so that splitting the text never cuts
// one, and every value reads back as it was.
TEST(Escapes, DelimitersThatAreEscapeLettersReadBack) {
  test::RegisterV22Definitions();
  for (const char* encoding : {"E~\\&", "^~\\F", "S~\\&", "^R\\T"}) {
    const std::string header = std::string("MSH|") + encoding + "|||||||||2.2\r";
    TVKHL7Message msg("ADT_A01", "22");
    msg.SetAsHL7(header);
    msg.SetString("PID-5-1", "a\\b");
    msg.SetString("PID-5-2", "J");
    msg.SetString("PID-6-1", std::string("x") + encoding + "|\ny");
    const std::string text = msg.GetAsHL7();
    TVKHL7Message copy("ADT_A01", "22");
    copy.SetAsHL7(text);
    EXPECT_EQ(copy.GetString("PID-5-1"), "a\\b") << encoding << ": " << text;
    EXPECT_EQ(copy.GetString("PID-5-2"), "J") << encoding << ": " << text;
    EXPECT_EQ(copy.GetString("PID-6-1"), std::string("x") + encoding + "|\ny") << encoding;
  }
  TVKHL7Delimiters letters;
  letters.Component = 'E';
  EXPECT_EQ(EncodeEscapes("a\\b^E", letters), "a\\X5C\\b^\\S\\");
}

TEST(Escapes, HexEscapes) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"A\\X41\\B", "AAB"},    {"A\\F\\B", "A\\F\\B"},     {"\\X4\\", "\\X4\\"},
      {"\\X5C\\F\\", "\\F\\"}, {"\\X41\\", "A"},           {"\\X0D0A\\", "\\X0D0A\\"},
      {"\\X7c\\", "|"},        {"tail\\X41", "tail\\X41"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeHexEscapes(c.text, '\\'), c.expected) << c.text;
  EXPECT_THROW_MSG(DecodeHexEscapes("a\\XZZ\\", '\\'), EVKConvertError,
                   "'$ZZ' is not a valid integer value");
}

// ER7 text re-encoded for other delimiters: separators keep their level, the characters the
// one-letter sequences stand for stay characters, characters that are the new delimiters are
// escaped, other sequences keep their body, and an escape character that opens no sequence of its
// piece is text.
TEST(Escapes, ReencodedForOtherDelimiters) {
  const TVKHL7Delimiters from;
  const TVKHL7Delimiters to{'\r', '#', '*', '@', '%', '!'};
  struct Case {
    const char* Text;
    const char* Reencoded;
  } cases[] = {
      {"", ""},
      {"a^b~c&d|e", "a*b@c%d#e"},
      {R"(x\F\y\S\z\R\w\T\v\E\u)", R"(x|y^z~w&v\u)"},
      {"a*b#c!d@e%f", "a!S!b!F!c!E!d!R!e!T!f"},
      {R"(\X0D\ \H\ \.br\)", "!X0D! !H! !.br!"},
      {R"(a\b)", R"(a\b)"},
      {R"(\Z*\)", R"(\Z!S!\)"},
      {R"(\a^b\)", R"(\a*b\)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReencodeER7(c.Text, from, to), c.Reencoded) << c.Text;
  // Back again, a text that holds none of the other delimiters is what it was.
  for (const char* text : {R"(a^b\S\c\X41\~d&\E\)", R"(\H\x\N\)"})
    EXPECT_EQ(ReencodeER7(ReencodeER7(text, from, to), to, from), text) << text;
}

TEST_F(Nodes, CompositeTextForm) {
  TVKHL7Object o;
  o.AddPair(std::make_unique<TVKPair>("a", std::make_unique<TVKValueInteger>(5)));
  auto x = std::make_unique<TVKHL7Value>();
  x->SetAsString("x");
  o.AddPair(std::make_unique<TVKPair>("b", std::move(x)));
  o.AddPair(std::make_unique<TVKPair>("c", nullptr));
  EXPECT_EQ(o.GetAsString(), "{\r\n\"a\": 5 ,\r\n\"b\":\"x\",\r\n\"c\": null\r\n}");
  EXPECT_EQ(TVKHL7Object().GetAsString(), "{\r\n}");

  // A nested plain composite is listed without quotes, a segment within them.
  TVKHL7Object outer;
  outer.AddPair(std::make_unique<TVKPair>("in", std::make_unique<TVKHL7Object>()));
  outer.AddPair(std::make_unique<TVKPair>("seg", std::make_unique<TVKHL7Segment>()));
  EXPECT_EQ(outer.GetAsString(), "{\r\n\"in\": {\r\n} ,\r\n\"seg\":\"{\r\n}\"\r\n}");
}

TEST_F(Nodes, NamedConstructionBuildsComponents) {
  TVKHL7Object pn("PN", "2.2", "");
  EXPECT_EQ(pn.GetTypeVersion(), "22");
  EXPECT_EQ(pn.GetTypeObject(), HL7Library().GetType("PN", "22", ""));
  ASSERT_EQ(pn.Count(), 6);
  EXPECT_EQ(AsHL7Value(pn.GetObject("FamilyName"))->GetMessage(), nullptr);
  TVKHL7Object unknown("NOPE", "22", "");
  EXPECT_EQ(unknown.Count(), 0);
  EXPECT_EQ(unknown.GetTypeObject(), nullptr);
  EXPECT_EQ(pn.GetVersion(), "22");
}

TEST_F(Nodes, IsValid) {
  TVKHL7Message msg("ADT_A01", "22");
  EXPECT_TRUE(TVKHL7Object().IsValid()); // no definition
  // A segment nothing walked into has no pairs: invalid once its definition has an item.
  auto* pv2 = AsHL7Object(msg.GetObject("PV2"));
  ASSERT_NE(pv2, nullptr);
  EXPECT_EQ(pv2->Count(), 0);
  EXPECT_FALSE(pv2->IsValid());
  auto* msh = msg.GetHL7Object("MSH");
  EXPECT_TRUE(msh->IsValid());

  // A required item whose value slot is empty makes its node invalid.
  auto def = std::make_unique<TVKHL7Definition>("ZVL", "22", "TEST", 'S');
  def->Add("Needed", "ST", 1, 1, "");
  TVKHL7Object node;
  node.SetTypeObject(def.get());
  node.AddPair(std::make_unique<TVKPair>("Needed", nullptr));
  EXPECT_FALSE(node.IsValid());
  static_cast<void>(node.GetPair(0)->SetValue(std::make_unique<TVKHL7Value>()));
  EXPECT_TRUE(node.IsValid());
  node.GetPair(0)->SetName("Other");
  EXPECT_FALSE(node.IsValid());
}

TEST_F(Nodes, PathAccessorsOnAMessage) {
  TVKHL7Message msg("ADT_A01", "22");
  // Names ignore case; positions address the same field.
  msg.SetString("MSH/Sendingfacility", "FAC");
  EXPECT_EQ(msg.GetString("msh/SENDINGFACILITY"), "FAC");
  EXPECT_EQ(msg.GetString("MSH/4"), "FAC");

  // Repetition indexes: missing, (0) and (1) are the first; the create walk appends one.
  msg.SetString("PID/PatientIDInternalID(1)/IDNumber", "A1");
  EXPECT_EQ(msg.GetString("PID/PatientIDInternalID/IDNumber"), "A1");
  EXPECT_EQ(msg.GetString("PID/PatientIDInternalID(0)/IDNumber"), "A1");
  msg.SetString("PID/PatientIDInternalID(3)/IDNumber", "A2");
  EXPECT_EQ(msg.GetArrayLen("PID/PatientIDInternalID"), 2);
  EXPECT_EQ(msg.GetString("PID/PatientIDInternalID(2)/IDNumber"), "A2");
  EXPECT_TRUE(msg.GetIsArray("PID/PatientIDInternalID(2)"));
  EXPECT_EQ(msg.GetArrayLen("PID/PatientName"), -1);
  EXPECT_EQ(msg.TVKObject::GetArrayLen("PID/Nothing"), 0);

  // Below a primitive: the read walk finds nothing, the create walk stops at the primitive.
  msg.SetString("PID/PatientName/FamilyName", "Doe");
  EXPECT_EQ(msg.GetString("PID/PatientName/FamilyName/X"), "");
  TVKHL7Value* family = msg.GetHL7Value("PID/PatientName/FamilyName/X");
  ASSERT_NE(family, nullptr);
  EXPECT_EQ(family->GetAsString(), "Doe");
  EXPECT_EQ(msg.GetHL7Object("PID/PatientName/FamilyName"), nullptr);

  // Setting text on a composite leaves it; a path that finds nothing adds a pair so named.
  int before = msg.GetHL7Object("PID")->Count();
  msg.SetString("PID/PatientName", "ignored");
  EXPECT_EQ(msg.GetString("PID/PatientName/FamilyName"), "Doe");
  msg.GetHL7Object("PID")->SetString("Unknown", "x");
  EXPECT_EQ(msg.GetHL7Object("PID")->Count(), before + 1);
  msg.SetString("PID/Unknown2", "y");
  EXPECT_EQ(msg.GetPair(msg.Count() - 1)->GetName(), "PID/Unknown2");
  EXPECT_EQ(msg.GetString("PID/Unknown2"), ""); // not reachable by steps
  EXPECT_EQ(msg.GetString("0"), "");
  EXPECT_EQ(msg.GetString("/MSH"), "");

  // Integers and raw values.
  msg.SetInteger("PID/SetIDPatientID", 7);
  EXPECT_EQ(msg.GetInteger("PID/SetIDPatientID"), 7);
  EXPECT_EQ(msg.GetInteger("PID/Missing"), 0);
  msg.SetRawValue("PID/AlternatePatientID", "a|b");
  EXPECT_EQ(msg.GetRawValue("PID/AlternatePatientID"), "a|b");
}

TEST_F(Nodes, ReplaceAccessors) {
  TVKHL7Message msg("ORU_R01", "22");
  msg.GetHL7Object("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION/OBX");
  auto* obx = msg.GetHL7Object("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION/OBX");
  ASSERT_NE(obx, nullptr);
  // OBX-5 of v2.2 is a single "varies" slot without node.
  EXPECT_EQ(obx->GetPair("ObservationValue")->GetValue(), nullptr);
  auto value = std::make_unique<TVKHL7Object>("CE", "22", "");
  TVKHL7Object* stored = value.get();
  EXPECT_EQ(obx->SetHL7Object("ObservationValue", std::move(value)), nullptr);
  EXPECT_EQ(obx->GetObject("ObservationValue"), stored);
  auto back = obx->SetHL7Value("NoSuchField", std::make_unique<TVKHL7Value>());
  EXPECT_NE(back, nullptr);

  // A repeating field: the replace walk stores one element.
  auto* flags = obx->GetArray("AbnormalFlags");
  ASSERT_NE(flags, nullptr);
  auto flag = std::make_unique<TVKHL7Value>();
  flag->SetAsString("H");
  EXPECT_EQ(obx->SetHL7Value("AbnormalFlags(1)", std::move(flag)), nullptr);
  EXPECT_EQ(flags->Count(), 1);
  EXPECT_EQ(obx->GetString("AbnormalFlags(1)"), "[\"H\"]"); // the read walk returns the list
}

} // namespace
} // namespace vk
