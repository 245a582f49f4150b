#include "ArcsToPolylines.h"

#include "AutomationRuntime.h"
#include "CadClientMessages.h"
#include "CadCommandChannel.h"
#include "CadCommandState.h"
#include "CadConnectionScope.h"
#include "CadDrawEntities.h"
#include "CadEntityObjects.h"
#include "CadLinkEditor.h"
#include "CadModelGeometryProcessTools.h"
#include "CadModelToolsEx.h"
#include "CadReadBack.h"
#include "CadTransfer.h"
#include "Corvane.h"
#include "Lang.h"
#include "StdDialogs.h"

#include <cmath>

namespace {

struct TArcsConversion {
    std::shared_ptr<ICadModelEntities> NewPolylines;
    std::vector<std::shared_ptr<ICadModelEntity>> Sources;
    QStringList SourceHandles;
};

// Converts every entity of the list that has arcs; the two lists stay parallel.
TArcsConversion ArcsConvertEntities(const std::vector<std::shared_ptr<ICadModelEntity>> &aEntities,
                                    const std::shared_ptr<ICadModelEntities> &aOwner, double aArrow)
{
    TArcsConversion result;
    if (!aOwner)
        return result;
    result.NewPolylines = std::dynamic_pointer_cast<ICadModelEntities>(aOwner->CreateEmpty());
    if (!result.NewPolylines)
        return result;
    for (const auto &entity : aEntities) {
        if (!entity)
            continue;
        const std::shared_ptr<ICadModelPolylineEntity> polyline =
            TCadModelGeometryProcessTools::ConvertArcsToLines(entity, aArrow);
        if (!polyline)
            continue;
        polyline->CopyPropertiesFromEntity(entity);
        polyline->Set_XDataString(entity->Get_XDataString());
        result.NewPolylines->AddObj(polyline, true);
        result.Sources.push_back(entity);
        result.SourceHandles << entity->Get_Handle();
    }
    return result;
}

std::vector<std::shared_ptr<ICadModelEntity>> ArcsList(const std::shared_ptr<ICadModelEntities> &aEntities, bool aOnlySelected)
{
    std::vector<std::shared_ptr<ICadModelEntity>> list;
    for (int i = 0, n = aEntities ? aEntities->Get_Count() : 0; i < n; ++i)
        if (const std::shared_ptr<ICadModelEntity> entity = aEntities->Item(i); entity && (!aOnlySelected || entity->Get_Selected()))
            list.push_back(entity);
    return list;
}

// The built-in editor: the drawing is changed in place, each part one undo step.
int ArcsConvertInEditor(bool aOnlySelected, int aMode, double aArrow)
{
    const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
    const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
    if (!editor || !application || !application->Get_ActiveDocument())
        return 0;
    const std::shared_ptr<ICadModelEntities> space = application->Get_ActiveDocument()->Get_ModelSpace();
    if (!space)
        return 0;
    TArcsConversion conversion = ArcsConvertEntities(ArcsList(space, aOnlySelected), space, aArrow);
    const int count = conversion.NewPolylines ? conversion.NewPolylines->Get_Count() : 0;
    if (count == 0)
        return 0;
    const int before = space->Get_Count();
    editor->ImportEntities(conversion.NewPolylines, false, 0);
    // The import appends copies in order; their handles are the drawing's.
    QStringList newHandles;
    for (int i = before; i < space->Get_Count(); ++i)
        if (const std::shared_ptr<ICadModelEntity> entity = space->Item(i))
            newHandles << entity->Get_Handle();
    if (aMode == atpReplace || aMode == atpDelete)
        editor->DeleteEditorEntities(conversion.Sources);
    if (aMode == atpReplace && newHandles.size() == conversion.SourceHandles.size()) {
        const std::vector<std::shared_ptr<ICadModelEntity>> all = ArcsList(space, false);
        editor->ChangeEditorEntities(all, [&] { RemapEntityHandles(space, conversion.SourceHandles, newHandles, false); });
    }
    return count;
}

// Replaces each source element by its new polyline, which takes the source's id. A pair that
// MicroStation does not replace (the new element already lies in the model, or either is gone)
// is left in aFailedSources / aFailedNew for the caller to delete and relink.
void ArcsReplaceUstnElements(const QStringList &aSources, const QStringList &aNew, QStringList &aFailedSources,
                             QStringList &aFailedNew)
{
    QVariant model;
    try {
        model = OleGet(CadApplication, QStringLiteral("ActiveModelReference"));
    } catch (const EOleError &) {
    }
    for (qsizetype i = 0; i < aSources.size() && i < aNew.size(); ++i) {
        try {
            const QVariant sourceId = OleCall(CadApplication, QStringLiteral("DLongFromString"), {aSources[i]});
            const QVariant newId = OleCall(CadApplication, QStringLiteral("DLongFromString"), {aNew[i]});
            const QVariant source = OleCall(model, QStringLiteral("GetElementByID"), {sourceId});
            const QVariant element = OleCall(model, QStringLiteral("GetElementByID"), {newId});
            OleCall(model, QStringLiteral("ReplaceElement"), {source, element});
        } catch (const EOleError &) {
            aFailedSources << aSources[i];
            aFailedNew << aNew[i];
        }
    }
}

// Deletes the source entities and points the handle links of the drawing's extended data at
// their new polylines.
void ArcsDeleteAndRelink(const QStringList &aSources, const QStringList &aNew)
{
    if (aSources.isEmpty())
        return;
    DeleteCadEntitiesByHandles(aSources);
    std::shared_ptr<ICadModelEntities> all;
    ReadAllCadEntities(all);
    if (all)
        RemapEntityHandles(all, aSources, aNew, true);
}

void ArcsPrompt(const QString &aText)
{
    if (CadPlatform == cadRvxCad) {
        if (const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor())
            editor->ShowEditorPrompt(QString(), aText);
        return;
    }
    ShowCadPrompt(QString(), aText);
}

} // namespace

