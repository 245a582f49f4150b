// The batch command "transform"; see TransformCommand.h.
#include "TransformCommand.h"

#include "CoordinateTransformer.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "RvxUtils.h"
#include "ProjectionsManager.h"
#include "SimpleCoordinateTransformer.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <memory>

namespace {

const QString GeographicName = QStringLiteral("WGS 84");

QString CatalogueSystemsText()
{
    return TranslateUserMsg(QStringLiteral("msgTransformCatalogueSystems"),
                            QStringLiteral("układy katalogu układów współrzędnych i \"EPSG:nnnn\""));
}

QString Usage()
{
    return TranslateUserMsg(
        QStringLiteral("msgTransformUsage"),
        QStringLiteral("Użycie: Carthis transform --from UKŁAD --to UKŁAD [WEJŚCIE [WYJŚCIE]]\n"
                       "Przelicza punkty \"E N [H]\" (najpierw wschodnia, oddzielone spacjami lub tabulatorami) "
                       "z pliku WEJŚCIE lub ze standardowego wejścia i zapisuje je do pliku WYJŚCIE lub na "
                       "standardowe wyjście. Wiersze zaczynające się od \"#\" i puste są przepisywane.\n"
                       "Układy: %1"))
        .arg(QStringList(TSimpleCoordinateTransformer::BuiltInNames() << GeographicName << CatalogueSystemsText())
                 .join(QStringLiteral(", ")));
}

// Every name the command accepts: the built-in systems, each "2000/" and "1992" system with
// " ETRF89", UTM zones on WGS 84, S-JTSK/05 and geographic WGS 84.
bool IsBuiltInSystem(const QString &aName)
{
    if (aName == GeographicName || aName == QLatin1String("S-JTSK/05"))
        return true;
    static const QRegularExpression utm(QStringLiteral("^WGS 84 / UTM zone ([1-9]|[1-5][0-9]|60)[NS]$"));
    if (utm.match(aName).hasMatch())
        return true;
    TSystemParameters params;
    return TSimpleCoordinateTransformer::IsPrjSupported(aName) && GetSystemParameters(aName, params);
}

QString KnownSystemsText()
{
    QStringList names = TSimpleCoordinateTransformer::BuiltInNames();
    names << QStringLiteral("1992 ETRF89") << QStringLiteral("2000/5 ETRF89 .. 2000/8 ETRF89")
          << QStringLiteral("WGS 84 / UTM zone 1N .. 60N, 1S .. 60S") << QStringLiteral("S-JTSK/05") << GeographicName
          << CatalogueSystemsText();
    return names.join(QStringLiteral(", "));
}

// A system of the catalogue, or "EPSG:nnnn" of one.
bool IsCatalogueSystem(const QString &aName)
{
    if (!GlobalProjectionsManager().CheckProjectionFiles(false))
        return false;
    const QString name = TCoordinateTransformer::ResolveSystemName(aName);
    return !name.isEmpty() && GlobalProjectionsManager().GetProjectionDataByName(name).HasData();
}

bool IsKnownSystem(const QString &aName)
{
    return IsBuiltInSystem(aName) || IsCatalogueSystem(aName);
}

// One point from one system into another. Two systems the built-in transformer knows go through
// it alone (geographic WGS 84 at either end through its own WGS 84 entries); any other pair goes
// through the configurable transformer with the catalogue's definitions.
class TPointMover
{
public:
    TPointMover(const QString &aFrom, const QString &aTo)
        : FFromGeo(aFrom == GeographicName), FToGeo(aTo == GeographicName)
    {
        if (!IsBuiltInSystem(aFrom) || !IsBuiltInSystem(aTo)) {
            FCatalogue = std::make_unique<TCoordinateTransformer>();
            FOk = FCatalogue->SetProjections(aFrom, aTo);
            FFromGeo = false;
            FToGeo = FCatalogue->Get_TargetIsLatLon();
            return;
        }
        const QString from = FFromGeo ? aTo : aFrom;
        const QString to = FToGeo ? aFrom : aTo;
        FOk = FFromGeo && FToGeo ? true : FTransformer.SetProjections(from, to);
    }

    bool Ok() const { return FOk; }
    bool ToGeographic() const { return FToGeo; }
    QString Error() const { return FCatalogue ? FCatalogue->Get_LastError() : QString(); }
    QString Warning() const
    {
        if (FCatalogue)
            return FCatalogue->Get_Warning();
        return FFromGeo && FToGeo ? QString() : FTransformer.Get_CorrectionsMessage();
    }

