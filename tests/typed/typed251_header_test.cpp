// One 2.5.1 message header declares its message, its groups and what their accessors hand
// out, and nothing else: a consumer of ORU_R01 does not compile the other structures.
#include "typed/v251/messages/ORU_R01.h"
#include "typed/v251/types/SN.h"

#include "engine/VKHL7Definition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <type_traits>

namespace vk {

class TvkADT_A01_251;
class TvkADT_A01_INSURANCE_251;
class TvkIN1_251;
class TvkCCD_251;

namespace {

template <class T, class = void> struct IsComplete : std::false_type {};
template <class T> struct IsComplete<T, std::void_t<decltype(sizeof(T))>> : std::true_type {};

// What ORU_R01 reaches: its groups, their segments and the types of their fields.
static_assert(IsComplete<TvkORU_R01_251>::value);
static_assert(IsComplete<TvkORU_R01_PATIENT_RESULT_ORDER_OBSERVATION_OBSERVATION_251>::value);
static_assert(IsComplete<TvkOBX_251>::value);
static_assert(IsComplete<TvkXPN_251>::value);
static_assert(IsComplete<TvkSN_251>::value); // included by this file
// What it does not reach: another message, its groups, a segment and a data type of its own.
static_assert(!IsComplete<TvkADT_A01_251>::value);
static_assert(!IsComplete<TvkADT_A01_INSURANCE_251>::value);
static_assert(!IsComplete<TvkIN1_251>::value);
static_assert(!IsComplete<TvkCCD_251>::value);

TEST(Typed251HeaderTest, MessageFromItsOwnHeaderReadsBackAfterER7) {
  HL7Library().LoadFromFile(
      (std::filesystem::path(VK_SOURCE_DIR) / "data" / "VKHL7251TRIAL.VKL").string());
  TvkORU_R01_251 msg;
  TvkPID_251 pid = msg.GetPATIENT_RESULT(0).PATIENT().PID();
  pid.GetPatientName(0).FamilyName().Surname().SetAsString("Doe");
  TvkOBX_251 obx = msg.GetPATIENT_RESULT(0).GetORDER_OBSERVATION(0).GetOBSERVATION(0).OBX();
  obx.GetValueType(0).SetAsString("SN");
  TVKOwned<TvkSN_251> value;
  value->Num1().SetAsString("182");
  ASSERT_TRUE(obx.SetObservationValue(0, std::move(value)));

  TvkORU_R01_251 parsed;
  parsed.SetAsHL7(msg.GetAsHL7());
  EXPECT_TRUE(parsed.UnreadLines().empty());
  TvkPID_251 read = parsed.GetPATIENT_RESULT(0).PATIENT().PID();
  EXPECT_EQ(read.GetPatientName(0).FamilyName().Surname().GetAsString(), "Doe");
  EXPECT_EQ(parsed.GetString("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION/OBX/ObservationValue/"
                             "Num1"),
            "182");
}

} // namespace
} // namespace vk
