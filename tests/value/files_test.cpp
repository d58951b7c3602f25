// Whole files and streams: bytes kept exactly, and every failure worded one way with the file's
// name and the system's reason.
#include "tests/support/expect_throw.h"

#include "value/vkErrors.h"
#include "value/vkFiles.h"

#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace vk {
namespace {

namespace fs = std::filesystem;

TEST(Files, BytesGoOutAndComeBackExactly) {
  const fs::path file = fs::temp_directory_path() / ("vk_files_" + std::to_string(getpid()));
  const std::string bytes("MSH|^~\\&\r\n\0\xFF end", 14);
  WriteFileBytes(file, bytes);
  EXPECT_EQ(ReadFileBytes(file), bytes);
  WriteFileBytes(file, "short"); // replaces, not appends
  EXPECT_EQ(ReadFileBytes(file), "short");
  fs::remove(file);
}

TEST(Files, FailuresNameTheFileAndTheReason) {
  const fs::path missing = fs::temp_directory_path() / "vk_no_such_folder" / "message.hl7";
  EXPECT_THROW_MSG(static_cast<void>(ReadFileBytes(missing)), EVKError,
                   "Cannot open file \"" + missing.string() + "\". No such file or directory");
  EXPECT_THROW_MSG(WriteFileBytes(missing, "x"), EVKError,
                   "Cannot create file \"" + missing.string() + "\". No such file or directory");
  std::istringstream broken("bytes");
  broken.setstate(std::ios::badbit);
  EXPECT_THROW_MSG(static_cast<void>(ReadStreamBytes(broken, "the message stream")), EVKError,
                   "Cannot read the message stream.");
}

} // namespace
} // namespace vk
