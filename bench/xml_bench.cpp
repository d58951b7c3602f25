// HL7 XML reading and writing of the two samples, next to pugixml parsing the same XML text
// alone, so that the cost of the layers above the parser shows. The messages are read with the
// shipped 2.2 and 2.4 libraries, as the ER7 benchmarks read them.
//
// Every benchmark checks what its timed loop produced once the loop is over and reports a
// mismatch with SkipWithError.
#include "engine/VKHL7Object.h"
#include "value/vkFiles.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using vk::TVKHL7Message;

struct TSample {
  const char* File;
  const char* Structure;
  const char* Version;
  const char* FamilyNamePath;
  std::string Xml; // the sample written as XML once, outside every timing
};

// The options the library's XML layer parses with (engine/VKXMLDocument.cpp).
constexpr unsigned kPugiOptions =
    pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;

// 0: the ORU^R01 2.2 sample, 1: the ADT^A01 2.4 sample.
TSample& Sample(int AIndex) {
  static TSample samples[] = {
      {"oru_r01_v22.hl7", "ORU_R01", "22", "PATIENT_RESULT/PATIENT/PID/PatientName/FamilyName", {}},
      {"adt_a01_v24.hl7", "ADT_A01", "24", "PID/PatientName/FamilyName/Surname", {}},
  };
  static const bool ready = [] {
    vk::HL7Library().LoadFromFile(std::string(VK_DATA_DIR) + "/VKHL722TRIAL.VKL");
    vk::HL7Library().LoadFromFile(std::string(VK_DATA_DIR) + "/VKHL724TRIAL.VKL");
    for (TSample& sample : samples) {
      const std::string er7 = vk::ReadFileBytes(std::string(VK_BENCH_DATA_DIR) + "/" + sample.File);
      if (er7.empty()) std::abort();
      TVKHL7Message msg(sample.Structure, sample.Version);
      msg.SetAsHL7(er7);
      sample.Xml = msg.GetAsXML();
    }
    return true;
  }();
  (void)ready;
  return samples[AIndex];
}

void BM_PugixmlParseOnly(benchmark::State& state) {
  const TSample& sample = Sample(int(state.range(0)));
  pugi::xml_document document;
  bool parsed = false;
  for (auto _ : state) {
    document.reset();
    parsed = bool(document.load_buffer(sample.Xml.data(), sample.Xml.size(), kPugiOptions,
                                       pugi::encoding_utf8));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.Xml.size()));
  state.SetLabel(sample.File);
  if (!parsed || std::string(document.document_element().name()) != sample.Structure)
    state.SkipWithError("pugixml did not parse the message's root element");
}
BENCHMARK(BM_PugixmlParseOnly)->Arg(0)->Arg(1);

// A new message of the sample's structure and the XML read into it; the last one is checked.
void BM_XMLRead(benchmark::State& state) {
  const TSample& sample = Sample(int(state.range(0)));
  std::unique_ptr<TVKHL7Message> msg;
  for (auto _ : state) {
    msg = std::make_unique<TVKHL7Message>(sample.Structure, sample.Version);
    msg->SetAsXML(sample.Xml);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.Xml.size()));
  state.SetLabel(sample.File);
  if (msg->GetString(sample.FamilyNamePath) != "Doe")
    return state.SkipWithError("the family name read back wrong");
  if (msg->GetAsXML() != sample.Xml) state.SkipWithError("the message read writes other XML");
}
BENCHMARK(BM_XMLRead)->Arg(0)->Arg(1);

void BM_XMLWrite(benchmark::State& state) {
  const TSample& sample = Sample(int(state.range(0)));
  TVKHL7Message msg(sample.Structure, sample.Version);
  msg.SetAsXML(sample.Xml);
  std::string out;
  for (auto _ : state) {
    out = msg.GetAsXML();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sample.Xml.size()));
  state.SetLabel(sample.File);
  if (out != sample.Xml) state.SkipWithError("the XML written differs from the XML read");
}
BENCHMARK(BM_XMLWrite)->Arg(0)->Arg(1);

} // namespace
