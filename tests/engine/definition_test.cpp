/*
 * Tests how definitions are built and cloned, how the registry files them under 32-bit hashed
 * keys, and how nodes are built from them. Most registry tests work on the registry that
 * HL7Library() returns, so what one test files is still there for the next; they keep apart
 * through their own names, versions ("98", "99") or the vendor "TEST". The cycle tests create a
 * local TVKHL7LibraryHelper instead, because they count what it holds. Definitions are filed
 * first, and nodes are built from them afterwards, which is when item types are looked up.
 */
#include "engine/VKHL7Object.h"
#include "tests/engine/test_definitions.h"
#include "tests/support/expect_throw.h"
#include "value/vkErrors.h"
#include "value/vkUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace vk {
namespace {

class Definitions : public ::testing::Test {
protected:
  // Runs before each test of the fixture, so none of them relies on another having registered the
  // 2.2 definitions.
  void SetUp() override { test::RegisterV22Definitions(); }
};

TEST(DefinitionCreate, CheckedConstructor) {
  // The constructor takes the dots out of the version, so "2.4" is kept as "24", the form the
  // registry keys use.
  TVKHL7Definition zin("ZIN", "2.4", "VOKA", 'S');
  EXPECT_EQ(zin.GetVersion(), "24");
  EXPECT_EQ(zin.GetName(), "ZIN");
  EXPECT_EQ(zin.GetVendor(), "VOKA");
  EXPECT_EQ(zin.GetDefType(), 'S');
  EXPECT_NO_THROW(TVKHL7Definition("X", "24", "", 'B'));

  // An empty name or version is refused, while an empty vendor is allowed. The kind is
  // case-sensitive: 'S' passes and 's' does not.
  struct Case {
    const char* name;
    const char* version;
    char kind;
    const char* message;
  } cases[] = {
      {"", "24", 'S', "Invalid Definition."},
      {"ZIN", "", 'S', "Invalid Definition."},
      {"ZIN", "24", 'Q', "Invalid Definition Type."},
      {"ZIN", "24", 's', "Invalid Definition Type."},
      {"ZIN", "24", '\0', "Invalid Definition Type."},
  };
  for (const auto& c : cases) {
    EXPECT_THROW_MSG(TVKHL7Definition bad(c.name, c.version, "", c.kind), EVKError, c.message)
        << c.name << "/" << c.version << "/" << c.kind;
  }
}

TEST(DefinitionCreate, AddStoresTheItemKeys) {
  TVKHL7Definition d("ZAU", "24", "VOKA", 'S');
  // The arguments are name, type, minimum, maximum and vendor; a maximum of -1 means the item
  // repeats without limit. No version is passed: the item takes the one of its definition.
  d.Add("IFCONDITION", "ST", 0, 1, "");
  d.Add("Codes", "CE", 1, -1, "VOKA");
  ASSERT_EQ(d.GetItems().Count(), 2);
  auto* item = static_cast<TVKHL7Object*>(d.GetItems().GetItem(0));
  EXPECT_EQ(item->GetString("name"), "IFCONDITION");
  EXPECT_EQ(item->GetString("typename"), "ST");
  EXPECT_EQ(item->GetString("version"), "24");
  EXPECT_EQ(item->GetString("vendor"), "");
  EXPECT_EQ(item->GetInteger("min"), 0);
  EXPECT_EQ(item->GetInteger("max"), 1);
  auto* second = static_cast<TVKHL7Object*>(d.GetItems().GetItem(1));
  EXPECT_EQ(second->GetString("vendor"), "VOKA");
  EXPECT_EQ(second->GetInteger("max"), -1);
}

TEST(DefinitionCreate, CloneCopiesItemsButNotKindOrVendorOfItems) {
  TVKHL7Definition d("ZAU", "2.4", "VOKA", 'S');
  d.Add("A", "ST", 1, 1, "VOKA");
  d.Add("B", "CE", 0, -1, "VOKA");
  d.Add("C", "NM", 0, 5, "");
  // Set to something other than the empty default, so that the empty data type of the copy shows
  // that Clone leaves it out.
  d.SetDataType("String");
  std::unique_ptr<TVKHL7Definition> copy = d.Clone();
  EXPECT_EQ(copy->GetName(), "ZAU");
  EXPECT_EQ(copy->GetVersion(), "24");
  EXPECT_EQ(copy->GetVendor(), "VOKA");
  // A clone has the kind '\0', which the checked constructor would refuse.
  EXPECT_EQ(copy->GetDefType(), '\0');
  EXPECT_EQ(copy->GetDataType(), "");
  ASSERT_EQ(copy->GetItems().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    auto* a = static_cast<TVKHL7Object*>(d.GetItems().GetItem(i));
    auto* b = static_cast<TVKHL7Object*>(copy->GetItems().GetItem(i));
    // The limits were stored as numbers; GetString compares them here in their text form.
    for (const char* key : {"name", "typename", "min", "max"})
      EXPECT_EQ(a->GetString(key), b->GetString(key)) << key;
    // Items A and B were added with the vendor VOKA, so for them the empty vendor shows a loss; C
    // had none to begin with.
    EXPECT_EQ(b->GetString("vendor"), "");
  }
}

TEST(Registry, KeysIgnoreCaseButNotDots) {
  auto& lib = HL7Library();
  // The definition is filed under "24", since its constructor has already removed the dot. Lookups
  // do not remove it: asking for "2.4" builds another key and finds nothing.
  lib.AddType(std::make_unique<TVKHL7Definition>("ZIN", "2.4", "VOKA", 'S'));
  EXPECT_TRUE(lib.Exists("ZIN", "24", "VOKA"));
  EXPECT_TRUE(lib.Exists("zin", "24", "voka"));
  EXPECT_FALSE(lib.Exists("ZIN", "2.4", "VOKA"));
  // The vendor is part of the key, and an empty one is no wildcard: it does not find the
  // definition of VOKA.
  EXPECT_FALSE(lib.Exists("ZIN", "24", ""));
  // The key is the hash of name, version and vendor in lower case, joined by underscores and cut
  // to 32 bits.
  EXPECT_EQ(TVKHL7LibraryHelper::DefinitionKey("ZIN", "24", "VOKA"),
            uint32_t(StringHash("zin_24_voka")));
  // Long and non-ASCII names take the general route and still agree with StringHash.
  std::string longName(300, 'Q');
  // With an empty vendor the second underscore stays, so the hashed text ends in "_24_".
  EXPECT_EQ(TVKHL7LibraryHelper::DefinitionKey(longName, "24", ""),
            uint32_t(StringHash(std::string(300, 'q') + "_24_")));
  // The name is one character in two UTF-8 bytes, and it hashes as a single question mark.
  EXPECT_EQ(TVKHL7LibraryHelper::DefinitionKey("\xC3\x9C", "24", ""),
            uint32_t(StringHash("?_24_")));
}

// Keys are 32-bit hashes: "ZBGS0" and "ZZF915HL" share one (with any version and vendor). A
// definition found by key is the one asked for only when its name, version and vendor are: the
// other name finds nothing (a segment of that id is then read and written as its own, not as the
// definition that holds the key), and filing it is refused rather than replacing the first.
TEST(Registry, ANameOfAnotherDefinitionsKeyFindsNothing) {
  // The rest of the test means something only while these two names collide, so it stops here if
  // the hash ever changes.
  ASSERT_EQ(TVKHL7LibraryHelper::DefinitionKey("ZBGS0", "22", ""),
            TVKHL7LibraryHelper::DefinitionKey("ZZF915HL", "22", ""));
  test::RegisterV22Definitions();
  auto& lib = HL7Library();
  auto first = std::make_unique<TVKHL7Definition>("ZBGS0", "22", "", 'S');
  first->Add("Code", "ST", 0, 1, "");
  TVKHL7Definition* filed = lib.AddType(std::move(first));
  // The check of the name behind the key ignores case, as the key itself does.
  EXPECT_EQ(lib.GetType("zbgs0", "22", ""), filed);
  EXPECT_EQ(lib.GetType("ZZF915HL", "22", ""), nullptr);
  EXPECT_THROW_MSG(lib.AddType(std::make_unique<TVKHL7Definition>("ZZF915HL", "22", "", 'S')),
                   EVKError,
                   "The registry holds a definition under the key of ZZF915HL (22) already");
  EXPECT_EQ(lib.GetType("ZBGS0", "22", ""), filed);

  // In a message, the other id is a segment of its own, written back under its own name.
  auto msg = TVKHL7Message::Generic("ZZZ_Z01", "22");
  // ZZF915HL has two fields and ZBGS0 defines one, so comparing the whole text would show either a
  // changed segment name or a lost field.
  const std::string text = "MSH|^~\\&|App||||20230101||ZZZ^Z01|1|P|2.2\rZZF915HL|x|y\rZBGS0|z\r";
  msg->SetAsHL7(text);
  msg->SplitSegments();
  EXPECT_EQ(msg->GetAsHL7(), text);
}

TEST(Registry, ReplacedDefinitionStaysAliveForNodesThatUseIt) {
  auto& lib = HL7Library();
  auto first = std::make_unique<TVKHL7Definition>("ZRP", "24", "TEST", 'S');
  first->Add("Field", "ZRPTYPE", 0, 1, "TEST");
  // AddType takes ownership and returns a plain pointer. The node below keeps using that pointer
  // after the replacement, so the registry must not destroy a definition it replaces.
  TVKHL7Definition* old = lib.AddType(std::move(first));
  TVKHL7Object node;
  node.SetTypeObject(old);
  // Builds the children from the items. ZRPTYPE is not defined in this test, yet the item still
  // gets its pair.
  node.ImplementType(old);
  ASSERT_EQ(node.Count(), 1);

  // Differs from the first only in case, so it counts as the same definition and replaces it; a
  // different name with an equal key would be refused.
  auto second = std::make_unique<TVKHL7Definition>("zrp", "24", "test", 'S');
  TVKHL7Definition* replacement = lib.AddType(std::move(second));
  EXPECT_EQ(lib.GetType("ZRP", "24", "TEST"), replacement);
  // The node still reads its definition and the pair name it borrowed from it.
  EXPECT_EQ(node.GetTypeObject()->GetName(), "ZRP");
  EXPECT_EQ(node.GetPair(0)->GetName(), "Field");
}

// An item edited after Add (renamed, made repeating) is built as it stands now, as IsValid reads
// it: nodes built earlier keep the name they were built with.
TEST(Registry, ItemsEditedAfterAddAreBuiltAsTheyStand) {
  auto& lib = HL7Library();
  auto definition = std::make_unique<TVKHL7Definition>("ZED", "24", "TEST", 'S');
  definition->Add("First", "ST", 0, 1, "");
  definition->Add("Second", "ST", 0, 1, "");
  TVKHL7Definition* zed = lib.AddType(std::move(definition));
  TVKHL7Object before("ZED", "24", "TEST");
  ASSERT_EQ(before.Count(), 2);

  // This is the registry's own item, not a copy, so the edits below affect every node of this type
  // built from now on.
  auto* second = AsHL7Object(zed->GetItems().GetItem(1));
  ASSERT_NE(second, nullptr);
  second->SetString("name", "Renamed");
  // Turns the single field into a repeating one, so nodes built later hold an array there.
  second->SetInteger("max", -1);
  TVKHL7Object after("ZED", "24", "TEST");
  ASSERT_EQ(after.Count(), 2);
  EXPECT_EQ(after.GetPair(1)->GetName(), "Renamed");
  EXPECT_TRUE(after.GetIsArray("Renamed"));
  EXPECT_TRUE(after.IsValid());
  EXPECT_EQ(before.GetPair(1)->GetName(), "Second");
  EXPECT_FALSE(before.IsValid()); // its child is named as the item was
}

TEST_F(Definitions, CreateObjectByKind) {
  auto& lib = HL7Library();
  // Without a definition the result is a plain object. The temporary that owns the node lives to
  // the end of the full expression, so the pointer from get() is valid while HL7KindOf reads it.
  EXPECT_EQ(HL7KindOf(lib.CreateObject(nullptr).get()), TVKHL7Kind::Object);
  EXPECT_EQ(HL7KindOf(lib.CreateObject(lib.GetType("PID", "22", "")).get()), TVKHL7Kind::Segment);
  // Segments, groups and fields have node kinds of their own; composites such as PN and messages
  // such as ADT_A01 come out as plain objects.
  EXPECT_EQ(HL7KindOf(lib.CreateObject(lib.GetType("ORU_R01_PATIENT_RESULT", "22", "")).get()),
            TVKHL7Kind::Group);
  auto pn = lib.CreateObject(lib.GetType("PN", "22", ""));
  EXPECT_EQ(HL7KindOf(pn.get()), TVKHL7Kind::Object);
  EXPECT_EQ(static_cast<TVKHL7Object*>(pn.get())->GetTypeObject(), lib.GetType("PN", "22", ""));
  EXPECT_EQ(static_cast<TVKHL7Object*>(pn.get())->Count(), 0); // children come later
  EXPECT_EQ(HL7KindOf(lib.CreateObject(lib.GetType("ADT_A01", "22", "")).get()),
            TVKHL7Kind::Object);
  // Never filed: CreateObject works from the definition it is given, without a registry lookup.
  auto field = std::make_unique<TVKHL7Definition>("FLD", "22", "TEST", 'F');
  EXPECT_EQ(HL7KindOf(lib.CreateObject(field.get()).get()), TVKHL7Kind::Field);
}

// Building a segment creates its fields but not what lies inside them: PID has its 27 pairs, while
// PatientName is still empty.
TEST_F(Definitions, ImplementTypeBuildsOneLevelWithMessageLinks) {
  TVKHL7Message msg("ADT_A01", "22");
  auto* pid = msg.GetHL7Object("PID");
  ASSERT_NE(pid, nullptr);
  ASSERT_EQ(pid->Count(), 27);
  EXPECT_EQ(pid->GetPair(0)->GetName(), "SetIDPatientID");
  EXPECT_EQ(pid->GetPair(26)->GetName(), "VeteransMilitaryStatus");
  auto* setId = AsHL7Value(pid->GetPair(0)->GetValue());
  ASSERT_NE(setId, nullptr);
  EXPECT_EQ(setId->GetMessage(), &msg);
  EXPECT_FALSE(setId->IsNull());
  // PatientIDInternalID repeats: an empty list without message link.
  auto* ids = pid->GetPair(2)->GetValue();
  // Must hold before the static_cast below, which does not check the type itself.
  ASSERT_EQ(HL7KindOf(ids), TVKHL7Kind::Array);
  EXPECT_EQ(static_cast<TVKArray*>(ids)->Count(), 0);
  // PatientName is a composite whose components do not exist yet.
  auto* name = AsHL7Object(pid->GetPair(4)->GetValue());
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->Count(), 0);
  EXPECT_EQ(name->GetMessage(), &msg);
}

