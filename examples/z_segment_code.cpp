// Adds a site's own segment, ZPI, to the ADT_A01 structure of HL7 2.4 in code, and fills it by
// path. (z_segment_text does the same from a definition text file.)
// Usage: z_segment_code [DATA_FOLDER]   (default "data": run it from the repository root)
#include "engine/VKHL7Object.h"

#include <iostream>

int main(int argc, char** argv) {
  using namespace vk;
  const std::string data = argc > 1 ? argv[1] : "data";
  try {
    HL7Library().LoadFromFile(data + "/VKHL724TRIAL.VKL");

    // The segment: its fields with their data types, minimum and maximum (-1: repeats).
    auto zpi = std::make_unique<TVKHL7Definition>("ZPI", "24", "", 'S');
    zpi->Add("SetID", "SI", 0, 1);
    zpi->Add("PetName", "ST", 0, 1);
    zpi->Add("PetSpecies", "CE", 0, -1);
    HL7Library().AddType(std::move(zpi));

    // The structure: the shipped ADT_A01 with a repeating ZPI after PID. Filing it replaces the
    // shipped one for messages created from now on.
    TVKHL7Definition* shipped = HL7Library().GetType("ADT_A01", "24", "");
    auto adt = std::make_unique<TVKHL7Definition>("ADT_A01", "24", "", 'M');
    for (const TVKHL7ItemInfo& item : shipped->ItemInfos()) {
      adt->Add(item.Name, item.TypeName, item.Min, item.Max);
      if (item.Name == "PID") adt->Add("ZPI", "ZPI", 0, -1);
    }
    HL7Library().AddType(std::move(adt));

    TVKHL7Message msg("ADT_A01", "24");
    msg.SetString("MSH-7", "20240101120000");
    msg.SetString("PID-5", "Doe^John");
    msg.SetString("ZPI-2", "Rex");
    msg.SetString("ZPI/PetSpecies(1)/Identifier", "DOG"); // names from the definition work too
    msg.SetString("ZPI(2)-2", "Tom");
    std::string text = msg.GetAsHL7();
    for (char& ch : text)
      if (ch == '\r') ch = '\n';
    std::cout << text;
    std::cout << "second pet: " << msg.GetString("ZPI(2)/PetName") << '\n';
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
