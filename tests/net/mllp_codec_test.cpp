/*
 * Exercises the MLLP framing code on byte strings in memory, without sockets. A frame is the byte
 * 0x0B, the message, then 0x1C and 0x0D. The tests feed streams to a decoder, whole or in pieces,
 * then take out the finished messages and the notes about irregular bytes. Feed returns how many
 * bytes it took, which equals the input length until a frame exceeds the maximum and the decoder
 * fails.
 */
#include "net/VKMLLPCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vk {
namespace {

const std::string kA = "MSH|^~\\&|A|B|||20240101||ADT^A01|1|P|2.4\rPID|1\r";
const std::string kB = "MSH|^~\\&|A|B|||20240101||ADT^A01|2|P|2.4\r";

// Empties the decoder's queue in order. The loop ends on an absent message, not on an empty one,
// so the empty frame tested below still yields one "" entry.
std::vector<std::string> Drain(TVKMLLPDecoder& ADecoder) {
  std::vector<std::string> out;
  while (auto message = ADecoder.TakeMessage()) out.push_back(std::move(*message));
  return out;
}

TEST(MLLPCodec, FrameWrapsTheMessage) {
  // A hex escape runs on for as long as hex digits follow, so \x0B ends here only because M is not
  // one; a payload starting with A to F would need a split literal.
  EXPECT_EQ(MLLPFrame("MSH|x"), std::string("\x0BMSH|x\x1C\x0D"));
  std::string out = "ab";
  AppendMLLPFrame(out, "");
  EXPECT_EQ(out, std::string("ab\x0B\x1C\x0D"));
}

// Every way of cutting two frames into pieces gives the same two messages.
TEST(MLLPCodec, FramesSplitAnywhereComeOutWhole) {
  const std::string stream = MLLPFrame(kA) + MLLPFrame(kB);
  for (std::size_t cut1 = 0; cut1 <= stream.size(); ++cut1) {
    // The second cut starts at the first and moves on by 7, so the middle piece is empty on the
    // first pass, and the last piece is empty whenever cut2 reaches the end.
    for (std::size_t cut2 = cut1; cut2 <= stream.size(); cut2 += 7) {
      TVKMLLPDecoder decoder;
      ASSERT_EQ(decoder.Feed(stream.substr(0, cut1)), cut1);
      (void)decoder.Feed(stream.substr(cut1, cut2 - cut1));
      (void)decoder.Feed(stream.substr(cut2));
      // The parentheses around the vector keep the preprocessor from splitting the macro argument
      // at the comma in the braces.
      EXPECT_EQ(Drain(decoder), (std::vector<std::string>{kA, kB})) << cut1 << " " << cut2;
      EXPECT_FALSE(decoder.InFrame());
      EXPECT_TRUE(decoder.TakeNotes().empty());
    }
  }
}

TEST(MLLPCodec, BadStreamsAreReported) {
  struct TCase {
    const char* Name;
    std::string Stream;
    std::vector<std::string> Messages;
    std::vector<TVKMLLPNoteKind> Notes;
    bool InFrame;
  };
  using K = TVKMLLPNoteKind;
  const std::vector<TCase> cases = {
      {"junk before a frame", "junk\r\n" + MLLPFrame(kA), {kA}, {K::SkippedBytes}, false},
      {"junk between frames",
       MLLPFrame(kA) + "xx" + MLLPFrame(kB),
       {kA, kB},
       {K::SkippedBytes},
       false},
      {"frame cut in half", MLLPFrame(kA) + "\x0B" + kB.substr(0, 10), {kA}, {}, true},
      {"missing end bytes before the next start",
       "\x0B" + kA + MLLPFrame(kB),
       {kB},
       {K::BrokenFrame},
       false},
      {"end byte without CR",
       "\x0B" + kA + "\x1C" + MLLPFrame(kB),
       {kA, kB},
       {K::EndWithoutCR},
       false},
      {"empty frame", MLLPFrame(""), {""}, {}, false},
  };
  for (const TCase& c : cases) {
    TVKMLLPDecoder decoder;
    // Irregular bytes are still consumed in full; they show up as notes or as an open frame, not
    // as a short count.
    EXPECT_EQ(decoder.Feed(c.Stream), c.Stream.size()) << c.Name;
    EXPECT_EQ(Drain(decoder), c.Messages) << c.Name;
    std::vector<TVKMLLPNoteKind> kinds;
    for (const TVKMLLPNote& note : decoder.TakeNotes()) kinds.push_back(note.Kind);
    EXPECT_EQ(kinds, c.Notes) << c.Name;
    EXPECT_EQ(decoder.InFrame(), c.InFrame) << c.Name;
    EXPECT_FALSE(decoder.Failed()) << c.Name;
  }
}

TEST(MLLPCodec, NotesSayWhereAndHowMuch) {
  TVKMLLPDecoder decoder;
  (void)decoder.Feed("abc");
  (void)decoder.Feed("de" + MLLPFrame(kA));
  const std::vector<TVKMLLPNote> notes = decoder.TakeNotes();
  ASSERT_EQ(notes.size(), 1u);
  // The three bytes of the first call and the two of the second form one note, placed where the
  // run began.
  EXPECT_EQ(notes[0].Bytes, 5u);
  EXPECT_EQ(notes[0].Offset, 0u);
  EXPECT_EQ(notes[0].ToString(), "skipped 5 bytes outside a frame at byte 0");
}

// A frame beyond the maximum stops the decoder at the byte that crossed it; the frames before
// it are kept and nothing after it is read.
TEST(MLLPCodec, FrameOverTheMaximumIsRefusedAndNothingReadPastIt) {
  for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(1000)}) {
    TVKMLLPDecoder decoder(16);
    const std::string stream = MLLPFrame("0123456789abcdef") + "\x0B" + std::string(40, 'x') +
                               "\x1C\x0D" + MLLPFrame("after");
    std::size_t taken = 0;
    // Failure can show in two ways. With pieces of 3, twelve calls take 36 bytes and the
    // thirteenth takes 1 of 3, which breaks the loop. With pieces of 1, the crossing byte is
    // itself taken, so only Failed() ends it.
    for (std::size_t at = 0; at < stream.size() && !decoder.Failed(); at += piece) {
      const std::string_view part = std::string_view(stream).substr(at, piece);
      const std::size_t n = decoder.Feed(part);
      taken += n;
      if (n < part.size()) break;
    }
    EXPECT_TRUE(decoder.Failed());
    EXPECT_EQ(taken, 19u + 1u + 17u) << piece; // first frame, start byte, 16 bytes and the 17th
    // A payload of exactly 16 bytes is within the maximum of 16.
    EXPECT_EQ(Drain(decoder), std::vector<std::string>{"0123456789abcdef"});
    const std::vector<TVKMLLPNote> notes = decoder.TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].Kind, TVKMLLPNoteKind::FrameTooLarge);
    // Failure is lasting: even a small, well-formed frame is no longer taken.
    EXPECT_EQ(decoder.Feed(MLLPFrame("more")), 0u);
  }
}

} // namespace
} // namespace vk
