#include "TalvaneCadLinkEditor.h"

#include "TalvaneMain.h"

TTalvaneCadLinkEditor::TTalvaneCadLinkEditor(TTalvaneFrm *aMapa) : fMapa(aMapa) {}

std::shared_ptr<ICadModelApplication> TTalvaneCadLinkEditor::EditorApplication()
{
    return fMapa ? fMapa->CadApplication : nullptr;
}

void TTalvaneCadLinkEditor::RaiseEditorWindow()
{
    if (!fMapa)
        return;
    if (fMapa->isMinimized())
        fMapa->showNormal();
    else
        fMapa->show();
    fMapa->raise();
    fMapa->activateWindow();
}

QString TTalvaneCadLinkEditor::EditorDrawingFileName()
{
    return fMapa && fMapa->CadDoc ? fMapa->CadDoc->Get_FullName() : QString();
}

void TTalvaneCadLinkEditor::ShowEditorPrompt(const QString &aCaption, const QString &aText)
{
    if (const std::shared_ptr<ICadModelApplication> application = EditorApplication())
        application->Prompt(aCaption, aText);
}

void TTalvaneCadLinkEditor::ImportEntities(const std::shared_ptr<ICadModelEntities> &aEntities, bool aUpdateRelations,
                                           qint64 aStartHandle)
{
    if (!fMapa || !fMapa->CadDoc || !aEntities)
        return;
    TTalvaneFrm *mapa = fMapa.data();
    const std::shared_ptr<ICadModelDocument> document = mapa->CadDoc;
    mapa->ChangeDocument([&] { document->ImportEntities(aEntities, aUpdateRelations, aStartHandle); });
}

std::shared_ptr<ICadLinkEditor> RegisterTalvaneCadLinkEditor(TTalvaneFrm *aMapa)
{
    auto editor = std::make_shared<TTalvaneCadLinkEditor>(aMapa);
    SetCadLinkEditor(editor);
    return editor;
}
