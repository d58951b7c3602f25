// A value a write hands back (what it did not store, or what it replaced) is not dropped unseen.
#include "value/vkObject.h"

#include <memory>

void Use(vk::TVKObject& AObject) {
#ifdef VK_WELL_FORMED
  if (auto unstored = AObject.SetValue("a", std::make_unique<vk::TVKValue>())) return;
#else
  AObject.SetValue("a", std::make_unique<vk::TVKValue>());
#endif
}
