// The demonstration program in its console mode, run as a user runs it from a folder.
#include "tests/support/programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using TRun = vk::test::TProgramRun;

// Runs the program in AFolder with the arguments of AArgs (separated by blanks), without the
// environment variables AUnset names.
TRun Demo(const fs::path& AFolder, const std::string& AArgs, std::vector<std::string> AUnset = {}) {
  std::vector<std::string> argv{DEMO_PROGRAM};
  // Empty pieces are skipped, so repeated blanks add no empty argument and an empty AArgs runs the
  // program alone. For "--console --xml" the pieces are 0 to 9 and 10 to 15, then at becomes 16
  // and the loop ends.
  for (std::size_t at = 0; at < AArgs.size();) {
    // The last piece has no blank after it and find gives npos. Without the clamp, end + 1 would
    // wrap to 0 and the loop would start over without end.
    const std::size_t end = std::min(AArgs.find(' ', at), AArgs.size());
    if (end > at) argv.push_back(AArgs.substr(at, end - at));
    at = end + 1;
  }
  return vk::test::RunProgram(argv, "", {{}, std::move(AUnset), AFolder});
}

bool Has(const std::string& AText, const std::string& APart) {
  return AText.find(APart) != std::string::npos;
}

TEST(DemoConsole, RunsEveryScenarioFromTheRepositoryRoot) {
  const TRun run = Demo(VK_SOURCE_DIR, "--console");
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_EQ(run.Err, "");
  // The pieces run across line breaks, so they also check what stands next to what, such as the
  // heading of the second scenario directly after the output of the first.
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
  // Without a scenario name the creates would run too, as the test above shows.
  EXPECT_FALSE(Has(run.Out, "== Message Create"));
}

TEST(DemoConsole, WithoutADisplayTheProgramRunsOnTheConsole) {
  // X11, Wayland and an explicit Qt platform could each let a window open, so all three variables
  // are taken away.
  const TRun run =
      Demo(VK_SOURCE_DIR, "create-custom", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_TRUE(Has(run.Out, "== Create Custom Message\nMSH|")) << run.Out;
  EXPECT_TRUE(Has(run.Out, "\nZAU|AAA|BBBB\n")) << run.Out;
}

TEST(DemoConsole, MissingDataFolderIsReportedAndTheScenariosThatNeedItFail) {
  // The process id keeps test processes that run at the same time out of each other's folder.
  const fs::path empty =
      fs::temp_directory_path() / ("vk_demo_console_empty_" + std::to_string(getpid()));
  fs::create_directories(empty);
  const TRun run = Demo(empty, "--console parse-advanced");
  // Removed before the checks, which need only the captured output, so a failing check leaves no
  // folder behind.
  fs::remove_all(empty);
  EXPECT_EQ(run.Code, 1);
  // The missing library is reported but does not end the program: the scenario still starts and
  // then fails with its own text. Exit code 1 stands for that, 2 for refused arguments.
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
    // An empty output shows that the arguments are refused before a scenario writes its heading.
    EXPECT_TRUE(run.Out.empty()) << args;
    EXPECT_TRUE(Has(run.Err, "vkhl7_demo: ")) << args;
  }
}

} // namespace
