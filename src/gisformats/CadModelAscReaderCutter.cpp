// The grid cut-out: the rectangle of grid points of every cell that touches an area, streamed
// from the source into a new grid file written beside the target and renamed over it.
#include "CadModelAscReader.h"

#include "CadModelAscReader_p.h"
#include "CadModelProjectionsTools.h"
#include "Lang.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

// Positions within this fraction of a cell of a grid line count as on it, so that an area drawn
// exactly along a grid line is not widened or narrowed by rounding.
constexpr double kAscCutterSnap = 1e-9;

/// Grid points, from 0 at the left and at the top.
struct TAscCutterWindow {
    int FirstCol = 0, LastCol = -1, FirstRow = 0, LastRow = -1;
    bool IsEmpty() const { return LastCol < FirstCol || LastRow < FirstRow; }
};

/// The points of the cells that touch the area (closed rectangles, border contact included).
TAscCutterWindow AscCutterWindowOf(const TAscReader &aReader, const TCadRect3D &aArea)
{
    const double left = std::min(aArea.Left, aArea.Right);
    const double right = std::max(aArea.Left, aArea.Right);
    const double bottom = std::min(aArea.Top, aArea.Bottom);
    const double top = std::max(aArea.Top, aArea.Bottom);
    const double cs = aReader.cellsize();
    const double x0 = aReader.xllcenter();
    const double y0 = aReader.yllcenter() + (aReader.nrows() - 1) * cs;
    // Cell k spans the points k and k + 1: x0 + k cs .. x0 + (k + 1) cs, and it touches the
    // area when it starts at or before its right edge and ends at or after its left edge.
    // Cell rows count from the top in the same way.
    const double firstCell = std::ceil((left - x0) / cs - kAscCutterSnap) - 1;
    const double lastCell = std::floor((right - x0) / cs + kAscCutterSnap);
    const double firstCellRow = std::ceil((y0 - top) / cs - kAscCutterSnap) - 1;
    const double lastCellRow = std::floor((y0 - bottom) / cs + kAscCutterSnap);
    TAscCutterWindow window;
    const double maxCell = aReader.ncols() - 2;
    const double maxCellRow = aReader.nrows() - 2;
    if (!std::isfinite(firstCell + lastCell + firstCellRow + lastCellRow) || maxCell < 0 || maxCellRow < 0 ||
        firstCell > maxCell || lastCell < 0 || firstCellRow > maxCellRow || lastCellRow < 0)
        return window;
    window.FirstCol = int(std::max(0.0, firstCell));
    window.LastCol = int(std::min(maxCell, lastCell)) + 1;
    window.FirstRow = int(std::max(0.0, firstCellRow));
    window.LastRow = int(std::min(maxCellRow, lastCellRow)) + 1;
    return window;
}

/// Streams the points inside the window into the output and notes whether a complete cell lies
/// in it; stops once the window's last row has been read.
class TAscFileCutterReader final : public TAscReader
{
public:
    TAscFileCutterReader(const QString &aPath, std::shared_ptr<ICancelable> aCancelable)
        : TAscReader(aPath, std::move(aCancelable))
    {
    }

    TAscCutterWindow Window;
    QSaveFile *Output = nullptr;
    bool CellTaken = false;

    bool ReadFile() override
    {
        fLine.reserve(std::min<size_t>(size_t(Window.LastCol - Window.FirstCol + 1) * 12, 1 << 20));
        return TAscReader::ReadFile();
    }

protected:
    bool ReadNextValue() override
    {
        if (!TAscReader::ReadNextValue() || irow > Window.LastRow)
            return false;
        if (irow < Window.FirstRow || icol < Window.FirstCol || icol > Window.LastCol)
            return true;
        // The value as the source writes it: nothing is lost to a conversion.
        const std::string_view text = CurrentValueText();
        if (!fLine.empty())
            fLine.push_back(' ');
        fLine.append(text);
        if (icol == Window.LastCol) {
            fLine.append("\r\n");
            Write(fLine);
            fLine.clear();
        }
        return true;
    }

