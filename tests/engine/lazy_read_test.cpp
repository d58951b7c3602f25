// An ER7 read keeps each segment as its line until something looks inside it: what that means
// for writing, findings, the order segments are split in, segments a caller keeps, and delimiters
// changed after the read.
#include "engine/VKHL7Object.h"
#include "tests/engine/test_definitions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vk {
namespace {

class LazyReading : public ::testing::Test {
protected:
  void SetUp() override { test::RegisterV22Definitions(); }
};

const std::string kHeader = "MSH|^~\\&|App||||20230101||ADT^A01|1|P|2.2\r";

std::vector<const TVKHL7Segment*> Segments(const TVKHL7Message& AMsg) {
  std::vector<const TVKHL7Segment*> found;
  for (const char* id : {"MSH", "EVN", "PID", "PV1"})
    if (const auto* segment = AsHL7Object(AMsg.GetValue(id)); IsHL7SegmentValue(segment))
      found.push_back(static_cast<const TVKHL7Segment*>(segment));
  return found;
}

TEST_F(LazyReading, SegmentsNothingChangedAreWrittenAsRead) {
  const std::string text =
      kHeader + "EVN|A01|||\rPID|||1~~3^^^^||Doe^John^^^||\rPV1||I|| Ward 7 ^ Bed 2 |||\r";
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsHL7(text);
  for (const TVKHL7Segment* segment : Segments(msg)) EXPECT_FALSE(segment->IsSplit());
  EXPECT_EQ(msg.GetAsHL7(), text);

  // A read splits the segment it reaches and reads the field it reaches; what it read still says
  // what the line said, so the line is written, its trailing empty pieces with it.
  EXPECT_EQ(msg.GetString("PID/PatientName/GivenName"), "John");
  EXPECT_TRUE(Segments(msg)[2]->IsSplit());
  EXPECT_EQ(msg.GetAsHL7(), text);
  // A change is written from the values, the segment being split by the change itself.
  msg.SetString("EVN/EventTypeCode", "A04");
  EXPECT_EQ(msg.GetAsHL7(),
            kHeader + "EVN|A04\rPID|||1~~3^^^^||Doe^John^^^||\rPV1||I|| Ward 7 ^ Bed 2 |||\r");

  msg.SplitSegments();
  for (const TVKHL7Segment* segment : Segments(msg)) EXPECT_TRUE(segment->IsSplit());
  EXPECT_EQ(msg.GetAsHL7(),
            kHeader + "EVN|A04\rPID|||1~~3^^^^||Doe^John^^^||\rPV1||I|| Ward 7 ^ Bed 2 |||\r");
  // Set back to what the line held, the segment is written as the line again.
  msg.SetString("EVN/EventTypeCode", "A01");
  EXPECT_EQ(msg.GetAsHL7(), text);
}

// A split segment that something changed is written from its values, but the fields nothing
// reached as the line holds them, runs of them at once with the empty fields between; a segment
// only read is written as its line.
TEST_F(LazyReading, FieldsNothingReachedAreWrittenAsTheLineHoldsThem) {
  const std::string pid =
      "PID|1||12 ^^^MR~67||Doe^John^^^|Maiden|19700101|M|||Main St^^Town||555~|||";
  struct Case {
    const char* Path;
    const char* Value; // null: the path is only read
    std::string Written;
  };
  const Case cases[] = {
      {"PID/PatientName/GivenName", nullptr, pid},
      {"PID/DateofBirth/TimeOfAnEvent", "19800202",
       "PID|1||12 ^^^MR~67||Doe^John^^^|Maiden|19800202|M|||Main St^^Town||555~"},
      {"PID/AlternatePatientID", "X|Y",
       "PID|1||12 ^^^MR~67|X\\F\\Y|Doe^John^^^|Maiden|19700101|M|||Main St^^Town||555~"},
      {"PID/SetIDPatientID", "2",
       "PID|2||12 ^^^MR~67||Doe^John^^^|Maiden|19700101|M|||Main St^^Town||555~"},
      {"PID/PhoneNumberHome", nullptr, pid},
      {"PID/PatientName/FamilyName", "Roe",
       "PID|1||12 ^^^MR~67||Roe^John|Maiden|19700101|M|||Main St^^Town||555~"},
      {"PID/LanguagePatient", "EN",
       "PID|1||12 ^^^MR~67||Doe^John^^^|Maiden|19700101|M|||Main St^^Town||555~||EN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    TVKHL7Message msg("ADT_A01", "22");
    msg.SetAsHL7(kHeader + pid + "\r");
    if (c.Value)
      msg.SetString(c.Path, c.Value);
    else
      static_cast<void>(msg.GetString(c.Path));
    EXPECT_EQ(msg.GetAsHL7(), kHeader + c.Written + "\r");
  }
}

// A split segment goes out as its line while its values, written, give the line but for empty
// pieces at the end of pieces; any other change is written from the values, even one that leaves
// the same characters between other separators, or only separators, behind.
TEST_F(LazyReading, ASplitSegmentIsItsLineOnlyWhileItsValuesSayWhatTheLineSaid) {
  struct Case {
    const char* Line;
    std::vector<std::pair<const char*, const char*>> Sets; // path, value; none: PID-1 only read
    const char* Written;
  };
  const Case cases[] = {
      {"PID|1||X^^~|Doe^^^|Roe&&^|||", {}, "PID|1||X^^~|Doe^^^|Roe&&^|||"},
      {"PID|1||X^^~|Doe^^^|Roe&&^|||", {{"PID-4", "Doe"}}, "PID|1||X^^~|Doe^^^|Roe&&^|||"},
      {"PID|1||X^^~|Doe^^^|Roe&&^|||", {{"PID-4", "Dow"}}, "PID|1||X^^~|Dow|Roe&&^"},
      {"PID|1||X||Doe^John^^", {{"PID-5-2", ""}}, "PID|1||X||Doe"},
      {"PID|1||X||Doe^^^|||", {{"PID-5", ""}}, "PID|1||X"},
      {"PID|1|A^B", {{"PID-2", "A"}, {"PID-3", "B"}}, "PID|1|A|B"},
      {"PID|1||A~B|", {{"PID-3(2)", ""}}, "PID|1||A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    TVKHL7Message msg("ADT_A01", "22");
    msg.SetAsHL7(kHeader + c.Line + "\r");
    EXPECT_FALSE(msg.GetString("PID-1").empty());
    for (const auto& [path, value] : c.Sets) msg.SetString(path, value);
    EXPECT_EQ(msg.GetAsHL7(), kHeader + c.Written + "\r");
  }
  // A header read is written as its line, its encoding characters compared as text.
  const std::string header = "MSH|^~\\&|App||||20230101||ADT^A01|1|P|2.2|||\r";
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsHL7(header + "PID|1\r");
  EXPECT_EQ(msg.GetString("MSH-9-2"), "A01");
  EXPECT_EQ(msg.GetAsHL7(), header + "PID|1\r");
  msg.SetString("MSH-10", "2");
  EXPECT_EQ(msg.GetAsHL7(), "MSH|^~\\&|App||||20230101||ADT^A01|2|P|2.2\rPID|1\r");
}

// A segment of a single item is not even a node until something reaches it: its group holds the
// line in the segment's place. Writing takes the lines as they are and makes no node; the first
// look at the pair makes the segment, which keeps the line as before. A strict read makes the
// nodes at once.
TEST_F(LazyReading, SingleSegmentsStayLinesInTheirGroupUntilReached) {
  const std::string text = kHeader + "EVN|A01\\F\\x|||\rPID|||1~~3^^^^||Doe^John^^^||\r";
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsHL7(text);
  const auto heldLine = [&](int AIndex) {
    const TVKPair* pair = msg.RawPair(AIndex);
    return pair && pair->IsPendingContent() ? AsSegmentLine(pair->GetValue()) : nullptr;
  };
  ASSERT_NE(heldLine(0), nullptr);
  EXPECT_EQ(heldLine(1)->Line(), "EVN|A01\\F\\x|||");
  EXPECT_EQ(heldLine(1)->LineNumber(), 2);
  EXPECT_FALSE(msg.IsNull()); // a line held is content
  const std::size_t created = HL7NodesCreated();
  EXPECT_EQ(msg.GetAsHL7(), text);
  EXPECT_EQ(HL7NodesCreated(), created);
  EXPECT_NE(heldLine(2), nullptr);

  // Reached, the line becomes its segment, still unsplit, then split on a look inside.
  const auto* evn = AsHL7Object(msg.GetValue("EVN"));
  ASSERT_TRUE(IsHL7SegmentValue(evn));
  EXPECT_EQ(heldLine(1), nullptr);
  EXPECT_EQ(static_cast<const TVKHL7Segment*>(evn)->PendingLine(), "EVN|A01\\F\\x|||");
  EXPECT_EQ(evn->GetMessage(), &msg);
  EXPECT_EQ(msg.GetString("EVN-1"), "A01|x");
  EXPECT_EQ(msg.GetString("PID-5-2"), "John");
  EXPECT_EQ(msg.GetAsHL7(), text);

  // With other delimiters the lines held are written from their segments' values.
  TVKHL7Message other("ADT_A01", "22");
  other.SetAsHL7(kHeader + "EVN|A01|||\rPID|||1~~3^^^^||Doe^John^^^||\r");
  other.SetFieldSeparator('#');
  EXPECT_EQ(other.GetAsHL7(),
            "MSH#^~\\&#App####20230101##ADT^A01#1#P#2.2\rEVN#A01\rPID###1~~3##Doe^John\r");

  TVKHL7Message strict("ADT_A01", "22");
  strict.SetReadMode(TVKHL7ReadMode::Strict);
  strict.SetAsHL7(text);
  EXPECT_EQ(AsSegmentLine(strict.RawPair(1)->GetValue()), nullptr);
  EXPECT_EQ(strict.GetString("EVN-1"), "A01|x");
}

// A repeating segment's lines are kept in its list, each in its element's place, until reached:
// the writer takes them as they are, a look at an element (by path, peek, the list's text form,
// taking it out) makes that element's segment, and only that one.
TEST_F(LazyReading, RepeatingSegmentsStayLinesInTheirListUntilReached) {
  const std::string text = kHeader + "EVN|A01\rPID|||1\rNK1|1|Doe^Jane\rNK1|2|Doe^Jim|\r"
                                     "NK1|3|Roe^Ann\rPV1||I\r";
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsHL7(text);
  auto* list = AsArray(msg.GetValue("NK1"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_NE(AsSegmentLine(list->RawItem(i)), nullptr) << i;
  const std::size_t created = HL7NodesCreated();
  EXPECT_EQ(msg.GetAsHL7(), text);
  EXPECT_EQ(HL7NodesCreated(), created);

  EXPECT_EQ(msg.GetString("NK1(2)-2-2"), "Jim");
  EXPECT_TRUE(IsHL7SegmentValue(list->RawItem(1)));
  EXPECT_NE(AsSegmentLine(list->RawItem(0)), nullptr);
  EXPECT_EQ(msg.GetAsHL7(), text);

  // Taken out, an element is its segment, still holding its line.
  std::unique_ptr<TVKValue> taken = list->Delete(2);
  ASSERT_TRUE(IsHL7SegmentValue(taken.get()));
  EXPECT_EQ(static_cast<TVKHL7Segment&>(*taken).PendingLine(), "NK1|3|Roe^Ann");
  EXPECT_EQ(msg.GetAsHL7().find("Roe"), std::string::npos);

  // The list's text form is that of its segments.
  TVKHL7Message split("ADT_A01", "22");
  split.SetAsHL7(text);
  split.SplitSegments();
  auto* other = AsArray(split.GetValue("NK1"));
  ASSERT_NE(other, nullptr);
  TVKHL7Message fresh("ADT_A01", "22");
  fresh.SetAsHL7(text);
  EXPECT_EQ(AsArray(fresh.GetValue("NK1"))->GetAsString(), other->GetAsString());
}

// Findings of content beyond the definitions appear when a segment is split, in any order; the
// list comes out in text order all the same, the end-of-text findings last.
TEST_F(LazyReading, FindingsComeInTextOrderWhicheverSegmentIsSplitFirst) {
  const std::string text = kHeader + "EVN|A01|||||||X\r"
                                     "ZZZ|1\r"
                                     "PID|1||1||Doe^John~Roe^Jane\r"
                                     "NK1|1|Roe^Jane^^^^^^^^^^^^^^Q\r";
  TVKHL7Message inOrder("ADT_A01", "22");
  inOrder.SetAsHL7(text);
  const std::vector<TVKHL7Finding> expected = inOrder.Findings();
  std::vector<std::string> lines;
  for (const TVKHL7Finding& finding : expected) lines.push_back(finding.ToString());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "line 2: EVN: field 8 beyond the definition's 5",
                       "line 3: ZZZ: segment not in the structure, kept where it stands",
                       "line 4: PID: repetitions in field 5, which does not repeat",
                       "line 5: NK1: component 16 in field 2 beyond its type's 6",
                       "line 5: PV1: required segment missing after this line",
                   }));

  TVKHL7Message reversed("ADT_A01", "22");
  reversed.SetAsHL7(text);
  for (const char* path : {"NK1/NKName/FamilyName", "PID/PatientName", "ZZZ/1", "EVN/1"})
    static_cast<void>(reversed.GetString(path));
  ASSERT_EQ(reversed.Findings().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(reversed.Findings()[i].ToString(), expected[i].ToString());
}

// A segment taken out of its message keeps its line and splits after the message is gone, with
// the delimiters it was read with.
TEST_F(LazyReading, ASegmentTakenOutSplitsAfterItsMessageIsGone) {
  std::unique_ptr<TVKValue> taken;
  {
    TVKHL7Message msg("ADT_A01", "22");
    msg.SetAsHL7("MSH#*@!%#App####ADT*A01##P#2.2\rEVN#A01\rPID###1##Doe!T!Smith*John\r");
    TVKPair* pid = msg.GetPair("PID");
    ASSERT_NE(pid, nullptr);
    taken = pid->SetValue(nullptr);
    msg.SetAsHL7(kHeader + "EVN|A01\r"); // a new read, then the message goes
  }
  auto* segment = AsHL7Object(taken.get());
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(segment->GetString("PatientName/FamilyName"), "Doe%Smith");
  EXPECT_EQ(segment->GetString("PatientName/GivenName"), "John");

  // Read whole at once (as a walk or the XML writer reads it), it keeps no text of its line, but
  // still the message its values are bound to.
  std::unique_ptr<TVKValue> whole;
  {
    TVKHL7Message msg("ADT_A01", "22");
    msg.SetAsHL7(kHeader + "EVN|A01\rPID|1||||Doe^John\r");
    whole = msg.GetPair("PID")->SetValue(nullptr);
  }
  auto* pid = static_cast<TVKHL7Segment*>(AsHL7Object(whole.get()));
  ASSERT_TRUE(IsHL7SegmentValue(pid));
  pid->ReadPendingFields();
  EXPECT_EQ(pid->GetString("PatientName/FamilyName"), "Doe");
  EXPECT_EQ(pid->GetString("SetIDPatientID"), "1");
}

// A repetition of a group of segments alone (ORU's OBSERVATION: OBX, NTE*) is held by its list as
// the stretch of lines read until something reaches it; the writer takes the lines, passing over
// a blank line as the read did; reached, the repetition is the group the read would have made.
// A segment out of structure among its lines makes the group at once, to keep the segment in it.
TEST_F(LazyReading, GroupRepetitionsOfSegmentsStayLinesUntilReached) {
  const std::string header = "MSH|^~\\&|Lab||||20230101||ORU^R01|1|P|2.2\r";
  const std::string body = "PID|1||7\rOBR|1||X1\rOBX|1|ST|A||one\rNTE|1||first\r\r"
                           "OBX|2|ST|B||two\rOBX|3|ST|C||three\rNTE|1||a\rNTE|2||b\r";
  TVKHL7Message msg("ORU_R01", "22");
  msg.SetAsHL7(header + body);
  const std::string observations = "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION";
  auto* list = AsArray(msg.GetValue(observations));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_NE(AsGroupLines(list->RawItem(i)), nullptr) << i;
  EXPECT_EQ(AsGroupLines(list->RawItem(0))->Text(), "OBX|1|ST|A||one\rNTE|1||first");
  EXPECT_EQ(AsGroupLines(list->RawItem(0))->FirstLineNumber(), 4);
  const std::size_t created = HL7NodesCreated();
  const std::string unchanged = header + "PID|1||7\rOBR|1||X1\rOBX|1|ST|A||one\rNTE|1||first\r"
                                         "OBX|2|ST|B||two\rOBX|3|ST|C||three\rNTE|1||a\rNTE|2||b\r";
  EXPECT_EQ(msg.GetAsHL7(), unchanged);
  EXPECT_EQ(HL7NodesCreated(), created);

  EXPECT_EQ(msg.GetString(observations + "(3)/OBX/ObservationValue"), "three");
  EXPECT_NE(AsGroupLines(list->RawItem(0)), nullptr); // only the one reached was made
  auto* third = AsHL7Object(list->RawItem(2));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->GetArrayLen("NTE"), 2);
  EXPECT_EQ(third->GetString("NTE(2)-3"), "b");
  EXPECT_EQ(msg.GetString("NTE(1)-3"), "first"); // found by id: the first held group is made
  EXPECT_EQ(msg.GetString("OBX(2)-5"), "two");
  EXPECT_EQ(msg.GetAsHL7(), unchanged);

  // A path by segment id counts the segments of the held groups it passes from their lines: only
  // the group that holds the occurrence asked for is made.
  TVKHL7Message byId("ORU_R01", "22");
  byId.SetAsHL7(header + body);
  auto* byIdList = AsArray(byId.GetValue(observations));
  ASSERT_NE(byIdList, nullptr);
  EXPECT_EQ(byId.GetString("NTE(3)-3"), "b");
  EXPECT_EQ(byId.GetString("OBX(2)-5"), "two");
  EXPECT_EQ(byId.GetString("OBX(4)-5"), "");
  EXPECT_NE(AsGroupLines(byIdList->RawItem(0)), nullptr);
  EXPECT_EQ(AsGroupLines(byIdList->RawItem(1)), nullptr);
  EXPECT_EQ(AsGroupLines(byIdList->RawItem(2)), nullptr);
  EXPECT_EQ(byId.GetAsHL7(), unchanged);

  // The XML of a message whose groups are held is that of one whose groups were all made.
  TVKHL7Message held("ORU_R01", "22"), made("ORU_R01", "22");
  held.SetAsHL7(header + body);
  made.SetAsHL7(header + body);
  made.SplitSegments();
  EXPECT_EQ(held.GetAsXML(), made.GetAsXML());
  EXPECT_EQ(held.Findings().size(), made.Findings().size());
  // A line of a held group keeps its number: content beyond NTE's fields, on line 10.
  TVKHL7Message beyond("ORU_R01", "22");
  beyond.SetAsHL7(header + body.substr(0, body.size() - 1) + "|beyond\r");
  ASSERT_EQ(beyond.Findings().size(), 1u);
  EXPECT_EQ(beyond.Findings()[0].LineNumber, 10);
  EXPECT_EQ(beyond.Findings()[0].Segment, "NTE");

  TVKHL7Message odd("ORU_R01", "22");
  odd.SetAsHL7(header + "PID|1\rOBR|1\rOBX|1|ST|A||one\rZZZ|kept\rNTE|1||after\r");
  auto* oddList = AsArray(odd.GetValue(observations));
  ASSERT_NE(oddList, nullptr);
  auto* group = AsHL7Object(oddList->RawItem(0));
  ASSERT_NE(group, nullptr); // made to keep ZZZ
  EXPECT_EQ(group->GetArrayLen("NTE"), 1);
  EXPECT_EQ(odd.GetAsHL7(), header + "PID|1\rOBR|1\rOBX|1|ST|A||one\rZZZ|kept\rNTE|1||after\r");
}

// A group taken out keeps the lines of its segments; one reached after the message is gone is
// made then, bound to no message, and splits with the delimiters it was read with.
TEST_F(LazyReading, AGroupTakenOutMakesItsSegmentsAfterItsMessageIsGone) {
  std::unique_ptr<TVKValue> taken;
  {
    TVKHL7Message msg("ADT_A01", "22");
    msg.SetAsHL7("MSH#*@!%#App####ADT*A01##P#2.2\rEVN#A01\rPID###1\rPV1##I\rIN1#7#A!T!B\r");
    taken = msg.GetPair("INSURANCE")->SetValue(nullptr);
  }
  auto* groups = AsArray(taken.get());
  ASSERT_NE(groups, nullptr);
  auto* insurance = AsHL7Object(groups->PeekItem(0));
  ASSERT_NE(insurance, nullptr);
  auto* in1 = AsHL7Object(insurance->GetValue("IN1"));
  ASSERT_TRUE(IsHL7SegmentValue(in1));
  EXPECT_EQ(in1->GetMessage(), nullptr);
  EXPECT_EQ(in1->GetString("1"), "7");
  EXPECT_EQ(in1->GetString("2"), "A%B");
}

// Untouched lines go out in runs of what followed each other in the text: a run ends at a line
// end that is not the segment separator, at a blank line and at a segment that was reached.
TEST_F(LazyReading, UntouchedLinesAreWrittenWithCarriageReturnsWhateverTheLineEnds) {
  const std::string written = kHeader + "EVN|A01||\rPID|||1||Doe^John\rPV1||I\r";
  const struct {
    const char* Name;
    std::string Text;
  } cases[] = {
      {"CR", written},
      {"LF", kHeader.substr(0, kHeader.size() - 1) + "\nEVN|A01||\nPID|||1||Doe^John\nPV1||I\n"},
      {"CR LF",
       kHeader.substr(0, kHeader.size() - 1) + "\r\nEVN|A01||\r\nPID|||1||Doe^John\r\nPV1||I"},
      {"blank lines", kHeader + "\rEVN|A01||\r\r\rPID|||1||Doe^John\rPV1||I\r\r"},
  };
  for (const auto& c : cases) {
    TVKHL7Message msg("ADT_A01", "22");
    msg.SetAsHL7(c.Text);
    EXPECT_EQ(msg.GetAsHL7(), written) << c.Name;
    EXPECT_EQ(msg.GetString("PID/PatientName/GivenName"), "John") << c.Name;
    msg.SetString("PID/PatientName/GivenName", "Jane");
    EXPECT_EQ(msg.GetAsHL7(), kHeader + "EVN|A01||\rPID|||1||Doe^Jane\rPV1||I\r") << c.Name;
  }
}

// Segments read with other delimiters than the message writes with are written from their
// values, with the message's delimiters.
TEST_F(LazyReading, ChangedDelimitersRewriteSegmentsNotSplitYet) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetAsHL7(kHeader + "EVN|A01\rPID|||1~2||Doe^John|||\r");
  msg.SetFieldSeparator('#');
  msg.SetComponentSeparator('*');
  const std::string written = msg.GetAsHL7();
  EXPECT_EQ(written, "MSH#*~\\&#App####20230101##ADT*A01#1#P#2.2\rEVN#A01\rPID###1~2##Doe*John\r");
  TVKHL7Message again("ADT_A01", "22");
  again.SetAsHL7(written);
  EXPECT_EQ(again.GetString("PID/PatientName/GivenName"), "John");
}

// Values keep their text escaped for their message: a delimiter changed after the read (or after
// a value was set) re-encodes them, so each stays what it was, whether its segment was split
// before the change or after (or read strictly), and the text written reads back to the same
// values.
TEST_F(LazyReading, ChangedDelimitersKeepEveryValue) {
  const std::string pid = R"(PID|||1~2||Do\S\e*x^Jo!hn\X41\||a\F\b|||)";
  struct Case {
    const char* Name;
    TVKHL7Delimiters Delimiters;
    std::string Written;
  };
  const Case cases[] = {
      {"component",
       {'\r', '|', '*', '~', '&', '\\'},
       R"(MSH|*~\&|App||||20230101||ADT*A01|1|P|2.2)"
       "\rEVN|A01\r"
       R"(PID|||1~2|set\F\\S\!|Do^e\S\x*Jo!hn\X41\||a\F\b)"
       "\r"},
      {"escape",
       {'\r', '|', '^', '~', '&', '!'},
       R"(MSH|^~!&|App||||20230101||ADT^A01|1|P|2.2)"
       "\rEVN|A01\r"
       R"(PID|||1~2|set!F!*!E!|Do!S!e*x^Jo!E!hn!X41!||a!F!b)"
       "\r"},
      {"field",
       {'\r', '#', '^', '~', '&', '\\'},
       R"(MSH#^~\&#App####20230101##ADT^A01#1#P#2.2)"
       "\rEVN#A01\r"
       R"(PID###1~2#set|*!#Do\S\e*x^Jo!hn\X41\##a|b)"
       "\r"},
  };
  const std::pair<const char*, const char*> values[] = {{"PID-5-1", "Do^e*x"},
                                                        {"PID-5-2", "Jo!hnA"},
                                                        {"PID-7-1", "a|b"},
                                                        {"PID/AlternatePatientID", "set|*!"}};
  for (const Case& c : cases) {
    for (const char* read : {"lazy", "split first", "strict"}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + read);
      TVKHL7Message msg("ADT_A01", "22");
      if (read == std::string_view("strict")) msg.SetReadMode(TVKHL7ReadMode::Strict);
      msg.SetAsHL7(kHeader + "EVN|A01\r" + pid + "\r");
      ASSERT_TRUE(msg.UnreadLines().empty());
      if (read == std::string_view("split first")) msg.SplitSegments();
      msg.SetString("PID/AlternatePatientID", "set|*!");
      msg.SetDelimiters(c.Delimiters);
      for (const auto& [path, value] : values) EXPECT_EQ(msg.GetString(path), value) << path;
      // (A strict read stores hexadecimal escapes decoded.)
      std::string written = c.Written;
      for (const char* hex : {R"(\X41\)", "!X41!"})
        if (const std::size_t at = written.find(hex);
            read == std::string_view("strict") && at != std::string::npos)
          written.replace(at, 5, "A");
      EXPECT_EQ(msg.GetAsHL7(), written);
      TVKHL7Message again("ADT_A01", "22");
      again.SetAsHL7(written);
      for (const auto& [path, value] : values) EXPECT_EQ(again.GetString(path), value) << path;
    }
  }
  // A second header among the segments keeps its encoding characters as text.
  TVKHL7Message two("ADT_A01", "22");
  two.SetAsHL7(kHeader + "PID|1\rMSH|^~\\&|Other\r");
  const std::string xml = two.GetAsXML();
  two.SetDelimiters({'\r', '#', '*', '@', '%', '!'});
  two.SetDelimiters(TVKHL7Delimiters());
  EXPECT_EQ(two.GetAsXML(), xml);

