// Loading definition libraries: the shipped HL7 2.4 library, and synthetic libraries of growing
// size, whose times show how loading grows with the number of definitions.
#include "engine/VKHL7Definition.h"
#include "engine/VKHL7LibraryFile.h"
#include "value/vkFiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace {

void BM_LoadLibraryV24(benchmark::State& state) {
  const std::string bytes = vk::ReadFileBytes(std::string(VK_DATA_DIR) + "/VKHL724TRIAL.VKL");
  int definitions = 0;
  for (auto _ : state) {
    vk::TVKHL7LibraryHelper registry;
    std::istringstream stream(bytes);
    registry.LoadFromStream(stream);
    definitions = registry.DefinitionList().Count();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * definitions); // definitions per second
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
  state.counters["definitions"] = definitions;
}
BENCHMARK(BM_LoadLibraryV24)->Unit(benchmark::kMillisecond);

// A library of ACount segments "S0", "S1", ... of one version, each with two fields.
std::string SyntheticLibrary(int ACount) {
  std::vector<vk::TVKHL7LibraryDefinition> definitions;
  definitions.reserve(std::size_t(ACount));
  for (int i = 0; i < ACount; ++i)
    definitions.push_back(
        {"S" + std::to_string(i), "2.4", 'S', {{"Id", "ST", 0, 1}, {"Names", "XPN", 0, -1}}});
  return vk::WriteLibrary(definitions);
}

// Time per load (without releasing the registry) against the number of definitions; the fitted
// complexity is reported last. The first load is checked: every definition filed, the last one with
// its items.
void BM_LoadSyntheticLibrary(benchmark::State& state) {
  const int count = int(state.range(0));
  const std::string bytes = SyntheticLibrary(count);
  {
    vk::TVKHL7LibraryHelper registry;
    std::istringstream stream(bytes);
    registry.LoadFromStream(stream);
    vk::TVKHL7Definition* last = registry.GetType("S" + std::to_string(count - 1), "24", "");
    if (registry.DefinitionList().Count() != count || !last || last->ItemInfos().size() != 2) {
      std::fprintf(stderr, "synthetic library of %d definitions loaded wrongly\n", count);
      std::abort();
    }
  }
  for (auto _ : state) {
    auto registry = std::make_unique<vk::TVKHL7LibraryHelper>();
    std::istringstream stream(bytes);
    registry->LoadFromStream(stream);
    benchmark::DoNotOptimize(registry->DefinitionList().Count());
    state.PauseTiming(); // releasing the registry is not part of loading
    registry.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
  state.SetComplexityN(count);
}
BENCHMARK(BM_LoadSyntheticLibrary)
    ->RangeMultiplier(4)
    ->Range(1 << 11, 1 << 17)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

} // namespace
