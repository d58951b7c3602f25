// A setter takes a node the caller owns, never a view of a node some tree owns already.
#include "typed/v24/VKHL724.h"

#include <utility>

void Use(vk::TvkPID_24 APid) {
#ifdef VK_WELL_FORMED
  vk::TVKOwned<vk::TvkCX_24> account;
  static_cast<void>(APid.SetPatientAccountNumber(std::move(account)));
#else
  vk::TvkCX_24 account = APid.PatientAccountNumber();
  static_cast<void>(APid.SetPatientAccountNumber(account));
#endif
}