int ConvertArcsToPolylines(bool OnlySelected, bool SetUndoMark, int Mode, double Arrow)
{
    if (!(Arrow > 0) || !std::isfinite(Arrow))
        return 0;
    const TCadConnectionScope connection;
    int count = 0;
    if (CadPlatform == cadRvxCad) {
        if (SetUndoMark)
            SetCadUndoMark();
        count = ArcsConvertInEditor(OnlySelected, Mode, Arrow);
    } else {
        std::shared_ptr<ICadModelEntities> entities;
        if (OnlySelected)
            ReadSelectedCadEntities(entities);
        else
            ReadAllCadEntities(entities);
        if (SetUndoMark)
            SetCadUndoMark();
        TArcsConversion conversion = ArcsConvertEntities(ArcsList(entities, false), entities, Arrow);
        count = conversion.NewPolylines ? conversion.NewPolylines->Get_Count() : 0;
        // The sources are replaced or deleted only when every new polyline reached the drawing
        // with the handle the drawing gave it: a polyline left undrawn would leave its source
        // deleted with nothing in its place, and a handle the drawing did not give back could
        // name another object, which would then be deleted or linked to.
        bool written = false;
        if (count > 0) {
            if (CadPlatform == cadUstn) {
                written = WriteLinkedEntitiesToCad(conversion.NewPolylines) == ctsDone;
            } else {
                const TCadDrawCounts drawn = DrawEntitiesByCommands(conversion.NewPolylines);
                written = drawn.Failed == 0 && drawn.NotDrawn == 0;
            }
        }
        if (written) {
            if (Mode == atpReplace) {
                const QStringList newHandles = GetEntityHandles(conversion.NewPolylines);
                if (CadPlatform == cadUstn) {
                    // A source MicroStation would not replace never stays beside its polyline.
                    QStringList failedSources, failedNew;
                    ArcsReplaceUstnElements(conversion.SourceHandles, newHandles, failedSources, failedNew);
                    ArcsDeleteAndRelink(failedSources, failedNew);
                } else {
                    ArcsDeleteAndRelink(conversion.SourceHandles, newHandles);
                }
            } else if (Mode == atpDelete) {
                DeleteCadEntitiesByHandles(conversion.SourceHandles);
            }
        }
    }
    return count;
}

int RunArcsToPolylines(bool aOnlySelected, bool aConfirm, int aMode, double aArrow)
{
    const int count = ConvertArcsToPolylines(aOnlySelected, aConfirm, aMode, aArrow);
    const QString prompt = TranslateUserMsg(QStringLiteral("msgProcessedElements"), QStringLiteral("Przetworzono %s elementów."))
                               .replace(QStringLiteral("%s"), QString::number(count));
    ArcsPrompt(prompt);
    if (count >= 1 && aConfirm) {
        const QString question =
            prompt + QLatin1Char('\r')
            + TranslateUserMsg(QStringLiteral("msgSaveOrUndoChangesQuery"),
                               QStringLiteral("Kliknij TAK aby zachować wykonane zmiany.#13Kliknij NIE aby cofnąć."));
        if (CadClientMessageDlg(question, TMsgDlgType::mtInformation, mbYes | mbNo, 0) == mrNo)
            CadUndoBack();
    }
    return count;
}
