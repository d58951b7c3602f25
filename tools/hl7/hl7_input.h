// Input side of the hl7 tool: reading a message from a file or standard input, checking what
// the library itself does not, finding and loading the definition libraries, and building the
// message for the structure and version the text names.
#pragma once

#include "engine/VKHL7Object.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hl7tool {

// A failure reported as one line on standard error with the given exit code.
struct TToolError : std::runtime_error {
  TToolError(const std::string& AMessage, int ACode) : std::runtime_error(AMessage), Code(ACode) {}
  int Code;
};

enum class TFormat { Auto, ER7, XML };

struct TCommonOptions {
  std::string Structure;              // --structure
  std::string Version;                // --version (dotted or not)
  std::vector<std::string> Libraries; // --library, in order
  TFormat From = TFormat::Auto;
  // Whether a strict read (--strict) may leave out lines it cannot place (--partial); commands
  // that write the message refuse otherwise, since the lines would be lost. A tolerant read
  // places every line.
  bool AllowUnplaced = true;
  bool Strict = false; // --strict: stop at the first line the structure cannot place
};

// The whole input as text: FILE, or standard input for "" and "-". A UTF-8 byte-order mark at
// the start is skipped with a note on standard error; bytes that are not UTF-8 are an error.
std::string ReadInput(const std::string& AFile);

// The folder holding the shipped libraries: $VKHL7_DATA, else found beside the executable.
std::string DataFolder();

// Loads the --library files, or else the shipped library of the version (dotless).
void LoadLibraries(const TCommonOptions& AOptions, const std::string& AVersion);

// A message read from the text, of the structure that the options or its header name (see
// vk::StructureForHeader; a generic message when the library has none), read with the shipped
// version nearest to the one named (a note on standard error when it is another). After a strict
// read, lines the structure could not place are listed on standard error, or refused when the
// options do not allow them.
std::unique_ptr<vk::TVKHL7Message> ReadMessage(const std::string& AText,
                                               const TCommonOptions& AOptions);

} // namespace hl7tool
