/*
 * Reads and writes a catalogue of coordinate systems in two text formats and looks up rows of a
 * countries file. The file name given to SetProjectionsDatabasePath fixes the format, and reading,
 * writing and the lookups depend on it, so that call comes first. Reads go through ForEachEntry,
 * which decodes the whole file, splits it into lines, has ParseLine read them and passes good
 * records to a visitor. Writing runs the other way, from FormatLine through EncodeFile to a file
 * that replaces the old one. The country functions use none of this state.
 */
#include "ProjectionsReaderWriter.h"

#include "CsvStringList.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "RvxUtils.h"
#include "XdgFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const QString FileNameV1 = QStringLiteral("proj.txt");
const QString FileNameV2 = QStringLiteral("Projections.csv");
constexpr int ValuesV2 = 10;
constexpr int MinValuesV1 = 7;
// A catalogue line longer than this is no catalogue line (and is not kept in memory).
constexpr qsizetype MaxLineLength = 1 << 20;

QString Problem(const QString &aKey, const QString &aDefault)
{
    return TranslateUserMsg(aKey, aDefault);
}

QString BadNumber(const QString &aText, int aColumn)
{
    return Problem(QStringLiteral("msgProjectionsBadNumber"), QStringLiteral("błędna liczba \"%1\" w kolumnie %2"))
        .arg(aText)
        .arg(aColumn);
}

// A number of the file: empty reads as 0; anything else must be a whole number in the
// invariant form.
bool ReadNumber(const QString &aText, int aColumn, double &aValue, QString &aProblem)
{
    const QString text = aText.trimmed();
    if (text.isEmpty()) {
        aValue = 0;
        return true;
    }
    if (IsFloatStr(text)) {
        try {
            aValue = InvariantStrToFloat(text);
            return true;
        } catch (const EMathError &) {
        }
    }
    aProblem = BadNumber(aText, aColumn);
    return false;
}

// The code is only a cross-reference of an entry: one that is no number leaves the entry without a
// code (0) and is reported in aProblem, so that a hand-edited catalogue never loses a system.
void ReadEpsg(const QString &aText, int aColumn, qint32 &aValue, QString &aProblem)
{
    const QString text = aText.trimmed();
    bool ok = true;
    // ok starts as true because toInt is not called for empty text, which is a valid way to say no
    // code. "2180" gives 2180; "EPSG:2180", or a number too large for an int, clears ok and goes
    // on to the report.
    aValue = text.isEmpty() ? 0 : text.toInt(&ok);
    if (ok)
        return;
    aValue = 0;
    aProblem = Problem(QStringLiteral("msgProjectionsBadEpsg"),
                       QStringLiteral("kod EPSG \"%1\" w kolumnie %2 nie jest liczbą; układ wczytany bez kodu"))
                   .arg(aText)
                   .arg(aColumn);
}

bool ReadRectangle(const QStringList &aValues, int aFirst, TProjectionData &aData, QString &aProblem)
{
    double *fields[] = {&aData.MinProjectedN, &aData.MinProjectedE, &aData.MaxProjectedN, &aData.MaxProjectedE};
    for (int i = 0; i < 4; ++i)
        if (!ReadNumber(aValues[aFirst + i], aFirst + i + 1, *fields[i], aProblem))
            return false;
    return true;
}

QString TooFewValues(qsizetype aFound, int aWanted)
{
    return Problem(QStringLiteral("msgProjectionsFieldCount"), QStringLiteral("za mało wartości (%1 zamiast %2)"))
        .arg(aFound)
        .arg(aWanted);
}

bool ParseV2(const QString &aLine, TProjectionData &aData, QString &aProblem)
{
    const QStringList v = SplitCsvLine(aLine, QLatin1Char(','));
    if (v.size() < ValuesV2) {
        aProblem = TooFewValues(v.size(), ValuesV2);
        return false;
    }
    aData.Name = v[0];
    aData.Enabled = v[1] == QStringLiteral("1");
    aData.Countries = v[3];
    // The rectangle is read before the code because it can reject the line: a true result with a
    // filled aProblem then means only that the code was unreadable.
    if (!ReadRectangle(v, 4, aData, aProblem))
        return false;
    ReadEpsg(v[2], 3, aData.EPSGcode, aProblem);
    aData.Proj4definition = v[8];
    aData.CustomParams = v[9];
    return true;
}

