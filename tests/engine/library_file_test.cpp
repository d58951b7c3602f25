#include "engine/VKHL7LibraryFile.h"
#include "engine/VKHL7Object.h"
#include "tests/support/expect_throw.h"
#include "value/vkErrors.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace vk {
namespace {

// "PID" 2.4 segment with one repeating item, after a header of the given mark.
std::string PidLibrary(std::string header) {
  std::string bytes = std::move(header);
  // A definition record is tag 1, the name and the version each behind a length byte, then a kind
  // byte, where 3 reads back as 'S'. Only the definition's name goes through RotateName; the
  // version and the item's texts stand plain.
  bytes += '\x01';
  bytes += '\x03' + RotateName("PID");
  // The literal is split because a hex escape takes in every hex digit after it: joined, the 2 of
  // the version would become part of the escape instead of following the length byte.
  bytes += "\x03"
           "2.4";
  bytes += '\x03';
  // An item record, tag 3, belongs to the definition record before it: name and type name behind
  // length bytes, then minimum and maximum in one signed byte each.
  bytes += '\x03';
  bytes += "\x0B"
           "PatientName";
  bytes += "\x03"
           "XPN";
  bytes += '\x00';
  // 0xFF is -1 as a signed byte, the maximum that definition text writes as *.
  bytes += '\xFF';
  return bytes;
}

// Letters move 13 places within their case and digits 5 places, so P becomes C and 9 becomes 4;
// other characters stay. Each step is half of its range (26 and 10), which is why applying it
// twice restores the name.
TEST(RotateName, SelfInverseLetterAndDigitSubstitution) {
  EXPECT_EQ(RotateName("PID"), "CVQ");
  EXPECT_EQ(RotateName("abc_XYZ.09 -"), "nop_KLM.54 -");
  for (const char* name : {"ORU_R01_PATIENT_RESULT", "CM_PAT_ID_0192", "", "\xC3\x9C"})
    EXPECT_EQ(RotateName(RotateName(name)), name);
}

// The byte after VOKA selects the header length: 2 means 7 bytes, 1 means 132 (7 + 125). The 29
// record bytes placed straight after a 7-byte header marked 1 therefore still count as header, and
// the result is empty. The explicit length 7 keeps the two zero bytes, at which a plain literal
// would end.
TEST(LibraryReader, BothHeaderForms) {
  const std::string shortForm = PidLibrary(std::string("VOKA\x02\x00\x00", 7));
  const std::string longForm =
      PidLibrary(std::string("VOKA\x01\x00\x00", 7) + std::string(125, 'x'));
  for (const std::string& bytes : {shortForm, longForm}) {
    std::vector<TVKHL7LibraryDefinition> defs = ReadLibrary(bytes);
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0].Name, "PID");
    EXPECT_EQ(defs[0].Version, "2.4");
    EXPECT_EQ(defs[0].Kind, 'S');
    ASSERT_EQ(defs[0].Items.size(), 1u);
    EXPECT_EQ(defs[0].Items[0], (TVKHL7LibraryItem{"PatientName", "XPN", 0, -1}));
  }
  // The records directly after a 7-byte header with the long-form mark are part of the header.
  EXPECT_TRUE(ReadLibrary(PidLibrary(std::string("VOKA\x01\x00\x00", 7))).empty());
}

TEST(LibraryReader, SignedBytesAndSkippedTags) {
  std::string bytes("VOKA\x02\x00\x00", 7);
  bytes += '\x07'; // a one-byte record of another tag
  bytes += std::string("\x01\x01") + RotateName("X") +
           "\x02"
           "22"
           "\x06";
  // The maximum byte 0xC8 is 200 unsigned and reads as 200 - 256 = -56.
  bytes += std::string("\x03\x01") + "a" +
           "\x06"
           "String" +
           "\x01"
           "\xC8";
  // Tag 2 at the end of the data is passed over too, adding no definition and raising nothing.
  bytes += '\x02';
  std::vector<TVKHL7LibraryDefinition> defs = ReadLibrary(bytes);
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_EQ(defs[0].Kind, 'B');
  EXPECT_EQ(defs[0].Items[0].Min, 1);
  EXPECT_EQ(defs[0].Items[0].Max, -56);
}

