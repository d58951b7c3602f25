// A view through a temporary owner would outlive the node the owner releases.
#include "typed/v24/VKHL724.h"

void Use() {
#ifdef VK_WELL_FORMED
  vk::TVKOwned<vk::TvkSN_24> value;
  vk::TvkNM_24 number = value->Num1();
#else
  vk::TvkNM_24 number = vk::TVKOwned<vk::TvkSN_24>()->Num1();
#endif
  static_cast<void>(number);
}
