// The system clipboard's text, on Qt's clipboard (QClipboard). It needs the GUI application
// object; without one (a console program) the clipboard is empty and cannot be written.
#pragma once

#include <QString>

/// \brief The clipboard's plain text; empty when it holds none or there is no GUI application.
QString PlatformClipboardText();
/// \brief Puts plain text on the clipboard; false without a GUI application.
bool PlatformSetClipboardText(const QString &aText);
