// HL7 XML writing and reading of the ORU^R01 sample, next to pugixml parsing the same XML text
// alone, so that the cost of the layers above the parser shows.
#include "engine/VKHL7Object.h"
#include "tests/engine/test_definitions.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

struct TSample {
  std::string Xml;
  TSample() {
    vk::test::RegisterV22Definitions();
    std::ifstream in(std::string(VK_BENCH_DATA_DIR) + "/oru_r01_v22.hl7", std::ios::binary);
    const std::string er7((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (er7.empty()) std::abort();
    vk::TVKHL7Message msg("ORU_R01", "22");
    msg.SetAsHL7(er7);
    Xml = msg.GetAsXML();
  }
};
const TSample& Sample() {
  static const TSample sample;
  return sample;
}

void BM_PugixmlParseOnly(benchmark::State& state) {
  const std::string& xml = Sample().Xml;
  for (auto _ : state) {
    pugi::xml_document document;
    benchmark::DoNotOptimize(document.load_buffer(xml.data(), xml.size()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_PugixmlParseOnly);

void BM_XMLRead(benchmark::State& state) {
  const std::string& xml = Sample().Xml;
  for (auto _ : state) {
    vk::TVKHL7Message msg("ORU_R01", "22");
    msg.SetAsXML(xml);
    benchmark::DoNotOptimize(msg.Count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_XMLRead);

void BM_XMLWrite(benchmark::State& state) {
  const std::string& xml = Sample().Xml;
  vk::TVKHL7Message msg("ORU_R01", "22");
  msg.SetAsXML(xml);
  for (auto _ : state) benchmark::DoNotOptimize(msg.GetAsXML());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}
BENCHMARK(BM_XMLWrite);

} // namespace
