// ER7 reading and writing next to a plain split of the same text, and the heap a parsed message
// holds. Inputs: the two messages under bench/data, a batch of 2,000 varied copies of them made
// in memory, ORU^R01 messages of 100 to 100,000 OBX, a 50 MB OBX-5 of base64 text and a 1 MB
// field of one million empty repetitions.
//
// Every benchmark checks what its timed loop produced once the loop is over (the text written
// back equals the input, or values read by path are the known ones) and reports a mismatch
// with SkipWithError, so that a fast wrong answer never shows as a figure.
#include "engine/VKHL7Object.h"
#include "value/vkFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// ---- Heap accounting: every allocation of this program passes through here ------------------

namespace {
std::size_t GLiveBytes = 0;
}

void* operator new(std::size_t size) {
  // The size is kept in front of the block so that delete can subtract it.
  void* block = std::malloc(size + 16);
  if (!block) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  GLiveBytes += size;
  return static_cast<char*>(block) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  void* block = static_cast<char*>(p) - 16;
  GLiveBytes -= *static_cast<std::size_t*>(block);
  std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using vk::TVKHL7Message;

std::string LoadInput(const char* name) {
  std::string text = vk::ReadFileBytes(std::string(VK_BENCH_DATA_DIR) + "/" + name);
  if (text.empty()) std::abort();
  return text;
}

// The shipped libraries of both versions.
void Setup() {
  static bool done = false;
  if (done) return;
  vk::HL7Library().LoadFromFile(std::string(VK_DATA_DIR) + "/VKHL722TRIAL.VKL");
  vk::HL7Library().LoadFromFile(std::string(VK_DATA_DIR) + "/VKHL724TRIAL.VKL");
  done = true;
}

// A message read as a program that does not know what it receives reads it: structure and
// version from MSH-9 and MSH-12, then the full structure-aware tree.
std::unique_ptr<TVKHL7Message> ReadER7(std::string_view text) {
  vk::TVKHL7MessageInfo info;
  vk::ReadMessageInfo(text, info);
  auto msg = vk::NewMessageForHeader(info, vk::DotlessVersion(info.Version));
  msg->SetAsHL7(text);
  return msg;
}

// ---- Inputs -------------------------------------------------------------------------------

// Replaces field AField (1-based, as MSH-AField counts: MSH-1 is the field separator) of the
// first line of AText.
std::string WithHeaderField(std::string AText, int AField, std::string_view AValue) {
  std::size_t start = 3; // the separator that is MSH-1, in front of MSH-2
  for (int f = 2; f < AField; ++f) start = AText.find('|', start + 1);
  const std::size_t end = AText.find('|', start + 1);
  AText.replace(start + 1, end - start - 1, AValue);
  return AText;
}

std::string Replaced(std::string AText, std::string_view AOld, std::string_view ANew) {
  const std::size_t at = AText.find(AOld);
  if (at == std::string::npos) std::abort();
  AText.replace(at, AOld.size(), ANew);
  return AText;
}

// What one message of an input must read back as.
struct TExpected {
  std::string ControlIDPath;
  std::string ControlID;
  std::string FamilyNamePath;
  std::string FamilyName;
};

const char* const kORUFamily = "PATIENT_RESULT/PATIENT/PID/PatientName/FamilyName";
const char* const kADTFamily = "PID/PatientName/FamilyName/Surname";

struct TInput {
  std::string Name;
  std::string Text;
  std::vector<TExpected> Messages; // one per message of Text, in order
};

const char* const kFamilies[] = {"Doe",     "Roe",        "Public", "Sample",
                                 "Example", "Mustermann", "Nobody", "Testperson"};

// 0: the ORU^R01 2.2 sample, 1: the ADT^A01 2.4 sample, 2: a batch of 2,000 messages, the two
// samples in turn with their own control IDs and patient family names.
const TInput& Input(int AIndex) {
  static const std::vector<TInput> inputs = [] {
    const std::string oru = LoadInput("oru_r01_v22.hl7");
    const std::string adt = LoadInput("adt_a01_v24.hl7");
    std::vector<TInput> v;
    v.push_back(
        {"oru_r01_v22.hl7", oru, {{"MSH/MessageControlID", "BG0000042", kORUFamily, "Doe"}}});
    v.push_back(
        {"adt_a01_v24.hl7", adt, {{"MSH/MessageControlID", "MSG00001", kADTFamily, "Doe"}}});
    TInput batch{"batch of 2000", {}, {}};
    for (int i = 0; i < 1000; ++i) {
      const std::string family = kFamilies[i % 8];
      char id[32];
      std::snprintf(id, sizeof id, "BG%07d", i);
      batch.Text += Replaced(WithHeaderField(oru, 10, id), "|Doe^John|", "|" + family + "^John|");
      batch.Messages.push_back({"MSH/MessageControlID", id, kORUFamily, family});
      const std::string family2 = kFamilies[(i + 3) % 8];
      std::snprintf(id, sizeof id, "MSG%08d", i);
      batch.Text += Replaced(WithHeaderField(adt, 10, id), "|Doe^John^Quincy^",
                             "|" + family2 + "^John^Quincy^");
      batch.Messages.push_back({"MSH/MessageControlID", id, kADTFamily, family2});
    }
    v.push_back(std::move(batch));
    return v;
  }();
  return inputs[std::size_t(AIndex)];
}

// An empty string when AMsg holds what AExpected says, else what differs.
std::string Mismatch(TVKHL7Message& AMsg, const TExpected& AExpected) {
  const std::string id = AMsg.GetString(AExpected.ControlIDPath);
  if (id != AExpected.ControlID)
    return "control ID read back as '" + id + "', not " + AExpected.ControlID;
  const std::string family = AMsg.GetString(AExpected.FamilyNamePath);
  if (family != AExpected.FamilyName)
    return "family name read back as '" + family + "', not " + AExpected.FamilyName;
  return {};
}

// ---- The ceiling ---------------------------------------------------------------------------

// Every segment, field, repetition, component and subcomponent found with memchr, no tree
// built. Returns the number of bytes it visited (each piece and its separator), which equals
// the text size plus one.
std::size_t PlainSplit(std::string_view text) {
  std::size_t pieces = 0;
  auto split = [&](std::string_view s, char sep, auto&& inner) {
    std::size_t start = 0;
    while (start <= s.size()) {
      const void* hit = std::memchr(s.data() + start, sep, s.size() - start);
      std::size_t end = hit ? std::size_t(static_cast<const char*>(hit) - s.data()) : s.size();
      inner(s.substr(start, end - start));
      start = end + 1;
    }
  };
  auto leaf = [&](std::string_view s) { pieces += s.size() + 1; };
  auto comp = [&](std::string_view s) { split(s, '&', leaf); };
  auto rep = [&](std::string_view s) { split(s, '^', comp); };
  auto field = [&](std::string_view s) { split(s, '~', rep); };
  auto segment = [&](std::string_view s) { split(s, '|', field); };
  split(text, '\r', segment);
  return pieces;
}

void BM_PlainSplit(benchmark::State& state) {
  const TInput& input = Input(int(state.range(0)));
  std::size_t visited = 0;
  for (auto _ : state) {
    visited = PlainSplit(input.Text);
    benchmark::DoNotOptimize(visited);
  }
  if (visited != input.Text.size() + 1) state.SkipWithError("the split did not visit every byte");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.Text.size()));
  state.SetLabel(input.Name);
}
BENCHMARK(BM_PlainSplit)->Arg(0)->Arg(1)->Arg(2);