    void DoReadTail(const TTailPoints &aPoints) override
    {
        TAscReader::DoReadTail(aPoints);
        // The cell closed by the current point lies up and left of it.
        const int row = irow - 1;
        const int col = icol - 1;
        if (row >= Window.FirstRow && row < Window.LastRow && col >= Window.FirstCol && col < Window.LastCol)
            CellTaken = true;
    }

public:
    void Write(const std::string &aText)
    {
        if (Output->write(aText.data(), qint64(aText.size())) != qint64(aText.size()))
            throw EAscReaderError(TranslateUserMsg(QStringLiteral("msgAscCannotWrite"),
                                                   QStringLiteral("Nie można zapisać pliku \"%1\": %2"))
                                      .arg(QDir::toNativeSeparators(Output->fileName()), Output->errorString()));
    }

private:
    std::string fLine;
};

} // namespace

void TAscFileCutter::Cutout(const QString &aSourceFilePath, const QString &aDestFilePath,
                            const TGetAreaProc &aAreaProc, const std::shared_ptr<ICancelable> &aCancelable)
{
    TAscFileCutterReader reader(aSourceFilePath, aCancelable);
    if (!reader.ReadFileProperties())
        throw EAscReaderError(reader.LastError());
    const QString system = GetProjectionNameByPoint(TCadPoint3D{reader.xllcenter(), reader.yllcenter(), 0});
    reader.Window = AscCutterWindowOf(reader, aAreaProc(system));

    const auto removeOld = [&] {
        if (QFile::exists(aDestFilePath) && !QFile::remove(aDestFilePath))
            throw EAscReaderError(TranslateUserMsg(QStringLiteral("msgAscCannotDelete"),
                                                   QStringLiteral("Nie można usunąć pliku \"%1\""))
                                      .arg(QDir::toNativeSeparators(aDestFilePath)));
    };
    if (reader.Window.IsEmpty()) {
        removeOld();
        return;
    }

    QSaveFile output(aDestFilePath);
    if (!output.open(QIODevice::WriteOnly))
        throw EAscReaderError(TranslateUserMsg(QStringLiteral("msgAscCannotWrite"),
                                               QStringLiteral("Nie można zapisać pliku \"%1\": %2"))
                                  .arg(QDir::toNativeSeparators(aDestFilePath), output.errorString()));
    reader.Output = &output;
    const TAscCutterWindow &w = reader.Window;
    const double cs = reader.cellsize();
    // The window's lower-left point in the source's own registration.
    const double xll = reader.xllHeaderValue() + w.FirstCol * cs;
    const double yll = reader.yllHeaderValue() + (reader.nrows() - 1 - w.LastRow) * cs;
    QString header = QStringLiteral("ncols %1\r\nnrows %2\r\n").arg(w.LastCol - w.FirstCol + 1).arg(w.LastRow - w.FirstRow + 1);
    header += (reader.XCornerRegistered() ? QStringLiteral("xllcorner ") : QStringLiteral("xllcenter ")) +
              AscDoubleText(xll) + QStringLiteral("\r\n");
    header += (reader.YCornerRegistered() ? QStringLiteral("yllcorner ") : QStringLiteral("yllcenter ")) +
              AscDoubleText(yll) + QStringLiteral("\r\n");
    header += QStringLiteral("cellsize ") + AscDoubleText(cs) + QStringLiteral("\r\n");
    if (reader.HasNoData())
        header += QStringLiteral("nodata_value ") + AscDoubleText(reader.nodata_value()) + QStringLiteral("\r\n");
    reader.Write(header.toStdString());

    reader.ReadFile();
    if (reader.Canceled()) {
        output.cancelWriting();
        return;
    }
    if (!reader.CellTaken) {
        output.cancelWriting();
        removeOld();
        return;
    }
    if (!output.commit())
        throw EAscReaderError(TranslateUserMsg(QStringLiteral("msgAscCannotWrite"),
                                               QStringLiteral("Nie można zapisać pliku \"%1\": %2"))
                                  .arg(QDir::toNativeSeparators(aDestFilePath), output.errorString()));
}
