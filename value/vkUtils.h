// Text and hash helpers shared by the value model and the HL7 engine: CRC-32C, the name hash
// that keys the definition registry, byte/text conversions, the searches used when splitting and
// writing HL7 text, XML escaping, and the process-wide number and date format settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

// Fills the four slicing-by-4 CRC-32C tables. They are constant-initialised, so they are ready
// before any code runs; calling this rebuilds the same tables and is harmless.
void InitCRC32CTables();

// CRC-32C (Castagnoli) of `len` bytes, continuing from a previous result `crc` (0 to start).
// Returns `crc` unchanged when `data` is null or `len` is 0.
uint32_t CRC32C(uint32_t crc, const void* data, std::size_t len);

// CRC-32C of the text's US-ASCII bytes (a character outside ASCII counts as '?'), as a signed
// 32-bit number. The empty text hashes to 0.
int32_t StringHash(std::string_view s);

// One character per byte; bytes outside ASCII become '?'.
std::string ASCIIBytesToString(std::span<const uint8_t> bytes);
// The bytes as UTF-8 text; malformed sequences become U+FFFD.
std::string UTF8BytesToString(std::span<const uint8_t> bytes);
// The text's UTF-8 bytes, without a byte order mark.
std::vector<uint8_t> StringToUTF8Bytes(std::string_view s);

// Deletes `Sub` from the end of `S` as long as `S` ends with it ("A|B|||", "|" gives "A|B").
std::string RemoveTrailing(std::string_view S, std::string_view Sub);

// 1-based position of the first occurrence of `Sub` in `S` that is not escaped by `Esc`, 0 when
// there is none. An occurrence counts as escaped only when the whole rest of `S`, from one
// character before it, equals `Esc`; with a one-character `Esc` that never happens, so the result
// is the first occurrence.
int PosUnescaped(std::string_view S, std::string_view Sub, std::string_view Esc);

// The character at 1-based position `i`, or '\0' outside the text.
char CharAt(std::string_view S, int i);

// Replaces & < > and " by their XML entities; apostrophes stay.
std::string XMLEscape(std::string_view S);

// Number and date format settings of the value model.
struct TFormatSettings {
  char DecimalSeparator = '\0';
  char ThousandSeparator = '\0';
  char DateSeparator = '\0';
  char TimeSeparator = '\0';
  char ListSeparator = '\0';
  std::string ShortDateFormat;
  std::string LongDateFormat;
  std::string ShortTimeFormat;
  std::string LongTimeFormat;
  std::string CurrencyString;
};

// Sets decimal separator ".", date separator "-", time separator ":", and the date and time
// patterns "yyyy-mm-dd", "yyyy-mm-dd hh:nn:ss", "hh:nn:ss"; every other field stays empty.
void InitFormatSettings(TFormatSettings& settings);
// A copy of the process-wide settings.
TFormatSettings GetFormatSettings();

// SameTextASCII for texts of one length.
bool SameLengthTextASCII(std::string_view a, std::string_view b);
// Equality of names with ASCII letters compared without regard to case; other bytes exactly.
// (Most names compared differ in length: that test costs no call.)
inline bool SameTextASCII(std::string_view a, std::string_view b) {
  return a.size() == b.size() && SameLengthTextASCII(a, b);
}

} // namespace vk
