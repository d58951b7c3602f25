// Reads a message that differs from its structure and prints what is wrong with it: what a
// strict read would have refused, one finding a line, then what a strict read does.
// Usage: check_message [DATA_FOLDER]   (default "data": run it from the repository root)
#include "engine/VKHL7Object.h"

#include <iostream>

int main(int argc, char** argv) {
  using namespace vk;
  const std::string data = argc > 1 ? argv[1] : "data";
  const std::string text = "MSH|^~\\&|APP|FAC|||20240101||ADT^A01|7|P|2.4\r"
                           "PID|1||123^^^H^MR||Doe^John|||M^X\r"
                           "ZPI|1|Rex\r";
  try {
    HL7Library().LoadFromFile(data + "/VKHL724TRIAL.VKL");
    TVKHL7Message msg("ADT_A01", "24");
    msg.SetAsHL7(text); // tolerant: every line is kept
    for (const TVKHL7Finding& finding : msg.Findings()) std::cout << finding.ToString() << '\n';
    std::cout << "written back unchanged: " << (msg.GetAsHL7() == text ? "yes" : "no") << '\n';

    TVKHL7Message strict("ADT_A01", "24");
    strict.SetReadMode(TVKHL7ReadMode::Strict);
    strict.SetAsHL7(text);
    for (const TVKHL7UnreadLine& line : strict.UnreadLines())
      std::cout << "strict read left out line " << line.LineNumber << ": " << line.Text << '\n';
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
