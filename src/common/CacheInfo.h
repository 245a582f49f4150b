// The download cache: files fetched from web services that change rarely (territorial-code
// lists, sheet indexes, terrain-model sheets) stay on disk between runs. A process-wide index
// maps a key (by convention the URL) to a file of the cache folder and an expiry time; it is
// kept in "cache.dat" in that folder. Files that no valid entry names are removed at start-up.
// The index may be used from the main thread and from background downloads alike.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

class QIODevice;

/// \brief The process-wide index of the download cache (class operations only).
class TCacheInfo
{
public:
    /// Called with the key when the entry of that key is reset.
    using TOnDeleteProc = std::function<void(const QString &aName)>;

    TCacheInfo() = delete;

    /// \brief Opens the cache in aPath (empty: the user's local application-data folder,
    /// "Velmora", "cache"), creating the folder; reads the index from aStream when given, else
    /// from cache.dat; drops expired entries and starts removing the folder's unnamed files.
    static void Init(QIODevice *aStream = nullptr, const QString &aPath = QString());
    /// \brief When the index changed, writes it to aStream when given, else to cache.dat.
    static void Done(QIODevice *aStream = nullptr);
    /// \brief Full path of the valid cached file of the key, or an empty text. A valid entry
    /// whose file is gone is reset; an expired file is deleted (an Exception when that fails).
    static QString GetFileName(const QString &aName);
    /// \brief Creates or renews the key's entry with a fresh file name and the expiry; returns
    /// the full path the caller must now write.
    static QString SaveFile(const QString &aName, const QDateTime &aValidUntil);
    /// \brief Removes the key's entry (its file goes at the next cleaning) and calls the key's
    /// on-delete procedure, if any.
    static void Reset(const QString &aName);
    /// \brief The same as Reset.
    static void Delete(const QString &aName);
    /// \brief Registers or replaces the on-delete procedure of a key.
    static void AddOnDeleteProc(const QString &aName, TOnDeleteProc aProc);

    /// \brief The time by which entries expire: the wall time, moved on through the program's
    /// clock (WaitClock), so that a test clock ages the cache.
    static QDateTime Now();

    /// \brief The cache folder, ending with the path separator (empty before Init).
    static QString CachePath();
    /// \brief Waits until the cleaning started by Init has finished.
    static void WaitForCleaning();
    /// \brief True for a name that may stand in the index: a plain file name of the cache folder
    /// (no separator, not "." or "..", not absolute, not the index itself).
    static bool IsPlainCacheFileName(const QString &aName);
};

/// \brief Removes from a folder every plain file whose name is neither on the keep list nor
/// (asked at the moment of deleting) still named by the index. Runs on a thread of its own.
class TDeleteFileThread
{
public:
    TDeleteFileThread(const QString &aCachePath, const QStringList &aFiles,
                      std::function<bool(const QString &)> aStillNamed);
    ~TDeleteFileThread(); ///< waits for the thread
    TDeleteFileThread(const TDeleteFileThread &) = delete;
    TDeleteFileThread &operator=(const TDeleteFileThread &) = delete;

private:
    void Execute();

    QString fCachePath;
    QStringList fFiles;
    std::function<bool(const QString &)> fStillNamed;
    std::thread fThread;
};
