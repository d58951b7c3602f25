// ER7 reading and writing next to a plain split of the same text, and the heap a parsed message
// holds. Inputs: the two messages under bench/data.
#include "engine/VKHL7Object.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <string_view>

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

std::string LoadInput(const char* name) {
  std::ifstream in(std::string(VK_BENCH_DATA_DIR) + "/" + name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) std::abort();
  return text;
}

struct TInput {
  const char* File;
  const char* Structure;
  const char* Version;
};
const TInput kInputs[] = {{"oru_r01_v22.hl7", "ORU_R01", "22"},
                          {"adt_a01_v24.hl7", "ADT_A01", "24"}};

// The shipped libraries of both versions.
void Setup() {
  static bool done = false;
  if (done) return;
  vk::HL7Library().LoadFromFile(std::string(VK_DATA_DIR) + "/VKHL722TRIAL.VKL");
  vk::HL7Library().LoadFromFile(std::string(VK_DATA_DIR) + "/VKHL724TRIAL.VKL");
  done = true;
}

// The ceiling: every segment, field, repetition, component and subcomponent found with memchr,
// no tree built.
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
  const std::string text = LoadInput(kInputs[state.range(0)].File);
  for (auto _ : state) benchmark::DoNotOptimize(PlainSplit(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.SetLabel(kInputs[state.range(0)].File);
}
BENCHMARK(BM_PlainSplit)->Arg(0)->Arg(1);

void BM_ER7Read(benchmark::State& state) {
  Setup();
  const TInput& input = kInputs[state.range(0)];
  const std::string text = LoadInput(input.File);
  for (auto _ : state) {
    vk::TVKHL7Message msg(input.Structure, input.Version);
    msg.SetAsHL7(text);
    benchmark::DoNotOptimize(msg.Count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.SetLabel(input.File);
}
BENCHMARK(BM_ER7Read)->Arg(0)->Arg(1);

void BM_ER7Write(benchmark::State& state) {
  Setup();
  const TInput& input = kInputs[state.range(0)];
  const std::string text = LoadInput(input.File);
  vk::TVKHL7Message msg(input.Structure, input.Version);
  msg.SetAsHL7(text);
  std::size_t written = msg.GetAsHL7().size();
  for (auto _ : state) benchmark::DoNotOptimize(msg.GetAsHL7());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(written));
  state.SetLabel(input.File);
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
  for (auto _ : state)
    for (const char* path : paths) benchmark::DoNotOptimize(msg.GetString(path));
  state.SetItemsProcessed(int64_t(state.iterations()) * 20);
}
BENCHMARK(BM_PathRead20);

// Heap bytes a parsed message holds, against its text size (reported as counters).
void BM_HeapHeldByParsedMessage(benchmark::State& state) {
  Setup();
  const TInput& input = kInputs[state.range(0)];
  const std::string text = LoadInput(input.File);
  std::size_t held = 0;
  for (auto _ : state) {
    std::size_t before = GLiveBytes;
    auto msg = std::make_unique<vk::TVKHL7Message>(input.Structure, input.Version);
    msg->SetAsHL7(text);
    held = GLiveBytes - before;
    benchmark::DoNotOptimize(msg.get());
  }
  state.counters["heap_bytes"] = double(held);
  state.counters["text_bytes"] = double(text.size());
  state.counters["heap_per_text_byte"] = double(held) / double(text.size());
  state.SetLabel(input.File);
}
BENCHMARK(BM_HeapHeldByParsedMessage)->Arg(0)->Arg(1)->Iterations(20);

} // namespace
