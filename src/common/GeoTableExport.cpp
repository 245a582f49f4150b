// Writing a point table out as text: the fixed layouts and the template export.
#include "GeoTable.h"

#include "AnsiCodePage.h"
#include "DebugLog.h"
#include "RvxStrUtils.h"
#include "SysErrors.h"
#include "InvariantNumbers.h"

#include <QFile>
#include <QSaveFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// A text file in the ANSI code page, lines ended by CR LF; the first failure sticks.
class TExportWriter
{
public:
    // The lines go to a file beside the target that replaces it only when all were written: a
    // failed export leaves the old file as it was.
    explicit TExportWriter(const QString &aPath) : FFile(aPath)
    {
        FOk = FFile.open(QIODevice::WriteOnly);
    }
    bool Ok() const { return FOk; }
    // A character the code page lacks fails the export (the format has no escape for it) and
    // is logged with its line, so that no name is written altered.
    void WriteLine(const QString &aLine)
    {
        if (!FOk)
            return;
        ++FLineNumber;
        const TAnsiText encoded = EncodeAnsi(aLine, DefaultAnsiCodePage);
        if (!encoded.Ok())
        {
            DebugLog(QStringLiteral("Export %1, line %2: character %3 is not in code page %4")
                         .arg(FFile.fileName(), QString::number(FLineNumber),
                              AnsiCharacterDescription(aLine, encoded.UnencodableAt),
                              QString::number(DefaultAnsiCodePage)));
            FOk = false;
            return;
        }
        const QByteArray bytes = encoded.Bytes + "\r\n";
        FOk = FFile.write(bytes) == bytes.size();
    }
    bool Close()
    {
        if (FFile.isOpen())
        {
            if (FOk)
                FOk = FFile.commit();
            else
                FFile.cancelWriting();
        }
        return FOk;
    }

private:
    QSaveFile FFile;
    bool FOk = false;
    int FLineNumber = 0;
};

bool IsBlankChar(QChar aChar)
{
    return aChar == QLatin1Char(' ') || aChar == QLatin1Char('\t') || aChar == QChar(0xA0);
}

// Blanks (not TAB) as separator: the reader takes a run of them as one separator.
bool IsBlankSeparator(const QString &aSeparator)
{
    return std::all_of(aSeparator.begin(), aSeparator.end(),
                       [](QChar c) { return c == QLatin1Char(' ') || c == QChar(0xA0); });
}

// A field is quoted (inner quotes doubled) when it would not read back as it stands: it holds a
// quote, a line break or its layout's separator, or begins or ends with a blank (unquoted fields
// lose their surrounding blanks). The point-file reader tries TAB, then ";", then ",", then
// blanks, so a field also must not hold a separator tried before its own layout's.
bool ExportFieldNeedsQuotes(const QString &aField, const QString &aSeparator)
{
    if (aField.isEmpty())
        return false;
    if (IsBlankChar(aField.front()) || IsBlankChar(aField.back()))
        return true;
    if (aField.contains(QLatin1Char('"')) || aField.contains(QLatin1Char('\r')) || aField.contains(QLatin1Char('\n'))
        || aField.contains(aSeparator))
        return true;
    for (const QChar earlier : {QLatin1Char('\t'), QLatin1Char(';'), QLatin1Char(',')})
    {
        if (aSeparator == earlier)
            return false;
        if (aField.contains(earlier))
            return true;
    }
    return IsBlankSeparator(aSeparator) && std::any_of(aField.begin(), aField.end(), IsBlankChar);
}

QString QuotedWhereNeeded(const QString &aField, const QString &aSeparator)
{
    return ExportFieldNeedsQuotes(aField, aSeparator) ? DoubleQuoted(aField) : aField;
}

QString RoundedNumber(double aValue, double aMultiplier, int aDecimals)
{
    if (aValue == GeoMissingValue)
        return QString();
    const double value = aValue * aMultiplier;
    try
    {
        return FloatToStrRounded(value, aDecimals);
    }
    catch (const Exception &)
    {
        // Too large to round at that many decimals: written as it is.
        return InvariantFloatToStrF(value, aDecimals);
    }
}

} // namespace

bool TGeoTable::ReportProgress()
{
    if (!ProgressCallbackProc)
        return true;
    bool goOn = true;
    const int count = GetCount();
    const double percent = count > 0 ? GetIndex() * 100.0 / count : 100.0;
    ProgressCallbackProc(percent, QString::number(GetIndex()), goOn);
    return goOn;
}

