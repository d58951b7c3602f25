/*
 * Turns an ER7 message into the acknowledgement that answers it, and an acknowledgement text back
 * into its code, control id and errors. Both ways begin by reading the first line's delimiters,
 * and every later split, join and escape uses those, so an answer is written in the sender's own
 * delimiters. The version in MSH-12 decides how much of MSH-9 is written and which ERR form is
 * used; reading goes by the ERR fields that are filled instead. Split pieces are views of the
 * caller's text and become strings on their way into a result. The only state that changes between
 * calls is the atomic counter behind new control ids.
 */
#include "engine/VKHL7Ack.h"
#include "engine/VKHL7ReadSteps.h"

#include "value/vkErrors.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace vk {

namespace {

// The pieces of AText between separators; one empty piece for an empty text.
std::vector<std::string_view> Split(std::string_view AText, char ASeparator) {
  std::vector<std::string_view> out;
  // A header may define no subcomponent separator; the text then stays one piece instead of being
  // cut at NUL characters.
  if (ASeparator == '\0') return {AText};
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = AText.find(ASeparator, start);
    out.push_back(AText.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// Missing trailing fields and components read as empty, so callers can ask for any position
// without checking the count.
std::string_view Piece(const std::vector<std::string_view>& APieces, std::size_t AIndex) {
  return AIndex < APieces.size() ? APieces[AIndex] : std::string_view();
}

// The lines of an ER7 text that are not empty, split as a read splits them (ForEachLine).
std::vector<std::string_view> Lines(std::string_view AText) {
  std::vector<std::string_view> out;
  ForEachLine(AText, [&](std::string_view ALine) {
    if (!ALine.empty()) out.push_back(ALine);
  });
  return out;
}

// The header of a text with the delimiters it is written with.
struct THeader {
  // Fields and Lines are views of the text given to ReadHeader, which must outlive this header.
  TVKHL7MessageInfo Info;
  TVKHL7Delimiters Delimiters;
  std::vector<std::string_view> Fields; // Fields[n] is MSH-(n+1) for n >= 1
  std::vector<std::string_view> Lines;
  // MSH-n as written.
  std::string_view Field(std::size_t AN) const { return Piece(Fields, AN - 1); }
};

// ReadMessageInfo has to run first: the field separator it finds is what the first line is split
// with. For "MSH|^~\&|APP" the pieces are "MSH", "^~\&" and "APP", so Field(2) is the delimiter
// list and Field(3) is "APP".
THeader ReadHeader(std::string_view AText) {
  THeader header;
  ReadMessageInfo(AText, header.Info);
  header.Delimiters.Field = header.Info.FieldSeparator;
  header.Delimiters.Component = header.Info.ComponentSeparator;
  header.Delimiters.Repetition = header.Info.RepetitionSeparator;
  header.Delimiters.Subcomponent = header.Info.SubcomponentSeparator;
  header.Delimiters.Escape = header.Info.EscapeCharacter;
  header.Lines = Lines(AText);
  header.Fields = Split(header.Lines.at(0), header.Info.FieldSeparator);
  return header;
}

// A value's text as written with the delimiters: escaped, or with the delimiters replaced by
// blanks when MSH-2 names no escape character.
std::string Encode(std::string_view AValue, const TVKHL7Delimiters& ADelimiters) {
  if (ADelimiters.Escape != '\0') return EncodeEscapes(AValue, ADelimiters);
  std::string out(AValue);
  for (char& c : out) {
    // Line breaks are blanked too, since a CR or LF inside a value would end the segment early.
    // Each character is replaced by one blank, so the length stays the same.
    if (c == ADelimiters.Field || c == ADelimiters.Component || c == ADelimiters.Repetition ||
        (ADelimiters.Subcomponent != '\0' && c == ADelimiters.Subcomponent) || c == '\r' ||
        c == '\n')
      c = ' ';
  }
  return out;
}

std::string Decode(std::string_view AValue, const TVKHL7Delimiters& ADelimiters) {
  if (ADelimiters.Escape == '\0') return std::string(AValue);
  return DecodeReadEscapes(AValue, ADelimiters);
}

// True when the version (MSH-12's first component, "2.5.1") is AMajor.AMinor or later.
bool VersionAtLeast(std::string_view AVersion, int AMajor, int AMinor, int APatch = 0) {
  // Parts not given count as 0: "2.3" becomes 2.3.0, which passes a test for 2.3 but not for
  // 2.3.1. An empty version is 0.0.0 and so older than every version asked for.
  int parts[3] = {0, 0, 0};
  int index = 0;
  for (char c : AVersion) {
    if (c >= '0' && c <= '9') {
      parts[index] = parts[index] * 10 + (c - '0');
      // Returning here keeps a long run of digits from overflowing the int.
      if (parts[index] > 1000) return true;
    } else if (c == '.' && index < 2) {
      // The index stops at 2, the last of the three parts; a third dot ends the reading.
      ++index;
    } else {
      break;
    }
  }
  if (parts[0] != AMajor) return parts[0] > AMajor;
  if (parts[1] != AMinor) return parts[1] > AMinor;
  return parts[2] >= APatch;
}

std::string UTCTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
#ifdef _WIN32
  // The Windows function takes its arguments in the opposite order to gmtime_r.
  gmtime_s(&parts, &now);
#else
  gmtime_r(&now, &parts);
#endif
  // Fourteen digits and the closing NUL take 15 of the 16 characters.
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &parts);
  return text;
}

// Zero stands for "unknown" and is written as an empty piece, which ToNumber reads back as 0.
std::string Number(int AValue) { return AValue > 0 ? std::to_string(AValue) : std::string(); }

int ToNumber(std::string_view AText) {
  int value = 0;
  for (char c : AText) {
    // One character that is no digit makes the whole number 0. The limit is tested before
    // multiplying, so the largest result is 1,000,000,009, which still fits an int.
    if (c < '0' || c > '9' || value > 100'000'000) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Joins pieces with a separator, leaving out the empty ones at the end.
std::string Join(std::vector<std::string> APieces, char ASeparator) {
  while (!APieces.empty() && APieces.back().empty()) APieces.pop_back();
  std::string out;
  for (std::size_t i = 0; i < APieces.size(); ++i) {
    // Empty pieces in the middle keep their separators, so later positions hold: "PID", "2", "",
    // "", "3" gives PID^2^^^3, while "PID", "2", "", "" gives PID^2.
    if (i > 0) out += ASeparator;
    out += APieces[i];
  }
  return out;
}

std::string ErrSegment(const TVKHL7AckError& AError, const THeader& AHeader, bool AFrom25) {
  const TVKHL7Delimiters& d = AHeader.Delimiters;
  const std::string words =
      AError.CodeText.empty() ? AckErrorCodeText(AError.Code) : AError.CodeText;
  std::vector<std::string> fields{"ERR"};
  if (!AFrom25) {
    // ERR-1: segment ^ sequence ^ field ^ code, the code with its words where the message has
    // a subcomponent separator; the diagnostic stands for the words when given.
    std::vector<std::string> code{Encode(AError.Code, d)};
    if (d.Subcomponent != '\0') {
      code.push_back(Encode(AError.Diagnostic.empty() ? words : AError.Diagnostic, d));
      code.push_back("HL70357");
    }
    fields.push_back(Join({Encode(AError.Segment, d), Number(AError.Sequence), Number(AError.Field),
                           Join(code, d.Subcomponent)},
                          d.Component));
  } else {
    fields.emplace_back(); // ERR-1, kept for older readers only
    // Without a segment id the whole location stays empty, even if a sequence or field is set. The
    // empty fourth piece keeps the component in fifth place, where ReadAck looks for it.
    fields.push_back(AError.Segment.empty()
                         ? std::string()
                         : Join({Encode(AError.Segment, d), Number(AError.Sequence),
                                 Number(AError.Field), "", Number(AError.Component)},
                                d.Component));
    fields.push_back(Join({Encode(AError.Code, d), Encode(words, d), "HL70357"}, d.Component));
    fields.push_back(Encode(AError.Severity, d));
    fields.emplace_back(); // ERR-5 application error code
    fields.emplace_back(); // ERR-6 application error parameter
    fields.push_back(Encode(AError.Diagnostic, d));
  }
  return Join(fields, d.Field);
}

} // namespace

// Codes are compared as exact text. For an unknown code the result is empty, and ERR-3 then keeps
// the gap, as in 999^^HL70357.
std::string AckErrorCodeText(std::string_view ACode) {
  static const std::pair<std::string_view, std::string_view> kWords[] = {
      {"0", "Message accepted"},
      {"100", "Segment sequence error"},
      {"101", "Required field missing"},
      {"102", "Data type error"},
      {"103", "Table value not found"},
      {"104", "Value too long"},
      {"200", "Unsupported message type"},
      {"201", "Unsupported event code"},
      {"202", "Unsupported processing id"},
      {"203", "Unsupported version id"},
      {"204", "Unknown key identifier"},
      {"205", "Duplicate key identifier"},
      {"206", "Application record locked"},
      {"207", "Application internal error"},
  };
  for (const auto& [code, words] : kWords)
    if (code == ACode) return std::string(words);
  return {};
}

TVKHL7AckError AckErrorForFinding(const TVKHL7Finding& AFinding) {
  TVKHL7AckError error;
  error.Segment = AFinding.Segment;
  error.Sequence = AFinding.LineNumber;
  // A missing required item gets code 100 like a misplaced segment; only its severity E sets it
  // apart from the warnings.
  error.Code = AFinding.Kind == TVKHL7FindingKind::BeyondDefinition ? "102" : "100";
  error.Severity = AFinding.Kind == TVKHL7FindingKind::RequiredMissing ? "E" : "W";
  error.Diagnostic = AFinding.ToString();
  return error;
}

bool IsEnhancedMode(std::string_view AMessage) {
  const THeader header = ReadHeader(AMessage);
  return !header.Field(15).empty() || !header.Field(16).empty();
}

std::string BuildAck(std::string_view AMessage, const TVKHL7AckOptions& AOptions) {
  const THeader header = ReadHeader(AMessage);
  const TVKHL7Delimiters& d = header.Delimiters;
  // The same test as IsEnhancedMode, on the header already read; the two must agree, as this one
  // picks the MSA-1 code family.
  const bool enhanced = !header.Field(15).empty() || !header.Field(16).empty();
  // The vector from Split is a temporary, but the piece taken from it views AMessage and stays
  // valid.
  const std::string_view version = Piece(Split(header.Field(12), d.Component), 0);
  const std::string_view trigger = Piece(Split(header.Field(9), d.Component), 1);

  // MSH-9: "ACK" alone before 2.3, with the trigger event from 2.3, and the structure from 2.3.1.
  std::string type = "ACK";
  // For ADT^A01 this gives ACK in 2.2, ACK^A01 in 2.3 and ACK^A01^ACK in 2.4. A message without a
  // trigger event gets plain ACK in any version.
  if (!trigger.empty() && VersionAtLeast(version, 2, 3)) {
    type += d.Component;
    type += trigger;
    if (VersionAtLeast(version, 2, 3, 1)) type += std::string(1, d.Component) + "ACK";
  }
  // Fields taken from the message are already escaped with the same delimiters and are copied as
  // written; only values from the options go through Encode. The position in this list fixes the
  // field number, so the empty entries must stay.
  std::vector<std::string> msh{
      "MSH", std::string(header.Field(2)), std::string(header.Field(5)),
      std::string(header.Field(6)), std::string(header.Field(3)), std::string(header.Field(4)),
      Encode(AOptions.Timestamp.empty() ? UTCTimestamp() : AOptions.Timestamp, d), "", type,
      Encode(AOptions.ControlID.empty() ? NewControlID() : AOptions.ControlID, d),
      std::string(header.Field(11)), std::string(header.Field(12)), "", "",
      // An acknowledgement asks for none in return.
      enhanced ? "NE" : "", enhanced ? "NE" : "", "",
      std::string(header.Field(18)), // the character set the message was written in
  };
  std::string out = Join(msh, d.Field); // MSH-1, the separator, stands between "MSH" and MSH-2

  // The columns follow the order of TVKHL7AckCode, whose value is the index.
  static const char* const kCodes[2][3] = {{"AA", "AE", "AR"}, {"CA", "CE", "CR"}};
  out += '\r';
  out += Join({"MSA", kCodes[enhanced ? 1 : 0][static_cast<int>(AOptions.Code)],
               std::string(header.Field(10)), Encode(AOptions.Text, d)},
              d.Field);
  out += '\r';
  const bool from25 = VersionAtLeast(version, 2, 5);
  for (const TVKHL7AckError& error : AOptions.Errors)
    out += ErrSegment(error, header, from25) + '\r';
  return out;
}

TVKHL7Ack ReadAck(std::string_view AText) {
  const THeader header = ReadHeader(AText);
  const TVKHL7Delimiters& d = header.Delimiters;
  TVKHL7Ack ack;
  bool sawMSA = false;
  // ERR segments count wherever they stand, even before MSA, so the check for a missing MSA has to
  // wait until the loop ends.
  for (std::string_view line : header.Lines) {
    const std::vector<std::string_view> fields = Split(line, d.Field);
    // Split returns at least one piece, so fields[0] exists. Only the first MSA is used.
    if (fields[0] == "MSA" && !sawMSA) {
      sawMSA = true;
      ack.MSALine = std::string(line);
      ack.Code = std::string(Piece(fields, 1));
      ack.ControlID = Decode(Piece(fields, 2), d);
      ack.Text = Decode(Piece(fields, 3), d);
    } else if (fields[0] == "ERR") {
      // A filled ERR-2 or ERR-3 gives one error for the segment, and its ERR-1 is then ignored.
      // Otherwise each repetition of ERR-1 that holds anything gives an error of its own.
      if (!Piece(fields, 2).empty() || !Piece(fields, 3).empty()) {
        TVKHL7AckError error;
        const std::vector<std::string_view> where = Split(Piece(fields, 2), d.Component);
        error.Segment = Decode(Piece(where, 0), d);
        error.Sequence = ToNumber(Piece(where, 1));
        error.Field = ToNumber(Piece(where, 2));
        error.Component = ToNumber(Piece(where, 4));
        const std::vector<std::string_view> code = Split(Piece(fields, 3), d.Component);
        // This replaces the default 207, so a code left out reads as empty.
        error.Code = Decode(Piece(code, 0), d);
        error.CodeText = Decode(Piece(code, 1), d);
        error.Severity = Decode(Piece(fields, 4), d);
        error.Diagnostic = Decode(Piece(fields, 7), d);
        ack.Errors.push_back(std::move(error));
        continue;
      }
      for (std::string_view item : Split(Piece(fields, 1), d.Repetition)) {
        if (item.find_first_not_of(std::string{d.Component, d.Subcomponent}) == item.npos)
          continue; // an empty repetition names nothing
        TVKHL7AckError error;
        const std::vector<std::string_view> parts = Split(item, d.Component);
        error.Segment = Decode(Piece(parts, 0), d);
        error.Sequence = ToNumber(Piece(parts, 1));
        error.Field = ToNumber(Piece(parts, 2));
        const std::vector<std::string_view> code = Split(Piece(parts, 3), d.Subcomponent);
        error.Code = Decode(Piece(code, 0), d);
        // BuildAck puts the diagnostic here in place of the words when there is one, so in this
        // form it comes back as CodeText.
        error.CodeText = Decode(Piece(code, 1), d);
        error.Severity.clear(); // ERR-1 has no severity
        ack.Errors.push_back(std::move(error));
      }
    }
  }
  if (!sawMSA) throw EVKError("acknowledgement without MSA segment");
  return ack;
}

std::string NewControlID() {
  static std::atomic<unsigned> counter{0};
  char suffix[8];
  // The atomic step gives threads calling at once different numbers. The remainder keeps the
  // suffix at six digits, so an id is 20 characters long and the counter starts again after a
  // million ids.
  std::snprintf(suffix, sizeof suffix, "%06u", counter.fetch_add(1) % 1'000'000u);
  return UTCTimestamp() + suffix;
}

} // namespace vk
