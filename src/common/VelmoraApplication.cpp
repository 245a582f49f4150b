/*
 * Keeps the program's identity, its language and help settings, and runs the check for a newer
 * version. InitLanguageAndHelp reads the language settings beside the program, loads the
 * translation and publishes the results in shared variables, which the small getters copy out
 * under one lock. An update check prepares a list of addresses and a temporary file, downloads the
 * first address that answers, and lets Finish show the result and clean up. The download may run
 * on a worker thread, while preparation stays on the calling thread and the result is handed back
 * through the application's event queue.
 */
#include "VelmoraApplication.h"

#include "AppShellServices.h"

#include "AppIniFile.h"
#include "HtmlHelpHook.h"
#include "IniFiles.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "RvxInetTools.h"
#include "RvxUtils.h"
#include "StdDialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTranslator>

#include <cmath>
#include <thread>

namespace {

const char *const kUpdatesSection = "Updates";
// The update file is three short lines; anything longer is not read.
constexpr qint64 kMaxUpdateFileBytes = 64 * 1024;

// Guards the variables below. It is not recursive, so it is held only while a value is copied or
// assigned, never while calling code that may ask for one of these values again.
QMutex gStateLock;
QString gLanguageName = QStringLiteral("Polski");
QString gLanguageCode = QStringLiteral("PL");
QString gHelpFilePath;
QString gHelpFileSoughtPath;
QString gUpdateLinkData;
TUrlOpener gLinkOpener;

QString ProgramFolder()
{
    return QFileInfo(GetAppProgramPath()).absolutePath();
}

// Settings store dates as days since 30 December 1899, the time as the day's fraction.
const QDate kDayZero(1899, 12, 30);

// 1 January 1900, 06:00 gives 2.25: two whole days after day zero and a quarter of a day.
double DateTimeToDays(const QDateTime &aValue)
{
    const QTime time = aValue.time();
    return double(kDayZero.daysTo(aValue.date())) + time.msecsSinceStartOfDay() / 86400000.0;
}

QDateTime DaysToDateTime(double aDays)
{
    // Rounding down, not towards zero, keeps the time part positive for dates before day zero:
    // -0.25 becomes day -1 plus 0.75, which is 29 December 1899, 18:00.
    const qint64 whole = qint64(std::floor(aDays));
    // Rounding can reach a full 86400000 ms; adding it to midnight then carries into the next day,
    // where a time of day built from it would be invalid.
    const int msecs = int(std::lround((aDays - double(whole)) * 86400000.0));
    return QDateTime(kDayZero.addDays(whole), QTime(0, 0)).addMSecs(msecs);
}

// The position of a text is its meaning: LocalizeDialogTexts casts the index to TDialogText, so
// each row has to follow the order of that enumeration.
struct TLocalizedTexts {
    const char *Code;
    const char *Texts[DialogTextCount];
};

const TLocalizedTexts kLocalized[] = {
    {"PL",
     {"Ostrzeżenie", "Błąd", "Informacja", "Pytanie", "&Tak", "&Nie", "&OK", "&Anuluj", "&Pomoc",
      "Pomoc niedostępna", "Pomoc", "Pr&zerwij", "Powtó&rz", "&Ignoruj", "&Wszystko", "N&ie wszyst.",
      "&Tak wszyst."}},
    {"IT",
     {"Avviso", "Errore", "Informazione", "Conferma", "&Si", "&No", "&OK", "&Cancela", "&Aiuto",
      "Aiuto non disponibile", "Aiuto", "Interrompi", "Riprova", "&Ignora", "&Tutti", "No a tutti",
      "&Sì a tutti"}},
    {"FR",
     {"Avertissement", "Erreur", "Information", "Confirmer", "&Oui", "&Non", "&OK", "&Annuler", "&Aide",
      "Aide indisponible", "Aide", "Abandonner", "Réessayer", "&Ignorer", "&Tous", "Non pour tous",
      "&Oui pour tous"}},
    {"DE",
     {"Warnung", "Fehler", "Information", "Bestätigen", "&Ja", "&Nein", "&OK", "&Annulieren", "&Hilfe",
      "Hilfe nicht verfügbar", "Hilfe", "Abbrechen", "&Wiederholen", "&Ignorieren", "&Alle",
      "Nein für Alle", "&Ja für Alle"}},
};

} // namespace

