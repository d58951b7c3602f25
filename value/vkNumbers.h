// Number texts: the general floating-point format used by the value model, strict integer and
// floating-point parsing that raises the library's conversion errors, and a small "%s"/"%d"
// formatter for the library's fixed message texts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vk {

// The general format: rounded to `precision` significant digits, trailing zeros dropped, fixed
// notation for 0.0001 <= |v| < 10^precision, otherwise scientific with an exponent of at least
// `minExpDigits` digits ("1E020" with 3, "1E20" with 0). Not-a-number and infinities are written
// "NAN", "INF" and "-INF".
std::string FormatFloatGeneral(double v, int precision, int minExpDigits, char decimalSeparator);

// The JSON text form of a float: 15 digits, three exponent digits, "." as separator.
std::string FloatToJSONText(double v);

// The decimal separator of the process's current C locale.
char LocaleDecimalSeparator();

// Optional sign followed by decimal digits; nothing else (no spaces, no hexadecimal).
bool TryStrToInt64(std::string_view s, int64_t& out);
bool TryStrToInt32(std::string_view s, int32_t& out);
// Optional sign, digits with at most one `decimalSeparator`, optional exponent ("E-7", "e+20").
bool TryStrToFloat(std::string_view s, char decimalSeparator, double& out);

// As the Try forms, raising EVKConvertError "'<s>' is not a valid integer value" or
// "'<s>' is not a valid floating point value" on failure.
int64_t StrToInt64(std::string_view s);
int32_t StrToInt32(std::string_view s);
double StrToFloat(std::string_view s, char decimalSeparator);

// Replaces each "%s" or "%d" of `format`, in order, by the next argument; "%%" gives "%".
// Placeholders without an argument are left as they are.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);

} // namespace vk
