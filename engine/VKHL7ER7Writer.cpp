// Writing a message tree as ER7 text. Trailing empty repetitions, components, subcomponents and
// fields are dropped; empty ones in the middle keep their separators. A segment read from text
// whose values say what its line said is written as the line, its trailing empty pieces with it,
// whether or not it was split. Writing only reads the tree: pairs are peeked at, so it creates
// no deferred values (such a value is empty and contributes nothing), and the header's MSH-1 and
// MSH-2 come from the message's delimiters.
#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Message.h"
#include "engine/VKHL7ReadSteps.h"
#include "engine/VKHL7Walk.h"

#include <algorithm>

namespace vk {
namespace {

// Removes every copy of `ch` at the end of `out`, but nothing before `floor` (the start of the
// piece being built), so a piece never eats into text written before it.
void StripTrailing(std::string& out, std::size_t floor, char ch) {
  while (out.size() > floor && out.back() == ch) out.pop_back();
}

// Appends a primitive value's text escaped with the message's delimiters. A stored text with no
// character to escape is appended as it is, which is what decoding and encoding it would give.
void AppendPrimitive(const TVKValue* v, const TVKHL7Message& msg, std::string& out) {
  const TVKHL7Delimiters& d = msg.Delimiters();
  if (auto* hl7 = AsHL7Value(v)) {
    // Text kept as read is already ER7 for this message's delimiters.
    if (hl7->IsVerbatimER7() || (hl7->HoldsReadText() && hl7->GetMessage() == &msg)) {
      out += hl7->GetStoredText();
      return;
    }
    if ((!hl7->GetMessage() || hl7->GetMessage() == &msg) &&
        !NeedsEscaping(hl7->GetStoredText(), d)) {
      out += hl7->GetStoredText();
      return;
    }
  } else if (auto* text = AsStringValue(v)) {
    if (!NeedsEscaping(text->GetStoredText(), d)) {
      out += text->GetStoredText();
      return;
    }
  }
  out += EncodeEscapes(v->GetAsString(), d);
}

// The number of AObject's pairs up to its last one that is not deferred: children never made
// at the end write nothing but separators, which the writer strips again. Pairs of pending
// content hold text and count.
int CountToWrite(const TVKObject& AObject, int AFloor = 0) {
  int count = AObject.Count();
  while (count > AFloor) {
    const TVKPair* last = AObject.RawPair(count - 1);
    if (!last->IsDeferred() || last->IsPendingContent()) break;
    --count;
  }
  return count;
}

// Nothing nests below a subcomponent in ER7: a node there is written as its first value.
const TVKValue* FirstValue(const TVKValue* AValue) {
  while (auto* object = AsObject(AValue)) {
    if (object->Count() == 0) return nullptr;
    AValue = object->PeekPair(0)->GetValue();
  }
  return AValue;
}

// Whether text read from ASource is ER7 of AMsg's delimiters as it stands.
bool ReadWithSameDelimiters(const TVKHL7ReadSource* ASource, const TVKHL7Message& AMsg) {
  return ASource && SameEncodingCharacters(ASource->Delimiters, AMsg.Delimiters());
}

// The segment whose text from its read (its line, or the fields nothing reached yet) may be
// written as it is, its delimiters being still the message's; null for any other node, such as
// one that a walk hands over in a segment's place without being a segment.
const TVKHL7Segment* SegmentAsRead(const TVKHL7Object& ASegment, const TVKHL7Message& AMsg) {
  if (!IsHL7SegmentValue(&ASegment)) return nullptr;
  const auto& segment = static_cast<const TVKHL7Segment&>(ASegment);
  return ReadWithSameDelimiters(segment.PendingSource(), AMsg) ? &segment : nullptr;
}

// The line of a segment nothing looked inside that is written as it came; empty otherwise.
std::string_view UntouchedLine(const TVKHL7Object& ASegment, const TVKHL7Message& AMsg) {
  const TVKHL7Segment* segment = SegmentAsRead(ASegment, AMsg);
  return segment ? segment->PendingLine() : std::string_view();
}

// Whether ALine, a segment's line as read, is AWritten (the segment written from its values) but
// for empty pieces at the end of pieces: the trailing empty fields, repetitions, components and
// subcomponents that the writer drops. Such a line reads back to the values AWritten does. In
// AWritten's place the line holds, before each separator, only separators deeper than it (the
// empty pieces of the piece that separator ends), and at its end only separators. The first
// AExact characters (a header's name and encoding characters, whose separators are text) must
// be the same.
bool SameButTrailingEmptyPieces(std::string_view ALine, std::string_view AWritten,
                                const TVKHL7Delimiters& ADelimiters, std::size_t AExact) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    const auto [lineAt, writtenAt] =
        std::mismatch(ALine.begin() + i, ALine.end(), AWritten.begin() + j, AWritten.end());
    i = std::size_t(lineAt - ALine.begin());
    j = std::size_t(writtenAt - AWritten.begin());
    if (i < AExact) return false;
    if (j == AWritten.size()) {
      for (; i < ALine.size(); ++i)
        if (SeparatorDepth(ALine[i], ADelimiters) == 0) return false;
      return true;
    }
    const int depth = SeparatorDepth(AWritten[j], ADelimiters);
    if (depth == 0) return false;
    const std::size_t from = i;
    while (i < ALine.size() && SeparatorDepth(ALine[i], ADelimiters) > depth) ++i;
    if (i == from || i == ALine.size() || ALine[i] != AWritten[j]) return false;
  }
}

