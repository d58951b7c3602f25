/*
 * Exercises slash-separated paths into nested objects and arrays: splitting off a step, reading,
 * writing, and values made on demand. A step is parsed into a name, a zero-based array index and a
 * length, and what follows that length is the remainder for the next step. Writes take a
 * unique_ptr and return nullptr once the value is stored, or hand it back when the path has no
 * target. Tracked values count their destruction, which shows when a replaced value is released.
 */
#include "value/vkObject.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

// Adds one to the caller's counter when destroyed. It keeps a reference, so the counter has to
// outlive the value.
struct TTrackedValue : TVKValueString {
  TTrackedValue(std::string AText, int& ADestroyed)
      : TVKValueString(std::move(AText)), FDestroyed(ADestroyed) {}
  ~TTrackedValue() override { ++FDestroyed; }
  int& FDestroyed;
};

// Indexes in a path count from 1 and are stored from 0. For "5(2)/1/2" the name "5" gives
// NameIndex 4, "(2)" gives ArrayIndex 1, Len 4 covers "5(2)", and the remainder is "1/2". A name
// that is no usable position gives NameIndex -1, and a missing, zero, negative or unreadable array
// index falls back to 0.
TEST(ParsePathStep, Table) {
  TVKObject o;
  struct Case {
    const char* path;
    const char* name;
    int nameIndex;
    int arrayIndex;
    int len;
    bool nameIsIndex;
    const char* remainder;
  } cases[] = {
      {"OBX(2)/ObservationValue", "OBX", -1, 1, 6, false, "ObservationValue"},
      {"OBX", "OBX", -1, 0, 3, false, ""},
      {"OBX(0)", "OBX", -1, 0, 6, false, ""},
      {"OBX(1)", "OBX", -1, 0, 6, false, ""},
      {"OBX(-1)", "OBX", -1, 0, 7, false, ""},
      {"3", "3", 2, 0, 1, true, ""},
      {"0", "0", -1, 0, 1, true, ""},
      {"-1", "-1", -1, 0, 2, false, ""},
      {"A(2)B", "AB", -1, 1, 5, false, ""},
      {"A)B", "A)B", -1, 0, 3, false, ""},
      {"A((2)", "A", -1, 0, 5, false, ""}, // the inner "(" joins the index text
      {"A(1/2)", "A", -1, 0, 3, false, "2)"},
      {"5(2)/1/2", "5", 4, 1, 4, true, "1/2"},
      {"PID/", "PID", -1, 0, 3, false, ""},
      {"/X", "", -1, 0, 0, false, "X"},
  };
  for (const auto& c : cases) {
    TVKPathInfo info = ParsePathStep(o, c.path);
    EXPECT_EQ(info.Name, c.name) << c.path;
    EXPECT_EQ(info.NameIndex, c.nameIndex) << c.path;
    EXPECT_EQ(info.ArrayIndex, c.arrayIndex) << c.path;
    EXPECT_EQ(info.Len, c.len) << c.path;
    EXPECT_EQ(info.NameIsIndex, c.nameIsIndex) << c.path;
    EXPECT_EQ(PathRemainder(c.path, info), c.remainder) << c.path;
  }
  // Only the empty path gives ArrayIndex -1; the table's steps without an index, even the empty
  // name in "/X", give 0.
  TVKPathInfo empty = ParsePathStep(o, "");
  EXPECT_EQ(empty.Len, 0);
  EXPECT_EQ(empty.ArrayIndex, -1);
}

// SetString appends a pair even when the name exists, so two calls with "a" leave two pairs and
// lookups stop at the first. Missing names read as an empty text, 0 or false and do not throw.
TEST(ObjectLookup, FirstPairWinsAndCaseOfAsciiIgnored) {
  TVKObject o;
  o.SetString("a", "x");
  o.SetString("a", "y");
  EXPECT_EQ(o.Count(), 2);
  EXPECT_EQ(o.GetString("a"), "x");
  EXPECT_EQ(o.GetString("A"), "x");
  o.SetString("\xC3\x9Cnit", "u"); // "Ünit"
  EXPECT_EQ(o.GetString("\xC3\xBCnit"), "");
  EXPECT_EQ(o.GetString("\xC3\x9Cnit"), "u");
  EXPECT_TRUE(o.Contains("a"));
  EXPECT_FALSE(o.Contains(""));
  EXPECT_EQ(o.GetObject(""), nullptr);
  EXPECT_EQ(o.GetInteger("missing"), 0);
  EXPECT_FALSE(o.GetBoolean("missing"));
  EXPECT_EQ(o.GetFloat("missing"), 0.0);
}

