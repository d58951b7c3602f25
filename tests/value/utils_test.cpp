/*
 * Covers the text and byte helpers: checksums, hashes, conversions between bytes and text,
 * searching, escaping and comparison. The functions work on UTF-8 text byte by byte or by ASCII
 * rules, so many cases use "Ü" or broken sequences to fix what happens outside ASCII. Positions
 * count from 1, with 0 for not found, and bad input gives a fixed result and no exception.
 */
#include "value/vkUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vk {
namespace {

// Bitwise reference CRC-32C, independent of the table-driven implementation.
uint32_t ReferenceCRC32C(const uint8_t* p, std::size_t n) {
  // Starts from all ones and inverts at the end. The inner loop shifts out the low bit first and
  // applies the constant only when that bit was 1.
  uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
  }
  return ~c;
}

TEST(CRC32C, KnownCheckValueAndContinuation) {
  const char* digits = "123456789";
  EXPECT_EQ(CRC32C(0, digits, 9), 0xE3069283u);
  // The result for "1234" is passed in as the start value for "56789", which gives the same
  // checksum as one pass over all nine digits.
  uint32_t part = CRC32C(0, digits, 4);
  EXPECT_EQ(CRC32C(part, digits + 4, 5), 0xE3069283u);
}

TEST(CRC32C, EmptyOrNullDataReturnsCrcUnchanged) {
  EXPECT_EQ(CRC32C(0x1234u, "abc", 0), 0x1234u);
  EXPECT_EQ(CRC32C(0x1234u, nullptr, 10), 0x1234u);
}

TEST(CRC32C, MatchesBitwiseReferenceAtEveryAlignmentAndLength) {
  std::vector<uint8_t> buffer(300);
  // 37 is odd, so the byte values do not repeat within 256 steps and a byte read from the wrong
  // place changes the input. The longest case ends at 3 + 256 = 259, inside the 300 bytes.
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = uint8_t(i * 37 + 11);
  for (std::size_t offset = 0; offset < 4; ++offset)
    for (std::size_t len : {1u, 3u, 4u, 5u, 7u, 8u, 63u, 256u}) {
      const uint8_t* p = buffer.data() + offset;
      EXPECT_EQ(CRC32C(0, p, len), ReferenceCRC32C(p, len)) << offset << "/" << len;
    }
}

TEST(StringHash, EmptyAndAsciiTexts) {
  EXPECT_EQ(StringHash(""), 0);
  EXPECT_EQ(StringHash("abc"), 910901175); // 0x364B3FB7
  EXPECT_NE(StringHash("PID"), StringHash("pid"));
}

TEST(StringHash, NonAsciiCharacterHashesAsOneQuestionMark) {
  // "Ü" (two UTF-8 bytes) and a stray byte both stand for one '?'.
  EXPECT_EQ(StringHash("\xC3\x9Cnit"), StringHash("?nit"));
  EXPECT_EQ(StringHash("\xFFnit"), StringHash("?nit"));
}

TEST(TextConversions, AsciiAndUtf8) {
  const uint8_t bytes[] = {'A', 0xC3, 0x9C, 'z'};
  // Each byte above 127 becomes its own '?', so "Ü" gives two here but one in StringHash.
  EXPECT_EQ(ASCIIBytesToString(bytes), "A??z");
  EXPECT_EQ(UTF8BytesToString(bytes), "A\xC3\x9Cz");
  // 0xC3 needs a continuation byte, and 'b' is none, so only 0xC3 is replaced and 'b' is kept. The
  // last three bytes would encode a surrogate, which UTF-8 forbids, and each gives one replacement
  // character.
  const uint8_t broken[] = {'a', 0xC3, 'b', 0xED, 0xA0, 0x80};
  // The literal is split because a 'b' directly after \xBD would be read as another hex digit.
  EXPECT_EQ(UTF8BytesToString(broken), "a\xEF\xBF\xBD"
                                       "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(StringToUTF8Bytes("\xC3\x9C"), (std::vector<uint8_t>{0xC3, 0x9C}));
}

// Removal repeats until the text no longer ends in the substring, so "abab" becomes empty. An
// empty substring matches everywhere and has to leave the text alone.
TEST(RemoveTrailing, Cases) {
  struct Case {
    const char* s;
    const char* sub;
    const char* expected;
  } cases[] = {
      {"A|B|||", "|", "A|B"}, {"^^", "^", ""},        {"a^b", "^", "a^b"},
      {"abab", "ab", ""},     {"xaba", "ab", "xaba"}, {"abc", "", "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveTrailing(c.s, c.sub), c.expected) << c.s;
}

TEST(PosUnescaped, FindsFirstOccurrence) {
  EXPECT_EQ(PosUnescaped("a\\|b", "|", "\\"), 3);
  EXPECT_EQ(PosUnescaped("abc", "|", "\\"), 0);
  EXPECT_EQ(PosUnescaped("|", "|", "\\"), 1);
  // Only an occurrence whose whole remainder from one character before equals Esc is skipped.
  EXPECT_EQ(PosUnescaped("x|y|", "|", "y|"), 2);
  // From one character before the match, the remainder is "b|" and equals Esc, so the match is
  // skipped.
  EXPECT_EQ(PosUnescaped("ab|", "|", "b|"), 0);
  // The first '|' has no character before it; the whole text is compared, equals Esc, and the
  // search goes on to position 3.
  EXPECT_EQ(PosUnescaped("|a|", "|", "|a|"), 3);
}

TEST(CharAt, OneBasedWithZeroOutside) {
  EXPECT_EQ(CharAt("abc", 1), 'a');
  EXPECT_EQ(CharAt("abc", 3), 'c');
  EXPECT_EQ(CharAt("abc", 4), '\0');
  EXPECT_EQ(CharAt("abc", 0), '\0');
  EXPECT_EQ(CharAt("", -1), '\0');
}

TEST(XMLEscape, ReplacesFourCharacters) {
  EXPECT_EQ(XMLEscape("a<b & \"c\">"), "a&lt;b &amp; &quot;c&quot;&gt;");
  // An existing entity is escaped again, so text must pass through here once only.
  EXPECT_EQ(XMLEscape("&amp;"), "&amp;amp;");
  EXPECT_EQ(XMLEscape("it's"), "it's");
}

TEST(FormatSettings, FixedFields) {
  TFormatSettings s = GetFormatSettings();
  EXPECT_EQ(s.DecimalSeparator, '.');
  EXPECT_EQ(s.ThousandSeparator, '\0');
  EXPECT_EQ(s.DateSeparator, '-');
  EXPECT_EQ(s.TimeSeparator, ':');
  EXPECT_EQ(s.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(s.LongDateFormat, "yyyy-mm-dd hh:nn:ss");
  EXPECT_EQ(s.ShortTimeFormat, "hh:nn:ss");
  EXPECT_EQ(s.LongTimeFormat, "");
}

TEST(SameTextASCII, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(SameTextASCII("PatientName", "PATIENTNAME"));
  EXPECT_FALSE(SameTextASCII("\xC3\x9Cnit", "\xC3\xBCnit"));
  EXPECT_FALSE(SameTextASCII("@", "`")); // differ by 32 but are not letters
  EXPECT_FALSE(SameTextASCII("ab", "abc"));
}

} // namespace
} // namespace vk
