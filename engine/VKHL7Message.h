// The message root: a group that knows its structure, type, trigger event and version, holds the
// delimiters its values escape with, and reads and writes its ER7 text.
#pragma once

#include "engine/VKHL7Nodes.h"
#include "engine/VKXMLDocument.h"
#include "value/vkErrors.h"

#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vk {

class TVKHL7Message;

// Called by the XML reader for every node before it reads it: AXMLNodeName is the node's name,
// ANodeName the name it is read under (the handler may change it), and setting AIgnore skips the
// node with everything below it.
using TOnXMLGetNodeName = std::function<void(std::string_view AXMLNodeName, const TVKXMLNode& ANode,
                                             std::string& ANodeName, bool& AIgnore)>;

// A line of ER7 text that the last read did not place in the message.
struct TVKHL7UnreadLine {
  int LineNumber = 0; // 1-based
  std::string Text;
};

// Something a read accepted that a strict read would have refused.
enum class TVKHL7FindingKind : uint8_t {
  OutOfStructure,   // a segment the structure has no place for, kept where it stood
  RequiredMissing,  // a required segment or group the text does not have
  BeyondDefinition, // fields, components, subcomponents or repetitions the definition lacks
};

struct TVKHL7Finding;
// A finding of a segment's split, with the field it was found in, which orders it within its
// line.
using TVKHL7SplitFinding = std::pair<int, TVKHL7Finding>;

struct TVKHL7Finding {
  int LineNumber = 0;  // 1-based line of the text (for XML: the segment's position in the text)
  std::string Segment; // the segment id of that line, or the missing item's name
  TVKHL7FindingKind Kind = TVKHL7FindingKind::OutOfStructure;
  std::string Text; // what was found, in words
  // "line 3: ZPI: segment not in the structure, kept where it stands"
  std::string ToString() const;
};

// How a message reads text. A tolerant read (the default) places every line where the
// structure would take it if the required items before it were present, keeps lines the
// structure has no place for as segments of their own where they stood, keeps content beyond
// the definitions, and lists all of that in Findings(). A strict read stops at the first line it
// cannot place and drops content beyond the definitions, as the reader always did.
enum class TVKHL7ReadMode : uint8_t { Tolerant, Strict };

// Bounds on what one read of a message may take, so that no text, however made, can exhaust
// the memory or the stack of the process. Beyond one a read raises EVKHL7ReadError naming the
// limit and where it was hit. Limits are checked when the text is read, never later when a
// segment kept as its line is split. The defaults read real traffic (a 50 MB base64 OBX-5, a
// message of 100,000 OBX) and keep a read of a 1 MB text, split whole, under about 100 MB.
struct TVKHL7ReadLimits {
  std::size_t MaxInputBytes = std::size_t(128) << 20; // of the text read
  int MaxSegments = 250'000;   // lines of an ER7 text, segment elements of an XML one
  int MaxRepetitions = 10'000; // of one field
  // Nodes (values, composites, lists) and child slots one read creates, and for each segment
  // an ER7 read keeps as its line, the separators of the line (a split makes a few nodes per
  // piece at most): a node costs 50 to 100 bytes, a slot 24.
  std::size_t MaxElements = 4'000'000;
  int MaxDepth = 64; // nesting of groups in a structure, of elements in an XML text
};

// Where a read failed; 0 or empty where that does not apply.
struct TVKHL7ReadWhere {
  int Line = 0; // 1-based line (segment) number
  std::string Segment;
  int Field = 0;       // 1-based field position
  long Offset = -1;    // byte offset of the line (or the text) in the text read, -1 when unknown
  std::string Element; // the XML element, for XML reads
  // "line 3 (segment PID, field 7, byte offset 120)"; empty when nothing is known.
  std::string ToString() const;
};

// A read failed: a limit was exceeded, or an error raised while reading a line. what() is
// "<what failed> at <where>".
class EVKHL7ReadError : public EVKError {
public:
  EVKHL7ReadError(const std::string& AWhat, TVKHL7ReadWhere AWhere);
  const std::string& What() const { return FWhat; }
  const TVKHL7ReadWhere& Where() const { return FWhere; }

private:
  std::string FWhat;
  TVKHL7ReadWhere FWhere;
};

