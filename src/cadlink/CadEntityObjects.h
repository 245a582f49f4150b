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
