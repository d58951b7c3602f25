// Fuzz entry point: whatever the ER7 reader accepts, both writers can write, and the ER7 text
// written reads back into a message that writes the same text again: the text of the segments
// as read (untouched, then split by the XML write), the text written from their values with
// other delimiters, which changing them keeps, and a value changed.
#include "engine/VKHL7Object.h"
#include "fuzz/FuzzSupport.h"
#include "value/vkErrors.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <string_view>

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
  // Untouched, the segments are written as their lines were read.
  const std::string asRead = message.GetAsHL7();
  // Writing XML splits every segment: the ER7 is written from the values after it.
  const std::string xml = message.GetAsXML();
  const std::string written = message.GetAsHL7();

  // With five different delimiters of the kind HL7 allows (punctuation: no letter, digit, blank
  // or control character), the text written reads back, and reading it loses nothing.
  const vk::TVKHL7Delimiters& d = message.Delimiters();
  const std::set<char> delimiters = {d.Field, d.Component, d.Repetition, d.Escape, d.Subcomponent};
  const bool sane =
      delimiters.size() == 5 && std::all_of(delimiters.begin(), delimiters.end(), [](char c) {
        return std::ispunct(static_cast<unsigned char>(c)) != 0;
      });
  // A read refuses every text of 10 characters or fewer, such as a header that holds nothing but
  // its encoding characters.
  const bool readable = sane && written.size() > 10;
  vk::TVKHL7Message again(structure.Name, structure.Version);
  try {
    again.SetAsHL7(written);
  } catch (const vk::EVKError&) {
    if (readable) throw;
    return 0;
  }
  if (sane && again.GetAsHL7() != written) __builtin_trap();

  // With other delimiters, none of them in the text (so that the text holds no escape sequence
  // the new ones could not express), every segment is written from its values, a text that
  // reads back and is written again as it is; set back to the delimiters of the read, every
  // value is what it was. (MSH-2 of four characters: a truncation character is not kept through
  // other ones.)
  std::string others;
  for (char c : std::string_view("#*@%!$+=?:;/"))
    if (text.find(c) == std::string_view::npos && !delimiters.count(c) && others.size() < 5)
      others.push_back(c);
  if (sane && others.size() == 5 && message.EncodingCharactersText().size() == 4) {
    const vk::TVKHL7Delimiters original = d;
    message.SetDelimiters({d.Segment, others[0], others[1], others[2], others[3], others[4]});
    const std::string otherText = message.GetAsHL7();
    vk::TVKHL7Message back(structure.Name, structure.Version);
    try {
      back.SetAsHL7(otherText);
    } catch (const vk::EVKError&) {
      if (otherText.size() > 10) throw;
      return 0;
    }
    if (back.GetAsHL7() != otherText) __builtin_trap();
    message.SetDelimiters(original);
    if (message.GetAsXML() != xml) __builtin_trap();
  }

  // A value changed is written: its segment no longer says what its line said.
  if (sane) {
    again.SetString("MSH-10", "fz9");
    const std::string changed = again.GetAsHL7();
    vk::TVKHL7Message changedAgain(structure.Name, structure.Version);
    changedAgain.SetAsHL7(changed);
    if (changedAgain.GetString("MSH-10") != "fz9") __builtin_trap();
  }

  // The lines as read read back too, and are written back as they are.
  if (sane && asRead.size() > 10) {
    vk::TVKHL7Message asReadAgain(structure.Name, structure.Version);
    asReadAgain.SetAsHL7(asRead);
    if (asReadAgain.GetAsHL7() != asRead) __builtin_trap();
  }

  vk::TVKHL7Message fromXml(structure.Name, structure.Version);
  try {
    fromXml.SetAsXML(xml);
  } catch (const vk::EVKError&) {
  }
  return 0;
}
