// The shipped definition libraries: built from their text, complete against the catalogue of the
// typed classes, and able to read the public message corpus.
#include "engine/VKHL7EventMaps.h"
#include "engine/VKHL7LibraryFile.h"
#include "engine/VKHL7Object.h"
#include "tests/support/expect_throw.h"
#include "value/vkErrors.h"
#include "value/vkFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace vk {
namespace {

namespace fs = std::filesystem;
const fs::path kSource = VK_SOURCE_DIR;

std::string ReadFile(const fs::path& path) { return ReadFileBytes(path); }

// data/definitions/v<version>.txt, with the library built from each.
std::vector<std::pair<fs::path, fs::path>> ShippedLibraries() {
  std::vector<std::pair<fs::path, fs::path>> libraries;
  for (const auto& entry : fs::directory_iterator(kSource / "data" / "definitions")) {
    std::string stem = entry.path().stem().string(); // "v2.4"
    if (entry.path().extension() != ".txt" || stem.size() < 2 || stem[0] != 'v') continue;
    libraries.emplace_back(
        entry.path(), kSource / "data" / ("VKHL7" + DotlessVersion(stem.substr(1)) + "TRIAL.VKL"));
  }
  std::sort(libraries.begin(), libraries.end());
  return libraries;
}

class ShippedLibrariesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    for (const auto& [text, library] : ShippedLibraries())
      HL7Library().LoadFromFile(library.string());
  }
};

TEST(ShippedLibraryFiles, AreBuiltFromTheirCanonicalText) {
  const auto libraries = ShippedLibraries();
  ASSERT_GE(libraries.size(), 2u);
  for (const auto& [textPath, libraryPath] : libraries) {
    const std::string text = ReadFile(textPath);
    const std::vector<TVKHL7LibraryDefinition> definitions = ParseDefinitionText(text);
    EXPECT_EQ(DefinitionText(definitions), text) << textPath << " is not in canonical form";
    const std::string bytes = ReadFile(libraryPath);
    EXPECT_TRUE(WriteLibrary(definitions) == bytes)
        << libraryPath << " differs from what its text builds; run tools/build-libraries.sh";
    // And back: library -> text -> library gives the same bytes.
    EXPECT_TRUE(WriteLibrary(ParseDefinitionText(DefinitionText(ReadLibrary(bytes)))) == bytes);
  }
  EXPECT_TRUE(fs::exists(kSource / "data" / "VKHL722TRIAL.VKL"));
  EXPECT_TRUE(fs::exists(kSource / "data" / "VKHL724TRIAL.VKL"));
}

// The versions the lookups name are those data/ holds: a text, a library and an event map each.
TEST(ShippedLibraryFiles, AreThoseOfTheShippedVersions) {
  std::vector<std::string> shipped(ShippedVersions().begin(), ShippedVersions().end());
  std::sort(shipped.begin(), shipped.end());
  std::vector<std::string> texts, maps;
  for (const auto& [text, library] : ShippedLibraries()) {
    const std::string version = text.stem().string().substr(1);
    texts.push_back(version);
    EXPECT_EQ(LibraryFileName(version), library.filename().string());
    EXPECT_TRUE(fs::exists(library)) << library;
  }
  for (const auto& entry : fs::directory_iterator(kSource / "data" / "events"))
    if (entry.path().extension() == ".tsv") maps.push_back(entry.path().stem().string());
  std::sort(texts.begin(), texts.end());
  std::sort(maps.begin(), maps.end());
  EXPECT_EQ(texts, shipped);
  EXPECT_EQ(maps, shipped);
  // The generated maps, in the order of ShippedVersions().
  ASSERT_EQ(EventMaps().size(), ShippedVersions().size());
  for (std::size_t i = 0; i < EventMaps().size(); ++i)
    EXPECT_EQ(EventMaps()[i].Version, ShippedVersions()[i]);
}

