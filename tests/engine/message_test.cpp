/*
 * Checks how a message is built from a structure name and a version, how its header is read from
 * raw text, and how it passes through files and streams. Tests that build a message share the
 * library behind HL7Library(), and registration skips names it already holds. A definition one
 * test adds therefore stays for later tests in the same process, and the first one registered
 * under a name wins.
 */
#include "engine/VKHL7Object.h"
#include "tests/engine/test_definitions.h"
#include "tests/support/expect_throw.h"
#include "value/vkErrors.h"
#include "value/vkFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace vk {
namespace {

class Messages : public ::testing::Test {
protected:
  // Runs before each test of the fixture, but the definition file is parsed only on the first
  // call; later calls find the names registered and change nothing.
  void SetUp() override { test::RegisterV22Definitions(); }
};

TEST_F(Messages, ConstructionReadsTheDefaultHeader) {
  TVKHL7Message msg("ADT_A01", "2.2");
  EXPECT_EQ(msg.MessageType(), "ADT");
  EXPECT_EQ(msg.TriggerEvent(), "A01");
  // The version is kept without dots, so "2.2" becomes "22", the form the definitions are
  // registered under.
  EXPECT_EQ(msg.GetTypeVersion(), "22");
  EXPECT_EQ(msg.GetVersion(), "22");
  EXPECT_EQ(msg.GetMessage(), &msg);
  const std::string text = msg.GetAsHL7();
  // The time in MSH-7 differs from run to run, so only its shape of 14 digits is checked.
  EXPECT_TRUE(
      std::regex_match(text, std::regex(R"(MSH\|\^~\\&\|\|\|\|\|\d{14}\|\|ADT\^A01\|\|P\|2\.2\r)")))
      << text;
  EXPECT_EQ(msg.GetString("MSH/Messagetype/TriggerEvent"), "A01");
  EXPECT_EQ(msg.GetAsString(), msg.GetAsHL7());
}

TEST_F(Messages, StructureNamesGiveTypeAndTrigger) {
  test::RegisterDefinitions(R"(
M ACK
  MSH MSH 1 1
M ORU_R01_X
  MSH MSH 1 1
M ZPI_Z01
  MSH MSH 1 1
)",
                            "22", "");
  struct Case {
    const char* name;
    const char* type;
    // The name is split at underscores: the first piece is the type, the second the trigger, and
    // the X of ORU_R01_X is dropped. Without an underscore the whole name is the trigger and the
    // type stays empty.
    const char* trigger;
  } cases[] = {{"zpi_z01", "ZPI", "Z01"}, {"ORU_R01_X", "ORU", "R01"}, {"ACK", "", "ACK"}};
  for (const auto& c : cases) {
    TVKHL7Message msg(c.name, "22");
    EXPECT_EQ(msg.MessageType(), c.type) << c.name;
    EXPECT_EQ(msg.TriggerEvent(), c.trigger) << c.name;
  }
}

TEST_F(Messages, UnknownStructureRaises) {
  EXPECT_THROW_MSG(TVKHL7Message msg("ADT_A99", "2.2"), EVKError,
                   "Message Information can not be loaded. Please check library files. "
                   "MessageType :ADT_A99, Version: 22");
  // A message built without a structure needs no definition: it has the default delimiters but no
  // segments, so its text is empty.
  TVKHL7Message empty;
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(empty.GetFieldSeparator(), '|');
  EXPECT_EQ(empty.GetSegmentSeparator(), '\r');
  EXPECT_EQ(empty.GetAsHL7(), "");
}

TEST_F(Messages, DefaultHeaderUsesDottedVersionOnlyForKnownCodes) {
  test::RegisterDefinitions(R"(
M ADT_A01
  MSH MSH 1 1
)",
                            "21", "");
  test::RegisterDefinitions(R"(
B ST
  ST String 0 1
C CM_MSG
  MessageType ST 0 1
  TriggerEvent ST 0 1
S MSH
  FieldSeparator ST 0 1
  EncodingCharacters ST 0 1
  A ST 0 1
  B ST 0 1
  C ST 0 1
  D ST 0 1
  E ST 0 1
  F ST 0 1
  G CM_MSG 0 1
  H ST 0 1
  I ST 0 1
  VersionID ST 0 1
)",
                            "21", "");
  TVKHL7Message msg("ADT_A01", "21");
  EXPECT_EQ(msg.GetString("MSH/VersionID"), "21");
  EXPECT_EQ(msg.GetVersion(), "21");
}

