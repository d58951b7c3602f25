// hl7: convert, query, edit, inspect and check HL7 v2 messages from the shell.
//
// Exit codes: 0 done; 1 the input or the libraries were refused; 2 wrong usage; 3 `get` found
// nothing at the path; 4 `check` found something to report.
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
    "  convert [--from er7|xml] [--to er7|xml|json] [--lf] [FILE]   write the message in another "
    "form\n"
    "  get PATH [FILE]                  print the value at a path (exit 3 when there is none)\n"
    "  set PATH VALUE [FILE]            set a value and write the message again\n"
    "  tree [FILE]                      the message's nodes, one a line\n"
    "  check [FILE]                     what a strict read would refuse, one a line (exit 4 if "
    "any)\n"
    "  defs [NAME]                      the structures a library holds, or one with its items\n"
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
    "FILE '-' or none reads standard input. `hl7 --version` prints the tool's version.\n";

// The options and arguments after the command name.
struct TArguments {
  TCommonOptions Common;
  std::string To = "er7";
  bool LineFeeds = false;
  bool Partial = false;
  bool Help = false;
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
    auto msg = ReadMessage(ReadInput(FileArgument(args, 0)), writing);
    WriteMessage(*msg, args);
    return 0;
  }
  if (command == "get") {
    Expect(args, 1, 2, "get PATH [FILE]");
    auto msg = ReadMessage(ReadInput(FileArgument(args, 1)), args.Common);
    vk::TVKValue* value = msg->TVKObject::GetValue(args.Positional[0]);
    if (!value) {
      std::cerr << "hl7: nothing at " << args.Positional[0] << '\n';
      return 3;
    }
    std::cout << value->GetAsString() << '\n';
    return 0;
  }
  if (command == "set") {
    Expect(args, 2, 3, "set PATH VALUE [FILE]");
    auto msg = ReadMessage(ReadInput(FileArgument(args, 2)), writing);
    msg->SetString(args.Positional[0], args.Positional[1]);
    WriteMessage(*msg, args);
    return 0;
  }
  if (command == "tree") {
    Expect(args, 0, 1, "tree [FILE]");
    auto msg = ReadMessage(ReadInput(FileArgument(args, 0)), args.Common);
    WriteTree(*msg, std::cout);
    return 0;
  }
  if (command == "check") {
    Expect(args, 0, 1, "check [FILE]");
    auto msg = ReadMessage(ReadInput(FileArgument(args, 0)), args.Common);
    return WriteCheck(*msg, std::cout) == 0 ? 0 : 4;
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
