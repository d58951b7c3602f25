// Parses an ER7 message and reads the patient name, PID-5, with HL7 paths.
// Usage: read_pid5 [DATA_FOLDER]   (default "data": run it from the repository root)
#include "engine/VKHL7Object.h"

#include <iostream>

int main(int argc, char** argv) {
  using namespace vk;
  const std::string data = argc > 1 ? argv[1] : "data";
  const std::string text = "MSH|^~\\&|LAB|FAC|||20240101||ORU^R01|42|P|2.4\r"
                           "PID|1||123^^^H^MR||EVERYMAN^ADAM^A^III~DOE^JOHN\r"
                           "OBR|1||ORD1|GLU^Glucose\r"
                           "OBX|1|NM|GLU^Glucose||182|mg/dl\r";
  try {
    HL7Library().LoadFromFile(data + "/VKHL724TRIAL.VKL");
    TVKHL7MessageInfo info;
    ReadMessageInfo(text, info); // MSH-9 and MSH-12 decide the structure and version
    auto msg = NewMessageForHeader(info, DotlessVersion(info.Version));
    msg->SetAsHL7(text);

    std::cout << "PID-5:        " << msg->GetString("PID-5") << '\n';
    std::cout << "PID-5-1:      " << msg->GetString("PID-5-1") << '\n';
    std::cout << "PID-5(2)-2:   " << msg->GetString("PID-5(2)-2") << '\n';
    std::cout << "OBX-5:        " << msg->GetString("OBX-5") << '\n';
    std::cout << "PID-99 found: " << (FindElement(*msg, "PID-99") ? "yes" : "no") << '\n';
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
