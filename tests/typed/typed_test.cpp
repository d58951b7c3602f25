// The typed classes at work: building and reading messages through them, repetitions, values of
// any type, owners and setters, the renamed v2.2 properties, and the misuse that must not
// compile.
#include "typed/v22/VKHL722.h"
#include "typed/v24/VKHL724.h"

#include "engine/VKHL7Definition.h"
#include "tests/support/expect_throw.h"
#include "tests/support/libraries.h"
#include "value/vkErrors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace vk {
namespace {

const std::filesystem::path kSource = VK_SOURCE_DIR;

// Readers of a message hand out views into it: not on a temporary message, nor through a
// temporary owner, whose node dies at the end of the expression.
template <class M>
concept ReadsAMessage = requires {
  std::declval<M&>().MSH();
};
// M() is a temporary, so the concept holds only if the reader can be called on an rvalue. Inside a
// requires expression on a template parameter, a refused call makes the concept false instead of
// stopping the build, which lets a static_assert check the refusal.
template <class M>
concept ReadsATemporaryMessage = requires {
  M().MSH();
};
// The same question for a group getter that takes an index, as a refusal by MSH() alone would say
// nothing about the repeating getters.
template <class M>
concept ReadsATemporaryMessageList = requires {
  M().GetPATIENT_RESULT(0);
};
// An lvalue owner keeps its node past the expression, so its arrow has to work. This is the
// positive counterpart of the next concept.
template <class T>
concept ReadsAnOwner = requires {
  std::declval<TVKOwned<T>&>()->Num1();
};
template <class T>
concept ReadsATemporaryOwner = requires {
  TVKOwned<T>()->Num1();
};
// Each refusal is paired with the same call on a named object. Without the first half, the second
// would also pass if MSH() were missing or misspelt, since any ill-formed call makes a concept
// false.
static_assert(ReadsAMessage<TvkORU_R01_24> && !ReadsATemporaryMessage<TvkORU_R01_24>);
// No positive half is needed here: the tests below call GetPATIENT_RESULT(0) on named messages and
// would not compile without it.
static_assert(!ReadsATemporaryMessageList<TvkORU_R01_24>);
static_assert(ReadsAMessage<TvkADT_A01_22> && !ReadsATemporaryMessage<TvkADT_A01_22>);
static_assert(ReadsAnOwner<TvkSN_24> && !ReadsATemporaryOwner<TvkSN_24>);
// A setter takes an owner, never a view of a node that some tree owns.
template <class V>
concept GoesToASetter = requires {
  TvkPID_24().SetPatientAccountNumber(std::declval<V>());
};
// declval gives an rvalue, which is what the tests pass with std::move, so the view is refused for
// its type and not for its value category.
static_assert(GoesToASetter<TVKOwned<TvkCX_24>> && !GoesToASetter<TvkCX_24>);
// A view is its node and the stamp of the tree it was made in: small enough to pass by value.
static_assert(sizeof(TvkPID_24) <= 3 * sizeof(void*), "a view is three words at most");

class TypedTest : public ::testing::Test {
protected:
  // Runs once before the first test of the suite. Both versions are needed because the tests build
  // v2.2 and v2.4 classes.
  static void SetUpTestSuite() { test::LoadShippedLibraries({"2.2", "2.4"}); }
};

// Goes both ways: values set through typed views are looked up by path, then the message is
// written as ER7, read into a second message and looked up through typed views again.
TEST_F(TypedTest, ValuesSetTypedAreReadByPathAndValuesParsedAreReadTyped) {
  TvkORU_R01_24 msg;
  TvkORU_R01_PATIENT_RESULT_24 result = msg.GetPATIENT_RESULT(0);
  TvkPID_24 pid = result.PATIENT().PID();
  pid.GetPatientIdentifierList(0).ID().SetAsString("555-44-4444");
  pid.GetPatientName(0).Givenname().SetAsString("John");
  TvkORU_R01_PATIENT_RESULT_ORDER_OBSERVATION_24 order = result.GetORDER_OBSERVATION(0);
  order.OBR().UniversalServiceIdentifier().Identifier().SetAsString("GLU");
  TvkOBX_24 obx = order.GetOBSERVATION(0).OBX();
  obx.ValueType().SetAsString("SN");
  // The observation value is built outside the message, as its element takes any type and so has
  // no typed view of its own to fill in. OBX-2 is set to SN above because it tells a reader of the
  // text which type OBX-5 holds.
  TVKOwned<TvkSN_24> value;
  value->Num1().SetAsString("182");
  ASSERT_TRUE(obx.SetObservationValue(0, std::move(value)));

  // Typed getters count repetitions from 0 and paths count from 1, so GetPATIENT_RESULT(0) and
  // PATIENT_RESULT(1) are the same group. Comparing nodes shows that both reach one object and not
  // two equal ones.
  EXPECT_EQ(msg.GetValue("PATIENT_RESULT(1)/PATIENT/PID"), pid.GetNode());
  EXPECT_EQ(pid.GetNode()->GetString("PatientIdentifierList(1)/ID"), "555-44-4444");
  EXPECT_EQ(msg.GetString("PATIENT_RESULT/PATIENT/PID/PatientName/Givenname"), "John");
  EXPECT_EQ(msg.GetString("PATIENT_RESULT/ORDER_OBSERVATION/OBSERVATION/OBX/ObservationValue/Num1"),
            "182");

  TvkORU_R01_24 parsed;
  parsed.SetAsHL7(msg.GetAsHL7());
  EXPECT_TRUE(parsed.UnreadLines().empty());
  TvkORU_R01_PATIENT_RESULT_24 readResult = parsed.GetPATIENT_RESULT(0);
  TvkPID_24 readPid = readResult.PATIENT().PID();
  EXPECT_EQ(readPid.GetPatientIdentifierList(0).ID().GetAsString(), "555-44-4444");
  EXPECT_EQ(readPid.GetPatientName(0).Givenname().GetAsString(), "John");
  TvkOBX_24 readObx = readResult.GetORDER_OBSERVATION(0).GetOBSERVATION(0).OBX();
  // The getter of an element of any type returns a plain node, so the caller wraps it in the view
  // of the type it expects, here SN.
  EXPECT_EQ(TvkSN_24(readObx.GetObservationValue(0)).Num1().GetAsString(), "182");
  EXPECT_EQ(parsed.PATIENT_RESULTRepCount(), 1) << "reading what exists adds nothing";
}

// A new read releases the nodes of the text before: views made earlier refuse to be used, in
// every build, instead of reading released nodes or losing writes; views made after it work.
TEST_F(TypedTest, ViewsKeptAcrossANewReadAreRefused) {
  // Both texts have the same structure and differ only in their values, so the element each old
  // view stood for exists again after the second read. The refusal therefore can't come from a
  // missing element.
  const std::string first = "MSH|^~\\&|A|B|||20240101||ORU^R01|1|P|2.4\rPID|1||1||Old^Ann\r";
  const std::string second = "MSH|^~\\&|A|B|||20240101||ORU^R01|2|P|2.4\rPID|1||2||New^Bob\r";
  for (const bool asXml : {false, true}) {
    // Declared inside the loop so that each format starts from a message that has read nothing
    // yet.
    TvkORU_R01_24 msg;
    msg.SetAsHL7(first);
    TvkPID_24 pid = msg.GetPATIENT_RESULT(0).PATIENT().PID();
    TvkST_24 given = pid.GetPatientName(0).Givenname();
    EXPECT_EQ(given.GetAsString(), "Ann");
    if (asXml) {
      // The XML is made by letting another message read the second ER7 text, so both rounds bring
      // in the same content and can share the expectations below.
      TvkORU_R01_24 source;
      source.SetAsHL7(second);
      msg.SetAsXML(source.GetAsXML());
    } else {
      msg.SetAsHL7(second);
    }
    // The four uses are a read and a write on a primitive view, then a getter and a repetition
    // count on a segment view. Each is wrapped in a function so that one assertion can run them
    // all.
    for (const std::function<void()>& use : std::initializer_list<std::function<void()>>{
             [&] { static_cast<void>(given.GetAsString()); }, [&] { given.SetAsString("Lost"); },
             [&] { static_cast<void>(pid.GetPatientName(0)); },
             [&] { static_cast<void>(pid.PatientNameRepCount()); }}) {
      EXPECT_THROW_MSG(use(), EVKError, "Typed view used after its message read a new text")
          << (asXml ? "XML" : "ER7");
    }
    // The message itself stays usable: views fetched again from it belong to the new tree.
    TvkPID_24 fresh = msg.GetPATIENT_RESULT(0).PATIENT().PID();
    EXPECT_EQ(fresh.GetPatientName(0).Givenname().GetAsString(), "Bob");
    EXPECT_EQ(msg.GetString("PID-5"), "New^Bob");
  }
}

TEST_F(TypedTest, RepetitionsAreCreatedOneAtATimeAndFoundAgain) {
  TvkORU_R01_24 msg;
  TvkPID_24 pid = msg.GetPATIENT_RESULT(0).PATIENT().PID();
  // Reaching PID creates the segment but no repetition of its repeating fields, so the count
  // starts at 0.
  EXPECT_EQ(pid.PatientNameRepCount(), 0);
  const TvkXPN_24 first = pid.GetPatientName(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(pid.PatientNameRepCount(), 1);
  // Asking again for index 0 finds the existing node, through the Get form and the plain form
  // alike. The count below is still 1, so neither call added a repetition.
  EXPECT_EQ(pid.GetPatientName(0).GetNode(), first.GetNode());
  EXPECT_EQ(pid.PatientName(0).GetNode(), first.GetNode());
  EXPECT_EQ(pid.PatientNameRepCount(), 1);

  const TvkXPN_24 second = pid.GetPatientName(1);
  const TvkXPN_24 third = pid.GetPatientName(5); // appended after the two, not padded to six
  EXPECT_EQ(pid.PatientNameRepCount(), 3);
  EXPECT_NE(third.GetNode(), second.GetNode());
  // Index 5 was asked for with two names present, so the new one became the third: index 2 for the
  // getters, 3 in a path.
  EXPECT_EQ(pid.GetNode()->GetValue("PatientName(3)", true), third.GetNode());
}

TEST_F(TypedTest, AnObservationValueStoredIsReturnedAsThatVeryObject) {
  TvkORU_R01_24 msg;
  TvkOBX_24 obx = msg.GetPATIENT_RESULT(0).GetORDER_OBSERVATION(0).GetOBSERVATION(0).OBX();
  EXPECT_EQ(obx.ObservationValueRepCount(), 0);
  TVKOwned<TvkSN_24> value;
  EXPECT_EQ(value->GetNode()->Count(), 4) << "the SN components exist at once";
  value->Num1().SetAsString("182");
  // The raw pointer is taken before the move, because the owner is empty afterwards. It is what
  // proves below that the OBX holds this very node and not a copy.
  TVKHL7Object* node = value->GetNode();
  ASSERT_TRUE(obx.SetObservationValue(0, std::move(value)));
  EXPECT_FALSE(value) << "the OBX took the node";
  EXPECT_EQ(obx.ObservationValueRepCount(), 1);
  EXPECT_EQ(obx.GetObservationValue(0), node);
  EXPECT_EQ(TvkSN_24(obx.GetObservationValue(0)).Num1().GetAsString(), "182");
}

TEST_F(TypedTest, SegmentsAndGroupsBuiltDirectlyHaveNoElements) {
  TVKOwned<TvkPID_24> pid;
  // Unlike a data type such as SN above, whose components exist at once, a segment built outside a
  // message starts with nothing in it. Getters then give empty views, counts are 0 and setters
  // refuse.
  EXPECT_EQ(AsHL7Object(pid.Get())->Count(), 0);
  EXPECT_EQ(pid->PatientNameRepCount(), 0);
  EXPECT_FALSE(pid->SetIDPID());
  EXPECT_FALSE(pid->GetPatientName(0));
  EXPECT_FALSE(pid->GetPatientName(0).Givenname()) << "a view without a node gives no nodes";
  // std::move only offers the owner to the setter; the node leaves it when the setter stores it,
  // which cannot happen here.
  TVKOwned<TvkCX_24> account;
  EXPECT_FALSE(pid->SetPatientAccountNumber(std::move(account)));
  EXPECT_TRUE(account) << "what was not stored stays with the caller";

  TVKOwned<TvkORU_R01_PATIENT_RESULT_PATIENT_24> group;
  EXPECT_FALSE(group->PID());
  EXPECT_EQ(group->NK1RepCount(), 0);
}

TEST_F(TypedTest, SettersReplaceOrAppendAndTakeTheNodeOnlyWhenTheyStore) {
  TvkORU_R01_24 msg;
  TvkPID_24 pid = msg.GetPATIENT_RESULT(0).PATIENT().PID();
  // An old value is put in first, so that the checks below show a replacement and not a first
  // store.
  pid.PatientAccountNumber().ID().SetAsString("old");
  TVKOwned<TvkCX_24> account;
  account->ID().SetAsString("new");
  TVKHL7Object* node = account->GetNode();
  ASSERT_TRUE(pid.SetPatientAccountNumber(std::move(account)));
  EXPECT_FALSE(account);
  EXPECT_EQ(pid.PatientAccountNumber().GetNode(), node);
  EXPECT_EQ(msg.GetString("PATIENT_RESULT/PATIENT/PID/PatientAccountNumber/ID"), "new");

  pid.GetPatientName(0).Givenname().SetAsString("first");
  TVKOwned<TvkXPN_24> name;
  name->Givenname().SetAsString("second");
  // A negative index is refused and leaves the owner filled, which is why the same name can be
  // offered again at index 7.
  EXPECT_FALSE(pid.SetPatientName(-1, std::move(name)));
  ASSERT_TRUE(name);
  // With one name present, index 7 stores at index 1 and the count becomes 2, just as the getters
  // append for an index past the end.
  EXPECT_TRUE(pid.SetPatientName(7, std::move(name))) << "past the end: appended";
  EXPECT_EQ(pid.PatientNameRepCount(), 2);
  EXPECT_EQ(pid.GetPatientName(1).Givenname().GetAsString(), "second");

  TVKOwned<TvkXPN_24> replacement;
  replacement->Givenname().SetAsString("replaced");
  // Index 0 exists, so its node is replaced and the count stays at 2.
  EXPECT_TRUE(pid.SetPatientName(0, std::move(replacement)));
  EXPECT_EQ(pid.PatientNameRepCount(), 2);
  EXPECT_EQ(msg.GetString("PATIENT_RESULT/PATIENT/PID/PatientName(1)/Givenname"), "replaced");
}

TEST_F(TypedTest, RenamedPropertiesReachTheirKeys) {
  TVKOwned<TvkAD_22> address;
  address->Type_().SetAsString("H");
  // The underscore belongs to the C++ name only. In the tree and in paths the key is still Type,
  // and both routes reach one node.
  EXPECT_EQ(address->GetNode()->GetValue("Type", true), address->Type_().GetNode());
  EXPECT_EQ(address->GetNode()->GetString("Type"), "H");

  TVKOwned<TvkIN3_22> in3; // a segment built directly: look at one of a message instead
  EXPECT_FALSE(in3->Operator_());
  TvkADT_A01_22 msg;
  TvkIN3_22 inMessage = msg.GetINSURANCE(0).IN3();
  inMessage.Operator_().FamilyName().SetAsString("Smith");
  EXPECT_EQ(msg.GetString("INSURANCE/IN3/Operator/FamilyName"), "Smith");
}

// The v2.2 ADT^A01 built typed and the same message read from ER7 and from XML give the same
// values through the typed getters and through paths.
TEST_F(TypedTest, AdmissionBuiltTypedReadsTheSameAsParsedFromER7AndXML) {
  TvkADT_A01_22 built;
  built.MSH().Sendingfacility().SetAsString("Sending");
  built.MSH().Sequencenumber().SetAsString("123");
  built.PID().PatientName().FamilyName().SetAsString("Doe");
  built.PID().PatientName().GivenName().SetAsString("John");
  built.PID().GetPatientIDInternalID(0).IDNumber().SetAsString("123456");
  built.EVN().EventTypeCode().SetAsString("A01"); // EVN and PV1 are required
  built.PV1().PatientClass().SetAsString("I");

  // One row holds a value's path, its typed getter chain and the text expected from both, so that
  // each message is checked by the same list.
  struct TCase {
    const char* Path;
    std::function<std::string(TvkADT_A01_22&)> Typed;
    const char* Expected;
  };
  const TCase cases[] = {
      {"MSH/Sendingfacility", [](auto& m) { return m.MSH().Sendingfacility().GetAsString(); },
       "Sending"},
      {"MSH/Sequencenumber", [](auto& m) { return m.MSH().Sequencenumber().GetAsString(); }, "123"},
      {"PID/PatientName/FamilyName",
       [](auto& m) { return m.PID().PatientName().FamilyName().GetAsString(); }, "Doe"},
      {"PID/PatientName/GivenName",
       [](auto& m) { return m.PID().PatientName().GivenName().GetAsString(); }, "John"},
      {"PID/PatientIDInternalID(1)/IDNumber",
       [](auto& m) { return m.PID().GetPatientIDInternalID(0).IDNumber().GetAsString(); },
       "123456"},
  };
  TvkADT_A01_22 fromER7;
  fromER7.SetAsHL7(built.GetAsHL7());
  EXPECT_TRUE(fromER7.UnreadLines().empty());
  TvkADT_A01_22 fromXML;
  fromXML.SetAsXML(built.GetAsXML());
  // Loops over pointers, so the three messages themselves are checked and none is copied.
  for (auto* msg : {&built, &fromER7, &fromXML})
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Path);
      EXPECT_EQ(c.Typed(*msg), c.Expected);
      EXPECT_EQ(msg->GetString(c.Path), c.Expected);
    }
  // Checked last, after the typed getter has asked for repetition 0, to show that it found the
  // parsed one and added no second.
  EXPECT_EQ(fromER7.PID().PatientIDInternalIDRepCount(), 1);
  EXPECT_EQ(fromXML.PID().PatientIDInternalIDRepCount(), 1);
}

} // namespace
} // namespace vk
