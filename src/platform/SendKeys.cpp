#include "SendKeys.h"

#include <QHash>

#include <memory>

namespace {

struct TKeyReceiverEntry {
    QString ProgramName;
    // Shared, so that a receiver removed while it takes a key lives until that key is taken.
    std::shared_ptr<TKeyReceiver> Receiver;
};

QHash<TWindowHandle, TKeyReceiverEntry> &KeyReceivers()
{
    static QHash<TWindowHandle, TKeyReceiverEntry> receivers;
    return receivers;
}

} // namespace

bool RegisterKeyReceiver(TWindowHandle aWindow, const QString &aProgramName, TKeyReceiver aReceiver)
{
    if (aWindow == 0 || !aReceiver)
        return false;
    KeyReceivers().insert(aWindow, {aProgramName, std::make_shared<TKeyReceiver>(std::move(aReceiver))});
    return true;
}

bool UnregisterKeyReceiver(TWindowHandle aWindow)
{
    return KeyReceivers().remove(aWindow) > 0;
}

bool IsKeyReceiver(TWindowHandle aWindow)
{
    return aWindow != 0 && KeyReceivers().contains(aWindow);
}

QString KeyReceiverProgramName(TWindowHandle aWindow)
{
    const auto it = KeyReceivers().constFind(aWindow);
    return it == KeyReceivers().constEnd() ? QString() : it->ProgramName;
}

void TSendKeys::GetWindowHandle(const QString &aText)
{
    WindowHandle = 0;
    if (IsChildWindow)
        return; // no window here has child windows of its own to type into
    for (const TTopLevelWindow &window : PlatformTopLevelWindows()) {
        if (window.Title.left(255).contains(aText)) {
            WindowHandle = window.Handle;
            return;
        }
    }
}

bool TSendKeys::SendKeys(const QString &aText)
{
    const TWindowHandle target = WindowHandle;
    if (!IsKeyReceiver(target) || aText.isEmpty())
        return false;
    PlatformSetForegroundWindow(target);
    for (const QChar key : aText) {
        // Looked up for every key: the receiver may go away (its program ends) while it types.
        const auto it = KeyReceivers().constFind(target);
        if (it == KeyReceivers().constEnd())
            break;
        const std::shared_ptr<TKeyReceiver> receiver = it->Receiver;
        (*receiver)(key);
    }
    if (FOwner != 0)
        PlatformSetForegroundWindow(FOwner);
    return true;
}
