// The memo the sample scenarios write into: a list of text lines that can grow by a line or be
// replaced as a whole. The window shows it in its text box; the console prints it; tests read it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vk {

class IVKMemo {
public:
  virtual ~IVKMemo() = default;
  // Appends ALine as one more line, as it is (it may hold line breaks of its own).
  virtual void AddLine(std::string_view ALine) = 0;
  // Replaces the whole text by AText split into lines at CR LF, CR and LF.
  virtual void SetText(std::string_view AText) = 0;
};

// AText split into lines at CR LF, CR and LF. A line break at the very end ends the last line
// and starts no new one; an empty text gives no lines.
std::vector<std::string> SplitLines(std::string_view AText);

// A memo that keeps its lines in memory.
class TVKMemoLines : public IVKMemo {
public:
  void AddLine(std::string_view ALine) override { FLines.emplace_back(ALine); }
  void SetText(std::string_view AText) override { FLines = SplitLines(AText); }
  const std::vector<std::string>& Lines() const { return FLines; }

private:
  std::vector<std::string> FLines;
};

} // namespace vk
