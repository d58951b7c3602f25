/*
 * Builds MLLP frames and takes them apart with a three-state machine that keeps its place between
 * calls, so a frame may arrive split anywhere. Feed gathers a frame's bytes in FCurrent, EndFrame
 * queues them for TakeMessage, and irregularities queue up for TakeNotes. FFed advances only as
 * Feed returns, so inside it FFed plus an index is a position in the whole stream. Once FFailed is
 * set Feed takes nothing more, but messages completed earlier can still be taken.
 */
#include "net/VKMLLPCodec.h"

#include <utility>

namespace vk {

std::string MLLPFrame(std::string_view AMessage) {
  std::string out;
  AppendMLLPFrame(out, AMessage);
  return out;
}

void AppendMLLPFrame(std::string& AOut, std::string_view AMessage) {
  AOut.reserve(AOut.size() + AMessage.size() + 3);
  AOut += kMLLPStart;
  AOut += AMessage;
  AOut += kMLLPEnd;
  AOut += kMLLPEndCR;
}

std::string TVKMLLPNote::ToString() const {
  const std::string at = " at byte " + std::to_string(Offset);
  switch (Kind) {
  case TVKMLLPNoteKind::SkippedBytes:
    return "skipped " + std::to_string(Bytes) + " bytes outside a frame" + at;
  case TVKMLLPNoteKind::BrokenFrame:
    return "dropped a frame of " + std::to_string(Bytes) + " bytes cut by a new start byte" + at;
  case TVKMLLPNoteKind::EndWithoutCR:
    return "frame end byte without carriage return" + at;
  case TVKMLLPNoteKind::FrameTooLarge:
    return "frame larger than " + std::to_string(Bytes) + " bytes refused" + at;
  }
  return "unknown note" + at;
}

void TVKMLLPDecoder::Note(TVKMLLPNoteKind AKind, std::size_t ABytes, std::size_t AOffset) {
  FNotes.push_back({AKind, ABytes, AOffset});
}

// Reports a run of skipped bytes as one note, even when it spans several Feed calls; a TakeNotes
// in mid-run splits it into two.
void TVKMLLPDecoder::FlushSkipped() {
  if (FSkipped == 0) return;
  Note(TVKMLLPNoteKind::SkippedBytes, FSkipped, FSkippedAt);
  FSkipped = 0;
}

void TVKMLLPDecoder::EndFrame() {
  FMessages.push_back(std::move(FCurrent));
  // A moved-from string has unspecified content, so it is emptied before the next frame appends to
  // it.
  FCurrent.clear();
  FState = TState::Outside;
}

std::size_t TVKMLLPDecoder::Feed(std::string_view ABytes) {
  if (FFailed) return 0;
  std::size_t i = 0;
  while (i < ABytes.size()) {
    const std::size_t at = FFed + i;
    switch (FState) {
    case TState::Outside: {
      const std::size_t start = ABytes.find(kMLLPStart, i);
      const std::size_t end = start == std::string_view::npos ? ABytes.size() : start;
      if (end > i) {
        if (FSkipped == 0) FSkippedAt = at;
        FSkipped += end - i;
      }
      i = end;
      if (start != std::string_view::npos) {
        FlushSkipped();
        FState = TState::Inside;
        ++i;
      }
      break;
    }
    case TState::Inside: {
      // Copy the run up to the next byte that matters in one step.
      std::size_t stop = i;
      while (stop < ABytes.size() && ABytes[stop] != kMLLPEnd && ABytes[stop] != kMLLPStart) ++stop;
      // Cannot wrap: FCurrent never grows beyond FMaxFrame. A frame of exactly that size still
      // passes.
      const std::size_t room = FMaxFrame - FCurrent.size();
      if (stop - i > room) {
        FFailed = true;
        Note(TVKMLLPNoteKind::FrameTooLarge, FMaxFrame, FFed + i + room);
        FCurrent.clear();
        FCurrent.shrink_to_fit();
        // With FMaxFrame 4 and a start byte plus five message bytes in one call, i is 1 and room
        // 4, so 6 bytes are taken, the fifth message byte included.
        const std::size_t taken = i + room + 1;
        FFed += taken;
        return taken;
      }
      FCurrent.append(ABytes.substr(i, stop - i));
      i = stop;
      if (i == ABytes.size()) break;
      if (ABytes[i] == kMLLPStart) {
        Note(TVKMLLPNoteKind::BrokenFrame, FCurrent.size(), FFed + i);
        // The state stays Inside, as the interrupting start byte opens the next frame.
        FCurrent.clear();
      } else {
        // The message is not queued yet: if the bytes end here, it waits for the next Feed to show
        // what follows.
        FState = TState::AfterEnd;
      }
      ++i;
      break;
    }
    case TState::AfterEnd:
      if (ABytes[i] == kMLLPEndCR) {
        ++i;
      } else {
        // Not consumed here: the byte is read again outside the frame (a start byte begins the
        // next frame at once).
        Note(TVKMLLPNoteKind::EndWithoutCR, 1, at);
      }
      EndFrame();
      break;
    }
  }
  FFed += ABytes.size();
  return ABytes.size();
}

std::optional<std::string> TVKMLLPDecoder::TakeMessage() {
  if (FMessages.empty()) return std::nullopt;
  std::string out = std::move(FMessages.front());
  FMessages.pop_front();
  return out;
}

std::vector<TVKMLLPNote> TVKMLLPDecoder::TakeNotes() {
  FlushSkipped();
  return std::exchange(FNotes, {});
}

} // namespace vk
