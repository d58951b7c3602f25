// The ZPI_Z01 message: registration and typed accessors.
#include "custom/ZPI_Z01MsgUnit.h"

#include "engine/VKHL7Definition.h"

namespace vk {

using namespace detail;

// The Add calls fix the item order, which is the item numbering that the accessors' comments in
// the header use: ZAU is added third and is item 3. The two numbers are the least and the greatest
// count, so 1, 1 makes MSH required and 0, 1 makes an item optional and single.
void RegisterZPI_Z01Message() {
  if (HL7Library().Exists("ZPI_Z01", "24", kCustomVendor)) return;
  TVKHL7Definition* zpi = HL7Library().AddType(
      std::make_unique<TVKHL7Definition>("ZPI_Z01", "2.4", kCustomVendor, 'M'));
  zpi->Add("MSH", "MSH", 1, 1);
  zpi->Add("MSA", "MSA", 0, 1);
  zpi->Add("ZAU", "ZAU", 0, 1, kCustomVendor);
  zpi->Add("PRD", "PRD", 0, 1);
  zpi->Add("PID", "PID", 0, 1);
  zpi->Add("IN1", "IN1", 0, 1);
  zpi->Add("ZIN", "ZIN", 0, 1, kCustomVendor);
}

TVKZPI_Z01_24::TVKZPI_Z01_24() { TVKZPI_Z01_24::Init(); }

// The type must be bound before the base Init runs, because that call builds the tree for the
// bound type.
void TVKZPI_Z01_24::Init() {
  SetTypeInfo("ZPI_Z01", "24", kCustomVendor);
  TVKHL7Message::Init();
}

// The string must equal the item name given to Add in RegisterZPI_Z01Message.
TvkMSH_24 TVKZPI_Z01_24::MSH() & { return ObjectItem(this, "MSH"); }

// Value is a named reference and so reaches Store as an lvalue, which lets the caller keep the
// object when Store refuses it.
bool TVKZPI_Z01_24::SetMSH(TVKOwned<TvkMSH_24>&& Value) { return Store(this, "MSH", Value); }

TvkZAU_24 TVKZPI_Z01_24::ZAU() & { return ObjectItem(this, "ZAU"); }

bool TVKZPI_Z01_24::SetZAU(TVKOwned<TvkZAU_24>&& Value) { return Store(this, "ZAU", Value); }

TvkPRD_24 TVKZPI_Z01_24::PRD() & { return ObjectItem(this, "PRD"); }

bool TVKZPI_Z01_24::SetPRD(TVKOwned<TvkPRD_24>&& Value) { return Store(this, "PRD", Value); }

TvkPID_24 TVKZPI_Z01_24::PID() & { return ObjectItem(this, "PID"); }

bool TVKZPI_Z01_24::SetPID(TVKOwned<TvkPID_24>&& Value) { return Store(this, "PID", Value); }

TvkIN1_24 TVKZPI_Z01_24::IN1() & { return ObjectItem(this, "IN1"); }

bool TVKZPI_Z01_24::SetIN1(TVKOwned<TvkIN1_24>&& Value) { return Store(this, "IN1", Value); }

TvkZIN_24 TVKZPI_Z01_24::ZIN() & { return ObjectItem(this, "ZIN"); }

bool TVKZPI_Z01_24::SetZIN(TVKOwned<TvkZIN_24>&& Value) { return Store(this, "ZIN", Value); }

} // namespace vk
