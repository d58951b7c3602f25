// EXPECT_THROW_MSG fails for every way a statement can miss: the wrong text, another exception,
// nothing raised; and passes only for the exception and text asked for. Its start and part forms
// compare only what they are given.
#include "tests/support/expect_throw.h"

#include "value/vkErrors.h"

#include <gtest/gtest-spi.h>

#include <stdexcept>

namespace vk {
namespace {

TEST(ExpectThrowMsg, FailsForEveryMiss) {
  EXPECT_THROW_MSG(throw EVKError("exact"), EVKError, "exact");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG(throw EVKError("other"), EVKError, "exact"),
                          "raised \"other\"");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG(throw std::runtime_error("exact"), EVKError, "exact"),
                          "raised another exception");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG(static_cast<void>(0), EVKError, "exact"),
                          "raised nothing");
  EXPECT_FATAL_FAILURE(ASSERT_THROW_MSG(static_cast<void>(0), EVKError, "exact"), "raised nothing");
}

TEST(ExpectThrowMsg, StartAndPartMatchTheirPieceOnly) {
  EXPECT_THROW_MSG_START(throw EVKError("limit exceeded at line 2"), EVKError, "limit exceeded");
  EXPECT_THROW_MSG_PART(throw EVKError("limit exceeded at line 2"), EVKError, "at line");
  EXPECT_NONFATAL_FAILURE(
      EXPECT_THROW_MSG_START(throw EVKError("at line 2: limit"), EVKError, "limit"),
      "not starting with \"limit\"");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG_PART(throw EVKError("short"), EVKError, "shorter"),
                          "not holding \"shorter\"");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG_PART(static_cast<void>(0), EVKError, "x"),
                          "raised nothing");
}

} // namespace
} // namespace vk
