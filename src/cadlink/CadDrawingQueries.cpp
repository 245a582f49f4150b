/*
 * Answers questions about the drawing open in the CAD program (its file name, extents, a sample
 * point, whether it is 3D) and opens another drawing in its place. The public functions branch on
 * CadPlatform and CadUseOle: automation where it is connected, otherwise a typed command or a
 * macro whose answer comes back through a temporary file, and the built-in editor's own objects
 * for cadRvxCad. Automation calls work on the shared CadApplication, CadDocument and
 * CadModelSpace, so a connection must be up before them and renewed once another drawing has
 * become active. Whoever opened the connection closes it: the result of ConnectCad is kept and
 * DisconnectCad is called only when it was true. Failures end in an empty, false or zero result
 * and mostly a log line, not in an exception from the automation calls.
 */
#include "CadDrawingQueries.h"

#include "CadCommandChannel.h"
#include "CadCommandState.h"
#include "CadCommandText.h"
#include "CadEntityGeometry.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadLinkEditor.h"
#include "CadLinkStartup.h"
#include "CadLinkWait.h"
#include "CadProductVersion.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "RvxUtils.h"
#include "WaitClock.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>
#include <vector>

// Starts at -1 and is put back to -1 by LoadCadDrawing whether or not the loading worked, so a
// mode remembered for one drawing is not carried into the next.
int UstnAngleMode = -1;

namespace {

// The answer files of the link's macros hold a few short lines; anything larger is not an answer.
constexpr qint64 QueryAnswerMaxBytes = 64 * 1024;

void QueryLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

// R14 counts as family here, which matters for opening drawings; the file name and the extents are
// answered for cadAcad and cadIcad only, so R14 gets an empty name and no extents.
bool QueryIsAcadFamily()
{
    return CadPlatform == cadAcadR14 || CadPlatform == cadAcad || CadPlatform == cadIcad;
}

// Numbers of answer lines from aFirst on, in order; false (logged with the file and line) when a
// line is missing or no number.
bool QueryAnswerNumbers(const char *aWhere, const QString &aPath, const QStringList &aLines, int aFirst,
                        std::initializer_list<double *> aValues)
{
    // Values are collected here first and copied to the targets only when every line has parsed,
    // so a half-written answer never leaves the caller with a mix of new and old numbers.
    std::vector<double> values;
    int line = aFirst;
    for (size_t i = 0; i < aValues.size(); ++i, ++line) {
        double value = 0;
        // The size test must come first, since at() may not be called past the end of the list.
        // Lines are counted from 0 here and from 1 in the log, hence the + 1 below.
        if (line >= aLines.size() || !CadAnswerNumber(aLines.at(line), value)) {
            QueryLog(aWhere, QStringLiteral("%1, line %2: no number").arg(aPath).arg(line + 1));
            return false;
        }
        values.push_back(value);
    }
    size_t i = 0;
    for (double *target : aValues)
        *target = values.at(i++);
    return true;
}

// The lower corner of an entity's bounding box: point objects (or arrays) as out-arguments
// first, plain variants after. A corner left at its huge initial value is no answer.
bool QueryEntityLowerCorner(const QVariant &aItem, double &aNorthing, double &aEasting)
{
    // The second attempt is reached only when the first one throws, because some automation
    // servers accept only one of the two kinds of out-argument. Once a call has gone through, its
    // answer is final.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            QVariantList corners = attempt == 0 ? QVariantList{MakeCadPointVariant(0, 0, 0), MakeCadPointVariant(0, 0, 0)}
                                                : QVariantList{QVariant(), QVariant()};
            OleCallOut(aItem, QStringLiteral("GetBoundingBox"), corners);
            double x = 0, y = 0, z = 0;
            ReadCadPointVariant(corners.value(0), x, y, z);
            // The call itself worked, so trying the other argument kind would bring nothing; false
            // sends the caller on to the entity's first point.
            if (y > 1e80)
                return false;
            // The drawing's y is the northing and its x the easting, so the two swap places on the
            // way out.
            aNorthing = y;
            aEasting = x;
            return true;
        } catch (...) {
        }
    }
    return false;
}

