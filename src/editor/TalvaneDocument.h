// The drawing of the built-in editor: a model document that takes other documents' content as a
// CAD program's drawing does. Imported entities arrive as copies with handles unique in the
// drawing; the handle links among them in their extended data follow the new handles; the
// layers (colour, linetype), linetypes and block definitions they use arrive with them, while a
// layer the drawing already has keeps its own properties. The editor window hears of an import
// twice (before the first entity arrives, and once with all of them), so that it stops drawing,
// records the whole import as one undo step and redraws once.
#pragma once

#include "CadModelImpl.h"
#include "CadModelImplDocument.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

/// \brief The editor's drawing: a model document with a file name, a current selection and imports.
class TTalvaneDocument : public CmDocument
{
public:
    /// \brief A complete new, empty drawing without a file.
    static std::shared_ptr<TTalvaneDocument> Create();
    explicit TTalvaneDocument(TCreateKey aKey);

    /// \brief The drawing's file; empty for a drawing never saved.
    QString Get_FullName() override;
    void SetFullName(const QString &aFullName) { fFullName = aFullName; }
    /// \brief The selection set "PICKFIRST" of the drawing, refilled with the selected entities
    /// of the model space in their order.
    std::shared_ptr<ICadModelSelectionSet> Get_ActiveSelectionSet() override;
    /// \brief Reads a ".DXF" file (any case) into a new document, scales its model space about
    /// the origin and moves it by InsertionPoint, and imports it; other files are ignored.
    /// Errors of the DXF reader (EDxfReadError) reach the caller with nothing imported. Absent.
    std::shared_ptr<ICadModelBaseObject> Import(const QString &FileName, const TCadPoint3D &InsertionPoint,
                                                double ScaleFactor) override;
    /// \brief ImportEntities of the other document's model space, its links kept.
    void ImportDocument(const std::shared_ptr<ICadModelDocument> &document) override;
    /// \brief Adds copies of the entities to the model space, with their tables. Every copy
    /// (and every object nested in it) gets a handle unique in the drawing, numbered from
    /// aStartDxfHandle when that is free; with aUpdateXdataRelations the handle links in the
    /// copies' extended data are rewritten to the new handles. The given entities stay as they are.
    void ImportEntities(const std::shared_ptr<ICadModelEntities> &entities, bool aUpdateXdataRelations,
                        qint64 aStartDxfHandle) override;

    /// \brief Adds to aTarget's model space copies of the entities of aSource as they are
    /// (handles and extended data kept, not selected; a block reference with its attribute
    /// texts), with the layers, linetypes and block
    /// definitions they use (with aAllTables all of aSource's); a name aTarget already holds keeps
    /// aTarget's object. Answers the copies in the entities' order.
    static std::vector<std::shared_ptr<ICadModelEntity>>
    CopyEntitiesWithTables(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities,
                           const std::shared_ptr<ICadModelDocument> &aSource,
                           const std::shared_ptr<ICadModelDocument> &aTarget, bool aAllTables = false);

    /// \brief A new drawing holding copies of aSource's model space as they are (handles and
    /// extended data kept) and all of its layers, linetypes and block definitions.
    static std::shared_ptr<TTalvaneDocument> CreateFrom(const std::shared_ptr<ICadModelDocument> &aSource);

    /// \brief A free-standing copy of the entity (Copy, handle not copied); a block reference's
    /// copy holds copies of its attribute texts, which the model's copy leaves out.
    static std::shared_ptr<ICadModelEntity> CopyEntity(const std::shared_ptr<ICadModelEntity> &aEntity);
    /// \brief The attribute texts of a block reference (the model moves, turns and copies the
    /// reference without them); nil for other entities and for a reference that has none.
    static std::shared_ptr<ICadModelTextEntities> AttributesOf(const std::shared_ptr<ICadModelEntity> &aEntity);

    /// \brief Gives every model-space entity without a handle its position (from 0) as 8
    /// hexadecimal digits (an opened drawing).
    void AssignMissingHandles();

    /// \brief Told before the first imported entity enters the model space.
    std::function<void()> OnBeforeImport;
    /// \brief Told once with all entities an import added, in their order (the list is the
    /// handler's to keep).
    std::function<void(std::vector<std::shared_ptr<ICadModelEntity>>)> OnEntitiesImported;

private:
    /// The first handle number at or after aStart above every numeric handle of the drawing.
    qint64 FirstFreeHandle(qint64 aStart);

    QString fFullName;
};
