// Figures written into a benchmark's label the same in any locale: std::to_string and printf
// follow the C locale the application set, which may write a decimal comma.
#pragma once

#include <charconv>
#include <string>

namespace benchsupport {

// aValue with one decimal and a point.
inline std::string Fixed1(double aValue)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, aValue, std::chars_format::fixed, 1);
    return std::string(text, written.ptr);
}

// aValue with two decimals and a point (ratios well under one).
inline std::string Fixed2(double aValue)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, aValue, std::chars_format::fixed, 2);
    return std::string(text, written.ptr);
}

} // namespace benchsupport
