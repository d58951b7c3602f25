#include "tools/hl7/hl7_commands.h"

#include "tools/hl7/hl7_check.h"
#include "tools/hl7/hl7_output.h"

#include <algorithm>
#include <sstream>

namespace hl7tool {
namespace {

// The message text with each line ended by CR (LF with --lf) and blank lines left out: what split
// writes, and what set writes of the messages --message leaves alone.
std::string Lines(std::string_view AText, bool ALineFeeds) {
  const char end = ALineFeeds ? '\n' : '\r';
  std::string text;
  text.reserve(AText.size());
  for (std::size_t pos = 0; pos < AText.size();) {
    std::size_t stop = AText.find_first_of("\r\n", pos);
    if (stop == std::string_view::npos) stop = AText.size();
    if (stop > pos) (text += AText.substr(pos, stop - pos)) += end;
    pos = stop + 1;
  }
  return text;
}

std::string Written(vk::TVKHL7Message& AMsg, const TArguments& AArgs) {
  if (AArgs.To == "xml") return AArgs.Pretty ? PrettyXML(AMsg.GetAsXML()) : AMsg.GetAsXML() + '\n';
  if (AArgs.To == "json") {
    std::string json = MessageToJSON(AMsg);
    json += '\n';
    return json;
  }
  std::string text = AMsg.GetAsHL7();
  if (AArgs.LineFeeds) std::replace(text.begin(), text.end(), '\r', '\n');
  return text;
}

// "message 2:" heading a report when its input holds several messages or shares the output.
std::string Heading(const TMessageAt& AAt) {
  if (!AAt.Many && AAt.Input.empty()) return {};
  return (AAt.Input.empty() ? "" : AAt.Input + ": ") + "message " + std::to_string(AAt.Number) +
         ":\n";
}

// The element text or JSON of each repetition (--all) of the element, one a line.
void PrintElement(const vk::TVKHL7Element& AElement, vk::TVKHL7Message& AMsg,
                  const TArguments& AArgs, std::string& AOut) {
  std::vector<vk::TVKHL7Element> items{AElement};
  if (AArgs.All) items = vk::ElementRepetitions(AElement);
  for (const vk::TVKHL7Element& item : items) {
    if (AArgs.JSON) {
      AOut += ValueToJSON(item.Node) + '\n';
    } else {
      std::string text = vk::ElementText(item, AMsg);
      std::replace(text.begin(), text.end(), AMsg.GetSegmentSeparator(), '\n');
      AOut += text + '\n';
    }
  }
}

// get PATH: one line per element (per occurrence for SEG(*)); an empty line and exit 3 for a
// message with nothing at the path.
void Get(vk::TVKHL7Message& AMsg, const TArguments& AArgs, TResult& AResult) {
  const std::string& path = AArgs.Positional[0];
  std::vector<vk::TVKHL7Element> found;
  if (const std::size_t star = path.find("(*)"); star != std::string::npos) {
    // Every occurrence of the segment: OBX(*)-5 is OBX(1)-5, OBX(2)-5, ... as many as there are.
    const std::string prefix = path.substr(0, star);
    const std::size_t slash = prefix.rfind('/');
    vk::TVKHL7Object* root = &AMsg;
    if (slash != std::string::npos) { // the groups before it: the first element of a list
      vk::TVKValue* group = vk::FindElement(AMsg, prefix.substr(0, slash)).Node;
      if (auto* list = vk::AsArray(group)) group = list->Count() > 0 ? list->GetItem(0) : nullptr;
      root = vk::AsHL7Object(group);
    }
    const std::string id = slash == std::string::npos ? prefix : prefix.substr(slash + 1);
    const std::size_t count = root ? vk::FindAll(*root, id).size() : 0;
    for (std::size_t i = 1; i <= count; ++i) {
      const vk::TVKHL7Element element =
          vk::FindElement(AMsg, prefix + "(" + std::to_string(i) + ")" + path.substr(star + 3));
      if (element)
        PrintElement(element, AMsg, AArgs, AResult.Out);
      else
        AResult.Out += '\n'; // this occurrence has nothing there: one line per occurrence
    }
    if (count > 0) return;
  } else if (const vk::TVKHL7Element element = vk::FindElement(AMsg, path)) {
    PrintElement(element, AMsg, AArgs, AResult.Out);
    return;
  }
  AResult.Err += "hl7: nothing at " + path + '\n';
  AResult.Out += '\n'; // one line per message, so that results stay in order
  AResult.Code = 3;
}

void Process(const TArguments& AArgs, std::string_view AText, const TMessageAt& AAt,
             TResult& AResult) {
  const std::string& command = AArgs.Command;
  if (command == "split") {
    if (AText.substr(0, 3) != "MSH") // what the input gives when no line starts with MSH
      throw TToolError("the input holds no message (no line starts with MSH)", 1);
    AResult.Out = Lines(AText, AArgs.LineFeeds);
    return;
  }
  TCommonOptions writing = AArgs.Common; // commands that write the message again
  writing.AllowUnplaced = AArgs.Partial;
  std::ostringstream notes;
  if (command == "set" && !Selected(AArgs, AAt)) { // written as it stands
    if (AArgs.To == "er7")
      AResult.Out = Lines(AText, AArgs.LineFeeds);
    else
      AResult.Out = Written(*ReadMessage(AText, writing, notes), AArgs);
    AResult.Err = notes.str();
    return;
  }
  const bool writes = command == "convert" || command == "set";
  auto msg = ReadMessage(AText, writes ? writing : AArgs.Common, notes);
  AResult.Err = notes.str();
  if (command == "convert") {
    AResult.Out = Written(*msg, AArgs);
  } else if (command == "get") {
    Get(*msg, AArgs, AResult);
  } else if (command == "set") {
    const vk::TVKHL7Element element = vk::CreateElement(*msg, AArgs.Positional[0]);
    if (!vk::SetElementText(element, AArgs.Positional[1], msg.get())) {
      AResult.Err += "hl7: nothing to set at " + AArgs.Positional[0] +
                     (AAt.Many ? " in message " + std::to_string(AAt.Number) : "") + '\n';
      AResult.Code = 3;
      AResult.Stop = true;
      return;
    }
    AResult.Out = Written(*msg, AArgs);
  } else if (command == "tree") {
    std::ostringstream out;
    out << Heading(AAt);
    WriteTree(*msg, out);
    AResult.Out = out.str();
  } else if (command == "check") {
    std::ostringstream out;
    out << Heading(AAt);
    AResult.Code = WriteValidation(*msg, {AArgs.Profile, AArgs.Level, AArgs.JSON}, out) > 0 ? 4 : 0;
    AResult.Out = out.str();
  }
}

} // namespace

bool Selected(const TArguments& AArgs, const TMessageAt& AAt) {
  return AArgs.Message == 0 || AAt.Number == std::size_t(AArgs.Message);
}

TResult ProcessMessage(const TArguments& AArgs, std::string_view AText, const TMessageAt& AAt) {
  TResult result;
  try {
    Process(AArgs, AText, AAt, result);
  } catch (const TToolError& e) {
    result.Out.clear();
    result.Err += "hl7: " + std::string(e.what()) + '\n';
    result.Code = e.Code;
    result.Stop = true;
  } catch (const std::exception& e) {
    result.Out.clear();
    result.Err += "hl7: " + std::string(e.what()) + '\n';
    result.Code = 1;
    result.Stop = true;
  }
  return result;
}

} // namespace hl7tool
