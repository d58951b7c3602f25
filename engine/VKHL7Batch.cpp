#include "engine/VKHL7Batch.h"

#include "value/vkErrors.h"

#include <algorithm>
#include <string>

namespace vk {

bool IsEnvelopeLine(std::string_view ALine) {
  const std::string_view id = ALine.substr(0, 3);
  return id == "FHS" || id == "BHS" || id == "BTS" || id == "FTS";
}

std::vector<std::string_view> SplitMessages(std::string_view AText) {
  std::vector<std::string_view> messages;
  std::size_t start = std::string_view::npos; // of the message being collected
  std::size_t pos = 0;
  auto close = [&](std::size_t AEnd) {
    if (start != std::string_view::npos && AEnd > start)
      messages.push_back(AText.substr(start, AEnd - start));
    start = std::string_view::npos;
  };
  int lineNumber = 0, strayLine = 0;
  std::string_view stray;
  while (pos < AText.size()) {
    ++lineNumber;
    std::size_t end = AText.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = AText.size();
    const std::string_view line = AText.substr(pos, end - pos);
    const bool crlf = end + 1 < AText.size() && AText[end] == '\r' && AText[end + 1] == '\n';
    const std::size_t next = end + (crlf ? 2 : 1);
    if (line.substr(0, 3) == "MSH") {
      close(pos);
      start = pos;
    } else if (IsEnvelopeLine(line)) {
      close(pos);
    } else if (start == std::string_view::npos && !line.empty() && strayLine == 0) {
      strayLine = lineNumber;
      stray = line.substr(0, 3);
    }
    pos = std::min(next, AText.size());
  }
  close(AText.size());
  if (!messages.empty() && strayLine > 0)
    throw EVKError("line " + std::to_string(strayLine) + " (" + std::string(stray) +
                   ") stands outside any message: after a batch or file envelope segment, or "
                   "before the first MSH");
  return messages;
}

} // namespace vk