// ---- Reading and writing the samples and the batch ----------------------------------------

// Split into messages, each read into its full tree; the last message read is kept for the
// check.
void BM_ER7Read(benchmark::State& state) {
  Setup();
  const TInput& input = Input(int(state.range(0)));
  std::unique_ptr<TVKHL7Message> last;
  std::size_t read = 0;
  for (auto _ : state) {
    read = 0;
    for (std::string_view text : vk::SplitMessages(input.Text)) {
      last = ReadER7(text);
      ++read;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.Text.size()));
  state.SetLabel(input.Name);
  if (read != input.Messages.size()) return state.SkipWithError("not every message was read");
  if (std::string error = Mismatch(*last, input.Messages.back()); !error.empty())
    state.SkipWithError(error.c_str());
}
BENCHMARK(BM_ER7Read)->Arg(0)->Arg(1)->Arg(2);

// Split, read and written back: what a program that passes messages on does with each.
void BM_ER7ReadWrite(benchmark::State& state) {
  Setup();
  const TInput& input = Input(int(state.range(0)));
  std::string out;
  out.reserve(input.Text.size());
  for (auto _ : state) {
    out.clear();
    for (std::string_view text : vk::SplitMessages(input.Text)) out += ReadER7(text)->GetAsHL7();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.Text.size()));
  state.SetLabel(input.Name);
  if (out != input.Text) state.SkipWithError("the text written back differs from the input");
}
BENCHMARK(BM_ER7ReadWrite)->Arg(0)->Arg(1)->Arg(2);