QString AppName()
{
    return QStringLiteral("Carthis");
}

QString AppVersion()
{
    return QStringLiteral("2024");
}

QString AppNameVer()
{
    return AppName() + QLatin1Char(' ') + AppVersion();
}

QString AppInternalName()
{
    return QStringLiteral("Carthis");
}

// Compared as a number with the first line of the update file, so it decides whether a published
// version counts as newer; the text from AppVersion plays no part in that.
double AppInternalVersion()
{
    return 2024.0;
}

QDate AppReleaseDate()
{
    return QDate(2024, 6, 3);
}

QString UpdateLinkData()
{
    QMutexLocker lock(&gStateLock);
    return gUpdateLinkData;
}

// PrepareUrls adds the "/" after this base itself, so it is given without one. Empty text brings
// back DefaultUpdateBase.
void SetUpdateLinkData(const QString &aBase)
{
    QMutexLocker lock(&gStateLock);
    gUpdateLinkData = aBase;
}

QString DefaultUpdateBase()
{
    return QStringLiteral("https://www.velmora.pl/download/upd/");
}

QString LanguageName()
{
    QMutexLocker lock(&gStateLock);
    return gLanguageName;
}

QString LanguageCode()
{
    QMutexLocker lock(&gStateLock);
    return gLanguageCode;
}

QString HelpFilePath()
{
    QMutexLocker lock(&gStateLock);
    return gHelpFilePath;
}

QString HelpFileSoughtPath()
{
    QMutexLocker lock(&gStateLock);
    return gHelpFileSoughtPath;
}

// Without a Languages.ini the language is "Polski" and the help file is the default one. The
// settings file may name another help file under aHelpFileKey; an empty aDefaultHelpFile means no
// help file is looked for at all.
void InitLanguageAndHelp(const QString &aDefaultHelpFile, const QString &aHelpFileKey)
{
    const QString folder = ProgramFolder();
    const QString languages = folder + QStringLiteral("/Languages.ini");
    QString name = QStringLiteral("Polski");
    QString help, sought;
    {
        const bool exists = QFileInfo(languages).isFile();
        TIniFile ini(languages);
        if (exists)
            name = ini.ReadString(QStringLiteral("Language"), QStringLiteral("Name"), name);
        if (!aDefaultHelpFile.isEmpty()) {
            const QString file = exists && !aHelpFileKey.isEmpty()
                                     ? ini.ReadString(QStringLiteral("Language"), aHelpFileKey, aDefaultHelpFile)
                                     : aDefaultHelpFile;
            help = folder + QLatin1Char('/') + file;
            // The sought path survives even when the file is missing and the help path is cleared,
            // so a message can still name the file that was expected.
            sought = help;
            if (!QFileInfo(help).isFile())
                help.clear();
            else if (QFileInfo(help).suffix() == QLatin1String("chm"))
                SetApplicationHelpFile(help);
        }
    }

    const QString languageFile = folder + QLatin1Char('/') + name + QStringLiteral(".lng");
    if (!name.isEmpty() && QFileInfo(languageFile).isFile()) {
        GlobalLanguage()->SetLanguageFile(languageFile);
        GlobalLanguage()->Translate(nullptr, QString());
    }
    // Asked for after the language file is set, because the other languages get their code as a
    // translated message, with "EN" when there is none. "Polski" has a fixed code and needs no
    // language file.
    const QString code = name == QLatin1String("Polski")
                             ? QStringLiteral("PL")
                             : TranslateUserMsg(QStringLiteral("ISO_639_1_LanguageCode"), QStringLiteral("EN"));
    {
        // All slow work is done by now; the four values change together under one lock.
        QMutexLocker lock(&gStateLock);
        gLanguageName = name;
        gLanguageCode = code;
        gHelpFilePath = help;
        gHelpFileSoughtPath = sought;
    }
    // The libraries that ask for the language name (the coordinate-system catalogue) read it there.
    SetCurrentLanguageName(name);
    LocalizeDialogTexts(code);
    LoadQtTranslations(code);
}

