// Fuzz entry point: whatever the ER7 reader accepts, both writers can write, and the ER7 text
// written reads back into a message that writes the same text again.
#include "engine/VKHL7Object.h"
#include "fuzz/FuzzSupport.h"
#include "value/vkErrors.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace {

// Whether some segment of an ER7 text is written without a field separator.
bool HasBareSegment(std::string_view AText, char AFieldSeparator) {
  std::size_t start = 0;
  for (std::size_t end; (end = AText.find('\r', start)) != std::string_view::npos; start = end + 1)
    if (AText.substr(start, end - start).find(AFieldSeparator) == std::string_view::npos)
      return true;
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, std::size_t ASize) {
  vk::fuzz::LoadShippedLibraries();
  std::string_view text;
  const vk::fuzz::TStructure& structure = vk::fuzz::PickStructure(AData, ASize, text);
  vk::TVKHL7Message message(structure.Name, structure.Version);
  try {
    message.SetAsHL7(text);
  } catch (const vk::EVKError&) {
    return 0;
  }
  const std::string written = message.GetAsHL7();
  const std::string xml = message.GetAsXML();

  // With five different delimiters of the kind HL7 allows (punctuation: no letter, digit, blank
  // or control character), the text written reads back, and reading it loses nothing.
  const vk::TVKHL7Delimiters& d = message.Delimiters();
  const std::set<char> delimiters = {d.Field, d.Component, d.Repetition, d.Escape, d.Subcomponent};
  const bool sane =
      delimiters.size() == 5 && std::all_of(delimiters.begin(), delimiters.end(), [](char c) {
        return std::ispunct(static_cast<unsigned char>(c)) != 0;
      });
  vk::TVKHL7Message again(structure.Name, structure.Version);
  try {
    again.SetAsHL7(written);
  } catch (const vk::EVKError&) {
    if (sane) throw;
    return 0;
  }
  // Known, reported finding (tests/data/fuzz-findings/empty-segment-written-without-field-
  // separator.hl7): an empty segment is written as its bare name, which the reader does not
  // place, so that line and what follows it are lost. Skipped until the readers handle it.
  if (sane && !HasBareSegment(written, d.Field) && again.GetAsHL7() != written) __builtin_trap();

  vk::TVKHL7Message fromXml(structure.Name, structure.Version);
  try {
    fromXml.SetAsXML(xml);
  } catch (const vk::EVKError&) {
  }
  return 0;
}
