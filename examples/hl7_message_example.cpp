// Builds an HL7 2.4 ADT^A01 message by path, prints it as ER7 and as XML, and reads a value back
// from a parsed copy. Run it from the repository root, where data/ holds the libraries.
#include "engine/VKHL7Object.h"

#include <iostream>

int main() {
  using namespace vk;
  try {
    HL7Library().LoadFromFile("data/VKHL724TRIAL.VKL");

    TVKHL7Message msg("ADT_A01", "24");
    msg.SetString("MSH/SendingApplication/NamespaceID", "DEMO");
    msg.SetString("EVN/EventTypeCode", "A01");
    msg.SetString("PID/PatientIdentifierList(1)/ID", "123456");
    msg.SetString("PID/PatientName(1)/Familyname/Surname", "Doe");
    msg.SetString("PID/PatientName(1)/Givenname", "John");
    msg.SetString("PV1/PatientClass", "I");

    const std::string er7 = msg.GetAsHL7();
    std::string printable = er7;
    for (char& ch : printable)
      if (ch == '\r') ch = '\n';
    std::cout << printable << '\n' << msg.GetAsXML() << "\n\n";

    TVKHL7Message parsed("ADT_A01", "24");
    parsed.SetAsHL7(er7);
    std::cout << "Family name read back: " << parsed.GetString("PID/PatientName/Familyname/Surname")
              << '\n';
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
