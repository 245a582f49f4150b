/*
 * Finds repeated entities in the drawing and reports them in a window, as a selection and on the
 * prompt. FindAndSelectDuplicates runs the sequence: it reads the entities, clears the selection,
 * searches, calls the hook if one is set, selects by handle and writes the result. Both the
 * reading and the prompt branch on CadPlatform, because the built-in editor is reached through its
 * own objects instead of the CAD connection.
 */
#include "DuplicateSearch.h"

#include "CadCommandChannel.h"
#include "CadConnectionScope.h"
#include "CadEntityObjects.h"
#include "CadLinkEditor.h"
#include "CadModelImpl.h"
#include "CadModelToolsEx.h"
#include "CadReadBack.h"
#include "Corvane.h"
#include "Lang.h"

namespace {

TShowDuplicatesHook &ShowHook()
{
    static TShowDuplicatesHook hook;
    return hook;
}

// The built-in editor's drawing is searched in place: its entities are the drawing's own.
void ReadEditorEntities(bool aOnlySelected, std::shared_ptr<ICadModelEntities> &aEntities)
{
    // Each early return below leaves the result null, which the caller treats as nothing read.
    aEntities.reset();
    const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
    if (!application || !application->Get_ActiveDocument())
        return;
    const std::shared_ptr<ICadModelEntities> space = application->Get_ActiveDocument()->Get_ModelSpace();
    if (!space || !aOnlySelected) {
        aEntities = space;
        return;
    }
    // The new collection refers to the same entity objects as the model space, so work on the
    // duplicates reaches the drawing itself.
    auto selected = std::make_shared<CmEntities>();
    for (int i = 0; i < space->Get_Count(); ++i)
        if (const std::shared_ptr<ICadModelEntity> e = space->Item(i); e && e->Get_Selected())
            selected->AddObj(e, false);
    aEntities = selected;
}

void DuplicatesPrompt(const QString &aText)
{
    if (CadPlatform == cadRvxCad) {
        if (const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor())
            editor->ShowEditorPrompt(QString(), aText);
        return;
    }
    ShowCadPrompt(QString(), aText);
}

} // namespace

TShowDuplicatesHook SetShowDuplicatesHook(TShowDuplicatesHook aHook)
{
    // After the swap the by-value parameter holds the previous hook, which is returned so that a
    // caller can restore it later.
    std::swap(ShowHook(), aHook);
    return aHook;
}

bool HasShowDuplicatesHook()
{
    return bool(ShowHook());
}

int FindAndSelectDuplicates(const TDuplicateSearchOptions &aOptions, const QString &aCaption)
{
    // Declared first and so destroyed last: the connection lasts through the final prompt, and is
    // also released when an exception leaves the function.
    const TCadConnectionScope connection;
    int count = 0;
    std::shared_ptr<ICadModelEntities> entities;
    // Only reading is guarded; an exception from the search, the hook or the selection goes on to
    // the caller.
    try {
        if (CadPlatform == cadRvxCad)
            ReadEditorEntities(aOptions.OnlySelected, entities);
        else if (aOptions.OnlySelected)
            ReadSelectedCadEntities(entities);
        else
            ReadAllCadEntities(entities);
    } catch (const std::exception &) {
        // No CAD program, or reading failed: nothing read, reported as no duplicates.
        entities.reset();
    }
    if (entities && entities->Get_Count() > 0) {
        // This must follow the reading, because a search limited to the selection needs it intact.
        // When nothing was read, the user's selection is left alone.
        ClearCadSelection();
        std::shared_ptr<ICadModelEntities> duplicates;
        FindDuplicateEntities(entities, aOptions.MatchLayer, aOptions.MatchColor, duplicates, aOptions.MatchScale,
                              aOptions.MatchLineStyle, aOptions.MatchLineWeight);
        // A null result from the search counts as zero.
        count = duplicates ? duplicates->Get_Count() : 0;
        if (count > 0) {
            // The window gets the collection itself and keeps it alive with the read drawing.
            if (ShowHook())
                ShowHook()(aCaption, duplicates, entities);
            SelectCadEntitiesByHandles(GetEntityHandles(duplicates));
        }
    }
    // The number is put in by replacing "%s" in the translated text, so a translation has to keep
    // that mark. With 3 duplicates the Polish text ends in "zaznaczono: 3".
    DuplicatesPrompt(count > 0 ? TranslateUserMsg(QStringLiteral("msgFoundAndSelected"),
                                                  QStringLiteral("Znaleziono i zaznaczono: %s"))
                                     .replace(QStringLiteral("%s"), QString::number(count))
                               : TranslateUserMsg(QStringLiteral("msgNoDuplicatesFound"),
                                                  QStringLiteral("Nie znaleziono duplikatów")));
    return count;
}
