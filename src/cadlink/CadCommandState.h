// Putting the CAD program into a known state around the system's own work, and giving it input as
// a user would: undo marks, ending the running command, a data point for the running command,
// system and LISP variables, and the MicroStation resources (cell library, line styles) that
// drawing on MicroStation needs. MicroStation's configuration variables are read here too.
//
// Each routine is a switch on the platform and answers -100 where the operation means nothing.
// None of them raises: automation failures fall back as each routine says, and the results of
// typed commands and key-ins are passed through (1 sent, 0 not sent).
#pragma once

#include <QString>
#include <QVariant>

/// \brief The full path of the MicroStation cell library AttachUstnCellLibrary attaches; empty:
/// none. The same store as the link settings' CadCellLibraryPath (CadLinkServices.h).
extern QString &CadUstnCellLibrary;

/// \brief The height SendCadDataPoint takes as "no height".
inline constexpr double CadNoHeight = 1e20;

/// \brief A variable of the CAD program: Value starts as the number 1. The AutoCAD family (12, 21)
/// reads it through the document's GetVariable and, when that gives nothing, through a LISP
/// program that writes the system variable and the LISP variable of that name into a file (a name
/// that is no LISP symbol never enters that program); MicroStation reads a configuration variable
/// (automation on V8, else a BASIC macro).
void GetCadVariable(const QString &aName, QVariant &Value);

/// \brief Sets an undo mark: the key-in "mark" on MicroStation (1, 2); StartUndoMark of the
/// active document over automation on 12 (not on ZwCAD+, which types it), "_.UNDO _MARK" typed
/// on 12 and 21; the editor's undo mark on 50 (0 when it could set none). -100 elsewhere.
int SetCadUndoMark();
/// \brief Undoes back to the last undo mark: the key-in "undo mark" on MicroStation (1, 2),
/// "_.UNDO _BACK" typed on 12 and 21, the editor's undo back on 50 (0 when no mark was reached).
/// -100 elsewhere (11 included).
int CadUndoBack();
/// \brief Ends the running command. MicroStation: with StartDefault its default command starts
/// (StartDefaultCommand over automation on V8, the macro MbeStartDefaultCommand without), else
/// the key-in "null". AutoCAD family (11, 12, 21): CadCommandPrefix is typed unless automation
/// reads CMDACTIVE as 0. 1, or the result of what was sent (0 when the automation call or the
/// macro failed); -100 elsewhere.
int StartDefaultCadCommand(bool StartDefault);
/// \brief StartDefaultCadCommand(true).
int EndCadCommand();
/// \brief Hands a point to the running command, northing (CAD y) first; a height of CadNoHeight
/// sends the point without one. MicroStation V8 over automation queues a data point; without
/// automation the key-in "xy=" (8 decimals). IntelliCAD (21) types the LISP point
/// "(setq tmppt '(x y z))" (8 decimals, z 0 without a height); 11 and 12 type "x,y[,z]"
/// (6 decimals). 1, or the result of what was sent; -100 elsewhere.
int SendCadDataPoint(double Northing, double Easting, double Height);

/// \brief Attaches CadUstnCellLibrary to MicroStation: 1 when it is attached (or was already,
/// compared by file name without folder, ignoring case), else the key-in's result, 0 when no
/// library is configured or its path cannot go into a key-in; -100 on other platforms.
int AttachUstnCellLibrary();
/// \brief Imports MicroStation line styles: for every name of the ";"-separated list that is not
/// empty and does not begin with "$", "linestyle import todgn " with Folder + "symb\" + name, once
/// as it is and once between double quotes. A path that cannot go into a key-in is passed over.
void ImportUstnLineStyles(const QString &Folder, const QString &Styles);
/// \brief Sets a multiline's scale over automation (MLineScale, Update); when that fails, through
/// LISP on the object's handle, which also puts the multiline at elevation 0.
void SetEntityMlineScale(const QVariant &Obj, double Scale);

/// \brief A file or library name typed after "xd=", "rd=", "_FILEOPEN", "attach library" or
/// "linestyle import todgn": false (with the reason logged under aWhere) when it holds ";", a
/// double quote, a control character or a character the link's code page lacks, since such a
/// name would end the key-in or start another one.
bool CadTypedFileName(const char *aWhere, const QString &aName);
