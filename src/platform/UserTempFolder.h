// The user's own temporary folder. Windows gives every user a private temporary folder; on Linux
// the system one (/tmp or $TMPDIR) is shared by all users, so the files through which the
// programs talk to the CAD program go into a folder of their own below it that only the user
// can enter.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

/// \brief The per-user private temporary folder with a trailing "/": "carthis-<uid>" under the
/// system temporary folder, created with mode 0700 when missing. An existing folder is used only
/// when it is a real folder (not a link) owned by the user; its mode is narrowed to 0700. When the
/// name is taken by something else, a fresh private folder is made for the process instead.
/// Returns an empty text, with the reason in aError, when no private folder can be had.
QString PlatformUserTempFolder(QString *aError = nullptr);

/// \brief A fresh private folder (mode 0700, made under the system's temporary folder from
/// aTemplate) that is the process's system temporary folder (TMPDIR) while the object lives: every
/// part of the process, a library loaded into it too, then finds its temporary files below it.
/// When the object goes, TMPDIR is put back and the folder removed with what it holds. Made before
/// the threads that read the environment start.
class TScopedTempFolder
{
public:
    explicit TScopedTempFolder(const QString &aTemplate = QStringLiteral("carthis-run-XXXXXX"));
    ~TScopedTempFolder();
    TScopedTempFolder(const TScopedTempFolder &) = delete;
    TScopedTempFolder &operator=(const TScopedTempFolder &) = delete;
    /// \brief False when no folder could be made: TMPDIR is then left as it was.
    bool IsValid() const { return FFolder.isValid(); }
    QString Path() const { return FFolder.path(); }
    QString FilePath(const QString &aName) const { return FFolder.filePath(aName); }

private:
    QTemporaryDir FFolder;
    bool FHadTmp;
    QByteArray FOldTmp;
};
