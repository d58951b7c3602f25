// Files and batches of many ER7 messages: the messages of a text, one by one.
#pragma once

#include <string_view>
#include <vector>

namespace vk {

// The messages of an ER7 text that holds one or more: each starts at a line beginning with
// "MSH" and runs to the next such line, or to a line of the batch and file envelopes (FHS, BHS,
// BTS, FTS), which belong to no message and are left out. Lines may end with CR, LF or CR LF;
// each piece keeps its line ends as they stand, and is a view of AText. A text without any MSH
// line gives none. Raises EVKError naming the line when a line that is not blank stands outside
// every message (after an envelope segment inside a message, or before the first MSH), since
// it would be lost.
std::vector<std::string_view> SplitMessages(std::string_view AText);

// Whether the segment id at the start of ALine is one of the batch and file envelope segments.
bool IsEnvelopeLine(std::string_view ALine);

} // namespace vk
