// Putting the CAD program into a known state around the system's own work, and reading its
// variables: system and LISP variables of the AutoCAD family, configuration variables of
// MicroStation.
#pragma once

#include <QString>
#include <QVariant>

/// \brief A variable of the CAD program: Value starts as the number 1. The AutoCAD family (12, 21)
/// reads it through the document's GetVariable and, when that gives nothing, through a LISP
/// program that writes the system variable and the LISP variable of that name into a file (a name
/// that is no LISP symbol never enters that program); MicroStation reads a configuration variable
/// (automation on V8, else a BASIC macro).
void GetCadVariable(const QString &aName, QVariant &Value);
