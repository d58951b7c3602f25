// Writes the checks of the typed classes of every structure of one HL7 version from the
// definition text of that version: a table entry per class and element, naming the class and
// the accessors the documented rules give it (docs/typed-classes.md), with the element's key,
// type, position and repetition as the definitions give them. version_check.h says what each
// entry asserts at compile time and version_check_test.cpp what it checks at run time.
//
//   version_checkgen <definitions.txt> <output.cpp>
//
// The rules are written out here on their own, not taken from tools/typedgen, so that the
// checks fail when the generator departs from them.
#include "engine/VKHL7LibraryFile.h"
#include "engine/VKHL7Object.h"
#include "value/vkFiles.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TDefinition = vk::TVKHL7LibraryDefinition;
using TItem = vk::TVKHL7LibraryItem;

// Names that an accessor takes with "_" appended: Type, Operator and the C++ keywords.
const std::set<std::string> kRenamed = {"Type",
                                        "Operator",
                                        "alignas",
                                        "alignof",
                                        "and",
                                        "and_eq",
                                        "asm",
                                        "auto",
                                        "bitand",
                                        "bitor",
                                        "bool",
                                        "break",
                                        "case",
                                        "catch",
                                        "char",
                                        "char8_t",
                                        "char16_t",
                                        "char32_t",
                                        "class",
                                        "compl",
                                        "concept",
                                        "const",
                                        "consteval",
                                        "constexpr",
                                        "constinit",
                                        "const_cast",
                                        "continue",
                                        "co_await",
                                        "co_return",
                                        "co_yield",
                                        "decltype",
                                        "default",
                                        "delete",
                                        "do",
                                        "double",
                                        "dynamic_cast",
                                        "else",
                                        "enum",
                                        "explicit",
                                        "export",
                                        "extern",
                                        "false",
                                        "float",
                                        "for",
                                        "friend",
                                        "goto",
                                        "if",
                                        "inline",
                                        "int",
                                        "long",
                                        "mutable",
                                        "namespace",
                                        "new",
                                        "noexcept",
                                        "not",
                                        "not_eq",
                                        "nullptr",
                                        "operator",
                                        "or",
                                        "or_eq",
                                        "private",
                                        "protected",
                                        "public",
                                        "register",
                                        "reinterpret_cast",
                                        "requires",
                                        "return",
                                        "short",
                                        "signed",
                                        "sizeof",
                                        "static",
                                        "static_assert",
                                        "static_cast",
                                        "struct",
                                        "switch",
                                        "template",
                                        "this",
                                        "thread_local",
                                        "throw",
                                        "true",
                                        "try",
                                        "typedef",
                                        "typeid",
                                        "typename",
                                        "union",
                                        "unsigned",
                                        "using",
                                        "virtual",
                                        "void",
                                        "volatile",
                                        "wchar_t",
                                        "while",
                                        "xor",
                                        "xor_eq"};

// Adds the quotes and escapes nothing, so the text must hold no quote, backslash or line break.
// The names and versions passed here end up as string literals in the written source.
std::string Quote(const std::string& AText) { return "\"" + AText + "\""; }

// Builds the source for one version in two buffers: FText takes the block of each class, FList the
// address of each class's table entry. Both only grow, so an instance is good for a single call of
// Write. The definitions are held by pointer and must outlive the writer.
class TWriter {
public:
  // FDigits is computed from FVersion, not from the parameter, which has been moved from by then.
  // That relies on FVersion being declared before FDigits, as members are initialized in
  // declaration order.
  TWriter(const std::vector<TDefinition>& ADefinitions, std::string AVersion)
      : FVersion(std::move(AVersion)), FDigits(vk::DotlessVersion(FVersion)) {
    // Definitions of other versions are left out. If a name occurs twice in the version, the later
    // definition wins.
    for (const TDefinition& definition : ADefinitions)
      if (definition.Version == FVersion) FByName[definition.Name] = &definition;
  }

  std::string Write() {
    // The map is sorted by name, so the output does not depend on the order of the definitions in
    // the input, and main can compare it with the file already there.
    for (const auto& [name, definition] : FByName) {
      // A type that stands for any type gets no class, since its reader gives a plain node. Groups
      // are passed over too: their class names contain the path from their message, so AddClass
      // writes them when it meets them inside one.
      if ((definition->Kind == 'B' && !IsVaries(name)) || definition->Kind == 'C' ||
          definition->Kind == 'S')
        AddClass(ClassOf(name), *definition, "");
      else if (definition->Kind == 'M')
        AddClass(ClassOf(name), *definition, name);
    }
    // Assembled only after the loop, when both buffers are full. For version 2.4 the include line
    // names typed/v24/VKHL724.h.
    std::string out = "// Written by version_checkgen from the definitions of HL7 " + FVersion +
                      ".\n#include \"tests/typed/version_check.h\"\n#include \"typed/v" + FDigits +
                      "/VKHL7" + FDigits + ".h\"\n\nnamespace vk::versioncheck {\nnamespace {\n\n";
    // Initializing kRegistered calls Register before the tests run, which is how the program
    // learns of the version. The unnamed namespace lets the sources of several versions use the
    // same names, such as kClasses, in one program.
    out += FText + "const TClassCheck* const kClasses[] = {\n" + FList +
           "};\nconst TVersionCheck kVersion = {" + Quote(FVersion) +
           ", kClasses};\nconst bool kRegistered = Register(kVersion);\n\n} // namespace\n} "
           "// namespace vk::versioncheck\n";
    return out;
  }

private:
  // Recognized by the definition's content and not its name: a primitive whose first item has the
  // type name "varies". An unknown type name throws, through Find.
  bool IsVaries(const std::string& AType) const {
    const TDefinition& type = Find(AType);
    return type.Kind == 'B' && !type.Items.empty() && type.Items.front().TypeName == "varies";
  }

