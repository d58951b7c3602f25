/*
 * Moves whole files and streams through memory as raw bytes; binary mode keeps line ends
 * untranslated, and the file functions check the stream after each stage and report through
 * FileError.
 */
#include "value/vkFiles.h"

#include "value/vkErrors.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vk {
namespace {

[[noreturn]] void FileError(std::string_view AWhat, const std::filesystem::path& AFile) {
  // Copied first, because building the text below may itself change errno.
  const int error = errno;
  std::string text = std::string(AWhat) + " file \"" + AFile.string() + "\".";
  if (error != 0) text += std::string(" ") + std::strerror(error);
  throw EVKError(text);
}

} // namespace

std::string ReadFileBytes(const std::filesystem::path& AFile) {
  // Cleared so that a reason left by an earlier call is not reported here.
  errno = 0;
  std::ifstream in(AFile, std::ios::binary);
  if (!in) FileError("Cannot open", AFile);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) FileError("Cannot read", AFile);
  return bytes;
}

std::string ReadStreamBytes(std::istream& AStream, std::string_view AWhat) {
  std::string bytes((std::istreambuf_iterator<char>(AStream)), std::istreambuf_iterator<char>());
  if (AStream.bad()) throw EVKError("Cannot read " + std::string(AWhat) + ".");
  return bytes;
}

void WriteFileBytes(const std::filesystem::path& AFile, std::string_view ABytes) {
  errno = 0;
  std::ofstream out(AFile, std::ios::binary | std::ios::trunc);
  if (!out) FileError("Cannot create", AFile);
  out.write(ABytes.data(), std::streamsize(ABytes.size()));
  // Pushes out buffered bytes now, so that a late write failure shows in the check below.
  out.flush();
  if (!out) FileError("Cannot write", AFile);
}

} // namespace vk
