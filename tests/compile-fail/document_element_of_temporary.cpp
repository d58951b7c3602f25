// A node of a temporary XML document would outlive its document.
#include "engine/VKXMLDocument.h"

void Use() {
#ifdef VK_WELL_FORMED
  vk::TVKXMLDocument document;
  vk::TVKXMLNode root = document.DocumentElement();
#else
  vk::TVKXMLNode root = vk::TVKXMLDocument().DocumentElement();
#endif
  static_cast<void>(root);
}
