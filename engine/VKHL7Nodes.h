// The node classes of every HL7 tree: composites (messages, groups, segments, fields, composite
// data types), primitive values that keep their text escaped for their message, and repeating
// lists that create their own elements. Also the escape encoding of values.
#pragma once

#include "value/vkObject.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vk {

class TVKHL7Definition;
class TVKHL7Message;
class TVKHL7Value;
struct TVKHL7ReadSource;

// The six characters an ER7 text is written with.
struct TVKHL7Delimiters {
  char Segment = '\r';
  char Field = '|';
  char Component = '^';
  char Repetition = '~';
  char Subcomponent = '&';
  char Escape = '\\';
};

// Whether ER7 text of one set of delimiters is ER7 of the other as it stands: the same
// separators within a line and escape character (the segment separator only ends lines).
inline bool SameEncodingCharacters(const TVKHL7Delimiters& a, const TVKHL7Delimiters& b) {
  return a.Field == b.Field && a.Component == b.Component && a.Repetition == b.Repetition &&
         a.Subcomponent == b.Subcomponent && a.Escape == b.Escape;
}

// The depth at which AChar separates pieces of ER7 text of ADelimiters: 1 fields, 2 repetitions,
// 3 components, 4 subcomponents; 0 for a character that separates nothing (NUL too: the
// subcomponent separator of three encoding characters).
inline int SeparatorDepth(char AChar, const TVKHL7Delimiters& ADelimiters) {
  if (AChar == '\0') return 0;
  if (AChar == ADelimiters.Field) return 1;
  if (AChar == ADelimiters.Repetition) return 2;
  if (AChar == ADelimiters.Component) return 3;
  if (AChar == ADelimiters.Subcomponent) return 4;
  return 0;
}

// Whether a segment of this name holds separators as text in its first two fields, where others
// hold values: MSH-1 and MSH-2, and those of FHS and BHS.
inline bool HoldsSeparatorsAsText(std::string_view ASegmentName) {
  return ASegmentName == "MSH" || ASegmentName == "FHS" || ASegmentName == "BHS";
}

// The number of HL7 nodes and child slots created on this thread so far; a read compares it
// before and after to bound what it creates (see TVKHL7ReadLimits::MaxElements).
// (In the header: every node's constructor counts itself.)
namespace detail {
constinit inline thread_local std::size_t tHL7NodesCreated = 0;
} // namespace detail
inline std::size_t HL7NodesCreated() noexcept { return detail::tHL7NodesCreated; }
inline void NoteHL7NodesCreated(std::size_t ACount) noexcept { detail::tHL7NodesCreated += ACount; }

// The number of edits made to the values of definition items (TVKHL7Value::MarkAsItemField) in
// this process. A definition compares it with the count it last read its items at, so that an
// item edited after it was added (renamed, its max changed) is built as it stands now.
namespace detail {
constinit inline std::atomic<std::uint64_t> gDefinitionItemEdits{0};
} // namespace detail
inline std::uint64_t DefinitionItemEdits() noexcept {
  return detail::gDefinitionItemEdits.load(std::memory_order_relaxed);
}

// The HL7 class a node belongs to, kept in the value's layer kind so that hot paths can test a
// node's class without a dynamic_cast. A class derived outside the library reports the kind of
// the library class it derives from. Objects come last: every kind from Object on is a
// TVKHL7Object.
enum class TVKHL7Kind : uint8_t {
  None, // not an HL7 node
  Value,
  Array,
  Definition,
  SegmentLine, // a segment's line held in its group's place for the segment (TVKHL7SegmentLine)
  GroupLines,  // a group repetition's lines held in its list (TVKHL7GroupLines)
  Object,
  Field,
  Segment,
  Group,
  Message,
};

inline TVKHL7Kind HL7KindOf(const TVKValue* v) {
  return v ? static_cast<TVKHL7Kind>(v->GetLayerKind()) : TVKHL7Kind::None;
}

