#include "engine/VKHL7Object.h"

#include <iostream>

int main() {
  vk::HL7Library().LoadFromFile("data/VKHL724TRIAL.VKL"); // the HL7 2.4 definitions
  vk::TVKHL7Message msg("ADT_A01", "24");
  msg.SetAsHL7("MSH|^~\\&|APP|FAC|||20240101||ADT^A01|1|P|2.4\r"
               "PID|1||123^^^H^MR||EVERYMAN^ADAM^A^III\r");
  std::cout << msg.GetString("PID-5") << '\n';   // EVERYMAN^ADAM^A^III
  std::cout << msg.GetString("PID-5-2") << '\n'; // ADAM
  msg.SetString("PID-8", "M");                   // creates what the path needs
  std::cout << msg.GetString("PID-8") << '\n';   // M
}