class TVKHL7Group : public TVKHL7Object {
public:
  TVKHL7Group() { SetHL7Kind(TVKHL7Kind::Group); }

  // Matches the lines from AIndex on against the items of this group's definition, reading each
  // matched line into its segment and advancing AIndex past it. Returns false when a required
  // item could not be matched. Lines it cannot place are left for the caller.
  // ADepth is the nesting of this group; beyond the message's MaxDepth the read raises.
  bool Locate(const std::vector<std::string_view>& ASegments, int& AIndex, TVKHL7Message& AMsg,
              int ADepth = 0);

protected:
  // A pair that holds a segment's line (TVKHL7SegmentLine) gets the segment of the line's
  // definition, which keeps the line.
  [[nodiscard]] std::unique_ptr<TVKValue> CreateDeferredValue(int AIndex) const override;
};

// The header facts of an ER7 text's first line.
// The encoding characters are MSH-2 as written: component, repetition, escape and subcomponent
// separators in that order. A shorter MSH-2 leaves the missing ones '\0' (none): "^~&" has no
// subcomponent separator and "&" as its escape character. Characters after the fourth (the
// truncation character of later versions) are kept in EncodingCharacters only.
struct TVKHL7MessageInfo {
  char FieldSeparator = '\0';
  char ComponentSeparator = '\0';
  char RepetitionSeparator = '\0';
  char SubcomponentSeparator = '\0';
  char EscapeCharacter = '\0';
  std::string EncodingCharacters;
  std::string ProcessingID;
  std::string MessageControlID;
  std::string MessageType; // MSH-9 as a whole, e.g. "ADT^A01"
  std::string Version;     // MSH-12 as written, e.g. "2.4"
};

// Reads the header facts of AText into AInfo. Raises EVKError for a text of 10 characters or
// fewer, one that does not start with "MSH", or a first line too short to hold the field
// separator and two encoding characters; AInfo is unchanged then.
void ReadMessageInfo(std::string_view AText, TVKHL7MessageInfo& AInfo);
// The check of a careful reader on what ReadMessageInfo read, which itself reads any MSH-2 of
// two characters or more: raises EVKError unless MSH-2 is three to five distinct characters,
// none of them the field separator or a control character. Three are the component, repetition
// and escape characters without subcomponent separator; a fifth (a truncation character) is
// kept and not used.
void CheckEncodingCharacters(const TVKHL7MessageInfo& AInfo);

class TVKHL7Message : public TVKHL7Group {
public:
  // A message without structure: default delimiters, no definition, no children.
  TVKHL7Message();
  // A message of the registered structure, with its first-level items and a default header (read
  // on the first look at the tree, so that a message made to read a text never builds one).
  // Raises "Message Information can not be loaded. ..." when the registry lacks the structure.
  TVKHL7Message(std::string_view AName, std::string_view AVersion, std::string_view AVendor = {});
  ~TVKHL7Message() override;

  // A message of a structure the registry does not hold (a structure a sender made up, or none
  // named): reading keeps every segment in order, each built from its definition for AVersion
  // where the registry has one.
  [[nodiscard]] static std::unique_ptr<TVKHL7Message>
  Generic(std::string_view AName, std::string_view AVersion, std::string_view AVendor = {});

  void Init() override;
  // The arena the message's nodes come from while it reads or builds them.
  TVKArena* Arena() { return &FArena; }
  // Counts the times the tree was released and built anew (a tolerant read of ER7 or XML does
  // so). Typed views compare it with the count at their making, to refuse use after a new read
  // instead of reaching released nodes; it lives as long as the message.
  const uint32_t* TreeGeneration() const noexcept { return &FTreeGeneration; }
  virtual std::string MessageType() const { return FMessageType; }
  virtual std::string TriggerEvent() const { return FTriggerEvent; }

