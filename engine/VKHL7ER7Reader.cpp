// Reading ER7 text into a message: header facts, segment lines, the structure matcher that
// places lines into segments and groups, and the reader of one segment line.
//
// Children are addressed directly by position, with the same effect as the create walk on the
// positional paths "k(c)", "i(j)", "i(j)/n" and "i(j)/n/m": a repeating child yields the asked
// element or one new element appended at its end, and a typed object gets its children built on
// first entry.
#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Message.h"
#include "engine/VKHL7ReadSteps.h"
#include "engine/VKHL7Verbatim.h"
#include "value/vkUtils.h"

#include <array>
#include <cstring>

namespace vk {
namespace {

// Stores a piece of the text as a value, its escape sequences (hexadecimal ones included)
// decoded. Decoding after the split keeps an escaped separator or line end inside its value.
void Assign(TVKValue* AValue, std::string_view AText, const TVKHL7Delimiters& d) {
  if (AText.empty()) return;
  if (AText.find(d.Escape) == std::string_view::npos)
    AValue->SetAsString(AText);
  else
    AValue->SetAsString(DecodeReadEscapes(AText, d));
}

// Whether a line goes into the segment item: its name, the text before its first field
// separator, is the item's segment id. A line without field separator has no name and matches
// nothing.
bool LineMatches(std::string_view ALine, char AFieldSeparator, TVKHL7ItemInfo& AItem) {
  std::size_t end = ALine.find(AFieldSeparator);
  if (end == std::string_view::npos) return false;
  return ItemTakesSegment(AItem, ALine.substr(0, end));
}

} // namespace

TVKValue* CreateStep(TVKObject& ANode, int APosition, int ARepetition, bool AChildren) {
  TVKPair* pair = ANode.GetPair(APosition);
  if (!pair) return nullptr;
  TVKValue* value = pair->GetValue();
  if (auto* list = AsTypedArray(value)) {
    if (ARepetition < list->Count()) {
      value = list->GetItem(ARepetition);
    } else if (!AChildren && HL7KindOf(list) == TVKHL7Kind::Array && list->GetTypeObject() &&
               !IsVariesDefinition(list->GetTypeObject())) {
      // An empty repetition: its place is held, its element made when something reaches it.
      list->AddDeferredItem();
      return nullptr;
    } else {
      std::unique_ptr<TVKValue> item = list->CreateItem();
      value = item.get();
      if (item) list->AddItem(std::move(item));
    }
  }
  if (auto* typed = AsTypedObject(value); typed && AChildren) EnsureChildren(*typed);
  return value;
}

TVKValue* NewElementOf(TVKObject& ANode, int APosition, int ARepetition) {
  TVKPair* pair = ANode.GetPair(APosition);
  if (!pair) return nullptr;
  auto* list = AsTypedArray(pair->GetValue());
  if (!list) return pair->GetValue();
  if (ARepetition < list->Count()) return list->GetItem(ARepetition);
  std::unique_ptr<TVKValue> item = list->CreateItem();
  TVKValue* element = item.get();
  if (item) list->AddItem(std::move(item));
  return element;
}

std::unique_ptr<TVKPair> PositionPair(int APosition, std::unique_ptr<TVKValue> AValue) {
  static const std::array<std::string, 128> kNames = [] {
    std::array<std::string, 128> names;
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = std::to_string(i + 1);
    return names;
  }();
  if (APosition >= 1 && std::size_t(APosition) <= kNames.size())
    return TVKPair::WithBorrowedName(kNames[std::size_t(APosition - 1)], std::move(AValue));
  return std::make_unique<TVKPair>(std::to_string(APosition), std::move(AValue));
}

void PadPairs(TVKObject& AObject, int ACount) {
  while (AObject.Count() < ACount) AObject.AddPair(PositionPair(AObject.Count() + 1, nullptr));
}

TVKValue* CreateSubStep(TVKValue* AParent, int APosition) {
  auto* typed = AsTypedObject(AParent);
  return typed ? CreateStep(*typed, APosition, 0) : AParent;
}

TVKArray* RepeatingList(TVKObject& AOwner, int AIndex) {
  TVKPair* pair = AOwner.GetPair(AIndex);
  if (!pair) return nullptr;
  if (auto* list = AsArray(pair->GetValue())) return list;
  TVKType* type = nullptr;
  if (auto* typed = AsTypedObject(pair->GetValue())) type = typed->GetTypeObject();
  if (auto* owner = AsTypedObject(&AOwner); owner && !type) {
    auto* definition = AsHL7Definition(owner->GetTypeObject());
    if (definition && std::size_t(AIndex) < definition->ItemInfos().size()) {
      TVKHL7ItemInfo& item = definition->ItemInfos()[std::size_t(AIndex)];
      if (!item.ResolvedType)
        item.ResolvedType = HL7Library().GetType(item.TypeName, item.Version, item.Vendor);
      type = item.ResolvedType;
    }
  }
  auto repeating = std::make_unique<TVKHL7Array>();
  repeating->SetTypeObject(type);
  repeating->AddItem(pair->SetValue(nullptr));
  TVKArray* list = repeating.get();
  static_cast<void>(pair->SetValue(std::move(repeating)));
  return list;
}

bool KeepVerbatim(TVKHL7Object& ASegment, int APosition, std::string_view APiece,
                  const TVKHL7Delimiters& d) {
  TVKPair* pair = ASegment.GetPair(APosition);
  if (!pair) return false;
  TVKValue* value = pair->GetValue();
  if (!value) {
    auto verbatim = VerbatimPlaceholder();
    verbatim->SetVerbatimER7(APiece);
    static_cast<void>(pair->SetValue(std::move(verbatim)));
    return true;
  }
  if (auto* single = AsHL7Value(value); single && single->IsVerbatimER7()) {
    single->SetVerbatimER7(APiece);
    return true;
  }
  auto* list = AsTypedArray(value);
  if (!list || !IsVariesDefinition(list->GetTypeObject())) return false;
  ForEachPiece(APiece, d.Repetition, [&](int j, std::string_view repetition) {
    if (TVKValue* existing = list->GetItem(j)) {
      if (auto* element = AsHL7Value(existing)) element->SetVerbatimER7(repetition);
      return;
    }
    auto verbatim = VerbatimPlaceholder();
    verbatim->SetVerbatimER7(repetition);
    list->AddItem(std::move(verbatim));
  });
  return true;
}

std::string_view ObservationTypeCode(std::string_view APiece, const TVKHL7Delimiters& d) {
  const char separators[] = {d.Repetition, d.Component, d.Subcomponent};
  return APiece.substr(0, APiece.find_first_of(std::string_view(separators, 3)));
}

void SplitText(std::string_view AText, char ASeparator, std::vector<std::string_view>& AList) {
  ForEachPiece(AText, ASeparator, [&](int, std::string_view piece) { AList.push_back(piece); });
}

void ParseSegment(TVKHL7Object& ASegment, std::string_view ALine, TVKHL7Message& AMsg) {
  const TVKHL7Delimiters& d = AMsg.Delimiters();
  TVKHL7ReadGuard* guard = ActiveReadGuard();
  bool isMSH = false;
  bool isOBX = false;
  bool hasSecondPiece = false;
  // Field i of the segment is piece i of the line; in MSH the separator after the name is MSH-1
  // itself, so the pieces after the name shift by one.
  ForEachPiece(ALine, d.Field, [&](int index, std::string_view piece) {
    if (index == 0) {
      isMSH = SameTextASCII(piece, "MSH");
      isOBX = SameTextASCII(piece, "OBX");
      return;
    }
    hasSecondPiece = true;
  });
  if (!isMSH && !hasSecondPiece) return;

  auto readField = [&](int i, std::string_view piece) {
    if (isMSH && i == 2) return; // the encoding characters are never read from the text
    if (isOBX && i == 2) SwitchObservationType(ASegment, ObservationTypeCode(piece, d), AMsg);
    if (piece.empty()) return;
    if (guard) guard->Where.Field = i;
    if (KeepVerbatim(ASegment, i - 1, piece, d)) return;
    ForEachPiece(piece, d.Repetition, [&](int j, std::string_view repetition) {
      if (guard) {
        guard->CheckRepetitions(j + 1);
        guard->CheckElements();
      }
      // An empty repetition gets its element, but not the element's children.
      TVKValue* field = CreateStep(ASegment, i - 1, j, !repetition.empty());
      if (IsStringValue(field)) {
        Assign(field, repetition, d);
        return;
      }
      ForEachPiece(repetition, d.Component, [&](int n, std::string_view componentText) {
        TVKValue* component = CreateSubStep(field, n);
        if (IsStringValue(component)) {
          Assign(component, componentText, d);
          return;
        }
        ForEachPiece(componentText, d.Subcomponent, [&](int m, std::string_view subText) {
          TVKValue* sub = CreateSubStep(component, m);
          if (IsStringValue(sub)) Assign(sub, subText, d);
        });
      });
    });
  };

  const char separator[1] = {d.Field};
  ForEachPiece(ALine, d.Field, [&](int index, std::string_view piece) {
    if (index == 0) {
      if (isMSH) readField(1, std::string_view(separator, 1));
      return;
    }
    readField(isMSH ? index + 1 : index, piece);
  });
}

bool TVKHL7Group::Locate(const std::vector<std::string_view>& ASegments, int& AIndex,
                         TVKHL7Message& AMsg, int ADepth) {
  auto* definition = AsHL7Definition(GetTypeObject());
  if (!definition) return true;
  TVKHL7ReadGuard* guard = ActiveReadGuard();
  if (guard) {
    guard->Where = {};
    if (AIndex < int(ASegments.size())) guard->Where.Line = AIndex + 1;
    guard->CheckDepth(ADepth, "group " + definition->GetName());
  } else if (ADepth > TVKHL7ReadLimits().MaxDepth) {
    throw EVKHL7ReadError(
        "Read limit MaxDepth exceeded: group " + definition->GetName() + " nesting deeper", {});
  }
  const char fieldSeparator = AMsg.GetFieldSeparator();
  const int lineCount = int(ASegments.size());
  bool result = true;
  TVKHL7ItemInfos& items = definition->ItemInfos();
  for (std::size_t k = 0; k < items.size(); ++k) {
    TVKHL7ItemInfo& item = items[k];
    TVKHL7Definition* itemType = item.ResolvedType;
    if (!itemType) continue; // no definition: the item cannot hold any line
    const auto canAdd = [&](int c) { return item.Max == -1 || c < item.Max; };
    int c = 0;

    if (itemType->GetDefType() == 'S') {
      const bool matches =
          AIndex < lineCount && LineMatches(ASegments[std::size_t(AIndex)], fieldSeparator, item);
      if (item.Min > 0 && !matches) return false;
      while (AIndex < lineCount &&
             LineMatches(ASegments[std::size_t(AIndex)], fieldSeparator, item) && canAdd(c)) {
        TVKHL7Object* segment = AsHL7Object(CreateStep(*this, int(k), c));
        if (!segment) break; // a child that cannot be created leaves the line unmatched
        const std::string_view line = ASegments[std::size_t(AIndex)];
        if (guard) {
          guard->Where = {
              AIndex + 1, item.Name, 0, long(line.data() - ASegments.front().data()), {}};
          guard->Located([&] { ParseSegment(*segment, line, AMsg); });
        } else {
          ParseSegment(*segment, line, AMsg);
        }
        ++AIndex;
        ++c;
      }
    } else if (itemType->GetDefType() == 'G') {
      for (;;) {
        if (AIndex >= lineCount) {
          if (item.Min > 0 && c == 0) return false;
          break;
        }
        if (!canAdd(c)) break;
        const int start = AIndex;
        TVKValue* child = CreateStep(*this, int(k), c);
        if (!IsHL7GroupValue(child)) break;
        bool matched =
            static_cast<TVKHL7Group*>(child)->Locate(ASegments, AIndex, AMsg, ADepth + 1);
        if (matched) {
          ++c;
          if (AIndex != start) continue;
        } else {
          AIndex = start;
        }
        // The attempt failed or consumed nothing: drop the child it used.
        TVKValue* slot = GetPair(int(k))->GetValue();
        if (auto* list = AsArray(slot)) {
          if (list->Count() > 0) static_cast<void>(list->Delete(list->Count() - 1));
          c = list->Count();
        } else if (auto* group = AsObject(slot)) {
          group->ClearPairs(); // rebuilt on the next access
          c = 0;
        }
        break;
      }
      if (item.Min > 0 && c == 0) result = false;
    }
  }
  return result;
}

void TVKHL7Message::SetAsHL7(std::string_view AText) {
  TVKArenaScope arena(&FArena);
  TVKHL7MessageInfo info;
  ReadMessageInfo(AText, info); // raises before anything changes
  TVKHL7ReadGuard guard(FReadLimits);
  guard.CheckInput(AText.size());
  if (FReadMode == TVKHL7ReadMode::Tolerant) {
    ReadTolerant(AText, info);
    return;
  }
  ReadPendingHeader(); // a strict read fills the tree it has
  ReadStrict(AText, info);
}

void TVKHL7Message::TakeHeader(const TVKHL7MessageInfo& AInfo) {
  FDelimiters.Segment = '\r';
  FDelimiters.Field = AInfo.FieldSeparator;
  FDelimiters.Component = AInfo.ComponentSeparator;
  FDelimiters.Repetition = AInfo.RepetitionSeparator;
  FDelimiters.Escape = AInfo.EscapeCharacter;
  FDelimiters.Subcomponent = AInfo.SubcomponentSeparator;
  FVersion = DotlessVersion(AInfo.Version);
}

void TVKHL7Message::ReadStrict(std::string_view AText, const TVKHL7MessageInfo& info) {
  FFindings.clear();
  FSplitFindings.clear();
  TakeHeader(info);

  std::string_view text = AText;
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  // A strict read refuses a malformed hexadecimal escape. The sequences are decoded in each value
  // after the split, so that an escaped line end or separator stays data.
  const char escape = FDelimiters.Escape;
  for (std::size_t p = text.find(escape); p != std::string_view::npos; p = text.find(escape, p + 1))
    if (p + 1 < text.size() && text[p + 1] == 'X') {
      static_cast<void>(DecodeHexEscapes(text, escape));
      break;
    }

  // Segments end with CR, CR LF or LF.
  std::vector<std::string_view> lines;
  TVKHL7ReadGuard* guard = ActiveReadGuard();
  ForEachLine(text, [&](std::string_view ALine) {
    if (guard) {
      TVKHL7ReadWhere& where = guard->Where; // in place: no new texts for each line
      where.Line = int(lines.size()) + 1;
      where.Segment.assign(SegmentIdOf(ALine, FDelimiters.Field));
      where.Field = 0;
      where.Offset = long(ALine.data() - text.data());
      where.Element.clear();
      guard->CheckSegments(where.Line);
    }
    lines.push_back(ALine);
  });

  FUnreadLines.clear();
  int index = 0;
  Locate(lines, index, *this);
  for (std::size_t i = std::size_t(index); i < lines.size(); ++i)
    FUnreadLines.push_back({int(i) + 1, std::string(lines[i])});
}

} // namespace vk