// A point of one of the entities of the later half of model space, northing first: the lower
// corner of its bounding box, else its first point; the first that is not (0, 0) is taken.
void QuerySampleEntityPoint(double &aNorthing, double &aEasting)
{
    try {
        // CadIcadItemBase is added to each index below, so it has to be determined before the
        // first Item call.
        DetectIcadItemIndexBase();
        const int count = OleGet(CadModelSpace, QStringLiteral("Count")).toInt();
        // With 10 entities the index runs from 4 to 9, which with an item base of 1 asks for items
        // 5 to 10; the earlier ones are not tried. With a single entity it starts at 0, and the
        // count test keeps an empty model space out of the loop.
        for (int index = (count - 1) / 2; count > 0 && index < count; ++index) {
            double northing = 0, easting = 0;
            try {
                const QVariant item = OleCall(CadModelSpace, QStringLiteral("Item"), {index + CadIcadItemBase});
                if (!QueryEntityLowerCorner(item, northing, easting)) {
                    std::shared_ptr<IPointList> points;
                    int kind = 0;
                    // A result above zero is what makes reading point 0 valid; otherwise both
                    // coordinates stay 0 and the loop moves to the next entity.
                    if (ReadCadEntityPoints(item, points, kind) > 0) {
                        northing = points->GetY(0);
                        easting = points->GetX(0);
                    }
                }
            } catch (...) {
                // One unreadable entity must not end the search; only a failure outside this inner
                // block, such as reading Count, gives up on the whole model space.
                continue;
            }
            if (northing != 0 || easting != 0) {
                aNorthing = northing;
                aEasting = easting;
                return;
            }
        }
    } catch (...) {
        QueryLog("GetDrawingSamplePoint", QStringLiteral("model space cannot be read"));
    }
}

// The extents of the editor's drawing: MinY, MinX, MaxY, MaxX; false for an empty drawing.
bool CadDrawingEditorExtents(double &aMinY, double &aMinX, double &aMaxY, double &aMaxX)
{
    const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
    if (!application)
        return false;
    const std::shared_ptr<ICadModelDocument> document = application->Get_ActiveDocument();
    const std::shared_ptr<ICadModelEntities> modelSpace = document ? document->Get_ModelSpace() : nullptr;
    TCadPoint3D low{}, high{};
    // The corners are copied out only after GetBoundingBox has reported success, so the caller's
    // values stay untouched when there is no document, no model space or no box.
    if (!modelSpace || !modelSpace->GetBoundingBox(low, high))
        return false;
    aMinY = low.Y;
    aMinX = low.X;
    aMaxY = high.Y;
    aMaxX = high.X;
    return true;
}

// MicroStation's design file name from a BASIC macro; empty when the macro did not answer.
QString UstnDrawingFileNameByMacro()
{
    const QString stem = CadAnswerFileStem(QStringLiteral("GetCadDrawingFileName"));
    if (stem.isEmpty())
        return QString();
    const QString answer = stem + QStringLiteral(".tmp");
    QString name;
    // The path becomes part of the macro's source, so it has to pass as a BASIC string first; a
    // refused path is logged and no macro runs.
    const TCadCommandText answerText = CadBasicString(answer);
    if (!answerText.Ok()) {
        QueryLog("GetCadDrawingFileName", answerText.Refusal);
    } else {
        // Should reading the name fail, the macro jumps to lab1 and writes an empty string, so the
        // file still gets a line and the result is an empty name. The jump to lab2 keeps a good
        // answer from being followed by that empty line.
        UstnQueryMacroLines = QStringList{QStringLiteral("Sub main"),
                                          QStringLiteral("Open ") + answerText.Text + QStringLiteral(" For Output As #1"),
                                          QStringLiteral("On Error Goto lab1"),
                                          QStringLiteral("Write #1,MbeDgnInfo.dgnFileName"),
                                          QStringLiteral("Goto lab2"),
                                          QStringLiteral("lab1:"),
                                          QStringLiteral("Write #1,\"\""),
                                          QStringLiteral("lab2:"),
                                          QStringLiteral("Close #1"),
                                          QStringLiteral("End Sub")};
        // Both tests are needed: a run reported as good may still have left no file, and a file
        // counts only after a good run.
        if (RunUstnBasicMacroWithInfo(UstnQueryMacroLines) > 0 && QFileInfo::exists(answer)) {
            // Write # puts the name between double quotes.
            name = ReadCadAnswerLines(answer, QueryAnswerMaxBytes).value(0);
            name.remove(QLatin1Char('"'));
        }
    }
    // Reached after a refused path and a failed run as well, so neither the answer file nor one
    // under the bare stem is left in the temporary folder.
    RemoveCadAnswerFile(answer, QStringLiteral("GetCadDrawingFileName"));
    RemoveCadAnswerFile(stem, QStringLiteral("GetCadDrawingFileName"));
    return name;
}

