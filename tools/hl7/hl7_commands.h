// The commands of the hl7 tool that work message by message (convert, get, set, tree, check,
// split): what each makes of one message, and the driver that takes the messages of the inputs
// one by one, on this thread or spread over worker processes, and writes the results in order.
#pragma once

#include "tools/hl7/hl7_input.h"

#include <string>
#include <string_view>
#include <vector>

namespace hl7tool {

// The options and arguments after the command name.
struct TArguments {
  std::string Command;
  TCommonOptions Common;
  std::string To = "er7";
  bool LineFeeds = false;
  bool Partial = false;
  bool Help = false;
  bool JSON = false;   // get --json
  bool All = false;    // get --all
  bool Pretty = false; // --pretty: XML indented, empty elements left out
  int Message = 0;     // --message N: only the Nth message of each input (set: change only it)
  int Jobs = 1;        // --jobs N
  std::string OutDir;  // --out
  std::string Profile; // check --profile FILE
  std::string Level = "standard"; // check --level structure|standard
  std::vector<std::string> Positional;
};

// What one message gives: the text for the output, notes for standard error, and the exit code
// it asks for. Stop ends the run after this message with Code (a message refused).
struct TResult {
  std::string Out;
  std::string Err;
  int Code = 0;
  bool Stop = false;
};

// Where a message stands: its number in its input (from 1), whether that input holds more than
// one, and the input's name when several inputs share one output.
struct TMessageAt {
  std::size_t Number = 1;
  bool Many = false;
  std::string Input;
};

// The result of the command for one message text. Never throws: a refusal is a result with Stop.
TResult ProcessMessage(const TArguments& AArgs, std::string_view AText, const TMessageAt& AAt);

// Whether the command's result for a message of AAt is computed (not skipped by --message).
bool Selected(const TArguments& AArgs, const TMessageAt& AAt);

// Runs the command over the inputs AFiles (files and folders; standard input for none): the
// messages one by one, results written in order to standard output, or with --out to one file
// per input in DIR (split: one file per message). Returns the exit code.
int RunMessages(const TArguments& AArgs, const std::vector<std::string>& AFiles);

} // namespace hl7tool
