// The custom message ZPI^Z01 of HL7 2.4 under the vendor "VOKA": standard 2.4 segments (MSH,
// MSA, PRD, PID, IN1) combined with the custom segments ZAU and ZIN. Its definition, registered
// in code, and its typed class.
#pragma once

#include "custom/VKHL7Custom.h"
#include "custom/ZAUSegUnit.h"
#include "custom/ZINSegUnit.h"
#include "engine/VKHL7Message.h"
#include "typed/v24/VKHL7DT24.h"

namespace vk {

// Files the definition (ZPI_Z01, 24, VOKA) with its items MSH, MSA, ZAU (VOKA), PRD, PID, IN1,
// ZIN (VOKA), each optional and single apart from the required MSH, unless the registry holds it
// already.
void RegisterZPI_Z01Message();

// The ZPI_Z01 message: a message that owns its tree. Its readers work on a named message only,
// since the views they return die with it. MSA has no accessor; reach it by name or path.
class TVKZPI_Z01_24 : public TVKHL7Message {
public:
  // With its items and a default header; raises EVKError if the registry lacks the structure
  // (RegisterCustomDefinitions has not run).
  TVKZPI_Z01_24();
  // Binds the message to ("ZPI_Z01", "24", "VOKA") and builds it.
  void Init() override;
  static constexpr int kElementCount = 7;

  // ZPI_Z01 item 1 MSH (MSH); creates it if necessary.
  TvkMSH_24 MSH() &;
  TvkMSH_24 MSH() && = delete;
  // ZPI_Z01 item 1 MSH := Value; false (Value kept) if absent.
  bool SetMSH(TVKOwned<TvkMSH_24>&& Value);
  // ZPI_Z01 item 3 ZAU (custom ZAU); creates it if necessary.
  TvkZAU_24 ZAU() &;
  TvkZAU_24 ZAU() && = delete;
  // ZPI_Z01 item 3 ZAU := Value; false (Value kept) if absent.
  bool SetZAU(TVKOwned<TvkZAU_24>&& Value);
  // ZPI_Z01 item 4 PRD (PRD); creates it if necessary.
  TvkPRD_24 PRD() &;
  TvkPRD_24 PRD() && = delete;
  // ZPI_Z01 item 4 PRD := Value; false (Value kept) if absent.
  bool SetPRD(TVKOwned<TvkPRD_24>&& Value);
  // ZPI_Z01 item 5 PID (PID); creates it if necessary.
  TvkPID_24 PID() &;
  TvkPID_24 PID() && = delete;
  // ZPI_Z01 item 5 PID := Value; false (Value kept) if absent.
  bool SetPID(TVKOwned<TvkPID_24>&& Value);
  // ZPI_Z01 item 6 IN1 (IN1); creates it if necessary.
  TvkIN1_24 IN1() &;
  TvkIN1_24 IN1() && = delete;
  // ZPI_Z01 item 6 IN1 := Value; false (Value kept) if absent.
  bool SetIN1(TVKOwned<TvkIN1_24>&& Value);
  // ZPI_Z01 item 7 ZIN (custom ZIN); creates it if necessary.
  TvkZIN_24 ZIN() &;
  TvkZIN_24 ZIN() && = delete;
  // ZPI_Z01 item 7 ZIN := Value; false (Value kept) if absent.
  bool SetZIN(TVKOwned<TvkZIN_24>&& Value);
};

} // namespace vk