  // A name without a definition ends the whole run: main reports the exception and returns 2
  // before anything is written.
  const TDefinition& Find(const std::string& AName) const {
    auto found = FByName.find(AName);
    if (found == FByName.end()) throw std::runtime_error("no definition " + AName);
    return *found->second;
  }

  // With digits 24, PID gives TvkPID_24, and the group path ORU_R01_PATIENT_RESULT gives
  // TvkORU_R01_PATIENT_RESULT_24.
  std::string ClassOf(const std::string& AName) const { return "Tvk" + AName + "_" + FDigits; }

  // Changes the accessor name only. The table of elements keeps the unchanged key, because that is
  // what the node's child carries.
  static std::string Property(const std::string& AKey) {
    return kRenamed.count(AKey) ? AKey + "_" : AKey;
  }

  // The typed call that reads item AItem: "X()", or "GetX(0)" for a repeating one.
  static std::string Reader(const TItem& AItem) {
    // A Max of -1 marks a repeating item. PatientName, which repeats, becomes GetPatientName(0),
    // while a single item named Type becomes Type_(). The renaming comes before the prefix, so a
    // repeating Type would be GetType_(0).
    return AItem.Max == -1 ? "Get" + Property(AItem.Name) + "(0)" : Property(AItem.Name) + "()";
  }

  // The calls from an element of type AType to the primitive its first components reach, and
  // their class; false for an element of any type or a composite without components.
  bool FirstPrimitive(const std::string& AType, std::string& ACalls, std::string& AClass,
                      int& ADepth) const {
    // ADepth comes in as 1, for the element itself, and grows by one per component level. If the
    // element is a composite whose first component ID is primitive, the first pass appends ".ID()"
    // and the second stops with depth 2. The limit of 8 ends the loop for types whose first
    // components lead back to themselves.
    for (std::string type = AType; ADepth < 8; ++ADepth) {
      const TDefinition& definition = Find(type);
      if (definition.Kind == 'B') {
        if (IsVaries(type)) return false;
        AClass = ClassOf(type);
        return true;
      }
      // Returning false can leave calls from the levels above in ACalls; the caller uses them only
      // after a true result.
      if (definition.Items.empty()) return false;
      ACalls += "." + Reader(definition.Items.front());
      type = definition.Items.front().TypeName;
    }
    return false;
  }

