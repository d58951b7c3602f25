// Steps the ER7 readers share: splitting a text into pieces, reaching a child by position as the
// create walk does, and keeping the text of fields of varying type.
#pragma once

#include "engine/VKHL7Message.h"

#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace vk {

struct TVKHL7ItemInfo;

// Calls AFn(index, piece) for each piece of AText between separators; an empty last piece is
// not visited and an empty text visits nothing. A separator '\0' (none) does not split.
template <class Fn> void ForEachPiece(std::string_view AText, char ASeparator, Fn&& AFn) {
  if (ASeparator == '\0') {
    if (!AText.empty()) AFn(0, AText);
    return;
  }
  int index = 0;
  const char* const end = AText.data() + AText.size();
  const char* start = AText.data();
  while (start < end) {
    // Most pieces are short: a loop finds their end sooner than a call; long ones use memchr.
    const char* hit = start;
    const char* const near = end - start > 32 ? start + 32 : end;
    while (hit < near && *hit != ASeparator) ++hit;
    if (hit == near && near != end) {
      const void* found = std::memchr(near, ASeparator, std::size_t(end - near));
      hit = found ? static_cast<const char*>(found) : end;
    }
    if (hit == end) {
      AFn(index, std::string_view(start, std::size_t(end - start)));
      return;
    }
    AFn(index++, std::string_view(start, std::size_t(hit - start)));
    start = hit + 1;
  }
}

// Where the first line of AText ends: its first CR or LF, else the text's size. Two memchr
// scans, the second only up to the first CR (find_first_of would test every byte against both).
inline std::size_t FirstLineEnd(std::string_view AText) {
  if (AText.empty()) return 0; // memchr wants a valid pointer, which an empty view may lack
  const void* cr = std::memchr(AText.data(), '\r', AText.size());
  const std::size_t limit =
      cr ? std::size_t(static_cast<const char*>(cr) - AText.data()) : AText.size();
  const void* lf = std::memchr(AText.data(), '\n', limit);
  return lf ? std::size_t(static_cast<const char*>(lf) - AText.data()) : limit;
}

// Calls AFn(line) for each line of AText: lines end with CR, CR LF or LF; an empty last line
// (after the last line end) is not visited.
template <class Fn> void ForEachLine(std::string_view AText, Fn&& AFn) {
  const char* const begin = AText.data();
  const char* const end = begin + AText.size();
  // The next CR and the next LF, each found with memchr and looked for again once passed.
  auto next = [end](const char* AFrom, char ACh) {
    const void* hit = AFrom < end ? std::memchr(AFrom, ACh, std::size_t(end - AFrom)) : nullptr;
    return hit ? static_cast<const char*>(hit) : end;
  };
  const char* cr = next(begin, '\r');
  const char* lf = next(begin, '\n');
  const char* start = begin;
  while (start < end) {
    if (cr < start) cr = next(start, '\r');
    if (lf < start) lf = next(start, '\n');
    const char* stop = cr < lf ? cr : lf;
    AFn(std::string_view(start, std::size_t(stop - start)));
    if (stop == end) return;
    start = stop + 1;
    if (*stop == '\r' && start < end && *start == '\n') ++start;
  }
}

// The segment id of ALine: its text up to the first field separator. A plain loop: ids are a few
// characters, shorter than a call to memchr.
inline std::string_view SegmentIdOf(std::string_view ALine, char AFieldSeparator) {
  std::size_t n = 0;
  while (n < ALine.size() && ALine[n] != AFieldSeparator) ++n;
  return ALine.substr(0, n);
}

// Whether a line read from a text carries anything: blank lines between segments do not, nor
// does a line that names no segment and holds separators alone ("||", "|^||^"), whose fields
// are all empty. A read passes over such lines.
inline bool LineHoldsContent(std::string_view ALine, const TVKHL7Delimiters& ADelimiters) {
  if (ALine.empty()) return false;
  if (ALine[0] != ADelimiters.Field) return true;
  const char separators[] = {ADelimiters.Field, ADelimiters.Component, ADelimiters.Repetition,
                             ADelimiters.Subcomponent};
  return ALine.find_first_not_of(std::string_view(separators, 4)) != std::string_view::npos;
}

// The create walk's step "position(repetition + 1)" on a typed object: a repeating child yields
// the asked element or one new element appended at its end, and a typed object gets its
// children built on first entry. Null beyond the object's children.
// AChildren false leaves a new element without children (an empty repetition needs none; they
// are built on first access).
TVKValue* CreateStep(TVKObject& ANode, int APosition, int ARepetition, bool AChildren = true);

