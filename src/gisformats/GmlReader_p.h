// Helpers of the GML reader shared by its units.
#pragma once

#include <charconv>
#include <cmath>
#include <string_view>

namespace gmlreader {

/// The namespace of XML namespace declarations, which the pull reader lists among attributes.
constexpr std::string_view XmlnsNamespace = "http://www.w3.org/2000/xmlns/";

inline bool IsXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// One number of XML Schema's double syntax: an optional sign ("+" too), digits, a point and an
/// exponent. Infinities, NaN and anything else are refused: a coordinate is never invented.
inline bool ParseGmlDouble(std::string_view aText, double &aValue)
{
    if (!aText.empty() && aText.front() == '+')
        aText.remove_prefix(1);
    if (aText.empty() || !(aText.front() == '-' || aText.front() == '.' || (aText.front() >= '0' && aText.front() <= '9')))
        return false;
    const auto [end, ec] = std::from_chars(aText.data(), aText.data() + aText.size(), aValue);
    return ec == std::errc() && end == aText.data() + aText.size() && std::isfinite(aValue);
}

} // namespace gmlreader
