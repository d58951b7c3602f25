// The hl7 program on many messages: every message edited or one, several inputs and outputs,
// text order in tree and JSON, one XML document, worker processes that keep the order.
#include "hl7_cli.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

namespace {

using namespace hl7test;

std::string Adt(int ANumber) {
  const std::string n = std::to_string(ANumber);
  return "MSH|^~\\&|APP|FAC|||20230101||ADT^A01|MSG" + n + "|P|2.4\rEVN|A01|20230101\rPID|1||" + n +
         "||Doe^John" + n + "\rPV1|1|I\r";
}
const std::string kThree = Adt(1) + Adt(2) + Adt(3);

// An ORU^R01 with a segment its structure has no place for (ZXT) between the observations, a
// note, and an empty DSC at the end.
const std::string kOru = "MSH|^~\\&|LAB|FAC|||20240101||ORU^R01|1|P|2.4\r"
                         "PID|1||123||DOE^JOHN\r"
                         "OBR|1\r"
                         "OBX|1|NM|GLU||182\r"
                         "ZXT|1|x\r"
                         "OBX|2|NM|K||4.1\r"
                         "NTE|1||note\r"
                         "DSC|\r";

// Whether a JSON text parses with no object holding a key twice (a standard parser would keep
// one of them and lose the other).
bool UniqueKeys(const std::string& AText) {
  std::vector<std::set<std::string>> objects;
  bool unique = true;
  if (!nlohmann::json::accept(AText)) return false;
  const nlohmann::json parsed = nlohmann::json::parse(
      AText,
      [&](int, nlohmann::json::parse_event_t event, nlohmann::json& value) {
        if (event == nlohmann::json::parse_event_t::object_start) objects.emplace_back();
        if (event == nlohmann::json::parse_event_t::object_end) objects.pop_back();
        if (event == nlohmann::json::parse_event_t::key)
          unique = objects.back().insert(value.get<std::string>()).second && unique;
        return true;
      },
      false);
  return !parsed.is_discarded() && unique;
}

// The segment ids of a tree's segment lines, in order.
std::vector<std::string> TreeSegments(const std::string& ATree) {
  std::vector<std::string> ids;
  for (std::size_t pos = 0; pos < ATree.size();) {
    const std::size_t end = ATree.find('\n', pos);
    const std::string line = ATree.substr(pos, end - pos);
    if (const std::size_t kind = line.find("  segment  "); kind != std::string::npos)
      ids.push_back(line.substr(kind + 11));
    pos = end == std::string::npos ? ATree.size() : end + 1;
  }
  return ids;
}

TEST(Hl7ToolMany, SetChangesEveryMessageOrTheOneNamed) {
  TRun all = Hl7({"set", "PID-5-2", "X"}, kThree);
  EXPECT_EQ(all.Code, 0) << all.Err;
  std::string expected = kThree;
  for (const char* name : {"John1", "John2", "John3"})
    expected.replace(expected.find(name), 5, "X");
  EXPECT_EQ(all.Out, expected);

  TRun second = Hl7({"set", "--message", "2", "PID-5-2", "X"}, kThree);
  EXPECT_EQ(second.Code, 0) << second.Err;
  EXPECT_EQ(second.Out, Adt(1) + Adt(2).replace(Adt(2).find("John2"), 5, "X") + Adt(3));
  EXPECT_EQ(Hl7({"get", "--message", "2", "PID-5"}, kThree).Out, "Doe^John2\n");

  // A message number beyond the input, and a path that names nothing: exit 3.
  TRun beyond = Hl7({"set", "--message", "4", "PID-5-2", "X"}, kThree);
  EXPECT_EQ(beyond.Code, 3);
  EXPECT_NE(beyond.Err.find("no message 4"), std::string::npos) << beyond.Err;
  TRun nothing = Hl7({"set", "PID/NoSuchField", "X"}, kThree);
  EXPECT_EQ(nothing.Code, 3);
  EXPECT_TRUE(nothing.Out.empty());
  for (const std::string bad : {"0", "x", "-1"})
    EXPECT_EQ(Hl7({"set", "--message", bad, "PID-5", "X"}, kThree).Code, 2) << bad;
}

TEST(Hl7ToolMany, TreeAndJSONInTextOrder) {
  TRun tree = Hl7({"tree"}, kOru);
  ASSERT_EQ(tree.Code, 0) << tree.Err;
  EXPECT_EQ(TreeSegments(tree.Out),
            (std::vector<std::string>{"MSH", "PID", "OBR", "OBX", "ZXT", "OBX", "NTE", "DSC"}))
      << tree.Out;

  TRun json = Hl7({"convert", "--to", "json"}, kOru);
  ASSERT_EQ(json.Code, 0) << json.Err;
  ASSERT_TRUE(UniqueKeys(json.Out)) << json.Out;
  const nlohmann::json oru = nlohmann::json::parse(json.Out)["ORU_R01"];
  EXPECT_EQ(oru["DSC"], nlohmann::json::object()); // held with nothing in it
  const nlohmann::json& observations =
      oru["PATIENT_RESULT"][0]["ORDER_OBSERVATION"][0]["OBSERVATION"];
  ASSERT_EQ(observations.size(), 2u);
  EXPECT_EQ(observations[0]["ZXT"][0]["2"], "x"); // where it stood: after the first OBX
  EXPECT_EQ(observations[1]["NTE"][0]["Comment"][0], "note");

  // get --json of a group item gives its groups in the same form.
  TRun group = Hl7({"get", "--json", "PATIENT_RESULT"}, kOru);
  ASSERT_TRUE(UniqueKeys(group.Out)) << group.Out;
  EXPECT_EQ(
      nlohmann::json::parse(group.Out)[0]["ORDER_OBSERVATION"][0]["OBSERVATION"][0]["ZXT"][0]["1"],
      "1");

  // A segment out of structure with the id of a single item joins it in one array, in text
  // order: no key twice.
  const std::string twoEvn = Adt(1) + "EVN|A02|20230202\r";
  TRun merged = Hl7({"convert", "--to", "json"}, twoEvn);
  ASSERT_TRUE(UniqueKeys(merged.Out)) << merged.Out;
  const nlohmann::json evn = nlohmann::json::parse(merged.Out)["ADT_A01"]["EVN"];
  ASSERT_TRUE(evn.is_array()) << evn;
  ASSERT_EQ(evn.size(), 2u);
  EXPECT_EQ(evn[0]["EventTypeCode"], "A01");
  EXPECT_EQ(evn[1]["EventTypeCode"], "A02");
  EXPECT_EQ(TreeSegments(Hl7({"tree"}, twoEvn).Out),
            (std::vector<std::string>{"MSH", "EVN", "PID", "PV1", "EVN"}));

  // Every message of the corpus gives JSON without a key twice.
  for (const auto& entry : fs::recursive_directory_iterator(kCorpus / "er7")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".hl7") continue;
    TRun each = Hl7({"convert", "--to", "json", entry.path().string()});
    EXPECT_EQ(each.Code, 0) << entry.path().filename();
    EXPECT_TRUE(UniqueKeys(each.Out)) << entry.path().filename();
  }
}

