/*
 * Cuts an ER7 input into messages while holding little more than the current one, or hands over an
 * XML input whole. The constructor chooses a file or standard input; Fill appends a chunk to
 * FBuffer, ReadLine takes one line from it, and Next gathers lines until an MSH or envelope line
 * ends the message. An MSH line that ends one message is kept in FPending and opens the next, so
 * each call to Next continues from the state the last one left, and FDone makes the end final.
 */
#include "tools/hl7/hl7_stream.h"

#include "engine/VKHL7Batch.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace hl7tool {
namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kMaxOrphan = 1 << 20; // text kept while no MSH line has come

std::string_view Content(std::string_view ALine) {
  while (!ALine.empty() && (ALine.back() == '\r' || ALine.back() == '\n')) ALine.remove_suffix(1);
  return ALine;
}

std::string TooLarge() {
  return "a message of the input is larger than " + std::to_string(kMaxMessageBytes >> 20) + " MB";
}

// The error for a line that would be lost: it belongs to no message.
TToolError StrayLine(int ALine, const std::string& AId) {
  return TToolError("line " + std::to_string(ALine) + " (" + AId +
                        ") stands outside any message: after a batch or file envelope segment, "
                        "or before the first MSH",
                    1);
}

} // namespace

TMessageStream::TMessageStream(const std::string& AFile, TFormat AFrom)
    : FName(AFile), FXML(AFrom == TFormat::XML) {
  if (AFile.empty() || AFile == "-") {
    FIn = &std::cin;
    return;
  }
  FFile = std::make_unique<std::ifstream>(AFile, std::ios::binary);
  if (!*FFile) throw TToolError("cannot open " + AFile + ": " + std::strerror(errno), 1);
  FIn = FFile.get();
}

bool TMessageStream::Fill() {
  // Dropping the consumed bytes shifts the rest of FBuffer, so positions found before the call are
  // void; FRead grows by the same amount, which keeps FRead + FPos at the same input offset.
  if (FPos > 0) {
    FBuffer.erase(0, FPos);
    FRead += FPos;
    FPos = 0;
  }
  if (!*FIn) return false;
  const std::size_t had = FBuffer.size();
  FBuffer.resize(had + kChunk);
  FIn->read(FBuffer.data() + had, std::streamsize(kChunk));
  FBuffer.resize(had + std::size_t(FIn->gcount()));
  if (FIn->bad()) throw TToolError("cannot read " + (FName.empty() ? "the input" : FName), 1);
  return FBuffer.size() > had;
}

bool TMessageStream::ReadLine(std::string& ALine) {
  // Counted from FPos, not from the buffer's start, so it stays right when Fill shifts the bytes.
  std::size_t scanned = 0; // bytes after FPos known to hold no line end
  for (;;) {
    const std::size_t end = FBuffer.find_first_of("\r\n", FPos + scanned);
    // A CR in the last buffered byte waits for more input, else a CR LF split across two chunks
    // would count as two line ends. For "PID\r\nX" at FPos 0, end is 3 and stop is 5.
    if (end != std::string::npos && (FBuffer[end] == '\n' || end + 1 < FBuffer.size())) {
      const std::size_t stop = end + (FBuffer[end] == '\r' && FBuffer[end + 1] == '\n' ? 2 : 1);
      ALine.assign(FBuffer, FPos, stop - FPos);
      break;
    }
    // A line not ended yet, or a CR that may be followed by an LF: read on.
    scanned = (end == std::string::npos ? FBuffer.size() : end) - FPos;
    if (scanned > kMaxMessageBytes) throw TToolError(TooLarge(), 1);
    if (!Fill()) {
      if (FPos >= FBuffer.size()) return false;
      ALine.assign(FBuffer, FPos, std::string::npos); // the last line, CR or no line end
      break;
    }
  }
  CheckUTF8(ALine, FRead + FPos);
  FPos += ALine.size();
  ++FLine;
  return true;
}

bool TMessageStream::Next(std::string& AText, std::ostream& ANotes) {
  AText.clear();
  if (FDone) return false;
  if (!FStarted) {
    FStarted = true;
    while (FBuffer.size() < 3 && Fill()) {
    }
    if (FBuffer.rfind("\xEF\xBB\xBF", 0) == 0) {
      ANotes << "hl7: note: skipped the UTF-8 byte-order mark at the start of the input\n";
      FPos = 3;
    }
    // A leading '<' selects XML whatever format the caller gave.
    const std::size_t first = FBuffer.find_first_not_of(" \t\r\n", FPos);
    if (first != std::string::npos && FBuffer[first] == '<') FXML = true;
  }
  if (FXML) { // one document, read whole
    while (Fill())
      if (FBuffer.size() > kMaxMessageBytes) throw TToolError(TooLarge(), 1);
    AText.assign(FBuffer, FPos, std::string::npos);
    CheckUTF8(AText, FRead + FPos);
    FDone = true;
    return true;
  }
  AText.swap(FPending);
  std::string line;
  while (ReadLine(line)) {
    const std::string_view content = Content(line);
    if (content.substr(0, 3) == "MSH") {
      // A stray line before the first MSH is refused only now: with no MSH at all, the text is
      // returned as one message instead.
      if (FStrayLine > 0) throw StrayLine(FStrayLine, FStray);
      FAnyMessage = true;
      if (!AText.empty()) {
        FPending = std::move(line);
        return true;
      }
      AText = std::move(line);
      FOrphan.clear();
      continue;
    }
    // The envelope line is dropped and FPending stays empty, so the next call starts with no
    // message open, and a PID line following here would raise.
    if (!AText.empty() && vk::IsEnvelopeLine(content)) return true;
    if (!AText.empty()) {
      AText += line;
      if (AText.size() > kMaxMessageBytes) throw TToolError(TooLarge(), 1);
      continue;
    }
    if (!FAnyMessage && FOrphan.size() < kMaxOrphan) FOrphan += line;
    if (!vk::IsEnvelopeLine(content) && !content.empty() && FStrayLine == 0) {
      FStrayLine = FLine;
      FStray = std::string(content.substr(0, 3));
      if (FAnyMessage) // a message came before it: the line would be lost
        throw StrayLine(FStrayLine, FStray);
    }
  }
  FDone = true;
  if (!AText.empty()) return true;
  if (FAnyMessage) return false;
  // Empty input also comes here and yields one empty text before the next call returns false.
  AText.swap(FOrphan); // no message at all: the reader says why
  return true;
}

} // namespace hl7tool
