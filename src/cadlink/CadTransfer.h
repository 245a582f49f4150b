// The transfer of a CAD-model entity collection into the open drawing. Two roads: the collection
// is written as one prepared DXF that the CAD program merges (AutoCAD, IntelliCAD, MicroStation V8
// 8.05-9.x and 10.14 on), the new handles are read back and the handle links inside the entities'
// extended data are rewritten to them; or every entity is drawn by commands or created as a
// MicroStation element. Beside it the small family that rewrites extended-data handle links
// through a map of old to new handles.
#pragma once

#include "CadCreatedEntities.h"
#include "CadLinkServices.h"
#include "CadModelIntf.h"
#include "HandleListTools.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

/// \brief The prepared DXF keeps the line styles of 3D polylines on AutoCAD and IntelliCAD.
extern bool TransferAcad3DPolylineStyles; // default false
/// \brief Every platform draws entity by entity, whatever road it would take (a batch switch).
extern bool TransferForceEntityByEntity; // default false

/// \brief What a transfer did, for prompts, the command line and tests.
struct TCadTransferReport {
    /// What the transfer ended with, also when a routine of it raised: entities drawn entity by
    /// entity before the error keep the drawing's handles (ctsHandlesNotAssigned), else ctsFailed.
    TCadTransferStatus Status = ctsDone;
    QString Road;            ///< "dxf", "entities", or "editor" (the built-in editor)
    int Written = 0;         ///< entities given to the road
    int HandlesAssigned = 0; ///< handles given to entities, attributes, leaders and members
    TCadDrawCounts Draw;     ///< entity by entity
    /// The drawing did not take the rewritten links: its objects are drawn with their handles,
    /// but their links still name the handles from before the transfer (ctsHandlesNotAssigned).
    bool RelationsFailed = false;
};

/// \brief Draws the entities into the open drawing (prepared DXF or entity by entity, by platform
/// and version); the entities' handles and extended data are rewritten to the drawing's.
/// CreateLayers and LoadBlocks act on AutoCAD and IntelliCAD only. StartHandle 0 keeps the DXF
/// writer's own numbering. Exceptions of the writer, the merge and the drawing routines reach
/// the caller (the temporary DXF is deleted and a connection this call opened is closed first);
/// entity by entity, the links of what was drawn before the error are brought to the drawing's
/// handles first, and Report says what was drawn.
TCadTransferStatus TransferEntitiesToCad(const std::shared_ptr<ICadModelEntities> &Entities, bool UpdateRelations,
                                         bool CreateLayers, bool LoadBlocks, const QString &ProgressCaption,
                                         qint64 StartHandle, TCadTransferReport *Report = nullptr);

/// \brief TransferEntitiesToCad without relations, layers or blocks, with the given start handle.
TCadTransferStatus WriteEntitiesToCad(const std::shared_ptr<ICadModelEntities> &Entities, qint64 aStartDxfHandle);
/// \brief TransferEntitiesToCad with relations updated and blocks loaded.
TCadTransferStatus WriteLinkedEntitiesToCad(const std::shared_ptr<ICadModelEntities> &Entities);

// Extended-data link remapping. Each returns true when some entity's extended data changed, or
// when entities were listed by force (Force applies to the top-level entities only).

/// \brief RemapEntityHandlesByLists without force.
bool RemapEntityHandles(const std::shared_ptr<ICadModelEntities> &Entities, const QStringList &OldHandles,
                        const QStringList &NewHandles, bool Store);
/// \brief Pairs the two lists item by item into a dictionary, then RemapAndStoreXData.
bool RemapEntityHandlesByLists(const std::shared_ptr<ICadModelEntities> &Entities, const QStringList &OldHandles,
                               const QStringList &NewHandles, bool Store, bool Force);
/// \brief RemapAndStoreXData without force.
bool RemapEntityHandlesByDictionary(const std::shared_ptr<ICadModelEntities> &Entities,
                                    const std::shared_ptr<IHandleDictionary> &Dictionary, bool Store);
/// \brief CollectRemappedXData; with Store, the collected strings are written onto the collected
/// handles in the drawing under the application id "ARVEX".
bool RemapAndStoreXData(const std::shared_ptr<ICadModelEntities> &Entities,
                        const std::shared_ptr<IHandleDictionary> &Dictionary, bool Store, bool Force);
/// \brief RemapXDataLinksInEntities, then each listed entity's handle and new extended-data
/// string, in the same order.
bool CollectRemappedXData(const std::shared_ptr<ICadModelEntities> &Entities,
                          const std::shared_ptr<IHandleDictionary> &Dictionary, QStringList &Handles,
                          QStringList &XDatas, bool Force);
/// \brief Remaps every entity's extended data in place; lists the entities whose string changed
/// (or every top-level entity with Force), then attribute texts and their leaders of block
/// references, leaders of texts, and members of complex entities from the second one on.
bool RemapXDataLinksInEntities(const std::shared_ptr<ICadModelEntities> &Entities,
                               const std::shared_ptr<IHandleDictionary> &Dictionary,
                               std::vector<std::shared_ptr<ICadModelEntity>> &Listed, bool Force);

/// \brief Whether an IntelliCAD program rewrote the DXF's extended-data links to its own handles
/// by itself: the first entity whose links change through Old → New decides, by comparing its
/// drawing extended data with the remapped copy. True on an error and when no link changes.
bool CadXDataAlreadyRemapped(const std::shared_ptr<ICadModelEntities> &Entities,
                             const std::shared_ptr<IHandleStringList> &Old, const QStringList &New);

/// \brief Collects, in enumeration order, the layers (with the colour of the first entity met on
/// each, as text; every entity and attribute text then gets colour 256) when CreateLayers is set,
/// and the block names of block references (also as first member of a complex entity) when
/// LoadBlocks is set.
void CollectLayersAndBlocks(bool CreateLayers, bool LoadBlocks, const std::shared_ptr<ICadModelEntities> &Entities,
                            QStringList &LayerNames, QStringList &BlockNames, QStringList &LayerColours);