TEST(Hl7ToolMany, GetEveryOccurrence) {
  struct TCase {
    std::vector<std::string> Args;
    std::string Out;
    int Code;
  };
  const std::vector<TCase> cases = {
      {{"get", "OBX(*)-5"}, "182\n4.1\n", 0},
      {{"get", "OBX(*)-3"}, "GLU\nK\n", 0},
      {{"get", "OBX(*)-9"}, "\n\n", 0}, // one line per occurrence, empty where it has nothing
      {{"get", "PATIENT_RESULT/ORDER_OBSERVATION/OBX(*)-1"}, "1\n2\n", 0},
      {{"get", "ZZZ(*)-1"}, "\n", 3}, // no occurrence: the line of the message, exit 3
  };
  for (const TCase& c : cases) {
    TRun run = Hl7(c.Args, kOru);
    EXPECT_EQ(run.Code, c.Code) << c.Args[1] << run.Err;
    EXPECT_EQ(run.Out, c.Out) << c.Args[1];
  }
}

TEST(Hl7ToolMany, XMLOfSeveralMessagesAndPrettyXML) {
  TRun xml = Hl7({"convert", "--to", "xml"}, kThree);
  ASSERT_EQ(xml.Code, 0) << xml.Err;
  EXPECT_EQ(xml.Out.rfind("<messages>\n<ADT_A01 xmlns=\"urn:hl7-org:v2xml\">", 0), 0u) << xml.Out;
  EXPECT_EQ(xml.Out.substr(xml.Out.size() - 12), "</messages>\n");
  std::size_t roots = 0;
  for (std::size_t p = 0; (p = xml.Out.find("<ADT_A01 ", p)) != std::string::npos; ++p) ++roots;
  EXPECT_EQ(roots, 3u);

  // Indented, without empty elements, and read back to the same message.
  for (const std::string& text : {Adt(1), kOru}) {
    TRun pretty = Hl7({"convert", "--to", "xml", "--pretty"}, text);
    ASSERT_EQ(pretty.Code, 0) << pretty.Err;
    EXPECT_EQ(pretty.Out.find("></"), std::string::npos) << pretty.Out;
    EXPECT_EQ(pretty.Out.find('\r'), std::string::npos);
    EXPECT_NE(pretty.Out.find("\n  <MSH>\n    <MSH.1>|</MSH.1>\n"), std::string::npos)
        << pretty.Out;
    const std::string original = Hl7({"convert"}, text).Out;
    const std::string back = Hl7({"convert", "--from", "xml"}, pretty.Out).Out;
    // An empty segment is an empty element, and left out.
    EXPECT_EQ(back, original.substr(0, original.find("DSC")));
  }
}