// A code without a row in the table, "EN" among them, changes nothing: the dialog texts stay as
// they were.
void LocalizeDialogTexts(const QString &aLanguageCode)
{
    for (const TLocalizedTexts &language : kLocalized) {
        if (aLanguageCode != QLatin1String(language.Code))
            continue;
        for (int i = 0; i < DialogTextCount; ++i)
            SetDialogText(static_cast<TDialogText>(i), QString::fromUtf8(language.Texts[i]));
        return;
    }
}

bool ShowHelp()
{
    const QString help = HelpFilePath();
    // The file is looked for again because it may have gone since the program started; false lets
    // the caller report that there is no help.
    if (help.isEmpty() || !QFileInfo(help).isFile())
        return false;
    if (QFileInfo(help).suffix() != QLatin1String("chm"))
        return TVmHtmlHelpHook::OpenDocument(help); // a document, never run as a program
    return ApplicationHelpCommand(HELP_FINDER, 0);
}

bool OpenUpdateLink(const QString &aLink)
{
    // The link comes from the downloaded update file, so only a strictly valid http or https
    // address with a host is passed on; a "file:" link, for example, gives false.
    const QUrl url(aLink.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        return false;
    TUrlOpener opener;
    {
        QMutexLocker lock(&gStateLock);
        // The opener is copied so that it runs without the lock held; one that calls back into
        // this code, SetUpdateLinkOpener for instance, would otherwise block forever.
        opener = gLinkOpener;
    }
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

void SetUpdateLinkOpener(TUrlOpener aOpener)
{
    QMutexLocker lock(&gStateLock);
    gLinkOpener = std::move(aOpener);
}

// ---------------------------------------------------------------------------------------------

std::shared_ptr<TUpdatesChecker> TUpdatesChecker::Create()
{
    // CheckForUpdatesAsync calls shared_from_this, which works only on an object owned by a shared
    // pointer.
    return std::shared_ptr<TUpdatesChecker>(new TUpdatesChecker());
}

TUpdatesChecker::TUpdatesChecker() : ConnectedProbe(&IsInternetConnected)
{
    // Zero stands for day zero in 1899, so with no stored date a background check is due at once,
    // and no version is ignored.
    QString age = QStringLiteral("0");
    QString ignored = QStringLiteral("0");
    try {
        age = AppIniReadString(QLatin1String(kUpdatesSection), QStringLiteral("RecentCheckAge"), age);
        ignored = AppIniReadString(QLatin1String(kUpdatesSection), QStringLiteral("IgnoredVersion"), ignored);
    } catch (const std::exception &) {
        // Without a settings file every check is the first one.
    }
    RecentCheckAge = DaysToDateTime(LooseStrToFloat(age));
    IgnoredVersion = LooseStrToFloat(ignored);
}

TUpdatesChecker::~TUpdatesChecker()
{
    RemoveFiles();
}

// Called before a new check, after a finished one and by the destructor, so it has to cope with
// names that are empty and files that are already gone.
void TUpdatesChecker::RemoveFiles()
{
    if (!UpdateInfoFilePath.isEmpty())
        QFile::remove(UpdateInfoFilePath);
    if (!fTempStem.isEmpty())
        QFile::remove(fTempStem);
}

// Leaves everything the download needs in URLs and UpdateInfoFilePath. It also stores the check
// date before anything is downloaded, so a failed check postpones the next background one just as
// a successful one does.
void TUpdatesChecker::PrepareUrls()
{
    const QString link = UpdateLinkData();
    QString base = link.isEmpty() ? DefaultUpdateBase() : link + QLatin1Char('/');
    if (!base.startsWith(QLatin1String("htt")))
        base = QStringLiteral("http://") + base;

    const QString language = LanguageName();
    const QString name = base + AppInternalName();
    URLs.clear();
    // The user's language comes first, then English, then Polish, without repeats: "Deutsch" gives
    // three addresses, "English" and "Polski" two each.
    if (!language.isEmpty()) {
        URLs << name + QLatin1Char('.') + language + QStringLiteral(".upd");
        if (language != QLatin1String("English"))
            URLs << name + QStringLiteral(".English.upd");
        if (language != QLatin1String("Polski"))
            URLs << name + QStringLiteral(".Polski.upd");
    } else {
        URLs << name + QStringLiteral(".upd") << name + QStringLiteral(".Polski.upd");
    }

    // The stored date lies 0, 1 or 2 days ahead, so together with the seven days in
    // CheckForUpdatesInBackground the next check falls due after 7 to 9 days, and installations do
    // not all ask on the same day.
    RecentCheckAge = QDateTime::currentDateTime().addDays(QRandomGenerator::global()->bounded(3));
    try {
        AppIniWriteString(QLatin1String(kUpdatesSection), QStringLiteral("RecentCheckAge"),
                          InvariantFloatToStr(DateTimeToDays(RecentCheckAge)));
    } catch (const std::exception &) {
        // A settings file that cannot be written does not stop the check.
    }

    RemoveFiles();
    // The old names are cleared first, so that a failing UniqueTempName does not leave names of
    // files that are already removed.
    fTempStem.clear();
    UpdateInfoFilePath.clear();
    try {
        // The stem is created to reserve the name; the download goes to a file beside it.
        fTempStem = UniqueTempName();
        UpdateInfoFilePath = fTempStem + QStringLiteral(".upd");
    } catch (const std::exception &) {
        URLs.clear(); // no place to download to: reported as no connection
    }
}

// Uses up URLs from the front and stops at the first success. An empty list gives false, which is
// how a failed preparation ends up as "no connection".
bool TUpdatesChecker::DownloadFirstAvailable()
{
    while (!URLs.isEmpty()) {
        const QString url = URLs.takeFirst();
        QFile::remove(UpdateInfoFilePath); // a failed road may leave a part behind
        bool ok = false;
        try {
            // Nothing may escape from here: on the worker thread an uncaught exception would end
            // the whole program.
            ok = DownloadFile(url, UpdateInfoFilePath);
        } catch (...) {
            ok = false;
        }
        if (ok)
            return true;
    }
    return false;
}

void TUpdatesChecker::CheckForUpdates()
{
    PrepareUrls();
    Finish(DownloadFirstAvailable());
}

void TUpdatesChecker::CheckForUpdatesAsync()
{
    // The thread and the queued call both hold this pointer, so the checker lives until Finish has
    // run even if the caller drops its own.
    auto self = shared_from_this();
    // Done before the thread starts, so the settings are read and written on the calling thread
    // and the worker finds its list and file name ready.
    PrepareUrls();
    QPointer<QCoreApplication> app(QCoreApplication::instance());
    if (!app)
        return;
    std::thread([self, app] {
        const bool downloaded = self->DownloadFirstAvailable();
        // The result reaches the user on the main thread only.
        if (app)
            QMetaObject::invokeMethod(app.data(), [self, downloaded] { self->Finish(downloaded); },
                                      Qt::QueuedConnection);
    }).detach();
}

void TUpdatesChecker::CheckForUpdatesInBackground(bool aAsync)
{
    // A stored date in the future gives a negative difference and also counts as recent. The date
    // is tested before the connection, so on most starts the probe is not needed.
    if (RecentCheckAge.isValid() && RecentCheckAge.msecsTo(QDateTime::currentDateTime()) <= qint64(7) * 86400000)
        return;
    if (ConnectedProbe && !ConnectedProbe())
        return;
    // Set before the check starts, because it silences every message except the offer of a newer
    // version. It stays set for this object; CheckForUpdatesNow works with a new one.
    InBackgroundMode = true;
    if (aAsync)
        CheckForUpdatesAsync();
    else
        CheckForUpdates();
}

// Both the direct and the threaded check end here. The files are removed before OnFinished is
// called, so the handler finds none of them left.
void TUpdatesChecker::Finish(bool aDownloaded)
{
    // A file that cannot be read after its download counts as no answer at all.
    if (!aDownloaded || !ShowUpdateInfo())
        ReportNoConnection();
    RemoveFiles();
    if (OnFinished)
        OnFinished();
}

// Reads the version, the link and a message from the first three lines. False means only that the
// file could not be opened; a short file is filled up with empty lines and still counts as an
// answer.
bool TUpdatesChecker::ShowUpdateInfo()
{
    QFile file(UpdateInfoFilePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.read(kMaxUpdateFileBytes);
    file.close();
    // Deleted before a dialog opens, since the user may leave that open for long; closed first,
    // because Windows does not delete a file this program holds open.
    QFile::remove(UpdateInfoFilePath);

    // The decoder is invalid when this Qt build does not know the code page; Latin-1 then still
    // reads the digits and the link correctly.
    QStringDecoder decoder("windows-1250");
    const QString text = decoder.isValid() ? decoder.decode(data) : QString::fromLatin1(data);
    QStringList lines = text.split(QLatin1Char('\n'));
    while (lines.size() < 3)
        lines << QString();
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    const QString versionText = lines[0];
    const QString link = lines[1];
    QString message = lines[2];
    // The message has to fit on one line of the file, so its line breaks are written as the three
    // characters "#13".
    message.replace(QStringLiteral("#13"), QStringLiteral("\n"));

    const double v = LooseStrToFloat(versionText);
    const double current = AppInternalVersion();
    // With the program at 2024, a first line of 2024 or less is mentioned only in a check the user
    // asked for. 2025 leads to the question, unless a background check finds 2025 stored as
    // ignored; 2026 would ask again.
    if (v == current) {
        if (!InBackgroundMode)
            VmMessageDlg(TranslateUserMsg(QStringLiteral("updmsg1"),
                                          QStringLiteral("Masz zainstalowaną najnowszą wersję programu.")),
                         TMsgDlgType::mtInformation, mbOK);
    } else if (v < current) {
        if (!InBackgroundMode)
            VmMessageDlg(TranslateUserMsg(QStringLiteral("updmsg2"),
                                          QStringLiteral("Używasz najnowszej, jeszcze niepublikowanej wersji!")),
                         TMsgDlgType::mtInformation, mbOK);
    } else if (!InBackgroundMode || v != IgnoredVersion) {
        QString question = TranslateUserMsg(QStringLiteral("updmsg3a"),
                                            QStringLiteral("Jest dostępna aktualizacja programu do wersji %s"));
        // Filled in before the message is added, so a "%s" inside the downloaded message stays as
        // it is.
        question.replace(QStringLiteral("%s"), versionText);
        if (!message.isEmpty())
            question += QStringLiteral("\n\n") + message;
        question += QStringLiteral("\n\n")
                    + TranslateUserMsg(QStringLiteral("updmsg5"), QStringLiteral("Czy chcesz dowiedzieć się więcej?"));
        if (InBackgroundMode) {
            // Only the background question offers Ignore, which silences this one version; No
            // stores nothing, so the next check that is due asks again.
            const int answer = VmMessageDlg(question, TMsgDlgType::mtInformation, mbYes | mbNo | mbIgnore);
            if (answer == mrIgnore) {
                IgnoredVersion = v;
                try {
                    AppIniWriteString(QLatin1String(kUpdatesSection), QStringLiteral("IgnoredVersion"),
                                      InvariantFloatToStr(v));
                } catch (const std::exception &) {
                    // Ignored for this run only.
                }
            } else if (answer == mrYes) {
                OpenUpdateLink(link);
            }
        } else if (VmMessageDlg(question, TMsgDlgType::mtInformation, mbYes | mbNo) == mrYes) {
            OpenUpdateLink(link);
        }
    }
    return true;
}

void TUpdatesChecker::ReportNoConnection()
{
    if (!InBackgroundMode)
        VmMessageDlg(TranslateUserMsg(QStringLiteral("updmsg6"), QStringLiteral("Nie mogę połączyć się z serwerem")),
                     TMsgDlgType::mtError, mbOK);
}

// The temporary pointer keeps the checker alive to the end of the statement, which is enough
// because this check returns only when it is finished.
void CheckForUpdatesNow()
{
    TUpdatesChecker::Create()->CheckForUpdates();
}

bool LoadQtTranslations(const QString &aLanguageCode)
{
    // The translator belongs to the application object; when that deletes it, this pointer turns
    // null, so a later call does not delete it twice.
    static QPointer<QTranslator> installed;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return false;
    // The previous translator goes first in every case, so switching from Polish to another
    // language brings Qt's own English texts back.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    if (aLanguageCode.compare(QLatin1String("PL"), Qt::CaseInsensitive) != 0)
        return true; // Qt speaks English by itself
    auto *translator = new QTranslator(application);
    // On failure the pointer stays null and Qt's texts are English, as the earlier translator is
    // already gone.
    if (!translator->load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
