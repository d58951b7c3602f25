/*
 * Checks the JSON text that TVKObject and TVKArray produce and the pairs a TVKObject holds after
 * reading text. The writer tests build a tree in memory and compare the exact characters, spacing
 * included. The reader tests run SetAsJSON and flatten the result through Describe, so a wrong
 * kind or an extra pair fails a case just as a wrong value does. The last test joins both
 * directions.
 */
#include "tests/support/expect_throw.h"
#include "value/vkErrors.h"
#include "value/vkObject.h"

#include <gtest/gtest.h>

namespace vk {
namespace {

TEST(JsonWriter, EveryValueKind) {
  TVKObject o;
  o.SetString("s", "x");
  o.SetInteger("n", 12);
  o.SetFloat("f", 1.5);
  o.SetBoolean("b", true);
  auto nested = std::make_unique<TVKObject>();
  nested->SetString("t", "y");
  static_cast<void>(o.SetObject("o", std::move(nested)));
  // The text must not reach the output: the vtNull kind alone makes the writer print null.
  auto z = std::make_unique<TVKValueString>("ignored");
  z->SetValueType(TVKValueType::vtNull);
  static_cast<void>(o.SetObject("z", std::move(z)));
  EXPECT_EQ(o.GetAsJSON(),
            R"({"s" : "x","n" : 12,"f" : 1.5,"b" : true,"o" : {"t" : "y"},"z" : null})");
  EXPECT_EQ(o.GetAsString(), o.GetAsJSON());
}

TEST(JsonWriter, FormIsChosenByValueTypeFieldAndNothingIsEscaped) {
  TVKObject o;
  o.SetString("q", "say \"hi\"\\");
  auto digits = std::make_unique<TVKValueString>("7");
  digits->SetValueType(TVKValueType::vtInteger); // a string value reports integer kind
  // The integer form is taken because of the reported kind, and it prints 0, not the 7 held as
  // text.
  static_cast<void>(o.SetObject("k", std::move(digits)));
  o.AddPair(std::make_unique<TVKPair>("none", nullptr));
  auto nullString = std::make_unique<TVKValueString>("kept");
  // The expected "ns" is still the quoted text, in contrast to a value whose kind is set to
  // vtNull.
  nullString->SetNull();
  static_cast<void>(o.SetObject("ns", std::move(nullString)));
  EXPECT_EQ(o.GetAsJSON(), R"({"q" : "say "hi"\","k" : 0,"none" : null,"ns" : "kept"})");
  EXPECT_EQ(TVKObject().GetAsJSON(), "{}");
}

TEST(JsonWriter, FloatsAndArrays) {
  TVKObject o;
  // The exponent is written with at least three digits and no plus sign. Fixed notation still
  // serves 0.0001 and the 15-digit number, while 0.00001 already switches to 1E-005.
  o.SetFloat("big", 1e20);
  o.SetFloat("tiny", 0.00001);
  o.SetFloat("small", 0.0001);
  o.SetFloat("wide", 123456789012345.0);
  EXPECT_EQ(o.GetAsJSON(),
            R"({"big" : 1E020,"tiny" : 1E-005,"small" : 0.0001,"wide" : 123456789012345})");

  TVKArray a;
  EXPECT_EQ(a.GetAsString(), "[]");
  a.AddItem(std::make_unique<TVKValueString>("a"));
  a.AddItem(std::make_unique<TVKValueInteger>(-3));
  a.AddItem(std::make_unique<TVKValueFloat>(1.5e-7));
  a.AddItem(std::make_unique<TVKValueBoolean>(false));
  a.AddItem(std::make_unique<TVKArray>());
  a.AddItem(std::make_unique<TVKObject>());
  auto n = std::make_unique<TVKValue>();
  n->SetValueType(TVKValueType::vtNull);
  a.AddItem(std::move(n));
  EXPECT_EQ(a.GetAsString(), R"(["a",-3,1.5E-007,false,[],{},null])");
}

// Texts read into a fresh object and the pairs expected afterwards, as name=kind:value.
std::string Describe(const TVKObject& o) {
  // A pair with neither name nor text shows as "=s:". Each pair needs a value, because GetValue is
  // dereferenced unchecked.
  std::string out;
  for (int i = 0; i < o.Count(); ++i) {
    const TVKPair* p = o.GetPair(i);
    if (!out.empty()) out += ' ';
    out += std::string(p->GetName()) + "=";
    switch (p->GetValue()->GetValueType()) {
    case TVKValueType::vtString:
      out += "s:";
      break;
    case TVKValueType::vtInteger:
      out += "i:";
      break;
    case TVKValueType::vtFloat:
      out += "f:";
      break;
    default:
      out += "?:";
      break;
    }
    out += p->GetValue()->GetAsString();
  }
  return out;
}

// In the "true" case, "b" becomes the value of a, and the six characters after it, from the space
// to the quote closing "y", give the six empty pairs. A number is read as a float once it has a
// point, otherwise as an integer.
TEST(JsonReader, StateMachineCases) {
  struct Case {
    const char* text;
    const char* pairs;
  } cases[] = {
      {R"({"a" : "x","n" : 12,"f" : 1.5})", "a=s:x n=i:12 f=f:1.5"},
      {R"({"n" : -5})", "n=i:5"},
      {R"({"a" : "x,y"})", "a=s:x"},
      {R"({"a" : "x" })", "a=s:x =s:"},
      // Letters are skipped while a value is awaited; the next quote opens a value, and every
      // character walked in the commit state stores one more empty pair.
      {R"({"a" : true,"b" : "y"})", "a=s:b =s: =s: =s: =s: =s: =s:"},
      {R"({"a" : null})", ""},
      {R"({"a" : [1,2]})", "a=i:1"},
      // "{" restarts name reading; the abandoned name text carries into the next name.
      {R"({"o" : {"t" : "y"}})", "ot=s:y"},
      {R"({"f" : 1.5E-007})", "f=f:1.5E-7"},
      {R"({"a" : "x"} trailing)", "a=s:x"},
      {R"({"a" : "unterminated)", ""},
      {R"(no braces at all)", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    TVKObject o;
    o.SetAsJSON(c.text);
    EXPECT_EQ(Describe(o), c.pairs) << c.text;
  }
}

// 1E020 has no point and so fails as an integer; 2147483648 is one above the largest signed 32-bit
// value. The failing pair itself is not stored.
TEST(JsonReader, NumberErrorsStopTheReadButKeepEarlierPairs) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"a" : "x","big" : 1E020})", "'1E020' is not a valid integer value"},
      {R"({"a" : "x","big" : 2147483648})", "'2147483648' is not a valid integer value"},
      {R"({"a" : "x","f" : 1.2.3})", "'1.2.3' is not a valid floating point value"},
  };
  for (const auto& c : cases) {
    TVKObject o;
    EXPECT_THROW_MSG(o.SetAsJSON(c.text), EVKConvertError, c.message) << c.text;
    EXPECT_EQ(Describe(o), "a=s:x") << c.text;
  }
}

TEST(JsonReader, AppendsToExistingPairsAndRoundTripsFlatObjects) {
  TVKObject o;
  o.SetString("a", "x");
  o.SetInteger("n", 2147483647);
  o.SetFloat("f", 0.25);
  const std::string text = o.GetAsJSON();
  TVKObject copy;
  copy.SetAsString(text);
  EXPECT_EQ(copy.GetAsJSON(), text);
  copy.SetAsJSON(text);
  // The second read adds its three pairs under names already present, so 3 + 3 = 6.
  EXPECT_EQ(copy.Count(), 6);
}

} // namespace
} // namespace vk
