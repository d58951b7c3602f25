// The hl7 program, run as a user runs it: arguments, standard input and output, exit codes.
#include "hl7_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace {

using namespace hl7test;

const std::string kAdt = "MSH|^~\\&|APP|FAC|||20230101||ADT^A01|MSG1|P|2.4\r"
                         "EVN|A01|20230101\r"
                         "PID|1||123456^^^H^MR||Doe^John\r"
                         "PV1|1|I\r";

TEST(Hl7Tool, ConvertGetSetTreeCheck) {
  TRun er7 = Hl7({"convert"}, kAdt);
  EXPECT_EQ(er7.Code, 0) << er7.Err;
  EXPECT_EQ(er7.Out, kAdt);
  EXPECT_TRUE(er7.Err.empty());

  TRun lf = Hl7({"convert", "--lf", "-"}, kAdt);
  EXPECT_EQ(lf.Out.find('\r'), std::string::npos);
  EXPECT_EQ(Lines(lf.Out), 4);

  TRun xml = Hl7({"convert", "--to", "xml"}, kAdt);
  ASSERT_EQ(xml.Code, 0) << xml.Err;
  EXPECT_EQ(xml.Out.rfind("<ADT_A01 xmlns=\"urn:hl7-org:v2xml\">", 0), 0u);
  EXPECT_EQ(Hl7({"convert", "--from", "xml"}, xml.Out).Out, kAdt);
  EXPECT_EQ(Hl7({"convert"}, xml.Out).Out, kAdt); // "<" says it is XML

  TRun json = Hl7({"convert", "--to", "json"}, kAdt);
  ASSERT_EQ(json.Code, 0);
  const nlohmann::json doc = nlohmann::json::parse(json.Out);
  EXPECT_EQ(doc["ADT_A01"]["PID"]["PatientName"][0]["Familyname"]["Surname"], "Doe");
  EXPECT_EQ(doc["ADT_A01"]["PID"]["PatientIdentifierList"][0]["ID"], "123456");

  TRun get = Hl7({"get", "PID/PatientName/Givenname"}, kAdt);
  EXPECT_EQ(get.Code, 0);
  EXPECT_EQ(get.Out, "John\n");
  EXPECT_EQ(Hl7({"get", "PID/5(1)/2"}, kAdt).Out, "John\n");
  EXPECT_EQ(Hl7({"get", "PID/NoSuchField"}, kAdt).Code, 3);

  TRun set = Hl7({"set", "PID/PatientName/Givenname", "Jo|hn"}, kAdt);
  EXPECT_EQ(set.Code, 0);
  EXPECT_NE(set.Out.find("PID|1||123456^^^H^MR||Doe^Jo\\F\\hn\r"), std::string::npos) << set.Out;
  EXPECT_EQ(Hl7({"get", "PID/PatientName/Givenname"}, set.Out).Out, "Jo|hn\n");

  TRun tree = Hl7({"tree"}, kAdt);
  EXPECT_EQ(tree.Code, 0);
  EXPECT_NE(tree.Out.find("\n  PID  segment  PID\n"), std::string::npos) << tree.Out;
  EXPECT_NE(tree.Out.find("      PID/PatientName(1)/Givenname  component  ST  \"John\"\n"),
            std::string::npos)
      << tree.Out;

  TRun clean = Hl7({"check"}, kAdt);
  EXPECT_EQ(clean.Code, 0);
  EXPECT_EQ(clean.Out, ""); // the message check finds nothing here
  // The message check, one finding a line, marked; exit 4 for an error.
  const std::string odd =
      "MSH|^~\\&|APP|FAC|||20230101||ADT^A01|MSG1|P|2.4\rPID|1||1||D^J||1931031\rZZZ|1\r";
  TRun check = Hl7({"check"}, odd);
  EXPECT_EQ(check.Code, 4);
  EXPECT_EQ(check.Out,
            "error: line 2: EVN: structure: required segment EVN missing in ADT_A01\n"
            "error: line 2: PID-7-1: format: \"1931031\" is not a DTM "
            "(YYYY[MM[DD[HH[MM[SS[.S[S[S[S]]]]]]]]][+/-ZZZZ])\n"
            "error: line 3: PV1: structure: required segment PV1 missing in ADT_A01\n"
            "warning: line 3: ZZZ: structure: local segment, not in the structure ADT_A01\n");
  // --level structure leaves out formats; --json gives one document a message.
  TRun structure = Hl7({"check", "--level", "structure", "--json"}, odd);
  EXPECT_EQ(structure.Code, 4);
  const nlohmann::json report = nlohmann::json::parse(structure.Out);
  EXPECT_EQ(report["errors"], 2);
  EXPECT_EQ(report["warnings"], 1);
  EXPECT_EQ(report["findings"][0]["address"], "EVN");
  EXPECT_EQ(report["findings"][0]["line"], 2);
  EXPECT_EQ(Hl7({"check", "--level", "all"}, odd).Code, 2);
  // Warnings alone exit 0.
  TRun warned = Hl7({"check"}, kAdt + std::string("ZZZ|1\r"));
  EXPECT_EQ(warned.Code, 0);
  EXPECT_EQ(warned.Out, "warning: line 5: ZZZ: structure: local segment, not in the structure "
                        "ADT_A01\n");
  // After --strict, the lines the read left.
  TRun strict = Hl7({"check", "--strict"}, odd);
  EXPECT_EQ(strict.Code, 4);
  EXPECT_NE(strict.Out.find("error: line 2: PID: structure: line not read"), std::string::npos)
      << strict.Out;
  // A conformance profile narrows the rules.
  const std::string profile = std::string(VK_SOURCE_DIR) + "/tests/data/profiles/adt_a01_2.5.1.xml";
  TRun profiled = Hl7({"check", "--profile", profile}, kAdt);
  EXPECT_EQ(profiled.Code, 4);
  EXPECT_NE(profiled.Out.find("error: line 1: MSH-9-3: required: profile: component"),
            std::string::npos)
      << profiled.Out;
  EXPECT_EQ(Hl7({"check", "--profile", "none.xml"}, kAdt).Code, 1);
}

