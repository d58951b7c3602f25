// Emits the typed classes as C++ text laid out as clang-format lays it out, so the generated
// files pass the format check as they are.
#include "tools/typedgen/typedgen_emit.h"
#include "tools/typedgen/typedgen_headers.h"

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <vector>

namespace vk::typedgen {
namespace {

constexpr std::size_t kColumns = 100;
// Accessors per source file: the units are split so that their sources compile in parallel.
constexpr std::size_t kAccessorsPerSource = 700;
// Accessors per part of a shard: small parts, so that the shards come out about even.
constexpr std::size_t kAccessorsPerShardPart = 100;

// One accessor of a class: its comment, result, name, parameters and the expression it returns.
struct TAccessor {
  std::string Doc;
  std::string Result;
  std::string Name;
  std::vector<std::string> Params;
  std::string Body;
  bool Reader = false; // hands out a view into the tree
};

} // namespace

void Comment(std::string& AOut, int AIndent, const std::string& AText) {
  const std::string lead = std::string(std::size_t(AIndent), ' ') + "//";
  std::istringstream words(AText);
  std::string line = lead;
  for (std::string word; words >> word;) {
    if (line.size() > lead.size() && line.size() + 1 + word.size() > kColumns) {
      AOut += line + "\n";
      line = lead;
    }
    line += " " + word;
  }
  AOut += line + "\n";
}

namespace {

// The parameters one to a line after AStart, aligned after its "(", and ASuffix; false if a line
// does not fit.
bool AlignedParams(const std::string& AStart, const std::vector<std::string>& AParams,
                   const std::string& ASuffix, std::string& AOut) {
  bool fits = true;
  for (std::size_t i = 0; i < AParams.size(); ++i) {
    const std::string line = (i == 0 ? AStart : std::string(AStart.size(), ' ')) + AParams[i] +
                             (i + 1 < AParams.size() ? "," : ")" + ASuffix);
    fits = fits && line.size() <= kColumns;
    AOut += (i == 0 ? "" : "\n") + line;
  }
  return fits;
}

// A function head "AResult AName(AParams)ASuffix" at AIndent, broken where clang-format breaks
// it when it is too long: between the parameters, aligned after "("; else after the result
// type; else after the result type and between the parameters; else after "(", the parameters
// indented by four.
std::string Signature(int AIndent, const std::string& AResult, const std::string& AName,
                      const std::vector<std::string>& AParams, const std::string& ASuffix) {
  const std::string indent(std::size_t(AIndent), ' ');
  std::string params;
  for (const std::string& param : AParams) params += (params.empty() ? "" : ", ") + param;
  const std::string start = indent + AResult + " " + AName + "(";
  if (start.size() + params.size() + 1 + ASuffix.size() <= kColumns)
    return start + params + ")" + ASuffix;
  std::string out;
  if (AParams.size() > 1 && AlignedParams(start, AParams, ASuffix, out)) return out;
  const std::string rest = indent + AName + "(" + params + ")" + ASuffix;
  if (rest.size() <= kColumns || AParams.empty()) return indent + AResult + "\n" + rest;
  out = indent + AResult + "\n";
  if (AParams.size() > 1 && AlignedParams(indent + AName + "(", AParams, ASuffix, out)) return out;
  return start + "\n" + indent + "    " + params + ")" + ASuffix;
}

} // namespace

std::string Quote(const std::string& AText) { return "\"" + AText + "\""; }

const char* KindWord(TClassKind AKind) {
  switch (AKind) {
  case TClassKind::Primitive:
    return "primitive data type";
  case TClassKind::Composite:
    return "composite data type";
  case TClassKind::Segment:
    return "segment";
  case TClassKind::Group:
    return "group";
  case TClassKind::Message:
    return "message structure";
  }
  return "";
}

// "class AName" and ASuffix, the name on a line of its own when too long.
std::string ClassName(const std::string& AName, const std::string& ASuffix) {
  const std::string line = "class " + AName + ASuffix;
  return line.size() <= kColumns ? line : "class\n    " + AName + ASuffix;
}

namespace {

// The HL7 position of an element: PID-5 for a field, XPN.1 for a component, an item number in
// a group or message.
std::string Position(const TClass& AClass, const TElement& AElement) {
  const std::string n = std::to_string(AElement.Position);
  switch (AClass.Kind) {
  case TClassKind::Segment:
    return AClass.Code + "-" + n;
  case TClassKind::Composite:
    return AClass.Code + "." + n;
  case TClassKind::Group:
    return AClass.Item + " item " + n;
  default:
    return AClass.Code + " item " + n;
  }
}

std::vector<TAccessor> Accessors(const TClass& AClass, const TElement& AElement,
                                 const std::string& ANode) {
  const std::string at = Position(AClass, AElement) + " " + AElement.Property;
  std::string type = AElement.IsVaries()                      ? "of any type"
                     : AElement.TypeKind == TClassKind::Group ? "group"
                                                              : AElement.TypeCode;
  if (AElement.Key != AElement.Property) type += ", key " + Quote(AElement.Key);
  const std::string key = Quote(AElement.Key);
  const std::string result = AElement.IsVaries() ? "TVKValue*" : AElement.TypeClass;
  const std::string value =
      AElement.IsVaries() ? "TVKOwnedNode&& Value" : "TVKOwned<" + AElement.TypeClass + ">&& Value";
  const std::string read = AElement.IsVaries()                          ? "Any"
                           : AElement.TypeKind == TClassKind::Primitive ? "Value"
                                                                        : "Object";
  std::vector<TAccessor> out;
  auto add = [&](std::string ADoc, std::string AResult, std::string AName,
                 std::vector<std::string> AParams, std::string ABody, bool AReader) {
    out.push_back({std::move(ADoc), std::move(AResult), std::move(AName), std::move(AParams),
                   std::move(ABody), AReader});
  };
  const std::string& property = AElement.Property;
  if (!AElement.Repeating) {
    add(at + " (" + type + "); creates it if necessary.", result, property, {},
        read + "Item(" + ANode + ", " + key + ")", true);
    if (!AElement.ReadOnly)
      add(at + " := Value; false (Value kept) if absent.", "bool", "Set" + property, {value},
          "Store(" + ANode + ", " + key + ", Value)", false);
    return out;
  }
  const std::string rep = " at 0-based RepCount";
  add(at + " (" + type + ")" + rep + "; creates it if necessary.", result, "Get" + property,
      {"int RepCount"}, read + "Rep(" + ANode + ", " + key + ", RepCount)", true);
  if (!AElement.ReadOnly)
    add(at + rep + " := Value, appended past the end.", "bool", "Set" + property,
        {"int RepCount", value}, "StoreRep(" + ANode + ", " + key + ", RepCount, Value)", false);
  add(at + ": number of repetitions; creates nothing.", "int", property + "RepCount", {},
      "RepCount(" + ANode + ", " + key + ")", false);
  add(at + rep + ", as Get" + property + ".", result, property, {"int RepCount"},
      "Get" + property + "(RepCount)", true);
  return out;
}

// A part of a unit's definitions: a source file of its own, or with others in a shard.
struct TSource {
  std::string Text;               // inside the namespace
  std::size_t Accessors = 0;      // functions defined
  std::set<std::string> Includes; // the headers that declare its classes
};

// A unit's header and sources as they are built up.
struct TUnit {
  TUnit(std::string AName, const TModel& AModel)
      : Name(std::move(AName)), Model(AModel),
        Limit(AModel.Cover.Shards > 0 ? kAccessorsPerShardPart : kAccessorsPerSource) {}
  std::string Name;
  const TModel& Model;
  std::size_t Limit;                 // accessors per source
  std::string Header;                // declarations, inside the namespace
  std::vector<TSource> Sources;      // definitions
  std::vector<std::string> Includes; // of the header