    bool Move(double aE, double aN, double &aE2, double &aN2)
    {
        if (FCatalogue)
            return FCatalogue->Transform(aE, aN, aE2, aN2);
        if (FFromGeo && FToGeo) {
            aE2 = aE;
            aN2 = aN;
            return true;
        }
        if (FFromGeo)
            return FTransformer.WGS84toLocal(aN, aE, aN2, aE2); // latitude and northing first
        if (FToGeo)
            return FTransformer.LocalToWGS84(aN, aE, aN2, aE2);
        return FTransformer.Transform(aE, aN, aE2, aN2);
    }

private:
    bool FFromGeo, FToGeo;
    bool FOk = false;
    TSimpleCoordinateTransformer FTransformer;
    std::unique_ptr<TCoordinateTransformer> FCatalogue;
};

bool ReadNumber(const QString &aText, double &aValue)
{
    if (!IsFloatStr(aText))
        return false;
    aValue = InvariantStrToFloat(aText);
    return true;
}

struct TCounts
{
    qint64 Read = 0, Written = 0, Failed = 0;
};

// A bar on the error stream that follows the position in an input file of known size.
class TProgressBar
{
public:
    TProgressBar(QTextStream &aErr, const QFile *aFile) : FErr(aErr), FFile(aFile) {}
    /// \brief Clears the bar from the line.
    void Finish()
    {
        if (FShown >= 0)
            FErr << '\r' << QString(Width + 8, QLatin1Char(' ')) << '\r';
        FShown = -1;
    }

    void Update()
    {
        if (!FFile || FFile->size() <= 0 || (++FCalls & 1023) != 0)
            return;
        const int percent = static_cast<int>(qMin<qint64>(100, FFile->pos() * 100 / FFile->size()));
        if (percent == FShown)
            return;
        FShown = percent;
        const int filled = percent * Width / 100;
        FErr << "\r[" << QString(filled, QLatin1Char('#')) << QString(Width - filled, QLatin1Char(' ')) << "] "
             << percent << '%';
        FErr.flush();
    }

private:
    static constexpr int Width = 40;
    QTextStream &FErr;
    const QFile *FFile;
    quint32 FCalls = 0;
    int FShown = -1;
};

// Transforms every line of aIn into aOut; reports failed points to aErr.
void TransformLines(QTextStream &aIn, QTextStream &aOut, QTextStream &aErr, TPointMover &aMover, TCounts &aCounts,
                    TProgressBar &aProgress)
{
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    const int decimals = aMover.ToGeographic() ? 9 : 4;
    qint64 lineNo = 0;
    QString line;
    while (aIn.readLineInto(&line)) {
        ++lineNo;
        aProgress.Update();
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) {
            aOut << line << '\n';
            continue;
        }
        ++aCounts.Read;
        const QStringList fields = trimmed.split(blanks, Qt::SkipEmptyParts);
        double e = 0, n = 0, h = 0, e2 = 0, n2 = 0;
        const bool hasHeight = fields.size() == 3;
        const bool readable = (fields.size() == 2 || hasHeight) && ReadNumber(fields.at(0), e) && ReadNumber(fields.at(1), n)
                              && (!hasHeight || ReadNumber(fields.at(2), h));
        if (!readable || !aMover.Move(e, n, e2, n2)) {
            ++aCounts.Failed;
            aOut << "* *\n";
            if (readable)
                aErr << TranslateUserMsg(QStringLiteral("msgTransformPointFailed"),
                                         QStringLiteral("Wiersz %1: punktu nie można przeliczyć."))
                            .arg(lineNo);
            else
                aErr << TranslateUserMsg(QStringLiteral("msgTransformLineUnreadable"),
                                         QStringLiteral("Wiersz %1: oczekiwano \"E N [H]\", jest \"%2\"."))
                            .arg(lineNo)
                            .arg(trimmed.left(200));
            aErr << '\n';
            continue;
        }
        aOut << InvariantFloatToStrF(e2, decimals) << ' ' << InvariantFloatToStrF(n2, decimals);
        if (hasHeight)
            aOut << ' ' << InvariantFloatToStrF(h, 4);
        aOut << '\n';
        ++aCounts.Written;
    }
}

} // namespace