TEST(LibraryReader, BadDataRaisesClearErrors) {
  for (const std::string& bytes :
       {std::string(""), std::string("VOK"), std::string("KOVA\x02\x00\x00", 7)}) {
    EXPECT_THROW_MSG(ReadLibrary(bytes), EVKError, "Invalid Library") << bytes;
  }
  // The conversion from a literal stops at the zero byte, so the reader gets five bytes, fewer
  // than a whole header.
  EXPECT_TRUE(ReadLibrary("VOKA\x02\x00").empty()); // magic only: nothing, no error

  // Every truncation of a valid library either reads a whole prefix of it or names the offset.
  const std::string full = PidLibrary(std::string("VOKA\x02\x00\x00", 7));
  // The definition record fills offsets 7 to 16 and the item record 17 to 35. A cut at 7 leaves no
  // records and one at 17 leaves PID without items; any other cut falls inside a record.
  for (std::size_t n = 7; n < full.size(); ++n) {
    try {
      // Cut between records: the records before the cut, complete.
      std::vector<TVKHL7LibraryDefinition> defs = ReadLibrary(full.substr(0, n));
      EXPECT_TRUE(defs.empty() ||
                  (defs.size() == 1 && defs[0].Name == "PID" && defs[0].Items.empty()))
          << n;
    } catch (const EVKError& e) {
      EXPECT_NE(std::string(e.what()).find("ends inside the record at offset"), std::string::npos);
    }
  }
  // Kind bytes on either side of the known codes. The error gives the offset of the record's tag,
  // 7, not that of the kind byte, 13.
  for (char kind : {'\x00', '\x09'}) {
    std::string bytes("VOKA\x02\x00\x00\x01\x01X\x02"
                      "24",
                      13);
    bytes += kind;
    EXPECT_THROW_MSG(ReadLibrary(bytes), EVKError,
                     (std::string("Invalid Library: unknown definition kind ") +
                      std::to_string(int(kind)) + " in the record at offset 7"));
  }
}

// The fixed seed repeats the same 500 inputs of 0 to 299 bytes on each run. Both outcomes are
// accepted, but a returned definition must have a kind and an error must start with the library
// prefix.
TEST(LibraryReader, RandomBytesAfterAValidHeaderNeverCrash) {
  std::mt19937 random(11);
  for (int round = 0; round < 500; ++round) {
    std::string bytes("VOKA\x02\x00\x00", 7);
    const int length = int(random() % 300);
    for (int i = 0; i < length; ++i) bytes.push_back(char(random() % 256));
    try {
      for (const auto& definition : ReadLibrary(bytes)) EXPECT_NE(definition.Kind, '\0');
    } catch (const EVKError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Invalid Library: ", 0), 0u) << e.what();
    }
  }
}

TEST(LibraryText, ParsesPrintsAndWritesTheSameContent) {
  const std::string text = "version 2.4\n"
                           "\n"
                           "S ZAA\n"
                           "  First ST 1 1\n"
                           "  Second CE 0 *\n"
                           "version 2.5\n"
                           "\n"
                           "B ST\n"
                           "  ST String 0 1\n";
  std::vector<TVKHL7LibraryDefinition> defs = ParseDefinitionText(text);
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_EQ(defs[0].Items[1], (TVKHL7LibraryItem{"Second", "CE", 0, -1}));
  EXPECT_EQ(defs[1].Version, "2.5");
  // Printing gives back the exact text only because the input already has the printer's layout: a
  // version line where the version changes, a blank line before each definition and two spaces
  // before items.
  EXPECT_EQ(DefinitionText(defs), text);
  const std::string bytes = WriteLibrary(defs);
  EXPECT_EQ(bytes.substr(0, 7), std::string("VOKA\x02\x00\x00", 7));
  EXPECT_EQ(ReadLibrary(bytes), defs);
  // Comments, blank lines and CR LF ends are accepted.
  EXPECT_EQ(ParseDefinitionText("# note\r\nversion 2.4\r\nS ZAA\r\n  First ST 1 1\r\n"
                                "  Second CE 0 *\r\n\r\nversion 2.5\nB ST\n\tST String 0 1\n"),
            defs);
}

