/*
 * Reads and writes the clipboard through one helper, whose null result for a non-GUI application
 * object becomes an empty text or false.
 */
#include "Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

QClipboard *Clipboard()
{
    // QGuiApplication::clipboard() must not be asked for in a console program.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

} // namespace

QString PlatformClipboardText()
{
    QClipboard *clipboard = Clipboard();
    // The mode names the ordinary clipboard, not the mouse selection.
    return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
}

bool PlatformSetClipboardText(const QString &aText)
{
    QClipboard *clipboard = Clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(aText, QClipboard::Clipboard);
    return true;
}
