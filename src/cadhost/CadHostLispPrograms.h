// The programs and commands of the CAD link that the CAD host plays on its drawing (AutoCAD face):
// the LISP programs that select entities by handle, read a property into a LISP variable, change a
// text or a multiline, store extended data on entities and records in the drawing's dictionaries;
// the commands typed on the command line (undo marks, clearing the selection, opening, saving and
// closing the drawing, zoom window, explode, change, points); the VBA macro that writes the
// drawing's extents.
//
// The LISP programs are read with the host's reader and recognised form by form: every call in a
// form must be one of the few functions these programs use (entget, entmod, ssadd, dictadd ...),
// with the argument count it takes, or the form is not recognised and the program does not run.
// What they do happens on the host's drawing state; LISP variables live in the host.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class TDocumentCadHost;

/// \brief Registers the recognisers, the typed commands and the extents VBA macro on the host
/// (called from the host's built-in registration).
void RegisterCadHostLispPrograms(TDocumentCadHost &aHost);

/// \brief Registers the link's input commands (C:RVX_GET_POINT2, C:RVX_GET_RECT, C:RVX_GET_SHAPE,
/// C:RVX_GET_ELEM) and their error handler RVX_ERR:error (CadHostLispInput.cpp).
void RegisterCadHostLispInput(TDocumentCadHost &aHost);

/// \brief Registers the link's LISP entity dump program (_dxf, _zapisz and the main part that walks
/// a selection into the dump file) and the typed (command "_dxfout" PATH "16")
/// (CadHostLispDump.cpp).
void RegisterCadHostLispDump(TDocumentCadHost &aHost);
/// \brief A text as the drawing keeps it: "\U+XXXX" (four hexadecimal digits), the form in which
/// the CAD side writes a character its code page lacks, becomes that character.
QString DecodeCadHostText(const QString &aText);

/// \brief A typed line split into answers: a blank ends an answer as Enter does, except inside
/// double quotes (a file name with blanks); the quotes go.
QStringList CadHostTypedWords(const QString &aLine);
/// \brief A number as typed: the whole text must be one, finite; nullopt for anything else.
std::optional<double> CadHostTypedNumber(const QString &aText);

/// \brief Writes the whole drawing as DXF to aPath (SaveDrawing), traced `drawing exported "PATH"`
/// or `drawing not exported "PATH": why`; false when it could not be written.
bool ExportDrawingDxf(TDocumentCadHost &aHost, const QString &aPath);