// engine/VKHL7EventMaps.cpp is what tools/generate-event-maps.cmake makes of data/events.
TEST(EventMaps, GeneratedFileIsUpToDate) {
  const fs::path folder =
      fs::temp_directory_path() / ("vkhl7-event-maps-" + std::to_string(std::random_device()()));
  fs::create_directories(folder);
  const fs::path output = folder / "VKHL7EventMaps.cpp";
  const std::string command = "\"" VK_CMAKE_COMMAND "\" -DOUTPUT=\"" + output.string() +
                              "\" -P \"" +
                              (kSource / "tools" / "generate-event-maps.cmake").string() + "\"";
  const int status = std::system(command.c_str());
  const std::string generated = ReadFile(output);
  fs::remove_all(folder);
  ASSERT_EQ(status, 0) << command;
  EXPECT_NE(generated.find("{\"ADT_A04\", \"ADT_A01\"}"), std::string::npos);
  EXPECT_TRUE(generated == ReadFile(kSource / "engine" / "VKHL7EventMaps.cpp"))
      << "engine/VKHL7EventMaps.cpp differs from what data/events gives; run "
         "cmake -P tools/generate-event-maps.cmake";
}

// The catalogue names a typed class's definition; element types are definition names, or the
// names of generated classes ("Tvk<name>_<version>"), or "TVKValue" for a varying type.
std::string CatalogueType(std::string type, const std::string& version) {
  if (type == "TVKValue") return "VARIES";
  const std::string suffix = "_" + version;
  if (type.rfind("Tvk", 0) == 0 && type.size() > suffix.size() &&
      type.compare(type.size() - suffix.size(), suffix.size(), suffix) == 0)
    return type.substr(3, type.size() - 3 - suffix.size());
  return type;
}

TEST_F(ShippedLibrariesTest, HoldEveryCataloguedStructure) {
  const nlohmann::json catalogue =
      nlohmann::json::parse(ReadFile(kSource / "tests" / "data" / "catalogue.json"));
  const std::map<std::string, char> kinds = {{"primitives", 'B'},
                                             {"composites", 'C'},
                                             {"segments", 'S'},
                                             {"groups", 'G'},
                                             {"messages", 'M'}};
  int checked = 0;
  for (const char* version : {"24", "22"}) {
    for (const auto& [section, kind] : kinds) {
      for (const auto& entry : catalogue["versions"][version][section]) {
        const std::string code = entry["code"];
        TVKHL7Definition* definition = HL7Library().GetType(code, version, "");
        ASSERT_NE(definition, nullptr) << code << " " << version;
        EXPECT_EQ(definition->GetDefType(), kind) << code << " " << version;
        if (kind == 'B') continue;
        const auto& items = definition->ItemInfos();
        const auto& elements = entry["elements"];
        ASSERT_EQ(items.size(), elements.size()) << code << " " << version;
        for (std::size_t i = 0; i < items.size(); ++i) {
          const auto& element = elements[i];
          EXPECT_EQ(items[i].Name, element["key"].get<std::string>()) << code << " " << i;
          EXPECT_EQ(items[i].TypeName, CatalogueType(element["type"], version)) << code << " " << i;
          EXPECT_EQ(items[i].Repeats(), element["repeating"].get<bool>()) << code << " " << i;
        }
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 100);
}

// Every structure an event map names is in its version's library, but for those that
// hl7-dictionary, the source of 2.1 to 2.7.1, lacks.
TEST_F(ShippedLibrariesTest, HoldTheStructuresTheEventMapsName) {
  const std::set<std::pair<std::string_view, std::string_view>> missing = {
      {"2.3", "ORU_W01"},   {"2.3", "RRE_O02"},   {"2.3.1", "MFN_M07"}, {"2.4", "QBP_Q13"},
      {"2.4", "QBP_Q15"},   {"2.4", "QRY_P04"},   {"2.5", "MFN_Znn"},   {"2.5", "PGL_PC6"},
      {"2.5", "QBP_Q15"},   {"2.5.1", "MFN_Znn"}, {"2.5.1", "PGL_PC6"}, {"2.5.1", "QBP_Q15"},
      {"2.6", "MFN_Znn"},   {"2.6", "SDR_S32"},   {"2.7", "ADT_A39"},   {"2.7", "MFN_Znn"},
      {"2.7", "QBP_Qnn"},   {"2.7", "SDR_S32"},   {"2.7.1", "ADT_A39"}, {"2.7.1", "MFN_Znn"},
      {"2.7.1", "QBP_Qnn"}, {"2.7.1", "SDR_S32"},
  };
  for (const TVKHL7EventMap& map : EventMaps())
    for (const TVKHL7EventMapEntry& entry : map.Entries)
      EXPECT_EQ(HL7Library().Exists(std::string(entry.Structure), DotlessVersion(map.Version), ""),
                !missing.contains({map.Version, entry.Structure}))
          << map.Version << " " << entry.Event << " -> " << entry.Structure;
}

// The lines of an ER7 text as a write gives them back: each ended by CR, blank ones left out.
std::string LinesAsSent(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      if (i > start) out.append(text.substr(start, i - start)).push_back('\r');
      start = i + 1;
    }
  return out;
}

// The ER7 text with the empty trailing fields, repetitions, components and subcomponents of every
// segment removed, and segments ended by CR: what the writer leaves out.
std::string WithoutTrailingEmpties(std::string_view text, const TVKHL7MessageInfo& info) {
  const char separators[] = {info.SubcomponentSeparator, info.ComponentSeparator,
                             info.RepetitionSeparator, info.FieldSeparator};
  std::function<std::string(std::string_view, int)> trim = [&](std::string_view piece, int level) {
    if (level < 0) return std::string(piece);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= piece.size(); ++i)
      if (i == piece.size() || piece[i] == separators[level]) {
        parts.push_back(piece.substr(start, i - start));
        start = i + 1;
      }
    std::vector<std::string> trimmed;
    for (auto part : parts) trimmed.push_back(trim(part, level - 1));
    while (trimmed.size() > 1 && trimmed.back().empty()) trimmed.pop_back();
    std::string out;
    for (std::size_t i = 0; i < trimmed.size(); ++i)
      out += (i ? std::string(1, separators[level]) : "") + trimmed[i];
    return out;
  };
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
      std::string_view line = text.substr(start, i - start);
      start = i + 1;
      if (line.empty()) continue;
      // MSH-2 holds the separators themselves: keep the header's first eight characters as they
      // are.
      if (line.substr(0, 3) == "MSH" && line.size() >= 8)
        out += std::string(line.substr(0, 8)) + trim(line.substr(8), 3);
      else
        out += trim(line, 3);
      out += '\r';
    }
  return out;
}