// The view of the drawing before another one is opened: its centre (as the CAD program gave it)
// and its size.
struct TQueryView {
    QVariant Centre;
    // Zero means that no view was remembered; OpenCadDrawing restores only a size above zero.
    double Size = 0;
};

// Puts the view back with a window around the remembered centre: a fifth of the size wide and
// the size high. An array centre gives array corners; a point object gives corners made by the
// application's Library; when neither can be read, nothing is restored.
void RestoreCadView(const TQueryView &aView)
{
    const double s = aView.Size;
    double cx = 0, cy = 0, cz = 0;
    QVariant p1, p2;
    const QVariantList array = aView.Centre.toList();
    // toList() gives an empty list for anything that is not a list, so a point object fails this
    // test and goes to the branch that reads its x, y and z properties.
    bool ok = aView.Centre.typeId() == QMetaType::QVariantList && array.size() >= 3;
    for (int i = 0; ok && i < 3; ++i) {
        bool number = false;
        const double value = array.at(i).toDouble(&number);
        // The first element that is no number ends the loop and drops the array route; the values
        // read so far are then overwritten or the restoring is abandoned.
        ok = number;
        (i == 0 ? cx : i == 1 ? cy : cz) = value;
    }
    if (ok) {
        // For a centre of (100, 200) and a size of 50 the corners are (95, 175) and (105, 225).
        // The window is kept narrow so that its height, not its width, sets the zoom in a view of
        // ordinary proportions, which brings back the old view height.
        p1 = QVariantList{cx - s / 10, cy - s / 2, cz};
        p2 = QVariantList{cx + s / 10, cy + s / 2, cz};
    } else {
        try {
            cx = OleGet(aView.Centre, QStringLiteral("x")).toDouble();
            cy = OleGet(aView.Centre, QStringLiteral("y")).toDouble();
            cz = OleGet(aView.Centre, QStringLiteral("z")).toDouble();
            const QVariant library = OleGet(CadApplication, QStringLiteral("Library"));
            p1 = OleCall(library, QStringLiteral("CreatePoint"), {cx - s / 10, cy - s / 2, cz});
            p2 = OleCall(library, QStringLiteral("CreatePoint"), {cx + s / 10, cy + s / 2, cz});
        } catch (...) {
            QueryLog("OpenCadDrawing", QStringLiteral("the view's centre cannot be read: the view is not restored"));
            return;
        }
    }
    try {
        OleCall(CadApplication, QStringLiteral("ZoomWindow"), {p1, p2});
    } catch (...) {
        // When ZoomWindow is refused, the same window is typed as a command. Only x and y are
        // carried over, rounded to 4 decimals; z is typed as 0 for both corners.
        SendCadCommand(CadCommandPrefix + QStringLiteral("_Zoom _w ") + FloatToStrRounded(cx - s / 10, 4) +
                       QLatin1Char(',') + FloatToStrRounded(cy - s / 2, 4) + QStringLiteral(",0 ") +
                       FloatToStrRounded(cx + s / 10, 4) + QLatin1Char(',') + FloatToStrRounded(cy + s / 2, 4) +
                       QStringLiteral(",0 \r\r"));
    }
}

// A value an automation road gives for a point: an array of numbers or a point object.
bool QueryIsPointValue(const QVariant &aValue)
{
    // Two numbers are enough for an array, as the extents need only x and y. For an object only
    // its being one is checked, not that it has coordinates.
    return (aValue.typeId() == QMetaType::QVariantList && aValue.toList().size() >= 2) || VarIsOleObject(aValue);
}

