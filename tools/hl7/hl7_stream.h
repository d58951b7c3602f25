// The messages of one input, read one by one as the input is read: an ER7 file or batch of any
// size is held one message at a time, never whole.
#pragma once

#include "tools/hl7/hl7_input.h"

#include <istream>
#include <memory>
#include <string>

namespace hl7tool {

// The largest message the tool reads (the reader's own input limit).
inline constexpr std::size_t kMaxMessageBytes = std::size_t(128) << 20;

class TMessageStream {
public:
  // Opens FILE, or standard input for "" and "-". Raises TToolError (exit 1) when it cannot.
  TMessageStream(const std::string& AFile, TFormat AFrom);

  // The next message's text into AText; false at the end of the input. An ER7 input is cut as
  // vk::SplitMessages cuts it: each message starts at a line beginning with "MSH" and keeps its
  // line ends; batch and file envelope lines (FHS, BHS, BTS, FTS) are left out; a line that is not
  // blank and stands outside every message raises, naming it. An input with no MSH line gives its
  // text as one message (the reader then says why it is none). XML input is one message. A UTF-8
  // byte-order mark at the start is skipped with a note in ANotes; bytes that are not UTF-8 raise.
  bool Next(std::string& AText, std::ostream& ANotes);

private:
  // The next line and its line end into ALine; false at the end of the input.
  bool ReadLine(std::string& ALine);
  bool Fill();

  std::string FName;
  std::unique_ptr<std::istream> FFile;
  std::istream* FIn = nullptr;
  bool FXML = false;
  bool FStarted = false;
  bool FDone = false;
  std::string FBuffer;   // bytes read and not yet cut into lines
  std::size_t FPos = 0;  // in FBuffer
  std::size_t FRead = 0; // input offset of FBuffer[0]
  std::string FPending;  // the MSH line that starts the next message
  std::string FOrphan;   // the text before the first MSH while no message was found
  int FLine = 0;         // lines read
  int FStrayLine = 0;    // the first line outside every message, not refused yet
  std::string FStray;    // its segment id
  bool FAnyMessage = false;
};

} // namespace hl7tool