bool ParseV1(const QString &aLine, TProjectionData &aData, QString &aProblem)
{
    static const QRegularExpression blanks(QStringLiteral("  +"));
    QString line = aLine;
    // Padding between columns may be several blanks wide and has to count as one separator. The
    // replacement runs before the split, so it also shortens runs of blanks inside quoted values.
    line.replace(blanks, QStringLiteral(" "));
    const QStringList v = SplitCsvLine(line, QLatin1Char(' '));
    if (v.size() < MinValuesV1) {
        aProblem = TooFewValues(v.size(), MinValuesV1);
        return false;
    }
    QString nameField = v[0];
    aData.Enabled = !nameField.startsWith(QLatin1Char('#'));
    if (!aData.Enabled)
        nameField.remove(0, 1);
    // In "1992 | PL" the bar is at 5, giving the name "1992" and the countries "PL". Without a bar
    // the name is taken untrimmed and Countries stays empty from the reset in ParseLine.
    const qsizetype bar = nameField.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        aData.Name = nameField.left(bar).trimmed();
        aData.Countries = nameField.mid(bar + 1).trimmed();
    } else {
        aData.Name = nameField;
    }
    if (!ReadRectangle(v, 1, aData, aProblem))
        return false;
    ReadEpsg(v[5], 6, aData.EPSGcode, aProblem);
    aData.Proj4definition = v[6];
    if (v.size() > MinValuesV1)
        aData.CustomParams = v[7];
    return true;
}

QString DecodeFile(const QByteArray &aBytes, int aVersion)
{
    if (aVersion == 2) {
        QStringDecoder decoder(QStringDecoder::Utf8); // drops a byte-order mark
        return decoder.decode(aBytes);
    }
    QStringDecoder decoder("windows-1250");
    // Whether Qt knows this code page depends on how it was built. Without it the bytes are read
    // as Latin-1, which still gives the right ASCII, while accented letters may differ.
    return decoder.isValid() ? QString(decoder.decode(aBytes)) : QString::fromLatin1(aBytes);
}

// The older file is in the ANSI code page; false when the text holds characters it lacks, so
// that no name is ever written as "?".
bool EncodeFile(const QString &aText, int aVersion, QByteArray &aBytes)
{
    if (aVersion == 2) {
        aBytes = aText.toUtf8();
        return true;
    }
    QStringEncoder encoder("windows-1250");
    if (!encoder.isValid())
        return false;
    // The assignment to a QByteArray carries out the conversion, so hasError has an answer only
    // after it. On false aBytes may hold replaced characters and must not be written.
    aBytes = encoder.encode(aText);
    return !encoder.hasError();
}

} // namespace

void TProjectionsReaderWriter::SetProjectionsDatabasePath(const QString &aPath)
{
    // Only the path and the format change here; the file is not opened, and the warnings of an
    // earlier read remain. Parsing and formatting use their own literal separators, not
    // FSeparator.
    FProjectionsDatabasePath = aPath;
    const QString name = QFileInfo(aPath).fileName();
    if (name == FileNameV1) {
        FDatabaseFileVersion = 1;
        FSeparator = QLatin1Char(' ');
    } else if (name == FileNameV2) {
        FDatabaseFileVersion = 2;
        FSeparator = QLatin1Char(',');
    } else {
        FDatabaseFileVersion = 0;
        FSeparator = QChar(0);
    }
}

bool TProjectionsReaderWriter::ParseLine(const QString &aLine, int aVersion, TProjectionData &aData, QString &aProblem)
{
    // ForEachEntry passes the same record for line after line, and ParseV1 leaves Countries and
    // CustomParams alone when a line lacks them. Without this reset they would carry over from the
    // line before.
    aData = TProjectionData();
    aProblem.clear();
    if (aVersion == 2)
        return ParseV2(aLine, aData, aProblem);
    if (aVersion == 1)
        return ParseV1(aLine, aData, aProblem);
    return false;
}

QString TProjectionsReaderWriter::HeaderLine()
{
    // The order must match the values in FormatLine and the indexes in ParseV2. The reader skips
    // this line without comparing it, so a changed column order would go unnoticed.
    return QStringLiteral("NAME,ENABLED,EPSG,COUNTRIES,NMIN,EMIN,NMAX,EMAX,PROJ4DEF,CUSTOMPARAMS");
}

