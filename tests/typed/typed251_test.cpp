// The typed classes of HL7 2.5.1, generated for every structure of the version: messages built
// through them read the same by path and after an ER7 round trip.
#include "typed/v251/VKHL7251.h"

#include "engine/VKHL7Definition.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vk {
namespace {

// The definitions are loaded into the shared library once, before the first test of the suite, and
// both tests build their messages from them.
class Typed251Test : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    HL7Library().LoadFromFile(
        (std::filesystem::path(VK_SOURCE_DIR) / "data" / "VKHL7251TRIAL.VKL").string());
  }
};

// Typed accessors count repetitions from 0 and paths from 1, so GetPatientName(0) and
// PatientName(1) name the same node. Asking for repetition 0 again returns the existing one, which
// puts surname and given name into one repetition.
TEST_F(Typed251Test, AdmissionBuiltTypedReadsBackByPathAndAfterER7) {
  TvkADT_A01_251 msg;
  msg.EVN().EventTypeCode().SetAsString("A01");
  TvkPID_251 pid = msg.PID();
  pid.GetPatientIdentifierList(0).IDNumber().SetAsString("555-44-4444");
  pid.GetPatientName(0).FamilyName().Surname().SetAsString("Doe");
  pid.GetPatientName(0).GivenName().SetAsString("John");
  msg.PV1().PatientClass().SetAsString("I");
  msg.GetINSURANCE(0).IN1().InsurancePlanID().Identifier().SetAsString("PLAN");
  EXPECT_EQ(msg.INSURANCERepCount(), 1);

  EXPECT_EQ(msg.GetString("PID/PatientName(1)/FamilyName/Surname"), "Doe");
  EXPECT_EQ(msg.GetString("INSURANCE(1)/IN1/InsurancePlanID/Identifier"), "PLAN");

  // Parsing into a second message shows that the values survive in the ER7 text and not just in
  // the nodes of the first.
  TvkADT_A01_251 parsed;
  parsed.SetAsHL7(msg.GetAsHL7());
  EXPECT_TRUE(parsed.UnreadLines().empty());
  EXPECT_EQ(parsed.PID().GetPatientIdentifierList(0).IDNumber().GetAsString(), "555-44-4444");
  EXPECT_EQ(parsed.PID().GetPatientName(0).GivenName().GetAsString(), "John");
  EXPECT_EQ(parsed.GetINSURANCE(0).IN1().InsurancePlanID().Identifier().GetAsString(), "PLAN");
  EXPECT_EQ(parsed.INSURANCERepCount(), 1);
}

TEST_F(Typed251Test, ObservationValueOfAnyTypeIsStoredAndReadAsItsType) {
  TvkORU_R01_251 msg;
  TvkOBX_251 obx = msg.GetPATIENT_RESULT(0).GetORDER_OBSERVATION(0).GetOBSERVATION(0).OBX();
  obx.GetValueType(0).SetAsString("SN"); // OBX-2 repeats in the 2.5.1 definitions
  TVKOwned<TvkSN_251> value;
  value->Num1().SetAsString("182");
  // The pointer is taken before the move gives the node away. Finding the same pointer in the
  // field afterwards proves that the node itself was stored, not a copy.
  TVKHL7Object* node = value->GetNode();
  ASSERT_TRUE(obx.SetObservationValue(0, std::move(value)));
  EXPECT_EQ(obx.GetObservationValue(0), node);
  EXPECT_EQ(msg.GetString("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION/OBX/ObservationValue/Num1"),
            "182");
}

} // namespace
} // namespace vk
