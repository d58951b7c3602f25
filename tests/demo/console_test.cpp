// The demonstration program in its console mode, run as a user runs it from a folder.
#include "value/vkFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct TRun {
  int Code = -1;
  std::string Out, Err;
};

std::string ReadFile(const fs::path& APath) { return vk::ReadFileBytes(APath); }

std::string Quote(const std::string& AText) {
  std::string out = "'";
  for (char ch : AText) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

// Runs the program in AFolder with AArgs; AEnv is put before the command ("env -u DISPLAY ...").
TRun Demo(const fs::path& AFolder, const std::string& AArgs, const std::string& AEnv = "") {
  static const fs::path out =
      fs::temp_directory_path() / ("vk_demo_console_" + std::to_string(getpid()));
  fs::create_directories(out);
  const std::string command =
      "cd " + Quote(AFolder.string()) + " && " + AEnv + " " + Quote(DEMO_PROGRAM) + " " + AArgs +
      " > " + Quote((out / "out").string()) + " 2> " + Quote((out / "err").string());
  const int status = std::system(command.c_str());
  TRun run;
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.Out = ReadFile(out / "out");
  run.Err = ReadFile(out / "err");
  return run;
}

bool Has(const std::string& AText, const std::string& APart) {
  return AText.find(APart) != std::string::npos;
}

TEST(DemoConsole, RunsEveryScenarioFromTheRepositoryRoot) {
  const TRun run = Demo(VK_SOURCE_DIR, "--console");
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  for (const char* line :
       {"== Message Create (Basic)\nGenerate Message\nMSH|^~\\&||Sending|||",
        "||ADT^A01||P|2.2|123\nPID|||123456||Doe^John\n== Create Message with Path (Basic)\n",
        "\nFamily Name :Doe\nGiven Name :John\nID Number :123456\n",
        "\nOBX|2|ED|||^TEXT^PDF^Base64^PDF_BASE64_STR\n",
        "\nOBSERVATIONRepCount : 21\npH\t\t7.600\n",
        "\nPatient Name :Doe\n\nPATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION : 21\npH\t\t7.600\n",
        "\nZAU|AAA|BBBB\n", "\nZAU|aaaaaa|BBBB\n"})
    EXPECT_TRUE(Has(run.Out, line)) << line << "\nin\n" << run.Out;
}

TEST(DemoConsole, RunsOneScenarioInXML) {
  const TRun run = Demo(VK_SOURCE_DIR, "--console --xml parse-advanced");
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_TRUE(run.Out.starts_with("== Message Parse (Advanced)\nMessage Parse (Advanced)\n"
                                  "Patient Name : John\nOBSERVATIONRepCount : 21\npH\t\t7.600\n"))
      << run.Out;
  EXPECT_FALSE(Has(run.Out, "== Message Create"));
}

TEST(DemoConsole, WithoutADisplayTheProgramRunsOnTheConsole) {
  const TRun run =
      Demo(VK_SOURCE_DIR, "create-custom", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_TRUE(Has(run.Out, "== Create Custom Message\nMSH|")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "\nZAU|AAA|BBBB\n")) << run.Out;
}

TEST(DemoConsole, MissingDataFolderIsReportedAndTheScenariosThatNeedItFail) {
  const fs::path empty =
      fs::temp_directory_path() / ("vk_demo_console_empty_" + std::to_string(getpid()));
  fs::create_directories(empty);
  const TRun run = Demo(empty, "--console parse-advanced");
  fs::remove_all(empty);
  EXPECT_EQ(run.Code, 1);
  EXPECT_TRUE(Has(run.Err, "data/VKHL722TRIAL.VKL")) << run.Err;
  EXPECT_TRUE(Has(run.Err, "parse-advanced: Message Information can not be loaded. Please check "
                           "library files. MessageType :ORU_R01, Version: 22"))
      << run.Err;
  // What the scenario wrote before it failed is printed.
  EXPECT_EQ(run.Out, "== Message Parse (Advanced)\nMessage Parse (Advanced)\n");
}

TEST(DemoConsole, UnknownArgumentsAreRefused) {
  for (const char* args : {"--console nonsense", "--console --frobnicate"}) {
    const TRun run = Demo(VK_SOURCE_DIR, args);
    EXPECT_EQ(run.Code, 2) << args;
    EXPECT_TRUE(run.Out.empty()) << args;
    EXPECT_TRUE(Has(run.Err, "vkhl7_demo: ")) << args;
  }
}

} // namespace
