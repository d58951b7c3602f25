// hl7: convert, query, edit, inspect and check HL7 v2 messages from the shell.
//
// Exit codes: 0 done; 1 the input or the libraries were refused; 2 wrong usage; 3 `get` or `set`
// found nothing at the path; 4 `check` found an error.
#include "engine/VKHL7LibraryFile.h"
#include "tools/hl7/hl7_check.h"
#include "tools/hl7/hl7_commands.h"
#include "tools/hl7/hl7_net.h"
#include "value/vkFiles.h"
#include "value/vkUtils.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

namespace {

using namespace hl7tool;

// The macro has to expand to a string literal, since it is joined to the prefix at compile time.
// This is printed only when --version is the first argument; after a command, --version is the
// option that takes an HL7 version.
const char* const kToolVersion = "hl7 " VKHL7_VERSION;

const char* const kUsage =
    "usage: hl7 <command> [options] [arguments]\n"
    "\n"
    "commands (FILE... is files and folders, standard input for none):\n"
    "  convert [--from er7|xml] [--to er7|xml|json] [--pretty] [--lf] [FILE...]\n"
    "                                   write each message in another form\n"
    "  get [--json] [--all] PATH [FILE...]   print the element at a path in each message (exit\n"
    "                                   3 when a message has none); OBX(*)-5: every occurrence\n"
    "  set [--message N] PATH VALUE [FILE...]   set the element at a path in every message (or\n"
    "                                   the Nth) and write them again (exit 3: nothing there)\n"
    "  split [--out DIR] [--lf] [FILE...]   the messages, one per file in DIR (1.hl7, 2.hl7,\n"
    "                                   ...) or one after another on standard output\n"
    "  tree [FILE...]                   each message's nodes, one a line, in text order\n"
    "  check [--level structure|standard] [--profile FILE] [--json] [FILE...]\n"
    "                                   the message check: findings one a line, marked error\n"
    "                                   or warning (exit 4 if an error); see docs/validation.md\n"
    "  defs [NAME]                      the structures a library holds, or one with its items\n"
    "  send HOST:PORT [FILE...]         send each message over MLLP, print each answer's MSA\n"
    "                                   line (hl7 send --help for its options)\n"
    "  listen PORT [--out DIR]          receive messages over MLLP, store and answer each\n"
    "                                   (hl7 listen --help for its options)\n"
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
    "  --message N        only the Nth message of each input (set: change only it)\n"
    "  --out DIR          one output file per input in DIR, named after it\n"
    "  --jobs N           read the messages in N worker processes; the output keeps their order\n"
    "  -h, --help         this text\n"
    "\n"
    "Reading is tolerant: every line is kept, lines the structure has no place for where they\n"
    "stand. The structure comes from MSH-9 (MSH-9.3, else the version's event map, else\n"
    "MSH-9.1_MSH-9.2, else MSH-9.1); a version the library does not ship is read with the\n"
    "nearest lower one (a note says so). After --strict, convert and set refuse a message with\n"
    "lines the structure cannot place, since writing it would lose them; --partial writes the\n"
    "rest and lists the lines on standard error.\n"
    "\n"
    "An ER7 input may hold many messages (several MSH, or FHS/BHS batch envelopes, which are left\n"
    "out); each is read and written in turn. Several messages as XML are wrapped in one\n"
    "<messages> document; as JSON they are one document a line.\n"
    "The shipped libraries are loaded from $VKHL7_DATA, else from the data folder the tool was\n"
    "built to be installed with.\n"
    "FILE '-' or none reads standard input. `hl7 --version` prints the tool's version.\n";

// Reads a whole number for option AName, from AMin to 1000000. Text that is no number, overflows
// an int or has something left over, such as "12x" (stoi uses 2 of its 3 characters), becomes 0
// and then fails the range test. That works only while AMin is at least 1, as both callers pass.
int Count(const std::string& AName, const std::string& AValue, int AMin) {
  int number = 0;
  try {
    std::size_t used = 0;
    number = std::stoi(AValue, &used);
    if (used != AValue.size()) number = 0;
  } catch (const std::exception&) {
    number = 0;
  }
  if (number < AMin || number > 1'000'000)
    throw TToolError(
        AName + " takes a number from " + std::to_string(AMin) + ", not \"" + AValue + "\"", 2);
  return number;
}

// Options and positionals may be mixed: `get PID-5 --json a.hl7` leaves PID-5 and a.hl7 in
// Positional, in that order. Whether an option suits the command is not checked here. A repeated
// option keeps its last value, except --library, which collects them all.
TArguments Parse(int argc, char** argv) {
  TArguments args;
  args.Command = argc > 1 ? argv[1] : "";
  // Moves i onto the value, so the loop does not see it again. The value is taken as it stands,
  // even with a leading dash: `--out --lf` names a folder --lf.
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
    else if (arg == "--profile")
      args.Profile = value(i, arg);
    else if (arg == "--level")
      args.Level = value(i, arg);
    else if (arg == "--all")
      args.All = true;
    else if (arg == "--out")
      args.OutDir = value(i, arg);
    else if (arg == "--pretty")
      args.Pretty = true;
    else if (arg == "--message")
      args.Message = Count(arg, value(i, arg), 1);
    else if (arg == "--jobs")
      args.Jobs = Count(arg, value(i, arg), 1);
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
  // Runs for every command, even defs, which does not use To, so the default in TArguments has to
  // be one of these three as well.
  if (args.To != "er7" && args.To != "xml" && args.To != "json")
    throw TToolError("--to takes er7, xml or json, not \"" + args.To + "\"", 2);
  return args;
}

constexpr std::size_t kMany = std::size_t(-1);

// Checks the number of positionals, both bounds included. AShape is what follows "usage: hl7 " in
// the message; the error carries code 2.
void Expect(const TArguments& AArgs, std::size_t AMin, std::size_t AMax, const char* AShape) {
  if (AArgs.Positional.size() < AMin || AArgs.Positional.size() > AMax)
    throw TToolError(std::string("usage: hl7 ") + AShape, 2);
}

// The inputs: the positional arguments from AFirst on.
std::vector<std::string> Files(const TArguments& AArgs, std::size_t AFirst) {
  // The minimum keeps the start inside the vector: with one positional and AFirst 2 it becomes 1,
  // and the result is empty instead of reaching past the end.
  return {AArgs.Positional.begin() + std::ptrdiff_t(std::min(AFirst, AArgs.Positional.size())),
          AArgs.Positional.end()};
}

// Lists or prints definitions without reading a message. Files named with --library replace the
// data folder altogether, and --version then narrows nothing. Every file is read before anything
// is printed, so one that cannot be read leaves standard output empty.
int Defs(const TArguments& AArgs) {
  Expect(AArgs, 0, 1, "defs [--version V] [--library FILE] [NAME]");
  std::vector<std::string> files = AArgs.Common.Libraries;
  if (files.empty()) {
    std::filesystem::path folder;
    try {
      folder = vk::DataFolder();
    } catch (const vk::EVKError& e) {
      throw TToolError(e.what(), 1);
    }
    if (!AArgs.Common.Version.empty()) {
      const std::string name = vk::LibraryFileName(AArgs.Common.Version);
      files.push_back((folder / name).string());
      // An empty name needs its own test: joined to the folder it gives the folder's own path,
      // which exists and would pass the second one.
      if (name.empty() || !std::filesystem::exists(files.back()))
        throw TToolError("no definition library for HL7 version \"" + AArgs.Common.Version + "\"",
                         1);
    } else {
      // The extension has to match exactly, capitals included. A directory is listed in no fixed
      // order, so the sort below is what keeps the output the same from run to run.
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".VKL") files.push_back(entry.path().string());
      std::sort(files.begin(), files.end());
    }
  }
  std::vector<vk::TVKHL7LibraryDefinition> definitions;
  for (const std::string& file : files) {
    std::string bytes;
    try {
      bytes = vk::ReadFileBytes(file);
    } catch (const vk::EVKError& e) {
      throw TToolError(e.what(), 1);
    }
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
  // The search goes on after a match, since libraries of several versions can hold the same name;
  // each one found is printed.
  for (const auto& definition : definitions)
    if (vk::SameTextASCII(definition.Name, name)) {
      std::cout << vk::DefinitionText({definition});
      found = true;
    }
  if (!found) throw TToolError("no loaded library holds a structure \"" + name + "\"", 1);
  return 0;
}

// Answers the options that stand in place of a command, then parses the rest, checks the
// positionals and hands over. The returned number becomes the exit code of the process; usage
// errors leave as exceptions, which main reports.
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
  // Tested before any Expect, so `hl7 get --help` works without a path. Parse has already run by
  // then, so an unknown option beside --help is still an error.
  if (args.Help) {
    std::cout << kUsage;
    return 0;
  }
  if (command == "convert") {
    Expect(args, 0, kMany,
           "convert [--from er7|xml] [--to er7|xml|json] [--pretty] [--lf] [--strict [--partial]] "
           "[FILE|DIR...]");
    return RunMessages(args, Files(args, 0));
  }
  // The path stays in Positional[0] and the files begin at 1; for `set` a value follows the path,
  // so they begin at 2. The minimum given to Expect and the offset given to Files have to change
  // together.
  if (command == "get") {
    Expect(args, 1, kMany, "get [--json] [--all] PATH [FILE|DIR...]");
    return RunMessages(args, Files(args, 1));
  }
  if (command == "set") {
    Expect(args, 2, kMany, "set [--message N] PATH VALUE [FILE|DIR...]");
    return RunMessages(args, Files(args, 2));
  }
  if (command == "check") {
    Expect(args, 0, kMany,
           "check [--level structure|standard] [--profile FILE] [--json] [FILE|DIR...]");
    // Called before RunMessages, so a level it throws on ends the command before any message is
    // read.
    CheckLevel(args.Level);
    return RunMessages(args, Files(args, 0));
  }
  if (command == "split" || command == "tree") {
    Expect(args, 0, kMany, (command + " [FILE|DIR...]").c_str());
    return RunMessages(args, Files(args, 0));
  }
  if (command == "defs") return Defs(args);
  throw TToolError(command.empty() ? std::string("no command given; see hl7 --help")
                                   : "unknown command \"" + command + "\"; see hl7 --help",
                   2);
}

} // namespace

// send and listen branch off first because they have options of their own, such as --bind, which
// the parser above would refuse. For the rest, a TToolError ends with the code it carries and
// another standard exception, such as a data folder that cannot be listed, with 1.
int main(int argc, char** argv) {
  if (argc > 1 && hl7tool::IsNetCommand(argv[1])) return hl7tool::RunNetCommand(argc, argv);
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
