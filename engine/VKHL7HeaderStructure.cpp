// The structure a message is read as, from what its header says.
#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Message.h"
#include "engine/VKHL7ReadSteps.h"
#include "engine/VKHL7Versions.h"

namespace vk {
namespace {

// Chooses the message structure for a header by trying candidate names against the definition
// library, from the most specific to the least. StructureForHeader returns the first candidate
// that is a message definition, or an empty string. NewMessageForHeader builds a message of that
// structure, or a generic one under a name made from the header when there is none.
bool IsMessageStructure(std::string_view AName, std::string_view AVersion,
                        std::string_view AVendor) {
  if (AName.empty()) return false;
  TVKHL7Definition* definition = HL7Library().GetType(AName, AVersion, AVendor);
  return definition && definition->GetDefType() == 'M';
}

} // namespace

std::string StructureForHeader(const TVKHL7MessageInfo& AInfo, std::string_view AVersion,
                               std::string_view AVendor) {
  std::vector<std::string_view> parts;
  ForEachPiece(AInfo.MessageType, AInfo.ComponentSeparator,
               [&](int, std::string_view piece) { parts.push_back(piece); });
  // Pads a short MSH-9 with empty views and cuts a long one, so the three reads below stay in
  // range.
  parts.resize(3);
  const std::string_view code = parts[0], trigger = parts[1], structure = parts[2];
  if (IsMessageStructure(structure, AVersion, AVendor)) return std::string(structure);
  if (!code.empty() && !trigger.empty()) {
    // The event maps are keyed by dotted version, hence the conversion. A mapped name still has to
    // exist in the library as a message.
    const std::string_view mapped = EventStructure(DottedVersion(AVersion), code, trigger);
    if (IsMessageStructure(mapped, AVersion, AVendor)) return std::string(mapped);
    const std::string joined = std::string(code) + "_" + std::string(trigger);
    if (IsMessageStructure(joined, AVersion, AVendor)) return joined;
  }
  // Last resort: "ADT^A04" gets here only after the mapped structure and "ADT_A04" have both
  // failed.
  if (IsMessageStructure(code, AVersion, AVendor)) return std::string(code);
  return {};
}

std::unique_ptr<TVKHL7Message> NewMessageForHeader(const TVKHL7MessageInfo& AInfo,
                                                   std::string_view AVersion,
                                                   std::string_view AVendor) {
  const std::string structure = StructureForHeader(AInfo, AVersion, AVendor);
  if (!structure.empty()) return std::make_unique<TVKHL7Message>(structure, AVersion, AVendor);
  // Named after MSH-9 as the sender wrote it ("ZDT^A01" gives "ZDT_A01").
  std::string name;
  ForEachPiece(AInfo.MessageType, AInfo.ComponentSeparator, [&](int n, std::string_view piece) {
    // Only code and trigger form the name. An empty piece adds no underscore, so "^A01" gives
    // "A01".
    if (n > 1 || piece.empty()) return;
    if (!name.empty()) name += '_';
    name += piece;
  });
  // Only letters, digits and "_", so that the name is an XML element name too.
  for (char& ch : name)
    if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')))
      ch = '_';
  // An XML name cannot start with a digit, so "123" becomes "GENERIC123"; an empty name becomes
  // "GENERIC".
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) name.insert(0, "GENERIC");
  return TVKHL7Message::Generic(name, AVersion, AVendor);
}

} // namespace vk
