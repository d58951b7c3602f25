// The shipped versions, the version a message is read with, and the trigger-event maps.
#include "engine/VKHL7Object.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vk {
namespace {

TEST(ShippedVersions, OldestFirstAndEachItsOwnReadingVersion) {
  const auto versions = ShippedVersions();
  ASSERT_EQ(versions.size(), 13u);
  EXPECT_EQ(versions.front(), "2.1");
  EXPECT_EQ(versions.back(), "2.8.2");
  for (std::size_t i = 0; i < versions.size(); ++i) {
    EXPECT_EQ(ShippedVersionFor(versions[i]), versions[i]);
    EXPECT_EQ(ShippedVersionFor(DotlessVersion(versions[i])), versions[i]);
    // Oldest first: a version just above a shipped one reads with it, not with a later one.
    EXPECT_EQ(ShippedVersionFor(std::string(versions[i]) + ".0.99"), versions[i]);
    EXPECT_EQ(ShippedVersionFor(std::string(versions[i]) + "-X"), versions[i]);
  }
}

TEST(ShippedVersionFor, Table) {
  const struct {
    std::string_view Version;
    std::string_view Expected;
  } cases[] = {
      // Shipped, dotted or dotless, with blanks or a suffix around it.
      {"2.4", "2.4"},
      {"251", "2.5.1"},
      {" 2.5 ", "2.5"},
      {"2.3.1-LOCAL", "2.3.1"},
      {"2.5^USA", "2.5"},
      {"2.4.", "2.4"},
      {"2.05", "2.5"},
      // Not shipped: the nearest lower shipped version.
      {"2.6.1", "2.6"},
      {"2.5.1.2", "2.5.1"},
      {"2.3.0", "2.3"},
      {"2.7.2", "2.7.1"},
      {"2.8.1.9", "2.8.1"},
      {"2.9", "2.8.2"},
      {"2.10", "2.8.2"},
      {"3", "2.8.2"},
      {"2.99999999999999999999", "2.8.2"},
      // Below the oldest.
      {"2.0", "2.1"},
      {"2", "2.1"},
      {"1.9.9", "2.1"},
      // Empty or unreadable: the newest.
      {"", "2.8.2"},
      {"   ", "2.8.2"},
      {"V2.4", "2.8.2"},
      {".2.4", "2.8.2"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShippedVersionFor(c.Version), c.Expected) << c.Version;
}

TEST(LibraryFileName, Table) {
  const struct {
    std::string_view Version;
    std::string_view Expected;
  } cases[] = {
      {"2.4", "VKHL724TRIAL.VKL"},  {"2.5.1", "VKHL7251TRIAL.VKL"},
      {"251", "VKHL7251TRIAL.VKL"}, {"2.8.2", "VKHL7282TRIAL.VKL"},
      {"2.1", "VKHL721TRIAL.VKL"},  {"2.6.1", ""},
      {"2.3.1-LOCAL", ""},          {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LibraryFileName(c.Version), c.Expected) << c.Version;
}

TEST(EventStructure, Table) {
  const struct {
    std::string_view Version, Code, Trigger, Expected;
  } cases[] = {
      {"2.4", "ADT", "A04", "ADT_A01"},
      {"24", "adt", "a04", "ADT_A01"},
      {"2.4", "ADT", "A47", "ADT_A30"},
      {"2.7", "ADT", "A47", "ADT_A44"},
      // First and last entries of a map.
      {"2.5.1", "ADT", "A04", "ADT_A01"},
      {"2.5.1", "TCR", "U11", "TCU_U10"},
      {"2.3", "ORU", "W01", "ORU_W01"},
      {"2.3", "RRE", "O02", "RRE_O02"},
      // 2.8 and 2.8.1 differ in one entry; 2.8.2 has 2.8.1's map.
      {"2.8", "QBP", "Znn", "QBP_Qnn"},
      {"2.8.1", "QBP", "ZNN", "QBP_Q11"},
      {"2.8.2", "QBP", "Q33", "QBP_O33"},
      {"2.8.2", "RDE", "O25", "RDE_O11"},
      // No entry: the event's own structure, which the caller makes.
      {"2.4", "ADT", "A01", ""},
      {"2.4", "ADT", "A0", ""},
      {"2.4", "ADT", "A041", ""},
      {"2.1", "ADT", "A04", ""},
      {"2.2", "ADT", "A04", ""},
      // A version not shipped has no map; missing parts find nothing.
      {"2.6.1", "ADT", "A04", ""},
      {"", "ADT", "A04", ""},
      {"2.4", "", "A04", ""},
      {"2.4", "ADT", "", ""},
      {"2.4", "ADT_A04", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EventStructure(c.Version, c.Code, c.Trigger), c.Expected)
        << c.Version << " " << c.Code << "^" << c.Trigger;
}

} // namespace
} // namespace vk