// With VK_CORPUS_REPORT set: the first segment that differs, and the lines left unread.
void ReportDifference(const fs::path& file, const std::string& in, const std::string& out,
                      const TVKHL7Message& msg) {
  std::vector<std::string_view> a, b;
  SplitText(in, '\r', a);
  SplitText(out, '\r', b);
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  std::cout << file.filename() << ": unread " << msg.UnreadLines().size()
            << "\n  in:  " << (i < a.size() ? a[i] : "")
            << "\n  out: " << (i < b.size() ? b[i] : "") << '\n';
}

// Every message of the corpus, of every version there, reads without error and is written back
// as it came but for trailing empty separators and the form of its line ends; through XML and
// back it gives the same text again.
TEST_F(ShippedLibrariesTest, ReadEveryCorpusMessageAndWriteItBack) {
  int read = 0, reproduced = 0, generic = 0, otherDelimiters = 0;
  std::map<std::string, int> readByFolder; // folders are named by MSH-12
  for (const auto& entry :
       fs::recursive_directory_iterator(kSource / "tests" / "data" / "corpus" / "er7")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".hl7") continue;
    const std::string name = entry.path().filename().string();
    const std::string text = ReadFile(entry.path());
    TVKHL7MessageInfo info;
    ReadMessageInfo(text, info);
    std::vector<std::string_view> versionParts;
    SplitText(info.Version, info.ComponentSeparator, versionParts);
    const std::string version = DotlessVersion(
        ShippedVersionFor(versionParts.empty() ? std::string_view() : versionParts[0]));
    std::unique_ptr<TVKHL7Message> msg = NewMessageForHeader(info, version);
    if (!msg->GetTypeObject()) ++generic;
    EXPECT_NO_THROW(msg->SetAsHL7(text)) << name;
    ++read;
    ++readByFolder[entry.path().parent_path().filename().string()];
    // Untouched, the message is written back as it came, line ends as CR.
    const std::string written = msg->GetAsHL7();
    if (written == LinesAsSent(text)) ++reproduced;
    EXPECT_EQ(written, LinesAsSent(text)) << name;

    // Through XML and back into a new message of the same structure: the same ER7 text but for
    // the empty trailing pieces, which a write from the values leaves out.
    std::unique_ptr<TVKHL7Message> fromXml = NewMessageForHeader(info, version);
    EXPECT_NO_THROW(fromXml->SetAsXML(msg->GetAsXML())) << name;
    const std::string viaXml = fromXml->GetAsHL7();
    const std::string expected = WithoutTrailingEmpties(text, info);
    std::size_t at = 0;
    while (at < viaXml.size() && at < expected.size() && viaXml[at] == expected[at]) ++at;
    EXPECT_EQ(viaXml, expected) << name << " differs at " << at << ": \""
                                << expected.substr(at > 40 ? at - 40 : 0, 80) << "\"";

    // Split into its values (the XML write did that) and read, but changed in nothing, the
    // message is still written as it came: its values say what its lines said.
    const std::string split = msg->GetAsHL7();
    EXPECT_EQ(split, LinesAsSent(text)) << name;
    if (std::getenv("VK_CORPUS_REPORT") && split != LinesAsSent(text))
      ReportDifference(entry.path(), LinesAsSent(text), split, *msg);

    // Through five other delimiters that the text does not hold and back, every value is what
    // it was; the text written with them reads back to itself.
    std::string others;
    for (char c : std::string_view("#*@%!$+=?:;/"))
      if (text.find(c) == std::string::npos && others.size() < 5) others.push_back(c);
    if (others.size() == 5 && msg->EncodingCharactersText().size() == 4) {
      const std::string xml = msg->GetAsXML();
      const TVKHL7Delimiters original = msg->Delimiters();
      msg->SetDelimiters({'\r', others[0], others[1], others[2], others[3], others[4]});
      const std::string otherText = msg->GetAsHL7();
      std::unique_ptr<TVKHL7Message> back = NewMessageForHeader(info, version);
      EXPECT_NO_THROW(back->SetAsHL7(otherText)) << name;
      EXPECT_EQ(back->GetAsHL7(), otherText) << name;
      msg->SetDelimiters(original);
      EXPECT_EQ(msg->GetAsXML(), xml) << name;
      ++otherDelimiters;
    }
  }
  EXPECT_GT(otherDelimiters, 200);
  std::cout << "corpus: " << read << " read (" << generic << " as generic messages), " << reproduced
            << " written back byte for byte\n";
  EXPECT_EQ(reproduced, read);
  EXPECT_GT(read, 250);
  for (const auto& entry : fs::directory_iterator(kSource / "tests" / "data" / "corpus" / "er7"))
    EXPECT_GT(readByFolder[entry.path().filename().string()], 0) << entry.path().filename();
}

