// Keyboard input typed into another program's window.
//
// Windows lets a program press keys on behalf of the user and so type into whatever window it
// made the foreground one. A Linux desktop gives ordinary programs no such road into other
// programs (Wayland none at all), and typing blindly into whichever window has the focus would be
// unsafe. Keys therefore go only to windows registered here as key receivers: a CAD program
// played inside this process registers its window entry (TopLevelWindows.h) with the name of the
// program it stands for and a function that takes the keys. Every other window gets nothing.
//
// Keys are delivered at once, one at a time and in order, while SendKeys runs; no real time
// passes. The time a program takes to read what was typed is the caller's to wait, on the one
// clock (WaitClock.h).
#pragma once

#include "TopLevelWindows.h"

#include <QChar>
#include <QString>

#include <functional>

/// \brief What a key receiver does with one typed character (CR for the Enter key).
using TKeyReceiver = std::function<void(QChar aKey)>;

/// \brief Registers a window as a key receiver standing for the program aProgramName (the file
/// name of its executable, as a process list shows it); replaces an earlier registration of the
/// window. False for no window or an empty receiver.
bool RegisterKeyReceiver(TWindowHandle aWindow, const QString &aProgramName, TKeyReceiver aReceiver);
/// \brief Removes the registration; false when the window was no key receiver.
bool UnregisterKeyReceiver(TWindowHandle aWindow);
/// \brief True when the window takes typed keys.
bool IsKeyReceiver(TWindowHandle aWindow);
/// \brief The program a key receiver stands for; empty for a window that is none.
QString KeyReceiverProgramName(TWindowHandle aWindow);

/// \brief Types keys into a window, as a user at the keyboard would.
class TSendKeys
{
public:
    /// \brief aOwner: the window brought back to the foreground after typing (0: none).
    explicit TSendKeys(TWindowHandle aOwner = 0) : FOwner(aOwner) {}

    /// \brief The window typed into.
    TWindowHandle WindowHandle = 0;
    /// \brief GetWindowHandle looks for a child window whose text contains ChildWindowText.
    bool IsChildWindow = false;
    QString ChildWindowText;

    /// \brief Sets WindowHandle to the first top-level window whose title contains aText (0 when
    /// none). With IsChildWindow it looks for a child window of such a window instead; windows
    /// here have no child windows that could be typed into, so that finds none (0).
    void GetWindowHandle(const QString &aText);

    /// \brief Makes WindowHandle the foreground window and types the text into it, key by key,
    /// then brings the owner's window back to the foreground. Nothing is typed (false) when the
    /// window is no key receiver or the text is empty. A key receiver that goes away while keys
    /// are typed gets no more.
    bool SendKeys(const QString &aText);

private:
    TWindowHandle FOwner = 0;
};
