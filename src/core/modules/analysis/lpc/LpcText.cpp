/*
 * Formats the coefficient window's numbers with std::to_chars, whose output does not depend on the
 * locale. NaN and infinity are spelled out before conversion. FormatCoefficientTable uses LpcFixed
 * for each of the forty values of a frame.
 */
#include "core/modules/analysis/lpc/LpcText.h"

#include <charconv>
#include <cmath>

std::string LpcFixed(double value, int decimals, bool plusSign)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? (plusSign ? "+inf" : "inf") : "-inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string s(buf, res.ptr);
    // Example: 0.25 with five decimals and plusSign gives "+0.25000"; -0.0 keeps its minus and
    // gets no plus.
    if (plusSign && s[0] != '-')
        s.insert(0, "+");
    return s;
}

void FormatCoefficientTable(const float* lpc, const float* qlpc, const float* lar, const float* lsf,
                            std::string& text)
{
    text += "LPC coeffs\tQLPC coeffs\tLAR coeffs\tLSF coeffs\n";
    text += "==========\t===========\t==========\t==========\n";
    for (int k = 0; k < 10; ++k) {
        text += LpcFixed(lpc[k], 5, true) + "\t";
        // The quantised polynomial is stored with the opposite sign, so it is negated here.
        text += LpcFixed(-qlpc[k], 5, true) + "\t";
        text += LpcFixed(lar[k], 5, true) + "\t";
        text += LpcFixed(lsf[k], 5, true) + "\n";
    }
}