// The last case follows from the byte format: minimum and maximum are stored as signed bytes, so
// 200 would come back as -56.
TEST(LibraryText, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"S ZAA\n", "Definition text, line 1: a definition before the first \"version\" line"},
      {"version 2.4\n  A ST 0 1\n", "Definition text, line 2: an item before the first definition"},
      {"version 2.4\nQ ZAA\n", "Definition text, line 2: expected \"<kind> <name>\" with a kind of "
                               "M, G, S, F, C or B"},
      {"version 2.4\nS ZAA\n  A ST 0\n",
       "Definition text, line 3: expected \"<name> <type name> <min> <max>\""},
      {"version 2.4\nS ZAA\n  A ST x 1\n", "Definition text, line 3: the minimum is not a number"},
      {"version 2.4\nS ZAA\n  A ST 0 200\n",
       "Definition text, line 3: minimum and maximum must lie between -128 and 127"},
  };
  for (const auto& c : cases) {
    EXPECT_THROW_MSG(ParseDefinitionText(c.text), EVKError, c.message) << c.text;
  }
  // A length byte holds at most 255, so a name of 256 characters cannot be written.
  TVKHL7LibraryDefinition tooLong{std::string(256, 'A'), "2.4", 'S', {}};
  EXPECT_THROW(WriteLibrary({tooLong}), EVKError);
  TVKHL7LibraryDefinition noKind{"A", "2.4", 'Q', {}};
  EXPECT_THROW(WriteLibrary({noKind}), EVKError);
}

TEST(RegistryLoading, FilesNewDefinitionsOnly) {
  auto& lib = HL7Library();
  const std::string text =
      "version 9.1\n\nS ZL1\n  A ST 1 1\n  B ST 0 *\n\nB ST\n  ST String 0 1\n";
  std::istringstream first(WriteLibrary(ParseDefinitionText(text)));
  lib.LoadFromStream(first);
  // The registry files version 9.1 without its dot, so lookups and the items' own version use
  // "91", whereas the reader and the parser keep the dot.
  TVKHL7Definition* zl1 = lib.GetType("ZL1", "91", "");
  ASSERT_NE(zl1, nullptr);
  EXPECT_EQ(zl1->GetDefType(), 'S');
  EXPECT_EQ(zl1->GetVersion(), "91");
  ASSERT_EQ(zl1->GetItems().Count(), 2);
  auto* item = static_cast<TVKHL7Object*>(zl1->GetItems().GetItem(1));
  EXPECT_EQ(item->GetString("version"), "91");
  EXPECT_EQ(item->GetInteger("max"), -1);

  // Loading again, with one new definition: the known one gains no items.
  std::istringstream again(WriteLibrary(ParseDefinitionText(text + "\nS ZL2\n  C ST 0 1\n")));
  // ZL1 comes a second time with the same two items; a count of 4 would mean they had been
  // appended to the definition already filed.
  lib.LoadFromStream(again);
  EXPECT_EQ(lib.GetType("ZL1", "91", "")->GetItems().Count(), 2);
  ASSERT_NE(lib.GetType("ZL2", "91", ""), nullptr);
  EXPECT_EQ(lib.GetType("ZL2", "91", "")->GetItems().Count(), 1);

  EXPECT_THROW(lib.LoadFromFile("/nonexistent/library.VKL"), EVKError);
}