// The child node for an item whose definition is already resolved (or known to be missing): a
// list for a repeating item, else the node of its definition, linked to AMessage; from the arena
// in use.
[[nodiscard]] std::unique_ptr<TVKValue> CreateItemNode(const TVKHL7ItemInfo& AItem,
                                                       TVKHL7Message* AMessage);
// The child ANode, built from its definition, makes for its item at AIndex on first access
// (TVKHL7Object::CreateDeferredValue), from the arena in use; null for a node without a
// definition, an index beyond its items, or an item of varying type.
[[nodiscard]] std::unique_ptr<TVKValue> ItemChildOf(const TVKHL7Object& ANode, int AIndex);

// The element ARepetition of the child at APosition (a new one at the end of a repeating child),
// without children: a segment placed by a read gets them when its line is split. Null beyond
// the object's children.
TVKValue* NewElementOf(TVKObject& ANode, int APosition, int ARepetition);

// A pair named by a 1-based position ("1", "2", ...), for content beyond a definition. Small
// positions borrow their name from a table that lives as long as the process.
[[nodiscard]] std::unique_ptr<TVKPair> PositionPair(int APosition,
                                                    std::unique_ptr<TVKValue> AValue);
// Appends position pairs without value until AObject has ACount pairs.
void PadPairs(TVKObject& AObject, int ACount);

// A further step below AParent: the walk only goes on inside a typed object and otherwise ends
// at AParent itself.
TVKValue* CreateSubStep(TVKValue* AParent, int APosition);

// The list the child at AIndex of AOwner holds once it has repeated more often than its
// definition allows: the child when it is a list already, else a new list that takes the value
// read so far as its first element. The new list's element type is the value's definition, else
// the type AOwner's definition gives the item (a primitive value keeps no definition of its own).
// Null when AOwner has no child at AIndex.
TVKArray* RepeatingList(TVKObject& AOwner, int AIndex);

// A field whose type varies has no node to read into (or, after an unknown OBX-2, a verbatim
// value): it keeps the field's ER7 text verbatim instead of losing it. A repeating one keeps one
// verbatim element per repetition. Returns whether the field was taken care of so.
bool KeepVerbatim(TVKHL7Object& ASegment, int APosition, std::string_view APiece,
                  const TVKHL7Delimiters& ADelimiters);

// The data type code an OBX-2 field's ER7 text names: its text up to the first repetition,
// component or subcomponent separator. OBX-2 is a single code; what may follow it (trailing empty
// separators, which a write drops, or other components) does not change the type OBX-5 is read
// as, so a message written and read again reads its OBX-5 the same way.
std::string_view ObservationTypeCode(std::string_view APiece, const TVKHL7Delimiters& ADelimiters);

// The text an ER7 read took its segments' lines from, shared by the segments not split yet. It
// outlives the message when a caller keeps such a segment: Message is then null, and the segment
// is split into values bound to Orphanage, a message of the same delimiters made for them.
struct TVKHL7ReadSource {
  std::size_t Links = 0; // the TVKHL7SourceLink objects that hold it
  std::string Text;
  TVKHL7Delimiters Delimiters;
  TVKHL7Message* Message = nullptr;
  std::unique_ptr<TVKHL7Message> Orphanage;
};

// The item of AGroup, a group whose items are all segments, that a line with segment id AId
// goes to after the line placed at item ACurrent (-1: none yet): ACurrent itself when it repeats
// and takes the id, else the first item after it that does; -1 for none. The group made of
// held lines (TVKHL7GroupLines) places them so.
int GroupLineItem(TVKHL7Definition& AGroup, int ACurrent, std::string_view AId);

// The segment of ADefinition kept as ALine, line ALineNumber of ASource's text: bound to the
// message that read the text while it lives (what holds the line may outlive it, taken out), and
// made in its arena. Null when ADefinition makes no segment.
std::unique_ptr<TVKHL7Segment> SegmentOfLine(TVKHL7Definition* ADefinition,
                                             const TVKHL7SourceLink& ASource,
                                             std::string_view ALine, int ALineNumber);