// Where a segment that its group's structure has no place for stood in the text it was read
// from: after AfterRepetitions elements of the group's item at AfterItem (-1: before the first
// item). Order ranks such segments of one group in the order they were read.
struct TVKHL7Placement {
  int32_t AfterItem = -1;
  int32_t AfterRepetitions = 0;
  uint32_t Order = 0;
};

// The common base of HL7 composite nodes.
class TVKTypedComposite : public TVKTypedObject {
protected:
  void SetHL7Kind(TVKHL7Kind AKind) { SetLayerKind(static_cast<uint8_t>(AKind)); }
};

class TVKHL7Object : public TVKTypedComposite {
public:
  TVKHL7Object() {
    SetHL7Kind(TVKHL7Kind::Object);
    NoteHL7NodesCreated(1);
  }
  // Binds the node to the registry's definition (AName, AVersion, AVendor) and builds its
  // children; without such a definition the node stays empty.
  TVKHL7Object(std::string_view AName, std::string_view AVersion, std::string_view AVendor);

  // Sets the definition the node is built from; every "." is removed from the version.
  void SetTypeInfo(std::string_view AName, std::string_view AVersion, std::string_view AVendor);
  std::string_view GetTypeName() const;
  std::string_view GetTypeVersion() const;
  std::string_view GetTypeVendor() const;

  TVKHL7Message* GetMessage() const { return FMessage; }
  void SetMessage(TVKHL7Message* AMessage) { FMessage = AMessage; }
  // The version of the node's definition (empty without one).
  std::string GetVersion() const;
  void SetVersion(std::string_view AValue);

  void Init() override;
  void ImplementType(TVKType* AType) override;
  // Every item of the definition has its child in place, named as the item, required ones hold
  // a value, and every composite child is valid itself.
  bool IsValid() override;
  // Multi-line listing of the pairs, one per line.
  std::string GetAsString() const override;

  // Path accessors. Reads use the read walk and create nothing; SetString, SetRawValue,
  // SetInteger, GetHL7Object and GetHL7Value use the create walk; SetObject, SetHL7Object,
  // SetHL7Value and SetArray replace through the path and hand back what they did not store.
  // GetString, SetString and GetObject also take HL7 paths ("PID-5-1", "OBX(2).5"; see
  // VKHL7Paths.h and docs/paths.md); the other accessors take name paths only.
  //
  // GetString: the value's text, "" when the path names nothing. For an HL7 path, an element
  // that is not a single value gives its ER7 text (ElementText); for a name path, a composite
  // gives its listing (GetAsString). Never throws for a path.
  std::string GetString(std::string_view AName) override;
  // Stores the text at the path, creating what the path needs. A name path that finds no place
  // adds a plain pair named by the whole path to this node (a write that reaches nothing in the
  // tree); an HL7 path that finds no place stores nothing. For an HL7 path, an element that is
  // not a single value takes the text as ER7 (SetElementText).
  void SetString(std::string_view AName, std::string_view AValue) override;
  std::string GetRawValue(std::string_view AName) { return GetString(AName); }
  void SetRawValue(std::string_view AName, std::string_view AValue);
  // The value read as a number; 0 when the path names nothing. Raises EVKConvertError for a
  // text that is not a 32-bit number.
  int64_t GetInteger(std::string_view AName) override;
  void SetInteger(std::string_view AName, int64_t AValue) override;
  // The node at the path (a list whole at the last step of a name path), null when none.
  TVKValue* GetObject(std::string_view AName) override;
  [[nodiscard]] std::unique_ptr<TVKValue> SetObject(std::string_view AName,
                                                    std::unique_ptr<TVKValue> AValue) override;
  TVKHL7Object* GetHL7Object(std::string_view AName);
  [[nodiscard]] std::unique_ptr<TVKValue> SetHL7Object(std::string_view AName,
                                                       std::unique_ptr<TVKHL7Object> AValue);
  TVKHL7Value* GetHL7Value(std::string_view AName);
  [[nodiscard]] std::unique_ptr<TVKValue> SetHL7Value(std::string_view AName,
                                                      std::unique_ptr<TVKHL7Value> AValue);
  // Number of elements when the element at AName is a list, -1 otherwise.
  int GetArrayLen(std::string_view AName) const;
  bool GetIsArray(std::string_view AName) const;

protected:
  [[nodiscard]] std::unique_ptr<TVKValue> CreateDeferredValue(int AIndex) const override;

