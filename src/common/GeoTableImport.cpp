// Filling a point table from point files and from the clipboard.
#include "GeoTable.h"

#include "Clipboard.h"
#include "GeoTableTextReader.h"
#include "Lang.h"
#include "RvxUtils.h"
#include "RvxWinUtils.h"
#include "SysErrors.h"
#include "DebugLog.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Joins the translated text and the path with one blank; the key is Latin-1, while the default
// text is UTF-8 because it holds Polish letters.
QString FileMessage(const char *aKey, const char *aDefault, const QString &aPath)
{
    return TranslateUserMsg(QString::fromLatin1(aKey), QString::fromUtf8(aDefault)) + QLatin1Char(' ') + aPath;
}

} // namespace

// Checks the path and the table first, then lets one of two readers pass points one by one to
// AddPoint. Points added before a later read error are not taken back here.
bool TGeoTable::ImportFile(const QString &FilePath)
{
    FLastError.clear();
    FSkippedLines.clear();
    // Each refusal leaves through this lambda, so the message is both kept in FLastError and
    // logged.
    const auto fail = [this](const QString &aMessage) {
        FLastError = aMessage;
        DebugLog(aMessage);
        return false;
    };

    // A missing or unreadable file is an error, not an empty point base.
    const QFileInfo info(FilePath);
    if (FilePath.isEmpty() || !info.exists())
        return fail(FileMessage("msgPointFileNotFound", "Nie znalazłem bazy punktów", FilePath));
    if (!info.isFile() || !info.isReadable())
        return fail(FileMessage("msgPointFileUnreadable", "Nie mogę odczytać pliku punktów", FilePath));
    if (!FActive || !HoldsPoints())
        return fail(FileMessage("msgPointTableClosed", "Tabela punktów nie przyjmuje punktów z pliku", FilePath));

    if (!GetPointBaseLibPath().isEmpty())
    {
        // The point-base library of the viewer reads every format it knows; it reports no
        // errors of its own beyond a missing file.
        const QString error = LoadPointBase(
            [this](const QString &aNumber, const QString &aCode, double aX, double aY, double aH) {
                // The result of AddPoint is dropped on this path, so a refused point is not listed
                // in FSkippedLines.
                AddPoint(aNumber, aCode, aX, aY, aH);
            },
            FilePath);
        if (!error.isEmpty())
            return fail(error);
        return true;
    }

    // Without the library the program reads point text files itself.
    QString error;
    int points = 0;
    bool anyLine = false;
    const bool read = TGeoTableTextReader::ReadFile(
        FilePath,
        [this, &anyLine](int, const TPointTextLine &aPoint) {
            anyLine = true;
            // A false result makes the reader list the line in FSkippedLines and leave it out of
            // points.
            return AddPoint(aPoint.Name, aPoint.Code, aPoint.X, aPoint.Y, aPoint.H);
        },
        FSkippedLines, error, points);
    if (!read)
        return fail(error);
    // A file of blank lines succeeds with no points, since the reader does not list blank lines. A
    // file with two header lines and nothing else gives 0 points and 2 skipped lines, and fails.
    if (points == 0 && (!FSkippedLines.empty() || anyLine))
        return fail(FileMessage("msgPointFileNoPoints", "Nie znalazłem żadnego punktu w pliku", FilePath));
    if (!FSkippedLines.empty())
        DebugLog(FilePath + QStringLiteral(": pominięto wierszy bez punktu: ") + QString::number(FSkippedLines.size()));
    return true;
}

// Writes the text to a temporary file and runs ImportFile on it, so pasted points follow the same
// reading rules as a file.
bool TGeoTable::ImportFromClipboard()
{
    FLastError.clear();
    FSkippedLines.clear();
    const QString text = PlatformClipboardText();
    if (text.trimmed().isEmpty())
    {
        FLastError = TranslateUserMsg(QStringLiteral("msgClipboardNoText"), QStringLiteral("Schowek nie zawiera tekstu"));
        return false;
    }
    QString stem;
    try
    {
        stem = UniqueTempName();
    }
    catch (const Exception &e)
    {
        FLastError = e.Message();
        return false;
    }
    const QString fileName = stem + QStringLiteral(".txt");
    bool result = false;
    {
        QFile file(fileName);
        // The flush brings a failed write to light here, before ImportFile could read a shortened
        // file.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0 && file.flush())
        {
            // Closed first, because ImportFile opens the file again by name.
            file.close();
            result = ImportFile(fileName);
        }
        else
            FLastError = FileMessage("msgTempFileNotWritten", "Nie mogę zapisać pliku tymczasowego", fileName);
    }
    // Runs after success and failure alike; both the name from UniqueTempName and the .txt name
    // built on it are removed.
    QFile::remove(fileName);
    QFile::remove(stem);
    return result;
}