// Extents on the AutoCAD family over automation: EXTMIN/EXTMAX, else the model space's boxes.
bool AcadExtentsByAutomation(double &aMinY, double &aMinX, double &aMaxY, double &aMaxX)
{
    double minX = 0, minY = 0, maxX = 0, maxY = 0, z = 0;
    try {
        const QVariant low = OleCall(CadDocument, QStringLiteral("GetVariable"), {QStringLiteral("EXTMIN")});
        const QVariant high = OleCall(CadDocument, QStringLiteral("GetVariable"), {QStringLiteral("EXTMAX")});
        // Throwing here leads into the catch below, so values that are no points take the same way
        // to the model space walk as a failed GetVariable call.
        if (!QueryIsPointValue(low) || !QueryIsPointValue(high))
            throw EOleError(QStringLiteral("EXTMIN/EXTMAX are no points"));
        ReadCadPointVariant(low, minX, minY, z);
        ReadCadPointVariant(high, maxX, maxY, z);
        // An empty drawing has its extents inverted (1e20 .. -1e20).
        if (maxY < minY || maxX < minX)
            return false;
        aMinY = minY;
        aMinX = minX;
        aMaxY = maxY;
        aMaxX = maxX;
        return true;
    } catch (...) {
        QueryLog("GetDrawingExtents", QStringLiteral("EXTMIN/EXTMAX cannot be read: walking the model space"));
    }

    int count = 0;
    QVariant modelSpace;
    try {
        modelSpace = OleGet(OleGet(CadApplication, QStringLiteral("ActiveDocument")), QStringLiteral("ModelSpace"));
        count = OleGet(modelSpace, QStringLiteral("Count")).toInt();
    } catch (...) {
        QueryLog("GetDrawingExtents", QStringLiteral("the model space cannot be read"));
        return false;
    }
    if (count <= 0)
        return false;
    DetectIcadItemIndexBase();
    bool any = false;
    // Covers count items from whichever base applies: for 3 entities, 0 to 2 with base 0 and 1 to
    // 3 with base 1.
    for (int i = CadIcadItemBase; i <= count - 1 + CadIcadItemBase; ++i) {
        try {
            const QVariant item = OleCall(modelSpace, QStringLiteral("Item"), {i});
            QVariantList args{QVariant(), QVariant()};
            OleCallOut(item, QStringLiteral("GetBoundingBox"), args);
            double lowX = 0, lowY = 0, highX = 0, highY = 0;
            ReadCadPointVariant(args.value(0), lowX, lowY, z);
            ReadCadPointVariant(args.value(1), highX, highY, z);
            // The first readable box sets the limits instead of being compared with them. Starting
            // from zero would pull the origin into a drawing that lies far from it, and the failed
            // attempt above may have left values behind. Boxes of 500 to 600 and then 450 to 550
            // give 450 to 600.
            if (!any) {
                minX = lowX;
                minY = lowY;
                maxX = highX;
                maxY = highY;
                any = true;
            } else {
                minX = std::min(minX, lowX);
                minY = std::min(minY, lowY);
                maxX = std::max(maxX, highX);
                maxY = std::max(maxY, highY);
            }
        } catch (...) {
            // An entity without a box (a ray, an empty block reference) does not count.
        }
    }
    // No readable box at all is treated like an empty drawing, and the caller's values are not
    // touched.
    if (!any || maxY < minY || maxX < minX)
        return false;
    aMinY = minY;
    aMinX = minX;
    aMaxY = maxY;
    aMaxX = maxX;
    return true;
}

// Extents from the VBA project loaded into the CAD program: it writes "Corvane_out.tmp" (a count,
// then MinY, MinX, MaxY, MaxX, one a line) and then "Corvane_end.tmp".
bool AcadExtentsByVba(double &aMinY, double &aMinX, double &aMaxY, double &aMaxX)
{
    QString folder;
    try {
        folder = GetTempDir();
    } catch (...) {
        QueryLog("GetDrawingExtents", QStringLiteral("no temporary folder"));
        return false;
    }
    const QString out = folder + QStringLiteral("Corvane_out.tmp");
    const QString end = folder + QStringLiteral("Corvane_end.tmp");
    // Both names are fixed, so files left from an earlier run must go before the macro starts; an
    // old end file would finish the wait at once and old numbers would be taken as the answer.
    RemoveCadAnswerFile(out, QStringLiteral("GetDrawingExtents"));
    RemoveCadAnswerFile(end, QStringLiteral("GetDrawingExtents"));
    RunCadVbaMacro(QStringLiteral("ThisDrawing.GetDrawingBoundingBox"));
    QString info = TranslateUserMsg(QStringLiteral("msg30a"), QStringLiteral("Komunikacja z %s..."));
    QString info2 = TranslateUserMsg(QStringLiteral("msg30b"), QStringLiteral("Program %s nie odpowiedział."));
    info.replace(QStringLiteral("%s"), CadProgramName);
    info2.replace(QStringLiteral("%s"), CadProgramName);
    // The wait is for the end file, not the one with the numbers: it is written last, so its
    // presence means that the numbers are complete.
    WaitForFile(end, wfsExists, info, wfoPollThenWindow, 10, info2);
    RemoveCadAnswerFile(end, QStringLiteral("GetDrawingExtents"));
    if (!QFileInfo::exists(out))
        return false;
    bool result = false;
    const QStringList lines = ReadCadAnswerLines(out, QueryAnswerMaxBytes);
    bool ok = false;
    const int count = lines.value(0).trimmed().toInt(&ok);
    // A count of zero is a proper answer for an empty drawing and gives false without a log line;
    // only a first line that is no number is logged. The numbers follow from the second line on,
    // hence the start index of 1 below.
    if (ok && count > 0) {
        double minY = 0, minX = 0, maxY = 0, maxX = 0;
        if (QueryAnswerNumbers("GetDrawingExtents", out, lines, 1, {&minY, &minX, &maxY, &maxX})) {
            aMinY = minY;
            aMinX = minX;
            aMaxY = maxY;
            aMaxX = maxX;
            result = true;
        }
    } else if (!ok) {
        QueryLog("GetDrawingExtents", out + QStringLiteral(", line 1: no count"));
    }
    RemoveCadAnswerFile(out, QStringLiteral("GetDrawingExtents"));
    return result;
}

