// MLLP framing over any byte stream: a message travels as the start byte 0x0B, its bytes, then
// the end bytes 0x1C 0x0D. The decoder takes bytes as they arrive, in pieces of any size, and
// gives back the messages of the frames it completes.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

inline constexpr char kMLLPStart = '\x0B';
inline constexpr char kMLLPEnd = '\x1C';
inline constexpr char kMLLPEndCR = '\x0D';

// The frame of a message: start byte, the message, end bytes.
[[nodiscard]] std::string MLLPFrame(std::string_view AMessage);
// Appends the frame of a message to AOut.
void AppendMLLPFrame(std::string& AOut, std::string_view AMessage);

// Something the decoder met that is not a well-formed frame. The stream goes on after every
// kind but FrameTooLarge.
enum class TVKMLLPNoteKind : unsigned char {
  SkippedBytes,  // bytes outside a frame, left out
  BrokenFrame,   // a start byte before the end of the frame it interrupts; the broken frame
                 // is left out
  EndWithoutCR,  // an end byte 0x1C followed by another byte than 0x0D; the frame ends there
  FrameTooLarge, // a frame grew beyond the maximum; the decoder reads nothing more
};

struct TVKMLLPNote {
  TVKMLLPNoteKind Kind = TVKMLLPNoteKind::SkippedBytes;
  std::size_t Bytes = 0;  // the bytes concerned
  std::size_t Offset = 0; // where in the stream (bytes fed before) it was met
  // "skipped 5 bytes outside a frame at byte 0"
  std::string ToString() const;
};

class TVKMLLPDecoder {
public:
  // AMaxFrame bounds the bytes of one message; a larger one stops the decoder.
  explicit TVKMLLPDecoder(std::size_t AMaxFrame = std::size_t(32) << 20) : FMaxFrame(AMaxFrame) {}

  // Reads the bytes and returns how many it took: all of them, unless a frame grew beyond the
  // maximum, where it stops after the byte that crossed it (the rest of the stream is not
  // read). Completed messages wait in Messages(), notes in Notes().
  [[nodiscard]] std::size_t Feed(std::string_view ABytes);

  // The oldest message completed and not yet taken; none when there is none.
  [[nodiscard]] std::optional<std::string> TakeMessage();

  // What was met since the last TakeNotes.
  [[nodiscard]] std::vector<TVKMLLPNote> TakeNotes();

  // True while a frame has started and not ended: the stream ending now cuts a message.
  bool InFrame() const { return FState != TState::Outside; }
  // The bytes of the frame that has started and not ended.
  std::size_t PendingBytes() const { return FCurrent.size(); }
  // A frame grew beyond the maximum: the connection should close.
  bool Failed() const { return FFailed; }
  std::size_t MaxFrame() const { return FMaxFrame; }

private:
  enum class TState : unsigned char { Outside, Inside, AfterEnd };
  void Note(TVKMLLPNoteKind AKind, std::size_t ABytes, std::size_t AOffset);
  void FlushSkipped();
  void EndFrame();

  std::size_t FMaxFrame;
  TState FState = TState::Outside;
  std::string FCurrent;
  std::deque<std::string> FMessages;
  std::vector<TVKMLLPNote> FNotes;
  std::size_t FFed = 0;       // bytes taken before the current Feed
  std::size_t FSkipped = 0;   // bytes skipped in the current run outside frames
  std::size_t FSkippedAt = 0; // where that run started
  bool FFailed = false;
};

} // namespace vk
