// Hashing and path lookups of the value model.
#include "value/vkObject.h"
#include "value/vkUtils.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Times StringHash on short names and on 1 MiB of text, CRC32C on 1 MiB of bytes, and path lookups
// in a 50-pair object. Each benchmark builds its input before the timed loop, so only the calls
// under test are measured, and DoNotOptimize keeps the compiler from dropping results nobody
// reads. The totals set after the loop turn the times into bytes or lookups per second. Both
// lookup benchmarks use the object from MakeFiftyPairs.
void BM_StringHashShortNames(benchmark::State& state) {
  const std::vector<std::string> names = {
      "PID", "PatientName", "ORU_R01_PATIENT_RESULT", "ObservationValue", "XPN", "MSH"};
  std::size_t bytes = 0;
  // One iteration hashes all six names: 3 + 11 + 22 + 16 + 3 + 3 = 58 bytes.
  for (const auto& n : names) bytes += n.size();
  for (auto _ : state)
    for (const auto& n : names) benchmark::DoNotOptimize(vk::StringHash(n));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_StringHashShortNames);

void BM_CRC32C_1MiB(benchmark::State& state) {
  std::vector<uint8_t> data(1 << 20);
  // The cast keeps the low 8 bits, giving 7, 138, 13 (269 - 256) and so on; 131 is odd, so all 256
  // byte values occur before the pattern repeats.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 131 + 7);
  for (auto _ : state) benchmark::DoNotOptimize(vk::CRC32C(0, data.data(), data.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_CRC32C_1MiB);

void BM_StringHash_1MiB(benchmark::State& state) {
  std::string text(1 << 20, 'a');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = char('A' + i % 26);
  for (auto _ : state) benchmark::DoNotOptimize(vk::StringHash(text));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_StringHash_1MiB);

// An object of 50 pairs named Field1 ... Field50, the last holding a nested object.
std::unique_ptr<vk::TVKObject> MakeFiftyPairs() {
  auto obj = std::make_unique<vk::TVKObject>();
  // Stops at Field49, so that the nested object becomes the fiftieth pair and number and name
  // agree.
  for (int i = 1; i < 50; ++i) obj->SetString("Field" + std::to_string(i), "value");
  auto nested = std::make_unique<vk::TVKObject>();
  nested->SetString("Component", "x");
  static_cast<void>(obj->SetObject("Field50", std::move(nested))); // a plain object stores it
  return obj;
}

void BM_PathLookupByName(benchmark::State& state) {
  auto obj = MakeFiftyPairs();
  for (auto _ : state) {
    benchmark::DoNotOptimize(obj->GetValue("Field1"));
    // Spelt in another case than the stored Field25, as is FIELD50 below.
    benchmark::DoNotOptimize(obj->GetValue("field25"));
    benchmark::DoNotOptimize(obj->GetValue("FIELD50/Component"));
  }
  // Three lookups per iteration; change the factor along with the calls.
  state.SetItemsProcessed(int64_t(state.iterations()) * 3);
}
BENCHMARK(BM_PathLookupByName);

void BM_PathLookupByPosition(benchmark::State& state) {
  auto obj = MakeFiftyPairs();
  for (auto _ : state) {
    benchmark::DoNotOptimize(obj->GetValue("1"));
    benchmark::DoNotOptimize(obj->GetValue("25"));
    // The counterpart of FIELD50/Component: pair 50, then the first pair inside it.
    benchmark::DoNotOptimize(obj->GetValue("50/1"));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 3);
}
BENCHMARK(BM_PathLookupByPosition);

} // namespace