// Extents from MicroStation's BASIC macro, which walks every element's points. It swaps x and y,
// so that its "xmin" is the smallest northing; a drawing without elements gives no file.
bool UstnExtentsByMacro(double &aMinY, double &aMinX, double &aMaxY, double &aMaxX)
{
    const QString stem = CadAnswerFileStem(QStringLiteral("GetDrawingExtents"));
    if (stem.isEmpty())
        return false;
    const QString answer = stem + QStringLiteral(".tmp");
    bool result = false;
    const TCadCommandText answerText = CadBasicString(answer);
    if (!answerText.Ok()) {
        QueryLog("GetDrawingExtents", answerText.Refusal);
    } else {
        UstnMacroLines = QStringList{
            QStringLiteral("Sub main"),
            QStringLiteral("Dim elmok as Integer"),
            QStringLiteral("Dim xmin as double"),
            QStringLiteral("Dim xmax as double"),
            QStringLiteral("Dim ymin as double"),
            QStringLiteral("Dim ymax as double"),
            QStringLiteral("Dim x as double"),
            QStringLiteral("Dim y as double"),
            QStringLiteral("Dim element as New MbeElement"),
            QStringLiteral("dim points() as MbePoint"),
            QStringLiteral("dim iPoint as Integer"),
            QStringLiteral("Dim filePos as Long"),
            QStringLiteral("elmok=0"),
            QStringLiteral("   filePos = element.fromFile(0)"),
            QStringLiteral("   Do While filePos >= 0"),
            QStringLiteral("   If element.getPoints (points) = MBE_Success Then"),
            QStringLiteral("        For iPoint=LBound(points) To UBound(points)"),
            QStringLiteral("        x = points(iPoint).y"),
            QStringLiteral("        y = points(iPoint).x"),
            QStringLiteral("        if elmok = 0 Then"),
            QStringLiteral("           xmin = x"),
            QStringLiteral("           xmax = x"),
            QStringLiteral("           ymin = y"),
            QStringLiteral("           ymax = y"),
            QStringLiteral("           elmok=1"),
            QStringLiteral("        End If"),
            QStringLiteral("        if x<xmin then"),
            QStringLiteral("           xmin = x"),
            QStringLiteral("        End If"),
            QStringLiteral("        if x>xmax then"),
            QStringLiteral("           xmax = x"),
            QStringLiteral("        End If"),
            QStringLiteral("        if y<ymin then"),
            QStringLiteral("           ymin = y"),
            QStringLiteral("        End If"),
            QStringLiteral("        if y>ymax then"),
            QStringLiteral("           ymax = y"),
            QStringLiteral("        End If"),
            QStringLiteral("        Next iPoint"),
            QStringLiteral("   End If"),
            QStringLiteral("   filePos = element.fromFile (filePos + element.fileSize)"),
            QStringLiteral("   Loop"),
            QStringLiteral("   If elmok=1 Then"),
            QStringLiteral("      Open ") + answerText.Text + QStringLiteral(" For Output As #1"),
            QStringLiteral("      print #1, xmin"),
            QStringLiteral("      print #1, ymin"),
            QStringLiteral("      print #1, xmax"),
            QStringLiteral("      print #1, ymax"),
            QStringLiteral("      Close #1"),
            QStringLiteral("   End If"),
            QStringLiteral("end sub")};
        RunCollectedUstnMacro();
        // The run hands back no result here, so a file with content is the only sign that the
        // macro found points and got to the end.
        if (QFileInfo(answer).isFile() && QFileInfo(answer).size() > 0) {
            const QStringList lines = ReadCadAnswerLines(answer, QueryAnswerMaxBytes);
            double minY = 0, minX = 0, maxY = 0, maxX = 0;
            // Unlike the VBA answer this file has no count in front, so the numbers begin with the
            // first line. Their order must match the print statements of the macro.
            if (QueryAnswerNumbers("GetDrawingExtents", answer, lines, 0, {&minY, &minX, &maxY, &maxX})) {
                aMinY = minY;
                aMinX = minX;
                aMaxY = maxY;
                aMaxX = maxX;
                result = true;
            }
        }
    }
    RemoveCadAnswerFile(answer, QStringLiteral("GetDrawingExtents"));
    RemoveCadAnswerFile(stem, QStringLiteral("GetDrawingExtents"));
    return result;
}

