// The one way to the coordinate-system catalogue: which catalogue file is in use (the user's own
// copy, an older per-user file, or the copy shipped for all users), the user's own copy
// (personalisation) with the systems of the user's country switched on, the loaded list that the
// dialogs edit, lookups by name, EPSG code and projected coordinates, the folders of grid and
// geoid files, and the download of a missing grid.
//
// Threads: the list, personalisation and the dialogs belong to the main thread, but every
// operation is safe from any thread. Lookups that stand for "the file" (by coordinates, and by
// name or code when the list does not answer) read an immutable snapshot of the catalogue as
// last read or written, which is swapped whole; it is read again only when the file in use
// changes on disk (checked at most once a second), never on every call.
#pragma once

#include "ProjectionData.h"
#include "ProjectionsReaderWriter.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/// \brief How the manager talks to the user; the dialogs library installs message boxes.
/// Without them errors go to the debug log and questions are answered No.
struct TProjectionsUserHooks
{
    /// An error message (error icon, one OK button).
    std::function<void(const QString &aText)> ShowError;
    /// A plain message.
    std::function<void(const QString &aText)> ShowMessage;
    /// A question with Yes and No; true for Yes.
    std::function<bool(const QString &aText)> AskYesNo;
};
void SetProjectionsUserHooks(TProjectionsUserHooks aHooks);
TProjectionsUserHooks ProjectionsUserHooks();

/// \brief The address of the maker's web server that serves grid files (ends with "/"); grids
/// are fetched from "<address>support_/projections/grids/<file name>".
void SetGridServerAddress(const QString &aAddress);
QString GridServerAddress();

/// \brief The catalogue as it is stored: entries in file order and their indexes.
struct TCatalogueSnapshot
{
    struct TRect
    {
        double NMin, EMin, NMax, EMax;
        int Index;
    };
    std::vector<TProjectionData> Entries;
    std::vector<TRect> Enabled;  ///< rectangles of the enabled entries, in file order
    QHash<QString, int> ByName;  ///< first entry of each name
    QHash<int, int> ByEpsg;      ///< first entry of each code above 0
    QString FileName;
    qint64 FileSize = -1;
    qint64 FileTime = 0;         ///< modification time in ms since the epoch

    /// \brief The index of the first enabled entry strictly containing the point, or -1.
    int FindProjectedNE(double N, double E) const
    {
        for (const TRect &r : Enabled)
            if (r.NMin < N && N < r.NMax && r.EMin < E && E < r.EMax)
                return r.Index;
        return -1;
    }
};

class TProjectionsManager
{
public:
    TProjectionsManager();
    ~TProjectionsManager();
    TProjectionsManager(const TProjectionsManager &) = delete;
    TProjectionsManager &operator=(const TProjectionsManager &) = delete;

    /// \brief "<application data>/Velmora/Projections" and so on; no trailing separator.
    static QString UserFolder();
    static QString OlderUserFolder();
    static QString SharedFolder();
    /// \brief The folder of the catalogue shipped with the program, taken as the shared folder
    /// when the all-users folder holds no catalogue (the program sets it at start).
    static void SetShippedCatalogueFolder(const QString &aFolder);

    /// \brief True when a catalogue file is in use (searched in the user folder, the older user
    /// folder and the shared folder, in this order, when none is yet or it has disappeared).
    bool CheckProjectionFiles();
    /// \brief As above; a failure shows "ProjectionsMsg2" when aShowWarnings.
    bool CheckProjectionFiles(bool aShowWarnings);
    bool HasPersonalizedProjections() const;
    /// \brief The folder in use and the file name in use (empty when none).
    QString ProjectionsFilesPath() const;
    QString Projfile() const;
    /// \brief Full path of the catalogue file in use (empty when none).
    QString CurrentFileName() const;

    /// \brief The "Grids" folder of the folder in use (empty when no catalogue is in use).
    QString GetGridShiftFilesPath();
    QStringList GetUndulationFileList();
    QString GetUndulationFilePath(const QString &aUndulationFileNameWithoutExt);

    /// \brief Makes the user's own copy of the shared catalogue when only the shared one is in
    /// use, or always with aOverwrite; then switches on the systems of the user's language's
    /// country. A copy that fails is reported and the catalogue in use stays; false then.
    bool PersonalizeProjections(bool aOverwrite);

