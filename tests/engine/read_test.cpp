// Reading a message in one call: structure and version from the header, the shipped library
// loaded once, the data folder found or set, and the segments of one id in text order.
#include "engine/VKHL7Object.h"
#include "tests/support/expect_throw.h"
#include "value/vkErrors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

using namespace vk;
namespace fs = std::filesystem;

const fs::path kData = fs::path(VK_SOURCE_DIR) / "data";

const std::string kOru = "MSH|^~\\&|LAB|FAC|||20240101||ORU^R01|42|P|2.4\r"
                         "PID|1||123||EVERYMAN^ADAM\r"
                         "OBR|1||ORD1|GLU^Glucose\r"
                         "OBX|1|NM|GLU^Glucose||182|mg/dl\r"
                         "ZXT|1|kept where it stands\r"
                         "OBX|2|NM|K^Potassium||4.1|mmol/l\r"
                         "OBR|2||ORD2|NA^Sodium\r"
                         "OBX|1|NM|NA^Sodium||140|mmol/l\r";

class ReadMessageTest : public ::testing::Test {
protected:
  void SetUp() override { SetDataFolder(kData); }
  void TearDown() override { SetDataFolder({}); }
};

TEST_F(ReadMessageTest, StructureAndVersionComeFromTheHeader) {
  struct TCase {
    std::string Text;
    std::string Structure, Version;
  };
  const std::vector<TCase> cases = {
      {kOru, "ORU_R01", "24"},
      // The event map of 2.5.1 names the structure of A04; 2.6.1 is read with 2.6.
      {"MSH|^~\\&|A|B|||20240101||ADT^A04|1|P|2.5.1\rPID|1||7||ROE^JIM\r", "ADT_A01", "251"},
      {"MSH|^~\\&|A|B|||20240101||ADT^A01|1|P|2.6.1\rPID|1||7||ROE^JIM\r", "ADT_A01", "26"},
      // A structure the version lacks: a generic message that keeps every segment.
      {"MSH|^~\\&|A|B|||20240101||ZZZ^Z99|1|P|2.4\rZZ1|1|a\r", "ZZZ_Z99", "24"},
  };
  for (const TCase& c : cases) {
    std::unique_ptr<TVKHL7Message> msg = ReadMessage(c.Text);
    ASSERT_TRUE(msg) << c.Structure;
    EXPECT_EQ(msg->GetTypeName(), c.Structure);
    EXPECT_EQ(msg->GetTypeVersion(), c.Version) << c.Structure;
    EXPECT_EQ(msg->GetAsHL7(), c.Text) << c.Structure;
  }
  EXPECT_EQ(ReadMessage(kOru)->GetString("PID-5-2"), "ADAM");
  EXPECT_TRUE(ReadMessage(kOru)->Findings().size() > 0); // ZXT: kept and listed
  // XML: the root names the structure, MSH.12 the version.
  const std::string xml = ReadMessage(kOru)->GetAsXML();
  std::unique_ptr<TVKHL7Message> fromXML = ReadMessage(xml);
  EXPECT_EQ(fromXML->GetTypeName(), "ORU_R01");
  EXPECT_EQ(fromXML->GetAsHL7(), kOru);
  // Texts that are no message.
  for (const std::string bad : {"", "PID|1||2\r", "<ORU_R01><MSH>"})
    EXPECT_THROW((void)ReadMessage(bad), EVKError) << bad;
}

TEST_F(ReadMessageTest, LoadMessageReadsAFile) {
  const fs::path file = fs::temp_directory_path() / ("vk_read_" + std::to_string(getpid()));
  std::ofstream(file, std::ios::binary) << kOru;
  std::unique_ptr<TVKHL7Message> msg = LoadMessage(file);
  fs::remove(file);
  EXPECT_EQ(msg->GetString("MSH-10"), "42");
  EXPECT_THROW_MSG((void)LoadMessage(file), EVKError,
                   "Cannot open file \"" + file.string() + "\". " + std::strerror(ENOENT));
}

TEST_F(ReadMessageTest, FindAllGivesTheSegmentsOfOneIdInTextOrder) {
  std::unique_ptr<TVKHL7Message> msg = ReadMessage(kOru);
  std::vector<std::string> values;
  for (TVKHL7Object* obx : FindAll(*msg, "OBX")) {
    values.push_back(ElementText(FindElement(*obx, "3/1"), *msg) + "=" +
                     ElementText(FindElement(*obx, "5"), *msg));
  }
  EXPECT_EQ(values, (std::vector<std::string>{"GLU=182", "K=4.1", "NA=140"}));
  // Case does not matter; segments out of structure are found where they stood.
  ASSERT_EQ(FindAll(*msg, "zxt").size(), 1u);
  EXPECT_EQ(ElementText(FindElement(*FindAll(*msg, "ZXT")[0], "2"), *msg), "kept where it stands");
  // Items the text does not fill are not segments of the text; the search creates nothing.
  EXPECT_TRUE(FindAll(*msg, "NTE").empty());
  EXPECT_TRUE(FindAll(*msg, "PV1").empty());
  const std::string before = msg->GetAsHL7();
  (void)FindAll(*msg, "ORC");
  EXPECT_EQ(msg->GetAsHL7(), before);
  // Below a group, and from a segment itself.
  TVKHL7Object* order = AsHL7Object(FindElement(*msg, "PATIENT_RESULT/ORDER_OBSERVATION(2)").Node);
  ASSERT_NE(order, nullptr);
  ASSERT_EQ(FindAll(*order, "OBX").size(), 1u);
  EXPECT_EQ(FindAll(*FindAll(*order, "OBX")[0], "OBX").size(), 1u);
}

TEST(ReadMessageLibrary, LoadedOncePerProcessFromTheDataFolder) {
  // A folder without libraries: the next version not loaded yet cannot be found there.
  const fs::path empty = fs::temp_directory_path() / ("vk_read_empty_" + std::to_string(getpid()));
  fs::create_directories(empty);
  SetDataFolder(empty);
  EXPECT_EQ(DataFolder(), empty);
  EXPECT_THROW((void)LoadShippedLibrary("2.3.1"), EVKError);
  SetDataFolder({});
  fs::remove(empty);
  // Without a folder set it is found ($VKHL7_DATA, beside the program, or the configured ones).
  EXPECT_TRUE(fs::exists(DataFolder() / "VKHL724TRIAL.VKL"));

  // Threads asking at once: the library is loaded once, and later calls load nothing.
  SetDataFolder(kData);
  std::vector<std::thread> threads;
  std::vector<std::string> versions(4);
  for (std::size_t i = 0; i < versions.size(); ++i)
    threads.emplace_back([&versions, i] { versions[i] = LoadShippedLibrary("2.3.1"); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(versions, std::vector<std::string>(4, "231"));
  EXPECT_TRUE(HL7Library().Exists("ADT_A01", "231", ""));
  // Loaded: not looked for again, even where the folder has none.
  fs::create_directories(empty);
  SetDataFolder(empty);
  EXPECT_EQ(LoadShippedLibrary("2.3.1-LOCAL"), "231");
  EXPECT_EQ(ReadMessage("MSH|^~\\&|A|B|||20240101||ADT^A01|1|P|2.3.1\rPID|1\r")->GetTypeName(),
            "ADT_A01");
  SetDataFolder({});
  fs::remove(empty);
}

} // namespace