TEST(MessageInfo, ReadsHeaderFields) {
  TVKHL7MessageInfo info;
  ReadMessageInfo("MSH|^~\\&|App|Fac|||20170609||ADT^A01|MSG001|P|2.4\rEVN|", info);
  EXPECT_EQ(info.FieldSeparator, '|');
  EXPECT_EQ(info.ComponentSeparator, '^');
  EXPECT_EQ(info.RepetitionSeparator, '~');
  EXPECT_EQ(info.EscapeCharacter, '\\');
  EXPECT_EQ(info.SubcomponentSeparator, '&');
  EXPECT_EQ(info.EncodingCharacters, "^~\\&");
  // MSH-9 is kept whole here, whereas MessageType() of a message gives only "ADT".
  EXPECT_EQ(info.MessageType, "ADT^A01");
  EXPECT_EQ(info.MessageControlID, "MSG001");
  EXPECT_EQ(info.ProcessingID, "P");
  EXPECT_EQ(info.Version, "2.4");

  TVKHL7MessageInfo few;
  // The character after MSH is the field separator, here '#'. Fields beyond the end of a short
  // header read as empty.
  ReadMessageInfo("MSH#^~\\&#A#B", few);
  EXPECT_EQ(few.FieldSeparator, '#');
  EXPECT_EQ(few.MessageType, "");
  EXPECT_EQ(few.Version, "");

  // A header ended by LF alone still ends at its line, also when a CR ends a later line.
  for (const char* text :
       {"MSH|^~\\&|||||||||P|2.5\nEVN|x|y", "MSH|^~\\&|||||||||P|2.5\nEVN|x|y\rPID|1"}) {
    TVKHL7MessageInfo lf;
    ReadMessageInfo(text, lf);
    EXPECT_EQ(lf.Version, "2.5") << text;
  }
}

TEST(MessageInfo, RejectsTextsThatAreNoMessage) {
  // The segment name must be in upper case, a byte order mark is not skipped, and all the encoding
  // characters must stand before the first line end.
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"MSH|^~\\&|", "Invalid message, can not identified message."},
      {"", "Invalid message, can not identified message."},
      {"msh|^~\\&|App|Fac", "Invalid message, must be start with 'MSH' "},
      {"\xEF\xBB\xBFMSH|^~\\&|App|Fac", "Invalid message, must be start with 'MSH' "},
      {"MSH|^~\rEVN|1|2|3|4", "Invalid message, the first line must hold the field separator and "
                              "the four encoding characters."},
  };
  for (const auto& c : cases) {
    TVKHL7MessageInfo info;
    // Set beforehand to show that a refused text leaves the caller's record as it was.
    info.Version = "kept";
    EXPECT_THROW_MSG(ReadMessageInfo(c.text, info), EVKError, c.message) << c.text;
    EXPECT_EQ(info.Version, "kept");
  }
}

// What ReadMessageInfo reads but a careful reader refuses; an MSH-2 of three (no subcomponent
// separator) to five characters (a truncation character) passes.
TEST(MessageInfo, CarefulCheckOfTheEncodingCharacters) {
  const std::string count = "MSH-2 must hold three to five encoding characters, not ";
  const std::string invalid = "invalid encoding characters in MSH-2: ";
  struct Case {
    std::string header;
    std::string message; // empty: accepted
  } cases[] = {
      {"MSH|^~\\&|A|B|||", ""},
      {"MSH|^~&|A|B|||", ""},
      {"MSH|^~\\&#|A|B|||", ""},
      {"MSH|^~|A|B|||||", count + "\"^~\""},
      {"MSH|^~\\&#!|A|B|||", count + "\"^~\\&#!\""},
      {"MSH|^^\\&|A|B|||", invalid + "\"^^\\&\""},
      {"MSH#^~\\##A#B###", ""}, // another field separator
      {"MSH|^~\t&|A|B|||", invalid + "\"^~\t&\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    TVKHL7MessageInfo info;
    ReadMessageInfo(c.header, info);
    try {
      CheckEncodingCharacters(info);
      // Reached only when nothing was thrown, so a case that expects an error fails here.
      EXPECT_EQ(c.message, "");
    } catch (const EVKError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST_F(Messages, FilesAndStreams) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetString("EVN/EventTypeCode", "A01");
  msg.SetString("PV1/SetIDPatientVisit", "1");
  msg.SetString("PID/PatientName/FamilyName", "M\xC3\xBCller");
  // The process id keeps test runs at the same time from sharing one file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("vk_message_test_" + std::to_string(getpid()) + ".hl7"))
                               .string();
  msg.SaveToFile(path);
  std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(bytes, msg.GetAsHL7());
  // Segments end in CR alone, also in the file.
  EXPECT_EQ(bytes.find('\n'), std::string::npos);
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");

  TVKHL7Message copy("ADT_A01", "22");
  copy.LoadFromFile(path);
  EXPECT_EQ(copy.GetString("PID/PatientName/FamilyName"), "M\xC3\xBCller");
  std::filesystem::remove(path);

  std::istringstream bom("\xEF\xBB\xBFMSH|^~\\&|||||||ADT^A01||P|2.2\r");
  EXPECT_THROW_MSG(copy.LoadFromStream(bom), EVKError,
                   "Invalid message, must be start with 'MSH' ");
  EXPECT_THROW_MSG(copy.LoadFromFile(path + ".missing"), EVKError,
                   "Cannot open file \"" + path + ".missing\". " + std::strerror(ENOENT));
}

} // namespace
} // namespace vk
