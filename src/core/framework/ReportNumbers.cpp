/*
 * Writes doubles in fixed notation through std::to_chars, which ignores the locale.
 */
#include "core/framework/ReportNumbers.h"

#include <charconv>
#include <cmath>

std::string FixedText(double value, int decimals) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // A value too wide for 400 characters, as with many decimals, yields empty text.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}
