// Questions answered from the land-and-building register (EGiB) read from a GML file: which
// parcel lies at a point, what the register says about a parcel (a text for the user), and the
// list of all parcels with their ownership and possession shares and the subjects holding them
// (point entities whose attribute strings are the rows of a table).
//
// The register is one entity collection: an entity's layer is the feature type
// ("EGB_UdzialWeWlasnosci"), its attribute string the feature's properties and its handle the
// feature's id. References between features are resolved by handle or by the GUID part of the
// referenced id, looked up in the "egb:idIIP" value of the features.
//
// Names, addresses and identification numbers of persons are personal data: they go into the
// texts and table rows these routines return, and never into the debug log.
#pragma once

#include "CadModelIntf.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

/// \brief One land-use part of a parcel.
struct TKlasouzytek
{
    QString OFU;          ///< first land-use designation
    QString OZU;          ///< second land-use designation
    QString OZK;          ///< soil class
    QString powierzchnia; ///< area in hectares
};
using TKlasouzytekArray = std::vector<TKlasouzytek>;

/// \name Entry points
///@{
/// \brief The first parcel (an entity whose attribute string holds "idDzialki="), in the
/// collection's enumeration order, that holds the point; false and an empty parcel when none.
bool FindParcelAtPoint(const std::shared_ptr<ICadModelEntities> &entities, const TCadPoint3D &point,
                       std::shared_ptr<ICadModelEntity> &parcel);
/// \brief The information text of a parcel, lines joined by CR LF; false with an empty text when
/// the parcel has no "idDzialki" value.
bool GetParcelInfoText(const std::shared_ptr<ICadModelEntities> &entities,
                       const std::shared_ptr<ICadModelEntity> &parcel, QString &text);
/// \brief For every parcel of entities, in enumeration order, the points of AddParcelRecords in
/// target; true when any parcel had an id.
bool CollectParcelsAndSubjects(const std::shared_ptr<ICadModelEntities> &entities,
                               const std::shared_ptr<ICadModelEntities> &target);
///@}

/// \brief Adds to found the entities that the item refKey of attrText refers to: handles
/// (integer items) of any layer, and for every other item the first entity of layer typeName
/// (any layer when empty) whose "egb:idIIP" holds the item's GUID part. True when anything was
/// added. The entities keep their owner.
bool FindReferencedEntities(const std::shared_ptr<ICadModelEntities> &entities, const QString &attrText,
                            const QString &refKey, const std::shared_ptr<ICadModelEntities> &found,
                            const QString &typeName);
/// \brief The first entity of FindReferencedEntities.
bool FindReferencedEntity(const std::shared_ptr<ICadModelEntities> &entities, const QString &attrText,
                          const QString &refKey, std::shared_ptr<ICadModelEntity> &entity, const QString &typeName);

/// \brief One-line address of a person or an institution.
void GetSubjectAddressText(const std::shared_ptr<ICadModelEntity> &address, QString &text);
/// \brief One-line address of a parcel.
void GetParcelAddressText(const std::shared_ptr<ICadModelEntity> &address, QString &text);

/// \brief Name, address, identification number and parents' names of a person.
void GetPersonData(const std::shared_ptr<ICadModelEntities> &entities, const QString &personAttr, QString &name,
                   QString &address, QString &pesel, QString &parents);
/// \brief The person as a table record ("osobaFizyczna=...;imionaRodzicow=...;PESEL=...;adres=...")
/// and as a line for the user.
void GetPersonDescription(const std::shared_ptr<ICadModelEntities> &entities,
                          const std::shared_ptr<ICadModelEntity> &person, QString &record, QString &display);

/// \brief Appends to text the shares of type shareType ("EGB_UdzialWeWlasnosci" or
/// "EGB_UdzialWeWladaniu") in the registration unit jrgLocalId, one line per share with its
/// holders; with a list, one table item per holder. Every share of the unit is listed, whoever
/// holds the shares before it.
void AppendShares(const std::shared_ptr<ICadModelEntities> &entities, const QString &jrgLocalId,
                  const QString &shareType, QStringList *list, QString &text);

/// \brief What the register says of a parcel, from its attribute string; every output starts empty.
void GetParcelData(const std::shared_ptr<ICadModelEntities> &entities, const QString &parcelAttr, QString &id,
                   QString &jrgLocalId, QString &jrgGroup, QString &jrgId, QString &address,
                   QString &ownershipDocument, QString &landRegisterNo, QString &area, QString &districtNo,
                   QString &districtName, QString &unitName);

/// \brief One point per holder of a share of the parcel, at the parcel's centre, in target: its
/// attribute string the parcel record and the share item, its handle the parcel's. False (and
/// nothing added) when the parcel has no id.
bool AddParcelRecords(const std::shared_ptr<ICadModelEntity> &parcel,
                      const std::shared_ptr<ICadModelEntities> &entities,
                      const std::shared_ptr<ICadModelEntities> &target);

/// \brief The land-use parts of a "klasouzytek" value ("|" between parts).
void ParseLandUse(const QString &text, TKlasouzytekArray &items);
/// \brief The parts' texts, separator between them; empty for an empty value.
void GetLandUseText(const QString &text, const QString &separator, QString &result);
/// \brief "B-RIVa - 0.1200 ha": the designations (once when equal), the class and the area.
void GetLandUseItemText(const TKlasouzytek &item, QString &text);
