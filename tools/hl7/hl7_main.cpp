// hl7: convert, query, edit, inspect and check HL7 v2 messages from the shell.
//
// Exit codes: 0 done; 1 the input or the libraries were refused; 2 wrong usage; 3 `get` or `set`
// found nothing at the path; 4 `check` found something to report.
#include "engine/VKHL7LibraryFile.h"
#include "tools/hl7/hl7_input.h"
#include "tools/hl7/hl7_output.h"
#include "value/vkUtils.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

namespace {

using namespace hl7tool;

const char* const kToolVersion = "hl7 0.1.0";

const char* const kUsage =
    "usage: hl7 <command> [options] [arguments]\n"
    "\n"
    "commands:\n"
    "  convert [--from er7|xml] [--to er7|xml|json] [--lf] [FILE]   write each message in "
    "another form\n"
    "  get [--json] [--all] PATH [FILE]   print the element at a path in each message (exit 3\n"
    "                                   when a message has none): its ER7 text, a value decoded\n"
    "  set PATH VALUE [FILE]            set the element at a path and write the message again\n"
    "                                   (exit 3 when the path names nothing)\n"
    "  split [--out DIR] [--lf] [FILE]  the messages of a batch or file, one per file in DIR\n"
    "                                   (1.hl7, 2.hl7, ...) or one after another on standard "
    "output\n"
    "  tree [FILE]                      the message's nodes, one a line\n"
    "  check [FILE]                     what a strict read would refuse, one a line (exit 4 if "
    "any)\n"
    "  defs [NAME]                      the structures a library holds, or one with its items\n"
    "\n"
    "paths: PID-5, PID-5-1, PID.5.1, OBX(2)-5, PID-3(2)-1 (the segment wherever it sits), or "
    "names\n"
    "from the message root: PATIENT_RESULT/PATIENT/PID/PatientName/FamilyName, PID/5/1.\n"
    "\n"
    "options of every command:\n"
    "  --structure NAME   the message structure, instead of MSH-9\n"
    "  --version V        the HL7 version, instead of MSH-12\n"
    "  --library FILE     load this definition library (repeatable) instead of the shipped one\n"
    "  --strict           stop reading at the first line the structure cannot place\n"
    "  -h, --help         this text\n"
    "\n"
    "Reading is tolerant: every line is kept, lines the structure has no place for where they\n"
    "stand, and the message is written back as it was read. The structure comes from MSH-9\n"
    "(MSH-9.3, else the version's event map, else MSH-9.1_MSH-9.2, else MSH-9.1); a version the\n"
    "library does not ship is read with the nearest lower one (a note says so). After --strict,\n"
    "convert and set refuse a message with lines the structure cannot place, since writing it\n"
    "would lose them; --partial writes the rest and lists the lines on standard error.\n"
    "\n"
    "An ER7 input may hold many messages (several MSH, or FHS/BHS batch envelopes, which are left\n"
    "out): convert, get and check give one result per message, in order; tree and set take one.\n"
    "The shipped libraries are looked for in $VKHL7_DATA, else beside the program.\n"
    "FILE '-' or none reads standard input. `hl7 --version` prints the tool's version.\n";

// The options and arguments after the command name.
struct TArguments {
  TCommonOptions Common;
  std::string To = "er7";
  bool LineFeeds = false;
  bool Partial = false;
  bool Help = false;
  bool JSON = false;  // get --json
  bool All = false;   // get --all
  std::string OutDir; // split --out
  std::vector<std::string> Positional;
};

TArguments Parse(int argc, char** argv) {
  TArguments args;
  auto value = [&](int& i, const std::string& name) -> std::string {
    if (i + 1 >= argc) throw TToolError("option " + name + " needs a value", 2);
    return argv[++i];
  };
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help")
      args.Help = true;
    else if (arg == "--structure")
      args.Common.Structure = value(i, arg);
    else if (arg == "--version")
      args.Common.Version = value(i, arg);
    else if (arg == "--library")
      args.Common.Libraries.push_back(value(i, arg));
    else if (arg == "--lf")
      args.LineFeeds = true;
    else if (arg == "--partial")
      args.Partial = true;
    else if (arg == "--strict")
      args.Common.Strict = true;
    else if (arg == "--to")
      args.To = value(i, arg);
    else if (arg == "--json")
      args.JSON = true;
    else if (arg == "--all")
      args.All = true;
    else if (arg == "--out")
      args.OutDir = value(i, arg);
    else if (arg == "--from") {
      const std::string from = value(i, arg);
      if (from == "er7")
        args.Common.From = TFormat::ER7;
      else if (from == "xml")
        args.Common.From = TFormat::XML;
      else
        throw TToolError("--from takes er7 or xml, not \"" + from + "\"", 2);
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-")
      throw TToolError("unknown option " + arg, 2);
    else
      args.Positional.push_back(arg);
  }
  if (args.To != "er7" && args.To != "xml" && args.To != "json")
    throw TToolError("--to takes er7, xml or json, not \"" + args.To + "\"", 2);
  return args;
}

void Expect(const TArguments& AArgs, std::size_t AMin, std::size_t AMax, const char* AShape) {
  if (AArgs.Positional.size() < AMin || AArgs.Positional.size() > AMax)
    throw TToolError(std::string("usage: hl7 ") + AShape, 2);
}

std::string FileArgument(const TArguments& AArgs, std::size_t AIndex) {
  return AIndex < AArgs.Positional.size() ? AArgs.Positional[AIndex] : std::string();
}

void WriteMessage(vk::TVKHL7Message& AMsg, const TArguments& AArgs) {
  if (AArgs.To == "xml") {
    std::cout << AMsg.GetAsXML() << '\n';
  } else if (AArgs.To == "json") {
    std::cout << MessageToJSON(AMsg) << '\n';
  } else {
    std::string text = AMsg.GetAsHL7();
    if (AArgs.LineFeeds) std::replace(text.begin(), text.end(), '\r', '\n');
    std::cout << text;
  }
}

// The messages of an input: an ER7 text may hold many (see vk::SplitMessages); XML holds one.
std::vector<std::string> Messages(const std::string& AText, const TCommonOptions& AOptions) {
  const std::size_t first = AText.find_first_not_of(" \t\r\n");
  const bool xml =
      AOptions.From == TFormat::XML ||
      (AOptions.From == TFormat::Auto && first != std::string::npos && AText[first] == '<');
  if (xml) return {AText};
  std::vector<std::string> texts;
  try {
    for (std::string_view message : vk::SplitMessages(AText)) texts.emplace_back(message);
  } catch (const vk::EVKError& e) {
    throw TToolError(e.what(), 1);
  }
  if (texts.empty()) texts.push_back(AText); // not a message: the reader says why
  return texts;
}

// Writes each message of AText as it stands, with CR line ends (LF with --lf): to DIR/1.hl7,
// DIR/2.hl7, ... or one after another on standard output.
int Split(const std::string& AText, const TArguments& AArgs) {
  std::vector<std::string_view> messages;
  try {
    messages = vk::SplitMessages(AText);
  } catch (const vk::EVKError& e) {
    throw TToolError(e.what(), 1);
  }
  if (messages.empty()) throw TToolError("the input holds no message (no line starts with MSH)", 1);
  const char end = AArgs.LineFeeds ? '\n' : '\r';
  if (!AArgs.OutDir.empty()) {
    std::error_code error;
    std::filesystem::create_directories(AArgs.OutDir, error);
    if (error) throw TToolError("cannot create " + AArgs.OutDir + ": " + error.message(), 1);
  }
  for (std::size_t i = 0; i < messages.size(); ++i) {
    std::string text;
    for (std::size_t pos = 0; pos < messages[i].size();) {
      std::size_t stop = messages[i].find_first_of("\r\n", pos);
      if (stop == std::string_view::npos) stop = messages[i].size();
      if (stop > pos) (text += messages[i].substr(pos, stop - pos)) += end;
      pos = stop + 1;
    }
    if (AArgs.OutDir.empty()) {
      std::cout << text;
      continue;
    }
    const std::filesystem::path file =
        std::filesystem::path(AArgs.OutDir) / (std::to_string(i + 1) + ".hl7");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw TToolError("cannot write " + file.string(), 1);
  }
  return 0;
}

int Defs(const TArguments& AArgs) {
  Expect(AArgs, 0, 1, "defs [--version V] [--library FILE] [NAME]");
  std::vector<std::string> files = AArgs.Common.Libraries;
  if (files.empty()) {
    const std::filesystem::path folder = DataFolder();
    if (!AArgs.Common.Version.empty()) {
      files.push_back(
          (folder / ("VKHL7" + vk::DotlessVersion(AArgs.Common.Version) + "TRIAL.VKL")).string());
      if (!std::filesystem::exists(files.back()))
        throw TToolError("no definition library for HL7 version \"" + AArgs.Common.Version + "\"",
                         1);
    } else {
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".VKL") files.push_back(entry.path().string());
      std::sort(files.begin(), files.end());
    }
  }
  std::vector<vk::TVKHL7LibraryDefinition> definitions;
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw TToolError("cannot open " + file, 1);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
      for (auto& definition : vk::ReadLibrary(bytes)) definitions.push_back(std::move(definition));
    } catch (const vk::EVKError& e) {
      throw TToolError(file + ": " + e.what(), 1);
    }
  }
  if (AArgs.Positional.empty()) {
    for (const auto& definition : definitions)
      std::cout << definition.Version << ' ' << definition.Kind << ' ' << definition.Name << '\n';
    return 0;
  }
  const std::string& name = AArgs.Positional[0];
  bool found = false;
  for (const auto& definition : definitions)
    if (vk::SameTextASCII(definition.Name, name)) {
      std::cout << vk::DefinitionText({definition});
      found = true;
    }
  if (!found) throw TToolError("no loaded library holds a structure \"" + name + "\"", 1);
  return 0;
}