  // Where a segment kept out of structure stood (TVKHL7Segment::Placement); null for others.
  const TVKHL7Placement* OutOfStructurePlacement() const {
    return FRare && FRare->HasPlacement ? &FRare->Placement : nullptr;
  }
  void SetOutOfStructurePlacement(const TVKHL7Placement& APlacement);

private:
  // What few nodes hold, kept apart so that the others spend one word on it: the definition names
  // of a node constructed by name, the placement of a segment kept out of structure.
  struct TRareState {
    std::string Name, Version, Vendor;
    TVKHL7Placement Placement;
    bool HasPlacement = false;
  };
  TRareState& Rare();
  std::unique_ptr<TRareState> FRare;
  TVKHL7Message* FMessage = nullptr;
};

class TVKHL7Field : public TVKHL7Object {
public:
  TVKHL7Field() { SetHL7Kind(TVKHL7Kind::Field); }
};

// A counted link to the text a read keeps (TVKHL7ReadSource), held by the message that read it
// and by each segment that keeps a line of it, so that the text lives as long as any of them.
// The count is a plain one: a message and what was read from it are used by one thread at a
// time, and the library by one thread (docs/threads.md); a read links every segment it places,
// which an atomic count would make a locked instruction each, twice.
class TVKHL7SourceLink {
public:
  TVKHL7SourceLink() = default;
  // A new, empty source with this link its only one.
  [[nodiscard]] static TVKHL7SourceLink MakeNew();
  TVKHL7SourceLink(const TVKHL7SourceLink& AOther) noexcept;
  TVKHL7SourceLink(TVKHL7SourceLink&& AOther) noexcept : FSource(AOther.FSource) {
    AOther.FSource = nullptr;
  }
  TVKHL7SourceLink& operator=(TVKHL7SourceLink AOther) noexcept {
    std::swap(FSource, AOther.FSource);
    return *this;
  }
  ~TVKHL7SourceLink() { reset(); }

  // Drops the link; the source goes with its last one.
  void reset() noexcept;
  TVKHL7ReadSource* get() const noexcept { return FSource; }
  TVKHL7ReadSource* operator->() const noexcept { return FSource; }
  TVKHL7ReadSource& operator*() const noexcept { return *FSource; }
  explicit operator bool() const noexcept { return FSource != nullptr; }

private:
  TVKHL7ReadSource* FSource = nullptr;
};

// Lines of a read held in the place of a node not made yet, as a stand-in (vtrStandIn): the node
// of Definition is made from them when something reaches that place. They are a view into the
// read's text, which Source keeps, from the start of the first line (line FirstLineNumber) to
// the end of the last.
class TVKHL7HeldLines : public TVKValue {
public:
  // Whether ALines are short enough to be held (under 4 GB).
  static bool Fit(std::string_view ALines) { return ALines.size() < UINT32_MAX; }

  TVKHL7Definition* Definition() const { return FDefinition; }
  const TVKHL7SourceLink& Source() const { return FSource; }
  std::string_view Text() const { return {FText, FLength}; }
  int FirstLineNumber() const { return FFirstLineNumber; }

protected:
  TVKHL7HeldLines(TVKHL7Kind AKind, TVKHL7Definition* ADefinition, const TVKHL7SourceLink& ASource);
  // Holds AText (which Fit), whose first line is line AFirstLineNumber.
  void Hold(std::string_view AText, int AFirstLineNumber);

private:
  TVKHL7Definition* FDefinition;
  TVKHL7SourceLink FSource;
  const char* FText = nullptr;
  uint32_t FLength = 0;
  int32_t FFirstLineNumber = 0;
};

