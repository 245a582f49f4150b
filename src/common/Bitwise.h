// Bit tests on the flag bytes of foreign files (DXF layer flags and the like).
#pragma once

#include <cstdint>

/// \brief Whether bit aBit (0 .. 7) of aValue is set; other bit numbers give false.
inline bool IsBitSet(std::uint8_t aValue, int aBit)
{
    return aBit >= 0 && aBit <= 7 && ((aValue >> aBit) & 1u) != 0;
}