TEST(Registry, BaseTypesAreNormalisedOnFirstUse) {
  // Each unindented line gives a kind and a name; the indented lines below it give an item's name,
  // type, minimum and maximum, with * for no limit. ZNB uses VARIES before it is defined, which
  // works because types are resolved when a node is built.
  test::RegisterDefinitions(R"(
B NUMB
  NUMB Numeric 0 1
B CARD
  CARD NumericNonNegative 0 1
B DATEB
  DATEB Date 0 1
B WHAT
  WHAT Unknown 0 1
B VARY
  VARY String 0 1
S ZNB
  A NUMB 0 1
  B CARD 0 1
  C DATEB 0 1
  D WHAT 0 1
  E VARIES 0 1
  F NUMB 0 *
B VARIES
  VARIES varies 0 1
)",
                            "99", "");
  auto& lib = HL7Library();
  TVKHL7Definition* numb = lib.GetType("NUMB", "99", "");
  // Registering alone leaves the data type empty, and a value created in that state is a string.
  EXPECT_EQ(numb->GetDataType(), "");
  EXPECT_EQ(static_cast<TVKHL7Value*>(lib.CreateObject(numb).get())->GetHL7ValueType(),
            TVKHL7ValueType::vtString); // not normalised yet

  // Building the segment is the first use: it fills in the data type of each base type that its
  // items name. Numeric becomes Integer, for example, and the unrecognised Unknown becomes String.
  TVKHL7Object segment("ZNB", "99", "");
  ASSERT_EQ(segment.Count(), 6);
  EXPECT_EQ(numb->GetDataType(), "Integer");
  EXPECT_EQ(lib.GetType("CARD", "99", "")->GetDataType(), "Cardinal");
  EXPECT_EQ(lib.GetType("DATEB", "99", "")->GetDataType(), "Date");
  EXPECT_EQ(lib.GetType("WHAT", "99", "")->GetDataType(), "String");
  EXPECT_EQ(lib.GetType("VARIES", "99", "")->GetDataType(), "Varies");
  EXPECT_EQ(AsHL7Value(segment.GetObject("A"))->GetHL7ValueType(), TVKHL7ValueType::vtInteger);
  // A Cardinal type still makes a string value; only its data type records the difference.
  EXPECT_EQ(AsHL7Value(segment.GetObject("B"))->GetHL7ValueType(), TVKHL7ValueType::vtString);
  // The pair itself exists and counts among the six; only its value is null, so callers must check
  // before using it.
  EXPECT_EQ(segment.GetPair("E")->GetValue(), nullptr); // "Varies" makes no node
  EXPECT_EQ(HL7KindOf(segment.GetPair("F")->GetValue()), TVKHL7Kind::Array);
  EXPECT_EQ(lib.CreateObject(lib.GetType("VARIES", "99", "")), nullptr);
}

