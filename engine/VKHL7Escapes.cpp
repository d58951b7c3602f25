// HL7 escape sequences of values, and the hexadecimal escapes replaced before ER7 text is split.
#include "engine/VKHL7Message.h"
#include "engine/VKHL7Nodes.h"
#include "value/vkErrors.h"
#include "value/vkNumbers.h"

namespace vk {

namespace {
// Translates between raw value text and HL7 escape sequences, working from the delimiters of one
// message. EncodeEscapes hands each special character to AppendSequence, which picks the letter or
// the hexadecimal form. Three decoders scan left to right and differ in what they accept:
// DecodeEscapes knows the five letter sequences, DecodeReadEscapes also takes hexadecimal runs,
// and DecodeHexEscapes replaces single hexadecimal bytes and leaves letter sequences for later. No
// state is kept between calls.
int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}
} // namespace

// Tests for the same characters that EncodeEscapes replaces. The two sets must stay equal, because
// the writer appends a text unchanged when this returns false.
bool NeedsEscaping(std::string_view AText, const TVKHL7Delimiters& d) {
  for (char ch : AText)
    if (ch == d.Escape || ch == d.Field || ch == d.Repetition || ch == d.Component ||
        ch == d.Subcomponent || ch == '\r' || ch == '\n')
      return true;
  return false;
}

namespace {

// The character a one-letter escape sequence stands for (E, F, R, S, T), '\0' for any other
// letter.
char NamedCharacter(char ALetter, const TVKHL7Delimiters& d) {
  return ALetter == 'E'   ? d.Escape
         : ALetter == 'F' ? d.Field
         : ALetter == 'R' ? d.Repetition
         : ALetter == 'S' ? d.Component
         : ALetter == 'T' ? d.Subcomponent
                          : '\0';
}

// The letter of the one-letter sequence that stands for ACharacter, '\0' for one that is no
// delimiter.
char SequenceLetter(char ACharacter, const TVKHL7Delimiters& d) {
  return ACharacter == d.Escape         ? 'E'
         : ACharacter == d.Field        ? 'F'
         : ACharacter == d.Repetition   ? 'R'
         : ACharacter == d.Component    ? 'S'
         : ACharacter == d.Subcomponent ? 'T'
                                        : '\0';
}

bool IsDelimiter(char ch, const TVKHL7Delimiters& d) {
  return ch == d.Field || ch == d.Repetition || ch == d.Component || ch == d.Subcomponent ||
         ch == d.Escape;
}

// Appends the escape sequence of ACharacter: ESC ALetter ESC, or ESC X hh ESC when ALetter is
// '\0' or is itself a delimiter. A sequence that held a delimiter would be cut there when the text
// is split (a component separator "E" would split "\E\"), so the hexadecimal form, which every
// reader decodes after splitting, takes its place.
void AppendSequence(std::string& AOut, char ACharacter, char ALetter, const TVKHL7Delimiters& d) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The cast comes before the shift so that a byte of 0x80 or more, negative where char is signed,
  // still gives an index from 0 to 15.
  const auto byte = static_cast<unsigned char>(ACharacter);
  const char hex[] = {'X', kHex[byte >> 4], kHex[byte & 15]};
  const bool hexClear =
      !IsDelimiter(hex[0], d) && !IsDelimiter(hex[1], d) && !IsDelimiter(hex[2], d);
  AOut.push_back(d.Escape);
  // The letter also stays when both forms would contain a delimiter. A carriage return has no
  // letter, so 0x0D becomes X0D between two escape characters.
  if (ALetter != '\0' && (!IsDelimiter(ALetter, d) || !hexClear))
    AOut.push_back(ALetter);
  else
    AOut.append(hex, 3);
  AOut.push_back(d.Escape);
}

} // namespace

std::string EncodeEscapes(std::string_view AText, const TVKHL7Delimiters& d) {
  // One pass: each character to escape becomes its sequence, the escape character included, so
  // no sequence is escaped again.
  std::string out;
  out.reserve(AText.size() + 8);
  for (char ch : AText) {
    const char letter = SequenceLetter(ch, d);
    if (letter || ch == '\r' || ch == '\n')
      AppendSequence(out, ch, letter, d);
    else
      out.push_back(ch);
  }
  return out;
}

