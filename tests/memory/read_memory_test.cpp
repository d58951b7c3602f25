// What reads of hostile texts cost in heap: every allocation of this process is counted (the
// program replaces the global operator new), and each case compares the peak heap a read reached
// with the memory bound of the read limits. A process of its own, since it counts everything.
#include "engine/VKHL7Object.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <new>
#include <string>

namespace {

std::size_t gCurrent = 0;
std::size_t gPeak = 0;

void* Allocate(std::size_t ASize) {
  void* p = std::malloc(ASize == 0 ? 1 : ASize);
  if (!p) throw std::bad_alloc();
  gCurrent += malloc_usable_size(p);
  if (gCurrent > gPeak) gPeak = gCurrent;
  return p;
}

void* AllocateAligned(std::size_t ASize, std::align_val_t AAlign) {
  const std::size_t align = std::size_t(AAlign);
  void* p = std::aligned_alloc(align, (ASize + align - 1) / align * align);
  if (!p) throw std::bad_alloc();
  gCurrent += malloc_usable_size(p);
  if (gCurrent > gPeak) gPeak = gCurrent;
  return p;
}

void Release(void* p) noexcept {
  if (!p) return;
  gCurrent -= malloc_usable_size(p);
  std::free(p);
}

} // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocateAligned(n, a); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

namespace vk {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMB = 1024 * 1024;

class ReadMemory : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!HL7Library().Exists("MSH", "25", ""))
      HL7Library().LoadFromFile(
          (fs::path(VK_SOURCE_DIR) / "data" / LibraryFileName("2.5")).string());
  }

  struct TResult {
    std::size_t Peak = 0; // heap above what was in use before the read, the text included
    std::string Error;    // empty when the text was read
  };

  // Reads AText into a new ADT_A01 message with ALimits, in both read modes each.
  static TResult Read(const std::string& AText, const TVKHL7ReadLimits& ALimits,
                      TVKHL7ReadMode AMode) {
    TResult result;
    auto msg = std::make_unique<TVKHL7Message>("ADT_A01", "25");
    msg->SetReadMode(AMode);
    msg->SetReadLimits(ALimits);
    const std::size_t before = gCurrent;
    gPeak = gCurrent;
    try {
      msg->SetAsHL7(AText);
    } catch (const EVKError& e) {
      result.Error = e.what();
    }
    result.Peak = gPeak - before;
    std::printf("  %zu bytes read %s: peak %.1f MB %s\n", AText.size(),
                AMode == TVKHL7ReadMode::Strict ? "strict" : "tolerant",
                double(result.Peak) / double(kMB), result.Error.c_str());
    return result;
  }

  static std::string Message(std::string_view ALine) {
    return "MSH|^~\\&|||||||ADT^A01||P|2.5\rEVN|A01\rPID|1||1\r" + std::string(ALine) + "\r";
  }
};

// The million empty repetitions of PV1-7 (a 1 MB text) and 100,000 in PID-3 are refused by the
// repetition limit; with the limits raised they read within about 100 bytes per byte of text.
TEST_F(ReadMemory, EmptyRepetitionsAreRefusedOrCheap) {
  struct Case {
    const char* Name;
    std::string Text;
    const char* Field;
  } cases[] = {
      {"PV1-7", Message("PV1|1|I|||||" + std::string(1'000'000, '~')), "field 7"},
      {"PID-3",
       "MSH|^~\\&|||||||ADT^A01||P|2.5\rEVN|A01\rPID|1||" + std::string(100'000, '~') +
           "\rPV1|1|I\r",
       "field 3"},
  };
  for (const Case& c : cases)
    for (TVKHL7ReadMode mode : {TVKHL7ReadMode::Tolerant, TVKHL7ReadMode::Strict}) {
      SCOPED_TRACE(c.Name);
      const TResult refused = Read(c.Text, TVKHL7ReadLimits(), mode);
      EXPECT_NE(refused.Error.find("MaxRepetitions (10000)"), std::string::npos) << refused.Error;
      EXPECT_NE(refused.Error.find(c.Field), std::string::npos) << refused.Error;
      EXPECT_LT(refused.Peak, 100 * kMB);

      TVKHL7ReadLimits raised;
      raised.MaxRepetitions = 2'000'000;
      raised.MaxElements = 10'000'000;
      const TResult read = Read(c.Text, raised, mode);
      EXPECT_EQ(read.Error, "");
      EXPECT_LT(read.Peak, 100 * c.Text.size());
    }
}

// With the default limits no 1 MB text takes more than about 100 MB, whatever it holds: many
// segments, many filled composites, components beyond the definition.
TEST_F(ReadMemory, DefaultLimitsBoundAMegabyteText) {
  auto fill = [](std::string_view APiece) {
    std::string text;
    while (text.size() < kMB) text += APiece;
    return text;
  };
  const std::string cases[] = {
      Message("PV1|1|I") + fill("ZZZ|1\r"),
      Message("PV1|1|I|||||" + fill("1^2^3^4^5^6^7~")),
      Message("PV1|1|I|||||" + fill("1&2&3&4^")),
      Message("PV1|1|I") + fill("PV1|1|I|a^b|c|d|e|f^g~h^i|j|k|l|m|n|o|p|q\r"),
      Message("PV1|1|I|" + fill("^a")),
  };
  for (const std::string& text : cases)
    for (TVKHL7ReadMode mode : {TVKHL7ReadMode::Tolerant, TVKHL7ReadMode::Strict}) {
      const TResult result = Read(text, TVKHL7ReadLimits(), mode);
      EXPECT_LT(result.Peak, 100 * kMB) << result.Error;
    }
}

} // namespace
} // namespace vk
