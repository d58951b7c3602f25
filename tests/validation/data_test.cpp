// The validation data files: every shipped version's loads, holds what its sources give, and a
// file that is not validation data is refused naming the line.
#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Read.h"
#include "engine/VKHL7ValidateData.h"
#include "engine/VKHL7Versions.h"
#include "tests/support/expect_throw.h"
#include "value/vkErrors.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace vk;

// The data folder is state of the whole process, so TearDown gives SetDataFolder an empty path and
// a later test does not inherit this folder.
class ValidationDataTest : public ::testing::Test {
protected:
  void SetUp() override { SetDataFolder(std::filesystem::path(VK_SOURCE_DIR) / "data"); }
  void TearDown() override { SetDataFolder({}); }
};

TEST_F(ValidationDataTest, EveryShippedVersionHasItsData) {
  // The loop follows ShippedVersions(), so a newly shipped version is tested without a change
  // here. A failed ASSERT leaves the whole test, and the versions after it are then not tried.
  for (std::string_view version : ShippedVersions()) {
    SCOPED_TRACE(version);
    const TVKHL7ValidationData* data = ValidationData(version);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->Version(), version);
    EXPECT_GT(data->SegmentCount(), 30u);
    EXPECT_GT(data->DataTypeCount(), 5u);
    EXPECT_GT(data->TableCount(), 30u);
    ASSERT_NE(data->Segment("MSH"), nullptr);
    EXPECT_GE(data->Segment("MSH")->size(), 12u);
    // Pointers are compared, not contents: the dotted and the dotless spelling must lead to one
    // and the same loaded object.
    EXPECT_EQ(ValidationData(DotlessVersion(version)), data) << "loaded once";
  }
}

TEST_F(ValidationDataTest, FieldsComponentsAndTablesAsTheSourcesGiveThem) {
  const TVKHL7ValidationData* v24 = ValidationData("2.4");
  ASSERT_NE(v24, nullptr);
  // Elements are counted from 0 here, so at(7) is PID-8 and at(2) further down is PID-3.
  const TVKHL7ElementRule& sex = v24->Segment("PID")->at(7);
  EXPECT_EQ(sex.DataType, "IS");
  EXPECT_EQ(sex.Usage, TVKHL7Usage::Optional);
  EXPECT_EQ(sex.MaxLength, 1);
  EXPECT_EQ(sex.Table, 1);
  ASSERT_NE(v24->Table(1), nullptr);
  EXPECT_TRUE(v24->Table(1)->contains("F"));
  EXPECT_FALSE(v24->Table(1)->contains("Q"));
  const TVKHL7ElementRule& identifiers = v24->Segment("PID")->at(2);
  EXPECT_EQ(identifiers.Usage, TVKHL7Usage::Required);
  // The field is required, so 0 cannot mean that none is allowed; it marks a field without an
  // upper limit, whereas OBR-17 below has a real maximum of 2.
  EXPECT_EQ(identifiers.MaxRepetitions, 0);
  EXPECT_EQ(v24->Segment("OBR")->at(16).MaxRepetitions, 2);
  EXPECT_EQ(ValidationData("2.5")->DataType("CE")->at(2).Table, 396);
  EXPECT_EQ(v24->Segment("ZZZ"), nullptr);
  // The repairs of the generator.
  EXPECT_EQ(ValidationData("2.8")->Segment("OBX")->at(3).Usage, TVKHL7Usage::Optional);
  EXPECT_EQ(ValidationData("2.8")->Segment("OBX")->at(3).MaxRepetitions, 1);
  EXPECT_EQ(ValidationData("2.8.2")->Segment("ROL")->at(1).Table, 287);
  EXPECT_EQ(ValidationData("2.3")->Segment("ORC")->at(6).Usage, TVKHL7Usage::Optional);
}

TEST(ValidationDataText, TextThatIsNotValidationDataIsRefusedNamingTheLine) {
  // An element line starts with position, data type, optionality and repetitions: "2 ID O 3 - 7"
  // is the optional second element with at most 3 repetitions. Table codes are split at tabs, so
  // "B C" is one code.
  const TVKHL7ValidationData data =
      TVKHL7ValidationData::FromText("version 9.9\nS ZZZ\n1 ST R * 20 -\n2 ID O 3 - 7\n"
                                     "T 7\nA\tB C\n",
                                     "test");
  ASSERT_NE(data.Segment("ZZZ"), nullptr);
  EXPECT_EQ(data.Segment("ZZZ")->at(1).MaxRepetitions, 3);
  EXPECT_TRUE(data.Table(7)->contains("B C"));
  const char* broken[] = {
      "version 9.9\nS ZZZ\n1 ST Q 1 - -\n", // unknown optionality
      "version 9.9\nS ZZZ\n2 ST R 1 - -\n", // position out of order
      "version 9.9\n1 ST R 1 - -\n",        // an element outside a segment
      "version 9.9\nS ZZZ\n1 ST R x - -\n", // repetitions not a number
  };
  for (const char* text : broken)
    EXPECT_THROW_MSG_PART((void)TVKHL7ValidationData::FromText(text, "bad.txt"), EVKError,
                          "bad.txt: line")
        << text;
  // Without the version line the text is refused too; here only the type of the exception is
  // checked.
  EXPECT_THROW((void)TVKHL7ValidationData::FromText("S ZZZ\n", "x"), EVKError);
}

} // namespace