TEST(Hl7Tool, GetAndSetWithHL7AndNamePaths) {
  const std::string adt = "MSH|^~\\&|APP|FAC|||20230101||ADT^A01|MSG1|P|2.4\r"
                          "PID|1||123^^^H^MR~77^^^X||Doe^Jo\\F\\hn\r";
  struct TCase {
    std::vector<std::string> Args;
    std::string Out;
  };
  const std::vector<TCase> cases = {
      {{"get", "PID-5"}, "Doe^Jo\\F\\hn\n"}, // ER7 text as it stands
      {{"get", "PID/5"}, "Doe^Jo\\F\\hn\n"},
      {{"get", "PID.5.2"}, "Jo|hn\n"}, // a single value, decoded
      {{"get", "PID-3"}, "123^^^H^MR~77^^^X\n"},
      {{"get", "--all", "PID-3"}, "123^^^H^MR\n77^^^X\n"},
      {{"get", "PID-3(2)-4"}, "X\n"},
      {{"get", "PID"}, "PID|1||123^^^H^MR~77^^^X||Doe^Jo\\F\\hn\n"},
      {{"get", "--json", "PID-3(2)"},
       "{\"ID\":\"77\",\"Assigningauthority\":{\"NamespaceID\":\"X\"}}\n"},
      {{"get", "--json", "PID-5-1-1"}, "\"Doe\"\n"},
  };
  for (const TCase& c : cases) {
    TRun run = Hl7(c.Args, adt);
    EXPECT_EQ(run.Code, 0) << c.Args.back() << run.Err;
    EXPECT_EQ(run.Out, c.Out) << c.Args.back();
  }
  TRun set = Hl7({"set", "PID-3(2)-1", "78"}, adt);
  EXPECT_EQ(set.Code, 0) << set.Err;
  EXPECT_NE(set.Out.find("PID|1||123^^^H^MR~78^^^X||"), std::string::npos) << set.Out;
  EXPECT_NE(Hl7({"set", "NK1-2", "Doe^Jane"}, adt).Out.find("\rNK1||Doe^Jane\r"),
            std::string::npos);
  // A path that names nothing: exit 3, nothing written.
  for (const std::string path : {"PID/NoSuchField", "PID-99", "PID-", "PID"}) {
    TRun missed = Hl7({"set", path, "x"}, adt);
    EXPECT_EQ(missed.Code, 3) << path;
    EXPECT_TRUE(missed.Out.empty()) << path;
    EXPECT_EQ(Hl7({"get", path}, adt).Code, path == "PID" ? 0 : 3) << path;
  }
}

