// What kind of entity an automation object is, what symbology it carries, the drawing's layer and
// block names, and how a point is handed to and read from the CAD program's automation interface.
#pragma once

#include <QString>
#include <QVariant>

/// \brief An automation point: on the IntelliCAD family with point objects (CadIcadPointObjects) a
/// point made by the application's Library.CreatePoint; everywhere else an array of x, y and z.
QVariant MakeCadPointVariant(double X, double Y, double Z);
/// \brief Reads an automation point: an array (a missing third element gives Z 0), a point object
/// (x, y, z) or a MicroStation point (X, Y, Z); a point that cannot be read gives 0, 0, 0.
void ReadCadPointVariant(const QVariant &aPoint, double &X, double &Y, double &Z);
/// \brief The coordinates of a MicroStation Point3d (a map of "X", "Y" and "Z"); false when X or
/// Y is missing or no number (the outputs are not to be used then). A missing Z is 0.
bool ReadUstnPoint3d(const QVariant &aPoint, double &X, double &Y, double &Z);

// ---------------------------------------------------------------------------------------------
// Kinds, symbology and table names of the drawing's entities
//
// Kind codes follow the IntelliCAD family's entity types; colours are colour indexes (0 by block,
// 256 by layer, 1 .. 255 the palette). Automation failures never reach the caller: each value
// read takes its fallback.

/// \brief Kind codes of CadObjectTypeFromName.
enum : int {
    cadKind3dPolyline = 2,
    cadKindBlockReference = 6,
    cadKindCircle = 7,
    cadKindRaster = 18,
    cadKindLine = 21,
    cadKind2dPolyline = 22,  ///< vertices as triples
    cadKindPoint = 24,
    cadKindLwPolyline = 25,  ///< vertices as pairs
    cadKindText = 33,        ///< text or multiline text
    cadKindMultiline = 40
};

/// \brief The kind code of an entity object: on the AutoCAD family (12, 21) from its entity or
/// object name (else its own "EntityType", -1 when that cannot be read); on MicroStation V8 from
/// the element's tests (linear 2, text 33, ellipse 7, else 0); 0 on other platforms.
int CadObjectTypeFromName(const QVariant &aObj);

/// \brief The entity's colour index; on IntelliCAD a colour that automation does not give is read
/// through its true colour, else by LISP (-1 when not found); elsewhere a failed read gives 0.
int GetCadEntityColor(const QVariant &aObj);
/// \brief Sets the entity's colour index; -1 stands for by layer (256), -2 for by block (0).
void SetCadEntityColor(const QVariant &aObj, int aColor);

/// \brief Gives the entity the drawing's active layer, line type, line weight, colour and (for a
/// text) text style.
void ApplyActiveCadProperties(const QVariant &aObj);
/// \brief On IntelliCAD (21), applies the active settings to a new entity when the CAD program
/// does not; whether it does is found out once for the program's run, on the first entity.
void FixIcadEntityProperties(const QVariant &aObj);
/// \brief Forgets what FixIcadEntityProperties found out (a new run; the tests).
void ResetFixIcadEntityProperties();

/// \brief An entity's properties in MicroStation symbology.
struct TCadEntityProperties {
    QString KindName;  ///< "Line", "Text", "Symbol", "Point", "Circle", "Spline", "Ellipse", "Arc" or empty
    QString BlockName;
    QString Text;
    int Weight = -1;   ///< MicroStation line weight; -1 unknown
    int Color = -1;    ///< MicroStation colour index; -1 unknown
    double Height = 0;
    double Width = 0;
    int Reserved = 0;  ///< always 0
    QString Layer;
    QString LineStyle; ///< a multiline's style, else the line type ("0" continuous, "-1" by layer)
    QString TextStyle;
};

/// \brief The colour index the last GetCadEntityProperties read (before its conversion).
extern int CadLastPickColor;

/// \brief Reads the entity's properties; each one that cannot be read keeps its fallback.
void GetCadEntityProperties(const QVariant &aObj, TCadEntityProperties &Props);

/// \brief Explodes the last entity of model space (through automation where it shows the effect,
/// else by LISP).
void ExplodeLastCadEntity();

/// \brief The names of the drawing's layers (MicroStation's levels; the built-in editor's layers
/// on 50), CR LF between them; sorted when aSort. Empty on other platforms.
void GetCadLayerNames(bool aSort, QString &Names);
/// \brief The names of the drawing's blocks, CR LF between them, without those beginning with "*".
void GetCadBlockNames(QString &Names);
