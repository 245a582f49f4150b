// Objects the drawing commands created, collected while a feature draws one composite object as
// several pieces and then bound together in the CAD program: a group on the AutoCAD family, one
// unnamed cell on MicroStation V8. Collection works over automation only.
//
// Beside it: the handle of the entity created last with the extended data waiting for it, and
// whether the CAD program keeps a DXF's own handles when it reads one.
//
// Coordinates are geodetic: X the northing, Y the easting, Z the elevation.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

/// \brief The box around every corner reported since the collection's first object.
struct TCadCreatedExtents {
    double MinEasting = 0, MaxEasting = 0;
    double MinNorthing = 0, MaxNorthing = 0;
    double MinElevation = 0, MaxElevation = 0;
};

/// \brief What a run of the per-entity drawing did: entities drawn, entities of kinds the road
/// cannot draw (they keep their handle and extended data), and entities whose drawing command
/// failed (nothing assigned to them, nothing written for them).
struct TCadDrawCounts {
    int Drawn = 0;
    int NotDrawn = 0;
    int Failed = 0;
};

/// \brief The collected objects in the order of reporting; absent when no collection is open.
extern std::optional<std::vector<QVariant>> CreatedEntities;
extern TCadCreatedExtents CreatedExtents;
/// \brief Extended data the per-entity drawing puts here before it draws an entity;
/// AttachPendingXdataToLastEntity writes it onto the new entity.
extern QString PendingEntityXdata;

/// \brief Opens a collection (a list left from an earlier one is dropped) on MicroStation V8 and
/// the AutoCAD family over automation; elsewhere nothing. Always 1.
int BeginCreatedEntitiesList();
/// \brief Takes an object into the open collection with two opposite corners of its extent;
/// false when no list is open or the object is none.
bool AddCreatedEntity(const QVariant &Obj, double X1, double Y1, double Z1, double X2, double Y2, double Z2);
/// \brief Closes the collection and binds what it holds: a group named Name (empty: an unnamed
/// group "*") with Description on the AutoCAD family, one unnamed cell at the centre of the
/// extents on MicroStation V8 (InModel: the collected elements lie in the model already).
/// 0 when no collection is open; else the result of grouping (MicroStation: always 1).
int GroupCadEntities(const QString &Name, const QString &Description, bool InModel);
/// \brief LastCreatedHandle := Handle, or the CAD program's last entity when Handle is empty,
/// and the pending extended data written onto that entity.
void AttachPendingXdataToLastEntity(const QString &Handle);
/// \brief True when the CAD program keeps the handles of a DXF it reads (AutoCAD, ZwCAD,
/// GstarCAD).
bool CadKeepsDxfHandles();

/// \brief Closes and empties the collection and clears the pending data (start of the link's
/// unit; the tests).
void ResetCadCreatedEntities();