TEST(Hl7Tool, ManyMessagesInOneInput) {
  // Two messages in a batch envelope, one a line each for get, one report each for check.
  const std::string batch =
      "FHS|^~\\&|APP\rBHS|^~\\&|APP\r" + kAdt +
      "MSH|^~\\&|APP|FAC|||20230101||ADT^A01|MSG2|P|2.4\rEVN|A01|20230101\rPID|1||9||Roe^Jim\r"
      "BTS|2\rFTS|1\r";
  TRun get = Hl7({"get", "PID-5"}, batch);
  EXPECT_EQ(get.Code, 0) << get.Err;
  EXPECT_EQ(get.Out, "Doe^John\nRoe^Jim\n");
  TRun missing = Hl7({"get", "PV1-2"}, batch); // the second message has no PV1
  EXPECT_EQ(missing.Code, 3);
  EXPECT_EQ(missing.Out, "I\n\n");
  TRun convert = Hl7({"convert", "--lf"}, batch);
  EXPECT_EQ(convert.Code, 0);
  EXPECT_EQ(Lines(convert.Out), 7);
  EXPECT_EQ(convert.Out.find("FHS"), std::string::npos);
  TRun check = Hl7({"check"}, batch);
  EXPECT_EQ(check.Code, 4);
  EXPECT_EQ(check.Out.rfind("message 1:\nmessage 2:\n", 0), 0u) << check.Out;
  EXPECT_NE(check.Out.find("PV1: structure: required segment PV1 missing"), std::string::npos)
      << check.Out;

  // split: to standard output, and to one file per message.
  TRun stream = Hl7({"split"}, batch);
  EXPECT_EQ(stream.Code, 0);
  EXPECT_EQ(stream.Out, kAdt + batch.substr(batch.find("MSH|", 30),
                                            batch.find("BTS") - batch.find("MSH|", 30)));
  const fs::path out = fs::temp_directory_path() / ("vk_hl7_split_" + std::to_string(getpid()));
  TRun files = Hl7({"split", "--out", out.string()}, batch);
  EXPECT_EQ(files.Code, 0) << files.Err;
  EXPECT_EQ(ReadFile(out / "1.hl7"), kAdt);
  EXPECT_EQ(Hl7({"get", "MSH-10", (out / "2.hl7").string()}).Out, "MSG2\n");
  EXPECT_FALSE(fs::exists(out / "3.hl7"));
  fs::remove_all(out);
  EXPECT_EQ(Hl7({"split"}, "PID|1\r").Code, 1);

  // Every batch of the corpus: as many results as messages.
  for (const auto& entry : fs::directory_iterator(kCorpus / "batch" / "2.5")) {
    const std::string file = entry.path().string();
    const std::string text = ReadFile(entry.path());
    int messages = 0;
    for (std::size_t p = 0; (p = text.find("MSH|", p)) != std::string::npos; ++p) ++messages;
    TRun ids = Hl7({"get", "MSH-10", file});
    EXPECT_EQ(ids.Code, 0) << file << ids.Err;
    EXPECT_EQ(Lines(ids.Out), messages) << file;
    TRun split = Hl7({"split", "--lf", file});
    EXPECT_EQ(split.Out.find("BHS"), std::string::npos) << file;
    EXPECT_EQ(Hl7({"convert"}, split.Out).Code, 0) << file;
  }
}