// x and y of a MicroStation Point3d; false when either is missing.
bool UstnPoint3d(const QVariant &aPoint, double &aX, double &aY)
{
    double z = 0;
    // The extents are flat, so z is read only because the shared reader asks for it, and is
    // dropped.
    return ReadUstnPoint3d(aPoint, aX, aY, z);
}

} // namespace

// Gives the full name the CAD program reports for its active drawing, or an empty string when the
// platform is not handled or the query fails. On the AutoCAD family there is no way round
// automation: without CadUseOle the name stays empty.
QString GetCadDrawingFileName()
{
    EnsureCadPlatform();
    QString fileName;
    if (CadPlatform == cadRvxCad) {
        if (const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor()) {
            try {
                fileName = editor->EditorDrawingFileName();
            } catch (...) {
                fileName.clear();
            }
        }
        return fileName;
    }
    const bool ustn = CadPlatform == cadUstn7 || CadPlatform == cadUstn;
    if (!ustn && CadPlatform != cadAcad && CadPlatform != cadIcad)
        return fileName;
    // True means that this call opened the connection and must close it; a connection the caller
    // already held has to survive, since the caller goes on using it.
    const bool opened = ConnectCad();
    // The macro serves cadUstn7 in every case and cadUstn when automation is not in use; only
    // cadUstn with automation can be asked through ActiveDesignFile.
    if (ustn && !(CadPlatform == cadUstn && CadUseOle)) {
        fileName = UstnDrawingFileNameByMacro();
    } else if (CadUseOle) {
        try {
            if (ustn)
                fileName = OleGet(OleGet(CadApplication, QStringLiteral("ActiveDesignFile")), QStringLiteral("FullName"))
                               .toString();
            else
                fileName = OleGet(CadDocument, QStringLiteral("FullName")).toString();
        } catch (...) {
            fileName.clear();
        }
    }
    if (opened)
        DisconnectCad();
    return fileName;
}

