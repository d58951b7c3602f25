// Input side of the hl7 tool: reading a message from a file or standard input, checking what
// the library itself does not, finding and loading the definition libraries, and building the
// message for the structure and version the text names.
#pragma once

#include "engine/VKHL7Object.h"

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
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

// Raises the tool's error for the first byte of AText that does not belong to a well-formed
// UTF-8 sequence, naming its offset in the input (AText starts at AOffset).
void CheckUTF8(std::string_view AText, std::size_t AOffset);

// A message read from the text, of the structure that the options or its header name (see
// vk::StructureForHeader; a generic message when the library has none), read with the shipped
// version nearest to the one named (a note on standard error when it is another). After a strict
// read, lines the structure could not place are listed in ANotes, or refused when the options do
// not allow them. The shipped library of the version is loaded on first need (see
// vk::LoadShippedLibrary), the --library files once, before the first message.
[[nodiscard]] std::unique_ptr<vk::TVKHL7Message>
ReadMessage(std::string_view AText, const TCommonOptions& AOptions, std::ostream& ANotes);

} // namespace hl7tool