// Calls AFn(line, line number) for each line of AGroup that holds content, in text order.
template <class Fn> void ForEachGroupLine(const TVKHL7GroupLines& AGroup, Fn&& AFn) {
  const TVKHL7Delimiters& delimiters = AGroup.Source()->Delimiters;
  int number = AGroup.FirstLineNumber();
  ForEachLine(AGroup.Text(), [&](std::string_view ALine) {
    if (LineHoldsContent(ALine, delimiters)) AFn(ALine, number);
    ++number;
  });
}

// Calls AFn(line, line number, item) for each line of AGroup that holds content, in text order,
// with the index of the item of AGroup's definition the group made of the lines places it at
// (GroupLineItem), -1 for a line that no item takes. AGroup has a definition.
template <class Fn> void ForEachGroupLineItem(const TVKHL7GroupLines& AGroup, Fn&& AFn) {
  TVKHL7Definition& definition = *AGroup.Definition();
  const char field = AGroup.Source()->Delimiters.Field;
  int current = -1;
  ForEachGroupLine(AGroup, [&](std::string_view ALine, int ANumber) {
    const int item = GroupLineItem(definition, current, ALine.substr(0, ALine.find(field)));
    if (item >= 0) current = item;
    AFn(ALine, ANumber, item);
  });
}

// Splits the line a segment kept (see TVKHL7Segment::SetPendingLine) into its fields, as the
// tolerant read reads a line; what the line holds beyond the definitions becomes findings of the
// message.
// AKeepFields leaves the fields to be read when first reached; else every field is read now.
void SplitSegmentLine(TVKHL7Segment& ASegment, TVKHL7ReadSource& ASource, std::string_view ALine,
                      int ALineNumber, bool AKeepFields = true);
// Reads the text of fields that a split left pending (1-based position, text) into their
// pairs' values, just created.
void ReadSegmentFields(TVKHL7Segment& ASegment, TVKHL7ReadSource& ASource,
                       std::span<const std::pair<int, std::string_view>> AFields, int ALineNumber);

// The limits of the read in progress on this thread and where it stands. A reader opens one for
// each read; the steps the readers share find it through ActiveReadGuard().
class TVKHL7ReadGuard {
public:
  explicit TVKHL7ReadGuard(const TVKHL7ReadLimits& ALimits);
  ~TVKHL7ReadGuard();
  TVKHL7ReadGuard(const TVKHL7ReadGuard&) = delete;
  TVKHL7ReadGuard& operator=(const TVKHL7ReadGuard&) = delete;

  const TVKHL7ReadLimits& Limits() const { return FLimits; }
  void CheckInput(std::size_t ASize) const;
  // ACount: the number of segments (lines) read so far, this one included.
  void CheckSegments(int ACount) const;
  // ACount: the number of repetitions of the current field so far, this one included.
  // (These two run for every piece a split reads: the tests are inline, the errors not.)
  void CheckRepetitions(int ACount) const {
    if (ACount > FLimits.MaxRepetitions) FailRepetitions();
  }
  void CheckElements() const {
    if (ElementsExceeded()) FailElements();
  }
  // Whether CheckElements would raise.
  bool ElementsExceeded() const {
    return HL7NodesCreated() - FStart + FPending > FLimits.MaxElements;
  }
  // Counts ACount elements that segments kept as lines will make when split, as if made now.
  void AddPendingElements(std::size_t ACount) { FPending += ACount; }
  // ADepth: the nesting reached, AWhat: what nests ("group", "XML element").
  void CheckDepth(int ADepth, std::string_view AWhat) const;
  [[noreturn]] void Fail(const std::string& AWhat) const;
  [[noreturn]] void FailRepetitions() const;
  [[noreturn]] void FailElements() const;
  // Runs AFn, giving an error it raises the place of the read (unless it has one).
  template <class Fn> void Located(Fn&& AFn) const {
    try {
      AFn();
    } catch (const EVKHL7ReadError&) {
      throw;
    } catch (const EVKError& e) {
      throw EVKHL7ReadError(e.what(), Where);
    }
  }

  TVKHL7ReadWhere Where;

private:
  TVKHL7ReadLimits FLimits;
  std::size_t FStart;
  std::size_t FPending = 0;
  TVKHL7ReadGuard* FPrevious;
};

// The guard of the read in progress on this thread, or null.
TVKHL7ReadGuard* ActiveReadGuard() noexcept;

// Builds the children of a typed object that has none yet.
inline void EnsureChildren(TVKTypedObject& AObject) {
  if (AObject.Count() == 0 && AObject.GetTypeObject())
    AObject.ImplementType(AObject.GetTypeObject());
}

} // namespace vk