// On MicroStation one key-in switches files and its send result is returned. On the AutoCAD family
// the current drawing is saved and closed, the new one loaded and the old view put back, so the
// order of steps matters. Other platforms get the result of LoadCadDrawing, which is -100 for
// them.
int OpenCadDrawing(const QString &FileName)
{
    EnsureCadPlatform();
    if (CadPlatform == cadUstn7 || CadPlatform == cadUstn) {
        // The name becomes part of a key-in, so one that cannot be typed is turned down with 0
        // before any connection is made.
        if (!CadTypedFileName("OpenCadDrawing", FileName))
            return 0;
        const bool opened = ConnectCad();
        const int result = SendCadCommand((CadUstnRedline ? QStringLiteral("rd=") : QStringLiteral("xd=")) + FileName);
        if (opened)
            DisconnectCad();
        else if (CadUseOle)
            ConnectCadOle(); // the active design file has changed
        return result;
    }
    if (!QueryIsAcadFamily())
        return LoadCadDrawing(FileName);

    // A name that cannot be typed is refused before the current drawing is closed.
    if (!CadUseOle && !CadTypedFileName("OpenCadDrawing", FileName))
        return 0;
    const bool opened = ConnectCad();
    TQueryView view;
    // The view has to be read before the close command, while CadDocument still stands for the old
    // drawing. Without automation the size stays 0 and no view is restored later.
    if (CadUseOle) {
        try {
            view.Centre = OleCall(CadDocument, QStringLiteral("GetVariable"), {QStringLiteral("VIEWCTR")});
            view.Size = OleCall(CadDocument, QStringLiteral("GetVariable"), {QStringLiteral("VIEWSIZE")}).toDouble();
        } catch (...) {
            // A centre without a size is of no use, so any failure resets the size and thereby
            // switches the restoring off.
            view.Size = 0;
        }
    }
    // "_qsave" of a drawing never saved would stop at a file dialog.
    if (!CadUseOle || QFileInfo(GetCadDrawingFileName()).isFile())
        SendCadCommand(QStringLiteral("(command \"_qsave\")\r(command \"_CLOSE\")\r"));
    if (CadPlatform == cadIcad)
        WaitClock().Sleep(2000); // IntelliCAD closes the drawing after the command has returned
    const int result = LoadCadDrawing(FileName);
    // A connection that was already up outlives this call, so it is renewed for the drawing now
    // active. This comes before the view is restored, which works through CadApplication.
    if (!opened && CadUseOle)
        ConnectCadOle();
    if (view.Size > 0)
        RestoreCadView(view);
    if (opened)
        DisconnectCad();
    return result;
}

// Returns 1 when automation opened the file, 0 when it failed, and -100 outside the AutoCAD
// family. The typed way returns 0 even after the command was sent, because nothing reports back
// whether the drawing opened; callers must not read 0 there as proof of failure.
int LoadCadDrawing(const QString &FileName)
{
    EnsureCadPlatform();
    int result = -100;
    if (QueryIsAcadFamily()) {
        if (CadUseOle) {
            const bool opened = ConnectCad();
            try {
                OleCall(OleGet(CadApplication, QStringLiteral("Documents")), QStringLiteral("Open"), {FileName});
                result = 1;
            } catch (...) {
                QueryLog("LoadCadDrawing", QStringLiteral("Documents.Open failed: ") + FileName);
                result = 0;
            }
            if (opened)
                DisconnectCad();
            else
                ConnectCadOle(); // another document is active now
        } else {
            result = 0;
            // A space ends an entry on the command line, so a name such as C:\My plans\a.dwg is
            // put between double quotes; a name without spaces goes as it is.
            if (CadTypedFileName("LoadCadDrawing", FileName))
                SendCadCommand(CadCommandPrefix + QStringLiteral("_FILEOPEN ") +
                               (FileName.contains(QLatin1Char(' ')) ? QLatin1Char('"') + FileName + QLatin1Char('"')
                                                                    : FileName) +
                               QLatin1Char('\r'));
        }
    }
    UstnAngleMode = -1;
    return result;
}

// Answers true unless cadUstn, asked over automation, says otherwise: other platforms and a failed
// query count as 3D.
bool IsCadDrawing3D()
{
    const bool opened = ConnectCad();
    bool result = true;
    if (CadPlatform == cadUstn && CadUseOle) {
        try {
            result = OleGet(OleGet(CadApplication, QStringLiteral("ActiveModelReference")), QStringLiteral("Is3D"))
                         .toBool();
        } catch (...) {
            result = true;
        }
    }
    if (opened)
        DisconnectCad();
    return result;
}

