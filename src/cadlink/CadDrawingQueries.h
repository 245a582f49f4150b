// Small questions about the open drawing and actions on it that other parts of the link rely on:
// its file name, opening another drawing while keeping the view, whether it is 3D, its extents, a
// point that surely lies inside it, and MicroStation's element scan criteria. On the built-in
// editor (50) they are answered by the editor's drawing. Coordinates come northing (CAD y) first.
#pragma once

#include <QString>
#include <QVariant>

/// \brief MicroStation's angle mode as last read by the active-angle setting; -1: not read. A
/// drawing loaded anew sets it back to -1, so that the new drawing's mode is read again.
extern int UstnAngleMode;

/// \brief Full file name of the open drawing; empty when it cannot be read (or the drawing was
/// never saved). MicroStation: the active design file over automation (V8), else a BASIC macro's
/// answer; AutoCAD family (12, 21): the document's FullName over automation; the editor (50).
QString GetCadDrawingFileName();
/// \brief Opens a drawing in the CAD program. MicroStation (1, 2): the key-in "xd=" (the redline
/// product "rd=") with the name; its result. AutoCAD family (11, 12, 21): the current drawing is
/// saved and closed, LoadCadDrawing opens the new one, and the view of the old one (VIEWCTR,
/// VIEWSIZE) is put back with a window a fifth of the size wide and the size high. Other
/// platforms: LoadCadDrawing. A name that cannot be typed safely gives 0, nothing sent.
int OpenCadDrawing(const QString &FileName);
/// \brief The opening step of the AutoCAD family (11, 12, 21): Documents.Open over automation (1,
/// 0 on failure), else "_FILEOPEN" typed (the name between double quotes when it holds a blank;
/// result 0). -100 on other platforms. Sets UstnAngleMode back to -1 in every case.
int LoadCadDrawing(const QString &FileName);
/// \brief Whether the drawing is 3D: True except on MicroStation V8 over automation with a 2D
/// model.
bool IsCadDrawing3D();
/// \brief The drawing's extents, lower-left then upper-right corner, northing first. True when
/// they were read: MicroStation V8 over automation the active model's range, otherwise a BASIC
/// macro (no answer for a drawing without elements); AutoCAD family (12, 21) EXTMIN/EXTMAX over
/// automation, or, when those cannot be read, the bounding boxes of the model space, or without
/// automation the VBA project's answer files; DesignCAD (41) its DrawingBoundingBox; the editor
/// (50) its model space. Extents that come inverted (an empty drawing) give False. The outputs
/// change only with True.
bool GetDrawingExtents(double &MinY, double &MinX, double &MaxY, double &MaxX);
/// \brief A point of the drawing, northing (CAD y) first. AutoCAD family (12, 21) over
/// automation: the lower corner of the bounding box (else the first point, ReadCadEntityPoints)
/// of the first entity of the later half of model space that gives one other than (0, 0); other
/// platforms: the centre of the drawing's extents (their lower corner when the upper one is at
/// the origin). False when the point is (0, 0), as for an empty drawing.
bool GetDrawingSamplePoint(double &Northing, double &Easting);
/// \brief A MicroStation element scan criteria object, made inside MicroStation through the
/// application's CreateObjectInMicroStation, else in this process; unassigned when neither works.
void CreateUstnScanCriteria(const QVariant &aApplication, QVariant &Criteria);
