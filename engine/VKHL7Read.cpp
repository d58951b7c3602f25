/*
 * Turns ER7 or XML text into a message: the header is read first for structure and version, then
 * the library of that version is loaded, then a message of that structure is created and parses
 * the whole text. The order is needed because the structure is looked up in the registry, which
 * the loading fills. The data folder and the set of loaded versions are shared by the whole
 * process under one mutex. Segments of a finished message are gathered by a visitor that enters
 * every group.
 */
#include "engine/VKHL7Read.h"

#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Versions.h"
#include "engine/VKHL7Walk.h"
#include "value/vkFiles.h"
#include "value/vkUtils.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

namespace vk {
namespace fs = std::filesystem;

namespace {

// The data folder the caller set, and the versions this process has loaded.
struct TReadState {
  std::mutex Lock;
  fs::path Folder;
  // Holds dotless versions, the form LoadShippedLibrary returns.
  std::set<std::string, std::less<>> Loaded;
};

// Created on first use, which C++ makes thread-safe, so it can also be called while other statics
// are still being initialised.
TReadState& State() {
  static TReadState state;
  return state;
}

// One file stands for the whole set. The error_code form of exists makes a folder that cannot be
// examined count as no, where the other form would throw.
bool HoldsLibraries(const fs::path& AFolder) {
  std::error_code error;
  return fs::exists(AFolder / "VKHL724TRIAL.VKL", error);
}

// Takes the set folder as an argument because LoadShippedLibrary calls this with the lock held,
// and locking a std::mutex again in the same thread is not allowed. A folder from the caller or
// the environment is taken unexamined; if it is wrong, the load reports the missing file.
fs::path FindDataFolder(const fs::path& ASetFolder) {
  if (!ASetFolder.empty()) return ASetFolder;
  if (const char* env = std::getenv("VKHL7_DATA"); env && *env) return env;
#ifdef VKHL7_INSTALLED_DATA
  if (HoldsLibraries(VKHL7_INSTALLED_DATA)) return VKHL7_INSTALLED_DATA;
#endif
#ifdef VKHL7_SOURCE_DATA
  if (HoldsLibraries(VKHL7_SOURCE_DATA)) return VKHL7_SOURCE_DATA;
#endif
  throw EVKError("cannot find the definition libraries; set VKHL7_DATA to their folder");
}

// The text of an XML element, or of its first descendant along first children (MSH.12 may be a
// composite whose first component holds the version).
std::string FirstText(TVKXMLNode ANode) {
  // For an MSH.12 holding a child element with the text "2.5.1", the loop steps into the child and
  // gives "2.5.1". A null node gives an empty text.
  while (ANode && ANode.HasChildNodes() && ANode.FirstChild().Kind() == TVKXMLNode::TKind::Element)
    ANode = ANode.FirstChild();
  return ANode ? std::string(ANode.Text()) : std::string();
}

// A message of the structure AName when the registry holds it, else a generic one.
std::unique_ptr<TVKHL7Message> NewMessage(const std::string& AName, const std::string& AVersion) {
  // The library of AVersion must be loaded before this, or the structure is not found and the
  // message becomes generic.
  if (!AName.empty() && HL7Library().Exists(AName, AVersion, ""))
    return std::make_unique<TVKHL7Message>(AName, AVersion);
  return TVKHL7Message::Generic(AName, AVersion);
}

// Collects the segments of one id, in the order of the walk.
class TSegmentCollector : public TVKHL7GroupVisitor {
public:
  // Keeps only a view of the id, so the caller's text must outlive the collector.
  explicit TSegmentCollector(std::string_view AId) : FId(AId) {}
  void OnSegment(TVKHL7Object& ASegment) override {
    if (ASegment.IsNull()) return;
    std::string scratch;
    if (SameTextASCII(SegmentName(ASegment, scratch), FId)) Found.push_back(&ASegment);
  }
  bool OnGroupBegin(std::string_view, TVKHL7Object&) override { return true; }
  void OnGroupEnd(std::string_view) override {}

  std::vector<TVKHL7Object*> Found;

private:
  std::string_view FId;
};

} // namespace

fs::path DataFolder() {
  fs::path set;
  {
    // The folder is copied under the lock and searched for after it is released, so the disk is
    // not touched while others wait.
    std::lock_guard<std::mutex> lock(State().Lock);
    set = State().Folder;
  }
  return FindDataFolder(set);
}

void SetDataFolder(const fs::path& AFolder) {
  std::lock_guard<std::mutex> lock(State().Lock);
  State().Folder = AFolder;
}

std::string LoadShippedLibrary(std::string_view AVersion) {
  const std::string shipped = ShippedVersionFor(AVersion);
  const std::string dotless = DotlessVersion(shipped);
  TReadState& state = State();
  // Held until the load is done: a second thread asking for the same version waits, then finds it
  // in Loaded.
  std::lock_guard<std::mutex> lock(state.Lock);
  if (state.Loaded.count(dotless)) return dotless;
  const fs::path file = FindDataFolder(state.Folder) / LibraryFileName(shipped);
  std::error_code error;
  if (!fs::exists(file, error))
    throw EVKError("no definition library for HL7 version " + shipped + " (looked for " +
                   file.string() + ")");
  HL7Library().LoadFromFile(file.string());
  // Recorded only after the load succeeded. If it throws, the next call tries again.
  state.Loaded.insert(dotless);
  return dotless;
}

std::unique_ptr<TVKHL7Message> ReadMessage(std::string_view AText) {
  if (LooksLikeXML(AText)) {
    const TVKHL7XMLHeader header = ReadXMLHeader(AText);
    if (header.Structure.empty()) throw EVKError("the XML text has no root element");
    const std::string version = LoadShippedLibrary(header.Version);
    auto msg = NewMessage(header.Structure, version);
    msg->SetAsXML(AText);
    return msg;
  }
  TVKHL7MessageInfo info;
  ReadMessageInfo(AText, info);
  const std::string version = LoadShippedLibrary(NamedVersion(info));
  auto msg = NewMessageForHeader(info, version);
  msg->SetAsHL7(AText);
  return msg;
}

std::unique_ptr<TVKHL7Message> LoadMessage(const fs::path& AFile) {
  return ReadMessage(ReadFileBytes(AFile));
}

std::vector<TVKHL7Object*> FindAll(TVKHL7Object& ARoot, std::string_view ASegmentId) {
  TSegmentCollector collector(ASegmentId);
  // A root that is itself a segment has no groups to walk, so it is tested directly and is the
  // only possible result.
  if (IsHL7SegmentValue(&ARoot)) {
    collector.OnSegment(ARoot);
    return std::move(collector.Found);
  }
  WalkGroup(ARoot, collector);
  return std::move(collector.Found);
}

bool LooksLikeXML(std::string_view AText) {
  // A text of white space alone has no such character and is treated as ER7.
  const std::size_t first = AText.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && AText[first] == '<';
}

std::string NamedVersion(const TVKHL7MessageInfo& AInfo) {
  std::vector<std::string_view> parts;
  SplitText(AInfo.Version, AInfo.ComponentSeparator, parts);
  return parts.empty() ? std::string() : std::string(parts[0]);
}

TVKHL7XMLHeader ReadXMLHeader(std::string_view AText) {
  TVKXMLDocument document;
  document.LoadFromXML(AText);
  const TVKXMLNode root = document.DocumentElement();
  // ReadMessage turns the empty structure returned here into an error.
  if (!root) return {};
  return {std::string(root.Name()),
          FirstText(root.FirstChildNamed("MSH").FirstChildNamed("MSH.12"))};
}

} // namespace vk
