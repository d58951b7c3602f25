// Messages per second over MLLP on loopback: send, wait for the acknowledgement, next. Our
// client to our server (the library's, in this process) through one connection and through 16,
// beside the npm pair simple-hl7 server and client (bench/npm_mllp_pair.js, run by node) on the
// same message in the same run. Every answer is checked to acknowledge its message. At the end
// the ratios of ours to the npm pair are printed.
#include "engine/VKHL7Ack.h"
#include "net/VKMLLPClient.h"
#include "net/VKMLLPServer.h"
#include "value/vkFiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kMessageFile = VK_BENCH_DATA_DIR "/adt_a01_v24.hl7";

std::string Message() {
  std::string text = vk::ReadFileBytes(kMessageFile);
  for (char& c : text)
    if (c == '\n') c = '\r';
  while (!text.empty() && text.back() == '\r') text.pop_back();
  return text + '\r';
}

// One server for every benchmark of ours, answering each message with its acknowledgement;
// stopped when the program ends.
vk::TVKMLLPServer& Server() {
  static const std::unique_ptr<vk::TVKMLLPServer> server = [] {
    vk::TVKMLLPServerOptions options;
    options.Threads = 2;
    auto s = std::make_unique<vk::TVKMLLPServer>(options, [](const vk::TVKMLLPReceived& received) {
      return vk::BuildAck(received.Message, {});
    });
    s->Start();
    return s;
  }();
  return *server;
}

// Ours: each benchmark thread is one connection.
void BM_MLLPOurs(benchmark::State& state) {
  const std::string message = Message();
  vk::TVKMLLPClient client;
  client.Connect("127.0.0.1", std::to_string(Server().Port()));
  vk::TVKHL7MessageInfo info;
  vk::ReadMessageInfo(message, info);
  std::size_t wrong = 0;
  for (auto _ : state) {
    const std::string answer = client.Send(message);
    const vk::TVKHL7Ack ack = vk::ReadAck(answer);
    if (!ack.Accepted() || ack.ControlID != info.MessageControlID) ++wrong;
  }
  if (wrong > 0) state.SkipWithError("an answer did not acknowledge its message");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MLLPOurs)->Threads(1)->Threads(16)->UseRealTime();

// The npm pair: node runs COUNT messages over the connections; the time is what it measured.
void NpmPair(benchmark::State& state, int AConnections) {
  const fs::path prefix = VK_BENCH_NPM_DIR;
  const fs::path modules = prefix / "node_modules";
  if (!fs::exists(modules / "simple-hl7" / "package.json")) {
    const std::string install = "npm install --prefix '" + prefix.string() +
                                "' simple-hl7@3.3.0 --no-audit --no-fund >/dev/null 2>&1";
    if (std::system(install.c_str()) != 0) {
      state.SkipWithError("simple-hl7 could not be installed with npm: is the registry reachable?");
      return;
    }
  }
  const int count = 2000;
  std::int64_t messages = 0;
  for (auto _ : state) {
    const std::string command = "node '" VK_BENCH_SOURCE_DIR "/npm_mllp_pair.js' '" +
                                modules.string() + "' '" + kMessageFile + "' " +
                                std::to_string(count) + " " + std::to_string(AConnections);
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (!pipe || ::pclose(pipe) != 0) {
      state.SkipWithError(("node failed: " + out).c_str());
      return;
    }
    long sent = 0, acknowledged = 0;
    double seconds = 0;
    if (std::sscanf(out.c_str(), "{\"messages\":%ld,\"acknowledged\":%ld,\"seconds\":%lf", &sent,
                    &acknowledged, &seconds) != 3 ||
        sent != acknowledged || sent == 0) {
      state.SkipWithError(("an answer did not acknowledge its message: " + out).c_str());
      return;
    }
    state.SetIterationTime(seconds);
    messages += sent;
  }
  state.SetItemsProcessed(messages);
}
void BM_MLLPNpmPair(benchmark::State& state) { NpmPair(state, static_cast<int>(state.range(0))); }
BENCHMARK(BM_MLLPNpmPair)->Arg(1)->Arg(16)->UseManualTime()->Iterations(3);

// Keeps the message rates of the run to print the ratios at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> Rates;
  void ReportRuns(const std::vector<Run>& ARuns) override {
    ConsoleReporter::ReportRuns(ARuns);
    for (const Run& run : ARuns) {
      const auto rate = run.counters.find("items_per_second");
      if (!run.error_occurred && rate != run.counters.end())
        Rates[run.benchmark_name()] = rate->second.value;
    }
  }
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const std::string& AOurs, const std::string& ANpm, const char* AWhat) {
    const auto ours = reporter.Rates.find(AOurs);
    const auto npm = reporter.Rates.find(ANpm);
    if (ours == reporter.Rates.end() || npm == reporter.Rates.end()) return;
    std::printf("%s: ours %.0f messages/s, npm pair %.0f messages/s, ratio %.1f\n", AWhat,
                ours->second, npm->second, ours->second / npm->second);
  };
  ratio("BM_MLLPOurs/real_time/threads:1", "BM_MLLPNpmPair/1/iterations:3/manual_time",
        "one connection");
  ratio("BM_MLLPOurs/real_time/threads:16", "BM_MLLPNpmPair/16/iterations:3/manual_time",
        "16 connections");
  benchmark::Shutdown();
}