// A segment's line that nothing has reached yet, held where the segment would be: by the pair of
// its group, as the pair's pending content (TVKPair::IsPendingContent), or by its list in the
// element's place. The first look there makes the segment of the line's definition, which keeps
// the line as a segment read from it does. Until then the line costs half of a segment node, and
// the ER7 writer writes it as it stood (TVKHL7GroupVisitorOf::OnSegmentLine) without a node made.
class TVKHL7SegmentLine : public TVKHL7HeldLines {
public:
  // ALine: line ALineNumber of ASource's text, shorter than 4 GB (Fit).
  TVKHL7SegmentLine(TVKHL7Definition* ADefinition, const TVKHL7SourceLink& ASource,
                    std::string_view ALine, int ALineNumber);
  std::string_view Line() const { return Text(); }
  int LineNumber() const { return FirstLineNumber(); }
};

inline const TVKHL7SegmentLine* AsSegmentLine(const TVKValue* v) {
  return HL7KindOf(v) == TVKHL7Kind::SegmentLine ? static_cast<const TVKHL7SegmentLine*>(v)
                                                 : nullptr;
}

// The lines of a repetition of a group whose items are all segments, held by its list in the
// repetition's place until something reaches it: the first look makes the group and places the
// lines in it as the read placed them, each in a segment that keeps it (not split yet). Between
// the lines the text held has only lines without content, which the read passed over too
// (LineHoldsContent). The ER7 writer writes the lines as they stood
// (TVKHL7GroupVisitorOf::OnGroupLines).
class TVKHL7GroupLines : public TVKHL7HeldLines {
public:
  TVKHL7GroupLines(TVKHL7Definition* AGroup, const TVKHL7SourceLink& ASource);

  // Adds ALine, line ALineNumber of the source's text, which follows the lines held; false (and
  // nothing added) when the lines would reach 4 GB.
  [[nodiscard]] bool Add(std::string_view ALine, int ALineNumber);
};

inline const TVKHL7GroupLines* AsGroupLines(const TVKValue* v) {
  return HL7KindOf(v) == TVKHL7Kind::GroupLines ? static_cast<const TVKHL7GroupLines*>(v) : nullptr;
}
inline TVKHL7GroupLines* AsGroupLines(TVKValue* v) {
  return HL7KindOf(v) == TVKHL7Kind::GroupLines ? static_cast<TVKHL7GroupLines*>(v) : nullptr;
}

class TVKHL7Segment : public TVKHL7Object {
public:
  TVKHL7Segment() { SetHL7Kind(TVKHL7Kind::Segment); }

  // A segment kept out of structure: read from a line that no item of its group could take.
  // Such segments live in a list named by their segment id after the group's own items and are
  // written back where they stood.
  bool IsOutOfStructure() const { return OutOfStructurePlacement() != nullptr; }
  const TVKHL7Placement* Placement() const { return OutOfStructurePlacement(); }
  void SetPlacement(const TVKHL7Placement& APlacement) { SetOutOfStructurePlacement(APlacement); }

  // A segment read from a line of text is never null, even when the line held nothing but its
  // name: the sender sent it, so it is written back.
  void MarkPresent() { FFlags |= kPresentFlag; }
  bool IsNull() const override { return !(FFlags & kPresentFlag) && TVKHL7Object::IsNull(); }