    /// \brief Loads the file in use into the list (discarding unsaved changes). Lines passed
    /// over are reported once.
    void ReadDatabase();
    /// \brief Writes the list to the file in use (through a file that replaces it when
    /// complete); false, reported, when it could not be written.
    bool WriteDatabase();
    /// \brief The lines the last read of the file passed over.
    QStringList ReadWarnings() const;

    int Count();
    TProjectionData GetItem(int aIndex);
    void SetItem(int aIndex, const TProjectionData &aData);
    void SetItemEnabled(int aIndex, bool aEnabled);
    /// \brief Exchanges two entries of the list (their order is the lookup priority once written).
    void ExchangeItems(int aIndex1, int aIndex2);
    void AddProjection(const TProjectionData &aProjectionData);
    void AddProjection(std::unique_ptr<TProjection> aProj);

    void DisableAll();
    bool HasEnabledProjections();
    /// \brief Switches on the entries whose Countries contain aCountry (case-sensitive); switches
    /// the others off unless aSaveOtherEnabledProjections.
    void EnableProjectionsByCountry(const QString &aCountry, bool aSaveOtherEnabledProjections);
    /// \brief Always true, so that callers always ask whether to keep earlier choices.
    bool HasEnabledProjectionsOutsideCountiesList(const QStringList &aCountries);
    QStringList CreateNamesList(bool aEnabledOnly = false);
    QStringList CreateEPSGList();
    /// \brief Every country named by any entry, trimmed, without case-insensitive repeats, sorted.
    QStringList CreateCountriesList();
    bool HasCountries();

    /// \brief Cache, then the list as it is, then the catalogue file, then the built-in
    /// "Google Projection"; the empty record when none.
    TProjectionData GetProjectionDataByName(const QString &aProjName);
    TProjectionData GetProjectionDataByEPSG(int aEPSG);
    /// \brief The first enabled entry of the catalogue file whose rectangle strictly contains
    /// the point (northing first). Safe and cheap from any thread.
    TProjectionData GetProjectionDataByProjectedNE(double N, double E);
    QString GetProjectionNameByProjectedNE(double N, double E);

    /// \brief True when the system can be used: no grid needed, or every grid it names is in
    /// the grid folder or among PROJ's own grids, or was downloaded after the user agreed.
    /// A grid name that is not a plain file name is refused (false).
    bool DownloadGridFromServerIfNeeded(const TProjectionData &aProjData);

    /// \brief The catalogue as stored, for readers that look up many points.
    std::shared_ptr<const TCatalogueSnapshot> Snapshot();

private:
    bool EnsureReaderWriter();
    void LoadListIfEmpty();
    void ForgetFileInUse();
    bool CopySharedCatalogue();
    void ReportError(const QString &aText);
    std::shared_ptr<const TCatalogueSnapshot> BuildSnapshot(std::vector<TProjectionData> aEntries,
                                                            const QString &aFileName);
    void StoreSnapshot(std::shared_ptr<const TCatalogueSnapshot> aSnapshot);
    // The list as it now is becomes the stored catalogue (after reading or writing the file).
    void StoreListAsSnapshot();
    void CheckIndex(int aIndex) const;
    std::shared_ptr<const TCatalogueSnapshot> ReloadSnapshotFromFile();

    mutable std::recursive_mutex FLock;
    std::unique_ptr<TProjectionsReaderWriter> ReaderWriter;
    std::vector<TProjectionData> ProjectionsDataCache;
    TProjectionList ProjectionsList;
    QString ProjectionsFilesPathValue;
    QString ProjfileValue;
    QStringList FReadWarnings;
    QStringList FReportedWarnings;

    // The stored catalogue; replaced whole, read without the manager's lock held for the scan.
    std::shared_ptr<const TCatalogueSnapshot> FSnapshot;
    std::atomic<qint64> FSnapshotCheckedAt{0};
};

/// \brief The process-wide manager (created at first use).
TProjectionsManager &GlobalProjectionsManager();
/// \brief Frees the process-wide manager (program end; tests start afresh with it).
void DoneGlobalProjectionsManager();
