// Parses a message and reads PID-5 with the installed package, builds a message of the custom
// definitions through their typed class, and uses the value model alone.
#include "custom/ZPI_Z01MsgUnit.h"
#include "engine/VKHL7Object.h"
#include "value/vkObject.h"

#include <iostream>

int main() {
  vk::HL7Library().LoadFromFile(std::string(VKHL7_DATA_DIR) + "/VKHL724TRIAL.VKL");
  vk::TVKHL7Message msg("ADT_A01", "24");
  msg.SetAsHL7("MSH|^~\\&|APP|FAC|||20240101||ADT^A01|1|P|2.4\r"
               "PID|1||123^^^H^MR||EVERYMAN^ADAM^A^III\r");
  std::cout << "PID-5: " << msg.GetString("PID-5") << '\n';
  std::cout << "family name: " << msg.GetString("PID-5-1") << '\n';

  vk::RegisterCustomDefinitions();
  vk::TVKZPI_Z01_24 custom;
  custom.ZAU().inscarrier1().SetAsString("AAA");
  std::cout << "custom ZAU-1: " << custom.GetString("ZAU/inscarrier1") << '\n';

  vk::TVKObject object;
  object.SetString("Ward", "Cardiology");
  std::cout << "value: " << object.GetString("Ward") << '\n';
}