// Where the characters of a header's line that must match exactly end: its name, MSH-1 and
// MSH-2 (or FHS's, BHS's), the encoding characters. 0 for a segment of any other name.
std::size_t HeaderTextEnd(std::string_view AName, std::string_view ALine, char AFieldSeparator) {
  if (!HoldsSeparatorsAsText(AName)) return 0;
  return std::min(ALine.size(), ALine.find(AFieldSeparator, AName.size() + 1));
}

class TER7Writer : public TVKHL7ConstGroupVisitor {
public:
  TER7Writer(const TVKHL7Message& AMsg, std::string& AOut) : FMsg(AMsg), FOut(AOut) {}

  void OnSegment(const TVKHL7Object& ASegment) override {
    if (const std::string_view line = UntouchedLine(ASegment, FMsg); !line.empty()) {
      AddToRun(line);
      return;
    }
    Flush();
    SegmentToHL7(ASegment, FMsg, FOut);
  }
  bool OnSegmentLine(const TVKHL7SegmentLine& ALine) override {
    if (ALine.Line().empty() || !ReadWithSameDelimiters(ALine.Source().get(), FMsg)) return false;
    AddToRun(ALine.Line());
    return true;
  }
  bool OnGroupLines(std::string_view, const TVKHL7GroupLines& ALines) override {
    if (!ReadWithSameDelimiters(ALines.Source().get(), FMsg)) return false;
    ForEachGroupLine(ALines, [&](std::string_view ALine, int) { AddToRun(ALine); });
    return true;
  }
  bool OnGroupBegin(std::string_view, const TVKHL7Object&) override { return true; }
  void OnGroupEnd(std::string_view) override {}

  // Appends the run not appended yet; the caller's last step after the walk.
  void Flush() {
    if (FRun.empty()) return;
    FOut += FRun;
    FOut += FMsg.Delimiters().Segment;
    FRun = {};
  }

private:
  // Untouched lines that followed each other in the text read, one segment separator apart,
  // go out as one run: most of a message read and passed on is written in a few appends.
  void AddToRun(std::string_view ALine) {
    // A view's next byte is in its text (or that string's terminating null): the comparison
    // reads nothing outside the text.
    if (!FRun.empty() && ALine.data() == FRun.data() + FRun.size() + 1 &&
        FRun.data()[FRun.size()] == FMsg.Delimiters().Segment) {
      FRun = std::string_view(FRun.data(), FRun.size() + 1 + ALine.size());
      return;
    }
    Flush();
    FRun = ALine;
  }

  const TVKHL7Message& FMsg;
  std::string& FOut;
  std::string_view FRun; // untouched lines not appended yet
};

} // namespace

void FieldToHL7(const TVKValue* AValue, const TVKHL7Message& AMsg, std::string& AOut) {
  if (!AValue) return;
  const TVKHL7Delimiters& d = AMsg.Delimiters();
  if (auto* composite = AsObject(AValue)) {
    const std::size_t start = AOut.size();
    const int count = CountToWrite(*composite);
    for (int i = 0; i < count; ++i) {
      ComponentToHL7(composite->PeekPair(i)->GetValue(), AMsg, AOut); // null while deferred
      AOut += d.Component;
    }
    if (count > 0) StripTrailing(AOut, start, d.Component);
    return;
  }
  if (IsPrimitiveValue(AValue) && !AValue->IsNull()) AppendPrimitive(AValue, AMsg, AOut);
}

