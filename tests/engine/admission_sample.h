// The values of the basic v2.2 admission sample, which its ER7 and XML forms both carry.
#pragma once

#include "engine/VKHL7Object.h"

#include <gtest/gtest.h>

namespace vk::test {

inline void ExpectBasicAdmission(TVKHL7Message& msg, const std::string& timestamp) {
  EXPECT_EQ(msg.GetString("MSH/Sendingfacility"), "Sending");
  EXPECT_EQ(msg.GetString("MSH/DateTimeofmessage/TimeOfAnEvent"), timestamp);
  EXPECT_EQ(msg.GetString("MSH/Messagetype/MessageType"), "ADT");
  EXPECT_EQ(msg.GetString("MSH/Messagetype/TriggerEvent"), "A01");
  EXPECT_EQ(msg.GetString("MSH/ProcessingID"), "P");
  EXPECT_EQ(msg.GetString("MSH/VersionID"), "2.2");
  EXPECT_EQ(msg.GetString("MSH/Sequencenumber"), "123");
  EXPECT_EQ(msg.GetString("PID/PatientIDInternalID(1)/IDNumber"), "123456");
  EXPECT_EQ(msg.GetString("PID/PatientName/FamilyName"), "Doe");
  EXPECT_EQ(msg.GetString("PID/PatientName/GivenName"), "John");
  EXPECT_EQ(msg.GetArrayLen("PID/PatientIDInternalID"), 1);
}

} // namespace vk::test
