/*
 * Gives the shift of a point by interpolating in a pair of text grids or by asking PROJ to apply
 * an NTv2 grid. The constructor chooses the source by file extension and sets FGridType only once
 * the data behind it is ready; GetShift branches on that value and relies on it. The text grids
 * are read in a fixed order, since the first file sets the layout by which the second is read and
 * both are interpolated. AddShift and SubstractShift only apply what GetShift returns.
 */
#include "RvxGridShift.h"

#include "CoordinateTransformer.h"

#include "InvariantNumbers.h"
#include "Lang.h"
#include "RvxUtils.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <proj.h>

#include <cmath>
#include <limits>

namespace {

// A broken header must not make the reader allocate without bound: 64 million nodes at most.
constexpr double MaxNodes = 64.0 * 1024 * 1024;

QString GridError(const QString &aFile, int aLine, const QString &aWhat)
{
    return TranslateUserMsg(QStringLiteral("msgGridShiftBadLine"), QStringLiteral("Plik gridu %1, wiersz %2: %3"))
        .arg(aFile)
        .arg(aLine)
        .arg(aWhat);
}

// The number a line begins with (a point as decimal separator); false when it begins with none.
bool LeadingNumber(const QString &aLine, double &aValue)
{
    // Text after the number is allowed: "12.5 m" gives 12.5, and "12,5" gives 12, which is why the
    // value lines in ReadTextGrid refuse a comma first.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(aLine);
    if (!match.hasMatch())
        return false;
    QString text = match.captured(0).trimmed();
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    try {
        aValue = InvariantStrToFloat(text);
    } catch (const EMathError &) {
        return false;
    }
    return std::isfinite(aValue);
}

struct TProjContextDeleter
{
    void operator()(PJ_CONTEXT *aContext) const { proj_context_destroy(aContext); }
};
struct TProjDeleter
{
    void operator()(PJ *aPj) const { proj_destroy(aPj); }
};

} // namespace

struct TGridShift::TProjState
{
    // The context goes last: the operation is destroyed before it.
    std::unique_ptr<PJ_CONTEXT, TProjContextDeleter> Context;
    std::unique_ptr<PJ, TProjDeleter> Shift;
};

TGridShift::TGridShift(const QString &aFilePath)
{
    const QString extension = QFileInfo(aFilePath).suffix().toUpper();
    if (extension == QStringLiteral("GRD")) {
        QString second = aFilePath;
        const qsizetype at = second.indexOf(QStringLiteral("_dx.grd"));
        if (at >= 0)
            second.replace(at, 7, QStringLiteral("_dy.grd"));
        if (!QFileInfo(second).isFile())
            return;
        // The first call sets Cols and Rows, from which the second knows how many values to
        // expect, so the two cannot be swapped.
        ReadTextGrid(aFilePath, FDataX, true);
        ReadTextGrid(second, FDataY, false);
        FGridType = 1;
    } else if (extension == QStringLiteral("GSB")) {
        InitNtv2(aFilePath);
    }
}

// Defaulted here, where TProjState is complete; the header only declares it, and unique_ptr cannot
// delete an incomplete type.
TGridShift::~TGridShift() = default;

void TGridShift::ReadTextGrid(const QString &aFileName, std::vector<double> &aData, bool aHeader)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EGridShiftError(TranslateUserMsg(QStringLiteral("msgGridShiftCannotOpen"),
                                               QStringLiteral("Nie można otworzyć pliku gridu %1"))
                                  .arg(aFileName));
    QStringDecoder decoder("windows-1250");
    int lineNo = 0;
    double header[6] = {};
    aData.clear();
    size_t expected = 0;
    while (!file.atEnd()) {
        // Lines are short numbers; a longer one is cut to its start, which is all that is read.
        const QByteArray raw = file.readLine(4096);
        if (!raw.endsWith('\n') && !file.atEnd())
            file.readLine(); // the rest of an overlong line
        ++lineNo;
        const QString line = decoder.isValid() ? QString(decoder.decode(raw)) : QString::fromLatin1(raw);
        if (lineNo <= 6) {
            if (!LeadingNumber(line, header[lineNo - 1]))
                throw EGridShiftError(GridError(aFileName, lineNo, TranslateUserMsg(QStringLiteral("msgGridShiftNoNumber"),
                                                                                    QStringLiteral("brak liczby"))));
            if (lineNo == 6) {
                if (aHeader) {
                    Bmin = header[0];
                    Lmin = header[1];
                    Bmax = header[2];
                    Lmax = header[3];
                    const double cols = std::trunc(header[4]), rows = std::trunc(header[5]);
                    // The counts are compared as doubles before the casts, so a huge one is
                    // rejected rather than overflowing int. Equal bounds are refused as well,
                    // because GetShift divides by dB and dL.
                    if (cols < 1 || rows < 1 || (cols + 1) * (rows + 1) > MaxNodes || !(Bmax > Bmin) || !(Lmax > Lmin))
                        throw EGridShiftError(GridError(aFileName, 5, TranslateUserMsg(
                                                  QStringLiteral("msgGridShiftBadLayout"),
                                                  QStringLiteral("nieprawidłowy zasięg lub liczba oczek"))));
                    Cols = int(cols);
                    Rows = int(rows);
                    dB = Bmax - Bmin;
                    dL = Lmax - Lmin;
                    sB = dB / Rows;
                    sL = dL / Cols;
                }
                // Cells have a node on either side: 10 columns and 5 rows need 11 * 6 = 66 values.
                expected = size_t(Cols + 1) * size_t(Rows + 1);
                aData.reserve(expected);
            }
            continue;
        }
        if (aData.size() == expected)
            break;
        const QString text = line.trimmed();
        double value = 0;
        // LeadingNumber alone would accept "1.5 abc", so the whole text is tested first. A blank
        // line among the values is an error and is not skipped.
        if (text.isEmpty() || !IsFloatStr(text) || text.contains(QLatin1Char(','))
            || !LeadingNumber(text, value))
            throw EGridShiftError(GridError(aFileName, lineNo,
                                            TranslateUserMsg(QStringLiteral("msgGridShiftBadValue"),
                                                             QStringLiteral("błędna wartość \"%1\"")).arg(text)));
        aData.push_back(value);
    }
    // The test of lineNo catches a file that ends within the header, where expected is still 0 and
    // would equal the size of the empty data.
    if (lineNo < 6 || aData.size() != expected)
        throw EGridShiftError(GridError(aFileName, lineNo + 1,
                                        TranslateUserMsg(QStringLiteral("msgGridShiftTooShort"),
                                                         QStringLiteral("za mało wartości (%1 z %2)"))
                                            .arg(aData.size())
                                            .arg(expected)));
}