QString TProjectionsReaderWriter::FormatLine(const TProjectionData &aData, int aVersion)
{
    const QString nmin = InvariantFloatToStr(aData.MinProjectedN);
    const QString emin = InvariantFloatToStr(aData.MinProjectedE);
    const QString nmax = InvariantFloatToStr(aData.MaxProjectedN);
    const QString emax = InvariantFloatToStr(aData.MaxProjectedE);
    const QString epsg = QString::number(aData.EPSGcode);
    if (aVersion == 2)
        return JoinCsvValues({aData.Name, aData.Enabled ? QStringLiteral("1") : QStringLiteral("0"), epsg,
                              aData.Countries, nmin, emin, nmax, emax, aData.Proj4definition, aData.CustomParams},
                             QLatin1Char(','));
    // Any version but 2 is written in the older layout. The "#" is added before the quotes, so a
    // disabled "1992" with the countries "PL" becomes "#1992 | PL" in quotes, and ParseV1 finds
    // the mark at the start of the value.
    QString nameField = aData.Enabled ? aData.Name : QLatin1Char('#') + aData.Name;
    if (!aData.Countries.isEmpty())
        nameField += QStringLiteral(" | ") + aData.Countries;
    if (nameField.contains(QLatin1Char(' ')))
        nameField = QLatin1Char('"') + nameField + QLatin1Char('"');
    return QStringList{nameField, nmin, emin, nmax, emax, epsg,
                       QLatin1Char('"') + aData.Proj4definition + QLatin1Char('"'), aData.CustomParams}
        .join(QLatin1Char(' '));
}

QStringList TProjectionsReaderWriter::ForEachEntry(const std::function<bool(const TProjectionData &)> &aVisit)
{
    // Cleared even when nothing can be read, so Warnings() speaks of the latest call. The lookups
    // come through here too and replace the warnings of an earlier load.
    FWarnings.clear();
    if (FDatabaseFileVersion == 0)
        return FWarnings;
    QFile file(FProjectionsDatabasePath);
    if (!file.open(QIODevice::ReadOnly))
        throw EProjectionsFileError(TranslateUserMsg(QStringLiteral("msgProjectionsCannotOpen"),
                                                     QStringLiteral("Nie można otworzyć pliku %1"))
                                        .arg(FProjectionsDatabasePath));
    const QString text = DecodeFile(file.readAll(), FDatabaseFileVersion);
    const QString shortName = QFileInfo(FProjectionsDatabasePath).fileName();
    const QString where = TranslateUserMsg(QStringLiteral("msgProjectionsBadLine"), QStringLiteral("%1, wiersz %2: %3"));
    qsizetype start = 0;
    int lineNo = 0;
    TProjectionData data;
    QString problem;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        // Counted before any line is skipped, so header and blank lines count and the reported
        // number matches the line's place in the file.
        ++lineNo;
        QStringView line = QStringView(text).mid(start, end - start);
        start = end + 1;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if ((FDatabaseFileVersion == 2 && lineNo == 1) || line.trimmed().isEmpty())
            continue; // the header, and blank lines, which hold nothing to report
        if (line.size() > MaxLineLength) {
            FWarnings << where.arg(shortName).arg(lineNo).arg(TranslateUserMsg(
                QStringLiteral("msgProjectionsLineTooLong"), QStringLiteral("wiersz jest za długi")));
            continue;
        }
        const bool parsed = ParseLine(line.toString(), FDatabaseFileVersion, data, problem);
        // Tested apart from parsed, because a kept entry can also carry a problem: an unreadable
        // code is reported and the entry still visited. The text goes in as the last argument, so
        // a "%1" taken from the file is not replaced.
        if (!problem.isEmpty())
            FWarnings << where.arg(shortName).arg(lineNo).arg(problem);
        if (!parsed)
            continue;
        // Lines after the stop are not parsed, so the warnings of a search that found its entry
        // cover only the lines up to it.
        if (!aVisit(data))
            break;
    }
    return FWarnings;
}

void TProjectionsReaderWriter::ReadDatabaase(TProjectionList &ProjList)
{
    // The list is not emptied first; loading into a filled one adds the entries again. If the file
    // cannot be opened, the exception comes before anything is added.
    ForEachEntry([&](const TProjectionData &aData) {
        ProjList.push_back(std::make_unique<TProjection>(aData));
        return true;
    });
}

void TProjectionsReaderWriter::WriteDatabase(const TProjectionList &ProjList)
{
    std::vector<TProjectionData> entries;
    entries.reserve(ProjList.size());
    for (const auto &item : ProjList)
        entries.push_back(item->Data);
    WriteEntries(entries);
}

