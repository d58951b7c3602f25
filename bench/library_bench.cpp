// Loading the full HL7 2.4 definition library into an empty registry.
#include "engine/VKHL7Definition.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

void BM_LoadLibraryV24(benchmark::State& state) {
  std::ifstream in(std::string(VK_DATA_DIR) + "/VKHL724TRIAL.VKL", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

} // namespace
