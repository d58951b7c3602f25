// Creates an HL7 2.4 ADT^A01 message by path and prints it as ER7, one segment a line.
// Usage: create_message [DATA_FOLDER]   (default "data": run it from the repository root)
#include "engine/VKHL7Object.h"

#include <iostream>

int main(int argc, char** argv) {
  using namespace vk;
  const std::string data = argc > 1 ? argv[1] : "data";
  try {
    HL7Library().LoadFromFile(data + "/VKHL724TRIAL.VKL");

    TVKHL7Message msg("ADT_A01", "24");       // with a default MSH header
    msg.SetString("MSH-7", "20240101120000"); // instead of the time of creation
    msg.SetString("MSH-3", "DEMO");
    msg.SetString("EVN-1", "A01");
    msg.SetString("PID-3(1)-1", "123456");
    msg.SetString("PID-5", "Everyman^Adam^A");           // a whole field as ER7 text
    msg.SetString("PID-5(2)-1", "Everyman");             // a second repetition
    msg.SetString("PID/PatientName(2)/Givenname", "Ad"); // a name path reaches the same node
    msg.SetString("PV1-2", "I");

    std::string text = msg.GetAsHL7();
    for (char& ch : text)
      if (ch == '\r') ch = '\n';
    std::cout << text;
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