// A library the registry refuses: what it raises, and that nothing of it is filed.
TEST(RegistryLoading, RefusesABadLibraryWholeAndSaysWhy) {
  const std::string held = "version 2.4\n\nS PID\n  Id ST 0 1\n\nG PATIENT\n  PID PID 1 1\n"
                           "  VISIT VISIT 0 1\n";
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Message;
  } cases[] = {
      {"cut inside its last record",
       WriteLibrary(ParseDefinitionText("version 2.4\n\nS ZL3\n  A ST 0 1\n\nS ZL4\n"))
           .substr(0, 24),
       "Invalid Library: the data ends inside the record at offset 17"},
      {"group holding itself",
       WriteLibrary(ParseDefinitionText("version 2.4\n\nS ZL3\n\nG LOOP\n  ZL3 ZL3 1 1\n"
                                        "  LOOP LOOP 0 *\n")),
       "Invalid Library: Definitions form a cycle: LOOP (24) -> LOOP (24)"},
      {"composite holding itself through another",
       WriteLibrary(ParseDefinitionText("version 2.4\n\nC CA\n  B CB 0 1\n\nC CB\n"
                                        "  A CA 0 1\n")),
       "Invalid Library: Definitions form a cycle: CA (24) -> CB (24) -> CA (24)"},
      {"closing a cycle through a group held already",
       WriteLibrary(ParseDefinitionText("version 2.4\n\nG VISIT\n  PATIENT PATIENT 0 1\n")),
       "Invalid Library: Definitions form a cycle: VISIT (24) -> PATIENT (24) -> VISIT (24)"},
      {"two definitions under one key (ZBGS0 and ZZF915HL have the same)",
       WriteLibrary(ParseDefinitionText("version 2.4\n\nS ZBGS0\n\nS ZZF915HL\n")),
       "Invalid Library: ZBGS0 (24) and ZZF915HL (24) have the same key"},
  };
  for (const Case& c : cases) {
    TVKHL7LibraryHelper lib;
    std::istringstream first(WriteLibrary(ParseDefinitionText(held)));
    lib.LoadFromStream(first);
    TVKHL7Definition* patient = lib.GetType("PATIENT", "24", "");
    std::istringstream bad(c.Bytes);
    EXPECT_THROW_MSG(lib.LoadFromStream(bad), EVKError, c.Message) << c.Name;
    EXPECT_EQ(lib.DefinitionList().Count(), 2) << c.Name;
    EXPECT_EQ(lib.GetType("PATIENT", "24", ""), patient);
    EXPECT_EQ(patient->ItemInfos().size(), 2u);
  }
  // A definition under the key of another that the registry holds.
  TVKHL7LibraryHelper lib;
  std::istringstream first(WriteLibrary(ParseDefinitionText("version 2.4\n\nS ZBGS0\n")));
  lib.LoadFromStream(first);
  std::istringstream other(WriteLibrary(ParseDefinitionText("version 2.4\n\nS ZZF915HL\n")));
  EXPECT_THROW_MSG(
      lib.LoadFromStream(other), EVKError,
      "Invalid Library: The registry holds a definition under the key of ZZF915HL (24) already");
  EXPECT_EQ(lib.DefinitionList().Count(), 1);
  EXPECT_NE(lib.GetType("ZBGS0", "24", ""), nullptr);
}

// Names are compared without regard to case, so zr1 repeats ZR1. The later one is dropped whole:
// its items B and C are not merged into the first.
TEST(RegistryLoading, OfARepeatedDefinitionTheFirstIsFiled) {
  TVKHL7LibraryHelper lib;
  std::istringstream in(WriteLibrary(ParseDefinitionText(
      "version 2.4\n\nS ZR1\n  A ST 0 1\n\nS ZR2\n\nS zr1\n  B ST 0 1\n  C ST 0 1\n")));
  lib.LoadFromStream(in);
  EXPECT_EQ(lib.DefinitionList().Count(), 2);
  TVKHL7Definition* zr1 = lib.GetType("ZR1", "24", "");
  ASSERT_NE(zr1, nullptr);
  EXPECT_EQ(zr1->GetName(), "ZR1");
  ASSERT_EQ(zr1->ItemInfos().size(), 1u);
  EXPECT_EQ(zr1->ItemInfos()[0].Name, "A");
}

// Loading used to insert each definition at its place in a sorted vector, which grows with the
// square of the library (seconds for this one); vk_bench_library measures it, this test checks
// the content of a library of that size.
TEST(RegistryLoading, AHundredThousandDefinitions) {
  constexpr int kCount = 100000;
  std::vector<TVKHL7LibraryDefinition> definitions;
  for (int i = 0; i < kCount; ++i)
    definitions.push_back({"Z" + std::to_string(i), "2.4", 'S', {{"Id", "ST", 0, 1}}});
  TVKHL7LibraryHelper lib;
  std::istringstream in(WriteLibrary(definitions));
  lib.LoadFromStream(in);
  ASSERT_EQ(lib.DefinitionList().Count(), kCount);
  // Strictly ascending keys show both that the list is sorted and that it holds no duplicates. The
  // order is that of strings, not of the numbers in the names.
  for (int i = 1; i < kCount; ++i)
    ASSERT_LT(lib.DefinitionList().GetKeys(i - 1), lib.DefinitionList().GetKeys(i));
  for (int i : {0, 1, 4711, kCount - 1}) {
    TVKHL7Definition* definition = lib.GetType("z" + std::to_string(i), "24", "");
    ASSERT_NE(definition, nullptr) << i;
    EXPECT_EQ(definition->GetName(), "Z" + std::to_string(i));
    EXPECT_EQ(definition->ItemInfos().size(), 1u);
  }
}

} // namespace
} // namespace vk
