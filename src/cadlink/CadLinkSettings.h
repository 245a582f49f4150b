// The CAD link's settings and command-line switches: the settings live in the registry under
// "SOFTWARE\Arvex\<base name>" (common values) and below it per platform code ("USTN", "ACAD",
// "ICAD", "RVXCAD" ...), read from HKEY_LOCAL_MACHINE first and then from HKEY_CURRENT_USER, so
// that the user's value wins. A program can be given its link on the command line, as switches
// ("/cad:12 /cadddde ...") or as an entry of the outside CAD-link server ("/cvnsvr:N",
// "/RecentCvnApp"), and can start another program of the system with its link handed over.
#pragma once

#include <QString>
#include <QStringList>

/// \brief The base name of the settings' registry key under "SOFTWARE\Arvex".
extern const QString CadLinkSettingsBaseName; // "Corvane"

/// \brief The code page that texts and files for the CAD program are written in (a Windows
/// number, 65001 for UTF-8): the common value "cvnCodePage", 1250 when it is missing or names a
/// code page without a converter.
extern int CadLinkCodePage;

/// \brief The application id of the maker's older attribute tool, whose extended data holds
/// "{" name value "}" groups: the common value "cvnOldAttributeAppId" (five upper-case letters
/// and digits), "RVXAT" when it is missing or not of that form.
extern QString CadOldAttributeAppId;
/// \brief The default of CadOldAttributeAppId.
extern const QString CadOldAttributeAppIdDefault; // "RVXAT"

/// \brief Loads the settings of the current platform and version (defaults, then the platform's
/// values, then the common ones); an empty base name means "Corvane".
void LoadCadLinkSettings(const QString &aBaseName = QString());
/// \brief Writes the settings of the current platform and the common ones to
/// HKEY_LOCAL_MACHINE and to HKEY_CURRENT_USER; a write the user's rights forbid fails silently.
void SaveCadLinkSettings(const QString &aBaseName = QString());

/// \brief The switches that hand the current link to another program: "/cad:" + platform, then
/// " /cadddde" without COM, " /cadnoprefervba", " /cadnousevba".
QString CadLinkCommandLine();
/// \brief Reads the link's switches from the program's parameters (the first parameter on,
/// without the program's name) and starts the link they name. Malformed switches are passed
/// over as described for each; nothing here raises.
void ParseCadLinkCommandLine(const QStringList &aParameters);
/// \brief The same for the program's own command line.
void ParseCadLinkCommandLine();

/// \brief The number of CAD programs registered in the outside server; -1 when it does not run.
int ServerCadAppCount();
/// \brief Takes the CAD program registered at position aPosition (from 1) in the outside server
/// and starts the link for it; failures are ignored.
void UseServerCadApp(int aPosition);
/// \brief Takes the CAD program registered last in the outside server; false when there is
/// none or anything fails.
bool UseRecentServerCadApp();

/// \brief Starts another program of the system so that it works with the same CAD program: the
/// link's platform is chosen without the link's own windows, and the program gets its
/// parameters followed by the CAD program's entry in the outside server ("/cvnsvr:N") or, where
/// that road is closed, the link's switches. The program is started directly with an argument
/// list (never through a command interpreter), in its own folder. A program that does not exist
/// is looked up by its short name among the registrations of the maker's programs; only an
/// existing executable file is started. True when the program was started.
bool StartProgramWithCadLink(const QString &aProgramFile, const QStringList &aParameters);
