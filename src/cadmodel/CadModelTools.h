// Free routines over the CAD-model interfaces that readers, writers, the CAD link and the
// features share: tests of entity kinds and shapes, kind names, linetype-name normalisation,
// the tables a document needs for its entities, active properties between documents and
// entities, linetype patterns built from drawn entities, and the two helpers the model's own
// collections use (the box of an entity list, the lookup of a named object).
//
// Everything works through the interfaces, so the routines serve model entities and any other
// implementation alike. The unit's implementation is spread over CadModelTools*.cpp.
#pragma once

#include "CadModelIntf.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Kind and shape tests
// ---------------------------------------------------------------------------------------------

/// \brief A circle; a polyline or polyarc that is closed or, with CheckEndPoints, has more than
/// 2 vertices whose first and last agree within 0.0001. False for every other kind.
bool IsEntityClosedEx(const std::shared_ptr<ICadModelEntity> &Entity, bool CheckEndPoints);
/// \brief IsEntityClosedEx with the end-point check.
bool IsEntityClosed(const std::shared_ptr<ICadModelEntity> &Entity);
/// \brief A complex entity whose members all pass IsEntityClosedEx (true without members).
bool IsClosedComplex(const std::shared_ptr<ICadModelEntity> &Entity, bool CheckEndPoints);
/// \brief A complex entity whose members are all polylines of kind 2 (true without members).
bool IsPolylineComplex(const std::shared_ptr<ICadModelEntity> &Entity);
/// \brief A polyline, or a polyarc whose bulges are all exactly 0.
bool IsStraightPolyline(const std::shared_ptr<ICadModelEntity> &Entity);
/// \brief A closed polyline of kind 2 with 3 vertices, at least one of them off Z = 0.
bool IsTriangleEntity(const std::shared_ptr<ICadModelEntity> &Entity);
/// \brief The entity's visibility and, when it has a layer, that layer's on flag.
bool IsEntityVisible(const std::shared_ptr<ICadModelEntity> &Entity);

/// \brief The display name of the entity's kind ("Line", "Shape", "Spline", "Arc", ...).
void GetEntityTypeName(const std::shared_ptr<ICadModelEntity> &Entity, QString &TypeName);

/// \brief The linetype codes "0", "-1", "-2" become "CONTINUOUS", "BYLAYER", "BYBLOCK".
void NormalizeLinetypeName(QString &LinetypeName);

// ---------------------------------------------------------------------------------------------
// Tables and properties
// ---------------------------------------------------------------------------------------------

/// \brief EnsureEntityTablesFor on every entity, in enumeration order.
void EnsureEntityTables(const std::shared_ptr<ICadModelDocument> &Document,
                        const std::shared_ptr<ICadModelEntities> &Entities, bool AddPlaceholder);
/// \brief Makes the document hold the layer, linetype and block that the entity (and its
/// attributes, leader or members) refer to. The document's active layer and linetype end as
/// those of the last entity that had them. With AddPlaceholder an empty block gets a circle of
/// radius 0.1 at the origin, so that a CAD program does not drop it.
void EnsureEntityTablesFor(const std::shared_ptr<ICadModelDocument> &Document,
                           const std::shared_ptr<ICadModelEntity> &Entity, bool AddPlaceholder);
/// \brief A layer name the document does not hold: BaseName ("NewLayer" when empty), else
/// BaseName followed by 2, 3, ...
void GetUniqueLayerName(const std::shared_ptr<ICadModelDocument> &Document, const QString &BaseName,
                        QString &Name);
/// \brief The distinct layer names used (ignoring case), in first-seen order, with those of
/// attribute texts and leaders; members of complex entities are not visited.
QStringList GetUsedLayerNames(const std::shared_ptr<ICadModelEntitiesCollection> &Entities);
/// \brief The names of all items of a named table, each followed by CR LF, trimmed at both ends.
void GetNamedItemsText(const std::shared_ptr<ICadModelNamedObjectCollection> &Collection, QString &Text);
/// \brief Gives the entity the document's active layer, colour, display colour, linetype,
/// lineweight and (for a text) font height. The display colour is set last, so the entity ends
/// with it as an explicit colour.
void ApplyDocumentPropsToEntity(const std::shared_ptr<ICadModelDocument> &Document,
                                const std::shared_ptr<ICadModelEntity> &Entity);
/// \brief Copies the active properties of Source to Target.
void CopyDocumentActiveProps(const std::shared_ptr<ICadModelDocument> &Source,
                             const std::shared_ptr<ICadModelDocument> &Target);
/// \brief The name the drawing tools know CopyDocumentActiveProps by: the active layer, colour,
/// display colour, linetype, lineweight and text height of Source given to Target.
inline void SetActivePropsFromEntity(const std::shared_ptr<ICadModelDocument> &Source,
                                     const std::shared_ptr<ICadModelDocument> &Target)
{
    CopyDocumentActiveProps(Source, Target);
}
/// \brief A new model document whose model space is Entities itself (not a copy; the entities
/// keep their owner).
std::shared_ptr<ICadModelDocument> CreateDocumentForEntities(const std::shared_ptr<ICadModelEntities> &Entities);
/// \brief Makes every entity's owner Owner (not held).
void SetEntitiesOwner(const std::shared_ptr<ICadModelEntities> &Entities,
                      const std::shared_ptr<ICadModelInterface> &Owner);
/// \brief Sets the colour index of every entity (display colours become derived).
void SetEntitiesColor(const std::shared_ptr<ICadModelEntities> &Entities, qint16 Color);
/// \brief Removes the key's item from every xdata string that holds it.
void RemoveXDataKey(const std::shared_ptr<ICadModelEntities> &Entities, const QString &Key);
/// \brief The box around the boxes of all entities that have one; false (outputs untouched) when
/// none has.
bool GetEntitiesBoundingBox(const std::shared_ptr<ICadModelEntitiesCollection> &Entities,
                            TCadPoint3D &MinPoint, TCadPoint3D &MaxPoint);
/// \brief The first item whose name equals Name exactly; absent when none.
std::shared_ptr<ICadModelNamedObject> FindNamedObject(const std::shared_ptr<ICadModelCollection> &Collection,
                                                      const QString &Name);

// ---------------------------------------------------------------------------------------------
// Linetype patterns drawn as entities
// ---------------------------------------------------------------------------------------------

/// \brief Asks the user for a text (title, prompt, in-out value); false when cancelled. The
/// program installs one that shows an input box; without it the prefilled value stands.
using TCadModelInputQuery = std::function<bool(const QString &Caption, const QString &Prompt, QString &Value)>;
void SetCadModelInputQuery(TCadModelInputQuery aQuery);

/// \brief A new pattern record from the selected polylines and points of Entities, with
/// (X, Y) as its origin (the entities are moved there). SegmentLength -1 asks the user for
/// the length; a length above 0 closes the pattern with a move. The caller frees the record
/// with FreeLDf. An answer that is not a number throws EConvertError.
PLDf CreateLineDefinition(const std::shared_ptr<ICadModelEntities> &Entities, const QString &Name,
                          double SegmentLength, double Y, double X);
/// \brief Appends the pattern elements of the polylines (move, then draw) and points (dot) of
/// Entities; LastPoint is where the last one ended.
void BuildLineDefinitionElements(const std::vector<std::shared_ptr<ICadModelEntity>> &Entities,
                                 std::vector<TLDfElement> &Elements, TCadPoint3D &LastPoint);
