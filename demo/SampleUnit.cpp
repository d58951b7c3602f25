// The sample scenarios. Each builds its messages on the stack, so they are released also when an
// error passes.
#include "demo/SampleUnit.h"

#include "custom/ZPI_Z01MsgUnit.h"
#include "engine/VKHL7Definition.h"
#include "engine/VKHL7Message.h"
#include "typed/v22/VKHL722.h"
#include "typed/v24/VKHL724.h"
#include "value/vkErrors.h"

#include <array>
#include <string>

namespace vk {

namespace {

// Appends the message's text as one more line.
void WriteMessage(IVKMemo& AMemo, TVKHL7Message& AMsg, bool AAsXML) {
  AMemo.AddLine(AAsXML ? AMsg.GetAsXML() : AMsg.GetAsHL7());
}

// Replaces the memo's text by the message's text, one segment (or XML line) a line.
void ReplaceWithMessage(IVKMemo& AMemo, TVKHL7Message& AMsg, bool AAsXML) {
  AMemo.SetText(AAsXML ? AMsg.GetAsXML() : AMsg.GetAsHL7());
}

// Both forms of a sample are passed in and the flag picks one, so a scenario's later reads are the
// same for ER7 and XML. The caller creates the message with its structure and version first; this
// only fills it.
void ReadSample(TVKHL7Message& AMsg, bool AAsXML, std::string_view AER7, std::string_view AXML) {
  if (AAsXML)
    AMsg.SetAsXML(AXML);
  else
    AMsg.SetAsHL7(AER7);
}

// Turns a missing value into empty text, so an observation without a value still gets its line:
// the name, two tabs and nothing after them.
std::string ValueText(const TVKValue* AValue) {
  return AValue ? AValue->GetAsString() : std::string();
}

} // namespace

// Each accessor returns a view into msg, so a chain such as PID, PatientName, FamilyName ends at
// the element inside the message and SetAsString writes it there. Nothing has to be stored back.
void CreateMessageBasic(IVKMemo& AMemo, bool AAsXML) {
  TvkADT_A01_22 msg;
  msg.MSH().Sendingfacility().SetAsString("Sending");
  msg.MSH().Sequencenumber().SetAsString("123");
  msg.PID().PatientName().FamilyName().SetAsString("Doe");
  msg.PID().PatientName().GivenName().SetAsString("John");
  // Typed accessors count repetitions from 0. This is the same element that CreateMessagePathBasic
  // reaches as PatientIDInternalID(1).
  msg.PID().GetPatientIDInternalID(0).IDNumber().SetAsString("123456");
  AMemo.AddLine("Generate Message");
  WriteMessage(AMemo, msg, AAsXML);
}

// The structure and the elements are named by strings that are looked up at run time. The compiler
// therefore cannot catch a misspelt step here, as it does in CreateMessageBasic.
void CreateMessagePathBasic(IVKMemo& AMemo, bool AAsXML) {
  TVKHL7Message msg("ADT_A01", "22");
  msg.SetString("MSH/Sendingfacility", "Sending");
  msg.SetString("MSH/Sequencenumber", "123");
  msg.SetString("PID/PatientName/FamilyName", "Doe");
  msg.SetString("PID/PatientName/GivenName", "John");
  // Paths count repetitions from 1, so (1) is the first one. Take care when moving an index
  // between the typed and the path style.
  msg.SetString("PID/PatientIDInternalID(1)/IDNumber", "123456");
  AMemo.AddLine("Generate Message with Path");
  WriteMessage(AMemo, msg, AAsXML);
}

void ParseMessageBasic(IVKMemo& AMemo, bool AAsXML) {
  TvkADT_A01_22 msg;
  ReadSample(msg, AAsXML, kAdtSampleER7, kAdtSampleXML);
  // The view is taken after the text has been read, so that it refers to the parsed PID.
  TvkPID_22 pid = msg.PID();
  AMemo.AddLine("Parse Message");
  AMemo.AddLine("Family Name :" + pid.PatientName().FamilyName().GetAsString());
  AMemo.AddLine("Given Name :" + pid.PatientName().GivenName().GetAsString());
  AMemo.AddLine("ID Number :" + pid.GetPatientIDInternalID(0).IDNumber().GetAsString());
}

void ParseMessagePathBasic(IVKMemo& AMemo, bool AAsXML) {
  TVKHL7Message msg("ADT_A01", "22");
  ReadSample(msg, AAsXML, kAdtSampleER7, kAdtSampleXML);
  AMemo.AddLine("Parse Message with Path");
  AMemo.AddLine("Family Name :" + msg.GetString("PID/PatientName/FamilyName"));
  AMemo.AddLine("Given Name :" + msg.GetString("PID/PatientName/GivenName"));
  // The index in the path matches GetPatientIDInternalID(0) in ParseMessageBasic, so both
  // scenarios report the same ID, 123456 in the ER7 sample.
  AMemo.AddLine("ID Number :" + msg.GetString("PID/PatientIDInternalID(1)/IDNumber"));
}

// Fills the message from the outside in: header, patient, order, then the observations below that
// order. The local variables are views that shorten the chains. They write straight into msg and
// must not outlive it.
void CreateMessageAdvanced(IVKMemo& AMemo, bool AAsXML) {
  TvkORU_R01_24 msg;
  TvkMSH_24 msh = msg.MSH();
  msh.SendingApplication().NamespaceID().SetAsString("GHH LAB");
  msh.SendingFacility().NamespaceID().SetAsString("ELAB-3");
  msh.ReceivingApplication().NamespaceID().SetAsString("GHH OE");
  msh.ReceivingFacility().NamespaceID().SetAsString("BLDG4");
  msh.DateTimeOfMessage().TimeOfAnEvent().SetAsString("200202150930");
  msh.MessageControlID().SetAsString("CNTRL-3456");

  // PATIENT_RESULT is a repeating group. Its first repetition holds both the patient and the
  // orders, so the order further down is taken from this same view, which keeps the results with
  // their patient.
  TvkORU_R01_PATIENT_RESULT_24 result = msg.GetPATIENT_RESULT(0);
  TvkPID_24 pid = result.PATIENT().PID();
  pid.GetPatientIdentifierList(0).ID().SetAsString("555-44-4444");
  TvkXPN_24 name = pid.GetPatientName(0);
  // In this name type Familyname is a composite, so the text goes one level deeper, into Surname.
  // The interpreter's FamilyName below is set directly.
  name.Familyname().Surname().SetAsString("EVERYWOMAN");
  name.Givenname().SetAsString("EVE");
  name.Secondandfurthergivennamesorinitialsthereof().SetAsString("E");
  name.Nametypecode().SetAsString("L");
  pid.GetMothersMaidenName(0).Familyname().Surname().SetAsString("JONES");
  pid.DateTimeOfBirth().TimeOfAnEvent().SetAsString("19620320");
  pid.AdministrativeSex().SetAsString("F");
  TvkXAD_24 address = pid.GetPatientAddress(0);
  address.Streetaddress().Streetormailingaddress().SetAsString("153 FERNWOOD DR.");
  address.City().SetAsString("STATESVILLE");
  address.Stateorprovince().SetAsString("OH");
  address.Ziporpostalcode().SetAsString("35292");
  pid.GetPhoneNumberHome(0).Telephonenumber().SetAsString("(206)3345232");
  pid.GetPhoneNumberBusiness(0).Telephonenumber().SetAsString("(206)752-121");
  pid.PatientAccountNumber().ID().SetAsString("AC555444444");
  TvkDLN_24 licence = pid.DriversLicenseNumberPatient();
  licence.Driverslicensenumber().SetAsString("67-A4335");
  licence.Issuingstate_province_country().SetAsString("OH");
  licence.Expirationdate().SetAsString("20030520");

  TvkORU_R01_PATIENT_RESULT_ORDER_OBSERVATION_24 order = result.GetORDER_OBSERVATION(0);
  TvkOBR_24 obr = order.OBR();
  // SetIDOBR is the accessor of a field of that name and not a setter: it takes no argument, and
  // the value goes in through SetAsString. SetIDOBX works the same way.
  obr.SetIDOBR().SetAsString("1");
  obr.PlacerOrderNumber().Entityidentifier().SetAsString("845439");
  obr.PlacerOrderNumber().NamespaceID().SetAsString("GHH OE");
  obr.FillerOrderNumber().Entityidentifier().SetAsString("1045813");
  obr.FillerOrderNumber().NamespaceID().SetAsString("GHH LAB");
  obr.UniversalServiceIdentifier().Identifier().SetAsString("1554-5");
  obr.UniversalServiceIdentifier().Text().SetAsString("GLUCOSE");
  obr.UniversalServiceIdentifier().Nameofcodingsystem().SetAsString("LN");
  obr.ObservationDateTime().TimeOfAnEvent().SetAsString("200202150730");
  TvkXCN_24 provider = obr.GetOrderingProvider(0);
  provider.IDnumber().SetAsString("555-55-5555");
  provider.Familyname().Surname().SetAsString("PRIMARY");
  provider.Givenname().SetAsString("PATRICIA P");
  provider.Degree().SetAsString("MD");
  provider.Assigningauthority().NamespaceID().SetAsString("LEVEL SEVEN HEALTHCARE, INC.");
  obr.ResultStatus().SetAsString("F");
  TvkCNN_24 interpreter = obr.PrincipalResultInterpreter().OPName();
  interpreter.IDNumber().SetAsString("444-44-4444");
  interpreter.FamilyName().SetAsString("HIPPOCRATES");
  interpreter.GivenName().SetAsString("HOWARD H");
  interpreter.Degree().SetAsString("MD");

  TvkOBX_24 glucose = order.GetOBSERVATION(0).OBX();
  glucose.SetIDOBX().SetAsString("1");
  // The value type names the type of the object stored in ObservationValue below: "SN" goes with
  // the TvkSN_24 here and "ED" with the TvkED_24 of the second observation. Change both together.
  glucose.ValueType().SetAsString("SN");
  glucose.ObservationIdentifier().Identifier().SetAsString("1554-5");
  glucose.ObservationIdentifier().Text().SetAsString("GLUCOSE POST 12H CFST");
  glucose.ObservationIdentifier().Nameofcodingsystem().SetAsString("LN");
  glucose.Units().Identifier().SetAsString("mg/dl");
  glucose.ReferencesRange().SetAsString("70-105");
  glucose.AbnormalFlags().SetAsString("H");
  glucose.ObservationResultStatus().SetAsString("F");
  // The type of an observation value differs from one OBX to the next, so there is no typed
  // accessor to write through. The value is built as an object of its own and then handed over.
  TVKOwned<TvkSN_24> level;
  level->Num1().SetAsString("182");
  // The move offers ownership of the value to the segment, so level must be filled before this
  // call and not used after it. Index 0 is the first repetition of the value.
  glucose.SetObservationValue(0, std::move(level));

  // Asking for repetition 1 gives the second observation of the same order. The text in SetIDOBX
  // is set by hand and counts from 1, so it reads "2" here.
  TvkOBX_24 document = order.GetOBSERVATION(1).OBX();
  document.SetIDOBX().SetAsString("2");
  document.ValueType().SetAsString("ED");
  TVKOwned<TvkED_24> data;
  data->Typeofdata().SetAsString("TEXT");
  data->Datasubtype().SetAsString("PDF");
  data->Encoding().SetAsString("Base64");
  data->Data().SetAsString("PDF_BASE64_STR");
  document.SetObservationValue(0, std::move(data));

  AMemo.AddLine("Message Create (Advanced)");
  // Sets the whole memo text, so the memo holds the message alone afterwards, without the heading
  // or any earlier output.
  ReplaceWithMessage(AMemo, msg, AAsXML);
}

// Fetches a segment once by its full path and then writes its fields by paths relative to it. For
// example, PATIENT_RESULT(1)/PATIENT/PID followed by PatientName(1)/Givenname names one element of
// the message.
void CreateMessagePathAdvanced(IVKMemo& AMemo, bool AAsXML) {
  TVKHL7Message msg("ORU_R01", "24");
  // The pointer refers to an object inside the message's tree. It is not to be deleted, and it is
  // good only while msg lives.
  TVKHL7Object* msh = msg.GetHL7Object("MSH");
  msh->SetString("SendingApplication/NamespaceID", "GHH LAB");
  msh->SetString("SendingFacility/NamespaceID", "ELAB-3");
  msh->SetString("ReceivingApplication/NamespaceID", "GHH OE");
  msh->SetString("ReceivingFacility/NamespaceID", "BLDG4");
  msh->SetString("DateTimeOfMessage/TimeOfAnEvent", "200202150930");
  msh->SetString("MessageControlID", "CNTRL-3456");

  TVKHL7Object* pid = msg.GetHL7Object("PATIENT_RESULT(1)/PATIENT/PID");
  pid->SetString("PatientIdentifierList(1)/ID", "555-44-4444");
  pid->SetString("PatientName(1)/Familyname/Surname", "EVERYWOMAN");
  pid->SetString("PatientName(1)/Givenname", "EVE");
  pid->SetString("PatientName(1)/Secondandfurthergivennamesorinitialsthereof", "E");
  pid->SetString("PatientName(1)/Nametypecode", "L");
  pid->SetString("MothersMaidenName(1)/Familyname/Surname", "JONES");
  pid->SetString("DateTimeOfBirth/TimeOfAnEvent", "19620320");
  pid->SetString("AdministrativeSex", "F");
  pid->SetString("PatientAddress(1)/Streetaddress/Streetormailingaddress", "153 FERNWOOD DR.");
  pid->SetString("PatientAddress(1)/City", "STATESVILLE");
  pid->SetString("PatientAddress(1)/Stateorprovince", "OH");
  pid->SetString("PatientAddress(1)/Ziporpostalcode", "35292");
  pid->SetString("PhoneNumberHome(1)/Telephonenumber", "(206)3345232");
  pid->SetString("PhoneNumberBusiness(1)/Telephonenumber", "(206)752-121");
  pid->SetString("PatientAccountNumber/ID", "AC555444444");
  pid->SetString("DriversLicenseNumberPatient/Driverslicensenumber", "67-A4335");
  pid->SetString("DriversLicenseNumberPatient/Issuingstate_province_country", "OH");
  pid->SetString("DriversLicenseNumberPatient/Expirationdate", "20030520");

  // The same PATIENT_RESULT(1) as for the patient above. Another index would put the order under a
  // different patient result.
  TVKHL7Object* obr = msg.GetHL7Object("PATIENT_RESULT(1)/ORDER_OBSERVATION(1)/OBR");
  obr->SetString("SetIDOBR", "1");
  obr->SetString("PlacerOrderNumber/Entityidentifier", "845439");
  obr->SetString("PlacerOrderNumber/NamespaceID", "GHH OE");
  obr->SetString("FillerOrderNumber/Entityidentifier", "1045813");
  obr->SetString("FillerOrderNumber/NamespaceID", "GHH LAB");
  obr->SetString("UniversalServiceIdentifier/Identifier", "1554-5");
  obr->SetString("UniversalServiceIdentifier/Text", "GLUCOSE");
  obr->SetString("UniversalServiceIdentifier/Nameofcodingsystem", "LN");
  obr->SetString("ObservationDateTime/TimeOfAnEvent", "200202150730");
  obr->SetString("OrderingProvider(1)/IDnumber", "555-55-5555");
  obr->SetString("OrderingProvider(1)/Familyname/Surname", "PRIMARY");
  obr->SetString("OrderingProvider(1)/Givenname", "PATRICIA P");
  obr->SetString("OrderingProvider(1)/Degree", "MD");
  obr->SetString("OrderingProvider(1)/Assigningauthority/NamespaceID",
                 "LEVEL SEVEN HEALTHCARE, INC.");
  obr->SetString("ResultStatus", "F");
  obr->SetString("PrincipalResultInterpreter/OPName/IDNumber", "444-44-4444");
  obr->SetString("PrincipalResultInterpreter/OPName/FamilyName", "HIPPOCRATES");
  obr->SetString("PrincipalResultInterpreter/OPName/GivenName", "HOWARD H");
  obr->SetString("PrincipalResultInterpreter/OPName/Degree", "MD");

  TVKHL7Object* obx = msg.GetHL7Object("PATIENT_RESULT(1)/ORDER_OBSERVATION(1)/OBSERVATION(1)/OBX");
  obx->SetString("SetIDOBX", "1");
  obx->SetString("ValueType", "SN");
  obx->SetString("ObservationIdentifier/Identifier", "1554-5");
  obx->SetString("ObservationIdentifier/Text", "GLUCOSE POST 12H CFST");
  obx->SetString("ObservationIdentifier/Nameofcodingsystem", "LN");
  obx->SetString("Units/Identifier", "mg/dl");
  obx->SetString("ReferencesRange", "70-105");
  obx->SetString("AbnormalFlags", "H");
  obx->SetString("ObservationResultStatus", "F");
  // A value created apart from any message, with its type given by name. "SN" must agree with the
  // ValueType set above. It is filled first, because level gives up its object in the SetHL7Object
  // call.
  auto level = std::make_unique<TVKHL7Object>("SN", "24", "");
  level->SetString("Num1", "182");
  // The replace walk appends the value to the empty OBX-5 list; what it does not store comes
  // back and is released here.
  static_cast<void>(obx->SetHL7Object("ObservationValue(1)", std::move(level)));

  AMemo.AddLine("Create Message with Path (Advanced)");
  ReplaceWithMessage(AMemo, msg, AAsXML);
}

void ParseMessageAdvanced(IVKMemo& AMemo, bool AAsXML) {
  // The heading is written before the text is read, so it is in the memo even if reading raises an
  // error.
  AMemo.AddLine("Message Parse (Advanced)");
  TvkORU_R01_22 msg;
  ReadSample(msg, AAsXML, kOruSampleER7, kOruSampleXML);
  TvkORU_R01_PATIENT_RESULT_22 result = msg.GetPATIENT_RESULT(0);
  // This scenario shows the given name while ParseMessagePathAdvanced shows the family name, so
  // the two outputs differ in this line by design of their calls.
  AMemo.AddLine("Patient Name : " + result.PATIENT().PID().PatientName().GivenName().GetAsString());
  TvkORU_R01_PATIENT_RESULT_ORDER_OBSERVATION_22 order = result.GetORDER_OBSERVATION(0);
  // The count is taken from the parsed order and bounds the loop, so no repetition beyond the
  // existing ones is asked for. With 21 observations i runs from 0 to 20; with none the loop is
  // skipped.
  const int count = order.OBSERVATIONRepCount();
  AMemo.AddLine("OBSERVATIONRepCount : " + std::to_string(count));
  for (int i = 0; i < count; ++i) {
    TvkOBX_22 obx = order.GetOBSERVATION(i).OBX();
    // ObservationValue takes no index in this 2.2 class, unlike the indexed value of the 2.4 class
    // used in CreateMessageAdvanced. It yields a pointer to a general value, which ValueText turns
    // into text, null included.
    AMemo.AddLine(obx.ObservationIdentifier().Text().GetAsString() + "\t\t" +
                  ValueText(obx.ObservationValue()));
  }
}

// Takes no format flag, so it does not fit the signature of TVKScenario::Run, and the table in
// Scenarios wraps it in a lambda.
void ParseMessagePathAdvanced(IVKMemo& AMemo) {
  AMemo.AddLine("Message Parse with Path (Advanced)");
  TVKHL7Message msg("ORU_R01", "22");
  msg.SetAsHL7(kOruSampleER7);
  AMemo.AddLine("Patient Name :" +
                msg.GetString("PATIENT_RESULT/PATIENT/PID/PatientName/FamilyName"));
  AMemo.AddLine("");
  // The path without a final index names the whole list and serves GetArrayLen. The loop appends
  // the index to the same string to reach one repetition.
  const std::string list = "PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION";
  const int count = msg.GetArrayLen(list);
  AMemo.AddLine(list + " : " + std::to_string(count));
  // Runs from 1 up to and including count, because paths count from 1. Starting at 0, as in
  // ParseMessageAdvanced, would shift every index.
  for (int i = 1; i <= count; ++i) {
    // For i = 2 this gives PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION(2)/OBX/, with the closing
    // slash ready for the field name.
    const std::string obx = list + "(" + std::to_string(i) + ")/OBX/";
    AMemo.AddLine(msg.GetString(obx + "ObservationIdentifier/Text") + "\t\t" +
                  msg.GetString(obx + "ObservationValue"));
  }
}

void CreateCustomMessage(IVKMemo& AMemo, bool AAsXML) {
  // The constructor looks up the registered definition and raises an error without it, so
  // RegisterCustomDefinitions must have run. It also supplies the default header, which is why
  // only ZAU is filled here.
  TVKZPI_Z01_24 msg;
  msg.ZAU().inscarrier1().SetAsString("AAA");
  msg.ZAU().preauthcd1().SetAsString("BBBB");
  WriteMessage(AMemo, msg, AAsXML);
}

void CreateCustomMessagePath(IVKMemo& AMemo, bool AAsXML) {
  // Tested before the message is created, so that a missing definition is reported with this
  // scenario's own error text.
  if (!HL7Library().Exists("ZPI_Z01", "24", kCustomVendor)) throw EVKError("Error Message");
  // The vendor is part of the key under which the definition is filed, so it has to be given here,
  // unlike for the standard messages above.
  TVKHL7Message msg("ZPI_Z01", "24", kCustomVendor);
  msg.SetString("ZAU/inscarrier1", "aaaaaa");
  msg.SetString("ZAU/preauthcd1", "BBBB");
  WriteMessage(AMemo, msg, AAsXML);
}

// The console matches its argument against the first column exactly, so the names must stay
// unique, and "all" is taken as the word for every scenario.
std::span<const TVKScenario> Scenarios() {
  // Static storage keeps the returned span valid after the function ends. The array size must
  // follow the number of rows: a row too many does not compile, but a row too few leaves an entry
  // with a null Run. The lambda captures nothing and therefore converts to the plain function
  // pointer.
  static constexpr std::array<TVKScenario, 10> kScenarios{{
      {"create-basic", "Message Create (Basic)", CreateMessageBasic, true},
      {"create-path-basic", "Create Message with Path (Basic)", CreateMessagePathBasic, true},
      {"parse-basic", "Message Parse (Basic)", ParseMessageBasic, true},
      {"parse-path-basic", "Message Parse with Path (Basic)", ParseMessagePathBasic, true},
      {"create-advanced", "Message Create (Advanced)", CreateMessageAdvanced, true},
      {"create-path-advanced", "Create Message with Path (Advanced)", CreateMessagePathAdvanced,
       true},
      {"parse-advanced", "Message Parse (Advanced)", ParseMessageAdvanced, true},
      {"parse-path-advanced", "Message Parse with Path (Advanced)",
       [](IVKMemo& AMemo, bool) { ParseMessagePathAdvanced(AMemo); }, false},
      {"create-custom", "Create Custom Message", CreateCustomMessage, true},
      {"create-custom-path", "Create Custom Message With Path", CreateCustomMessagePath, true},
  }};
  return kScenarios;
}

} // namespace vk