TEST(Hl7Tool, OptionsAndDefinitions) {
  // --structure and --version override the header: MSH-9 has a third component in 2.4, not 2.3.
  EXPECT_EQ(Hl7({"get", "MSH/9/3"}, kAdt).Code, 0);
  EXPECT_EQ(Hl7({"get", "--version", "2.3", "--structure", "ADT_A04", "MSH/9/3"}, kAdt).Code, 3);
  TRun unknown = Hl7({"convert", "--structure", "ADT_Z99"}, kAdt);
  EXPECT_EQ(unknown.Code, 1);
  EXPECT_EQ(unknown.Err,
            "hl7: no loaded library holds the structure \"ADT_Z99\" of version \"24\"\n");
  // A version the library does not ship reads with the nearest lower one, and says so.
  TRun noVersion = Hl7({"convert", "--version", "9.9"}, kAdt);
  EXPECT_EQ(noVersion.Code, 0);
  EXPECT_EQ(noVersion.Err, "hl7: note: HL7 version \"9.9\" is not shipped; reading with 2.8.2\n");
  EXPECT_EQ(noVersion.Out, kAdt);
  TRun library = Hl7({"get", "--library", (kSource / "data" / "VKHL724TRIAL.VKL").string(),
                      "PID/PatientName/Givenname"},
                     kAdt);
  EXPECT_EQ(library.Out, "John\n");

  TRun defs = Hl7({"defs", "--version", "2.4", "XPN"});
  EXPECT_EQ(defs.Code, 0);
  EXPECT_EQ(defs.Out.rfind("version 2.4\n\nC XPN\n  Familyname FN 0 1\n", 0), 0u) << defs.Out;
  TRun list = Hl7({"defs", "--version", "2.2"});
  EXPECT_NE(list.Out.find("2.2 M ADT_A01\n"), std::string::npos);
  EXPECT_EQ(Hl7({"defs", "--version", "2.2", "NOPE"}).Code, 1);
}

TEST(Hl7Tool, UsageAndBadInput) {
  EXPECT_EQ(Hl7({"--version"}).Out, "hl7 " VK_PROJECT_VERSION "\n");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"get", "--help"}, {"-h"}})
    EXPECT_NE(Hl7(args).Out.find("usage: hl7"), std::string::npos);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"bogus"},
                                             {"get"},
                                             {"convert", "--to", "pdf"},
                                             {"convert", "--nope"},
                                             {"set", "PID/1"}}) {
    TRun run = Hl7(args, kAdt);
    EXPECT_EQ(run.Code, 2) << args.size();
    EXPECT_EQ(Lines(run.Err), 1) << run.Err;
    EXPECT_TRUE(run.Out.empty());
  }
  // Empty input, binary bytes, a missing file: one line on standard error, exit 1.
  std::string binary;
  for (int i = 0; i < 512; ++i) binary.push_back(char((i * 151 + 7) % 256));
  for (const auto& [args, input] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"convert"}, ""},
           {{"convert"}, binary},
           {{"tree", "/nonexistent/x.hl7"}, ""},
           {{"convert"}, "<ADT_A01><MSH>"}}) {
    TRun run = Hl7(args, input);
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(Lines(run.Err), 1) << run.Err;
  }
  // A byte-order mark is skipped with a note; LF and CR LF line ends read as CR.
  TRun bom = Hl7({"convert"}, "\xEF\xBB\xBF" + kAdt);
  EXPECT_EQ(bom.Code, 0);
  EXPECT_EQ(bom.Out, kAdt);
  EXPECT_NE(bom.Err.find("byte-order mark"), std::string::npos);
  std::string crlf = kAdt, lf = kAdt;
  for (std::size_t p = 0; (p = crlf.find('\r', p)) != std::string::npos; p += 2)
    crlf.insert(p + 1, "\n");
  std::replace(lf.begin(), lf.end(), '\r', '\n');
  EXPECT_EQ(Hl7({"convert"}, crlf).Out, kAdt);
  EXPECT_EQ(Hl7({"convert"}, lf).Out, kAdt);
  // A line the structure has no place for is kept where it stands; a strict read refuses it
  // when writing, unless --partial.
  TRun kept = Hl7({"convert"}, kAdt + "ZZZ|1\r");
  EXPECT_EQ(kept.Code, 0);
  EXPECT_EQ(kept.Out, kAdt + "ZZZ|1\r");
  TRun unplaced = Hl7({"convert", "--strict"}, kAdt + "ZZZ|1\r");
  EXPECT_EQ(unplaced.Code, 1);
  TRun partial = Hl7({"convert", "--strict", "--partial"}, kAdt + "ZZZ|1\r");
  EXPECT_EQ(partial.Code, 0);
  EXPECT_EQ(partial.Out, kAdt);
  EXPECT_NE(partial.Err.find("line 5 was not placed"), std::string::npos);
}

