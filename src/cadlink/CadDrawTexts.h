// The link's text drawing commands: a text placed at a point in the CAD program's drawing, and the
// active text size, justification and style it is drawn with. Coordinates come in geodetic order
// (X the northing, Y the easting); every command, macro and automation point carries the easting
// first.
//
// Results: 1 done, 0 not done (or no success reported), -100 the platform draws no texts. A text
// from outside never runs as a command: on the AutoCAD family a text the command line would read as
// AutoLISP or that breaks the line goes as a (command ...) expression of escaped strings; on
// MicroStation a text with ";" or control characters goes as a BASIC string in a macro (0 where
// no macro can run) instead of a key-in.
#pragma once

#include <QString>

/// \brief Fixed height of the AutoCAD family's active text style as last read: -1 not read yet
/// (never reset), 0 the style has no fixed height.
extern double CachedStyleHeight;

/// \brief How a justification code (0 left, 1 centre, 2 right on the baseline, 6..14 top, middle
/// and bottom rows) reaches each CAD program. Codes 3 to 5 and codes outside 0..14 take the row of
/// "others".
struct TCadTextJustificationRow {
    int Alignment;           ///< AutoCAD-family text: Alignment (-1: nothing set)
    int VerticalAlignment;   ///< and its VerticalAlignment
    int HorizontalAlignment; ///< and its HorizontalAlignment
    int AttachmentPoint;     ///< multi-line text (-1: nothing set)
    QString TypedOption;     ///< the option of the typed text command ("L": none)
    QString UstnName;        ///< MicroStation's name (versions above 8.11); empty: none
};

/// \brief The row of a justification code.
TCadTextJustificationRow CadTextJustificationRow(int aCode);

/// \brief Places a text (lines separated by CR) at (X northing, Y easting, Z) with the active text
/// settings, rotation (CadActiveAngle) and, when TextBackgroundMask is set, a background mask.
/// Sets LastCreatedHandle to the new text's handle where it is known (not in batch mode).
int DrawCadText(const QString &aText, double X, double Y, double Z);

/// \brief Sets the active text height, width and slant; on MicroStation a negative value leaves
/// that setting as it is. 1 on MicroStation, 0 elsewhere; the cache takes the height and width on
/// every platform.
int SetCadTextSize(double aHeight, double aWidth, double aSlant);

/// \brief Sets the active text justification (-1 counts as 0): 1 when MicroStation was set, 0
/// elsewhere; the cache takes the code on every platform.
int SetCadTextJustification(int aCode);

/// \brief The active text style: "FONTNUMBER NAME" of MicroStation V8's active font, the AutoCAD
/// family's active text style name; empty elsewhere or when it cannot be read.
void GetCadActiveTextStyleName(QString &aName);