  // A segment read from a text (ER7, or an XML segment element as the ER7 line it stands for)
  // keeps its line, a view into the text its message read, until something looks at its
  // fields; it is split into fields then (a path, an accessor, a walk, the XML writer), each
  // read into its values when first reached. Until then the ER7 writer writes the line as it
  // stood, while the message's delimiters are those it was read with.
  bool IsSplit() const { return !PairsPending(); }
  // The line as read while the segment is not split (empty once it is), and what it was read
  // from while the segment keeps that line (null for a segment not read from text).
  std::string_view PendingLine() const { return IsSplit() ? std::string_view() : Line(); }
  const TVKHL7ReadSource* PendingSource() const { return FSource.get(); }
  // The line the segment was read from, split or not: the ER7 writer writes it in place of a
  // split segment whose values still say what it says (empty for a segment not read from text).
  std::string_view ReadLine() const { return FSource ? Line() : std::string_view(); }
  // Keeps ALine (line ALineNumber of ASource's text) to be split on first access.
  void SetPendingLine(const TVKHL7SourceLink& ASource, std::string_view ALine, int ALineNumber);
  // Split, the segment keeps each field's text until something looks at that field: its pair
  // is of pending content (TVKPair::IsPendingContent), its text this one until then.
  std::string_view PendingFieldText(int AIndex) const;
  // The text of the run of fields from AIndex on (pending content, as PendingFieldText) that the
  // segment still keeps, with the field separators between them as the line holds them; ANext
  // becomes the index after the run. Empty, and ANext AIndex + 1, when AIndex keeps no text.
  std::string_view PendingFieldsText(int AIndex, int& ANext) const;
  // Makes the pair at AIndex one of pending content, read from AText (a field of the line the
  // segment was split from) when first reached. False when the segment cannot keep it (a line
  // of 4 GB or more): the caller reads it now.
  [[nodiscard]] bool KeepFieldText(int AIndex, std::string_view AText);
  // Splits the segment and reads every field it still keeps as text, in one go (what walking
  // every value would do field by field). Like the split, it changes no value the segment stands
  // for, so it may be called on a const segment.
  void ReadPendingFields() const;

protected:
  void MakePendingPairs() override;
  void FillPendingContent(int AIndex) override;

private:
  // Where the text of each field kept after the split starts in FLine, plus one (0: none kept);
  // element 0 holds the number of fields. A field's text ends at the next field separator, so
  // four bytes stand for it, from the message's arena, where a view would take sixteen.
  struct TFieldStartsRelease {
    void operator()(uint32_t* AStarts) const noexcept;
  };
  using TFieldStarts = std::unique_ptr<uint32_t[], TFieldStartsRelease>;
  // The text kept of the field at AIndex, no longer kept.
  std::string_view TakePendingFieldText(int AIndex);

  // The line kept, a view into FSource's text.
  std::string_view Line() const { return {FLineText, FLineLength}; }
  void SetLine(std::string_view ALine);

  // Flags in the value's spare bits: the segment was read from a line; the split reads every
  // field at once (ReadPendingFields).
  static constexpr uint8_t kPresentFlag = 0x01;
  static constexpr uint8_t kReadFieldsNowFlag = 0x02;

  // Holds the text the line views, which the segment keeps for as long as it lives: until the
  // split it is the segment, after it the fields FFieldStarts keeps are read from it, and the
  // writer compares the segment's values with it.
  TVKHL7SourceLink FSource;
  TFieldStarts FFieldStarts;
  const char* FLineText = nullptr;
  uint32_t FLineLength = 0;
  int32_t FLineNumber = 0;
};

// The name a segment is written with: its definition's, else the name it was constructed with
// (a segment the registry does not know). A view of the node or of AScratch.
std::string_view SegmentName(const TVKHL7Object& ASegment, std::string& AScratch);

enum class TVKHL7ValueType : uint8_t { vtString, vtInteger };

// A primitive value. Bound to a message, it stores its text escaped with the message's
// delimiters and returns it unescaped; without a message it keeps the text as it is.
class TVKHL7Value : public TVKValueString {
public:
  explicit TVKHL7Value(TVKHL7ValueType AValueType = TVKHL7ValueType::vtString)
      : TVKValueString(std::string()) {
    SetLayerKind(static_cast<uint8_t>(TVKHL7Kind::Value));
    NoteHL7NodesCreated(1);
    if (AValueType == TVKHL7ValueType::vtInteger) FFlags |= kIntegerKindFlag;
  }
  explicit TVKHL7Value(int32_t AValue);

