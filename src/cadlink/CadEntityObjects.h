// Drawing entities named by their handles: a handle turned into the CAD program's automation
// object and back, and the small operations features perform on one entity or a list of handles
// (text, bounding box, highlight, select, move, delete), the CAD program's selection set, and
// whether the IntelliCAD family counts collection items from 0 or from 1.
//
// A handle is the hexadecimal handle text on the AutoCAD family (11, 12, 21) and the element id
// written in decimal on MicroStation (2; on 1 and without automation an element's file position).
// A handle enters a LISP text, a key-in or a macro only when it is one of the platform
// (IsCadHandleText): a handle read from a file or a table could otherwise end the string and
// append code of its own.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

/// \brief True when aHandle is a handle of the platform: 1 to 16 hexadecimal digits on the AutoCAD
/// family (11, 12, 21) and the built-in editor (50); an optional "-" and 1 to 19 decimal digits on
/// MicroStation (1, 2). False on every other platform.
bool IsCadHandleText(const QString &aHandle, int aPlatform);
/// \brief True when aName can stand as a LISP symbol (a variable's name): not empty, at most 255
/// characters of letters, digits and "$_-*:.!", and not a number.
bool IsLispSymbolText(const QString &aName);

/// \brief The automation object of the entity with that handle: on the AutoCAD family the
/// document's HandleToObject; on MicroStation V8 the element of that id in the active model, or in
/// the model aModelRefP names (a non-zero 64-bit number). Obj is set to the number 1 first and
/// stays so when the handle cannot be resolved (no automation, another platform, a failure);
/// callers passing such an Obj on get failures from their own automation calls.
void CadHandleToObjectEx(const QVariant &aHandle, const QString &aModelRefP, QVariant &Obj);
/// \brief CadHandleToObjectEx in the active model.
void CadHandleToObject(const QVariant &aHandle, QVariant &Obj);
/// \brief The entity's handle: the object's "handle" (AutoCAD family), the element's id as text
/// (MicroStation V8); empty when it cannot be read.
void GetCadEntityHandle(const QVariant &aObj, QString &Handle);
/// \brief Sets CadIcadItemBase: 0, except on the IntelliCAD family (21, not version 222 or 223)
/// when the first model-space item cannot be reached at index 0 (its handle is empty or the read
/// fails), where collections count from 1.
void DetectIcadItemIndexBase();
/// \brief A path as it stands inside a LISP string: every backslash doubled and every double
/// quote escaped.
QString EscapeLispPath(const QString &aPath);

// ---------------------------------------------------------------------------------------------
// Single entities and lists of handles
//
// Entities are named by their handle text: hexadecimal on the AutoCAD family (11, 12, 21), the
// element id in decimal on MicroStation V8 (2); MicroStation V7 (1) and a link without automation
// use element file positions instead. Results: 1 done, 0 failed, -100 the platform has no such
// operation (or the link runs without automation where the operation needs it). Automation
// failures never reach the caller, except where a routine says so.

/// \brief The last entity of model space (the active model's last graphical element on
/// MicroStation); Empty when there is none or it cannot be read.
void GetLastCadEntityObject(QVariant &Obj);
/// \brief The handle of GetLastCadEntityObject; empty when there is no last entity.
void GetLastCadEntityHandle(QString &Handle);
/// \brief The number of entities of model space (graphical elements on MicroStation); -1 when it
/// cannot be read, -100 on other platforms.
int GetCadEntityCount();
/// \brief The decimal text of the model-reference pointer of an element that lies in an attached
/// reference model; empty for the active model and on other platforms.
void GetUstnElementModelRef(const QVariant &aObj, QString &Text);

/// \brief The text of a text entity; automation errors (an object that is no text, an erased
/// entity's stand-in) raise EOleError to the caller.
void GetCadEntityText(const QVariant &aObj, QString &Text);
/// \brief Replaces the text of a text entity and redraws it. IntelliCAD (21) falls back on LISP
/// when its automation refuses the text; on MicroStation (2) automation errors raise EOleError.
void SetCadEntityText(const QVariant &aObj, const QString &aText);
/// \brief Replaces the text of the drawing's text entity with this handle: in the built-in editor
/// (50) the drawing's own text, as one undo step with a redraw; elsewhere the object of the handle
/// through SetCadEntityText. False when the editor's drawing has no text of that handle.
bool SetCadEntityTextByHandle(const QString &aHandle, const QString &aText);

/// \brief The handle of the element at a file position of the active model (of the given
/// reference model when aModelRefP is not 0); on MicroStation V7 or without automation the file
/// position itself as decimal text. Empty when it cannot be found, and on other platforms.
void UstnFilePosToHandle(int aFilePos, QString &Handle, qint64 aModelRefP = 0);
/// \brief The file position of the element with this handle in the active model; on MicroStation
/// V7 or without automation the handle read as a decimal number. 0 when none.
int UstnHandleToFilePos(const QString &aHandle);

/// \brief The corners of the entity's bounding box; 1 read, 0 failed, -100.
int GetCadEntityBoundingBox(const QVariant &aObj, double &MinX, double &MinY, double &MinZ, double &MaxX,
                            double &MaxY, double &MaxZ);
/// \brief Draws the entity highlighted; 1, 0, -100.
int HighlightCadEntity(const QVariant &aObj);
/// \brief Adds the entity to the drawing's selection: on the AutoCAD family to the pick-first
/// selection (the result of the LISP run), on MicroStation to the active model's selection
/// (result 0).
int SelectCadEntity(const QVariant &aObj);
/// \brief Makes the entities with these handles the drawing's selection (the built-in editor's
/// selection on 50: 1 when the editor took it). A list with a text that is no handle of the
/// platform is refused whole (0). On MicroStation the result is 0.
int SelectCadEntitiesByHandles(const QStringList &aHandles);
/// \brief Empties the drawing's selection; the result of the command sent, 1 on MicroStation over
/// automation and on the built-in editor.
int ClearCadSelection();
/// \brief Moves the entity by (DX, DY, DZ); 1 moved, 0 failed, -100.
int MoveCadEntity(const QVariant &aObj, double DX, double DY, double DZ);
/// \brief Deletes the entity; 1 deleted, 0 failed (an erased entity's stand-in too), -100.
int DeleteCadEntity(const QVariant &aObj);
/// \brief DeleteCadEntity of the entity of every handle, in order.
void DeleteCadEntitiesByHandles(const QStringList &aHandles);

// ---------------------------------------------------------------------------------------------
// The CAD program's selection set (AutoCAD family)

/// \brief The name of the selection set the link adds to the drawing's selection sets.
inline constexpr const char *CadLinkSelectionSetName = "arvex";

/// \brief The current selection set and its count: the active set (not on Ares), else the
/// pick-first set, else the last of the drawing's sets (or a new "arvex" set) filled by the user
/// or with the previous selection. True when the count is above 0.
bool GetCadSelectionSet(QVariant &Set, int &Count);
/// \brief Clears (not on platform 12) and deletes the set; failures are ignored.
void FreeCadSelectionSet(const QVariant &aSet);
/// \brief The objects of the current selection set as a list (Empty without a selection or when
/// an item cannot be read); the set is freed afterwards.
void GetCadSelectionObjects(QVariant &Objects);
