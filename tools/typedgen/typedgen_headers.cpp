// Lays the declarations of the typed classes out in headers.
#include "tools/typedgen/typedgen_headers.h"

#include <algorithm>
#include <set>

namespace vk::typedgen {
namespace {

// The header (inside the output folder) that declares the class of an element or a class.
std::string HeaderOf(TClassKind AKind, const std::string& ACode) {
  // For a group, ACode is the code of its message structure, not of the group, because the groups
  // of a structure share one header. Primitives and composites share types/, so a code used by
  // both would give the same path.
  switch (AKind) {
  case TClassKind::Primitive:
  case TClassKind::Composite:
    return "types/" + ACode + ".h";
  case TClassKind::Segment:
    return "segments/" + ACode + ".h";
  case TClassKind::Group:
    return "groups/" + ACode + ".h";
  case TClassKind::Message:
    return "messages/" + ACode + ".h";
  }
  return "";
}

std::string HeaderOf(const TClass& AClass) {
  return HeaderOf(AClass.Kind, AClass.Kind == TClassKind::Group ? AClass.Structure : AClass.Code);
}

// The includes of a header holding AClasses: the headers of what their accessors hand out.
std::vector<std::string> Includes(const TModel& AModel, const std::vector<const TClass*>& AClasses,
                                  const std::string& AOwnHeader) {
  // Include paths carry this folder, while the keys of AFiles do not: with Digits 24 and a
  // primitive ST, the include is typed/v24/types/ST.h and the key is types/ST.h.
  const std::string folder = "typed/v" + AModel.Digits + "/";
  std::set<std::string> includes = {Quote("typed/VKHL7Typed.h")};
  for (const TClass* c : AClasses)
    for (const TElement& element : c->Elements) {
      // Such an element is handed out as TVKValue*, so it needs no generated header.
      if (element.IsVaries()) continue;
      // A group element is a group of the same structure as its parent.
      const std::string header =
          element.TypeKind == TClassKind::Group
              ? HeaderOf(TClassKind::Group, c->Kind == TClassKind::Group ? c->Structure : c->Code)
              : HeaderOf(element.TypeKind, element.TypeCode);
      // Nested groups lead back to the header being written, which must not include itself.
      if (header != AOwnHeader) includes.insert(Quote(folder + header));
    }
  return {includes.begin(), includes.end()};
}

void AddHeader(const TModel& AModel, const TDeclarations& ADeclarations,
               const std::vector<const TClass*>& AClasses, const std::string& APurpose,
               const std::string& AForward, std::vector<std::string> AExtraIncludes,
               TFiles& AFiles) {
  // AClasses must not be empty and must all map to one header, since the first alone names the
  // file. A second call for the same path would replace the content.
  const std::string file = HeaderOf(*AClasses.front());
  std::vector<std::string> includes = Includes(AModel, AClasses, file);
  includes.insert(includes.end(), AExtraIncludes.begin(), AExtraIncludes.end());
  std::string declarations;
  // at() throws std::out_of_range for a class without an entry, so EmitModel emits every class
  // before it asks for these headers.
  for (const TClass* c : AClasses) declarations += ADeclarations.at(c->Name);
  AFiles[file] = HeaderText(AModel, APurpose, std::move(includes), AForward, declarations);
}

// A unit header that includes the headers of AClasses and AExtraIncludes.
std::string UnitHeader(const TModel& AModel, const std::string& APurpose,
                       const std::vector<TClass>& AClasses,
                       const std::vector<std::string>& AExtraIncludes) {
  std::string out = Banner("//", AModel) + "\n";
  Comment(out, 0, APurpose);
  out += "#pragma once\n\n";
  // The set sorts the includes and merges repeats: three groups of one structure yield a single
  // line.
  std::set<std::string> includes(AExtraIncludes.begin(), AExtraIncludes.end());
  for (const TClass& c : AClasses)
    includes.insert(Quote("typed/v" + AModel.Digits + "/" + HeaderOf(c)));
  for (const std::string& include : includes) out += "#include " + include + "\n";
  return out;
}

} // namespace

std::string HeaderText(const TModel& AModel, const std::string& APurpose,
                       std::vector<std::string> AIncludes, const std::string& AForward,
                       const std::string& ADeclarations) {
  // unique removes only neighbouring repeats, so the sort must come first; it also makes the
  // output independent of the order the callers pass.
  std::sort(AIncludes.begin(), AIncludes.end());
  AIncludes.erase(std::unique(AIncludes.begin(), AIncludes.end()), AIncludes.end());
  std::string out = Banner("//", AModel) + "\n";
  Comment(out, 0, APurpose);
  out += "#pragma once\n\n";
  for (const std::string& include : AIncludes) out += "#include " + include + "\n";
  out += "\n#include <memory>\n\nnamespace vk {\n\n";
  if (!AForward.empty()) out += AForward + "\n";
  out += ADeclarations;
  // The text ends in two newlines here, whether they come from the last class, the forward
  // declarations or the namespace opening. One is removed and the closing text starts with
  // another, so exactly one blank line remains.
  out.erase(out.size() - 1); // one blank line less before the namespace's end
  out += "\n} // namespace vk\n";
  return out;
}

void AddStructureHeaders(const TModel& AModel, const TDeclarations& ADeclarations, TFiles& AFiles) {
  const std::string version = " of HL7 " + AModel.Version + ".";
  for (const std::vector<TClass>* kind : {&AModel.Primitives, &AModel.Composites, &AModel.Segments})
    for (const TClass& c : *kind)
      AddHeader(AModel, ADeclarations, {&c},
                "Typed view of the " + c.Code + " " + KindWord(c.Kind) + version, "", {}, AFiles);

  std::map<std::string, std::vector<const TClass*>> groups; // by structure, outside in
  for (const TClass& c : AModel.Groups) groups[c.Structure].push_back(&c);
  for (const auto& [structure, classes] : groups) {
    std::string forward;
    // An outer group's accessors name groups declared further down the same header, so the names
    // are introduced first.
    for (const TClass* c : classes) forward += ClassName(c->Name, ";") + "\n";
    AddHeader(AModel, ADeclarations, classes,
              "Typed views of the groups of the " + structure + " message structure" + version,
              forward, {}, AFiles);
  }
  // Includes are gathered from elements only, so the header for the base class TVKHL7Message has
  // to be passed separately.
  for (const TClass& c : AModel.Messages)
    AddHeader(AModel, ADeclarations, {&c}, "The typed " + c.Code + " message class" + version, "",
              {Quote("engine/VKHL7Message.h")}, AFiles);

  const std::string folder = "typed/v" + AModel.Digits + "/";
  const TCover& cover = AModel.Cover;
  // UnitHeader takes one list, so the three kinds are copied together; their order has no effect
  // because the includes are sorted.
  std::vector<TClass> typesAndSegments = AModel.Primitives;
  typesAndSegments.insert(typesAndSegments.end(), AModel.Composites.begin(),
                          AModel.Composites.end());
  typesAndSegments.insert(typesAndSegments.end(), AModel.Segments.begin(), AModel.Segments.end());
  // The unit headers are needed in this layout too, since the sources that EmitModel writes
  // include them by these names. They form a chain, messages including groups and groups including
  // types, so the message unit's header brings in all the classes.
  AFiles[cover.DataTypeUnit + ".h"] =
      UnitHeader(AModel,
                 "Typed views of every data type and segment" + version +
                     " Each has a header of its own in types/ or segments/.",
                 typesAndSegments, {});
  AFiles[cover.GroupUnit + ".h"] =
      UnitHeader(AModel,
                 "Typed views of the groups of every message structure" + version +
                     " The groups of each structure have a header of their own in groups/.",
                 AModel.Groups, {Quote(folder + cover.DataTypeUnit + ".h")});
  AFiles[cover.MessageUnit + ".h"] = UnitHeader(
      AModel,
      "The typed message classes of every message structure" + version +
          " Each has a header of its own in messages/, which costs only its own declarations.",
      AModel.Messages, {Quote(folder + cover.GroupUnit + ".h")});
}

} // namespace vk::typedgen