std::string ReencodeER7(std::string_view AText, const TVKHL7Delimiters& AFrom,
                        const TVKHL7Delimiters& ATo) {
  // ATo's separators by depth (SeparatorDepth).
  const char to[] = {'\0', ATo.Field, ATo.Repetition, ATo.Component, ATo.Subcomponent};
  std::string out;
  out.reserve(AText.size() + 8);
  // A character of the text: escaped as EncodeEscapes would for ATo.
  const auto appendText = [&](char ch) {
    const char letter = SequenceLetter(ch, ATo);
    if ((letter || ch == '\r' || ch == '\n') && ATo.Escape != '\0')
      AppendSequence(out, ch, letter, ATo);
    else
      out.push_back(ch);
  };
  for (std::size_t i = 0; i < AText.size(); ++i) {
    const char ch = AText[i];
    if (const int depth = SeparatorDepth(ch, AFrom); depth > 0) {
      out.push_back(to[depth] != '\0' ? to[depth] : ch);
      continue;
    }
    if (ch != '\0' && ch == AFrom.Escape) {
      // A sequence ends at the next escape character of its piece; without one the escape
      // character is text, as decoding takes it.
      std::size_t close = i + 1;
      while (close < AText.size() && AText[close] != AFrom.Escape &&
             SeparatorDepth(AText[close], AFrom) == 0)
        ++close;
      if (close < AText.size() && AText[close] == AFrom.Escape) {
        const std::string_view body = AText.substr(i + 1, close - i - 1);
        const char named = body.size() == 1 ? NamedCharacter(body[0], AFrom) : '\0';
        if (named != '\0') {
          // The sequence stands for that character, which stays what it is.
          appendText(named);
          i = close;
          continue;
        }
        // Any other sequence (hexadecimal, formatting, character sets) means the same with the
        // new escape character, while nothing in it is a delimiter of ATo.
        bool clear = ATo.Escape != '\0';
        for (char c : body) clear = clear && !IsDelimiter(c, ATo);
        if (clear) {
          out.push_back(ATo.Escape);
          out.append(body);
          out.push_back(ATo.Escape);
          i = close;
          continue;
        }
      }
    }
    appendText(ch);
  }
  return out;
}

std::string DecodeEscapes(std::string_view AText, const TVKHL7Delimiters& d) {
  std::string out;
  out.reserve(AText.size());
  for (std::size_t i = 0; i < AText.size(); ++i) {
    char ch = AText[i];
    if (ch == d.Escape && i + 2 < AText.size() && AText[i + 2] == d.Escape) {
      if (const char decoded = NamedCharacter(AText[i + 1], d)) {
        out.push_back(decoded);
        i += 2;
        continue;
      }
    }
    out.push_back(ch);
  }
  return out;
}

std::string DecodeReadEscapes(std::string_view AText, const TVKHL7Delimiters& d) {
  std::string out;
  out.reserve(AText.size());
  std::size_t i = 0;
  while (i < AText.size()) {
    const char ch = AText[i];
    const std::size_t close = ch == d.Escape ? AText.find(d.Escape, i + 1) : std::string_view::npos;
    if (close == std::string_view::npos) {
      out.push_back(ch);
      ++i;
      continue;
    }
    const std::string_view body = AText.substr(i + 1, close - i - 1);
    if (body.size() == 1) {
      const char decoded = NamedCharacter(body[0], d);
      if (decoded != '\0') {
        out.push_back(decoded);
        i = close + 1;
        continue;
      }
    }
    bool hex = body.size() >= 3 && body[0] == 'X' && body.size() % 2 == 1;
    for (std::size_t k = 1; hex && k < body.size(); ++k) hex = HexDigit(body[k]) >= 0;
    if (hex) {
      for (std::size_t k = 1; k < body.size(); k += 2)
        out.push_back(static_cast<char>(HexDigit(body[k]) * 16 + HexDigit(body[k + 1])));
    } else {
      out.append(AText.substr(i, close - i + 1)); // kept as it stands
    }
    i = close + 1;
  }
  return out;
}

// Without a message there are no delimiters to go by, so the text is returned unchanged.
std::string EncodeEscapes(std::string_view AText, const TVKHL7Message* AMessage) {
  return AMessage ? EncodeEscapes(AText, AMessage->Delimiters()) : std::string(AText);
}

std::string DecodeEscapes(std::string_view AText, const TVKHL7Message* AMessage) {
  return AMessage ? DecodeEscapes(AText, AMessage->Delimiters()) : std::string(AText);
}

std::string DecodeHexEscapes(std::string_view AText, char AEscape) {
  std::string out;
  out.reserve(AText.size());
  std::size_t i = 0;
  while (i < AText.size()) {
    char ch = AText[i];
    if (ch != AEscape) {
      out.push_back(ch);
      ++i;
      continue;
    }
    // Copied whole so that its closing escape is not taken for an opening one: in "\F\X41\" the
    // tail "\X41\" must not turn into "A".
    if (i + 2 < AText.size() && AText[i + 2] == AEscape) { // a one-letter sequence
      out.append(AText.substr(i, 3));
      i += 3;
      continue;
    }
    // Takes exactly two digits. A longer run such as "\X4142\" does not match and is copied
    // character by character.
    if (i + 4 < AText.size() && AText[i + 1] == 'X' && AText[i + 4] == AEscape) {
      int high = HexDigit(AText[i + 2]);
      int low = HexDigit(AText[i + 3]);
      // Bad digits between well-placed escapes raise an error instead of being kept: "\XG1\"
      // reports '$G1'.
      if (high < 0 || low < 0) {
        std::string digits = "$";
        digits.append(AText.substr(i + 2, 2));
        throw EVKConvertError(FormatText("'%s' is not a valid integer value", {digits}));
      }
      out.push_back(static_cast<char>(high * 16 + low));
      i += 5;
      continue;
    }
    out.push_back(ch);
    ++i;
  }
  return out;
}

} // namespace vk