TEST(ObjectLookup, TypedGettersReadTheirValues) {
  TVKObject o;
  o.SetInteger("i", -5);
  o.SetBoolean("b", true);
  o.SetFloat("f", 2.5);
  EXPECT_EQ(o.GetInteger("i"), -5);
  EXPECT_TRUE(o.GetBoolean("b"));
  EXPECT_DOUBLE_EQ(o.GetFloat("f"), 2.5);
  EXPECT_EQ(o.GetString("i"), "-5");
}

// A numeric path step counts from 1, but the integer overload of GetPair counts from 0: "2" and
// GetPair(1) both reach "second". Positions outside the object give nullptr.
TEST(ObjectLookup, PositionSteps) {
  TVKObject o;
  o.SetString("first", "1");
  o.SetString("second", "2");
  EXPECT_EQ(o.GetValue("2")->GetAsString(), "2");
  EXPECT_EQ(o.GetValue("0"), nullptr);
  EXPECT_EQ(o.GetValue("3"), nullptr);
  EXPECT_EQ(o.GetPair(1)->GetName(), "second");
  EXPECT_EQ(o.GetPair(2), nullptr);
  EXPECT_EQ(o.GetPair(-1), nullptr);
}

// X: array of five elements; element 1 is an object holding Y, element 2 a string.
class ArrayPaths : public ::testing::Test {
protected:
  void SetUp() override {
    auto x = std::make_unique<TVKArray>();
    x->AddItem(std::make_unique<TTrackedValue>("e0", destroyed));
    auto element = std::make_unique<TVKObject>();
    element->SetString("Y", "why");
    x->AddItem(std::move(element));
    for (int i = 2; i < 5; ++i)
      x->AddItem(std::make_unique<TTrackedValue>("e" + std::to_string(i), destroyed));
    static_cast<void>(o.SetArray("X", std::move(x)));
  }
  TVKArray& X() { return *o.GetArray("X"); }
  // Declared before o so that it is destroyed after it: the tracked values still inside o add to
  // this counter while o is torn down.
  int destroyed = 0;
  TVKObject o;
};

// On reading, an index in the last step is ignored and the whole array comes back. It picks an
// element only when another step follows, as in "X(2)/Y".
TEST_F(ArrayPaths, ReadReturnsWholeArrayAtLastStep) {
  EXPECT_EQ(o.GetValue("X(3)"), &X());
  EXPECT_EQ(o.GetValue("X(2)/Y")->GetAsString(), "why");
  EXPECT_EQ(o.GetValue("X(3)/Y"), nullptr); // element 2 is a string
  EXPECT_EQ(o.GetValue("X(9)/Y"), nullptr);
  EXPECT_EQ(o.GetPair("X(2)/Y")->GetName(), "Y");
  EXPECT_EQ(o.GetPair("X(3)/Y"), nullptr);
  EXPECT_EQ(o.GetArrayLen("X"), 5);
  EXPECT_EQ(o.GetArrayLen("missing"), 0);
}

// Unlike a read, a write uses the index of the last step. "X(3)" replaces element 2, "X(9)" lies
// past the five elements and so appends at index 5, and "X" has no index and so replaces element
// 0.
TEST_F(ArrayPaths, WriteAddressesOneElement) {
  EXPECT_EQ(o.SetValue("X(3)", std::make_unique<TVKValueString>("new")), nullptr);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(X().GetItem(2)->GetAsString(), "new");
  EXPECT_EQ(o.SetValue("X(9)", std::make_unique<TVKValueString>("tail")), nullptr);
  EXPECT_EQ(X().Count(), 6);
  EXPECT_EQ(X().GetItem(5)->GetAsString(), "tail");
  EXPECT_EQ(o.SetValue("X", std::make_unique<TVKValueString>("zero")), nullptr);
  EXPECT_EQ(X().GetItem(0)->GetAsString(), "zero");
  EXPECT_EQ(o.SetValue("X(2)/Y", std::make_unique<TVKValueString>("deep")), nullptr);
  EXPECT_EQ(o.GetString("X(2)/Y"), "deep");
}

// These accessors take the array index as a separate zero-based number. Past the end, a read gives
// nullptr and a write appends, so index 10 lands at 5.
TEST_F(ArrayPaths, ArrayObjectAccessors) {
  EXPECT_EQ(o.GetArrayObject("X", 0)->GetAsString(), "e0");
  EXPECT_EQ(o.GetArrayObject("X", 7), nullptr);
  EXPECT_EQ(o.SetArrayObject("X", 3, std::make_unique<TVKValueString>("r")), nullptr);
  EXPECT_EQ(X().GetItem(3)->GetAsString(), "r");
  EXPECT_EQ(o.SetArrayObject("X", 10, std::make_unique<TVKValueString>("a")), nullptr);
  EXPECT_EQ(X().Count(), 6);
  EXPECT_EQ(X().GetItem(5)->GetAsString(), "a");
  // A negative index is refused and the value returned, so the same object can be offered again to
  // the missing array, which returns it as well.
  auto back = o.SetArrayObject("X", -1, std::make_unique<TVKValueString>("neg"));
  ASSERT_NE(back, nullptr);
  back = o.SetArrayObject("missing", 0, std::move(back));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetAsString(), "neg");
}

