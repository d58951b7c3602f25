// vkl: builds definition libraries from their text form and shows what a library holds.
//
//   vkl build <text file> <library file>   text -> library
//   vkl text <library file>                library -> canonical text on standard output
//   vkl show <library file> <name> [<version>]
//                                          one definition with its items
#include "engine/VKHL7LibraryFile.h"
#include "value/vkErrors.h"
#include "value/vkFiles.h"
#include "value/vkUtils.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

const char* const kUsage = "usage: vkl build <text file> <library file>\n"
                           "       vkl text <library file>\n"
                           "       vkl show <library file> <name> [<version>]\n";

std::string ReadFile(const std::string& name) { return vk::ReadFileBytes(name); }

// Replaces an existing file. Binary mode keeps the library's bytes free of newline translation.
void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  if (!out) throw vk::EVKError("cannot create " + name + ": " + std::strerror(errno));
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing flushes the buffered bytes, so a full disk may show only here; the stream is therefore
  // tested after the close, which also covers a failed write.
  out.close();
  if (!out) throw vk::EVKError("cannot write " + name + ": " + std::strerror(errno));
}

// Prints every match instead of stopping at the first, so without a version a name defined in
// several versions is shown once for each. Returns the exit code: 0 when something was printed,
// otherwise 1.
int Show(const std::string& file, const std::string& name, const std::string& version) {
  bool found = false;
  for (const auto& definition : vk::ReadLibrary(ReadFile(file))) {
    if (!vk::SameTextASCII(definition.Name, name)) continue;
    if (!version.empty() && definition.Version != version) continue;
    std::cout << vk::DefinitionText({definition});
    found = true;
  }
  if (!found) {
    std::cerr << "vkl: " << file << " holds no definition " << name
              << (version.empty() ? "" : " of version " + version) << '\n';
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "build" && argc == 4) {
      // The library is complete in memory before WriteFile opens the target, so a text that cannot
      // be read or parsed leaves an existing library file as it was.
      WriteFile(argv[3], vk::WriteLibrary(vk::ParseDefinitionText(ReadFile(argv[2]))));
      return 0;
    }
    if (command == "text" && argc == 3) {
      std::cout << vk::DefinitionText(vk::ReadLibrary(ReadFile(argv[2])));
      return 0;
    }
    if (command == "show" && (argc == 4 || argc == 5))
      return Show(argv[2], argv[3], argc == 5 ? argv[4] : "");
    if (command == "-h" || command == "--help") {
      std::cout << kUsage;
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "vkl: " << e.what() << '\n';
    return 1;
  }
  // Reached without a command, with an unknown one, or with a wrong argument count. Exit code 2
  // tells this apart from the 1 of a command that failed.
  std::cerr << kUsage;
  return 2;
}