  std::string GetAsString() const override;
  void SetAsString(std::string_view AValue) override;
  // The text read as a signed 32-bit number; raises EVKConvertError for any other text.
  int64_t GetAsInteger() const override;
  // Stores the decimal text of the number without escaping.
  void SetAsInteger(int64_t AValue) override;

  std::string GetValue() const { return GetAsString(); }
  void SetValue(std::string_view AValue) { SetAsString(AValue); }
  TVKHL7ValueType GetHL7ValueType() const;
  TVKHL7Message* GetMessage() const { return FMessage; }
  void SetMessage(TVKHL7Message* AMessage) { FMessage = AMessage; }

  // A value that holds the ER7 text of a whole field verbatim (an observation value whose type
  // the registry does not know): it is read and written back exactly as it stood.
  bool IsVerbatimER7() const { return (FFlags & kVerbatimFlag) != 0; }
  void SetVerbatimER7(std::string_view AText);

  // Stores a piece of ER7 text exactly as read with AMessage's delimiters, escape sequences and
  // all, and binds the value to AMessage. The text is written back unchanged. It may hold more
  // than the definition has room for (components in a primitive field, subcomponents in a
  // primitive component); the value itself is then its first piece, as with a primitive that
  // ends the text there. Reading decodes every escape sequence, hexadecimal ones included.
  void SetReadText(std::string_view AText, TVKHL7Message* AMessage);
  bool HoldsReadText() const { return (FFlags & kReadTextFlag) != 0; }

  // The text stored for a message whose delimiters change from AFrom to ATo: it is stored as it
  // would have been with ATo (ReencodeER7), read text and verbatim ER7 staying what they are.
  void ReencodeText(const TVKHL7Delimiters& AFrom, const TVKHL7Delimiters& ATo);

  // Marks the value as one of a definition item's (name, type name, ...): each later change of
  // it counts in DefinitionItemEdits().
  void MarkAsItemField();

private:
  // Flags in the value's spare bits: an integer value; the text is ER7 kept verbatim, or read
  // text (escaped as read); the value is one of a definition item's.
  static constexpr uint8_t kIntegerKindFlag = 1;
  static constexpr uint8_t kVerbatimFlag = 2;
  static constexpr uint8_t kReadTextFlag = 4;
  static constexpr uint8_t kTextFlags = kVerbatimFlag | kReadTextFlag;
  static constexpr uint8_t kItemFieldFlag = 8;

  void NoteChange() const {
    if (FFlags & kItemFieldFlag) NoteItemFieldChange();
  }
  static void NoteItemFieldChange() noexcept;

  TVKHL7Message* FMessage = nullptr;
};

// A repeating element: its type is the element definition, its elements are created on demand.
class TVKHL7Array : public TVKTypedArray {
public:
  TVKHL7Array() {
    SetLayerKind(static_cast<uint8_t>(TVKHL7Kind::Array));
    NoteHL7NodesCreated(1);
  }
  [[nodiscard]] std::unique_ptr<TVKValue> CreateItem() override;

protected:
  [[nodiscard]] std::unique_ptr<TVKValue> CreateDeferredItem() const override;
  // A segment's line kept in an element's place (TVKHL7SegmentLine) becomes the segment of the
  // line's definition, which keeps the line.
  [[nodiscard]] std::unique_ptr<TVKValue>
  MakeFromStandIn(std::unique_ptr<TVKValue> AStandIn) const override;
};

