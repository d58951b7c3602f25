// A typed view into a temporary message would outlive its message.
#include "typed/v24/VKHL724.h"

void Use() {
#ifdef VK_WELL_FORMED
  vk::TvkORU_R01_24 message;
  vk::TvkMSH_24 header = message.MSH();
#else
  vk::TvkMSH_24 header = vk::TvkORU_R01_24().MSH();
#endif
  static_cast<void>(header);
}
