// Whole files and streams as bytes: the one place that reads or writes a file in one piece, so
// that every failure is worded the same way and names the file and the system's reason.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

namespace vk {

// The bytes of the file. Raises EVKError "Cannot open file \"<name>\". <reason>" or
// "Cannot read file \"<name>\". <reason>".
[[nodiscard]] std::string ReadFileBytes(const std::filesystem::path& AFile);
// The rest of the stream's bytes. Raises EVKError "Cannot read <what>." when the stream fails
// while it is read (not at its end).
[[nodiscard]] std::string ReadStreamBytes(std::istream& AStream, std::string_view AWhat);
// Writes the bytes as the whole file, replacing what it held. Raises EVKError
// "Cannot create file \"<name>\". <reason>" or "Cannot write file \"<name>\". <reason>".
void WriteFileBytes(const std::filesystem::path& AFile, std::string_view ABytes);

} // namespace vk