inline bool IsHL7ObjectValue(const TVKValue* v) { return HL7KindOf(v) >= TVKHL7Kind::Object; }
inline bool IsHL7SegmentValue(const TVKValue* v) { return HL7KindOf(v) == TVKHL7Kind::Segment; }
inline bool IsHL7GroupValue(const TVKValue* v) {
  return HL7KindOf(v) == TVKHL7Kind::Group || HL7KindOf(v) == TVKHL7Kind::Message;
}
inline TVKHL7Object* AsHL7Object(TVKValue* v) {
  return IsHL7ObjectValue(v) ? static_cast<TVKHL7Object*>(v) : nullptr;
}
inline TVKHL7Value* AsHL7Value(TVKValue* v) {
  return HL7KindOf(v) == TVKHL7Kind::Value ? static_cast<TVKHL7Value*>(v) : nullptr;
}
inline const TVKHL7Object* AsHL7Object(const TVKValue* v) {
  return IsHL7ObjectValue(v) ? static_cast<const TVKHL7Object*>(v) : nullptr;
}
inline const TVKHL7Value* AsHL7Value(const TVKValue* v) {
  return HL7KindOf(v) == TVKHL7Kind::Value ? static_cast<const TVKHL7Value*>(v) : nullptr;
}

// Escape sequences: escape character, field, repetition, component and subcomponent separators
// become ESC E ESC, ESC F ESC, ESC R ESC, ESC S ESC and ESC T ESC; a carriage return or line feed,
// which would end the segment, becomes ESC X0D ESC or ESC X0A ESC. Without a message the text is
// returned unchanged.
std::string EncodeEscapes(std::string_view AText, const TVKHL7Message* AMessage);
std::string DecodeEscapes(std::string_view AText, const TVKHL7Message* AMessage);
std::string EncodeEscapes(std::string_view AText, const TVKHL7Delimiters& ADelimiters);
std::string DecodeEscapes(std::string_view AText, const TVKHL7Delimiters& ADelimiters);
// Replaces every ESC X hh ESC (exactly two hexadecimal digits) by the character of that code;
// raises EVKConvertError "'$hh' is not a valid integer value" for other characters after X.
std::string DecodeHexEscapes(std::string_view AText, char AEscape);
// Decodes a value's text as read from ER7: the five one-letter sequences and hexadecimal ones
// ("\X0D0A\" gives CR LF). Any other sequence (formatting such as "\.br\" or "\H\", character
// set changes, or a malformed one) is kept as it stands.
std::string DecodeReadEscapes(std::string_view AText, const TVKHL7Delimiters& ADelimiters);
// ER7 text of AFrom's delimiters as ER7 of ATo's: separators become those of the same level,
// characters that are delimiters of ATo are escaped, the one-letter sequences of AFrom give the
// characters they stand for (escaped again where ATo needs it), and other sequences keep their
// body with ATo's escape character. Reading the result with ATo gives what reading AText with
// AFrom gave.
std::string ReencodeER7(std::string_view AText, const TVKHL7Delimiters& AFrom,
                        const TVKHL7Delimiters& ATo);
// True when the text holds a character that escaping would change.
bool NeedsEscaping(std::string_view AText, const TVKHL7Delimiters& ADelimiters);

// NeedsEscaping for the many texts of one set of delimiters: the characters escaping changes as
// a set of bits, one test a character where NeedsEscaping makes seven.
class TVKHL7EscapeTest {
public:
  explicit TVKHL7EscapeTest(const TVKHL7Delimiters& ADelimiters) : FDelimiters(ADelimiters) {
    for (char ch : {ADelimiters.Escape, ADelimiters.Field, ADelimiters.Repetition,
                    ADelimiters.Component, ADelimiters.Subcomponent, '\r', '\n'})
      FBits[uint8_t(ch) >> 6] |= uint64_t(1) << (uint8_t(ch) & 63);
  }
  const TVKHL7Delimiters& Delimiters() const { return FDelimiters; }
  bool Needs(std::string_view AText) const {
    for (char ch : AText)
      if ((FBits[uint8_t(ch) >> 6] >> (uint8_t(ch) & 63)) & 1) return true;
    return false;
  }

private:
  TVKHL7Delimiters FDelimiters;
  uint64_t FBits[4] = {};
};

} // namespace vk
