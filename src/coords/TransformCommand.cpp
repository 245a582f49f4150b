// The batch command "transform"; see TransformCommand.h.
#include "TransformCommand.h"

#include "CheckedCoordinateTransformer.h"
#include "CoordinateTransformer.h"
#include "ExitStatus.h"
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

QString ShortUsage()
{
    return TranslateUserMsg(QStringLiteral("msgTransformShortUsage"),
                            QStringLiteral("Użycie: Carthis transform --from UKŁAD --to UKŁAD [WEJŚCIE [WYJŚCIE]]; "
                                           "więcej: Carthis transform --help"));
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
                        .join(QStringLiteral(", ")))
           + QStringLiteral("\n\n") + ExitStatusHelp();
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
// through the configurable transformer with the catalogue's definitions. A mover of the reverse
// pair checks every result (see PlacePoint).
class TPointMover : public ICoordinateTransformer
{
public:
    // The reverse mover only checks results: it may take the built-in transformer's double
    // evaluation of the geographic ends, which stays within 0.1 mm of the one giving results.
    TPointMover(const QString &aFrom, const QString &aTo, bool aWithReverse = true)
        : FFromGeo(aFrom == GeographicName), FToGeo(aTo == GeographicName), FCheckOnly(!aWithReverse)
    {
        if (aWithReverse) {
            FReverse = std::make_unique<TPointMover>(aTo, aFrom, false);
            if (!FReverse->Ok())
                return;
        }
        if (!IsBuiltInSystem(aFrom) || !IsBuiltInSystem(aTo)) {
            FCatalogue = std::make_unique<TCoordinateTransformer>();
            FOk = FCatalogue->SetProjections(aFrom, aTo);
            FFromGeo = FCatalogue->Get_SourceIsLatLon();
            FToGeo = FCatalogue->Get_TargetIsLatLon();
            return;
        }
        const QString from = FFromGeo ? aTo : aFrom;
        const QString to = FToGeo ? aFrom : aTo;
        FOk = FFromGeo && FToGeo ? true : FTransformer.SetProjections(from, to);
    }

    bool Ok() const { return FOk && (!FReverse || FReverse->Ok()); }
    bool ToGeographic() const { return FToGeo; }
    bool FromGeographic() const { return FFromGeo; }
    QString Error() const
    {
        if (FCatalogue && !FCatalogue->Get_LastError().isEmpty())
            return FCatalogue->Get_LastError();
        return FReverse ? FReverse->Error() : QString();
    }
    QString Warning() const
    {
        if (FCatalogue)
            return FCatalogue->Get_Warning();
        return FFromGeo && FToGeo ? QString() : FTransformer.Get_CorrectionsMessage();
    }

    /// The point moved and checked against the reverse pair.
    TPlacement Place(double aE, double aN, double &aE2, double &aN2)
    {
        return PlacePoint(*this, *FReverse, FFromGeo, aE, aN, aE2, aN2);
    }

    bool Transform(double aE, double aN, double &aE2, double &aN2) override
    {
        if (FCatalogue)
            return FCatalogue->Transform(aE, aN, aE2, aN2);
        if (FFromGeo && FToGeo) {
            aE2 = aE;
            aN2 = aN;
            return true;
        }
        if (FFromGeo) // latitude and northing first
            return FCheckOnly ? FTransformer.WGS84toLocalFast(aN, aE, aN2, aE2)
                              : FTransformer.WGS84toLocal(aN, aE, aN2, aE2);
        if (FToGeo)
            return FCheckOnly ? FTransformer.LocalToWGS84Fast(aN, aE, aN2, aE2)
                              : FTransformer.LocalToWGS84(aN, aE, aN2, aE2);
        return FTransformer.Transform(aE, aN, aE2, aN2);
    }

private:
    bool FFromGeo, FToGeo;
    bool FCheckOnly;
    bool FOk = false;
    TSimpleCoordinateTransformer FTransformer;
    std::unique_ptr<TCoordinateTransformer> FCatalogue;
    std::unique_ptr<TPointMover> FReverse;
};

// The rectangle of projected coordinates the catalogue gives a system (the built-in systems
// have entries there too); a point outside it is still transformed, with a warning, since the
// formulas hold a little beyond it and surveys at a zone's edge use the neighbouring zone.
class TSystemArea
{
public:
    explicit TSystemArea(const QString &aName)
    {
        if (!GlobalProjectionsManager().CheckProjectionFiles(false))
            return;
        QString name = TCoordinateTransformer::ResolveSystemName(aName);
        TProjectionData data = GlobalProjectionsManager().GetProjectionDataByName(name);
        if (!data.HasData() && name.endsWith(QLatin1String(" ETRF89")))
            data = GlobalProjectionsManager().GetProjectionDataByName(name.chopped(7)); // the same area on either frame
        if (!data.HasData() || data.IsLatLon() || data.MinProjectedN >= data.MaxProjectedN
            || data.MinProjectedE >= data.MaxProjectedE)
            return;
        FData = data;
        FKnown = true;
    }

