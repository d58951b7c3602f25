// Writes the checks of the typed classes from the catalogue: one macro line of
// catalogue_check.h per class and element, and the tables of their probes.
//
//   catalogue_checkgen <catalogue.json> <output.cpp>
#include "value/vkFiles.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <iostream>
#include <string>

// Reads the whole catalogue, walks it once while growing four strings, and joins them into the
// output at the end. Nothing is written before the walk is over, so a bad argument count, an
// unreadable file or a rejected catalogue returns 2 and leaves an existing output as it was.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: catalogue_checkgen <catalogue.json> <output.cpp>\n";
    return 2;
  }
  std::string text;
  try {
    text = vk::ReadFileBytes(argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "catalogue_checkgen: " << error.what() << "\n";
    return 2;
  }
  // With exceptions off, malformed JSON comes back as a discarded value, which the next test turns
  // into an error message.
  const nlohmann::json catalogue = nlohmann::json::parse(text, nullptr, false);
  if (catalogue.is_discarded() || !catalogue.contains("versions")) {
    std::cerr << "catalogue_checkgen: " << argv[1] << " is no catalogue\n";
    return 2;
  }
  std::string includes, checks, classes, elements;
  for (const auto& [version, kinds] : catalogue["versions"].items()) {
    includes += "#include \"typed/v" + version + "/VKHL7" + version + ".h\"\n";
    for (const auto& [kind, list] : kinds.items())
      for (const auto& entry : list) {
        const std::string name = entry["class"];
        // The kind goes out without quotes because VK_CLASS turns it into a string itself.
        checks += "VK_CLASS(" + name + ", " + std::string(entry["kind"]) + ", " +
                  std::to_string(int(entry["count"])) + ")\n";
        classes += "      kClass_" + name + ",\n";
        for (const auto& element : entry["elements"]) {
          const std::string property = element["property"];
          // The two flags choose among four macros: repeating and read-only gives
          // VK_REPEATING_RO(, neither gives VK_SINGLE(. The suffix carries the opening
          // parenthesis.
          checks += std::string(element["repeating"] ? "VK_REPEATING" : "VK_SINGLE") +
                    (element["read_only"] ? "_RO(" : "(") + name + ", " + property + ", " +
                    std::string(element["type_class"]) + ")\n";
          elements += "      kElement_" + name + "_" + property + ",\n";
        }
      }
  }
  // The checks must come before the tables, which list the kClass_ and kElement_ constants that
  // the macros define.
  const std::string out =
      "// Written by catalogue_checkgen from the catalogue of the typed classes.\n"
      "#include \"tests/typed/catalogue_check.h\"\n" +
      includes + "\nnamespace vk::catalogue {\n\n" + checks +
      "\nconst std::vector<TClassProbe>& ClassProbes() {\n"
      "  static const std::vector<TClassProbe> probes = {\n" +
      classes +
      "  };\n  return probes;\n}\n\n"
      "const std::vector<TElementProbe>& ElementProbes() {\n"
      "  static const std::vector<TElementProbe> probes = {\n" +
      elements + "  };\n  return probes;\n}\n\n} // namespace vk::catalogue\n";
  try {
    vk::WriteFileBytes(argv[2], out);
  } catch (const std::exception& error) {
    std::cerr << "catalogue_checkgen: " << error.what() << "\n";
    return 2;
  }
  return 0;
}
