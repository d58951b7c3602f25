// Reading a message in one call: the structure and version come from the text's header, and the
// shipped definition library of that version is loaded on first need, once per process.
//
//   auto msg = vk::LoadMessage("result.hl7");
//   for (vk::TVKHL7Object* obx : vk::FindAll(*msg, "OBX"))
//     std::cout << vk::ElementText(vk::FindElement(*obx, "OBX-5"), *msg) << '\n';
#pragma once

#include "engine/VKHL7Message.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

// The folder the shipped libraries (VKHL7<version>TRIAL.VKL) are loaded from, the first of:
// the folder set with SetDataFolder; $VKHL7_DATA; the data folder of the prefix the library was
// configured to install into (share/vkhl7/data); the data folder of the source tree it was built
// from. Configured places, never guessed from where the program lies: a tree installed elsewhere
// than its configured prefix sets VKHL7_DATA or calls SetDataFolder. Raises EVKError when none
// holds the libraries.
[[nodiscard]] std::filesystem::path DataFolder();

// Whether a text is XML rather than ER7: its first character other than white space is '<'.
[[nodiscard]] bool LooksLikeXML(std::string_view AText);

// The version MSH-12 of a header names: its first component ("2.5.1" of "2.5.1^x").
[[nodiscard]] std::string NamedVersion(const TVKHL7MessageInfo& AInfo);

// What the header of an XML message names: the structure (the root element's name) and the
// version (MSH.12, its first component when it has components); empty where the text has none.
// Raises EVKError for text that is no XML.
struct TVKHL7XMLHeader {
  std::string Structure;
  std::string Version;
};
[[nodiscard]] TVKHL7XMLHeader ReadXMLHeader(std::string_view AText);
// Sets the folder DataFolder gives; an empty path returns to the search above. Affects the
// libraries loaded after the call only.
void SetDataFolder(const std::filesystem::path& AFolder);

// Loads the shipped library to read messages of version AVersion with (as written in MSH-12,
// dotted or not; see ShippedVersionFor) unless this process loaded it already, and returns that
// shipped version, dotless ("2.6.1" gives "26"). Safe to call from several threads at once: one
// loads while the others wait. Loading files only definitions the registry does not hold yet, so
// definitions registered before keep precedence. Raises EVKError when the file is missing or
// is no library.
std::string LoadShippedLibrary(std::string_view AVersion);

// A message read from ER7 or XML text (XML when its first character other than white space is
// '<'), in the structure its header names (MSH-9 for ER7, see NewMessageForHeader; the root
// element's name for XML; a generic message that keeps every segment when the version has no
// such structure), read with the shipped library nearest to the version of MSH-12 (see
// LoadShippedLibrary). The read is tolerant: Findings() lists what a strict read would refuse.
// Raises EVKError for a text that is no message, and what the read raises.
//
// Only the library loading is synchronised: reading messages in several threads at once is
// not safe (see docs/threads.md).
[[nodiscard]] std::unique_ptr<TVKHL7Message> ReadMessage(std::string_view AText);
// ReadMessage of a file's content; raises EVKError naming the file when it cannot be read.
[[nodiscard]] std::unique_ptr<TVKHL7Message> LoadMessage(const std::filesystem::path& AFile);

// The segments with id ASegmentId (compared ignoring case) below ARoot, in the order of the
// text: those of the structure's items and those kept out of structure alike, however deep in
// groups. Items the text did not fill (null segments) are left out. Paths relative to each
// segment reach its fields: FindElement(*obx, "OBX-5"). Creates nothing; the pointers are valid
// until the message is read or changed again.
[[nodiscard]] std::vector<TVKHL7Object*> FindAll(TVKHL7Object& ARoot, std::string_view ASegmentId);

} // namespace vk