void ComponentToHL7(const TVKValue* AValue, const TVKHL7Message& AMsg, std::string& AOut) {
  if (auto* sub = AsObject(AValue)) {
    const std::size_t start = AOut.size();
    const int count = CountToWrite(*sub);
    for (int j = 0; j < count; ++j) {
      const TVKValue* child = FirstValue(sub->PeekPair(j)->GetValue());
      if (IsPrimitiveValue(child) && !child->IsNull()) AppendPrimitive(child, AMsg, AOut);
      AOut += AMsg.Delimiters().Subcomponent;
    }
    if (count > 0) StripTrailing(AOut, start, AMsg.Delimiters().Subcomponent);
  } else if (IsPrimitiveValue(AValue) && !AValue->IsNull()) {
    AppendPrimitive(AValue, AMsg, AOut);
  }
}

void SegmentToHL7(const TVKHL7Object& ASegment, const TVKHL7Message& AMsg, std::string& AOut) {
  const TVKHL7Segment* segment = SegmentAsRead(ASegment, AMsg);
  if (segment && !segment->IsSplit()) {
    // Nothing looked inside: the line is written as it came, byte for byte.
    AOut += segment->PendingLine();
    AOut += AMsg.Delimiters().Segment;
    return;
  }
  const bool isHeader = AMsg.IsHeaderSegment(ASegment);
  const bool encodingFromDelimiters = isHeader && HeaderFieldFromDelimiters(ASegment, 1);
  if (ASegment.IsNull() && !encodingFromDelimiters &&
      !(isHeader && HeaderFieldFromDelimiters(ASegment, 0)))
    return;
  const TVKHL7Delimiters& d = AMsg.Delimiters();
  const std::size_t start = AOut.size();
  std::string scratch;
  const std::string_view name = SegmentName(ASegment, scratch);
  const bool isMSH = name == "MSH";
  AOut += name;
  AOut += d.Field;
  // Never below MSH-2: MSH-1 and MSH-2 may be written from the delimiters though their pairs
  // were never made.
  const int count = CountToWrite(ASegment, 2);
  for (int i = 0; i < count; ++i) {
    if (i == 0 && isMSH) continue; // MSH-1 is the separator that follows the name
    if (segment && ASegment.RawPair(i)->IsPendingContent()) {
      // Fields nothing reached: as they came, a run of them at once.
      int next = i + 1;
      AOut += segment->PendingFieldsText(i, next);
      AOut += d.Field;
      i = next - 1;
      continue;
    }
    const TVKValue* field = ASegment.PeekPair(i)->GetValue();
    if (i == 1 && encodingFromDelimiters) {
      AOut += AMsg.EncodingCharactersText();
    } else if (i == 1 && isMSH && IsPrimitiveValue(field)) {
      if (!field->IsNull()) AOut += field->GetAsString(); // the encoding characters as they are
    } else if (const TVKArray* list = AsArray(field)) {
      const std::size_t fieldStart = AOut.size();
      for (int j = 0; j < list->Count(); ++j) {
        FieldToHL7(list->PeekItem(j), AMsg, AOut);
        AOut += d.Repetition;
      }
      StripTrailing(AOut, fieldStart, d.Repetition);
    } else {
      FieldToHL7(field, AMsg, AOut);
    }
    AOut += d.Field;
  }
  StripTrailing(AOut, start, d.Field);
  if (const std::string_view line = segment ? segment->ReadLine() : std::string_view();
      !line.empty()) {
    // A segment whose values still say what its line said goes out as the line, the empty
    // pieces the writer drops included: reading values changes nothing that is written.
    const std::string_view written = std::string_view(AOut).substr(start);
    if (line != written &&
        SameButTrailingEmptyPieces(line, written, d, HeaderTextEnd(name, line, d.Field))) {
      AOut.resize(start);
      AOut += line;
    }
  }
  AOut += d.Segment;
}

void GroupToHL7(const TVKHL7Object& AGroup, const TVKHL7Message& AMsg, std::string& AOut) {
  TER7Writer writer(AMsg, AOut);
  WalkGroup(AGroup, writer);
  writer.Flush();
}

std::string TVKHL7Message::GetAsHL7() const {
  std::string out;
  if (FReadSource) out.reserve(FReadSource->Text.size() + 64); // about the text read, as a rule
  GroupToHL7(*this, *this, out);
  return out;
}

} // namespace vk