    bool Contains(double aE, double aN) const
    {
        return !FKnown
               || (aN >= FData.MinProjectedN && aN <= FData.MaxProjectedN && aE >= FData.MinProjectedE
                   && aE <= FData.MaxProjectedE);
    }

    QString Describe() const
    {
        return QStringLiteral("E %1 .. %2, N %3 .. %4")
            .arg(InvariantFloatToStr(FData.MinProjectedE), InvariantFloatToStr(FData.MaxProjectedE),
                 InvariantFloatToStr(FData.MinProjectedN), InvariantFloatToStr(FData.MaxProjectedN));
    }

private:
    TProjectionData FData;
    bool FKnown = false;
};

bool ReadNumber(const QString &aText, double &aValue)
{
    if (!IsFloatStr(aText))
        return false;
    aValue = InvariantStrToFloat(aText);
    return true;
}

// The fields of a line between runs of blanks and tabs (other white space stays in its field).
QStringList SplitAtBlanks(const QString &aLine)
{
    QStringList fields;
    const qsizetype size = aLine.size();
    qsizetype start = -1;
    for (qsizetype i = 0; i <= size; ++i) {
        const bool blank = i == size || aLine.at(i) == QLatin1Char(' ') || aLine.at(i) == QLatin1Char('\t');
        if (!blank) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            fields << aLine.mid(start, i - start);
            start = -1;
        }
    }
    return fields;
}

struct TCounts
{
    qint64 Read = 0, Written = 0, Failed = 0, OutsideArea = 0;
};

// Points outside their system's area reported one by one; past this many only counted, so that
// a whole file given in the wrong zone does not bury the other messages.
constexpr qint64 MaxAreaWarnings = 100;

