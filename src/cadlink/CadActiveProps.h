// The active drawing settings of the CAD program: layer (MicroStation: level), line weight, line
// type (line style), colour and angle, set before a drawing command creates an object so that it
// takes them. In batch mode a setting equal to the one last sent is skipped (CadActiveSettings.h
// keeps what was sent); the cache is written before the CAD program is asked, so a refused setting
// is not retried until the cache is reset.
//
// Names and values from outside never run as commands: layer and level names are cleaned of the
// characters the CAD program's names lose (CadUstnCleanName, CadAcadCleanName); a typed value that
// the command line would read as AutoLISP goes as one (command ...) expression of escaped strings;
// a MicroStation key-in value that would end the key-in is not sent (0).
#pragma once

#include <QString>

/// \brief The angle (degrees, clockwise) texts, blocks and cells take; 0 at start.
extern double CadActiveAngle;
/// \brief MicroStation's angle format as read by SetCadActiveAngle; -1: not read. Its angle mode
/// is UstnAngleMode (CadDrawingQueries.h).
extern int UstnAngleFormat;

/// \brief Makes the layer (level) active, creating it when the drawing lacks it. A leading "*"
/// is dropped; on MicroStation a number after it selects the level by number ("lv=7"). 1 on
/// MicroStation (done or key-in sent), 1 found / 2 created over automation on the AutoCAD family,
/// 0 when the typed command was sent or nothing could be sent, -100 elsewhere; an empty name
/// gives 1 and does nothing.
int SetCadActiveLayer(const QString &Name);
/// \brief Sets the line weight from a MicroStation weight number (0..15, -1 by layer); the AutoCAD
/// family gets its lineweight in hundredths of a millimetre (CELWEIGHT). -100 elsewhere.
int SetCadLineWeight(int UstnWeight);
/// \brief Sets the line type (line style). "#"{J}{style}: a multiline form, cached whole
/// for the multiline drawing, the line type set to the style. 1 set, 2 set to CONTINUOUS because
/// the drawing lacks the name (AutoCAD family over automation), else the result of what was
/// sent; a MicroStation style name that would end the key-in (";", a control character) is not
/// sent (0); -100 elsewhere.
int SetCadLineType(const QString &Name);
/// \brief Sets the colour: MicroStation's colour index, the AutoCAD colour index (256 by layer, 0
/// by block; -1 is taken as by layer). -100 elsewhere.
int SetCadActiveColor(int Color);
/// \brief SetCadActiveColor of a MicroStation colour: on the AutoCAD family (11, 12, 21) turned
/// into the AutoCAD colour index first.
void SetCadActiveUstnColor(int UstnColor);
/// \brief The rotation (degrees, clockwise) of the texts, blocks and cells that follow. On
/// MicroStation it becomes the active angle, counter-clockwise in the design's angle mode and
/// format (read once); elsewhere it is only kept. 1 done or nothing to do, 0 key-in sent or
/// failure.
int SetCadActiveAngle(double Angle);
