// Works out the classes, their elements and names from the definition text.
#include "tools/typedgen/typedgen_model.h"

#include "engine/VKHL7Definition.h"
#include "engine/VKHL7LibraryFile.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace vk::typedgen {
namespace {

using TDefinitions = std::map<std::string, const TVKHL7LibraryDefinition*>;

// Keys whose property name gets a trailing "_": the C++ keywords an HL7 name could spell, and
// Type and Operator, which the typed class interface has always renamed this way.
const std::set<std::string, std::less<>> kRenamedKeys = {
    "Type",     "Operator", "and",     "auto",      "bool",     "break",    "case",    "catch",
    "char",     "class",    "const",   "default",   "delete",   "do",       "double",  "else",
    "enum",     "explicit", "export",  "extern",    "false",    "float",    "for",     "friend",
    "goto",     "if",       "inline",  "int",       "long",     "mutable",  "new",     "not",
    "operator", "or",       "private", "protected", "public",   "register", "return",  "short",
    "signed",   "sizeof",   "static",  "struct",    "switch",   "template", "this",    "throw",
    "true",     "try",      "typedef", "union",     "unsigned", "using",    "virtual", "void",
    "volatile", "while",    "xor"};

// Member names of the view base classes, and of the message base class, that no accessor may
// take.
const std::set<std::string, std::less<>> kViewMembers = {"GetNode", "NewNode", "kElementCount"};
// CheckAccessorNames uses this list for message classes and kViewMembers for the other kinds. A
// match fails whatever the number of arguments, so an item named "Value" cannot stand in a
// message: its setter would be SetValue.
const std::set<std::string, std::less<>> kMessageMembers = {
    "kElementCount", "Init",      "GetAsString", "SetAsString", "GetAsHL7",
    "SetAsHL7",      "GetAsXML",  "SetAsXML",    "GetVersion",  "SetVersion",
    "GetString",     "SetString", "GetObject",   "SetObject",   "GetValue",
    "SetValue",      "Count",     "GetPair",     "MessageType", "TriggerEvent"};

[[noreturn]] void Fail(const std::string& AText) { throw std::runtime_error(AText); }

// Tests plain ASCII ranges, so the answer does not depend on the locale. C++ keywords pass, which
// is why MakeElement adds the "_" to a renamed key before it calls this.
bool IsIdentifier(std::string_view AName) {
  if (AName.empty() || (AName[0] >= '0' && AName[0] <= '9')) return false;
  return std::all_of(AName.begin(), AName.end(), [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '_';
  });
}

// Splits at runs of white space, so indentation and a carriage return at the line's end disappear,
// and a blank line gives an empty vector.
std::vector<std::string> Words(const std::string& ALine) {
  std::istringstream in(ALine);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Fills the model by walking from the requested names to everything they reach. It keeps
// references to the definitions and the model, so both must outlive it, and the model's Digits
// must be set before the first Add call because MakeClass builds every class name from them.
class TBuilder {
public:
  TBuilder(const TDefinitions& ADefinitions, TModel& AModel)
      : FDefinitions(ADefinitions), FModel(AModel) {}

  void AddMessage(const std::string& AName) {
    const TVKHL7LibraryDefinition& definition = Find(AName, 'M', "message structure");
    TClass message = MakeClass(TClassKind::Message, definition, "Tvk" + AName + "_");
    // Set before the items are walked: each group found below copies it as its Structure, however
    // deeply it is nested.
    FStructure = AName;
    for (std::size_t i = 0; i < definition.Items.size(); ++i)
      AddStructureItem(message, definition.Items[i], int(i) + 1, AName);
    FModel.Messages.push_back(std::move(message));
  }

  void AddSegment(const std::string& AName) {
    // A segment is built on the first request only; later ones, from other messages or from the
    // cover list, return here. The letter in front keeps a segment and a data type of the same
    // name apart in FSeen.
    if (!FSeen.insert("S " + AName).second) return;
    const TVKHL7LibraryDefinition& definition = Find(AName, 'S', "segment");
    TClass segment = MakeClass(TClassKind::Segment, definition, "Tvk" + AName + "_");
    AddDataElements(segment, definition);
    FModel.Segments.push_back(std::move(segment));
  }

  // A data type by name; returns its class kind.
  TClassKind AddType(const std::string& AName) {
    // The '\0' accepts a definition of any kind here, since the kind found decides below which
    // class is made.
    const TVKHL7LibraryDefinition& definition = Find(AName, '\0', "data type");
    if (definition.Kind == 'B') {
      if (FSeen.insert("B " + AName).second)
        FModel.Primitives.push_back(
            MakeClass(TClassKind::Primitive, definition, "Tvk" + AName + "_"));
      return TClassKind::Primitive;
    }
    if (definition.Kind != 'C' && definition.Kind != 'F') Fail("\"" + AName + "\" is no data type");
    // The name is marked before the components are walked, so a type that reaches itself again
    // ends the recursion here. The class stays a local until its components are done, because the
    // nested calls append to the same vector; inner composites therefore land before outer ones
    // until BuildModel sorts them.
    if (FSeen.insert("C " + AName).second) {
      TClass composite = MakeClass(TClassKind::Composite, definition, "Tvk" + AName + "_");
      AddDataElements(composite, definition);
      FModel.Composites.push_back(std::move(composite));
    }
    return TClassKind::Composite;
  }

  // The names behind a "*" in the cover list, in the map's sorted order. Asking for 'C' means data
  // types in general, so it also gathers the base types of kind 'B', except the varies type, which
  // gets no class.
  std::vector<std::string> AllOfKind(char AKind) const {
    std::vector<std::string> names;
    for (const auto& [name, definition] : FDefinitions)
      if (definition->Kind == AKind ||
          (AKind == 'C' && definition->Kind == 'B' && !IsVariesType(*definition)))
        names.push_back(name);
    return names;
  }

private:
  // The type that stands for any type is recognised by its first item having the type name
  // "varies", not by its own name.
  static bool IsVariesType(const TVKHL7LibraryDefinition& ADefinition) {
    return ADefinition.Kind == 'B' && !ADefinition.Items.empty() &&
           ADefinition.Items.front().TypeName == "varies";
  }

  const TVKHL7LibraryDefinition& Find(const std::string& AName, char AKind,
                                      const char* AWhat) const {
    // Fails for a missing name as well as for a name of the wrong kind; an AKind of '\0' skips the
    // kind test.
    auto found = FDefinitions.find(AName);
    if (found == FDefinitions.end() || (AKind && found->second->Kind != AKind))
      Fail(std::string("the definitions have no ") + AWhat + " \"" + AName + "\"");
    return *found->second;
  }

  TClass MakeClass(TClassKind AKind, const TVKHL7LibraryDefinition& ADefinition,
                   const std::string& APrefix) const {
    TClass out;
    out.Kind = AKind;
    out.Code = ADefinition.Name;
    // With the prefix "TvkPID_" and the digits "24" this gives "TvkPID_24".
    out.Name = APrefix + FModel.Digits;
    if (!IsIdentifier(out.Name)) Fail("\"" + out.Name + "\" is no C++ class name");
    return out;
  }

  // Fills what the item alone tells. TypeKind, TypeClass and ReadOnly keep their defaults for the
  // caller to set; an empty TypeClass means an element of any type.
  TElement MakeElement(const TVKHL7LibraryItem& AItem, int APosition) const {
    TElement element;
    element.Key = AItem.Name;
    // Only the accessor is renamed: an item "Type" keeps the key "Type", by which the node's child
    // is found, and gets the property "Type_".
    element.Property = kRenamedKeys.count(AItem.Name) ? AItem.Name + "_" : AItem.Name;
    if (!IsIdentifier(element.Property))
      Fail("the item \"" + AItem.Name + "\" gives no C++ accessor name");
    element.TypeCode = AItem.TypeName;
    element.Position = APosition;
    // Only a Max of -1 makes an element repeating; with any other value it gets the accessors of a
    // single element.
    element.Repeating = AItem.Max == -1;
    return element;
  }

  // The fields of a segment or the components of a composite: every item is a data type.
  void AddDataElements(TClass& AClass, const TVKHL7LibraryDefinition& ADefinition) {
    for (std::size_t i = 0; i < ADefinition.Items.size(); ++i) {
      const TVKHL7LibraryItem& item = ADefinition.Items[i];
      // Positions count from 1 in definition order, so the item at index 0 gets position 1.
      TElement element = MakeElement(item, int(i) + 1);
      auto type = FDefinitions.find(item.TypeName);
      if (type == FDefinitions.end())
        Fail(ADefinition.Name + "." + item.Name + ": no definition of its type \"" + item.TypeName +
             "\"");
      // For the varies type no class is made and TypeClass stays empty, so that IsVaries() holds.
      // Any other type is added first, which recurses through its own components.
      if (!IsVariesType(*type->second)) {
        element.TypeKind = AddType(item.TypeName);
        element.TypeClass = "Tvk" + item.TypeName + "_" + FModel.Digits;
      }
      AClass.Elements.push_back(std::move(element));
    }
    CheckAccessorNames(AClass);
  }

  // An item of a message or group: a segment or a group, named after the path to it.
  void AddStructureItem(TClass& AParent, const TVKHL7LibraryItem& AItem, int APosition,
                        const std::string& APath) {
    // Builds the element and, for a group, its whole subtree before the element is appended to
    // AParent. Segments are shared between messages, while a group gets a class for each path that
    // leads to it.
    TElement element = MakeElement(AItem, APosition);
    const TVKHL7LibraryDefinition& definition = Find(AItem.TypeName, '\0', "structure");
    if (definition.Kind == 'S') {
      AddSegment(AItem.TypeName);
      element.TypeKind = TClassKind::Segment;
      element.TypeClass = "Tvk" + AItem.TypeName + "_" + FModel.Digits;
    } else if (definition.Kind == 'G') {
      // In ORU_R01 the item PATIENT_RESULT gives the path "ORU_R01_PATIENT_RESULT" and the class
      // "TvkORU_R01_PATIENT_RESULT_24". Groups inside it extend this path, so equal item names in
      // different places give different classes.
      const std::string path = APath + "_" + AItem.Name;
      TClass group = MakeClass(TClassKind::Group, definition, "Tvk" + path + "_");
      group.Item = AItem.Name;
      group.Structure = FStructure;
      element.TypeKind = TClassKind::Group;
      element.TypeClass = group.Name;
      // Groups keep writers for their single segments only.
      const std::size_t at = FModel.Groups.size();
      // The push reserves the group's place ahead of its inner groups, which keeps the list
      // ordered from the outside in. The group is then moved out and filled as a local, because
      // the recursion appends to Groups and may reallocate it; a reference into the vector would
      // dangle, but the index stays valid.
      FModel.Groups.push_back(std::move(group));
      TClass built = std::move(FModel.Groups[at]);
      for (std::size_t i = 0; i < definition.Items.size(); ++i)
        AddStructureItem(built, definition.Items[i], int(i) + 1, path);
      // This needs the finished child list, since whether a child is a group is known only after
      // its own AddStructureItem call.
      for (TElement& child : built.Elements)
        child.ReadOnly = child.Repeating || child.TypeKind == TClassKind::Group;
      CheckAccessorNames(built);
      FModel.Groups[at] = std::move(built);
    } else {
      Fail(AParent.Code + "." + AItem.Name + ": \"" + AItem.TypeName +
           "\" is neither a segment nor a group");
    }
    AParent.Elements.push_back(std::move(element));
    // A group is checked once, after its last item. A message is checked again after each item, so
    // a clash stops the walk at the item that causes it.
    if (AParent.Kind == TClassKind::Message) CheckAccessorNames(AParent);
  }

  // Every accessor name of a class is unique for its number of arguments, and none takes the
  // name of a member of the base classes.
  static void CheckAccessorNames(const TClass& AClass) {
    // Names are paired with their argument count because overloads may share a name. A repeating
    // NTE takes GetNTE/1, NTERepCount/0, NTE/1 and SetNTE/2; a single one takes NTE/0 and
    // SetNTE/1. Setter names count for read-only elements too.
    std::set<std::pair<std::string, int>> names;
    auto add = [&](const std::string& AName, int AArity) {
      const auto& reserved = AClass.Kind == TClassKind::Message ? kMessageMembers : kViewMembers;
      if (reserved.count(AName) || !names.emplace(AName, AArity).second)
        Fail(AClass.Name + ": two accessors would be named " + AName);
    };
    for (const TElement& element : AClass.Elements) {
      if (element.Repeating) {
        add("Get" + element.Property, 1);
        add(element.Property + "RepCount", 0);
        add(element.Property, 1);
        add("Set" + element.Property, 2);
      } else {
        add(element.Property, 0);
        add("Set" + element.Property, 1);
      }
    }
  }

  const TDefinitions& FDefinitions;
  TModel& FModel;
  std::set<std::string> FSeen;
  std::string FStructure; // the message structure being added
};

} // namespace

TCover ParseCover(std::string_view AText) {
  TCover cover;
  std::istringstream in{std::string(AText)};
  // Counts blank and comment lines as well, so the number in an error message is the one an editor
  // shows.
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    std::vector<std::string> words = Words(line);
    // The empty test must come first, as it guards words[0]. A "#" counts only at the start of the
    // line's first word: "type SN # note" has four words and is refused.
    if (words.empty() || words[0][0] == '#') continue;
    auto fail = [&](const std::string& AWhy) {
      Fail("cover list, line " + std::to_string(number) + ": " + AWhy);
    };
    const std::string& keyword = words[0];
    if (keyword == "version" && words.size() == 2) {
      cover.Version = words[1];
    } else if (keyword == "units" && words.size() == 4) {
      // One line sets all three names together, so the check at the end needs to look at only one
      // of them.
      cover.DataTypeUnit = words[1];
      cover.GroupUnit = words[2];
      cover.MessageUnit = words[3];
    } else if (keyword == "headers" && words.size() == 2 && words[1] == "per-structure") {
      cover.PerStructureHeaders = true;
    } else if (keyword == "shards" && words.size() == 2) {
      const std::string& count = words[1];
      // The length and digit tests run before std::stoi, so it can neither throw nor overflow.
      // "0008" gives 8, while "0", "-1" and "10000" fail.
      if (count.empty() || count.size() > 4 ||
          !std::all_of(count.begin(), count.end(),
                       [](char ch) { return ch >= '0' && ch <= '9'; }) ||
          std::stoi(count) < 1)
        fail("shards takes a number of files from 1 to 9999");
      cover.Shards = std::stoi(count);
    } else if ((keyword == "message" || keyword == "segment" || keyword == "type") &&
               words.size() == 2) {
      (keyword == "message"   ? cover.Messages
       : keyword == "segment" ? cover.Segments
                              : cover.Types)
          .push_back(words[1]);
    } else {
      // A known keyword with the wrong number of arguments also ends here.
      fail("expected version, units, headers, shards, message, segment or type with its arguments");
    }
  }
  // Checked after the last line, so the lines of a cover list may come in any order.
  if (cover.Version.empty()) Fail("cover list: no version line");
  if (cover.DataTypeUnit.empty()) Fail("cover list: no units line");
  return cover;
}

