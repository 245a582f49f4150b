// What every program of the maker needs around its own work: its identity, the user-interface
// language and help file chosen at start-up, the language of the standard dialogs, opening the
// help, and the check for a newer version on the maker's server (TUpdatesChecker).
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

/// \brief The program's identity (fixed for a build).
QString AppName();         ///< "Carthis"
QString AppVersion();      ///< "2024"
QString AppNameVer();      ///< AppName + " " + AppVersion
QString AppInternalName(); ///< the product's short name in the update files' names
double AppInternalVersion(); ///< 2024.0, compared with the update file's version
QDate AppReleaseDate();
/// \brief The base address of the update files; empty selects the maker's server.
QString UpdateLinkData();
/// \brief Sets UpdateLinkData (a build or installation setting; the tests' own server).
void SetUpdateLinkData(const QString &aBase);
/// \brief The maker's update folder, used when UpdateLinkData is empty.
QString DefaultUpdateBase();

/// \brief The language state, written by InitLanguageAndHelp.
QString LanguageName(); ///< from "Languages.ini"; "Polski" when the key is missing
QString LanguageCode(); ///< "PL" for "Polski", else the language file's "ISO_639_1_LanguageCode" or "EN"
QString HelpFilePath(); ///< the help file of the language; empty when it does not exist
/// \brief Where the program looks for its help file (the program's folder and the file of the
/// language), whether or not the file is there; empty before InitLanguageAndHelp.
QString HelpFileSoughtPath();

/// \brief Reads "Languages.ini" beside the program ([Language] "Name" and aHelpFileKey), loads
/// the language file (<name>.lng) into the translation engine and translates what exists,
/// sets the help file (a ".chm" file becomes the application's help file) and the dialog texts.
/// Missing files leave the defaults: "Polski", aDefaultHelpFile, the built-in texts.
void InitLanguageAndHelp(const QString &aDefaultHelpFile, const QString &aHelpFileKey);
/// \brief The 17 standard-dialog texts in the language of aLanguageCode ("PL", "IT", "FR",
/// "DE"); any other code changes nothing.
void LocalizeDialogTexts(const QString &aLanguageCode);
/// \brief Qt's own texts (file dialogs, standard buttons) in Polish for "PL", in Qt's English for
/// any other code; replaces what an earlier call installed. False when Qt's Polish translation
/// cannot be loaded (or no application runs).
bool LoadQtTranslations(const QString &aLanguageCode);
/// \brief Opens the help file: a ".chm" file through the application's help (start page),
/// another file with the desktop. False when the file does not exist or no viewer started.
bool ShowHelp();

/// \brief Opens the information link of an update file. Only an http or https address with a
/// host is ever opened, and only in the web browser; false when refused or not opened.
using TUrlOpener = std::function<bool(const QUrl &)>;
bool OpenUpdateLink(const QString &aLink);
/// \brief Replaces the browser opener (QDesktopServices::openUrl); empty restores it.
void SetUpdateLinkOpener(TUrlOpener aOpener);

/// \brief The check for a newer version. The update file, "<base><AppInternalName>.<language>.upd",
/// holds the newest version, an information link and a message ("#13" a line break).
class TUpdatesChecker : public std::enable_shared_from_this<TUpdatesChecker>
{
public:
    /// \brief Reads [Updates] "RecentCheckAge" and "IgnoredVersion" of the settings file.
    static std::shared_ptr<TUpdatesChecker> Create();
    ~TUpdatesChecker();

    QString UpdateInfoFilePath; ///< the downloaded update file
    QDateTime RecentCheckAge;   ///< the last check, plus 0 to 2 days
    double IgnoredVersion = 0;  ///< the version not to be offered by background checks
    QStringList URLs;           ///< addresses still to try, in order
    bool InBackgroundMode = false; ///< unasked: nothing is said unless there is a newer version
    /// Whether the machine is on line (IsInternetConnected); the tests give their own answer.
    std::function<bool()> ConnectedProbe;
    /// Called on the main thread when an asynchronous check has ended (after its dialog).
    std::function<void()> OnFinished;

    /// \brief The check, waiting for each download; shows its result.
    void CheckForUpdates();
    /// \brief The same check with the downloads on a worker thread; returns at once. The result
    /// is shown on the main thread; the checker keeps itself alive until then.
    void CheckForUpdatesAsync();
    /// \brief A quiet check, at most once in 7 days and only when on line.
    void CheckForUpdatesInBackground(bool aAsync);

    /// \brief The addresses to try for the current language, a new RecentCheckAge (written at
    /// once) and a new UpdateInfoFilePath.
    void PrepareUrls();

private:
    TUpdatesChecker();
    // Tries URLs in order until one download succeeds; true then.
    bool DownloadFirstAvailable();
    // Shows what the update file says; false when it cannot be read.
    bool ShowUpdateInfo();
    void ReportNoConnection();
    void Finish(bool aDownloaded);
    void RemoveFiles();

    QString fTempStem;
};

/// \brief Creates a checker, runs CheckForUpdates and frees it (the program's command).
void CheckForUpdatesNow();