int RunTransformCommand(const QStringList &aArgs, QTextStream &aIn, QTextStream &aOut, QTextStream &aErr,
                        bool aProgressOnErr)
{
    QString from, to;
    QStringList paths;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < aArgs.size(); ++i) {
        const QString &arg = aArgs.at(i);
        if (!optionsEnded && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            aOut << Usage() << '\n';
            aOut.flush();
            return 0;
        }
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (arg == QLatin1String("--from") || arg == QLatin1String("--to"))) {
            if (i + 1 >= aArgs.size()) {
                aErr << TranslateUserMsg(QStringLiteral("msgTransformOptionValue"), QStringLiteral("Opcja %1 wymaga nazwy układu."))
                            .arg(arg)
                     << '\n';
                return 2;
            }
            (arg == QLatin1String("--from") ? from : to) = aArgs.at(++i);
            continue;
        }
        if (!optionsEnded && (arg.startsWith(QLatin1String("--from=")) || arg.startsWith(QLatin1String("--to=")))) {
            const qsizetype eq = arg.indexOf(QLatin1Char('='));
            (arg.startsWith(QLatin1String("--from=")) ? from : to) = arg.mid(eq + 1);
            continue;
        }
        if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            aErr << TranslateUserMsg(QStringLiteral("msgTransformUnknownOption"), QStringLiteral("Nieznana opcja: %1"))
                        .arg(arg)
                 << '\n'
                 << Usage() << '\n';
            return 2;
        }
        paths << arg;
    }
    if (from.isEmpty() || to.isEmpty() || paths.size() > 2) {
        aErr << Usage() << '\n';
        return 2;
    }
    for (const QString &name : {from, to})
        if (!IsKnownSystem(name)) {
            aErr << TranslateUserMsg(QStringLiteral("msgTransformUnknownSystem"),
                                     QStringLiteral("Nieznany układ współrzędnych \"%1\". Znane układy: %2."))
                        .arg(name, KnownSystemsText())
                 << '\n';
            return 2;
        }

    TPointMover mover(from, to);
    if (!mover.Ok()) {
        aErr << TranslateUserMsg(QStringLiteral("msgTransformNotPossible"),
                                 QStringLiteral("Nie można przeliczać z układu \"%1\" do układu \"%2\"."))
                    .arg(from, to)
             << '\n';
        if (!mover.Error().isEmpty())
            aErr << mover.Error() << '\n';
        return 2;
    }
    const QString warning = mover.Warning();
    if (!warning.isEmpty())
        aErr << warning << '\n';

    const QString inPath = paths.value(0), outPath = paths.value(1);
    QFile inFile;
    std::unique_ptr<QTextStream> inStream;
    if (!inPath.isEmpty() && inPath != QLatin1String("-")) {
        inFile.setFileName(inPath);
        if (!QFileInfo(inPath).isFile() || !inFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
            aErr << TranslateUserMsg(QStringLiteral("msgTransformCannotRead"), QStringLiteral("Nie można odczytać pliku \"%1\"."))
                        .arg(inPath)
                 << '\n';
            return 2;
        }
        inStream = std::make_unique<QTextStream>(&inFile);
        inStream->setEncoding(QStringConverter::Utf8);
    }
    QTextStream &in = inStream ? *inStream : aIn;

    auto cannotWrite = [&]() {
        aErr << TranslateUserMsg(QStringLiteral("msgTransformCannotWrite"), QStringLiteral("Nie można zapisać pliku \"%1\"."))
                    .arg(outPath)
             << '\n';
        return 2;
    };
    TCounts counts;
    TProgressBar progress(aErr, aProgressOnErr && inStream ? &inFile : nullptr);
    if (!outPath.isEmpty() && outPath != QLatin1String("-")) {
        // Written beside the target and renamed over it when complete; only a regular file is replaced.
        const QFileInfo target(outPath);
        if (target.exists() && !target.isFile())
            return cannotWrite();
        QSaveFile outFile(outPath);
        if (!outFile.open(QIODevice::WriteOnly | QIODevice::Text))
            return cannotWrite();
        QTextStream out(&outFile);
        out.setEncoding(QStringConverter::Utf8);
        TransformLines(in, out, aErr, mover, counts, progress);
        out.flush();
        if (out.status() != QTextStream::Ok || !outFile.commit()) {
            progress.Finish();
            return cannotWrite();
        }
    } else {
        TransformLines(in, aOut, aErr, mover, counts, progress);
        aOut.flush();
    }
    progress.Finish();
    aErr << TranslateUserMsg(QStringLiteral("msgTransformSummary"),
                             QStringLiteral("Punktów odczytanych: %1, przeliczonych: %2, pominiętych: %3."))
                .arg(counts.Read)
                .arg(counts.Written)
                .arg(counts.Failed)
         << '\n';
    aErr.flush();
    return counts.Failed > 0 ? 1 : 0;
}