TModel BuildModel(std::string_view ADefinitionText, const TCover& ACover) {
  // The map below points into this vector, so it must stay alive and unchanged while the builder
  // runs. The model copies the strings it needs and can outlive it.
  const std::vector<TVKHL7LibraryDefinition> all = ParseDefinitionText(ADefinitionText);
  TDefinitions definitions;
  for (const TVKHL7LibraryDefinition& definition : all)
    if (definition.Version == ACover.Version) definitions.emplace(definition.Name, &definition);
  // Also catches a version that is spelled differently from the definitions, since versions are
  // compared as exact text.
  if (definitions.empty()) Fail("the definitions hold nothing of version " + ACover.Version);

  TModel model;
  model.Version = ACover.Version;
  model.Digits = DotlessVersion(ACover.Version);
  model.Cover = ACover;
  TBuilder builder(definitions, model);
  // Replaces each "*" by all names of the kind and keeps other names where they stand. A segment
  // or type listed both ways is still built once, thanks to FSeen.
  auto expand = [&](const std::vector<std::string>& ANames, char AKind) {
    std::vector<std::string> names;
    for (const std::string& name : ANames)
      if (name == "*") {
        std::vector<std::string> every = builder.AllOfKind(AKind);
        names.insert(names.end(), every.begin(), every.end());
      } else {
        names.push_back(name);
      }
    return names;
  };
  // Messages pull in their segments and data types, so the two later loops add only what was not
  // reached yet.
  for (const std::string& name : expand(ACover.Messages, 'M')) builder.AddMessage(name);
  for (const std::string& name : expand(ACover.Segments, 'S')) builder.AddSegment(name);
  for (const std::string& name : expand(ACover.Types, 'C')) builder.AddType(name);

  // Compares codes, which can order differently from the full class names: "CN" sorts before
  // "CNE", but "TvkCNE_24" before "TvkCN_24", as 'E' precedes '_'. Groups are left unsorted to
  // keep their nesting order.
  auto byName = [](const TClass& a, const TClass& b) { return a.Code < b.Code; };
  std::sort(model.Primitives.begin(), model.Primitives.end(), byName);
  std::sort(model.Composites.begin(), model.Composites.end(), byName);
  std::sort(model.Segments.begin(), model.Segments.end(), byName);
  std::sort(model.Messages.begin(), model.Messages.end(), byName);
  return model;
}

} // namespace vk::typedgen