TEST(Hl7Tool, MalformedCorpusIsRefusedOrReadNeverCrashes) {
  // Read tolerantly, as peers read them: a blank line between segments (ACK_R01), a message of
  // MSH alone and segments out of their order (ADT_A01, OML_O33: findings, not errors), a lone
  // escape character kept as text (ADT_A08), components a profile wants but the standard does
  // not (RSP_K22), an MSH-2 of three characters (unknown 2 and 3: no subcomponent separator),
  // an empty MSH-9 (unknown 6 and 7: a generic message). The rest are refused: duplicate or too
  // many encoding characters, no MSH first, an empty MSH-2, bytes that are not UTF-8.
  const std::set<std::string> readable = {
      "ACK_R01__ipf__1.hl7",    "ADT_A01__hl7apy__1.hl7", "ADT_A08__hl7dotnetcore__1.hl7",
      "OML_O33__hl7apy__1.hl7", "RSP_K22__hl7apy__1.hl7", "unknown__hl7apy__2.hl7",
      "unknown__hl7apy__3.hl7", "unknown__hl7apy__6.hl7", "unknown__hl7apy__7.hl7"};
  for (const auto& entry : fs::directory_iterator(kCorpus / "malformed")) {
    if (entry.path().extension() != ".hl7") continue;
    const std::string name = entry.path().filename().string();
    TRun run = Hl7({"convert", entry.path().string()});
    if (readable.count(name)) {
      EXPECT_EQ(run.Code, 0) << name << ": " << run.Err;
    } else {
      EXPECT_EQ(run.Code, 1) << name;
      EXPECT_EQ(Lines(run.Err), 1) << name << ": " << run.Err;
      // Messages are written as they are read: in a batch whose envelope comes again inside
      // (ADT_A04), the message before the line that belongs to none is written.
      const bool batch = name.rfind("ADT_A04__pyhl7", 0) == 0;
      EXPECT_EQ(run.Out.empty(), !batch) << name;
      EXPECT_EQ(run.Out.find("MSH|", 1), std::string::npos) << name;
    }
  }
}

// Every command on the first message of each version folder of the corpus (the library's own
// tests read all of them; here it is the tool that is tried, and each run is a process).
TEST(Hl7Tool, CorpusMessageOfEveryVersion) {
  int messages = 0;
  std::set<fs::path> folders;
  for (const auto& entry : fs::recursive_directory_iterator(kCorpus / "er7")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".hl7") continue;
    if (!folders.insert(entry.path().parent_path()).second) continue;
    const std::string file = entry.path().string();
    const std::string name = entry.path().filename().string();
    TRun er7 = Hl7({"convert", file});
    ++messages;
    ASSERT_EQ(er7.Code, 0) << name << ": " << er7.Err;
    // Through XML and back gives the same values (the ER7 written from them leaves out empty
    // trailing pieces, which the message as read kept).
    TRun xml = Hl7({"convert", "--to", "xml"}, er7.Out);
    ASSERT_EQ(xml.Code, 0) << name;
    TRun back = Hl7({"convert", "--from", "xml"}, xml.Out);
    EXPECT_EQ(Hl7({"convert", "--to", "xml"}, back.Out).Out, xml.Out) << name;
    TRun json = Hl7({"convert", "--to", "json", file});
    EXPECT_TRUE(nlohmann::json::accept(json.Out)) << name;
    EXPECT_EQ(Hl7({"tree", file}).Code, 0) << name;
    const int check = Hl7({"check", file}).Code;
    EXPECT_TRUE(check == 0 || check == 4) << name;
    EXPECT_EQ(Hl7({"get", "MSH/10", file}).Code == 0,
              Hl7({"get", "MSH/MessageControlID", file}).Code == 0)
        << name;
    EXPECT_EQ(Hl7({"set", "MSH/10", "X1", file}).Code, 0) << name;
  }
  EXPECT_GE(messages, 11);
}

} // namespace