  const TVKHL7Delimiters& Delimiters() const { return FDelimiters; }
  char GetSegmentSeparator() const { return FDelimiters.Segment; }
  void SetSegmentSeparator(char AValue) { FDelimiters.Segment = AValue; }
  // Changing a separator or the escape character re-encodes every value of the tree, which keeps
  // its text escaped for the message: each value stays what it was, and is written with the new
  // delimiters (SetDelimiters). The segment separator only ends lines.
  char GetFieldSeparator() const { return FDelimiters.Field; }
  void SetFieldSeparator(char AValue) { SetDelimiter(&TVKHL7Delimiters::Field, AValue); }
  char GetComponentSeparator() const { return FDelimiters.Component; }
  void SetComponentSeparator(char AValue) { SetDelimiter(&TVKHL7Delimiters::Component, AValue); }
  char GetRepetitionSeparator() const { return FDelimiters.Repetition; }
  void SetRepetitionSeparator(char AValue) { SetDelimiter(&TVKHL7Delimiters::Repetition, AValue); }
  char GetSubcomponentSeparator() const { return FDelimiters.Subcomponent; }
  void SetSubcomponentSeparator(char AValue) {
    SetDelimiter(&TVKHL7Delimiters::Subcomponent, AValue);
  }
  char GetEscapeCharacter() const { return FDelimiters.Escape; }
  void SetEscapeCharacter(char AValue) { SetDelimiter(&TVKHL7Delimiters::Escape, AValue); }
  // Sets every delimiter at once: a default header not read yet is read first (with its own),
  // every segment still held as its line is split (SplitSegments), and the text of every value
  // bound to the message is stored as it would have been with ADelimiters (ReencodeER7), but for
  // MSH-1 and MSH-2 (and those of FHS and BHS), which hold separators as text.
  void SetDelimiters(const TVKHL7Delimiters& ADelimiters);

  // The version of the last ER7 text read (MSH-12 without dots).
  std::string GetVersion() const { return FVersion; }
  void SetVersion(std::string_view AValue) { FVersion = AValue; }

  // The ER7 text. MSH-1 and MSH-2 of the header segment are written from the delimiters, as
  // StoreHeaderSeparators would store them; writing changes nothing in the tree.
  std::string GetAsHL7() const;
  // Reads ER7 text into the message's structure. Segments may end with CR, CR LF or LF.
  void SetAsHL7(std::string_view AText);
  // The ER7 text, as GetAsHL7.
  std::string GetAsString() const override { return GetAsHL7(); }
  void SetAsString(std::string_view AValue) override { SetAsHL7(AValue); }

  // The message as HL7 XML in the namespace "urn:hl7-org:v2xml", MSH.1 and MSH.2 written as
  // GetAsHL7 writes them. Writing changes nothing in the tree.
  std::string GetAsXML() const;
  // Reads HL7 XML into the message's structure (see VKHL7XMLReader.cpp for the rules). Raises
  // EVKError for malformed XML, a missing root, segments or MSH, and an MSH.2 that is not four
  // characters, before anything in the message changes.
  void SetAsXML(std::string_view AText);
  const TOnXMLGetNodeName& GetOnXMLGetNodeName() const { return FOnXMLGetNodeName; }
  void SetOnXMLGetNodeName(TOnXMLGetNodeName AHandler) { FOnXMLGetNodeName = std::move(AHandler); }

  // The bounds every read of this message keeps to (see TVKHL7ReadLimits).
  const TVKHL7ReadLimits& GetReadLimits() const { return FReadLimits; }
  void SetReadLimits(const TVKHL7ReadLimits& ALimits) { FReadLimits = ALimits; }

