// A stand-in for the built-in editor in the CAD link's tests: an ICadModelApplication over a
// plain model document (picks answered from a script, prompts recorded) and a recording editor
// provider around it. The real editor is tested with the link where the program links both.
#pragma once

#include "BatchCadLink.h"
#include "CadLinkEditor.h"
#include "CadModelImpl.h"

#include <QStringList>

#include <deque>
#include <memory>

namespace cadlinktest {

class TTestEditorApplication : public TDocumentCadModelApplication,
                               public std::enable_shared_from_this<TTestEditorApplication>
{
public:
    static std::shared_ptr<TTestEditorApplication> Create()
    {
        auto app = std::make_shared<TTestEditorApplication>();
        app->ActiveDocument = app->Document;
        app->Document->fApplication = app;
        return app;
    }

    void Set_ActiveDocument(const std::shared_ptr<ICadModelDocument> &) override {}
    /// Answers with the next scripted pick; an empty pick or an empty script is a cancel.
    bool GetEntity(const QString &Prompt, std::shared_ptr<ICadModelEntity> &entity, TCadPoint3D &) override
    {
        PickPrompts << Prompt;
        entity.reset();
        if (Picks.empty())
            return false;
        entity = Picks.front();
        Picks.pop_front();
        return entity != nullptr;
    }
    void Prompt(const QString &aPrompt) override { Prompts << aPrompt; }
    using TDocumentCadModelApplication::Prompt;

    std::shared_ptr<CmDocument> Document = CmDocument::Create();
    std::deque<std::shared_ptr<ICadModelEntity>> Picks;
    QStringList PickPrompts;
    QStringList Prompts;
};

/// \brief The editor provider: records what the link asks of the editor.
class TRecordingEditor : public ICadLinkEditor
{
public:
    std::shared_ptr<ICadModelApplication> EditorApplication() override
    {
        if (!WindowExists)
            return nullptr;
        return Application ? Application : std::shared_ptr<ICadModelApplication>(App);
    }
    void RaiseEditorWindow() override { ++Raised; }
    QString EditorDrawingFileName() override { return FileName; }
    void ShowEditorPrompt(const QString &aCaption, const QString &aText) override
    {
        StatusPrompts << aCaption + QLatin1Char('|') + aText;
    }
    void ImportEntities(const std::shared_ptr<ICadModelEntities> &aEntities, bool aUpdateRelations,
                        qint64 aStartHandle) override
    {
        ++Imports;
        LastUpdateRelations = aUpdateRelations;
        LastStartHandle = aStartHandle;
        const std::shared_ptr<ICadModelEntities> modelSpace = App->Document->Get_ModelSpace();
        for (int i = 0; i < aEntities->Get_Count(); ++i)
            if (const std::shared_ptr<ICadModelEntity> entity = aEntities->Item(i))
                modelSpace->AddObj(entity->Copy(), true);
    }
    bool SetEditorUndoMark() override
    {
        Calls << QStringLiteral("mark");
        return UndoAvailable;
    }
    bool EditorUndoBack() override
    {
        Calls << QStringLiteral("back");
        return UndoAvailable;
    }
    QStringList EditorLayerNames() override
    {
        Calls << QStringLiteral("layers");
        return LayerNames;
    }
    /// Records the handles; answers the count of them that name an entity of the model space.
    int SelectEditorEntitiesByHandles(const QStringList &aHandles) override
    {
        Calls << QStringLiteral("select ") + aHandles.join(QLatin1Char(' '));
        SelectedHandles = aHandles;
        const std::shared_ptr<ICadModelEntities> modelSpace = App->Document->Get_ModelSpace();
        int found = 0;
        for (int i = 0; i < modelSpace->Get_Count(); ++i)
            if (const std::shared_ptr<ICadModelEntity> entity = modelSpace->Item(i);
                entity && !entity->Get_Handle().isEmpty() && aHandles.contains(entity->Get_Handle()))
                ++found;
        return found;
    }
    void ClearEditorSelection() override
    {
        Calls << QStringLiteral("clear");
        SelectedHandles.clear();
    }
    /// Answers View while the window exists.
    bool EditorView(double &aCentreX, double &aCentreY, double &aWidth, double &aHeight) override
    {
        if (!WindowExists)
            return false;
        aCentreX = View.X;
        aCentreY = View.Y;
        aWidth = ViewWidth;
        aHeight = ViewHeight;
        return true;
    }

    std::shared_ptr<TTestEditorApplication> App = TTestEditorApplication::Create();
    /// The application the editor hands out instead of App, when set (a recording drawing).
    std::shared_ptr<ICadModelApplication> Application;
    bool WindowExists = true;
    int Raised = 0;
    QString FileName;
    QStringList StatusPrompts;
    int Imports = 0;
    bool LastUpdateRelations = false;
    qint64 LastStartHandle = -1;
    /// The undo, layer and selection calls in order: "mark", "back", "layers", "select <handles>",
    /// "clear".
    QStringList Calls;
    /// What the mark and undo back answer.
    bool UndoAvailable = true;
    QStringList LayerNames;
    QStringList SelectedHandles;
    /// The view's centre and size EditorView answers.
    TCadPoint3D View;
    double ViewWidth = 0;
    double ViewHeight = 0;
};

} // namespace cadlinktest