TEST(Hl7ToolMany, SeveralInputsAndOneOutputEach) {
  const fs::path in = TempDir("inputs"), out = TempDir("outputs");
  std::ofstream(in / "a.hl7", std::ios::binary) << Adt(1) + Adt(2);
  std::ofstream(in / "b.hl7", std::ios::binary) << kOru;
  std::ofstream(in / ".hidden", std::ios::binary) << "not read";

  // Files and folders, one after another on standard output.
  EXPECT_EQ(Hl7({"get", "MSH-10", (in / "a.hl7").string(), (in / "b.hl7").string()}).Out,
            "MSG1\nMSG2\n1\n");
  EXPECT_EQ(Hl7({"get", "MSH-10", in.string()}).Out, "MSG1\nMSG2\n1\n");
  TRun check = Hl7({"check", in.string()});
  EXPECT_NE(check.Out.find((in / "b.hl7").string() + ": message 1:\n"), std::string::npos)
      << check.Out;

  // One output per input, named after it.
  TRun json = Hl7({"convert", "--to", "json", "--out", out.string(), in.string()});
  ASSERT_EQ(json.Code, 0) << json.Err;
  EXPECT_TRUE(json.Out.empty());
  const std::string a = ReadFile(out / "a.json");
  EXPECT_EQ(Lines(a), 2); // one JSON document a line
  EXPECT_TRUE(nlohmann::json::accept(a.substr(0, a.find('\n'))));
  EXPECT_TRUE(nlohmann::json::accept(ReadFile(out / "b.json")));
  EXPECT_EQ(ReadFile(out / "a.json"),
            Hl7({"convert", "--to", "json", (in / "a.hl7").string()}).Out);

  // Refused: two inputs of one name, an output over its own input, standard input.
  fs::create_directories(in / "sub");
  std::ofstream(in / "sub" / "a.hl7", std::ios::binary) << Adt(3);
  EXPECT_EQ(Hl7({"convert", "--out", out.string(), in.string(), (in / "sub").string()}).Code, 2);
  EXPECT_EQ(Hl7({"convert", "--out", in.string(), (in / "a.hl7").string()}).Code, 2);
  EXPECT_EQ(ReadFile(in / "a.hl7"), Adt(1) + Adt(2));
  EXPECT_EQ(Hl7({"convert", "--out", out.string()}, kOru).Code, 2);
  fs::remove_all(in);
  fs::remove_all(out);
}

TEST(Hl7ToolMany, WorkersKeepTheOrder) {
  std::string many;
  for (int i = 1; i <= 40; ++i) many += i % 5 == 0 ? kOru : Adt(i);
  const std::vector<std::vector<std::string>> commands = {{"convert", "--to", "json"},
                                                          {"convert", "--to", "xml"},
                                                          {"get", "MSH-10"},
                                                          {"check"},
                                                          {"tree"},
                                                          {"set", "PID-8", "F"}};
  for (const std::vector<std::string>& command : commands) {
    const TRun one = Hl7(command, many);
    std::vector<std::string> jobs = command;
    jobs.insert(jobs.begin() + 1, {"--jobs", "3"});
    const TRun three = Hl7(jobs, many);
    EXPECT_EQ(three.Code, one.Code) << command[0];
    EXPECT_EQ(three.Out, one.Out) << command[0];
  }
  // A message refused halfway: the ones before it are written, then the error, exit 1.
  const std::string broken =
      Adt(1) + Adt(2) + "MSH|^^~\\|A|B|||20230101||ADT^A01|3|P|2.4\r" + Adt(4);
  for (const std::string jobs : {"1", "2"}) {
    TRun run = Hl7({"get", "--jobs", jobs, "MSH-10"}, broken);
    EXPECT_EQ(run.Code, 1) << jobs;
    EXPECT_EQ(run.Out, "MSG1\nMSG2\n") << jobs;
    EXPECT_EQ(Lines(run.Err), 1) << run.Err;
  }
}

TEST(Hl7ToolMany, InputReadMessageByMessage) {
  // Line ends of every kind, a message spread over many reads of the input, and a line outside
  // every message after some were written.
  std::string big = Adt(1);
  big.insert(big.find("PV1"), "NTE|1||" + std::string(200000, 'x') + "\r\n");
  const std::string input = big + "\n" + Adt(2) + "BTS|2\r\nFTS|1\n";
  TRun get = Hl7({"get", "MSH-10"}, input);
  EXPECT_EQ(get.Code, 0) << get.Err;
  EXPECT_EQ(get.Out, "MSG1\nMSG2\n");
  TRun stray = Hl7({"get", "MSH-10"}, Adt(1) + "BTS|1\rPID|1\r" + Adt(2));
  EXPECT_EQ(stray.Code, 1);
  EXPECT_EQ(stray.Out, "MSG1\n");
  EXPECT_EQ(stray.Err, "hl7: line 6 (PID) stands outside any message: after a batch or file "
                       "envelope segment, or before the first MSH\n");
}

} // namespace