  TVKHL7ReadMode GetReadMode() const { return FReadMode; }
  void SetReadMode(TVKHL7ReadMode AMode) { FReadMode = AMode; }
  // The lines of the last ER7 text read that a strict read could not place, in order (a tolerant
  // read places every line).
  const std::vector<TVKHL7UnreadLine>& UnreadLines() const {
    ReadPendingHeader();
    return FUnreadLines;
  }
  // What the last tolerant read accepted that a strict one would have refused, in text order.
  // Content beyond the definitions is found when a segment is split: this splits every segment
  // not split yet first (SplitSegments).
  const std::vector<TVKHL7Finding>& Findings() const;
  void AddFinding(TVKHL7Finding AFinding) { FFindings.push_back(std::move(AFinding)); }
  // Splits every segment that still holds its line as read (see TVKHL7Segment::IsSplit), as a
  // walk over every value would, and reads a default header not read yet. Reads and writes split
  // the segments they reach on their own; this does it for all at once (before timing, or before
  // giving the message to another thread: see docs/threads.md).
  void SplitSegments() const;

  void LoadFromFile(const std::string& AFileName);
  void LoadFromStream(std::istream& AStream);
  void SaveToFile(const std::string& AFileName) const;
  void SaveToStream(std::ostream& AStream) const;

  // "MSH|^~\&|||||<now>||<type>^<event>||P|<dotted version>"
  std::string GetDefaultHeader() const;

  // The segment the message keeps its header in: the element of its first-level MSH item, null
  // when it has none or none was created. Looking creates nothing but the segment of a header
  // still kept as its line.
  const TVKHL7Object* HeaderSegment() const;
  // Whether ASegment is that segment; looking creates nothing.
  bool IsHeaderSegment(const TVKHL7Object& ASegment) const;
  // MSH-2 as written: the encoding characters last read while they still name the delimiters
  // (three, or five with a truncation character), else the four delimiters.
  std::string EncodingCharactersText() const;
  // Stores the field separator into MSH-1 and the encoding characters into MSH-2 of the tree,
  // so that reading them gives what writing writes.
  void StoreHeaderSeparators();

protected:
  // Reads the default header the constructor left for the first look at the tree.
  void MakePendingPairs() override;
  // What reads state kept beside the tree (findings, unread lines) or fills the tree it has (a
  // strict read) looks at the tree first, so that a pending default header is read.
  void ReadPendingHeader() const { static_cast<void>(Count()); }
  void SetDelimiter(char TVKHL7Delimiters::*AWhich, char AValue) {
    TVKHL7Delimiters next = FDelimiters;
    next.*AWhich = AValue;
    SetDelimiters(next);
  }

private:
  friend void SplitSegmentLine(TVKHL7Segment&, TVKHL7ReadSource&, std::string_view, int, bool);
  friend void ReadSegmentFields(TVKHL7Segment&, TVKHL7ReadSource&,
                                std::span<const std::pair<int, std::string_view>>, int);
  // Findings of a segment's split, merged into Findings() in text order when next asked.
  void TakeSplitFindings(std::vector<TVKHL7SplitFinding> AFindings) const;
  void MergeSplitFindings() const;
  // The position of the first-level MSH item, -1 without one.
  int HeaderIndex() const;
  // Ends what the current text's segments may still split into (ResetTree, the destructor):
  // segments a caller kept split on their own then.
  void ReleaseReadSource();
  // Releases the tree, and the read source with it (ResetTree, the destructor).
  void ReleaseTree();
  // The delimiters and version of a text's header, as every ER7 read takes them.
  void TakeHeader(const TVKHL7MessageInfo& AInfo);
  void ReadTolerant(std::string_view AText, const TVKHL7MessageInfo& AInfo);
  void ReadStrict(std::string_view AText, const TVKHL7MessageInfo& AInfo);
  // Empties the tree and builds the message's first-level items again, so that a read keeps
  // nothing of what the message held before.
  void ResetTree();
  std::string DefaultHeaderAt(std::time_t ATime) const;

