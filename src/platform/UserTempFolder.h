// The user's own temporary folder. Windows gives every user a private temporary folder; on Linux
// the system one (/tmp or $TMPDIR) is shared by all users, so the files through which the
// programs talk to the CAD program go into a folder of their own below it that only the user
// can enter.
#pragma once

#include <QString>

/// \brief The per-user private temporary folder with a trailing "/": "carthis-<uid>" under the
/// system temporary folder, created with mode 0700 when missing. An existing folder is used only
/// when it is a real folder (not a link) owned by the user; its mode is narrowed to 0700. When the
/// name is taken by something else, a fresh private folder is made for the process instead.
/// Returns an empty text, with the reason in aError, when no private folder can be had.
QString PlatformUserTempFolder(QString *aError = nullptr);