bool TGeoTable::ExportFile(const QString &FilePath)
{
    if (GetCount() <= 0)
        return false;
    const bool quoted = QFileInfo(FilePath).suffix().toUpper() == QLatin1String("CSV");
    TExportWriter out(FilePath);
    if (!out.Ok())
        return false;
    bool goOn = First();
    while (goOn && out.Ok())
    {
        QString nr, code;
        double x, y, h;
        GetNrCXYHbyIndex(GetIndex(), nr, code, x, y, h);
        const QStringList fields{nr, GeoCoordText(x), GeoCoordText(y), GeoCoordText(h), code};
        if (quoted)
        {
            QStringList cells;
            for (const QString &field : fields)
                cells << DoubleQuoted(field);
            out.WriteLine(cells.join(QLatin1Char(';')));
        }
        else
        {
            const QString tab = QStringLiteral("\t");
            QStringList cells;
            for (const QString &field : fields)
                cells << QuotedWhereNeeded(field, tab);
            out.WriteLine(cells.join(tab));
        }
        goOn = ReportProgress() && Next();
    }
    return out.Close();
}

bool TGeoTable::ExportFile2(const QString &FilePath, bool OnlySelected)
{
    return ExportFile3(QStringLiteral("N;X;Y;H;CODE;LAT;LON;EH;TYPE;DATA;XDATA"), QStringLiteral("\t"), true,
                       FilePath, OnlySelected);
}

bool TGeoTable::ExportFile3(const QString &TxtOutFrmt, const QString &TxtOutSep, bool AddHeader,
                            const QString &outfp, bool OnlySelected)
{
    return ExportFile4(TxtOutFrmt, TxtOutSep, AddHeader, outfp, OnlySelected, 1.0, 1.0, false, 3, 3, 8);
}

bool TGeoTable::ExportFile4(const QString &TxtOutFrmt, const QString &TxtOutSep, bool AddHeader,
                            const QString &outfp, bool OnlySelected, double x_multiplier, double y_multiplier,
                            bool reverseXY, int precXY, int precH, int precBL)
{
    if (GetCount() <= 0)
        return false;
    const QStringList tokens = SplitToStringList(TxtOutFrmt, QStringLiteral(";"), false);
    const QString separator = TxtOutSep.isEmpty() ? QStringLiteral(" ") : TxtOutSep;
    const bool blankSeparated = IsBlankSeparator(separator);
    TExportWriter out(outfp);
    if (!out.Ok())
        return false;
    if (AddHeader)
    {
        QString header = TxtOutFrmt;
        header.replace(QLatin1Char(';'), separator);
        out.WriteLine(header);
    }
    bool goOn = First();
    while (goOn && out.Ok())
    {
        TGeoPointGNSS p;
        if (GetPointGNSSbyIndex(GetIndex(), p))
        {
            if (OnlySelected && !p.selected)
            {
                goOn = Next();
                continue;
            }
            QString line;
            for (const QString &token : tokens)
            {
                QString field;
                if (token == QLatin1String("N"))
                    field = p.name;
                else if (token == QLatin1String("X"))
                    field = reverseXY ? RoundedNumber(p.y, y_multiplier, precXY) : RoundedNumber(p.x, x_multiplier, precXY);
                else if (token == QLatin1String("Y"))
                    field = reverseXY ? RoundedNumber(p.x, x_multiplier, precXY) : RoundedNumber(p.y, y_multiplier, precXY);
                else if (token == QLatin1String("H"))
                    field = RoundedNumber(p.h, 1.0, precH);
                else if (token == QLatin1String("CODE"))
                    field = p.code;
                else if (token == QLatin1String("LAT"))
                    field = RoundedNumber(p.lat, 1.0, precBL);
                else if (token == QLatin1String("LON"))
                    field = RoundedNumber(p.lon, 1.0, precBL);
                else if (token == QLatin1String("EH"))
                    field = RoundedNumber(p.eh, 1.0, precH);
                else if (token == QLatin1String("TYPE"))
                    field = QString::number(p.sourceType);
                else if (token == QLatin1String("DATA"))
                    field = p.mdata;
                else if (token == QLatin1String("XDATA"))
                    field = p.xdata;
                else if (token == QLatin1String("DESC"))
                    field = p.longName;
                if (field.isEmpty() && blankSeparated && !line.isEmpty())
                    field = QStringLiteral("\"\""); // runs of blanks are one separator: keep its place
                else
                    field = QuotedWhereNeeded(field, separator);
                // Empty fields at the start of a line leave no separator behind.
                if (line.isEmpty())
                    line = field;
                else
                    line += separator + field;
            }
            if (!line.isEmpty())
                out.WriteLine(line);
            goOn = ReportProgress();
        }
        goOn = goOn && Next();
    }
    return out.Close();
}
