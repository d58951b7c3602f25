// The custom definitions ZIN, ZAU and ZPI_Z01: what registration files, and the hand-written
// typed classes over them against generic access.
#include "custom/ZPI_Z01MsgUnit.h"

#include "tests/demo/demo_definitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vk {
namespace {

// Checks the custom definitions at three levels: what the registry files, which field each typed
// accessor reaches, and whether a whole message survives a trip through ER7 and XML. The suite
// loads the definitions once, before its first test, into the registry that HL7Library() hands to
// all of them. The typed segments and messages built later take their fields from those
// definitions, so nothing here works without that step. Typed access is then held against access
// by path on the same objects.
class CustomTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { test::LoadDemoDefinitions(); }
};

TEST_F(CustomTest, RegistryHoldsTheDefinitionsUnderTheVendorWithTheDotlessVersion) {
  for (const char* name : {"ZIN", "ZAU", "ZPI_Z01"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(HL7Library().Exists(name, "24", "VOKA"));
    EXPECT_FALSE(HL7Library().Exists(name, "24", ""));
    EXPECT_FALSE(HL7Library().Exists(name, "2.4", "VOKA"));
  }
  // Registering again keeps what is filed.
  TVKHL7Definition* before = HL7Library().GetType("ZPI_Z01", "24", "VOKA");
  RegisterCustomDefinitions();
  // Compares addresses, not contents: an equal definition in a new object would fail, because
  // pointers taken before the second registration have to stay usable.
  EXPECT_EQ(HL7Library().GetType("ZPI_Z01", "24", "VOKA"), before);
}

TEST_F(CustomTest, DefinitionsHaveTheirItemsInOrder) {
  struct TItem {
    std::string Name, TypeName, Vendor;
    int32_t Min, Max;
  };
  // Flattens a definition into plain rows. ASSERT_NE cannot be used in a lambda that returns a
  // value, so a missing definition is recorded as a failure and gives an empty list, which then
  // also fails the size check in same.
  const auto items = [](const char* AName, char AKind) {
    TVKHL7Definition* definition = HL7Library().GetType(AName, "24", "VOKA");
    EXPECT_NE(definition, nullptr);
    std::vector<TItem> out;
    if (!definition) return out;
    EXPECT_EQ(definition->GetDefType(), AKind);
    for (const TVKHL7ItemInfo& item : definition->ItemInfos()) {
      EXPECT_EQ(item.Version, "24") << item.Name;
      out.push_back({item.Name, item.TypeName, item.Vendor, item.Min, item.Max});
    }
    return out;
  };
  const auto same = [](const std::vector<TItem>& AActual, const std::vector<TItem>& AExpected) {
    // Leaves this lambda when the counts differ, so the loop never indexes past the shorter list;
    // the test itself goes on to the next definition.
    ASSERT_EQ(AActual.size(), AExpected.size());
    for (size_t i = 0; i < AActual.size(); ++i) {
      SCOPED_TRACE(AExpected[i].Name);
      EXPECT_EQ(AActual[i].Name, AExpected[i].Name);
      EXPECT_EQ(AActual[i].TypeName, AExpected[i].TypeName);
      EXPECT_EQ(AActual[i].Vendor, AExpected[i].Vendor);
      EXPECT_EQ(AActual[i].Min, AExpected[i].Min);
      EXPECT_EQ(AActual[i].Max, AExpected[i].Max);
    }
  };
  same(items("ZIN", 'S'), {{"IFCONDITION", "ST", "", 0, 1}, {"CONDITION", "ST", "", 0, 1}});
  std::vector<TItem> zau;
  // The number is the outer loop, so the pairs stay together: INSCARRIER1, PREAUTHCD1, INSCARRIER2
  // and so on to PREAUTHCD6.
  for (int i = 1; i <= 6; ++i)
    for (const char* name : {"INSCARRIER", "PREAUTHCD"})
      zau.push_back({name + std::to_string(i), "ST", "", 0, 1});
  same(items("ZAU", 'S'), zau);
  // MSH alone is required. The vendor belongs to the item's type, so it is filled for ZAU and ZIN
  // and empty for the standard segments.
  same(items("ZPI_Z01", 'M'), {{"MSH", "MSH", "", 1, 1},
                               {"MSA", "MSA", "", 0, 1},
                               {"ZAU", "ZAU", "VOKA", 0, 1},
                               {"PRD", "PRD", "", 0, 1},
                               {"PID", "PID", "", 0, 1},
                               {"IN1", "IN1", "", 0, 1},
                               {"ZIN", "ZIN", "VOKA", 0, 1}});
}

// Each ZAU accessor reaches its own field: writing one leaves the other eleven as they were.
TEST_F(CustomTest, EveryZAUPropertyReadsBackAndLeavesTheOthers) {
  using TGetter = TvkST_24 (TvkZAU_24::*)() const;
  // The order is that of the fields in the segment; the index arithmetic at the end of the loop
  // relies on it.
  const std::vector<TGetter> getters = {
      &TvkZAU_24::inscarrier1, &TvkZAU_24::preauthcd1,  &TvkZAU_24::inscarrier2,
      &TvkZAU_24::preauthcd2,  &TvkZAU_24::inscarrier3, &TvkZAU_24::preauthcd3,
      &TvkZAU_24::inscarrier4, &TvkZAU_24::preauthcd4,  &TvkZAU_24::inscarrier5,
      &TvkZAU_24::preauthcd5,  &TvkZAU_24::inscarrier6, &TvkZAU_24::preauthcd6};
  TVKOwned<TvkZAU_24> zau; // built directly, it has its twelve fields
  ASSERT_EQ(zau->GetNode()->Count(), 12);
  for (size_t i = 0; i < getters.size(); ++i) {
    SCOPED_TRACE(i + 1);
    ((*zau).*getters[i])().SetAsString("value" + std::to_string(i + 1));
    // Fields are filled in ascending order and never cleared, so after step i those up to i hold
    // their values. With i = 2, value1 to value3 are set and nine fields are still empty.
    for (size_t j = 0; j < getters.size(); ++j)
      EXPECT_EQ(((*zau).*getters[j])().GetAsString(),
                j <= i ? "value" + std::to_string(j + 1) : "");
    // The key is the field's name in upper case; paths find it in either case.
    EXPECT_EQ(zau->GetNode()->GetString(i % 2 ? "PREAUTHCD" + std::to_string(i / 2 + 1)
                                              : "inscarrier" + std::to_string(i / 2 + 1)),
              "value" + std::to_string(i + 1));
  }
}

TEST_F(CustomTest, TypedMessageAndPathsReachTheSameNodes) {
  TVKZPI_Z01_24 msg;
  msg.ZAU().inscarrier1().SetAsString("AAA");
  EXPECT_EQ(msg.ZAU().GetNode(), msg.GetHL7Object("ZAU"));
  EXPECT_EQ(msg.ZAU().inscarrier1().GetNode(), msg.GetHL7Value("ZAU/inscarrier1"));
  EXPECT_EQ(msg.GetHL7Value("ZAU/INSCARRIER1"), msg.GetHL7Value("ZAU/inscarrier1"));
  EXPECT_EQ(msg.GetString("ZAU/INSCARRIER1"), "AAA");
  EXPECT_EQ(msg.PID().GetNode(), msg.GetHL7Object("PID"));
  // Nothing in this test sets the type or the event, so both come from building the message.
  EXPECT_EQ(msg.MSH().MessageType().MessageType().GetAsString(), "ZPI");
  EXPECT_EQ(msg.MSH().MessageType().TriggerEvent().GetAsString(), "Z01");
}

TEST_F(CustomTest, CustomSegmentsGoThroughER7AndXMLAndSettersTakeOwnedSegments) {
  TVKZPI_Z01_24 msg;
  TVKOwned<TvkZIN_24> zin;
  zin->ifcondition().SetAsString("Y");
  zin->condition().SetAsString("pre-existing");
  ASSERT_TRUE(msg.SetZIN(std::move(zin)));
  // The set moved the segment into the message and left the owner empty.
  EXPECT_FALSE(zin);
  msg.ZAU().preauthcd6().SetAsString("P6");
  msg.PID().GetPatientName(0).Givenname().SetAsString("John");
  const std::string er7 = msg.GetAsHL7();
  // ZIN was set first but comes last, since the text follows the definition's order. The twelve
  // bars before P6 place it in the twelfth field.
  EXPECT_NE(er7.find("\rZAU||||||||||||P6\rPID|||||^John\rZIN|Y|pre-existing\r"), std::string::npos)
      << er7;

  TVKZPI_Z01_24 fromER7;
  fromER7.SetAsHL7(er7);
  TVKZPI_Z01_24 fromXML;
  fromXML.SetAsXML(msg.GetAsXML());
  for (TVKZPI_Z01_24* copy : {&fromER7, &fromXML}) {
    EXPECT_EQ(copy->ZIN().condition().GetAsString(), "pre-existing");
    EXPECT_EQ(copy->ZAU().preauthcd6().GetAsString(), "P6");
    EXPECT_EQ(copy->PID().GetPatientName(0).Givenname().GetAsString(), "John");
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(copy->Findings().empty()) << copy->Findings().front().ToString();
  }
}

} // namespace
} // namespace vk
