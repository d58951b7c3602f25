// The formats of the primitive data types the message check reads: NM, SI, DT, TM and DTM (the
// time of TS).
#include "engine/VKHL7Validate.h"

#include <cctype>

namespace vk {
namespace {

// False for an empty text, which the checks below rely on to refuse missing parts. The cast is
// needed because isdigit is undefined for negative char values.
bool Digits(std::string_view AText) {
  if (AText.empty()) return false;
  for (char ch : AText)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  return true;
}

// Expects digits only and does not check for overflow; the callers here pass at most four.
int Value(std::string_view ADigits) {
  int value = 0;
  for (char ch : ADigits) value = value * 10 + (ch - '0');
  return value;
}

// AMonth must be 1 to 12, as it indexes the array; IsDate checks that first. 2000 is a leap year,
// 1900 is not.
int DaysInMonth(int AYear, int AMonth) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0;
  return AMonth == 2 && leap ? 29 : kDays[AMonth - 1];
}

// YYYY[MM[DD]]
bool IsDate(std::string_view AText) {
  // Fixing the length here makes the later substr calls valid; seven digits such as "1931031"
  // fail.
  if (!Digits(AText) || (AText.size() != 4 && AText.size() != 6 && AText.size() != 8)) return false;
  if (AText.size() == 4) return true;
  const int month = Value(AText.substr(4, 2));
  if (month < 1 || month > 12) return false;
  if (AText.size() == 6) return true;
  const int day = Value(AText.substr(6, 2));
  // "20230229" fails here: 2023 is no leap year, so February ends at 28.
  return day >= 1 && day <= DaysInMonth(Value(AText.substr(0, 4)), month);
}

// +ZZZZ or -ZZZZ: hours and minutes of the offset from UTC.
bool IsOffset(std::string_view AText) {
  return AText.size() == 5 && (AText[0] == '+' || AText[0] == '-') && Digits(AText.substr(1)) &&
         Value(AText.substr(1, 2)) <= 23 && Value(AText.substr(3, 2)) <= 59;
}

// HH[MM[SS[.S[S[S[S]]]]]] without offset.
bool IsClock(std::string_view AText) {
  const std::size_t dot = AText.find('.');
  // Without a dot, find gives npos and substr takes the whole text.
  const std::string_view whole = AText.substr(0, dot);
  if (!Digits(whole) || (whole.size() != 2 && whole.size() != 4 && whole.size() != 6)) return false;
  if (Value(whole.substr(0, 2)) > 23) return false;
  if (whole.size() >= 4 && Value(whole.substr(2, 2)) > 59) return false;
  if (whole.size() == 6 && Value(whole.substr(4, 2)) > 59) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view fraction = AText.substr(dot + 1);
  // A fraction needs the seconds before it and one to four digits: "123015.25" passes, "1230.5"
  // and "123015." do not.
  return whole.size() == 6 && Digits(fraction) && fraction.size() <= 4;
}

// The text before an offset, and the offset ("" when none).
std::pair<std::string_view, std::string_view> SplitOffset(std::string_view AText) {
  // A leading sign leaves the first part empty, so an offset alone is refused by the callers.
  const std::size_t sign = AText.find_first_of("+-");
  if (sign == std::string_view::npos) return {AText, {}};
  return {AText.substr(0, sign), AText.substr(sign)};
}

bool IsTime(std::string_view AText) {
  auto [clock, offset] = SplitOffset(AText);
  return IsClock(clock) && (offset.empty() || IsOffset(offset));
}

// YYYY[MM[DD[HH[MM[SS[.S[S[S[S]]]]]]]]][+/-ZZZZ]
bool IsDateTime(std::string_view AText) {
  auto [moment, offset] = SplitOffset(AText);
  if (!offset.empty() && !IsOffset(offset)) return false;
  // The first eight characters must be a date, the rest a clock: "202305011230" splits into
  // "20230501" and "1230". A shorter text is all date, and an offset may follow it, as in
  // "2023+0100".
  const std::size_t dateLength = std::min<std::size_t>(moment.size(), 8);
  if (!IsDate(moment.substr(0, dateLength))) return false;
  return moment.size() <= 8 || IsClock(moment.substr(8));
}

// One sign is dropped, so "+-5" fails. Digits may be missing on one side of the dot: "5." and ".5"
// pass, "." does not.
bool IsNumber(std::string_view AText) {
  if (!AText.empty() && (AText[0] == '+' || AText[0] == '-')) AText.remove_prefix(1);
  const std::size_t dot = AText.find('.');
  if (dot == std::string_view::npos) return Digits(AText);
  const std::string_view before = AText.substr(0, dot), after = AText.substr(dot + 1);
  return (before.empty() || Digits(before)) && (after.empty() || Digits(after)) &&
         !(before.empty() && after.empty());
}

} // namespace

// A type not listed leaves ok true and gives an empty result. An empty AText is a problem for each
// of the five types, so a caller must leave out absent values itself.
std::string FormatProblem(std::string_view ADataType, std::string_view AText) {
  std::string_view form;
  bool ok = true;
  if (ADataType == "NM") {
    ok = IsNumber(AText), form = "[+|-]digits[.digits]";
  } else if (ADataType == "SI") {
    ok = Digits(AText), form = "digits";
  } else if (ADataType == "DT") {
    ok = IsDate(AText), form = "YYYY[MM[DD]]";
  } else if (ADataType == "TM") {
    ok = IsTime(AText), form = "HH[MM[SS[.S[S[S[S]]]]]][+/-ZZZZ]";
  } else if (ADataType == "DTM") {
    ok = IsDateTime(AText), form = "YYYY[MM[DD[HH[MM[SS[.S[S[S[S]]]]]]]]][+/-ZZZZ]";
  }
  if (ok) return {};
  return "\"" + std::string(AText) + "\" is not a" +
         (ADataType == "NM" || ADataType == "SI" ? "n " : " ") + std::string(ADataType) + " (" +
         std::string(form) + ")";
}

} // namespace vk
