// The message check next to the read it follows: the batch of 2,000 messages made from the two
// samples of bench/data (each with its own control ID), read and split into the full tree, then
// checked with Validate at the standard level. Validating should cost no more than reading.
//
// Each benchmark checks, after its timed loop, that every message gave the findings of its
// sample: 6 warnings for the ADT^A01 2.4 (codes outside HL7 tables 0131, 0023 and 0203, two
// values longer than their item), 2 warnings and an error (PID-3 empty) for the ORU^R01 2.2.
#include "engine/VKHL7Object.h"
#include "engine/VKHL7Read.h"
#include "engine/VKHL7Validate.h"
#include "value/vkFiles.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using vk::TVKHL7Message;

std::string LoadInput(const char* AName) {
  return vk::ReadFileBytes(std::string(VK_BENCH_DATA_DIR) + "/" + AName);
}

struct TSample {
  std::string Text;
  std::size_t Findings, Errors;
};

// 2,000 messages, the two samples in turn, MSH-10 numbered.
const std::vector<std::string>& Batch() {
  static const std::vector<std::string> batch = [] {
    vk::SetDataFolder(VK_DATA_DIR);
    vk::LoadShippedLibrary("2.2");
    vk::LoadShippedLibrary("2.4");
    const std::string samples[] = {LoadInput("adt_a01_v24.hl7"), LoadInput("oru_r01_v22.hl7")};
    std::vector<std::string> out;
    for (int i = 0; i < 2000; ++i) {
      std::string text = samples[i % 2];
      // MSH-10 is the tenth field: after the ninth field separator.
      std::size_t at = 0;
      for (int f = 0; f < 9; ++f) at = text.find('|', at) + 1;
      text.replace(at, text.find('|', at) - at, "BATCH" + std::to_string(i));
      out.push_back(std::move(text));
    }
    return out;
  }();
  return batch;
}

std::unique_ptr<TVKHL7Message> ReadER7(std::string_view AText) {
  vk::TVKHL7MessageInfo info;
  vk::ReadMessageInfo(AText, info);
  auto msg = vk::NewMessageForHeader(info, vk::DotlessVersion(info.Version));
  msg->SetAsHL7(AText);
  return msg;
}

// Whether the findings are those of the sample the message was made from.
bool AsExpected(std::size_t AIndex, const std::vector<vk::TVKHL7CheckFinding>& AFindings) {
  std::size_t errors = 0;
  for (const auto& finding : AFindings) errors += finding.Severity == vk::TVKHL7Severity::Error;
  return AIndex % 2 == 0 ? AFindings.size() == 6 && errors == 0
                         : AFindings.size() == 3 && errors == 1;
}

void SetBytes(benchmark::State& AState, const std::vector<std::string>& ABatch) {
  std::size_t bytes = 0;
  for (const std::string& text : ABatch) bytes += text.size();
  AState.SetBytesProcessed(int64_t(AState.iterations() * bytes));
  AState.SetItemsProcessed(int64_t(AState.iterations() * ABatch.size()));
}

// The read alone, as the baseline: every segment split into its values (a read keeps each as
// its line until something looks inside it).
void BM_BatchRead(benchmark::State& AState) {
  const auto& batch = Batch();
  std::string lastControlID;
  for (auto _ : AState) {
    for (const std::string& text : batch) {
      auto msg = ReadER7(text);
      msg->SplitSegments();
      benchmark::DoNotOptimize(msg.get());
      lastControlID = msg->GetString("MSH-10");
    }
  }
  if (lastControlID != "BATCH1999") AState.SkipWithError("the last message read wrongly");
  SetBytes(AState, batch);
}
BENCHMARK(BM_BatchRead)->Unit(benchmark::kMillisecond);

// The check alone, on the messages read once.
void BM_BatchValidate(benchmark::State& AState) {
  const auto& batch = Batch();
  std::vector<std::unique_ptr<TVKHL7Message>> messages;
  for (const std::string& text : batch) {
    messages.push_back(ReadER7(text));
    messages.back()->SplitSegments(); // the check alone: the values are built before
  }
  bool ok = true;
  for (auto _ : AState) {
    for (std::size_t i = 0; i < messages.size(); ++i) {
      const auto findings = vk::Validate(*messages[i]);
      ok = ok && AsExpected(i, findings);
    }
  }
  if (!ok) AState.SkipWithError("findings other than the samples'");
  SetBytes(AState, batch);
}
BENCHMARK(BM_BatchValidate)->Unit(benchmark::kMillisecond);

// What a receiver does: read, then check.
void BM_BatchReadValidate(benchmark::State& AState) {
  const auto& batch = Batch();
  bool ok = true;
  for (auto _ : AState) {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      auto msg = ReadER7(batch[i]);
      ok = ok && AsExpected(i, vk::Validate(*msg));
    }
  }
  if (!ok) AState.SkipWithError("findings other than the samples'");
  SetBytes(AState, batch);
}
BENCHMARK(BM_BatchReadValidate)->Unit(benchmark::kMillisecond);

} // namespace
