/*
 * Runs the sample scenarios from the command line. The arguments are checked completely before the
 * libraries are loaded, then each chosen scenario fills a memo that is printed to the output
 * stream. Failures go to the error stream and are remembered in the exit code, so one bad scenario
 * does not stop the rest.
 */
#include "demo/DemoConsole.h"

#include "demo/SampleUnit.h"
#include "engine/VKHL7Definition.h"

#include <exception>
#include <ostream>

namespace vk {

namespace {

const char* const kUsage =
    "usage: vkhl7_demo [--console] [--xml] [NAME|all]\n"
    "       vkhl7_demo --console --list\n"
    "Runs the sample scenarios and prints what each writes into its memo. Without --console the\n"
    "program opens its window where a display is available. The definition libraries are read\n"
    "from data/ below the working directory. --xml writes and reads XML instead of ER7.\n";

// One entry may hold a whole message and is split here. An empty entry gets its line feed
// explicitly.
void Print(const TVKMemoLines& AMemo, std::ostream& AOut) {
  for (const std::string& entry : AMemo.Lines()) {
    if (entry.empty()) AOut << '\n';
    for (const std::string& line : SplitLines(entry)) AOut << line << '\n';
  }
}

} // namespace

void LoadDemoLibraries() {
  for (const char* library : kDemoLibraries) HL7Library().LoadFromFile(library);
}

int RunConsole(const std::vector<std::string>& AArgs, std::ostream& AOut, std::ostream& AErr) {
  bool xml = false;
  std::string name = "all";
  bool named = false;
  for (const std::string& arg : AArgs) {
    if (arg == "--console") continue;
    if (arg == "--xml") {
      xml = true;
    } else if (arg == "--help" || arg == "-h") {
      // Help and list return at once: "--list --bogus" gives 0, but "--bogus --list" gives 2.
      AOut << kUsage;
      return 0;
    } else if (arg == "--list") {
      for (const TVKScenario& s : Scenarios()) AOut << s.Name << "\t" << s.Caption << '\n';
      return 0;
    } else if (!arg.starts_with("-") && !named) {
      // Only the first bare word is the name; a second one ends as an unknown argument.
      name = arg;
      named = true;
    } else {
      AErr << "vkhl7_demo: unknown argument '" << arg << "'\n" << kUsage;
      return 2;
    }
  }
  bool found = name == "all";
  for (const TVKScenario& s : Scenarios()) found = found || s.Name == name;
  if (!found) {
    AErr << "vkhl7_demo: no scenario named '" << name << "' (--list names them)\n";
    return 2;
  }

  int code = 0;
  try {
    LoadDemoLibraries();
  } catch (const std::exception& e) {
    AErr << "vkhl7_demo: " << e.what() << '\n';
    // The run goes on, since scenarios that do not need the failed library can still succeed.
    code = 1;
  }
  for (const TVKScenario& s : Scenarios()) {
    if (name != "all" && s.Name != name) continue;
    AOut << "== " << s.Caption << '\n';
    TVKMemoLines memo;
    try {
      s.Run(memo, xml);
    } catch (const std::exception& e) {
      // Prints what the scenario wrote before it failed, ahead of the error.
      Print(memo, AOut);
      AErr << "vkhl7_demo: " << s.Name << ": " << e.what() << '\n';
      code = 1;
      continue;
    }
    Print(memo, AOut);
  }
  return code;
}

} // namespace vk
