// Two geometry routines on plain coordinates. ComputeSlopeHachures draws the hachures of a slope
// (embankment or cutting) of the base map: short lines from the crest towards the foot at regular
// intervals, long and short in turn or in grouped patterns. TextBoxCorners and
// GetRotatedTextBoxCorners estimate the box of a rotated one-line text and pick the long side
// that faces a point; the tool that moves overlapping texts apart draws its leaders from them.
// Neither knows CAD entities, layers or files.
#pragma once

#include "RvxGeometry.h"

#include <QString>

/// \brief The room of the hachure outputs: placing stops when this many hachures are made.
inline constexpr int SlopeHachuresMaxCount = 10001;
/// \brief Positions tried along the crest at most (a tiny spacing, or a crest that mostly runs
/// without a foot beside it, cannot make the routine run on without bound).
inline constexpr int SlopeHachuresMaxPositions = 2 * SlopeHachuresMaxCount;

/// \brief The hachures between the crest T (TopU, TopV, TopZ; nT points) and the foot B
/// (BottomU, BottomV, BottomZ; nB points) of a slope.
///
/// Works in the plane of the first (u) and second (v) arrays; angles run from the u axis towards
/// the v axis. Spacing 0 or less is automatic. Style 1 alternates long and short hachures, 2, 3
/// and 4 leave grouped patterns, any other style plain hachures. Every hachure is a 3D segment
/// from T to B; the outputs are resized to Count (at most SlopeHachuresMaxCount). The counts nT
/// and nB are clamped to the arrays given; the caller's arrays are not changed. The result is
/// always 1.
int ComputeSlopeHachures(TDoubleSpan TopU, TDoubleSpan TopV, TDoubleSpan TopZ, TDoubleSpan BottomU,
                         TDoubleSpan BottomV, TDoubleSpan BottomZ, int nT, int nB, double Spacing,
                         int Style, TDynDoubleArray &StartU, TDynDoubleArray &StartV,
                         TDynDoubleArray &StartZ, TDynDoubleArray &EndU, TDynDoubleArray &EndV,
                         TDynDoubleArray &EndZ, int &Count);

/// \brief The corners of the box of a one-line text centred at (C1, C2) and turned by Angle:
/// H1 is the text height, H2 the width of one character (the length counts every character
/// except the underline switches "%%u"). K1-K2 and K3-K4 are the long sides, K1-K3 and K2-K4 the
/// short ones; each corner as its first and second coordinate.
void TextBoxCorners(const QString &Text, double C1, double C2, double Angle, double H1, double H2,
                    double &K1a, double &K1b, double &K2a, double &K2b, double &K3a, double &K3b,
                    double &K4a, double &K4b);

/// \brief Two corners of a long side of the text box of TextBoxCorners: Side 1 the side K1-K2,
/// Side 2 the side K3-K4, Side 0 the side that faces the point (P1, P2). R2 is the corner of
/// that side nearer to the point along the text.
void GetRotatedTextBoxCorners(const QString &Text, int Side, double C1, double C2, double Angle,
                              double H1, double H2, double P1, double P2, double &R1a, double &R1b,
                              double &R2a, double &R2b);
