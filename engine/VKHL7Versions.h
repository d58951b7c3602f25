// The HL7 versions the library ships, and what each version's trigger-event map says.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vk {

// The structure an event's messages have in a version, from that version's trigger-event map:
// ("2.4" or "24", "ADT", "A04") gives "ADT_A01"; empty when the map has no entry for it. The
// version must be a shipped one (see ShippedVersionFor() for others); message code and trigger
// are compared ignoring case. A map lists only the events whose structure is not named
// MESSAGECODE_TRIGGER, so an empty result usually means exactly that name.
std::string_view EventStructure(std::string_view AVersion, std::string_view AMessageCode,
                                std::string_view ATrigger);

// The dotted versions the library ships, oldest first ("2.1" ... "2.8.2").
std::span<const std::string_view> ShippedVersions();

// The shipped version to read a message of version AVersion (as written in MSH-12) with: the same
// version when shipped; otherwise the nearest lower shipped one ("2.6.1" -> "2.6", "2.9" ->
// "2.8.2", "2.3.1-LOCAL" -> "2.3.1", "2.5.1.2" -> "2.5.1"); the newest for an empty or
// unreadable version; the oldest for one below it. Versions compare numerically component by
// component ("2.10" is above "2.9"), ignoring whatever follows the leading digits and dots, and
// surrounding blanks. A shipped version's dotless code ("251") names that version too. Returned
// dotted.
std::string ShippedVersionFor(std::string_view AVersion);

// The library file name of a shipped version, dotted or dotless: "2.4" -> "VKHL724TRIAL.VKL";
// empty for a version the library does not ship.
std::string LibraryFileName(std::string_view AVersion);

} // namespace vk