TEST(Registry, UnknownItemTypesGiveEmptyNodes) {
  test::RegisterDefinitions(R"(
S ZUK
  A NOSUCH 0 1
  B NOSUCH 0 *
  C ST 0 1
B ST
  ST String 0 1
)",
                            "98", "");
  // An item whose type is not found does not fail the build: a single one becomes an object
  // without a type, a repeating one an array without a type. Items after it are built as usual.
  TVKHL7Object segment("ZUK", "98", "");
  ASSERT_EQ(segment.Count(), 3);
  auto* a = AsHL7Object(segment.GetObject("A"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetTypeObject(), nullptr);
  auto* b = static_cast<TVKHL7Array*>(segment.GetObject("B"));
  EXPECT_EQ(b->GetTypeObject(), nullptr);
  EXPECT_NE(AsHL7Value(segment.GetObject("C")), nullptr);
}

// ---- Cycles ---------------------------------------------------------------------------------

// A definition of version 24 with the items "name:type" given; "vendor" sets the items' vendor.
std::unique_ptr<TVKHL7Definition> Def(const char* AName, char AKind,
                                      std::vector<std::string> ATypes, const char* AVendor = "") {
  // Items are named Item1, Item2 and so on. The first is single and the later ones repeat, so
  // {"ST", "HD"} gives Item1 of at most one ST and Item2 of any number of HD.
  auto definition = std::make_unique<TVKHL7Definition>(AName, "24", AVendor, AKind);
  for (std::size_t i = 0; i < ATypes.size(); ++i)
    definition->Add("Item" + std::to_string(i + 1), ATypes[i], 0, i == 0 ? 1 : -1, AVendor);
  return definition;
}

