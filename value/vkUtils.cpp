#include "value/vkUtils.h"

#include <array>
#include <cstring>

namespace vk {
namespace {

using CrcTable = std::array<uint32_t, 256>;
using CrcTables = std::array<CrcTable, 4>;

constexpr CrcTables BuildCrcTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 4; ++k)
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = t[k - 1][i];
      t[k][i] = t[0][c & 0xFF] ^ (c >> 8);
    }
  return t;
}

// Constant-initialised, so the tables are ready before any static constructor of another unit
// (such as a definition registered at start-up) hashes a name.
constinit CrcTables GCrcTables = BuildCrcTables();

// Built on first use for the same reason.
const TFormatSettings& ProcessFormatSettings() {
  static const TFormatSettings settings = [] {
    TFormatSettings s;
    InitFormatSettings(s);
    return s;
  }();
  return settings;
}

inline uint32_t ReadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline uint32_t CrcByte(uint32_t c, uint8_t b) { return GCrcTables[0][(c ^ b) & 0xFF] ^ (c >> 8); }

// Length of the UTF-8 sequence that starts with `lead`, or 0 when `lead` cannot start one.
inline int UTF8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Checks the continuation bytes of the sequence at `p`, including the ranges that exclude overlong
// forms, surrogates and code points above U+10FFFF.
bool ValidUTF8Sequence(const uint8_t* p, std::size_t avail, int len) {
  if (std::size_t(len) > avail) return false;
  for (int i = 1; i < len; ++i)
    if ((p[i] & 0xC0) != 0x80) return false;
  if (len == 3) {
    if (p[0] == 0xE0 && p[1] < 0xA0) return false;
    if (p[0] == 0xED && p[1] > 0x9F) return false;
  } else if (len == 4) {
    if (p[0] == 0xF0 && p[1] < 0x90) return false;
    if (p[0] == 0xF4 && p[1] > 0x8F) return false;
  }
  return true;
}

} // namespace

void InitCRC32CTables() { GCrcTables = BuildCrcTables(); }

uint32_t CRC32C(uint32_t crc, const void* data, std::size_t len) {
  if (data == nullptr || len == 0) return crc;
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t c = ~crc;
  while (len > 0 && (reinterpret_cast<std::uintptr_t>(p) & 3) != 0) {
    c = CrcByte(c, *p++);
    --len;
  }
  const auto& t = GCrcTables;
  while (len >= 4) {
    c ^= ReadLE32(p);
    c = t[3][c & 0xFF] ^ t[2][(c >> 8) & 0xFF] ^ t[1][(c >> 16) & 0xFF] ^ t[0][c >> 24];
    p += 4;
    len -= 4;
  }
  while (len > 0) {
    c = CrcByte(c, *p++);
    --len;
  }
  return ~c;
}

int32_t StringHash(std::string_view s) {
  // Names are ASCII in practice: hash the bytes in place and only convert when a byte is not.
  bool ascii = true;
  for (char ch : s)
    if (static_cast<uint8_t>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  uint32_t crc;
  if (ascii) {
    crc = CRC32C(0, s.data(), s.size());
  } else {
    // Each non-ASCII character (one UTF-8 sequence, or one stray byte) counts as one '?'.
    std::string bytes;
    bytes.reserve(s.size());
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    std::size_t i = 0;
    while (i < s.size()) {
      int len = UTF8SequenceLength(p[i]);
      if (len == 1) {
        bytes.push_back(static_cast<char>(p[i]));
        ++i;
        continue;
      }
      bytes.push_back('?');
      i += (len > 1 && ValidUTF8Sequence(p + i, s.size() - i, len)) ? std::size_t(len) : 1;
    }
    crc = CRC32C(0, bytes.data(), bytes.size());
  }
  return static_cast<int32_t>(crc);
}

std::string ASCIIBytesToString(std::span<const uint8_t> bytes) {
  std::string out(bytes.size(), '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i)
    out[i] = bytes[i] < 0x80 ? static_cast<char>(bytes[i]) : '?';
  return out;
}

std::string UTF8BytesToString(std::span<const uint8_t> bytes) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    int len = UTF8SequenceLength(bytes[i]);
    if (len == 1) {
      out.push_back(static_cast<char>(bytes[i++]));
    } else if (len > 1 && ValidUTF8Sequence(bytes.data() + i, bytes.size() - i, len)) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), std::size_t(len));
      i += std::size_t(len);
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

std::vector<uint8_t> StringToUTF8Bytes(std::string_view s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::string RemoveTrailing(std::string_view S, std::string_view Sub) {
  if (!Sub.empty())
    while (S.size() >= Sub.size() && S.substr(S.size() - Sub.size()) == Sub)
      S.remove_suffix(Sub.size());
  return std::string(S);
}

int PosUnescaped(std::string_view S, std::string_view Sub, std::string_view Esc) {
  std::size_t from = 0; // 0-based start of the search
  for (;;) {
    std::size_t found = Sub.empty() ? std::string_view::npos : S.find(Sub, from);
    if (found == std::string_view::npos) return 0;
    std::size_t tailStart = found == 0 ? 0 : found - 1;
    if (S.substr(tailStart) == Esc) {
      from = found + Sub.size();
      continue;
    }
    return static_cast<int>(found + 1);
  }
}

char CharAt(std::string_view S, int i) {
  if (i < 1 || std::size_t(i) > S.size()) return '\0';
  return S[std::size_t(i) - 1];
}

std::string XMLEscape(std::string_view S) {
  // A single pass gives the same result as the four successive replacements, because the
  // ampersands of the inserted entities are never looked at again.
  std::string out;
  out.reserve(S.size() + S.size() / 8);
  for (char ch : S) {
    switch (ch) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    default:
      out.push_back(ch);
    }
  }
  return out;
}

void InitFormatSettings(TFormatSettings& settings) {
  settings.DecimalSeparator = '.';
  settings.DateSeparator = '-';
  settings.TimeSeparator = ':';
  settings.ShortDateFormat = "yyyy-mm-dd";
  settings.LongDateFormat = "yyyy-mm-dd hh:nn:ss";
  settings.ShortTimeFormat = "hh:nn:ss";
}

TFormatSettings GetFormatSettings() { return ProcessFormatSettings(); }

bool SameLengthTextASCII(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x == y) continue;
    if (x >= 'A' && x <= 'Z') x = char(x + 32);
    if (y >= 'A' && y <= 'Z') y = char(y + 32);
    if (x != y || x < 'a' || x > 'z') return false;
  }
  return true;
}

} // namespace vk