  // The default header a constructed message reads on the first look at its tree, unless a read
  // replaces it first: when it was made, and the read mode of then.
  struct TPendingHeader {
    std::time_t Made;
    TVKHL7ReadMode Mode;
  };
  std::optional<TPendingHeader> FDefaultHeader;
  TVKHL7Delimiters FDelimiters;
  std::string FEncodingCharacters; // MSH-2 as last read, written back while it fits FDelimiters
  TVKHL7ReadMode FReadMode = TVKHL7ReadMode::Tolerant;
  TVKHL7ReadLimits FReadLimits;
  // Mutable: splitting a segment, which a const read may do, adds findings.
  mutable std::vector<TVKHL7Finding> FFindings;
  mutable std::vector<TVKHL7SplitFinding> FSplitFindings;
  // The findings of the end of the text start here (required items after the last line).
  mutable std::size_t FEndFindings = 0;
  TVKHL7SourceLink FReadSource;
  TVKArena FArena;
  uint32_t FTreeGeneration = 0;
  std::string FVersion;
  std::string FMessageType;
  std::string FTriggerEvent;
  std::vector<TVKHL7UnreadLine> FUnreadLines;
  TOnXMLGetNodeName FOnXMLGetNodeName;
};

// The message structure a text with header AInfo is read as, among the definitions of version
// AVersion (dotless) and AVendor that the registry holds: MSH-9.3 when it names one; else the
// structure the version's trigger-event map gives MSH-9.1 and MSH-9.2; else MSH-9.1 "_" MSH-9.2;
// else MSH-9.1 alone (an ACK); empty when the registry holds none of them.
std::string StructureForHeader(const TVKHL7MessageInfo& AInfo, std::string_view AVersion,
                               std::string_view AVendor = {});
// A new message to read a text with header AInfo into: of StructureForHeader's structure, or,
// when there is none, a generic message named after MSH-9 that keeps every segment in order.
[[nodiscard]] std::unique_ptr<TVKHL7Message> NewMessageForHeader(const TVKHL7MessageInfo& AInfo,
                                                                 std::string_view AVersion,
                                                                 std::string_view AVendor = {});

// Whether field AIndex (0: MSH-1, 1: MSH-2) of a message's header segment is written from the
// message's delimiters: it holds a text value, or one not created yet, as StoreHeaderSeparators
// would fill it.
bool HeaderFieldFromDelimiters(const TVKHL7Object& AHeader, int AIndex);

// ER7 building blocks, used by the message and available to callers that write parts of a tree.
// The header segment of AMsg gets its MSH-1 and MSH-2 from AMsg's delimiters.
void GroupToHL7(const TVKHL7Object& AGroup, const TVKHL7Message& AMsg, std::string& AOut);
void SegmentToHL7(const TVKHL7Object& ASegment, const TVKHL7Message& AMsg, std::string& AOut);
void FieldToHL7(const TVKValue* AValue, const TVKHL7Message& AMsg, std::string& AOut);
// A component: its subcomponents joined by the subcomponent separator, or its value.
void ComponentToHL7(const TVKValue* AValue, const TVKHL7Message& AMsg, std::string& AOut);
// Reads one segment line into ASegment.
void ParseSegment(TVKHL7Object& ASegment, std::string_view ALine, TVKHL7Message& AMsg);
// XML building blocks: a group's children (AMsgName: the message definition's name, which
// prefixes group element names), a segment, a field value or repetition.
void GroupToXML(std::string_view AMsgName, const TVKHL7Object& AGroup, std::string& AOut);
void SegmentToXML(const TVKHL7Object& ASegment, std::string& AOut);
void FieldToXML(const TVKValue* AValue, std::string& AOut);
// AFieldName: the field's element name, which names the pieces of content without definition.
void FieldToXML(const TVKValue* AValue, std::string& AOut, std::string_view AFieldName);
// Reads the children of ANode into ATarget.
void ReadXMLNode(const TVKXMLNode& ANode, TVKTypedObject& ATarget, TVKHL7Message& AMsg);
// A node without children, or one whose first child is text.
bool IsTextLeaf(const TVKXMLNode& ANode);

// Appends the pieces of AText between separators; an empty last piece is not added.
void SplitText(std::string_view AText, char ASeparator, std::vector<std::string_view>& AList);

} // namespace vk
