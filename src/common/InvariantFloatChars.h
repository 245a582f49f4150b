// Invariant fixed-point text of a number written into a character buffer, for writers that
// build bytes rather than a QString per number (the text is that of InvariantFloatToStrF).
#pragma once

/// \brief Room InvariantFloatToCharsF needs at most.
constexpr int InvariantFloatCharsFSize = 80;

/// \brief InvariantFloatToStrF(aValue, aDecimals) written as Latin-1 into aBuffer (at least
/// InvariantFloatCharsFSize bytes); returns the end of the text.
char *InvariantFloatToCharsF(double aValue, int aDecimals, char *aBuffer);