TEST(RegistryCycles, AddTypeRefusesADefinitionThatWouldContainItself) {
  // The cases hold functions that make the definitions, because a unique_ptr cannot be copied out
  // of an initializer list.
  struct Case {
    const char* Name;
    std::vector<std::function<std::unique_ptr<TVKHL7Definition>()>> Filed;
    std::function<std::unique_ptr<TVKHL7Definition>()> Refused;
    const char* Message;
  } cases[] = {
      {"group holding itself",
       {},
       [] {
         // PID is not filed in this case; the check passes over the unknown type and goes on to
         // find G1 in itself.
         return Def("G1", 'G', {"PID", "G1"});
       },
       "Definitions form a cycle: G1 (24) -> G1 (24)"},
      {"through a group filed before",
       {[] { return Def("PID", 'S', {}); },
        [] {
          // G3 is unknown when G2 is filed, so G2 is accepted; the cycle closes only when G3
          // arrives, and the message starts from the definition being refused.
          return Def("G2", 'G', {"PID", "G3"});
        }},
       [] { return Def("G3", 'G', {"G2"}); },
       "Definitions form a cycle: G3 (24) -> G2 (24) -> G3 (24)"},
      {"composite through a field of itself",
       {[] { return Def("ST", 'B', {"String"}); },
        [] {
          return Def("CX", 'C', {"ST", "HD"});
        }},
       [] {
         return Def("HD", 'C', {"ST", "CX"});
       },
       "Definitions form a cycle: HD (24) -> CX (24) -> HD (24)"},
      {"replacing a definition closes a cycle",
       {[] { return Def("M1", 'M', {"G4"}); }, [] { return Def("G4", 'G', {}); }},
       [] { return Def("G4", 'G', {"M1"}); },
       "Definitions form a cycle: G4 (24) -> M1 (24) -> G4 (24)"},
      {"vendor definitions",
       {[] { return Def("ZPI", 'M', {"ZIN"}, "VOKA"); }},
       [] { return Def("ZIN", 'S', {"ZPI"}, "VOKA"); },
       "Definitions form a cycle: ZIN (24, VOKA) -> ZPI (24, VOKA) -> ZIN (24, VOKA)"},
  };
  for (const Case& c : cases) {
    // A new registry for each case, so that definitions of an earlier case cannot complete a cycle
    // or change the count.
    TVKHL7LibraryHelper lib;
    std::vector<TVKHL7Definition*> filed;
    for (const auto& make : c.Filed) filed.push_back(lib.AddType(make()));
    EXPECT_THROW_MSG(lib.AddType(c.Refused()), EVKError, c.Message) << c.Name;
    // The registry holds what it held before.
    ASSERT_EQ(lib.DefinitionList().Count(), int(filed.size())) << c.Name;
    // Comparing pointers also covers the replacement case: the first, empty G4 must still be the
    // one found after its successor was refused.
    for (TVKHL7Definition* definition : filed)
      EXPECT_EQ(lib.GetType(definition->GetName(), "24", definition->GetVendor()), definition);
  }
}