int Run(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "-h" || command == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "--version") {
    std::cout << kToolVersion << '\n';
    return 0;
  }
  const TArguments args = Parse(argc, argv);
  if (args.Help) {
    std::cout << kUsage;
    return 0;
  }
  TCommonOptions writing = args.Common; // commands that write the message again
  writing.AllowUnplaced = args.Partial;
  if (command == "convert") {
    Expect(args, 0, 1,
           "convert [--from er7|xml] [--to er7|xml|json] [--lf] [--strict [--partial]] [FILE]");
    for (const std::string& text : Messages(ReadInput(FileArgument(args, 0)), args.Common)) {
      auto msg = ReadMessage(text, writing);
      WriteMessage(*msg, args);
    }
    return 0;
  }
  if (command == "get") {
    Expect(args, 1, 2, "get [--json] [--all] PATH [FILE]");
    const std::string& path = args.Positional[0];
    int code = 0;
    for (const std::string& text : Messages(ReadInput(FileArgument(args, 1)), args.Common)) {
      auto msg = ReadMessage(text, args.Common);
      const vk::TVKHL7Element element = vk::FindElement(*msg, path);
      if (!element) {
        std::cerr << "hl7: nothing at " << path << '\n';
        std::cout << '\n'; // one line per message, so that results stay in order
        code = 3;
        continue;
      }
      std::vector<vk::TVKHL7Element> items{element};
      if (args.All) items = vk::ElementRepetitions(element);
      for (const vk::TVKHL7Element& item : items) {
        if (args.JSON) {
          std::cout << ValueToJSON(item.Node) << '\n';
        } else {
          std::string out = vk::ElementText(item, *msg);
          std::replace(out.begin(), out.end(), msg->GetSegmentSeparator(), '\n');
          std::cout << out << '\n';
        }
      }
    }
    return code;
  }
  if (command == "set") {
    Expect(args, 2, 3, "set PATH VALUE [FILE]");
    auto msg = ReadMessage(ReadInput(FileArgument(args, 2)), writing);
    const vk::TVKHL7Element element = vk::CreateElement(*msg, args.Positional[0]);
    if (!vk::SetElementText(element, args.Positional[1], msg.get())) {
      std::cerr << "hl7: nothing to set at " << args.Positional[0] << '\n';
      return 3;
    }
    WriteMessage(*msg, args);
    return 0;
  }
  if (command == "split") {
    Expect(args, 0, 1, "split [--out DIR] [--lf] [FILE]");
    return Split(ReadInput(FileArgument(args, 0)), args);
  }
  if (command == "tree") {
    Expect(args, 0, 1, "tree [FILE]");
    auto msg = ReadMessage(ReadInput(FileArgument(args, 0)), args.Common);
    WriteTree(*msg, std::cout);
    return 0;
  }
  if (command == "check") {
    Expect(args, 0, 1, "check [FILE]");
    const std::vector<std::string> texts = Messages(ReadInput(FileArgument(args, 0)), args.Common);
    int findings = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (texts.size() > 1) std::cout << "message " << i + 1 << ":\n";
      auto msg = ReadMessage(texts[i], args.Common);
      findings += WriteCheck(*msg, std::cout);
    }
    return findings == 0 ? 0 : 4;
  }
  if (command == "defs") return Defs(args);
  throw TToolError(command.empty() ? std::string("no command given; see hl7 --help")
                                   : "unknown command \"" + command + "\"; see hl7 --help",
                   2);
}

} // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const TToolError& e) {
    std::cerr << "hl7: " << e.what() << '\n';
    return e.Code;
  } catch (const std::exception& e) {
    std::cerr << "hl7: " << e.what() << '\n';
    return 1;
  }
}
