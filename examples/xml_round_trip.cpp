// Reads an ER7 message, writes it as HL7 XML, reads the XML into a new message and writes ER7
// again: the text comes back unchanged.
// Usage: xml_round_trip [DATA_FOLDER]   (default "data": run it from the repository root)
#include "engine/VKHL7Object.h"

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  using namespace vk;
  const std::string data = argc > 1 ? argv[1] : "data";
  const std::string er7 = "MSH|^~\\&|APP|FAC|||20240101||ADT^A01|7|P|2.4\r"
                          "EVN|A01|20240101\r"
                          "PID|1||123^^^H^MR||Doe^John\r"
                          "PV1|1|I\r";
  try {
    HL7Library().LoadFromFile(data + "/VKHL724TRIAL.VKL");
    TVKHL7Message msg("ADT_A01", "24");
    msg.SetAsHL7(er7);
    const std::string xml = msg.GetAsXML();
    std::string shown = xml;
    std::erase(shown, '\r'); // the XML text has CR LF line ends
    std::cout << shown << '\n';

    TVKHL7Message copy("ADT_A01", "24");
    copy.SetAsXML(xml);
    std::cout << "PID-5 from XML: " << copy.GetString("PID-5") << '\n';
    std::cout << "ER7 unchanged:  " << (copy.GetAsHL7() == er7 ? "yes" : "no") << '\n';
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
