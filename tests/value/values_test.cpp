#include "tests/support/expect_throw.h"
#include "value/vkErrors.h"
#include "value/vkObject.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

namespace vk {
namespace {

// Counts how many instances were destroyed, to check who releases what.
struct TTrackedValue : TVKValueString {
  explicit TTrackedValue(int& ADestroyed) : TVKValueString("t"), FDestroyed(ADestroyed) {}
  ~TTrackedValue() override { ++FDestroyed; }
  // A reference to the test's own counter, so the counter must be declared before whatever owns
  // the value and outlive it.
  int& FDestroyed;
};

TEST(ScalarValues, KindsAndNullState) {
  // A plain value starts out null yet still reports the string kind, and its getters answer with
  // empty defaults instead of throwing.
  TVKValue bare;
  EXPECT_TRUE(bare.IsNull());
  EXPECT_EQ(bare.GetValueType(), TVKValueType::vtString);
  EXPECT_EQ(bare.GetAsString(), "");
  EXPECT_EQ(bare.GetAsInteger(), 0);

  TVKValueFloat f(1.5);
  EXPECT_FALSE(f.IsNull());
  EXPECT_EQ(f.GetValueType(), TVKValueType::vtFloat);
  EXPECT_EQ(TVKValueInteger(3).GetValueType(), TVKValueType::vtInteger);
  EXPECT_EQ(TVKValueBoolean(true).GetValueType(), TVKValueType::vtBoolean);

  // SetNull only sets the flag; a setter clears it again.
  TVKValueString s("x");
  s.SetNull();
  EXPECT_TRUE(s.IsNull());
  EXPECT_EQ(s.GetAsString(), "x");
  s.SetAsString("y");
  EXPECT_FALSE(s.IsNull());

  // A string value does not parse numbers.
  TVKValueString digits("12");
  // The text "12" gives 0, not 12, and below even "true" reads as false: only the integer, boolean
  // and float classes convert text.
  EXPECT_EQ(digits.GetAsInteger(), 0);
  EXPECT_FALSE(TVKValueString("true").GetAsBoolean());

  // The kind can be set apart from the class and the content: s still holds "y" here.
  s.SetValueType(TVKValueType::vtNull);
  EXPECT_EQ(s.GetValueType(), TVKValueType::vtNull);
}

TEST(ScalarValues, IntegerText) {
  TVKValueInteger i(-12);
  EXPECT_EQ(i.GetAsString(), "-12");
  // The largest 64-bit value must survive exactly, which a detour through double would round.
  i.SetAsString("9223372036854775807");
  EXPECT_EQ(i.GetAsInteger(), INT64_MAX);

  TVKValueInteger kept;
  // The whole text has to be a number; the leading 12 is not taken on its own.
  EXPECT_THROW_MSG(kept.SetAsString("12a"), EVKConvertError, "'12a' is not a valid integer value");
  EXPECT_TRUE(kept.IsNull()); // unchanged by the failed write
  EXPECT_EQ(kept.GetAsInteger(), 0);
}

TEST(ScalarValues, BooleanTextIsExactTrue) {
  TVKValueBoolean b(true);
  for (const char* text : {"TRUE", "True", "1", "", "yes"}) {
    // Set back to true before each text, so that false afterwards proves that SetAsString wrote it
    // and is not left over from the previous round.
    b.SetAsBoolean(true);
    b.SetAsString(text);
    EXPECT_FALSE(b.GetAsBoolean()) << text;
  }
  b.SetAsString("true");
  EXPECT_TRUE(b.GetAsBoolean());
  EXPECT_EQ(b.GetAsString(), "true");
}

TEST(ScalarValues, FloatTextUsesLocaleSeparator) {
  // The exponent form has no plus sign, no padding zeros and no ".0" after a whole mantissa: 1e20
  // gives "1E20".
  TVKValueFloat f(1e20);
  EXPECT_EQ(f.GetAsString(), "1E20");
  f.SetAsFloat(1.5e-7);
  EXPECT_EQ(f.GetAsString(), "1.5E-7");
  // The point is the separator of the "C" locale that a program starts in; these expectations hold
  // only while no other numeric locale is set.
  f.SetAsString("2.25");
  EXPECT_DOUBLE_EQ(f.GetAsFloat(), 2.25);
  EXPECT_THROW_MSG(f.SetAsString("2.x"), EVKConvertError,
                   "'2.x' is not a valid floating point value");
  // As with integers, a refused text leaves the earlier number in place.
  EXPECT_DOUBLE_EQ(f.GetAsFloat(), 2.25);
}

TEST(Arrays, ElementsAndOwnership) {
  // Declared before the array, so that elements released by the array's destructor still find a
  // live counter.
  int destroyed = 0;
  TVKArray a;
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(a.GetValueType(), TVKValueType::vtArray);
  a.AddItem(std::make_unique<TTrackedValue>(destroyed));
  a.AddItem(std::make_unique<TVKValueInteger>(2));
  EXPECT_FALSE(a.IsNull());
  EXPECT_EQ(a.Count(), 2);
  // Reading just outside the two elements, on either side, gives nullptr and does not throw.
  EXPECT_EQ(a.GetItem(-1), nullptr);
  EXPECT_EQ(a.GetItem(2), nullptr);

  // Replacing releases the old element; outside the elements the value comes back.
  EXPECT_EQ(a.SetItem(0, std::make_unique<TVKValueString>("n")), nullptr);
  // The tracked value at index 0 died inside SetItem, which returned nullptr because it took the
  // new value.
  EXPECT_EQ(destroyed, 1);
  // Index 5 lies outside the two elements: the array does not grow, and ownership of "z" returns
  // to the caller, who would otherwise lose it unnoticed.
  auto back = a.SetItem(5, std::make_unique<TVKValueString>("z"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetAsString(), "z");

  // Delete and Clear hand the elements to the caller.
  a.AddItem(std::make_unique<TTrackedValue>(destroyed));
  // The tracked value was appended as the third element, so its index is 2. The count of destroyed
  // values stays at 1 until taken lets go of it.
  auto taken = a.Delete(2);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(a.Count(), 2);
  taken.reset();
  EXPECT_EQ(destroyed, 2);
  // With two elements left, index 2 is out of range. Delete throws here, unlike GetItem and
  // SetItem, which answer through their return value.
  EXPECT_THROW_MSG(static_cast<void>(a.Delete(2)), EVKArgumentOutOfRange, "Argument out of range");
  TVKValueList all = a.Clear();
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(a.Count(), 0);
}

TEST(Arrays, NullWhenEveryElementIsNull) {
  TVKArray a;
  // An element that is itself null does not make the array non-null; an empty string does, since
  // it is a value that was set.
  a.AddItem(std::make_unique<TVKValue>());
  EXPECT_TRUE(a.IsNull());
  a.AddItem(std::make_unique<TVKValueString>(""));
  EXPECT_FALSE(a.IsNull());
}

TEST(Pairs, OwnedAndBorrowedNames) {
  int destroyed = 0;
  {
    TVKPair p("a", std::make_unique<TTrackedValue>(destroyed));
    EXPECT_EQ(p.GetName(), "a");
    // SetValue hands the old value to the caller.
    std::unique_ptr<TVKValue> old = p.SetValue(std::make_unique<TVKValueString>("b"));
    // Still 0, because old now owns the tracked value; the pair only gave it up.
    EXPECT_EQ(destroyed, 0);
    old.reset();
    EXPECT_EQ(destroyed, 1);
    p.SetName("renamed");
    EXPECT_EQ(p.GetName(), "renamed");
    // The returned "b" is dropped at once. It is not tracked, so the counter moves only when the
    // scope ends and the pair releases its new value.
    static_cast<void>(p.SetValue(std::make_unique<TTrackedValue>(destroyed)));
  }
  EXPECT_EQ(destroyed, 2); // destroying the pair released its value

  // The pair refers to this string without owning it, so the string must outlive the pair; static
  // storage guarantees that.
  static const std::string stable = "PatientName";
  auto borrowed = TVKPair::WithBorrowedName(stable, nullptr);
  // Comparing addresses, not text, shows that the name was not copied.
  EXPECT_EQ(borrowed->GetName().data(), stable.data());
  EXPECT_EQ(borrowed->GetValue(), nullptr);
}

// A pair keeps its name's length beside the name's address, in room for 65,534 characters;
// longer names keep their length with their text. Every length and state must survive the
// packing: renaming, moving, deferring and replacing the value.
TEST(Pairs, NamesOfEveryLengthSurviveMovesAndState) {
  for (const std::size_t length : {std::size_t(0), std::size_t(1), std::size_t(0xFFFE),
                                   std::size_t(0xFFFF), std::size_t(70000)}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    int destroyed = 0;
    {
      TVKPair owned(name, std::make_unique<TTrackedValue>(destroyed));
      EXPECT_EQ(owned.GetName(), name);
      owned.SetPendingContent();
      EXPECT_TRUE(owned.IsPendingContent());
      EXPECT_NE(owned.GetValue(), nullptr); // the state bits leave the value's address whole
      TVKPair moved(std::move(owned));
      EXPECT_EQ(moved.GetName(), name);
      EXPECT_TRUE(moved.IsPendingContent());
      EXPECT_EQ(owned.GetName(), "");
      EXPECT_EQ(owned.GetValue(), nullptr);
      moved.SetName(moved.GetName()); // renamed with its own name
      EXPECT_EQ(moved.GetName(), name);
      static_cast<void>(moved.SetValue(nullptr)); // handed back and released here
      EXPECT_EQ(destroyed, 1);
      EXPECT_FALSE(moved.IsDeferred());

      TVKPair borrowed;
      borrowed.SetName("owned first");
      borrowed.SetBorrowedName(name);
      EXPECT_EQ(borrowed.GetName(), name);
      // Names the pair can refer to are not copied; longer ones are.
      EXPECT_EQ(borrowed.GetName().data() == name.data(), length < 0xFFFF);
      borrowed.SetDeferred(true);
      EXPECT_TRUE(borrowed.IsDeferredNull());
      EXPECT_EQ(borrowed.GetName(), name);
    }
    EXPECT_EQ(destroyed, 1);
  }
}

TEST(Objects, NullState) {
  TVKObject o;
  EXPECT_TRUE(o.IsNull());
  EXPECT_EQ(o.GetValueType(), TVKValueType::vtObject);
  // A pair without a value and a pair holding a null value both leave the object null; only the
  // empty string below ends that.
  o.AddPair(std::make_unique<TVKPair>("empty", nullptr));
  static_cast<void>(o.SetObject("bare", std::make_unique<TVKValue>()));
  EXPECT_TRUE(o.IsNull());
  o.SetString("s", "");
  EXPECT_FALSE(o.IsNull());
}

// A class derived outside the library, with its own layer kind: it keeps the traits of the
// library class it derives from.
struct TOwnKindObject : TVKTypedObject {
  TOwnKindObject() { SetLayerKind(7); }
};

TEST(ClassTraits, EachClassAnswersTheTestsOfItsBases) {
  struct TCase {
    const char* Name;
    std::unique_ptr<TVKValue> Value;
    bool String, Array, TypedArray, Object, TypedObject;
    // Rows that leave this out expect layer kind 0; only the derived class sets another.
    int LayerKind = 0;
  };
  TCase cases[] = {
      {"string", std::make_unique<TVKValueString>("a"), true, false, false, false, false},
      {"integer", std::make_unique<TVKValueInteger>(1), false, false, false, false, false},
      {"boolean", std::make_unique<TVKValueBoolean>(true), false, false, false, false, false},
      {"float", std::make_unique<TVKValueFloat>(1.5), false, false, false, false, false},
      {"array", std::make_unique<TVKArray>(), false, true, false, false, false},
      {"typed array", std::make_unique<TVKTypedArray>(), false, true, true, false, false},
      {"type items", std::make_unique<TVKTypeItems>(), false, true, false, false, false},
      {"object", std::make_unique<TVKObject>(), false, false, false, true, false},
      {"type", std::make_unique<TVKType>(), false, false, false, true, false},
      {"typed object", std::make_unique<TVKTypedObject>(), false, false, false, true, true},
      {"own kind", std::make_unique<TOwnKindObject>(), false, false, false, true, true, 7},
  };
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVKValue* v = c.Value.get();
    EXPECT_EQ(IsStringValue(v), c.String);
    // Each As helper must agree with its Is helper: a pointer exactly when the test says yes.
    EXPECT_EQ(AsStringValue(v) != nullptr, c.String);
    EXPECT_EQ(IsArrayValue(v), c.Array);
    EXPECT_EQ(AsArray(v) != nullptr, c.Array);
    EXPECT_EQ(IsTypedArrayValue(v), c.TypedArray);
    EXPECT_EQ(AsTypedArray(v) != nullptr, c.TypedArray);
    EXPECT_EQ(IsObjectValue(v), c.Object);
    EXPECT_EQ(AsObject(v) != nullptr, c.Object);
    EXPECT_EQ(IsTypedObjectValue(v), c.TypedObject);
    EXPECT_EQ(AsTypedObject(v) != nullptr, c.TypedObject);
    // Primitive means neither array nor object, so it is derived from those two flags and needs no
    // column of its own.
    EXPECT_EQ(IsPrimitiveValue(v), !c.Array && !c.Object);
    EXPECT_EQ(v->GetLayerKind(), c.LayerKind);
  }
  // The helpers accept a null pointer and answer no, even to the primitive test, which is not
  // simply the negation of the others.
  EXPECT_FALSE(IsObjectValue(nullptr));
  EXPECT_FALSE(IsPrimitiveValue(nullptr));
}

} // namespace
} // namespace vk
