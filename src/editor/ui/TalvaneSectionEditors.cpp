/*
 * Supplies the cross-section code with editor windows to draw in, hidden behind an interface.
 * RegisterTalvaneSectionEditors hands over a provider, whose CreateEditorWindow wraps each new
 * window in an adapter. The adapter does not own the window: its QPointer turns null when the
 * window is destroyed, and from then on the calls return null or false, or do nothing.
 */
#include "TalvaneSectionEditors.h"

#include "TalvaneMain.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

class TTalvaneSectionEditorWindow final : public ICrossSectionEditorWindow
{
public:
    explicit TTalvaneSectionEditorWindow(TTalvaneFrm *aWindow) : fWindow(aWindow) {}

    bool IsAlive() override { return !fWindow.isNull(); }
    std::shared_ptr<ICadModelApplication> Application() override
    {
        return fWindow ? fWindow->CadApplication : nullptr;
    }
    std::shared_ptr<ICadModelDocument> Document() override { return fWindow ? fWindow->CadDoc : nullptr; }
    void SetDocument(const std::shared_ptr<ICadModelDocument> &aDocument) override
    {
        // A document that the window already holds is not set a second time.
        if (fWindow && fWindow->CadDoc != aDocument)
            fWindow->SetDocument(aDocument);
    }
    void NewDrawing() override
    {
        if (fWindow)
            fWindow->NewDrawing();
    }
    bool IsShown() override { return fWindow && fWindow->isVisible(); }
    void Show() override
    {
        if (!fWindow)
            return;
        if (fWindow->isMinimized())
            fWindow->showNormal();
        fWindow->show();
        fWindow->raise();
    }
    void RefreshLists() override
    {
        if (!fWindow)
            return;
        fWindow->UpdateCBs();
        fWindow->Redraw();
    }
    bool OpenDrawing(const QString &aFilePath) override { return fWindow && fWindow->OpenDrawing(aFilePath); }
    // A drawing without a file path gives false here, before the window is asked to save.
    bool SaveDrawing() override { return fWindow && !fWindow->FilePath().isEmpty() && fWindow->SaveDrawing(); }

private:
    QPointer<TTalvaneFrm> fWindow;
};

} // namespace

std::shared_ptr<ICrossSectionEditorWindow> TTalvaneSectionEditors::CreateEditorWindow(bool aHorizontal)
{
    (void)aHorizontal;
    auto *window = new TTalvaneFrm();
    // A closed window is only hidden: the next drawing shows it again.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // The window has no parent that would delete it, so the end of the application does.
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
    return std::make_shared<TTalvaneSectionEditorWindow>(window);
}

std::shared_ptr<ICrossSectionEditors> RegisterTalvaneSectionEditors()
{
    auto editors = std::make_shared<TTalvaneSectionEditors>();
    SetCrossSectionEditors(editors);
    return editors;
}