TEST(RegistryCycles, SharedAndBaseTypesAreNoCycle) {
  TVKHL7LibraryHelper lib;
  // A base type may name itself in its item: base nodes never get children.
  lib.AddType(Def("ST", 'B', {"ST"}));
  // Naming the same type twice side by side is no cycle; only a type met again on the path down
  // from itself is.
  lib.AddType(Def("CE", 'C', {"ST", "ST"}));
  lib.AddType(Def("OBX", 'S', {"CE", "CE"}));
  // Two paths to the same group, and a group used at two depths.
  lib.AddType(Def("INNER", 'G', {"OBX"}));
  lib.AddType(Def("OUTER", 'G', {"INNER", "OBX"}));
  // INNER is reached directly and through OUTER, and OUTER appears twice. A check that rejected
  // every definition seen before, not just those on the current path, would refuse this message.
  EXPECT_NE(lib.AddType(Def("MSG", 'M', {"OUTER", "INNER", "OUTER"})), nullptr);
  EXPECT_EQ(lib.DefinitionList().Count(), 6);
}

// Versions that are already dotted, and the empty text, come back unchanged. So does "21",
// although "22" gets its dot: the function does not simply put a dot between any two digits.
TEST(DottedVersion, Table) {
  EXPECT_EQ(DottedVersion("251"), "2.5.1");
  EXPECT_EQ(DottedVersion("22"), "2.2");
  EXPECT_EQ(DottedVersion("281"), "2.8.1");
  EXPECT_EQ(DottedVersion("282"), "2.8.2");
  EXPECT_EQ(DottedVersion("2.4"), "2.4");
  EXPECT_EQ(DottedVersion("21"), "21");
  EXPECT_EQ(DottedVersion(""), "");
}

} // namespace
} // namespace vk