TEST(ObjectWrite, MissingTargetsHandTheValueBack) {
  TVKObject o;
  o.SetString("s", "x");
  // Four ways to have no target: an unknown name, an empty path, a step below a plain string, and
  // position 0. None of them adds a pair.
  for (const char* path : {"missing", "", "s/deeper", "0"}) {
    auto back = o.SetValue(path, std::make_unique<TVKValueString>("v"));
    ASSERT_NE(back, nullptr) << path;
    EXPECT_EQ(back->GetAsString(), "v");
  }
  EXPECT_EQ(o.Count(), 1);
}

TEST(ObjectWrite, ReplacingAValueReleasesTheOldOne) {
  int destroyed = 0;
  TVKObject o;
  static_cast<void>(o.SetObject("a", std::make_unique<TTrackedValue>("old", destroyed)));
  EXPECT_EQ(o.SetValue("A", std::make_unique<TVKValueInteger>(3)), nullptr);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(o.GetInteger("a"), 3);
}

TEST(ObjectWrite, NestedObjectsAndDeepPaths) {
  TVKObject root;
  TVKObject* node = &root;
  for (int depth = 0; depth < 1000; ++depth) {
    auto child = std::make_unique<TVKObject>();
    // The raw pointer is taken before the move, which empties child. The object itself stays at
    // its address on the heap, so next remains usable while its parent owns it.
    TVKObject* next = child.get();
    node->SetObject("n", std::move(child));
    node = next;
  }
  node->SetString("leaf", "deep");
  std::string path;
  for (int depth = 0; depth < 1000; ++depth) path += "n/";
  EXPECT_EQ(root.GetString(path + "leaf"), "deep");
  EXPECT_EQ(root.GetString(path + "other"), "");
}

} // namespace
} // namespace vk

namespace vk {
namespace {

// An object whose second pair is deferred: its value appears when the pair is handed out.
class TDeferringObject : public TVKObject {
public:
  // The pair starts without a value and is marked deferred, which tells a pending value from one
  // that is simply null.
  TDeferringObject() {
    SetString("eager", "e");
    auto pair = TVKPair::WithBorrowedName("lazy", nullptr);
    pair->SetDeferred();
    AddPair(std::move(pair));
  }
  // Mutable because CreateDeferredValue is const and still has to count its calls.
  mutable int created = 0;

protected:
  std::unique_ptr<TVKValue> CreateDeferredValue(int AIndex) const override {
    ++created;
    return std::make_unique<TVKValueString>("made at " + std::to_string(AIndex));
  }
};

// PeekPair shows the pair as it is and creates nothing, while reads by name, by position or as
// JSON call CreateDeferredValue. The result is kept in the pair, so created stays at 1 after the
// second read.
TEST(DeferredPairs, ValueIsCreatedOnceWhenThePairIsHandedOut) {
  TDeferringObject o;
  EXPECT_FALSE(o.IsNull()); // a deferred value counts as an empty, not-null value
  EXPECT_TRUE(o.PeekPair(1)->IsDeferred());
  EXPECT_EQ(o.PeekPair(1)->GetValue(), nullptr);
  EXPECT_EQ(o.created, 0);
  EXPECT_EQ(o.GetString("LAZY"), "made at 1");
  EXPECT_EQ(o.GetPair(1)->GetValue()->GetAsString(), "made at 1");
  EXPECT_FALSE(o.PeekPair(1)->IsDeferred());
  EXPECT_EQ(o.created, 1);

  TDeferringObject byPosition;
  // Path position 2 is pair index 1, and the hook receives the zero-based index.
  EXPECT_EQ(byPosition.GetValue("2")->GetAsString(), "made at 1");
  TDeferringObject asText;
  EXPECT_EQ(asText.GetAsJSON(), R"({"eager" : "e","lazy" : "made at 1"})");
  TDeferringObject replaced;
  // A value set before the first read takes the place of the deferred one, so the hook is not
  // called.
  static_cast<void>(replaced.PeekPair(1)->SetValue(std::make_unique<TVKValueInteger>(3)));
  EXPECT_EQ(replaced.GetInteger("lazy"), 3);
  EXPECT_EQ(replaced.created, 0);
}

} // namespace
} // namespace vk