QString PointFailure(qint64 aLineNo, TPlacement aPlacement)
{
    switch (aPlacement) {
    case TPlacement::OutsideDomain:
        return TranslateUserMsg(QStringLiteral("msgTransformOutsideDomain"),
                                QStringLiteral("Wiersz %1: współrzędne geograficzne poza zakresem (długość od -180 do 180, "
                                               "szerokość od -90 do 90)."))
            .arg(aLineNo);
    case TPlacement::NotInvertible:
        return TranslateUserMsg(QStringLiteral("msgTransformNotInvertible"),
                                QStringLiteral("Wiersz %1: punktu nie można umieścić w układzie docelowym (przeliczony z "
                                               "powrotem nie wraca na miejsce; punkt leży daleko poza obszarem układu)."))
            .arg(aLineNo);
    default:
        return TranslateUserMsg(QStringLiteral("msgTransformPointFailed"),
                                QStringLiteral("Wiersz %1: punktu nie można przeliczyć."))
            .arg(aLineNo);
    }
}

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
void TransformLines(QTextStream &aIn, QTextStream &aOut, QTextStream &aErr, TPointMover &aMover, const TSystemArea &aArea,
                    const QString &aFrom, TCounts &aCounts, TProgressBar &aProgress)
{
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
        const QStringList fields = SplitAtBlanks(trimmed);
        double e = 0, n = 0, h = 0, e2 = 0, n2 = 0;
        const bool hasHeight = fields.size() == 3;
        const bool readable = (fields.size() == 2 || hasHeight) && ReadNumber(fields.at(0), e) && ReadNumber(fields.at(1), n)
                              && (!hasHeight || ReadNumber(fields.at(2), h));
        const TPlacement placement = readable ? aMover.Place(e, n, e2, n2) : TPlacement::Failed;
        if (placement != TPlacement::Placed) {
            ++aCounts.Failed;
            aOut << "* *\n";
            if (readable)
                aErr << PointFailure(lineNo, placement);
            else
                aErr << TranslateUserMsg(QStringLiteral("msgTransformLineUnreadable"),
                                         QStringLiteral("Wiersz %1: oczekiwano \"E N [H]\", jest \"%2\"."))
                            .arg(lineNo)
                            .arg(trimmed.left(200));
            aErr << '\n';
            continue;
        }
        if (!aArea.Contains(e, n) && ++aCounts.OutsideArea <= MaxAreaWarnings)
            aErr << TranslateUserMsg(QStringLiteral("msgTransformOutsideArea"),
                                     QStringLiteral("Wiersz %1: punkt leży poza obszarem układu \"%2\" (%3); przeliczono go "
                                                    "mimo to. Czy to na pewno ten układ?"))
                        .arg(lineNo)
                        .arg(aFrom, aArea.Describe())
                 << '\n';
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
            return cxOk;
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
                return cxUsage;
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
                 << ShortUsage() << '\n';
            return cxUsage;
        }
        paths << arg;
    }
    if (from.isEmpty() || to.isEmpty()) {
        aErr << TranslateUserMsg(QStringLiteral("msgTransformFromAndTo"),
                                 QStringLiteral("Podaj układ punktów (--from) i układ wyniku (--to)."))
             << '\n'
             << ShortUsage() << '\n';
        return cxUsage;
    }
    if (paths.size() > 2) {
        aErr << TranslateUserMsg(QStringLiteral("msgTransformTooManyPaths"),
                                 QStringLiteral("Za dużo argumentów: najwyżej plik wejściowy i plik wyjściowy."))
             << '\n'
             << ShortUsage() << '\n';
        return cxUsage;
    }
    for (const QString &name : {from, to})
        if (!IsKnownSystem(name)) {
            aErr << TranslateUserMsg(QStringLiteral("msgTransformUnknownSystem"),
                                     QStringLiteral("Nieznany układ współrzędnych \"%1\". Znane układy: %2."))
                        .arg(name, KnownSystemsText())
                 << '\n';
            return cxUsage;
        }

    TPointMover mover(from, to);
    if (!mover.Ok()) {
        aErr << TranslateUserMsg(QStringLiteral("msgTransformNotPossible"),
                                 QStringLiteral("Nie można przeliczać z układu \"%1\" do układu \"%2\"."))
                    .arg(from, to)
             << '\n';
        if (!mover.Error().isEmpty())
            aErr << mover.Error() << '\n';
        return cxUsage;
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
            return cxNoInput;
        }
        inStream = std::make_unique<QTextStream>(&inFile);
        inStream->setEncoding(QStringConverter::Utf8);
    }
    QTextStream &in = inStream ? *inStream : aIn;

    auto cannotWrite = [&]() {
        aErr << TranslateUserMsg(QStringLiteral("msgTransformCannotWrite"), QStringLiteral("Nie można zapisać pliku \"%1\"."))
                    .arg(outPath)
             << '\n';
        return cxCantCreate;
    };
    const TSystemArea area(from);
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
        TransformLines(in, out, aErr, mover, area, from, counts, progress);
        out.flush();
        if (out.status() != QTextStream::Ok || !outFile.commit()) {
            progress.Finish();
            return cannotWrite();
        }
    } else {
        TransformLines(in, aOut, aErr, mover, area, from, counts, progress);
        aOut.flush();
    }
    progress.Finish();
    aErr << TranslateUserMsg(QStringLiteral("msgTransformSummary"),
                             QStringLiteral("Punktów odczytanych: %1, przeliczonych: %2, pominiętych: %3."))
                .arg(counts.Read)
                .arg(counts.Written)
                .arg(counts.Failed)
         << '\n';
    if (counts.OutsideArea > 0)
        aErr << TranslateUserMsg(QStringLiteral("msgTransformOutsideAreaCount"),
                                 QStringLiteral("Punktów poza obszarem układu \"%1\": %2."))
                    .arg(from)
                    .arg(counts.OutsideArea)
             << '\n';
    aErr.flush();
    return counts.Failed > 0 ? cxPartial : cxOk;
}

bool IsKnownCoordinateSystem(const QString &aName)
{
    return IsKnownSystem(aName);
}

QString KnownCoordinateSystemsText()
{
    return KnownSystemsText();
}

namespace {

// The catalogue name and EPSG code a system name stands for.
void IdentifySystem(const QString &aName, QString &aCatalogueName, int &aEpsg)
{
    static const QRegularExpression epsg(QStringLiteral("^EPSG:(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    aEpsg = 0;
    aCatalogueName = aName;
    if (aCatalogueName.endsWith(QLatin1String(" ETRF89")))
        aCatalogueName.chop(7);
    if (const auto match = epsg.match(aName); match.hasMatch())
        aEpsg = match.captured(1).toInt();
    if (!GlobalProjectionsManager().CheckProjectionFiles(false))
        return;
    const QString resolved = TCoordinateTransformer::ResolveSystemName(aCatalogueName);
    if (resolved.isEmpty())
        return;
    const TProjectionData data = GlobalProjectionsManager().GetProjectionDataByName(resolved);
    if (!data.HasData())
        return;
    aCatalogueName = data.Name;
    if (data.EPSGcode != 0)
        aEpsg = data.EPSGcode;
}

} // namespace

bool SameCoordinateSystem(const QString &aFirst, const QString &aSecond)
{
    if (aFirst == aSecond)
        return true;
    QString firstName, secondName;
    int firstEpsg = 0, secondEpsg = 0;
    IdentifySystem(aFirst, firstName, firstEpsg);
    IdentifySystem(aSecond, secondName, secondEpsg);
    return firstName == secondName || (firstEpsg != 0 && firstEpsg == secondEpsg);
}
