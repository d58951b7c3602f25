// Adds a site's own segment, ZPI, to the ADT_A01 structure of HL7 2.4 from a definition text
// file (examples/data/zpi.txt), reads a message that has one and fills another by path.
// Usage: z_segment_text [DATA_FOLDER] [ZPI_TEXT]   (defaults "data", "examples/data/zpi.txt")
#include "engine/VKHL7LibraryFile.h"
#include "engine/VKHL7Object.h"
#include "value/vkFiles.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

int main(int argc, char** argv) {
  using namespace vk;
  const std::string data = argc > 1 ? argv[1] : "data";
  const std::string file = argc > 2 ? argv[2] : "examples/data/zpi.txt";
  try {
    // The text becomes a library, loaded before the shipped one: a library adds only the
    // definitions the registry does not hold yet, so this ADT_A01 is the one used.
    const std::string text = ReadFileBytes(file);
    std::istringstream library(WriteLibrary(ParseDefinitionText(text)));
    HL7Library().LoadFromStream(library);
    HL7Library().LoadFromFile(data + "/VKHL724TRIAL.VKL");

    TVKHL7Message read("ADT_A01", "24");
    read.SetAsHL7("MSH|^~\\&|APP|FAC|||20240101||ADT^A01|7|P|2.4\r"
                  "EVN|A01|20240101\r"
                  "PID|1||123^^^H^MR||Doe^John\r"
                  "ZPI|1|Rex|DOG^Dog\r"
                  "PV1|1|I\r");
    std::cout << "pet name: " << read.GetString("ZPI/PetName") << '\n';
    std::cout << "species:  " << read.GetString("ZPI-3-2") << '\n';
    std::cout << "findings: " << read.Findings().size() << '\n'; // ZPI has its place

    TVKHL7Message msg("ADT_A01", "24");
    msg.SetString("MSH-7", "20240101120000");
    msg.SetString("ZPI-2", "Tom");
    msg.SetString("ZPI-3", "CAT^Cat");
    std::string out = msg.GetAsHL7();
    for (char& ch : out)
      if (ch == '\r') ch = '\n';
    std::cout << out;
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
