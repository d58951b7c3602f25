/*
 * Turns numbers into text and text into numbers without depending on the C locale; only
 * LocaleDecimalSeparator consults it. Parsing is layered: the Try functions check the text, leave
 * their result argument untouched on failure and return false, and the StrTo functions wrap them
 * and raise EVKConvertError with a text built by FormatText. Writing a float goes through
 * FormatFloatGeneral, which takes correctly rounded digits from to_chars and lays them out itself.
 */
#include "value/vkNumbers.h"

#include "value/vkErrors.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <string>

namespace vk {

std::string FormatFloatGeneral(double v, int precision, int minExpDigits, char decimalSeparator) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  // Negative zero compares equal as well, so it is written without a sign.
  if (v == 0) return "0";

  // Scientific form with precision-1 fraction digits is the value correctly rounded to
  // `precision` significant digits: d.ddd...e±x, so the value is 0.dddd x 10^(x+1).
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific,
                           precision - 1);
  std::string_view sci(buf, std::size_t(res.ptr - buf));
  std::size_t ePos = sci.find('e');
  std::string digits;
  for (char ch : sci.substr(0, ePos))
    if (ch != '.') digits.push_back(ch);
  int exp10 = 0;
  // from_chars refuses a leading '+', which to_chars writes for exponents of zero and above, so it
  // is stepped over.
  std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exp10);
  // 123.45 gives digits "12345" and e = 3, the number of digits before the separator.
  int e = exp10 + 1;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out;
  if (v < 0) out.push_back('-');
  // With precision 15, 0.00012 has e = -3 and becomes "0." + "000" + "12", while 1e15 has e = 16
  // and goes to the scientific form.
  if (e >= -3 && e <= precision) {
    if (e <= 0) {
      out.push_back('0');
      out.push_back(decimalSeparator);
      out.append(std::size_t(-e), '0');
      out += digits;
    } else {
      // Dropped trailing zeros that belong to the whole part are put back: 1200 has digits "12"
      // and e = 4, so two zeros follow.
      if (digits.size() <= std::size_t(e)) {
        out += digits;
        out.append(std::size_t(e) - digits.size(), '0');
      } else {
        out.append(digits, 0, std::size_t(e));
        out.push_back(decimalSeparator);
        out.append(digits, std::size_t(e));
      }
    }
    return out;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back(decimalSeparator);
    out.append(digits, 1);
  }
  out.push_back('E');
  // The scientific form has one digit before the separator, hence one less than e.
  int shown = e - 1;
  if (shown < 0) out.push_back('-');
  std::string expText = std::to_string(shown < 0 ? -shown : shown);
  if (int(expText.size()) < minExpDigits)
    out.append(std::size_t(minExpDigits) - expText.size(), '0');
  out += expText;
  return out;
}

// Fifteen digits hide binary rounding noise: the sum 0.1 + 0.2 is written "0.3".
std::string FloatToJSONText(double v) { return FormatFloatGeneral(v, 15, 3, '.'); }

char LocaleDecimalSeparator() {
  const std::lconv* lc = std::localeconv();
  return (lc && lc->decimal_point && lc->decimal_point[0]) ? lc->decimal_point[0] : '.';
}

bool TryStrToInt64(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  std::size_t start = (s[0] == '+') ? 1 : 0; // from_chars takes "-" but not "+"
  // Without this "+-5" would be read as -5, since only the plus is skipped; the size test also
  // guards the look at s[1].
  if (start == 1 && (s.size() == 1 || s[1] == '-')) return false;
  int64_t value = 0;
  auto res = std::from_chars(s.data() + start, s.data() + s.size(), value, 10);
  // Overflow shows in ec, and trailing text as in "12a" leaves ptr short of the end.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return false;
  out = value;
  return true;
}

bool TryStrToInt32(std::string_view s, int32_t& out) {
  int64_t wide = 0;
  // Parsing in 64 bits first lets 2147483648 be read and then refused by range rather than
  // wrapped.
  if (!TryStrToInt64(s, wide) || wide < INT32_MIN || wide > INT32_MAX) return false;
  out = static_cast<int32_t>(wide);
  return true;
}

bool TryStrToFloat(std::string_view s, char decimalSeparator, double& out) {
  // Check the shape first, then let from_chars do the correctly rounded conversion.
  std::string text;
  // Collects the number as from_chars expects it, unsigned and with '.': "-1,5e+3" with ',' as
  // separator becomes "1.5e+3" and the sign is applied at the end.
  text.reserve(s.size());
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Counts digits on both sides of the separator, so ".5" and "5." pass but "." alone does not.
  int digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') text.push_back(s[i++]), ++digits;
  if (i < s.size() && s[i] == decimalSeparator) {
    text.push_back('.');
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') text.push_back(s[i++]), ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    text.push_back('e');
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) text.push_back(s[i++]);
    int expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') text.push_back(s[i++]), ++expDigits;
    if (expDigits == 0) return false;
  }
  // Whatever is left over, such as a space or a second separator, makes the whole text invalid.
  if (i != s.size()) return false;
  double value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number beyond the range of double is an error, as a too large integer is.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  out = negative ? -value : value;
  return true;
}

int64_t StrToInt64(std::string_view s) {
  int64_t v = 0;
  if (!TryStrToInt64(s, v))
    throw EVKConvertError(FormatText("'%s' is not a valid integer value", {s}));
  return v;
}

int32_t StrToInt32(std::string_view s) {
  int32_t v = 0;
  if (!TryStrToInt32(s, v))
    throw EVKConvertError(FormatText("'%s' is not a valid integer value", {s}));
  return v;
}

double StrToFloat(std::string_view s, char decimalSeparator) {
  double v = 0;
  if (!TryStrToFloat(s, decimalSeparator, v))
    throw EVKConvertError(FormatText("'%s' is not a valid floating point value", {s}));
  return v;
}

std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    char ch = format[i];
    if (ch == '%' && i + 1 < format.size()) {
      char conversion = format[i + 1];
      if (conversion == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
      if ((conversion == 's' || conversion == 'd') && next != args.end()) {
        // The argument is not scanned again, so a '%' inside it comes out as it is.
        out += *next++;
        ++i;
        continue;
      }
    }
    out.push_back(ch);
  }
  return out;
}

} // namespace vk
