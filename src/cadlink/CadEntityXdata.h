// Extended data on entities of the running CAD program and on its drawing: every entity the
// system draws carries its attribute string, stored under the system's application id
// (CadXdataAppId) as DXF extended data (AutoCAD family), as MicroStation XData, or, where a
// string is too long for extended data or belongs to the drawing, as a record of the drawing's
// dictionary "VelmoraExtendedXdataDictionary" (AutoCAD family).
//
// Roads: the AutoCAD family (12, 21) stores many strings with one LISP program and single
// strings through automation, checked by reading them back (a CAD program that cuts or alters
// a string silently has it written again by LISP); MicroStation V8 (2) stores many strings
// through the in-process library, else element by element through automation. A string of
// more than 12000 characters never becomes entity extended data: on the AutoCAD family it goes
// into a record and the entity points at the record; on MicroStation it is not stored and the
// element keeps the data it had.
//
// Dictionary records hold the string split with its "$xyz[" coordinates left as text, whichever
// road wrote them, so that a record reads back as exactly the string written.
//
// "$xyz[" strings are recognised by IsXyzXdataString (CadLinkServices.h).
//
// Results: 1 done, 0 not done. Nothing here raises.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

/// \brief The longest string stored as entity extended data.
inline constexpr int CadXdataMaxLength = 12000;
/// \brief The dictionary of the drawing that holds records of long strings and the drawing's own.
extern const QString CadXdataDictionaryName; // "VelmoraExtendedXdataDictionary"
/// \brief The marker an entity carries when its string lives in a record.
extern const QString CadXdataRedirectMarker; // "VelmoraDictionary"
/// \brief The record name of the drawing's own string.
extern const QString CadXdataDrawingRecord; // "DRAWING"

/// \brief Stores each string on the entity with the handle at the same index (the two lists have
/// equal length). 1 when every string was stored (empty lists: 1), 0 otherwise. On the AutoCAD
/// family one LISP program writes the strings of at most 12000 characters, and longer ones (and
/// those a LISP text cannot hold) go through WriteCadEntityXdata; on MicroStation the library
/// road, then element by element, then the per-entity road for what is still not written.
int SetCadXdataStrings(const QString &AppId, const QStringList &Handles, const QStringList &XdataStrings);

/// \brief Stores one string on an entity (an automation object), or on the drawing when Entity
/// is empty (an invalid variant). An empty string removes the entity's data (MicroStation).
int WriteCadEntityXdata(const QVariant &Entity, const QString &AppId, const QString &Xdata);

/// \brief Reads an entity's (empty Entity: the drawing's) string back; a record redirection is
/// followed. 1 read, 0 failed. On MicroStation V8, with aFlag, an element (or drawing) whose own
/// data hold no text takes the record of its ID ("-1": the drawing) from the side-car store beside
/// the design file (CadAttributeStore.h), when there is one.
int GetCadEntityXdata(const QVariant &Entity, const QString &AppId, bool aFlag, QString &Xdata);
/// \brief GetCadEntityXdata with the flag set.
int GetCadEntityXdataString(const QVariant &Entity, const QString &AppId, QString &Xdata);

/// \brief The dictionary "VelmoraExtendedXdataDictionary" of the active document (added when
/// missing), or an invalid variant.
QVariant GetXdataDictionary();

/// \brief Appends one MicroStation XDatum ({"Type", "Value"}) per code and value pair to XData (a
/// list of XDatums): "1005" a handle datum, "1011" a point made by the application's
/// Point3dFromXYZ, any other code a string datum. Raises on a coordinate text that is no point.
void AppendUstnXdata(const QVariant &App, const QStringList &Codes, const QStringList &Values, QVariant &XData);

/// \brief The split of a string for a LISP program: "$xyz[" links stay text; "1005" values that
/// are no handles of the current platform become "1000" when CheckHandles.
void SplitXdataForLisp(const QString &Xdata, QStringList &Codes, QStringList &Values, bool CheckHandles);

/// \brief The string rebuilt from a MicroStation XData array: points with 4 decimals, the three
/// coordinates (and consecutive points) separated by single blanks.
void XDatumArrayToText(const QVariant &XData, QString &Text);

/// \brief The process-wide switch of the AutoCAD family's automation road of
/// WriteCadEntityXdata: on at start, off for good after its first failure.
bool CadAutomationXdataEnabled();
/// \brief Switches the automation road on again (tests, a new start of the program).
void ResetCadAutomationXdata();