  // The text that takes the next AComing functions: the last source, or a new one when they
  // would take it past Limit. Sources include their unit's header, which declares every class of
  // the unit: with headers per structure, including only those of a source's classes saves a
  // few percent of the compile time (measured on the 2.5.1 classes), not worth the includes.
  std::string& Source(std::size_t AComing) {
    if (Sources.empty() ||
        (Sources.back().Accessors > 0 && Sources.back().Accessors + AComing > Limit)) {
      Sources.emplace_back();
      Sources.back().Includes.insert(Quote("typed/v" + Model.Digits + "/" + Name + ".h"));
    }
    Sources.back().Accessors += AComing;
    return Sources.back().Text;
  }
};

// The declarations and definitions of a class's accessors.
void EmitAccessors(TUnit& AUnit, const TClass& AClass, bool AMessage) {
  const std::string node = AMessage ? "this" : "GetNode()";
  std::vector<TAccessor> all;
  for (const TElement& element : AClass.Elements) {
    std::vector<TAccessor> some = Accessors(AClass, element, node);
    all.insert(all.end(), some.begin(), some.end());
  }
  std::string& source = AUnit.Source(all.size());
  for (const TAccessor& accessor : all) {
    const std::string qualifier = AMessage ? (accessor.Reader ? " &" : "") : " const";
    Comment(AUnit.Header, 2, accessor.Doc);
    AUnit.Header +=
        Signature(2, accessor.Result, accessor.Name, accessor.Params, qualifier + ";") + "\n";
    if (AMessage && accessor.Reader)
      AUnit.Header +=
          Signature(2, accessor.Result, accessor.Name, accessor.Params, " && = delete;") + "\n";

    const std::string name = AClass.Name + "::" + accessor.Name;
    const std::string body = "return " + accessor.Body + ";";
    const std::string oneLine =
        Signature(0, accessor.Result, name, accessor.Params, qualifier + " { " + body + " }");
    if (oneLine.find('\n') == std::string::npos)
      source += "\n" + oneLine + "\n";
    else
      source += "\n" + Signature(0, accessor.Result, name, accessor.Params, qualifier + " {") +
                "\n  " + body + "\n}\n";
  }
}

// "class AName : public ABase {" and "public:", the base on a line of its own when too long.
std::string ClassHead(const std::string& AName, const std::string& ABase) {
  const std::string head = "class " + AName + " : public " + ABase + " {";
  if (head.size() <= kColumns) return head + "\npublic:\n";
  return ClassName(AName, "") + "\n    : public " + ABase + " {\npublic:\n";
}

std::string BaseClass(TClassKind AKind) {
  switch (AKind) {
  case TClassKind::Primitive:
    return "TVKHL7PrimitiveView";
  case TClassKind::Composite:
    return "TVKHL7CompositeView";
  case TClassKind::Segment:
    return "TVKHL7SegmentView";
  case TClassKind::Group:
    return "TVKHL7GroupView";
  case TClassKind::Message:
    return "TVKHL7Message";
  }
  return "";
}

// Primitive, composite, segment and group classes: views.
void EmitView(TUnit& AUnit, const TModel& AModel, const TClass& AClass) {
  const std::string base = BaseClass(AClass.Kind);
  std::string what = "The " + AClass.Code + " " + KindWord(AClass.Kind) + " of HL7 " +
                     AModel.Version + ": a view of a node of a tree";
  if (AClass.Kind == TClassKind::Group) what += ", held as " + AClass.Item;
  what += ".";
  Comment(AUnit.Header, 0, what);
  AUnit.Header += ClassHead(AClass.Name, base);
  AUnit.Header += "  using " + base + "::" + base + ";\n";
  AUnit.Header +=
      "  static constexpr int kElementCount = " + std::to_string(AClass.Elements.size()) + ";\n";
  const bool ownsType =
      AClass.Kind == TClassKind::Primitive || AClass.Kind == TClassKind::Composite;
  if (ownsType) {
    Comment(AUnit.Header, 2,
            AClass.Kind == TClassKind::Composite
                ? "A new node of the type " + AClass.Code + " " + AModel.Digits +
                      ", with its components in place (for TVKOwned)."
                : "A new value of the type " + AClass.Code + " " + AModel.Digits +
                      " (for TVKOwned).");
    AUnit.Header += "  static std::unique_ptr<TVKValue> NewNode();\n";
    std::string& source = AUnit.Source(1);
    const char* make = AClass.Kind == TClassKind::Composite ? "NewComposite" : "NewPrimitive";
    const std::string head = "std::unique_ptr<TVKValue> " + AClass.Name + "::NewNode() {";
    const std::string body = "return " + std::string(make) + "(" + Quote(AClass.Code) + ", " +
                             Quote(AModel.Digits) + ");";
    if (head.size() + body.size() + 3 <= kColumns)
      source += "\n" + head + " " + body + " }\n";
    else
      source += "\n" + head + "\n  " + body + "\n}\n";
  }
  if (!AClass.Elements.empty()) AUnit.Header += "\n";
  EmitAccessors(AUnit, AClass, false);
  AUnit.Header += "};\n\n";
}

// Message classes: messages of their structure, which own their tree.
void EmitMessage(TUnit& AUnit, const TModel& AModel, const TClass& AClass) {
  Comment(AUnit.Header, 0,
          "The " + AClass.Code + " message structure of HL7 " + AModel.Version +
              ": a message that owns its tree. Its readers work on a named message only, since "
              "the views they return die with it.");
  AUnit.Header += ClassHead(AClass.Name, "TVKHL7Message");
  Comment(AUnit.Header, 2,
          "With its items and a default header; raises EVKError if the registry lacks them.");
  AUnit.Header += "  " + AClass.Name + "();\n";
  Comment(AUnit.Header, 2,
          "Binds the message to (" + Quote(AClass.Code) + ", " + Quote(AModel.Digits) +
              ") and builds it.");
  AUnit.Header += "  void Init() override;\n";
  AUnit.Header +=
      "  static constexpr int kElementCount = " + std::to_string(AClass.Elements.size()) + ";\n\n";
  std::string& source = AUnit.Source(2);
  source += "\n" + AClass.Name + "::" + AClass.Name + "() { " + AClass.Name + "::Init(); }\n";
  source += "\nvoid " + AClass.Name + "::Init() {\n  SetTypeInfo(" + Quote(AClass.Code) + ", " +
            Quote(AModel.Digits) + ", {});\n  TVKHL7Message::Init();\n}\n";
  EmitAccessors(AUnit, AClass, true);
  AUnit.Header += "};\n\n";
}

void ForwardDeclare(std::string& AOut, const std::vector<TClass>& AClasses) {
  for (const TClass& c : AClasses) AOut += ClassName(c.Name, ";") + "\n";
}

// A source file: the banner, APurpose, the includes of ASources and their definitions.
std::string SourceText(const TModel& AModel, const std::string& APurpose,
                       const std::vector<const TSource*>& ASources) {
  std::string out = Banner("//", AModel) + "\n";
  Comment(out, 0, APurpose);
  std::set<std::string> includes;
  for (const TSource* source : ASources)
    includes.insert(source->Includes.begin(), source->Includes.end());
  if (includes.empty()) return out;
  for (const std::string& include : includes) out += "#include " + include + "\n";
  out += "\nnamespace vk {\n\nusing namespace detail;\n";
  for (const TSource* source : ASources) out += source->Text;
  out += "\n} // namespace vk\n";
  return out;
}

std::string SourceName(const TUnit& AUnit, std::size_t AIndex) {
  return AUnit.Sources.size() > 1 ? AUnit.Name + "_" + std::to_string(AIndex + 1) + ".cpp"
                                  : AUnit.Name + ".cpp";
}

// Each unit's sources in files of their own: VKHL7DT24_1.cpp, VKHL7Grp24.cpp, ...
void AddUnitSources(const TModel& AModel, const std::vector<const TUnit*>& AUnits, TFiles& AFiles,
                    std::vector<std::string>& ANames) {
  for (const TUnit* unit : AUnits)
    for (std::size_t i = 0; i < unit->Sources.size(); ++i) {
      const std::string count = std::to_string(unit->Sources.size());
      const std::string purpose =
          "Accessors of the " + unit->Name + " classes" +
          (unit->Sources.size() > 1 ? ", part " + std::to_string(i + 1) + " of " + count : "") +
          ".";
      ANames.push_back(SourceName(*unit, i));
      AFiles[ANames.back()] = SourceText(AModel, purpose, {&unit->Sources[i]});
    }
}

// The sources of all units in exactly Cover.Shards files, shard_1.cpp to shard_<n>.cpp, in
// order: each source goes to the shard its middle falls in when the functions of all are laid
// end to end, so that the shards take about as many functions each. Shards beyond the sources
// there are hold nothing.
void AddShards(const TModel& AModel, const std::vector<const TUnit*>& AUnits, TFiles& AFiles,
               std::vector<std::string>& ANames) {
  const std::size_t shards = std::size_t(AModel.Cover.Shards);
  std::vector<const TSource*> all;
  std::size_t total = 0;
  for (const TUnit* unit : AUnits)
    for (const TSource& source : unit->Sources) {
      all.push_back(&source);
      total += source.Accessors;
    }
  std::vector<std::vector<const TSource*>> parts(shards);
  std::size_t before = 0;
  for (const TSource* source : all) {
    const std::size_t middle = before + source->Accessors / 2;
    parts[std::min(shards - 1, total ? middle * shards / total : 0)].push_back(source);
    before += source->Accessors;
  }
  for (std::size_t i = 0; i < shards; ++i) {
    std::string purpose = "Accessors of the typed classes of HL7 " + AModel.Version + ", part " +
                          std::to_string(i + 1) + " of " + std::to_string(shards) + ".";
    if (parts[i].empty()) purpose += " It holds none: the version has fewer classes than parts.";
    ANames.push_back("shard_" + std::to_string(i + 1) + ".cpp");
    AFiles[ANames.back()] = SourceText(AModel, purpose, parts[i]);
  }
}

} // namespace

std::string Banner(std::string_view ACommentStart, const TModel& AModel) {
  const std::string start =
      std::string(ACommentStart) + " Generated by tools/typedgen (HL7 " + AModel.Version + ")";
  // Shards are written by the build (typed/CMakeLists.txt), the other layout is committed.
  return AModel.Cover.Shards > 0
             ? start + " in the build; do not edit."
             : start + "; do not edit. Regenerate: build target typed-regenerate";
}

TFiles EmitModel(const TModel& AModel) {
  const std::string folder = "typed/v" + AModel.Digits + "/";
  TDeclarations declarations;
  auto view = [&](TUnit& AUnit, const TClass& AClass) {
    const std::size_t start = AUnit.Header.size();
    EmitView(AUnit, AModel, AClass);
    declarations[AClass.Name] = AUnit.Header.substr(start);
  };
  TUnit types(AModel.Cover.DataTypeUnit, AModel);
  types.Includes = {"\"typed/VKHL7Typed.h\""};
  for (const TClass& c : AModel.Primitives) view(types, c);
  for (const TClass& c : AModel.Composites) view(types, c);
  for (const TClass& c : AModel.Segments) view(types, c);

  TUnit groups(AModel.Cover.GroupUnit, AModel);
  groups.Includes = {Quote(folder + types.Name + ".h")};
  for (const TClass& c : AModel.Groups) view(groups, c);

  TUnit messages(AModel.Cover.MessageUnit, AModel);
  messages.Includes = {Quote("engine/VKHL7Message.h"), Quote(folder + groups.Name + ".h")};
  for (const TClass& c : AModel.Messages) {
    const std::size_t start = messages.Header.size();
    EmitMessage(messages, AModel, c);
    declarations[c.Name] = messages.Header.substr(start);
  }

  TFiles files;
  if (AModel.Cover.PerStructureHeaders) {
    AddStructureHeaders(AModel, declarations, files);
  } else {
    std::string forwardTypes, forwardGroups;
    ForwardDeclare(forwardTypes, AModel.Primitives);
    ForwardDeclare(forwardTypes, AModel.Composites);
    ForwardDeclare(forwardTypes, AModel.Segments);
    ForwardDeclare(forwardGroups, AModel.Groups);
    const std::string version = "HL7 " + AModel.Version;
    files[types.Name + ".h"] =
        HeaderText(AModel, "Typed views of the data types and segments of " + version + ".",
                   types.Includes, forwardTypes, types.Header);
    files[groups.Name + ".h"] =
        HeaderText(AModel, "Typed views of the groups of the " + version + " message structures.",
                   groups.Includes, forwardGroups, groups.Header);
    files[messages.Name + ".h"] =
        HeaderText(AModel, "The typed message classes of " + version + ".", messages.Includes,
                   std::string(), messages.Header);
  }

  std::vector<std::string> sources;
  if (AModel.Cover.Shards > 0)
    AddShards(AModel, {&types, &groups, &messages}, files, sources);
  else
    AddUnitSources(AModel, {&types, &groups, &messages}, files, sources);
  std::string cmake = Banner("#", AModel) + "\nset(VKHL7_TYPED_" + AModel.Digits + "_SOURCES\n";
  for (const std::string& name : sources) cmake += "  " + folder + name + "\n";
  cmake += ")\n";
  files["sources.cmake"] = cmake;
  return files;
}

} // namespace vk::typedgen