void TGridShift::InitNtv2(const QString &aFilePath)
{
    auto state = std::make_unique<TProjState>();
    state->Context.reset(proj_context_create());
    if (!state->Context)
        return;
    proj_context_set_enable_network(state->Context.get(), 0);
    // The grid's own folder first, then PROJ's usual places (Debian's proj-data grids).
    SetProjSearchPath(state->Context.get(), QFileInfo(aFilePath).absolutePath());
    // The datum change from "+proj=longlat +ellps=GRS80 +towgs84=0,0,0,0,0,0,0" (the WGS 84
    // frame itself) to "+proj=longlat +ellps=GRS80 +nadgrids=<grid>" is the grid's inverse
    // shift; as an explicit operation it fails outside the grid instead of falling back to no
    // shift at all.
    const QByteArray definition = "+proj=pipeline +step +inv +proj=hgridshift +grids="
                                  + QFile::encodeName(QFileInfo(aFilePath).fileName());
    // The definition names the grid without its folder, so the search path has to be set before
    // this call. On null the state is freed and the type stays 0.
    state->Shift.reset(proj_create(state->Context.get(), definition.constData()));
    if (!state->Shift)
        return;
    FProj = std::move(state);
    FGridType = 2;
}

bool TGridShift::GetShift(double B, double L, double &dx, double &dy) const
{
    if (!std::isfinite(B) || !std::isfinite(L))
        return false;
    if (FGridType == 1) {
        // trunc rounds toward zero, so a point less than one cell below the lower edge still falls
        // in the first cell and is extrapolated: with Lmin 0 and sL 10, L = -5 gives -0.5, hence
        // column 0 and u = -0.5. L = Lmax gives Cols and is refused below.
        const double cf = std::trunc(Cols * (L - Lmin) / dL);
        const double rf = std::trunc(Rows * (B - Bmin) / dB);
        if (!(cf >= 0 && cf < Cols && rf >= 0 && rf < Rows))
            return false;
        const int c = int(cf), r = int(rf);
        const double t = (B - Bmin - r * sB) / sB;
        const double u = (L - Lmin - c * sL) / sL;
        const size_t stride = size_t(Cols) + 1;
        // Values lie row by row. With Cols 10 the stride is 11, and row 2, column 3 uses nodes 25,
        // 26, 36 and 37. The range check above keeps r + 1 and c + 1 within the extra node row and
        // column.
        const size_t i00 = size_t(r) * stride + size_t(c), i01 = i00 + 1, i10 = i00 + stride, i11 = i10 + 1;
        const auto mix = [&](const std::vector<double> &d) {
            return d[i00] * (1 - t) * (1 - u) + d[i01] * (1 - t) * u + d[i10] * t * (1 - u) + d[i11] * t * u;
        };
        dx = mix(FDataX);
        dy = mix(FDataY);
        return true;
    }
    if (FGridType == 2) {
        PJ_COORD c = proj_coord(B, L, 0, 0);
        // Clears an error left by an earlier point, so that proj_errno below speaks of this one.
        // The calls change the PJ although this method is const, so one object must not serve two
        // threads at once.
        proj_errno_reset(FProj->Shift.get());
        const PJ_COORD out = proj_trans(FProj->Shift.get(), PJ_FWD, c);
        if (proj_errno(FProj->Shift.get()) != 0 || !std::isfinite(out.xy.x) || !std::isfinite(out.xy.y)
            || out.xy.x == HUGE_VAL || out.xy.y == HUGE_VAL)
            return false;
        dx = out.xy.x - B;
        dy = out.xy.y - L;
        return true;
    }
    return false;
}

bool TGridShift::AddShift(double &x, double &y) const
{
    double dx = 0, dy = 0;
    if (!GetShift(x, y, dx, dy))
        return false;
    x += dx;
    y += dy;
    return true;
}

// Undoes AddShift only approximately, because the shift is read at the point given here: 100 with
// a shift of 2 goes to 102, and if the shift there is 2.01 it comes back as 99.99.
bool TGridShift::SubstractShift(double &x, double &y) const
{
    double dx = 0, dy = 0;
    if (!GetShift(x, y, dx, dy))
        return false;
    x -= dx;
    y -= dy;
    return true;
}