  // A truncation character read stays, while it is none of the new delimiters.
  TVKHL7Message truncated("ADT_A01", "22");
  truncated.SetAsHL7("MSH|^~\\&#|App||||20230101||ADT^A01|1|P|2.7\rPID|1\r");
  truncated.SetComponentSeparator('*');
  EXPECT_EQ(truncated.GetAsHL7().substr(0, 11), "MSH|*~\\&#|A");
  truncated.SetComponentSeparator('#');
  EXPECT_EQ(truncated.GetAsHL7().substr(0, 10), "MSH|#~\\&|A");

  // Set before anything is built, a delimiter is kept: the default header is read first.
  TVKHL7Message built("ADT_A01", "22");
  built.SetFieldSeparator('#');
  built.SetString("PID-5-1", "Roe|Doe");
  EXPECT_EQ(built.GetFieldSeparator(), '#');
  const std::string written = built.GetAsHL7();
  EXPECT_EQ(written.substr(0, 9), R"(MSH#^~\&#)");
  EXPECT_NE(written.find("\rPID#####Roe|Doe\r"), std::string::npos) << written;
}

// A constructed message reads its default header on the first look at its tree: as the
// constructor read it before (same tree, findings, mode and limits), without counting as a new
// read for views made before the look.
TEST_F(LazyReading, TheDefaultHeaderIsReadOnTheFirstLook) {
  TVKHL7Message eager("ADT_A01", "22");
  eager.SetAsHL7(eager.GetDefaultHeader());
  const auto FindingTexts = [](const TVKHL7Message& AMsg) {
    std::vector<std::string> texts;
    for (const TVKHL7Finding& finding : AMsg.Findings()) texts.push_back(finding.ToString());
    return texts;
  };

  TVKHL7Message fresh("ADT_A01", "22");
  const uint32_t generation = *fresh.TreeGeneration();
  TVKHL7ReadLimits tight;
  tight.MaxInputBytes = 5; // would refuse the header, had the first look used it
  fresh.SetReadLimits(tight);
  fresh.SetReadMode(TVKHL7ReadMode::Strict);
  EXPECT_EQ(fresh.GetString("MSH/VersionID"), "2.2");
  EXPECT_EQ(*fresh.TreeGeneration(), generation);
  EXPECT_EQ(fresh.GetReadLimits().MaxInputBytes, 5u);
  EXPECT_EQ(fresh.GetReadMode(), TVKHL7ReadMode::Strict);
  EXPECT_EQ(FindingTexts(fresh), FindingTexts(eager));
  EXPECT_FALSE(FindingTexts(fresh).empty()); // EVN and PID are required
  EXPECT_EQ(fresh.GetAsHL7().substr(0, 13), "MSH|^~\\&|||||");

  // Findings and a strict read look first too: they see the header, as they did.
  TVKHL7Message asked("ADT_A01", "22");
  EXPECT_EQ(FindingTexts(asked), FindingTexts(eager));
  TVKHL7Message strict("ADT_A01", "22");
  strict.SetReadMode(TVKHL7ReadMode::Strict);
  strict.SetAsHL7(kHeader + "EVN|A01\r");
  EXPECT_EQ(strict.GetAsHL7(), kHeader + "EVN|A01\r");
}

} // namespace
} // namespace vk
