// A process that loads the shipped libraries but never registers the custom definitions: the
// custom message cannot be built, and the scenarios that need it fail with their texts.
#include "custom/ZPI_Z01MsgUnit.h"
#include "demo/SampleUnit.h"

#include "engine/VKHL7Definition.h"
#include "tests/support/expect_throw.h"
#include "tests/support/libraries.h"
#include "value/vkErrors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vk {
namespace {

class UnregisteredTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { test::LoadShippedLibraries({"2.2", "2.4"}); }
};

TEST_F(UnregisteredTest, CustomScenariosFailAndKeepWhatTheMemoHeld) {
  ASSERT_FALSE(HL7Library().Exists("ZPI_Z01", "24", "VOKA"));
  for (bool xml : {false, true}) {
    TVKMemoLines memo;
    memo.AddLine("before");
    EXPECT_THROW_MSG(CreateCustomMessagePath(memo, xml), EVKError, "Error Message");
    EXPECT_THROW_MSG(CreateCustomMessage(memo, xml), EVKError,
                     "Message Information can not be loaded. Please check library files. "
                     "MessageType :ZPI_Z01, Version: 24");
    EXPECT_EQ(memo.Lines(), std::vector<std::string>{"before"});
  }
}

TEST_F(UnregisteredTest, CustomSegmentBuiltWithoutItsDefinitionHasNoFields) {
  TVKOwned<TvkZAU_24> zau;
  EXPECT_EQ(zau->GetNode()->Count(), 0);
  EXPECT_FALSE(zau->inscarrier1()); // nothing to reach, nothing created
  EXPECT_EQ(zau->GetNode()->Count(), 0);
}

} // namespace
} // namespace vk