// Writing alone, of a message read once.
void BM_ER7Write(benchmark::State& state) {
  Setup();
  const TInput& input = Input(int(state.range(0)));
  std::unique_ptr<TVKHL7Message> msg = ReadER7(input.Text);
  std::string out;
  for (auto _ : state) {
    out = msg->GetAsHL7();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
  state.SetLabel(input.Name);
  if (out != input.Text) state.SkipWithError("the text written differs from the input");
}
BENCHMARK(BM_ER7Write)->Arg(0)->Arg(1);

void BM_PathRead20(benchmark::State& state) {
  Setup();
  const std::string text = LoadInput("oru_r01_v22.hl7");
  vk::TVKHL7Message msg("ORU_R01", "22");
  msg.SetAsHL7(text);
  const char* paths[] = {
      "MSH/Sendingapplication",
      "MSH/Sendingfacility",
      "MSH/DateTimeofmessage/TimeOfAnEvent",
      "MSH/Messagetype/MessageType",
      "MSH/MessageControlID",
      "PATIENT_RESULT/PATIENT/PID/PatientName/FamilyName",
      "PATIENT_RESULT/PATIENT/PID/PatientName/GivenName",
      "PATIENT_RESULT/PATIENT/PID/Sex",
      "PATIENT_RESULT/ORDER_OBSERVATION/OBR/UniversalServiceID/Text",
      "PATIENT_RESULT/ORDER_OBSERVATION/NTE/SetIDNotesAndComments",
      "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(1)/OBX/ObservationValue",
      "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(1)/OBX/ReferencesRange",
      "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(2)/OBX/ObservationIdentifier/Text",
      "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(5)/OBX/ObservationValue",
      "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(8)/OBX/Units/Identifier",
      "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(10)/OBX/ObservationValue",
      "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(15)/OBX/Observationresultstatus",
      "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(20)/OBX/ObservationValue",
      "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(21)/OBX/ObservationValue",
      "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(21)/OBX/SetIDObservationalSimple",
  };
  // What the sample holds at those paths, in order.
  const char* expected[] = {"ABL800 FLEX",
                            "ICU BLOOD GAS LAB",
                            "20240315143012",
                            "ORU",
                            "BG0000042",
                            "Doe",
                            "John",
                            "M",
                            "Blood gas panel",
                            "1",
                            "7.600",
                            "7.350-7.450",
                            "pO2",
                            "2.4",
                            "mmol/L",
                            "1.18",
                            "F",
                            "288.4",
                            "37.0",
                            "21"};
  std::size_t total = 0;
  for (auto _ : state) {
    total = 0;
    for (const char* path : paths) total += msg.GetString(path).size();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 20);
  for (std::size_t i = 0; i < std::size(paths); ++i)
    if (msg.GetString(paths[i]) != expected[i])
      return state.SkipWithError(
          (std::string(paths[i]) + " read back as '" + msg.GetString(paths[i]) + "'").c_str());
  std::size_t expected_total = 0;
  for (const char* value : expected) expected_total += std::strlen(value);
  if (total != expected_total) state.SkipWithError("the timed reads returned other values");
}
BENCHMARK(BM_PathRead20);

// ---- Heap held by a parsed message ---------------------------------------------------------

void ReportHeap(benchmark::State& state, std::size_t AHeld, std::size_t ATextBytes) {
  state.counters["heap_bytes"] = double(AHeld);
  state.counters["text_bytes"] = double(ATextBytes);
  state.counters["heap_per_text_byte"] = double(AHeld) / double(ATextBytes);
}

// Heap bytes the parsed messages of an input hold (all of them kept, for the batch), against
// the text size (reported as counters).
void BM_HeapHeldByParsedMessage(benchmark::State& state) {
  Setup();
  const TInput& input = Input(int(state.range(0)));
  std::size_t held = 0;
  std::vector<std::unique_ptr<TVKHL7Message>> kept;
  for (auto _ : state) {
    kept.clear();
    kept.reserve(input.Messages.size());
    vk::TVKArena::ReleaseKeptChunks(); // so that every chunk the read takes is counted
    const std::size_t before = GLiveBytes;
    for (std::string_view text : vk::SplitMessages(input.Text)) kept.push_back(ReadER7(text));
    held = GLiveBytes - before;
  }
  ReportHeap(state, held, input.Text.size());
  state.SetLabel(input.Name);
  if (kept.size() != input.Messages.size())
    return state.SkipWithError("not every message was read");
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (std::string error = Mismatch(*kept[i], input.Messages[i]); !error.empty())
      return state.SkipWithError(error.c_str());
}
BENCHMARK(BM_HeapHeldByParsedMessage)->Arg(0)->Arg(1)->Arg(2)->Iterations(5);

// The ADT^A01 2.4 sample with PV1-7 (Attending Doctor, repeating) made of one million
// repetition separators and nothing else: a 1 MB text that is nearly all "~". The reader keeps
// one empty repetition per separator (the empty piece after the last one is not kept).
constexpr int kEmptyRepetitions = 1'000'000;
const std::string& EmptyRepetitionsText() {
  static const std::string text = [] {
    const std::string adt = LoadInput("adt_a01_v24.hl7");
    return Replaced(adt, "|004777^Attend^Aaron^A^^Dr^MD^^^^^^L|004778",
                    "|" + std::string(kEmptyRepetitions, '~') + "|004778");
  }();
  return text;
}

void BM_HeapHeldByEmptyRepetitions(benchmark::State& state) {
  Setup();
  const std::string& text = EmptyRepetitionsText();
  // The default limits refuse this text (10,000 repetitions of a field, 800,000 elements of a
  // read): raised here so that the cost of reading it shows. The read counts the pieces of the
  // field's text, the empty one after the last separator too.
  vk::TVKHL7ReadLimits limits;
  limits.MaxRepetitions = kEmptyRepetitions + 1;
  limits.MaxElements = std::numeric_limits<std::size_t>::max();
  std::size_t held = 0;
  std::unique_ptr<TVKHL7Message> msg;
  for (auto _ : state) {
    msg.reset();
    vk::TVKArena::ReleaseKeptChunks(); // so that every chunk the read takes is counted
    const std::size_t before = GLiveBytes;
    try {
      msg = std::make_unique<TVKHL7Message>("ADT_A01", "24");
      msg->SetReadLimits(limits);
      msg->SetAsHL7(text);
    } catch (const std::exception& e) {
      return state.SkipWithError((std::string("read refused: ") + e.what()).c_str());
    }
    held = GLiveBytes - before;
  }
  ReportHeap(state, held, text.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  const int read = msg->GetArrayLen("PV1/AttendingDoctor");
  if (read != kEmptyRepetitions)
    return state.SkipWithError(("PV1-7 read as " + std::to_string(read) + " repetitions").c_str());
  if (msg->GetString("PV1/ReferringDoctor/IDNumber") != "004778")
    state.SkipWithError("PV1-8 after the repetitions did not read back");
}
BENCHMARK(BM_HeapHeldByEmptyRepetitions)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- One ORU^R01 2.2 message of many OBX ---------------------------------------------------

const char* const kPanel[][5] = {
    {"pH", "7.600", "", "7.350-7.450", "H"},    {"pO2", "95.2", "mmHg", "83.0-108.0", "N"},
    {"pCO2", "24.1", "mmHg", "35.0-48.0", "L"}, {"HCO3", "23.7", "mmol/L", "21.0-28.0", "N"},
    {"BE", "2.4", "mmol/L", "-2.0-3.0", "N"},   {"sO2", "97.8", "%", "95.0-99.0", "N"},
    {"ctHb", "13.9", "g/dL", "12.0-17.5", "N"}, {"Na+", "139", "mmol/L", "136-146", "N"},
};

// The header segments of the sample's ORU^R01 (MSH-3 and MSH-11 without components, which
// the 2.2 definitions do not have).
std::string ORUHeader() {
  return "MSH|^~\\&|ABL800 FLEX|ICU BLOOD GAS LAB|LIS|CITY HOSPITAL|20240315143012||ORU^R01|"
         "BG0000042|P|2.2\r"
         "PID|1|0012345678|||Doe^John|||M\r"
         "OBR|1||BG240315-0042|BG^Blood gas panel|||202403151430||||||||BLDA^^arterial syringe\r";
}

// OBX-5 of OBX number AIndex: the panel's value with the number appended, so that each differs.
std::string OBXValue(long AIndex) {
  return std::string(kPanel[(AIndex - 1) % 8][1]) + "." + std::to_string(AIndex);
}

std::string ORUWithOBX(long ACount) {
  std::string t = ORUHeader();
  for (long i = 1; i <= ACount; ++i) {
    const auto& p = kPanel[(i - 1) % 8];
    t += "OBX|" + std::to_string(i) + "|ST|^" + p[0] + "||" + OBXValue(i) + "|" + p[2] + "|" +
         p[3] + "|" + p[4] + "|||F\r";
  }
  return t;
}

// Limits for the large messages: 100,000 OBX are more lines than the default 100,000 segments
// and more nodes than the default 800,000 elements of one read.
vk::TVKHL7ReadLimits LargeMessageLimits() {
  vk::TVKHL7ReadLimits limits;
  limits.MaxSegments = 1'000'000;
  limits.MaxElements = std::numeric_limits<std::size_t>::max();
  return limits;
}

std::unique_ptr<TVKHL7Message> ReadLargeORU(std::string_view AText) {
  auto msg = std::make_unique<TVKHL7Message>("ORU_R01", "22");
  msg->SetReadLimits(LargeMessageLimits());
  msg->SetAsHL7(AText);
  return msg;
}

// Items processed are OBX segments, so that the time per OBX shows.
void BM_ORUManyOBXRead(benchmark::State& state) {
  Setup();
  const long count = long(state.range(0));
  const std::string text = ORUWithOBX(count);
  std::unique_ptr<TVKHL7Message> msg;
  std::size_t held = 0;
  for (auto _ : state) {
    msg.reset(); // its chunks are kept for the next read on this thread
    msg = ReadLargeORU(text);
  }
  // The heap one read takes, chunks kept from the reads before given back first.
  msg.reset();
  vk::TVKArena::ReleaseKeptChunks();
  const std::size_t before = GLiveBytes;
  msg = ReadLargeORU(text);
  held = GLiveBytes - before;
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  ReportHeap(state, held, text.size());
  const std::string observations = "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION";
  if (msg->GetArrayLen(observations) != count)
    return state.SkipWithError("not every OBX was placed");
  const std::string last = observations + "(" + std::to_string(count) + ")/OBX/ObservationValue";
  if (msg->GetString(last) != OBXValue(count))
    state.SkipWithError("the last OBX-5 read back wrong");
}
BENCHMARK(BM_ORUManyOBXRead)
    ->Arg(100)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->MinTime(0.5)
    ->Unit(benchmark::kMicrosecond);

void BM_ORUManyOBXReadWrite(benchmark::State& state) {
  Setup();
  const long count = long(state.range(0));
  const std::string text = ORUWithOBX(count);
  std::string out;
  for (auto _ : state) out = ReadLargeORU(text)->GetAsHL7();
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  if (out != text) state.SkipWithError("the text written back differs from the input");
}
BENCHMARK(BM_ORUManyOBXReadWrite)
    ->Arg(100)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->MinTime(0.5)
    ->Unit(benchmark::kMicrosecond);

// ---- A 50 MB base64 OBX-5 ------------------------------------------------------------------

constexpr std::size_t kBase64Bytes = std::size_t(50) << 20;

// One OBX of encapsulated data whose fifth component is 50 MB of base64 text (pseudo-random,
// the same on every run).
const std::string& Base64Text() {
  static const std::string text = [] {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string data(kBase64Bytes, 'A');
    std::uint32_t state = 12345;
    for (char& c : data) {
      state = state * 1664525u + 1013904223u;
      c = alphabet[state >> 26];
    }
    data[kBase64Bytes - 1] = '=';
    return ORUHeader() + "OBX|1|ED|PDF^Report||^AP^PDF^Base64^" + data + "||||||F\r";
  }();
  return text;
}

void BM_ER7Base64ReadWrite(benchmark::State& state) {
  Setup();
  const std::string& text = Base64Text();
  std::string out;
  std::size_t held = 0;
  for (auto _ : state) {
    const std::size_t before = GLiveBytes;
    std::unique_ptr<TVKHL7Message> msg = ReadER7(text);
    held = GLiveBytes - before; // the text it keeps: its few segments take kept chunks
    out = msg->GetAsHL7();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  ReportHeap(state, held, text.size());
  if (out != text) state.SkipWithError("the text written back differs from the input");
}
BENCHMARK(BM_ER7Base64ReadWrite)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