void TProjectionsReaderWriter::WriteEntries(const std::vector<TProjectionData> &aEntries)
{
    // Nothing is written and nothing is thrown, so a caller that must know checks
    // DatabaseFileVersion().
    if (FDatabaseFileVersion == 0)
        return;
    const auto fail = [this] {
        throw EProjectionsFileError(TranslateUserMsg(QStringLiteral("msgProjectionsCannotWrite"),
                                                     QStringLiteral("Nie można zapisać pliku %1"))
                                        .arg(FProjectionsDatabasePath));
    };
    const QFileInfo target(FProjectionsDatabasePath);
    if (target.exists() && !target.isFile())
        fail();
    QString text;
    if (FDatabaseFileVersion == 2)
        text += HeaderLine() + QStringLiteral("\r\n");
    // The whole text is built and encoded before the file is opened, so a name the code page lacks
    // stops the save while the old file is still in place.
    for (const TProjectionData &data : aEntries)
        text += FormatLine(data, FDatabaseFileVersion) + QStringLiteral("\r\n");
    QByteArray bytes;
    if (!EncodeFile(text, FDatabaseFileVersion, bytes))
        throw EProjectionsFileError(TranslateUserMsg(QStringLiteral("msgProjectionsCodePage"),
                                                     QStringLiteral("Nie można zapisać pliku %1: nazwy zawierają znaki "
                                                                    "spoza strony kodowej 1250"))
                                        .arg(FProjectionsDatabasePath));
    QSaveFile file(FProjectionsDatabasePath);
    if (!file.open(QIODevice::WriteOnly))
        fail();
    // A short write skips commit, and QSaveFile then discards its temporary file on destruction,
    // leaving the target as it was.
    if (file.write(bytes) != bytes.size() || !file.commit())
        fail();
}

TProjectionData TProjectionsReaderWriter::GetProjectionDataByName(const QString &ProjName)
{
    return GetProjectionDataByNameOrEPSG(ProjName, 0);
}

TProjectionData TProjectionsReaderWriter::GetProjectionDataByEPSG(int EPSG)
{
    return GetProjectionDataByNameOrEPSG(QString(), EPSG);
}

TProjectionData TProjectionsReaderWriter::GetProjectionDataByNameOrEPSG(const QString &ProjName, int EPSG)
{
    TProjectionData found;
    if (ProjName.isEmpty() && EPSG == 0)
        return found;
    ForEachEntry([&](const TProjectionData &aData) {
        if ((!ProjName.isEmpty() && aData.Name == ProjName) || (EPSG != 0 && aData.EPSGcode == EPSG)) {
            found = aData;
            return false;
        }
        return true;
    });
    return found;
}

TProjectionData TProjectionsReaderWriter::GetProjectionDataByProjectedNE(double N, double E)
{
    TProjectionData found;
    ForEachEntry([&](const TProjectionData &aData) {
        // Where rectangles overlap, the earlier line wins, so the order of the catalogue matters.
        if (aData.Enabled && aData.ContainsProjectedNE(N, E)) {
            found = aData;
            return false;
        }
        return true;
    });
    return found;
}

QString GetCountriesFileName()
{
    return GetSpecialFolder(CSIDL_COMMON_APPDATA) + QStringLiteral("/Velmora/Countries/countries.csv");
}

namespace {

bool LoadCountries(TCsvStringList &aList)
{
    if (!aList.LoadFromFile(GetCountriesFileName()))
        return false;
    aList.DetectCsvFormating();
    return true;
}

} // namespace

QString GetCountryByLanguage(const QString &aLanguage)
{
    TCsvStringList list;
    if (!LoadCountries(list))
        return {};
    for (int i = 0; i < list.size(); ++i) {
        const QStringList v = list.GetValues(i);
        if (v.size() >= 3 && v[2] == aLanguage)
            return v[1];
    }
    return {};
}

int GetCountryImageIndex(const QString &aCountry)
{
    TCsvStringList list;
    if (!LoadCountries(list))
        return -1;
    for (int i = 0; i < list.size(); ++i) {
        const QStringList v = list.GetValues(i);
        if (v.size() >= 2 && v[1] == aCountry) {
            // The first matching row settles the answer: if its value 0 is no integer the result
            // is -1, and later rows of the same country are not tried.
            bool ok = false;
            const int index = v[0].trimmed().toInt(&ok);
            return ok ? index : -1;
        }
    }
    return -1;
}
