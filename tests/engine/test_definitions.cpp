// HL7 v2.2 definitions for the engine tests, registered in code: the data types, segments,
// groups and messages of ADT^A01 and ORU^R01. One definition per entry:
//   <kind> <name> <item>...     kind B, C, S, G or M; continuation lines start with blanks
// An item is name:type, "*" marks a repeating item and "!" a required one. A base type (B) has a
// single item: the name its data type is derived from.
#include "tests/engine/test_definitions.h"

#include "engine/VKHL7Definition.h"

#include <sstream>
#include <vector>

namespace vk::test {
namespace {

const char* const kDefinitionsV22 = R"(
B DT Date
B FT String
B ID String
B NM Numeric
B SI NumericNonNegative
B ST String
B TN String
B TX String
B VARIES varies
C AD StreetAddress:ST OtherDesignation:ST City:ST StateOrProvince:ST ZipOrPostalCode:ID
  Country:ID Type:ID OtherGeographicDesignation:ST
C CE Identifier:ID Text:ST NameOfCodingSystem:ST AlternateIdentifier:ST AlternateText:ST
  NameOfAlternateCodingSystem:ST
C CK IDNumber:NM CheckDigit:ST CodeIdentifyingTheCheckDigitSchemeEmployed:ID
  AssigningAuthority:ST
C CM_AUI AuthorizationNumber:ST Date:DT Source:ST
C CM_DDI DelayDays:ST Amount:NM NumberOfDays:NM
C CM_DLD DischargeLocation:ID EffectiveDate:TS
C CM_DTN DayType:ID NumberOfDays:NM
C CM_EIP ParentsPlacerOrderNumber:ST ParentsFillerOrderNumber:ST
C CM_FILLER UniqueFillerId:ID FillerApplicationID:ID
C CM_FINANCE FinancialClassID:ID EffectiveDate:TS
C CM_GROUP_ID UniqueGroupId:ID PlacerApplicationId:ID
C CM_INTERNAL_LOCATION NurseUnit:ID Room:ID Bed:ID FacilityID:ID BedStatus:ID Etage:ID Klinik:ID
  Zentrum:ID
C CM_JOB_CODE JobCode:ID EmployeeClassification:ID
C CM_LICENSE_NO LicenseNumber:ST IssuingState_province_country:ST
C CM_MOC DollarAmount:ST ChargeCode:ST
C CM_MSG MessageType:ID TriggerEvent:ID
C CM_NDL InterpreterTechnician:CN StartDatetime:TS EndDatetime:TS Location:CM_INTERNAL_LOCATION
C CM_OCD OccurrenceCode:ID OccurrenceDate:DT
C CM_OSP OccurrenceSpanCode:ID OccurrenceSpanStartDate:DT OccurrenceSpanStopDate:DT
C CM_PARENT_RESULT ObservationIdentifier:CE SubID:ST Result:CE
C CM_PAT_ID IDNumber:ST CheckDigit:NM CheckDigitScheme:ID FacilityID:ID Type:ID
C CM_PAT_ID_0192 IDNumber:ST CheckDigit:NM CheckDigitScheme:ID FacilityID:ID Type:ID
C CM_PCF PrecertificationPatientType:ID PrecertificationRequired:ID PrecertificationWindwow:TS
C CM_PEN PenaltyID:ID PenaltyAmount:NM
C CM_PLACER UniquePlacerId:ID PlacerApplication:ID
C CM_PRACTITIONER ProcedurePractitionerID:CE ProcedurePractitionerType:ST
C CM_PTA PolicyType:ID AmountClass:ID Amount:NM
C CM_RI RepeatPattern:ST ExplicitTimeInterval:ST
C CM_RMC RoomType:ID AmountType:ID CoverageAmount:NM
C CM_SPS SpecimenSourceNameOrCode:CE Additives:TX Freetext:TX BodySite:CE SiteModifier:CE
C CM_UVC ValueCode:ID ValueAmount:NM
C CN IDNumber:ID FamilyName:ST GivenName:ST MiddleInitialOrName:ST Suffix:ST Prefix:ST Degree:ST
  SourceTableId:ID Adresse:AD Telefon:TN Faxnummer:TN OnlineNummer:TN EMail:ST
C CQ_QUANTITY Quantity:ST Units:ST
C PN FamilyName:ST GivenName:ST MiddleInitialOrName:ST Suffix:ST Prefix:ST Degree:ST
C TQ Quantity:CQ_QUANTITY Interval:CM_RI Duration:ST StartDatetime:TS EndDatetime:TS Priority:ID
  Condition:ST Text:TX Conjunction:ID OrderSequencing:ST
C TS TimeOfAnEvent:ST DegreeOfPrecision:ST
S ACC Accidentdatetime:TS Accidentcode:ID Accidentlocation:ST
S AL1 SetIDAllergy:SI AllergyType:ID Allergycodemnemonicdescription:CE AllergySeverity:ID
  AllergyReaction:ST IdentificationDate:DT
S DG1 SetIDdiagnosis:SI Diagnosiscodingmethod:ID Diagnosiscode:ID Diagnosisdescription:ST
  Diagnosisdatetime:TS DiagnosisDRGtype:ID Majordiagnosticcategory:CE Diagnosticrelatedgroup:ID
  DRGapprovalindicator:ID DRGgrouperreviewcode:ID Outliertype:ID Outlierdays:NM Outliercost:NM
  Grouperversionandtype:ST DiagnosisDRGpriority:NM Diagnosingclinician:CN
S DSC ContinuationPointer:ST
S EVN EventTypeCode:ID Datetimeofevent:TS Datetimeplannedevent:TS EventReasonCode:ID
  OperatorID:ID
S GT1 SetIDguarantor:SI Guarantornumber:CK Guarantorname:PN Guarantorspousename:PN
  Guarantoraddress:AD Guarantorphonenumberhome:TN* Guarantorphonenumberbusiness:TN*
  Guarantordateofbirth:DT Guarantorsex:ID Guarantortype:ID Guarantorrelationship:ID
  Guarantorsocialsecuritynumber:ST Guarantordatebegin:DT Guarantordateend:DT
  Guarantorpriority:NM Guarantoremployername:ST Guarantoremployeraddress:AD
  Guarantoremployphonenumber:TN* GuarantoremployeeIDnumber:ST Guarantoremploymentstatus:ID
  Guarantororganization:ST
S IN1 SetIDinsurance:SI InsuranceplanID:ID InsurancecompanyID:ST Insurancecompanyname:ST
  Insurancecompanyaddress:AD Insurancecompanycontactpers:PN Insurancecompanyphonenumber:TN*
  Groupnumber:ST Groupname:ST InsuredsgroupemployerID:ST Insuredsgroupemployername:ST
  Planeffectivedate:DT Planexpirationdate:DT Authorizationinformation:CM_AUI Plantype:ID
  Nameofinsured:PN Insuredsrelationshiptopatient:ID Insuredsdateofbirth:DT Insuredsaddress:AD
  Assignmentofbenefits:ID Coordinationofbenefits:ID Coordinationofbenefitspriority:ST
  Noticeofadmissioncode:ID Noticeofadmissiondate:DT Reportofeligibilitycode:ID
  Reportofeligibilitydate:DT Releaseinformationcode:ID Preadmitcertification:ST
  Verificationdatetime:TS Verificationby:CN Typeofagreementcode:ID Billingstatus:ID
  Lifetimereservedays:NM Delaybeforelifetimereservedays:NM Companyplancode:ID Policynumber:ST
  Policydeductible:NM Policylimitamount:NM Policylimitdays:NM Roomratesemiprivate:NM
  Roomrateprivate:NM Insuredsemploymentstatus:CE Insuredssex:ID Insuredsemployeraddress:AD
  Verificationstatus:ST PriorinsuranceplanID:ID
S IN2 InsuredsemployeeID:ST Insuredssocialsecuritynumber:ST Insuredsemployername:CN
  Employerinformationdata:ID Mailclaimparty:ID Medicarehealthinsurancecardnumber:NM
  Medicaidcasename:PN Medicaidcasenumber:NM Champussponsorname:PN ChampusIDnumber:NM
  Dependentofchampusrecipient:ID Champusorganization:ST Champusstation:ST Champusservice:ID
  Champusrankgrade:ID Champusstatus:ID Champusretiredate:DT
  Champusnonavailabilitycertificationonfile:ID Babycoverage:ID Combinebabybill:ID
  Blooddeductible:NM Specialcoverageapprovalname:PN Specialcoverageapprovaltitle:ST
  Noncoveredinsurancecode:ID* PayorID:ST PayorsubscriberID:ST Eligibilitysource:ID
  Roomcoveragetypeamount:CM_RMC* Policytypeamount:CM_PTA* Dailydeductible:CM_DDI
S IN3 SetIDinsurancecertification:SI Certificationnumber:ST Certifiedby:CN
  Certificationrequired:ID Penalty:CM_PEN Certificationdatetime:TS
  Certificationmodifydatetime:TS Operator:CN Certificationbegindate:DT Certificationenddate:DT
  Days:CM_DTN Nonconcurcodedescription:CE Nonconcureffectivedatetime:TS Physicianreviewer:CN
  Certificationcontact:ST Certificationcontactphonenumber:TN* Appealreason:CE
  Certificationagency:CE Certificationagencyphonenumber:TN*
  Precertificationrequiredwindow:CM_PCF* Casemanager:ST Secondopiniondate:DT
  Secondopinionstatus:ID Secondopiniondocumentationreceived:ID Secondopinionpractitioner:CN
S MSH FieldSeparator:ST Encodingcharacters:ST Sendingapplication:ST Sendingfacility:ST
  Receivingapplication:ST Receivingfacility:ST DateTimeofmessage:TS Security:ST
  Messagetype:CM_MSG MessageControlID:ST ProcessingID:ID VersionID:ID Sequencenumber:NM
  Continuationpointer:ST AcceptAcknowledgmenttype:ID ApplicationAcknowledgmenttype:ID
  Countrycode:ID
S NK1 SetIDNextofKin:SI NKName:PN Relationship:CE Address:AD PhoneNumber:TN*
  BusinessPhoneNumber:TN ContactRole:CE StartDate:DT EndDate:DT NextofKin:ST
  Nextofkinjobcodeclass:CM_JOB_CODE NextofKinEmployeeNumber:ST OrganizationName:ST
S NTE SetIDNotesandComments:SI SourceofComment:ID Comment:FT*
S OBR SetIDObservationRequest:SI PlacerOrderNumber:CM_PLACER FillerOrderNumber:CM_FILLER
  UniversalServiceID:CE Priority:ID Requesteddatetime:TS Observationdatetime:TS
  Observationenddatetime:TS CollectionVolume:CQ_QUANTITY CollectorIdentifier:CN*
  Specimenactioncode:ID DangerCode:CE Relevantclinicalinformation:ST Specimenreceiveddatetime:TS
  Specimensource:CM_SPS OrderingProvider:CN OrderCallbackPhoneNumber:TN* Placerfield1:ST
  Placerfield2:ST FillerField1:ST FillerField2:ST Resultsreportstatuschangedatetime:TS
  ChargetoPractice:CM_MOC DiagnosticservicesectionID:ID ResultStatus:ID
  ParentResult:CM_PARENT_RESULT Quantitytiming:TQ* ResultCopiesTo:CN* ParentNumber:CM_EIP
  TransportationMode:ID ReasonforStudy:CE* PrincipalResultInterpreter:CM_NDL
  AssistantResultInterpreter:CM_NDL* Technician:CM_NDL* Transcriptionist:CM_NDL*
  Scheduleddatetime:TS
S OBX SetIDObservationalSimple:SI ValueType:ID ObservationIdentifier:CE ObservationSubID:ST
  ObservationValue:VARIES Units:CE ReferencesRange:ST AbnormalFlags:ID* Probability:NM
  NatureofAbnormalTest:ID Observationresultstatus:ID Effectivedatelastobservationnormalvalues:TS
  UserDefinedAccessChecks:ST Datetimeoftheobservation:TS ProducersID:CE ResponsibleObserver:CN
S ORC OrderControl:ID PlacerOrderNumber:CM_PLACER FillerOrderNumber:CM_FILLER
  PlacerGroupNumber:CM_GROUP_ID OrderStatus:ID ResponseFlag:ID Quantitytiming:TQ*
  ParentOrder:CM_EIP Datetimeoftransaction:TS EnteredBy:CN VerifiedBy:CN OrderingProvider:CN
  EnterersLocation:CM_PARENT_RESULT CallBackPhoneNumber:TN* Ordereffectivedatetime:TS
  OrderControlCodeReason:CE EnteringOrganization:CE EnteringDevice:CE Actionby:CN
S PID SetIDPatientID:SI PatientIDExternalID:CK PatientIDInternalID:CM_PAT_ID*
  AlternatePatientID:ST PatientName:PN MothersMaidenName:ST DateofBirth:TS Sex:ID
  PatientAlias:PN* Race:ID PatientAddress:AD* Countycode:ID PhoneNumberHome:TN*
  PhoneNumberBusiness:TN* LanguagePatient:ST MaritalStatus:ID Religion:ID
  PatientAccountNumber:CK Socialsecuritynumberpatient:ST
  Driverslicensenumberpatient:CM_LICENSE_NO MothersIdentifier:CK EthnicGroup:ID BirthPlace:ST
  MultipleBirthIndicator:ID BirthOrder:NM Citizenship:ID* VeteransMilitaryStatus:ST
S PR1 SetIDprocedure:SI Procedurecodingmethod:ID* Procedurecode:ID* Proceduredescription:ST*
  Proceduredatetime:TS Proceduretype:ID Procedureminutes:NM Anesthesiologist:CN
  Anesthesiacode:ID Anesthesiaminutes:NM Surgeon:CN ProcedurePractitioner:CM_PRACTITIONER*
  Consentcode:ID Procedurepriority:NM
S PV1 SetIDPatientVisit:SI PatientClass:ID AssignedPatientLocation:CM_INTERNAL_LOCATION
  AdmissionType:ID PreadmitNumber:ST PriorPatientLocation:CM_INTERNAL_LOCATION
  AttendingDoctor:CN ReferringDoctor:CN ConsultingDoctor:CN* HospitalService:ID
  TemporaryLocation:CM_INTERNAL_LOCATION PreadmitTestIndicator:ID Readmissionindicator:ID
  AdmitSource:ID AmbulatoryStatus:ID* VIPIndicator:ID AdmittingDoctor:CN Patienttype:ID
  VisitNumber:CM_PAT_ID FinancialClass:CM_FINANCE* ChargePriceIndicator:ID CourtesyCode:ID
  CreditRating:ID ContractCode:ID* ContractEffectiveDate:DT* ContractAmount:NM*
  ContractPeriod:NM* InterestCode:ID Transfertobaddebtcode:ID Transfertobaddebtdate:DT
  BadDebtAgencyCode:ID BadDebtTransferAmount:NM BadDebtRecoveryAmount:NM
  DeleteAccountIndicator:ID DeleteAccountDate:DT DischargeDisposition:ID
  DischargedtoLocation:CM_DLD DietType:ID ServicingFacility:ID BedStatus:ID AccountStatus:ID
  PendingLocation:CM_INTERNAL_LOCATION PriorTemporaryLocation:CM_INTERNAL_LOCATION
  Admitdatetime:TS Dischargedatetime:TS CurrentPatientBalance:NM TotalCharges:NM
  TotalAdjustments:NM TotalPayments:NM AlternateVisitID:CM_PAT_ID_0192
S PV2 PriorPendingLocation:CM_INTERNAL_LOCATION AccommodationCode:CE AdmitReason:CE
  TransferReason:CE PatientValuables:ST* PatientValuablesLocation:ST VisitUserCode:ID
  ExpectedAdmitDate:DT ExpectedDischargeDate:DT
S UB1 SetIDUB82:SI Blooddeductible:NM Bloodfurnishedpintsof:NM Bloodreplacedpints:NM
  Bloodnotreplacedpints:NM Coinsurancedays:NM Conditioncode:ID* Covereddays:NM Noncovereddays:NM
  Valueamountandcode:CM_UVC* Numberofgracedays:NM Specialprogramindicator:ID
  PSROURapprovalindicator:ID PSROURapprovedstayfrom:DT PSROURapprovedstayto:DT
  Occurrence:CM_OCD* Occurrencespan:ID Occurrencespanstartdate:DT Occurrencespanenddate:DT
  UB82locator2:ST UB82locator9:ST UB82locator27:ST UB82locator45:ST
S UB2 SetIDUB92:SI Coinsurancedays:ST Conditioncode:ID* Covereddays:ST Noncovereddays:ST
  Valueamountandcode:CM_UVC* Occurrencecodeanddate:CM_OCD* Occurrencespancodedates:CM_OSP*
  UB92locator2:ST* UB92locator11:ST* UB92locator31:ST Documentcontrolnumber:ST*
  UB92locator49:ST* UB92locator56:ST* UB92locator57:ST UB92Locator78:ST*
G ADT_A01_INSURANCE IN1:IN1! IN2:IN2 IN3:IN3
G ORU_R01_PATIENT_RESULT PATIENT:ORU_R01_PATIENT_RESULT_PATIENT
  ORDER_OBSERVATION:ORU_R01_PATIENT_RESULT_ORDER_OBSERVATION*!
G ORU_R01_PATIENT_RESULT_PATIENT PID:PID! NTE:NTE* PV1:PV1
G ORU_R01_PATIENT_RESULT_ORDER_OBSERVATION ORC:ORC OBR:OBR! NTE:NTE*
  OBSERVATION:ORU_R01_PATIENT_RESULT_ORDER_OBSERVATION_OBSERVATION*
G ORU_R01_PATIENT_RESULT_ORDER_OBSERVATION_OBSERVATION OBX:OBX! NTE:NTE*
M ADT_A01 MSH:MSH! EVN:EVN! PID:PID! NK1:NK1* PV1:PV1! PV2:PV2 OBX:OBX* AL1:AL1* DG1:DG1*
  PR1:PR1* GT1:GT1* INSURANCE:ADT_A01_INSURANCE* ACC:ACC UB1:UB1 UB2:UB2
M ORU_R01 MSH:MSH! PATIENT_RESULT:ORU_R01_PATIENT_RESULT*! DSC:DSC
)";

} // namespace

