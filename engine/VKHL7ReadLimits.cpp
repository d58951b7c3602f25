// The limits of a read: where a read stands, and the error that says which limit it exceeded
// there.
#include "engine/VKHL7Message.h"
#include "engine/VKHL7ReadSteps.h"

namespace vk {
namespace {

// One pointer per thread, so a read on one thread never meets another's limits; null while no
// guard is open here.
thread_local TVKHL7ReadGuard* tActiveGuard = nullptr;

std::string Located(const std::string& AWhat, const TVKHL7ReadWhere& AWhere) {
  const std::string where = AWhere.ToString();
  return where.empty() ? AWhat : AWhat + " at " + where;
}

} // namespace

std::string TVKHL7ReadWhere::ToString() const {
  std::string details;
  auto add = [&](const std::string& AText) {
    if (!details.empty()) details += ", ";
    details += AText;
  };
  if (!Segment.empty()) add("segment " + Segment);
  if (Field > 0) add("field " + std::to_string(Field));
  if (!Element.empty()) add("element " + Element);
  // Offset 0 is a real place, the first byte, so unlike Field and Line it is printed.
  if (Offset >= 0) add("byte offset " + std::to_string(Offset));
  if (Line > 0)
    return "line " + std::to_string(Line) + (details.empty() ? "" : " (" + details + ")");
  return details;
}

// The base is built first, so Located reads AWhere before it is moved into FWhere.
EVKHL7ReadError::EVKHL7ReadError(const std::string& AWhat, TVKHL7ReadWhere AWhere)
    : EVKError(Located(AWhat, AWhere)), FWhat(AWhat), FWhere(std::move(AWhere)) {}

// FStart makes the element limit count from here, not from earlier reads. FPrevious lets guards
// nest, provided they end in reverse order.
TVKHL7ReadGuard::TVKHL7ReadGuard(const TVKHL7ReadLimits& ALimits)
    : FLimits(ALimits), FStart(HL7NodesCreated()), FPrevious(tActiveGuard) {
  tActiveGuard = this;
}

TVKHL7ReadGuard::~TVKHL7ReadGuard() { tActiveGuard = FPrevious; }

TVKHL7ReadGuard* ActiveReadGuard() noexcept { return tActiveGuard; }

// Takes Where as it stands now, so a reader must update it before a check.
void TVKHL7ReadGuard::Fail(const std::string& AWhat) const { throw EVKHL7ReadError(AWhat, Where); }

void TVKHL7ReadGuard::CheckInput(std::size_t ASize) const {
  if (ASize > FLimits.MaxInputBytes)
    Fail("Read limit MaxInputBytes (" + std::to_string(FLimits.MaxInputBytes) +
         ") exceeded: the text has " + std::to_string(ASize) + " bytes");
}

// The limit itself passes: with MaxSegments 100, the 101st segment raises.
void TVKHL7ReadGuard::CheckSegments(int ACount) const {
  if (ACount > FLimits.MaxSegments)
    Fail("Read limit MaxSegments (" + std::to_string(FLimits.MaxSegments) +
         ") exceeded: more segments");
}

void TVKHL7ReadGuard::FailRepetitions() const {
  Fail("Read limit MaxRepetitions (" + std::to_string(FLimits.MaxRepetitions) +
       ") exceeded: more repetitions of one field");
}

void TVKHL7ReadGuard::FailElements() const {
  Fail("Read limit MaxElements (" + std::to_string(FLimits.MaxElements) +
       ") exceeded: more elements created");
}

void TVKHL7ReadGuard::CheckDepth(int ADepth, std::string_view AWhat) const {
  if (ADepth > FLimits.MaxDepth)
    Fail("Read limit MaxDepth (" + std::to_string(FLimits.MaxDepth) +
         ") exceeded: " + std::string(AWhat) + " nesting deeper");
}

} // namespace vk