// Found by fuzz_write_after_read: an empty segment is written as its bare name ("EVN"), and
// reading that text lost the line and every line after it.
TEST_F(ShippedLibrariesTest, EmptySegmentWrittenWithoutFieldSeparatorReadsBack) {
  const std::string text = ReadFile(kSource / "tests" / "data" / "fuzz-findings" /
                                    "empty-segment-written-without-field-separator.hl7");
  TVKHL7Message first("ADT_A01", "24");
  first.SetAsHL7(text);
  EXPECT_NE(first.GetAsHL7().find("\rEVN|\rPID|1\rPV1|1|I\r"), std::string::npos); // as read
  // Emptied, a segment is written from its values, which hold nothing.
  std::string withEvent = text;
  withEvent.replace(withEvent.find("EVN|") + 4, 0, "A01");
  first.SetAsHL7(withEvent);
  first.SetString("EVN-1", "");
  const std::string written = first.GetAsHL7();
  EXPECT_NE(written.find("\rEVN\rPID|1\rPV1|1|I\r"), std::string::npos) << written;
  TVKHL7Message second("ADT_A01", "24");
  second.SetAsHL7(written);
  EXPECT_EQ(second.GetAsHL7(), written);
  EXPECT_EQ(second.GetString("PV1/2"), "I");
}

