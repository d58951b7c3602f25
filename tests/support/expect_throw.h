// EXPECT_THROW_MSG / ASSERT_THROW_MSG(statement, exception, message): the statement raises an
// exception of the given class whose what() is exactly the message. A failure says what was
// raised instead (another text, another exception, or nothing).
// EXPECT_THROW_MSG_START / EXPECT_THROW_MSG_PART: the same, for a what() that begins with, or
// holds, the text given (where the rest depends on the read mode or the system).
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <string_view>

namespace vk::test {

enum class TMessageMatch { Whole, Start, Part };

inline bool MessageMatches(std::string_view AWhat, std::string_view AMessage,
                           TMessageMatch AMatch) {
  switch (AMatch) {
  case TMessageMatch::Start:
    return AWhat.substr(0, AMessage.size()) == AMessage;
  case TMessageMatch::Part:
    return AWhat.find(AMessage) != std::string_view::npos;
  default:
    return AWhat == AMessage;
  }
}

template <class TException, class TFn>
::testing::AssertionResult RaisesWithMessage(TFn&& AStatement, std::string_view AMessage,
                                             TMessageMatch AMatch = TMessageMatch::Whole) {
  static constexpr const char* kAsked[] = {"instead of", "not starting with", "not holding"};
  try {
    AStatement();
  } catch (const TException& e) {
    if (MessageMatches(e.what(), AMessage, AMatch)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised \"" << e.what() << "\"\n  "
                                         << kAsked[int(AMatch)] << " \"" << AMessage << "\"";
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "raised another exception: \"" << e.what() << "\"";
  } catch (...) {
    return ::testing::AssertionFailure() << "raised something that is no std::exception";
  }
  return ::testing::AssertionFailure() << "raised nothing; expected \"" << AMessage << "\"";
}

} // namespace vk::test

#define VK_THROW_MSG_(check, statement, exception, message, match)                                 \
  check(::vk::test::RaisesWithMessage<exception>([&] { statement; }, (message),                    \
                                                 ::vk::test::TMessageMatch::match))                \
      << "  statement: " #statement

#define EXPECT_THROW_MSG(statement, exception, message)                                            \
  VK_THROW_MSG_(EXPECT_TRUE, statement, exception, message, Whole)
#define ASSERT_THROW_MSG(statement, exception, message)                                            \
  VK_THROW_MSG_(ASSERT_TRUE, statement, exception, message, Whole)
#define EXPECT_THROW_MSG_START(statement, exception, start)                                        \
  VK_THROW_MSG_(EXPECT_TRUE, statement, exception, start, Start)
#define EXPECT_THROW_MSG_PART(statement, exception, part)                                          \
  VK_THROW_MSG_(EXPECT_TRUE, statement, exception, part, Part)
