/*
 * Cuts a text of many messages into one view per message, walking its lines once. An MSH line
 * closes the open message and starts the next; an envelope line only closes.
 */
#include "engine/VKHL7Batch.h"

#include "engine/VKHL7ReadSteps.h"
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
  auto close = [&](std::size_t AEnd) {
    if (start != std::string_view::npos && AEnd > start)
      messages.push_back(AText.substr(start, AEnd - start));
    start = std::string_view::npos;
  };
  int lineNumber = 0, strayLine = 0;
  std::string_view stray;
  ForEachLine(AText, [&](std::string_view ALine) {
    ++lineNumber;
    // The offset holds only while ForEachLine passes views into AText itself.
    const std::size_t pos = std::size_t(ALine.data() - AText.data());
    if (ALine.substr(0, 3) == "MSH") {
      close(pos);
      start = pos;
    } else if (IsEnvelopeLine(ALine)) {
      // No message is open after this, so a following "PID" line counts as stray.
      close(pos);
    } else if (start == std::string_view::npos && !ALine.empty() && strayLine == 0) {
      strayLine = lineNumber;
      stray = ALine.substr(0, 3);
    }
  });
  close(AText.size());
  // Only the first stray line is reported, and a text without messages returns empty instead of
  // raising.
  if (!messages.empty() && strayLine > 0)
    throw EVKError("line " + std::to_string(strayLine) + " (" + std::string(stray) +
                   ") stands outside any message: after a batch or file envelope segment, or "
                   "before the first MSH");
  return messages;
}

} // namespace vk
