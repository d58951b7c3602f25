// EXPECT_THROW_MSG / ASSERT_THROW_MSG(statement, exception, message): the statement raises an
// exception of the given class whose what() is exactly the message. A failure says what was
// raised instead (another text, another exception, or nothing).
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <string_view>

namespace vk::test {

template <class TException, class TFn>
::testing::AssertionResult RaisesWithMessage(TFn&& AStatement, std::string_view AMessage) {
  try {
    AStatement();
  } catch (const TException& e) {
    if (AMessage == e.what()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "raised \"" << e.what() << "\"\n  instead of \"" << AMessage << "\"";
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "raised another exception: \"" << e.what() << "\"";
  } catch (...) {
    return ::testing::AssertionFailure() << "raised something that is no std::exception";
  }
  return ::testing::AssertionFailure() << "raised nothing; expected \"" << AMessage << "\"";
}

} // namespace vk::test

#define VK_THROW_MSG_(check, statement, exception, message)                                        \
  check(::vk::test::RaisesWithMessage<exception>([&] { statement; }, (message)))                   \
      << "  statement: " #statement

#define EXPECT_THROW_MSG(statement, exception, message)                                            \
  VK_THROW_MSG_(EXPECT_TRUE, statement, exception, message)
#define ASSERT_THROW_MSG(statement, exception, message)                                            \
  VK_THROW_MSG_(ASSERT_TRUE, statement, exception, message)