// Found by fuzz_write_after_read, twice: a line of field separators alone ("||||"), then one of
// field and component separators ("|^||^"), was kept as a segment without name and written as
// an empty line, which the next read dropped. Such a line names no segment and holds nothing: it
// is read as the blank line it amounts to.
TEST_F(ShippedLibrariesTest, LineOfSeparatorsAloneIsReadAsBlank) {
  const struct {
    const char* File;
    const char* Structure;
    const char* Version;
  } cases[] = {
      {"nameless-segment-written-as-empty-line.hl7", "ORU_R01", "24"},
      {"line-of-separators-written-as-empty-line.hl7", "OML_O33", "25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string text = ReadFile(kSource / "tests" / "data" / "fuzz-findings" / c.File);
    TVKHL7Message first(c.Structure, c.Version);
    first.SetAsHL7(text);
    const std::string written = first.GetAsHL7();
    EXPECT_EQ(written.find("\r\r"), std::string::npos) << written;
    TVKHL7Message second(c.Structure, c.Version);
    second.SetAsHL7(written);
    EXPECT_EQ(second.GetAsHL7(), written);
  }
}

// Found by fuzz_write_after_read: OBX-2 "OBX&" or "ST^" named no type, so OBX-5 was kept
// verbatim; written back, the trailing separator is dropped and the next read took OBX-5 as of
// the type named, which writes it otherwise. The type is the code before any separator, so both
// reads agree, and an OBX-2 with a trailing component still reads OBX-5 by its components.
TEST_F(ShippedLibrariesTest, ObservationTypeIsTheCodeBeforeAnySeparator) {
  const struct {
    const char* File;
    const char* Version;
  } cases[] = {
      {"observation-type-with-subcomponent-separator.hl7", "24"},
      {"observation-type-with-component-separator.hl7", "251"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string text = ReadFile(kSource / "tests" / "data" / "fuzz-findings" / c.File);
    TVKHL7Message first("ORU_R01", c.Version);
    first.SetAsHL7(text);
    const std::string written = first.GetAsHL7();
    TVKHL7Message second("ORU_R01", c.Version);
    second.SetAsHL7(written);
    EXPECT_EQ(second.GetAsHL7(), written);
  }

  TVKHL7Message coded("ORU_R01", "24");
  coded.SetAsHL7("MSH|^~\\&|LAB||||20230101||ORU^R01|2|P|2.4\rPID|1\rOBR|1\r"
                 "OBX|1|CE^|GLU||H^High^L\r");
  EXPECT_EQ(coded.GetString("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION/OBX-5-2"), "High");
}

// Found by fuzz_write_after_read: a header of nothing but its encoding characters is written
// from its values as such (trailing empty fields are not written), a text of 9 characters, which
// a read refuses as it refuses every text of 10 characters or fewer. Not a fault of the writer:
// the entry point no longer expects such a text to read back. Read and split, but not changed,
// the header is written as it came, which reads back.
TEST_F(ShippedLibrariesTest, HeaderAloneIsWrittenTooShortToReadBack) {
  const std::string text = ReadFile(kSource / "tests" / "data" / "fuzz-findings" /
                                    "header-alone-written-too-short-to-read.hl7");
  TVKHL7Message first("ADT_A01", "22");
  first.SetAsHL7(text);
  EXPECT_EQ(first.GetAsHL7(), text + "\r"); // untouched: as read, which reads back
  first.SplitSegments();
  EXPECT_EQ(first.GetAsHL7(), text + "\r");
  first.SetAsHL7(text.substr(0, 9) + "App"); // MSH-3
  first.SetString("MSH-3", "");
  const std::string written = first.GetAsHL7();
  EXPECT_EQ(written, "MSH|)@%\\\r");
  TVKHL7Message second("ADT_A01", "22");
  EXPECT_THROW_MSG(second.SetAsHL7(written), EVKError,
                   "Invalid message, can not identified message.")
      << "a text of " << written.size() << " characters";
}

// Found by fuzz_write_after_read: an element named OBX.2 among a group's segments switched the
// type of "OBX-5" in the group itself, replacing its fifth child: here the list of a segment
// kept as its line, which the read then stored into the released segment (AddressSanitizer: a
// use after poison; without it, the line was lost). Only an OBX segment's OBX.2 names the type
// of OBX-5.
TEST_F(ShippedLibrariesTest, ObservationTypeElementAmongSegmentsReplacesNothing) {
  const std::string xml = ReadFile(kSource / "tests" / "data" / "fuzz-findings" /
                                   "observation-type-element-among-segments.xml");
  TVKHL7Message msg("ORU_R01", "24");
  msg.SetAsXML(xml);
  const std::string written = msg.GetAsHL7();
  // The header after them, whose line the read kept, is written back with the segment before.
  EXPECT_NE(written.find("OBX.2a||abch\r"), std::string::npos) << written;
  EXPECT_NE(written.find("\rMSH|^~\\&||B\r"), std::string::npos) << written;
  // An OBX.2 inside an OBX segment still names the type of its OBX-5 (with delimiters that
  // cannot write every piece, the read builds the segments' values itself).
  TVKHL7Message obx("ORU_R01", "24");
  obx.SetAsXML("<ORU_R01 xmlns=\"urn:hl7-org:v2xml\"><MSH><MSH.1>|</MSH.1><MSH.2>^~</MSH.2>"
               "</MSH><PATIENT_RESULT><ORDER_OBSERVATION><OBR><OBR.1>1</OBR.1></OBR>"
               "<OBSERVATION><OBX><OBX.1>1</OBX.1><OBX.2>CE</OBX.2><OBX.5><CE.1>a</CE.1>"
               "<CE.2>b</CE.2></OBX.5></OBX></OBSERVATION></ORDER_OBSERVATION>"
               "</PATIENT_RESULT></ORU_R01>");
  EXPECT_EQ(obx.GetString("OBX-5-2"), "b");
  EXPECT_NE(obx.GetAsHL7().find("\rOBX|1|CE|||a^b\r"), std::string::npos) << obx.GetAsHL7();
}

// Every file of the malformed corpus, with what reading it gives (docs/hostile-input.md says
// why): the error raised, or for a tolerant read the delimiters taken and the findings listed
// ("line kind"). Each is read as the hl7 tool reads it: with the structure its header names.
TEST_F(ShippedLibrariesTest, MalformedCorpusGivesAClearErrorOrADocumentedRead) {
  struct Expected {
    const char* Error;                 // the whole text raised; null for a read
    std::string Delimiters;            // field, component, repetition, escape, subcomponent
    std::vector<std::string> Findings; // "line segment kind"
  };
  const char* const kNoMSH = "Invalid message, must be start with 'MSH' ";
  const char* const kKinds[] = {"out of structure", "missing", "beyond definition"};
  const std::vector<std::string> kNoneOfADT = {"1 EVN missing", "1 PID missing", "1 PV1 missing"};
  const std::vector<std::string> kGeneric = {"1 MSH out of structure"};
  const std::map<std::string, Expected> expected = {
      {"ACK_R01__ipf__1.hl7", {nullptr, "|^~\\&", {}}}, // a blank line between CR LF lines
      {"ADT_A01__hl7apy__1.hl7", {nullptr, "|^~\\&", kNoneOfADT}}, // MSH only
      {"ADT_A01__hl7apy__2.hl7", {nullptr, "|^&&^", kNoneOfADT}},  // repeated encoding characters
      {"ADT_A01__hl7apy__3.hl7", {nullptr, "|^&&^", kNoneOfADT}},  // the same, six characters
      {"ADT_A04__pyhl7__1.hl7", {kNoMSH, "", {}}},                 // batch: BHS first
      {"ADT_A04__pyhl7__2.hl7", {kNoMSH, "", {}}},                 // file: FHS first
      {"ADT_A04__pyhl7__3.hl7", {kNoMSH, "", {}}},
      {"ADT_A08__hl7dotnetcore__1.hl7", // ZZ1, with a lone escape character, and nothing else
       {nullptr,
        "|^~\\&",
        {"2 ZZ1 out of structure", "2 EVN missing", "2 PID missing", "2 PV1 missing"}}},
      {"OML_O33__hl7apy__1.hl7", // segments out of the order of the structure
       {nullptr,
        "|^~\\&",
        {"13 OBR missing", "14 OBSERVATION_PRIOR missing", "15 OBSERVATION_PRIOR missing",
         "16 OBR missing", "17 OBSERVATION_PRIOR missing", "17 OBSERVATION_PRIOR missing"}}},
      {"RSP_K22__hl7apy__1.hl7", {nullptr, "|^~\\&", {"5 QRI missing"}}},
      {"unknown__hl7apy__1.hl7", // MSH-2 empty
       {"Invalid message, the first line must hold the field separator and the four encoding "
        "characters.",
        "",
        {}}},
      // MSH-9 empty: a generic message that keeps every segment; MSH-2 of three characters
      // (no subcomponent separator), of seven or of six (the first four count).
      {"unknown__hl7apy__2.hl7", {nullptr, std::string("|^~\\\0", 5), kGeneric}},
      {"unknown__hl7apy__3.hl7", {nullptr, std::string("|@%\\\0", 5), kGeneric}},
      {"unknown__hl7apy__4.hl7", {nullptr, "|@%\\&", kGeneric}},
      {"unknown__hl7apy__5.hl7", {nullptr, "|^~\\&", kGeneric}},
      {"unknown__hl7apy__6.hl7", {nullptr, "|^~\\&", kGeneric}},
      {"unknown__hl7apy__7.hl7",
       {nullptr, "|^~\\&", {"1 MSH out of structure", "2 PID out of structure"}}},
      {"unknown__pyhl7__1.hl7", {kNoMSH, "", {}}}, // BHS, then segments without MSH
      {"unknown__pyhl7__2.hl7", {kNoMSH, "", {}}},
      {"unknown__pyhl7__3.hl7", {kNoMSH, "", {}}},
      {"unknown__pyhl7__4.hl7", {nullptr, "|^~\\&", kGeneric}}, // a byte that is not UTF-8
  };

  int files = 0;
  for (const auto& entry :
       fs::directory_iterator(kSource / "tests" / "data" / "corpus" / "malformed")) {
    if (entry.path().extension() != ".hl7") continue;
    const std::string name = entry.path().filename().string();
    ++files;
    const std::string text = ReadFile(entry.path());
    std::unique_ptr<TVKHL7Message> msg = std::make_unique<TVKHL7Message>("ADT_A01", "25");
    TVKHL7MessageInfo info;
    try {
      ReadMessageInfo(text, info);
      std::vector<std::string_view> versionParts;
      SplitText(info.Version, info.ComponentSeparator, versionParts);
      msg = NewMessageForHeader(
          info, DotlessVersion(ShippedVersionFor(versionParts.empty() ? "" : versionParts[0])));
    } catch (const EVKError&) {
    }
    std::string error, delimiters;
    std::vector<std::string> findings;
    try {
      msg->SetAsHL7(text);
      delimiters = {msg->GetFieldSeparator(), msg->GetComponentSeparator(),
                    msg->GetRepetitionSeparator(), msg->GetEscapeCharacter(),
                    msg->GetSubcomponentSeparator()};
      for (const TVKHL7Finding& finding : msg->Findings())
        findings.push_back(std::to_string(finding.LineNumber) + " " + finding.Segment + " " +
                           kKinds[int(finding.Kind)]);
      EXPECT_NO_THROW(msg->GetAsHL7()) << name;
    } catch (const EVKError& e) {
      error = e.what();
    }
    const auto found = expected.find(name);
    ASSERT_NE(found, expected.end())
        << name << " is not described here nor in the docs: \"" << error << "\" " << delimiters
        << " " << testing::PrintToString(findings);
    const Expected& want = found->second;
    EXPECT_EQ(error, want.Error ? want.Error : "") << name;
    EXPECT_EQ(delimiters, want.Delimiters) << name;
    EXPECT_EQ(findings, want.Findings) << name;
  }
  EXPECT_EQ(files, int(expected.size()));
}

} // namespace
} // namespace vk