// Picks the source by platform and connection. Y is the northing and X the easting, in drawing
// coordinates. When the result is false the four values keep what the caller put in, so they may
// be used only after true.
bool GetDrawingExtents(double &MinY, double &MinX, double &MaxY, double &MaxX)
{
    EnsureCadPlatform();
    switch (CadPlatform) {
    case cadRvxCad:
        return CadDrawingEditorExtents(MinY, MinX, MaxY, MaxX);
    case cadUstn7:
    case cadUstn: {
        if (!(CadPlatform == cadUstn && CadUseOle))
            return UstnExtentsByMacro(MinY, MinX, MaxY, MaxX);
        const bool opened = ConnectCad();
        bool result = false;
        try {
            const QVariantMap range =
                OleCall(OleGet(CadApplication, QStringLiteral("ActiveModelReference")), QStringLiteral("Range"), {false})
                    .toMap();
            double lowX = 0, lowY = 0, highX = 0, highY = 0;
            // Both corners must be readable before anything is assigned; a range with just one of
            // them is logged and counts as no extents.
            if (UstnPoint3d(range.value(QStringLiteral("Low")), lowX, lowY) &&
                UstnPoint3d(range.value(QStringLiteral("High")), highX, highY)) {
                MinY = lowY;
                MinX = lowX;
                MaxY = highY;
                MaxX = highX;
                result = true;
            } else {
                QueryLog("GetDrawingExtents", QStringLiteral("the model's range holds no Low and High points"));
            }
        } catch (...) {
            result = false;
        }
        if (opened)
            DisconnectCad();
        return result;
    }
    case cadAcad:
    case cadIcad: {
        // Without automation the only source left is the VBA project, and without that one either
        // the answer is false.
        if (!CadUseOle)
            return CadUseVba && AcadExtentsByVba(MinY, MinX, MaxY, MaxX);
        const bool opened = ConnectCad();
        const bool result = AcadExtentsByAutomation(MinY, MinX, MaxY, MaxX);
        if (opened)
            DisconnectCad();
        return result;
    }
    case cadDesignCad: {
        const bool opened = ConnectCad();
        bool result = false;
        try {
            // The number of arguments has to fit the form of the call: four for x and y of both
            // corners, six when each corner also has a z.
            QVariantList args(CadDcadNoBoundingBox ? 4 : 6);
            OleCallOut(CadDocument, QStringLiteral("DrawingBoundingBox"), args);
            // Index of the upper corner's x: 2 in the list minX, minY, maxX, maxY, and 3 when the
            // lower corner's z comes in between. The y follows directly after it in both forms.
            const int high = CadDcadNoBoundingBox ? 2 : 3;
            MinX = args.value(0).toDouble();
            MinY = args.value(1).toDouble();
            MaxX = args.value(high).toDouble();
            MaxY = args.value(high + 1).toDouble();
            result = true;
        } catch (...) {
            result = false;
        }
        if (opened)
            DisconnectCad();
        return result;
    }
    default:
        return false;
    }
}

// Finds a point that shows where the drawing lies. The pair (0, 0) stands for "no point", so both
// values are cleared first and the result is true as soon as one of them differs from zero.
bool GetDrawingSamplePoint(double &Northing, double &Easting)
{
    EnsureCadPlatform();
    if (CadPlatform == cadNone)
        return false;
    const bool opened = ConnectCad();
    Northing = 0;
    Easting = 0;
    double minY = 0, minX = 0, maxY = 0, maxX = 0;
    // With automation the entities alone decide; when none of them gives a point, the extents are
    // not consulted. The other platforms, and the family without automation, go through
    // GetDrawingExtents.
    if (QueryIsAcadFamily() && CadPlatform != cadAcadR14 && CadUseOle) {
        // A real entity answers: extents can take in far-off stray entities or stale values.
        QuerySampleEntityPoint(Northing, Easting);
    } else if (GetDrawingExtents(minY, minX, maxY, maxX)) {
        // An upper corner of exactly (0, 0) is not averaged: with a lower corner of (-500, -300)
        // that corner itself is the answer. Otherwise the middle is taken, so northings from 200
        // to 400 give 300.
        if (maxY == 0 && maxX == 0) {
            Northing = minY;
            Easting = minX;
        } else {
            Northing = (minY + maxY) / 2;
            Easting = (minX + maxX) / 2;
        }
    }
    if (opened)
        DisconnectCad();
    return Northing != 0 || Easting != 0;
}

// Leaves a usable object in Criteria or an empty variant; failures are logged and not thrown, so
// the caller has to test Criteria before scanning with it.
void CreateUstnScanCriteria(const QVariant &aApplication, QVariant &Criteria)
{
    const QString progId = QStringLiteral("MicroStationDGN.ElementScanCriteria");
    try {
        // Made inside MicroStation, the scan does not cross the process boundary per element.
        Criteria = OleCall(aApplication, QStringLiteral("CreateObjectInMicroStation"), {progId});
        return;
    } catch (...) {
        QueryLog("CreateUstnScanCriteria", QStringLiteral("CreateObjectInMicroStation failed; made here"));
    }
    try {
        // An object created here still works for scanning, only with calls that cross between the
        // processes.
        Criteria = OleVariant(CreateOleObject(progId));
    } catch (...) {
        QueryLog("CreateUstnScanCriteria", QStringLiteral("no scan criteria object"));
        Criteria.clear();
    }
}