  // The checks of class AClass for ADefinition, after those of the groups it holds: its probe,
  // a function that calls the readers of the element at a position, and its table of elements.
  // A message or group passes the path its groups' class names start with.
  void AddClass(const std::string& AClass, const TDefinition& ADefinition,
                const std::string& APath) {
    const char kind = ADefinition.Kind;
    // Local to each call, because AddClass calls itself for groups: the cases and elements of a
    // group must not mix with those of the class around it.
    std::string elements, cases;
    // A primitive's item names its representation, not an element.
    for (std::size_t i = 0; kind != 'B' && i < ADefinition.Items.size(); ++i) {
      const TItem& item = ADefinition.Items[i];
      // Throws if the item names a type that the version does not define, so a gap in the
      // definitions stops the run instead of leaving an element unchecked.
      const TDefinition& type = Find(item.TypeName);
      const bool varies = IsVaries(item.TypeName);
      std::string typeClass = varies ? "TVKValue*" : ClassOf(item.TypeName);
      std::string group = "nullptr";
      // The nested call finishes the group's block in FText before this class's block is added, so
      // the entry named by "&k" is already declared where the table refers to it. The path grows
      // with each level: ORU_R01, then ORU_R01_PATIENT_RESULT, then
      // ORU_R01_PATIENT_RESULT_ORDER_OBSERVATION.
      if (type.Kind == 'G') {
        const std::string path = APath + "_" + item.Name;
        typeClass = ClassOf(path);
        AddClass(typeClass, type, path);
        group = "&k" + typeClass;
      }
      // Case labels start at 1, like the Position in the table of elements. NodeOf makes the
      // written source fail to compile if the reader returns another class than the one named
      // here.
      cases += "  case " + std::to_string(i + 1) + ":\n    p.Read = NodeOf<" + typeClass + ">(v." +
               Reader(item) + ");\n";
      // Written after the read on purpose: reading repetition 0 creates it if needed, so the count
      // that follows is expected to be 1.
      if (item.Max == -1) cases += "    p.Count = v." + Property(item.Name) + "RepCount();\n";
      std::string calls, primitive;
      // Depth 1 means that the element is itself primitive. Read is then already the primitive, so
      // p.First is written only for greater depths, and 0 marks elements that have none.
      int depth = 1;
      // The order of the conditions matters: FirstPrimitive is called only for primitive and
      // composite types, as segments, groups and elements of any type have no first primitive to
      // look for.
      if (type.Kind == 'S' || type.Kind == 'G' || varies ||
          !FirstPrimitive(item.TypeName, calls, primitive, depth))
        depth = 0;
      else if (depth > 1)
        cases += "    p.First = NodeOf<" + primitive + ">(v." + Reader(item) + calls + ");\n";
      cases += "    break;\n";
      // The values are matched to the fields of TElementCheck by position, so their order here
      // must follow its declaration.
      elements += "    {" + Quote(item.Name) + ", " + Quote(item.TypeName) + ", " +
                  std::to_string(i + 1) + ", " + (item.Max == -1 ? "true" : "false") + ", " +
                  (varies ? "true" : "false") + ", " + std::to_string(depth) + ", " + group +
                  "},\n";
    }
    const char* base = kind == 'B'   ? "TVKHL7PrimitiveView"
                       : kind == 'C' ? "TVKHL7CompositeView"
                       : kind == 'S' ? "TVKHL7SegmentView"
                       : kind == 'G' ? "TVKHL7GroupView"
                                     : "TVKHL7Message";
    // A primitive counts as having no elements, in agreement with the loop above, which skips its
    // items.
    const std::size_t count = kind == 'B' ? 0 : ADefinition.Items.size();
    FText += "VK_CHECK_CLASS(" + AClass + ", " + base + ", " + std::to_string(count) + ")\n";
    // Without elements there is no probe and no table, as C++ has no empty arrays. The class entry
    // then gets nullptr and {} in their place.
    if (count > 0) {
      // A message class is the node itself, so the probe casts the node to it; for the other kinds
      // it makes a view on the node. Either way the result is called v, the name the reader calls
      // in the cases start with.
      FText += "void Probe" + AClass + "(TVKHL7Object& n, int e, TProbe& p) {\n  " +
               (kind == 'M' ? "auto& v = static_cast<" + AClass + "&>(n);" : AClass + " v(&n);") +
               "\n  switch (e) {\n" + cases + "  }\n}\nconst TElementCheck k" + AClass +
               "Elements[] = {\n" + elements + "};\n";
    }
    // Again matched by position, to TClassCheck. The second value is the definition's own name,
    // which for a group differs from the path in its class name. Only messages get MakeMessage,
    // and only primitives and composites get MakeOwned.
    FText += "const TClassCheck k" + AClass + " = {" + Quote(AClass) + ", " +
             Quote(ADefinition.Name) + ", '" + kind + "', " +
             (count > 0 ? "Probe" + AClass : "nullptr") + ", " +
             (kind == 'M'                  ? "MakeMessage<" + AClass + ">, nullptr"
              : kind == 'B' || kind == 'C' ? "nullptr, MakeOwned<" + AClass + ">"
                                           : "nullptr, nullptr") +
             ", " + (count > 0 ? "k" + AClass + "Elements" : "{}") + "};\n\n";
    // Added for nested groups as well, so a group stands in the list before the message that holds
    // it.
    FList += "    &k" + AClass + ",\n";
  }

  // Keep this order: the constructor needs FVersion to be initialized before FDigits.
  std::string FVersion, FDigits;
  // Points into the vector given to the constructor; nothing here is owned.
  std::map<std::string, const TDefinition*> FByName;
  std::string FText, FList;
};

} // namespace

// Returns 0 on success and 2 for wrong arguments or any exception derived from std::exception, so
// that a build step can tell that it failed.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: version_checkgen <definitions.txt> <output.cpp>\n";
    return 2;
  }
  try {
    const std::vector<TDefinition> definitions =
        vk::ParseDefinitionText(vk::ReadFileBytes(argv[1]));
    // Has to come before the next line, since front() on an empty vector is undefined.
    if (definitions.empty()) throw std::runtime_error("no definitions");
    // The first definition decides the version for the whole file; the writer ignores those of any
    // other. The complete text exists before the output file is touched, so an error while
    // building it leaves an earlier file as it was.
    const std::string text = TWriter(definitions, definitions.front().Version).Write();
    // Written only when it changes, so that a build compiles it again only then.
    if (!std::filesystem::exists(argv[2]) || vk::ReadFileBytes(argv[2]) != text)
      vk::WriteFileBytes(argv[2], text);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "version_checkgen: " << error.what() << "\n";
    return 2;
  }
}