void RegisterDefinitions(std::string_view ATable, std::string_view AVersion,
                         std::string_view AVendor) {
  // Join continuation lines to their entry, then build one definition per entry.
  std::vector<std::string> entries;
  std::istringstream lines{std::string(ATable)};
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (line[0] == ' ' && !entries.empty())
      entries.back() += line;
    else
      entries.push_back(line);
  }
  for (const std::string& entry : entries) {
    std::istringstream words(entry);
    std::string kind, name, item;
    words >> kind >> name;
    if (HL7Library().Exists(name, AVersion, AVendor)) continue;
    auto definition = std::make_unique<TVKHL7Definition>(name, AVersion, AVendor, kind[0]);
    if (kind == "B") {
      words >> item;
      definition->Add(name, item, 0, 1);
    }
    while (kind != "B" && words >> item) {
      bool repeats = false, required = false;
      while (item.back() == '*' || item.back() == '!') {
        (item.back() == '*' ? repeats : required) = true;
        item.pop_back();
      }
      std::size_t colon = item.find(':');
      definition->Add(item.substr(0, colon), item.substr(colon + 1), required ? 1 : 0,
                      repeats ? -1 : 1, AVendor);
    }
    HL7Library().AddType(std::move(definition));
  }
}

void RegisterV22Definitions() { RegisterDefinitions(kDefinitionsV22, "22", ""); }

} // namespace vk::test
