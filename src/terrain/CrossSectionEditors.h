// The built-in editor's windows as drawing targets of the cross-section window. The editor library
// sits above the terrain library, so the section window knows the editor only through this
// provider, which the program registers at start-up (the editor's ui library implements it).
// Without a provider every drawing goes to the CAD link.
#pragma once

#include "CadModelIntf.h"

#include <QString>

#include <memory>

/// \brief One editor window that the section window draws into.
class ICrossSectionEditorWindow
{
public:
    virtual ~ICrossSectionEditorWindow() = default;
    /// \brief False once the window no longer exists (the caller then asks for a new one).
    virtual bool IsAlive() = 0;
    /// \brief The window's application (the same object on every call); absent without a window.
    virtual std::shared_ptr<ICadModelApplication> Application() = 0;
    /// \brief The window's current document; absent without a window.
    virtual std::shared_ptr<ICadModelDocument> Document() = 0;
    /// \brief Makes aDocument the window's document (drawn at the next redraw).
    virtual void SetDocument(const std::shared_ptr<ICadModelDocument> &aDocument) = 0;
    /// \brief Starts a new, empty drawing in the window.
    virtual void NewDrawing() = 0;
    virtual bool IsShown() = 0;
    /// \brief Shows the window (and brings it to the front).
    virtual void Show() = 0;
    /// \brief Refills the window's layer and line-style lists from its document and redraws.
    virtual void RefreshLists() = 0;
    /// \brief Reads the drawing file as the window's drawing, bound to that file; false when it
    /// cannot be read (the window then holds no drawing of that file). A window that cannot open
    /// files answers false.
    virtual bool OpenDrawing(const QString &aFilePath)
    {
        (void)aFilePath;
        return false;
    }
    /// \brief Writes the window's drawing to the file it is bound to; false when nothing was
    /// written. A window that cannot save answers false.
    virtual bool SaveDrawing() { return false; }
};

/// \brief Makes editor windows for the section window.
class ICrossSectionEditors
{
public:
    virtual ~ICrossSectionEditors() = default;
    /// \brief A new editor window, not shown; aHorizontal: for plan drawings, else for sections.
    virtual std::shared_ptr<ICrossSectionEditorWindow> CreateEditorWindow(bool aHorizontal) = 0;
};

/// \brief Registers the provider (null unregisters it); returns the one it replaces.
std::shared_ptr<ICrossSectionEditors> SetCrossSectionEditors(std::shared_ptr<ICrossSectionEditors> aEditors);
/// \brief The registered provider; null when none is registered.
std::shared_ptr<ICrossSectionEditors> GetCrossSectionEditors();
