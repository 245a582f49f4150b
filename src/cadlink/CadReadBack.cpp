/*
 * Reads entities or whole drawings from the connected CAD program into model objects. Mostly the
 * CAD side writes a dump to a temporary file, by LISP program, BASIC macro, in-process library or
 * dump writer, which is then parsed and deleted; the built-in editor's entities are copied
 * directly. ReadCadEntitiesCore connects, picks the road by platform and removes the files, and
 * the short entry points call it with fixed modes. ReadCadDrawingDocument builds documents on top
 * of that, or from a DXF export while a run-wide flag allows it. Platform, command prefix, last
 * pick and macro lines are shared globals.
 */
#include "CadReadBack.h"

#include "AnsiCodePage.h"
#include "CadAttributeStore.h"
#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "CadDrawingQueries.h"
#include "CadEntityObjects.h"
#include "CadEntityXdata.h"
#include "CadLinkEditor.h"
#include "CadLinkSettings.h"
#include "CadLinkWait.h"
#include "CadModelDxfReader.h"
#include "CadModelImplDocument.h"
#include "CadModelTools.h"
#include "CadModelToolsEx.h"
#include "CadModelUstnDumpReader.h"
#include "CadShapeInput.h"
#include "Corvane.h"
#include "CorvaneInprocCalls.h"
#include "DebugLog.h"
#include "Lang.h"
#include "LispDumpReader.h"
#include "RvxUtils.h"
#include "UstnDumpWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>
#include <functional>
#include <limits>
#include <vector>

namespace {

// The application id under which the system keeps its attribute strings.
const QString ReadBackAppId = QStringLiteral("ARVEX");
// The in-process library's dump export.
const QString ReadBackDumpExport = QStringLiteral("cvnDumpProc");
// How long the link waits for the file of "_dxfout" before it gives the export road up (s).
constexpr int ReadBackDxfOutWaitSeconds = 15;

// Whether documents are read through the CAD program's DXF export; off for the rest of the run
// once an export has produced no file.
bool ReadThroughDxfExport = true;

void ReadBackLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

QString ReadBackErrorText(const std::exception &aError)
{
    return QString::fromLocal8Bit(aError.what());
}

bool ReadBackIsAcadLike(int aPlatform)
{
    return aPlatform == cadAcadR14 || aPlatform == cadAcad || aPlatform == cadIcad;
}

bool ReadBackIsUstn(int aPlatform)
{
    return aPlatform == cadUstn7 || aPlatform == cadUstn;
}

// A null collection counts as empty, so callers can test the outcome of a read without a separate
// null check.
int ReadBackCount(const std::shared_ptr<ICadModelEntities> &aEntities)
{
    return aEntities ? aEntities->Get_Count() : 0;
}

// Empties CadCommandPrefix for its life: the cancel sequence would drop the implied selection.
class TReadBackPrefixAside
{
public:
    // The prefix is saved in either case, but cleared and restored only when aActive is set, so
    // the guard can stand unconditionally in front of a call that needs it in one mode.
    explicit TReadBackPrefixAside(bool aActive) : FActive(aActive), FSaved(CadCommandPrefix)
    {
        if (FActive)
            CadCommandPrefix.clear();
    }
    ~TReadBackPrefixAside()
    {
        if (FActive)
            CadCommandPrefix = FSaved;
    }
    // A copy would put the prefix back when it is destroyed, while the first guard is still meant
    // to hold it empty.
    TReadBackPrefixAside(const TReadBackPrefixAside &) = delete;
    TReadBackPrefixAside &operator=(const TReadBackPrefixAside &) = delete;

private:
    bool FActive;
    QString FSaved;
};

// ---------------------------------------------------------------------------------------------
// The AutoLISP dump program

// The program that writes the entities of the mode into the file (a LISP literal). aHandle is a
// checked handle of the platform (modes 3 and 4).
QString ReadBackLispProgram(int aMode, bool aWithXdata, const QString &aDumpLiteral, const QString &aHandle)
{
    // The program writes every group as two lines, the code and then the value. Reals and points
    // go through rtos with mode 2 and 8 places, so 1.5 is written as a plain decimal and not in
    // the drawing's own units format. _pt adds the third coordinate only if there is one, as 2D
    // points occur too.
    QStringList lines;
    lines << QStringLiteral("(defun _dxf (a b) (cdr (assoc a b)))")
          << QStringLiteral("(defun _pt (p) (strcat \"(\" (rtos (car p) 2 8) \" \" (rtos (cadr p) 2 8)"
                            " (if (caddr p) (strcat \" \" (rtos (caddr p) 2 8)) \"\") \")\"))")
          << QStringLiteral("(defun _zapisz (en / gr kod val app xl)")
          << QStringLiteral("(foreach gr (entget en '(\"*\"))")
          << QStringLiteral("(setq kod (car gr) val (cdr gr))")
          << QStringLiteral("(princ kod ff) (princ \"\\n\" ff)")
          << QStringLiteral("(cond");
    // The branch for code -3 has to come first in the cond: extended data is a list as well, and
    // the list branch below would hand it to _pt as if it were a point.
    if (aWithXdata) {
        // The points of the extended data become one text each, so that the line keeps one
        // form whatever the CAD program's own printing of reals is.
        lines << QStringLiteral("((= kod -3) (setq app (car val) xl (list (car app)))")
              << QStringLiteral("(foreach it (cdr app) (setq xl (append xl (list (if (member (car it) '(1010 1011))"
                                " (list (car it) (strcat (rtos (cadr it) 2 8) \" \" (rtos (caddr it) 2 8) \" \""
                                " (rtos (cadddr it) 2 8))) it)))))")
              << QStringLiteral("(princ (list xl) ff))");
    } else {
        lines << QStringLiteral("((= kod -3) (princ val ff))");
    }
    // In LISP nil is also a list, so val itself is tested before listp; a nil value then falls
    // through to the plain princ instead of reaching _pt, which needs numbers.
    lines << QStringLiteral("((and val (listp val)) (princ (_pt val) ff))")
          << QStringLiteral("((= (type val) 'REAL) (princ (rtos val 2 8) ff))")
          << QStringLiteral("(T (princ val ff)))")
          << QStringLiteral("(princ \"\\n\" ff)))");
    switch (aMode) {
    case 1:
        // "_I" takes the implied selection, the entities already highlighted when the program
        // runs. A cancel sent beforehand would empty it, which is why the caller sets the command
        // prefix aside for this mode.
        lines << QStringLiteral("(setq selset (ssget \"_I\"))");
        break;
    case 3:
    case 4:
        // An unknown handle makes handent return nil, and the if then leaves selset nil. No dump
        // is opened in that case, so the caller sees a missing file instead of a LISP error.
        lines << QStringLiteral("(setq selset (if (handent \"%1\") (ssadd (handent \"%1\"))))").arg(aHandle);
        break;
    default:
        // "_X" walks the whole drawing without regard to what is visible. Mode 2 comes here as
        // well; its cut to the last layer run is made later, on the entities read.
        lines << QStringLiteral("(setq selset (ssget \"_X\"))");
        break;
    }
    // The file is opened only when there is a selection, so its absence means that nothing was
    // found. The vertices of a POLYLINE and the attributes of an INSERT (group 66 = 1) are not
    // members of the set; they are reached with entnext right after their owner, and the walk
    // stops at the first entity of another type.
    lines << QStringLiteral("(if selset (progn")
          << QStringLiteral("(setq ff (open %1 \"w\") i 0)").arg(aDumpLiteral)
          << QStringLiteral("(repeat (sslength selset)")
          << QStringLiteral("(setq en (ssname selset i) ed (entget en))")
          << QStringLiteral("(_zapisz en)")
          << QStringLiteral("(cond ((= (_dxf 0 ed) \"POLYLINE\") (setq en (entnext en))"
                            " (while (and en (= (_dxf 0 (entget en)) \"VERTEX\")) (_zapisz en) (setq en (entnext en))))")
          << QStringLiteral("((and (= (_dxf 0 ed) \"INSERT\") (= (_dxf 66 ed) 1)) (setq en (entnext en))"
                            " (while (and en (= (_dxf 0 (entget en)) \"ATTRIB\")) (_zapisz en) (setq en (entnext en)))))")
          << QStringLiteral("(setq i (1+ i)))")
          << QStringLiteral("(close ff)))")
          << QStringLiteral("(setq selset nil ff nil)");
    return lines.join(QLatin1Char('\r')) + QLatin1Char('\r');
}

// Ascending handle order (the dump lists the drawing's entities as the CAD program walks them,
// newest first on some products).
void ReadBackAscendingHandles(const std::shared_ptr<ICadModelEntities> &aEntities)
{
    // Only the two ends are compared, and the list is then reversed as a whole, not sorted:
    // handles 2F, 2B, 1A (47, 43, 26) become 1A, 2B, 2F. A list whose last handle is not below its
    // first stays as it is.
    const int count = aEntities->Get_Count();
    if (count < 2)
        return;
    // Handles are hexadecimal, hence base 16. If either end has no readable handle, the direction
    // is unknown and the order is left alone.
    bool firstOk = false, lastOk = false;
    const qulonglong first = aEntities->ItemObj(0)->Get_Handle().toULongLong(&firstOk, 16);
    const qulonglong last = aEntities->ItemObj(count - 1)->Get_Handle().toULongLong(&lastOk, 16);
    if (!firstOk || !lastOk || last >= first)
        return;
    // The objects are gathered first because Replace overwrites the slots they come from. The
    // vector's shared pointers keep them alive while they are out of the collection.
    std::vector<std::shared_ptr<ICadModelBaseObject>> items;
    items.reserve(size_t(count));
    for (int i = count - 1; i >= 0; --i)
        items.push_back(aEntities->ItemObj(i));
    for (int i = 0; i < count; ++i)
        aEntities->Replace(i, items[size_t(i)]);
}

// Strings kept in the drawing's dictionary are read through automation; errors are ignored.
void ReadBackDictionaryXdata(const std::shared_ptr<ICadModelEntities> &aEntities)
{
    const int count = aEntities->Get_Count();
    for (int i = 0; i < count; ++i) {
        // The try stands inside the loop so that one entity whose object cannot be reached does
        // not keep the following ones from getting their strings.
        try {
            const std::shared_ptr<ICadModelBaseObject> entity = aEntities->ItemObj(i);
            if (!entity || !entity->Get_XDataString().startsWith(CadXdataRedirectMarker))
                continue;
            QVariant object;
            CadHandleToObject(entity->Get_Handle(), object);
            QString text;
            // The text is replaced only on result 1; otherwise the entity keeps the string that
            // came with the dump, marker included.
            if (GetCadEntityXdataString(object, ReadBackAppId, text) == 1)
                entity->Set_XDataString(text);
        } catch (const std::exception &e) {
            ReadBackLog("ReadCadEntitiesCore", ReadBackErrorText(e));
        } catch (...) {
        }
    }
}

// Every mode ends in the same LISP program; a pick (mode 3) is first turned into a handle and from
// then on dumped like mode 4. When a step fails the function returns early and leaves Entities as
// the caller passed it, which is null when ReadCadEntitiesCore calls.
void ReadBackAcadLikeEntities(int aMode, bool aWithXdata, const QString &aPromptOrHandle, const QString &aDump,
                          double &Northing, double &Easting, double &Z, std::shared_ptr<ICadModelEntities> &Entities)
{
    const char *where = "ReadCadEntitiesCore";
    QString handle;
    if (aMode == 3) {
        // The pick works on copies, so an abandoned pick leaves the caller's point untouched. The
        // height does not come back as a parameter but through the global CadLastPickZ, which must
        // be read before another pick changes it.
        double y = Northing, x = Easting;
        PickCadEntityEx(aPromptOrHandle, y, x, handle);
        if (handle.isEmpty())
            return;
        Northing = y;
        Easting = x;
        Z = CadLastPickZ;
    } else if (aMode == 4) {
        handle = aPromptOrHandle;
    }
    // The handle is pasted between quotes into the LISP text, so anything that does not have the
    // form of a handle is refused here. The log gets at most its first 40 characters.
    if ((aMode == 3 || aMode == 4) && !IsCadHandleText(handle, CadPlatform)) {
        ReadBackLog(where, QStringLiteral("no handle of the platform: ") + handle.left(40));
        return;
    }
    const TCadCommandText dumpText = CadLispString(aDump, TCadUnicodeEscapes::Refused);
    if (!dumpText.Ok()) {
        ReadBackLog(where, dumpText.Refusal);
        return;
    }
    // The inner block ends the life of the prefix guard before the dump is parsed, so
    // CadCommandPrefix is back for whatever command comes next, also when the program run throws.
    bool counts = false;
    {
        const TReadBackPrefixAside prefixAside(aMode == 1);
        if (RunLispProgram(ReadBackLispProgram(aMode, aWithXdata, dumpText.Text, handle)) == 1) {
            if (aMode == 3) {
                // For a pick, the result 1 of the run is not taken as proof of a finished dump:
                // the file has to turn up and hold something, or the wait gives up. The other
                // modes just test whether the file exists.
                counts = WaitForFile(aDump, wfsNotEmpty, QString(), wfoPollThenWindow, 3,
                                     TranslateUserMsg(QStringLiteral("msgNoElementsSelected"),
                                                      QStringLiteral("Nie zaznaczono żadnych elementów"))) > 0;
                try {
                    // The entities are already in the file at this point, or the wait has failed,
                    // so an error from this empty command changes nothing and is swallowed.
                    SendCadCommand(QString());
                } catch (...) {
                }
            } else {
                counts = QFileInfo::exists(aDump);
            }
        }
    }
    if (!counts)
        return;
    ReadLispDumpFile(aDump, Entities);
    // Without automation the read ends here: the entities keep the order of the dump, and
    // redirected strings stay unresolved because their dictionary is reached through the entity's
    // automation object.
    if (ReadBackCount(Entities) == 0 || !CadUseOle)
        return;
    ReadBackAscendingHandles(Entities);
    if (aWithXdata)
        ReadBackDictionaryXdata(Entities);
}

// ---------------------------------------------------------------------------------------------
// MicroStation

// Writes the library's parameter file (one value a line, CR LF, in the link's code page).
bool ReadBackWriteParameterFile(const QString &aPath, const QStringList &aLines)
{
    QString text;
    for (const QString &line : aLines)
        text += line + QStringLiteral("\r\n");
    // A character that the link's code page cannot hold makes the text not Ok, and the file is
    // then not written at all. Otherwise a path with a replaced letter would send the library to
    // another file.
    const TAnsiText bytes = EncodeAnsi(text, CadLinkCodePage);
    // QSaveFile writes to a file of its own and puts it in place at commit, so the library finds
    // either the complete parameters or the former file, not half of the lines.
    QSaveFile file(aPath);
    if (!bytes.Ok() || !file.open(QIODevice::WriteOnly) || file.write(bytes.Bytes) != bytes.Bytes.size() ||
        !file.commit()) {
        ReadBackLog("ReadCadEntitiesCore", aPath + QStringLiteral(" not written"));
        return false;
    }
    return true;
}

// The library's dump: true when it answered 1; the point then holds its three coordinates.
bool ReadBackUstnLibraryDump(int aLineMode, const QString &aDump, const QString &aRefFileId, const QString &aPromptOrHandle,
                     double &Northing, double &Easting, double &Z)
{
    // The two sides talk through a pair of files: the parameters go out under a fresh name, and
    // the answer comes back under the same name with "_out" added. The entities themselves travel
    // in a third file, aDump, named among the parameters.
    const char *where = "ReadCadEntitiesCore";
    const QString parameterFile = CadAnswerFileStem(QString::fromLatin1(where));
    if (parameterFile.isEmpty())
        return false;
    const QString resultFile = parameterFile + QStringLiteral("_out");
    // An answer left under this name from before would pass the existence test below and be taken
    // for the library's reply.
    QFile::remove(resultFile);
    bool dumped = false;
    // The library reads the parameters by position, so the lines must keep this order, the empty
    // first one included. The call passes just the file name without its folder.
    if (ReadBackWriteParameterFile(parameterFile, {QString(), aDump, aRefFileId, aPromptOrHandle,
                                                   QString::number(aLineMode)}) &&
        RunInprocLibFunc(ReadBackDumpExport, QFileInfo(parameterFile).fileName()) && QFileInfo::exists(resultFile)) {
        const QStringList lines = ReadCadAnswerLines(resultFile, 4096);
        double n = 0, e = 0, z = 0, result = 0;
        if (lines.size() >= 4 && CadAnswerNumber(lines.at(0), n) && CadAnswerNumber(lines.at(1), e) &&
            CadAnswerNumber(lines.at(2), z) && CadAnswerNumber(lines.at(3), result)) {
            Northing = n;
            Easting = e;
            Z = z;
            dumped = result == 1;
        } else {
            ReadBackLog(where, resultFile + QStringLiteral(": no result"));
        }
    }
    RemoveCadAnswerFile(resultFile, QString::fromLatin1(where));
    RemoveCadAnswerFile(parameterFile, QString::fromLatin1(where));
    return dumped;
}

QString ReadBackBasicNumber(qint64 aValue)
{
    return QString::number(aValue);
}

// The element-dump macro (MicroStation BASIC) for the mode; the literals are escaped BASIC
// strings, aFilePos the element's file position (mode 4), aRefFileNum a reference file's number
// (empty: the active design).
QStringList ReadBackUstnMacro(int aMode, bool aV8, const QString &aDumpLiteral, const QString &aPointLiteral,
                                 const QString &aPromptLiteral, qint64 aFilePos, const QString &aRefFileNum)
{
    // Builds the macro text as one list: helper routines first, then a main whose middle part
    // depends on the mode. Everything inserted from outside arrives as an escaped literal or as a
    // number, so the caller must do that conversion beforehand.
    QStringList m;
    // The records follow the element dump's line rule: a lone CR between the key and its values,
    // CR LF (Print's own line end) after the record.
    m << QStringLiteral("Function ElemTypeName$(elemType As Integer)") << QStringLiteral("Select Case elemType");
    // Each name serves twice, as the constant MBE_Line in the Case and as the text "Line" that
    // goes into the dump. An entry must therefore match a constant that the macro language knows.
    for (const char *name :
         {"CellLibraryHdr", "CellHeader", "Line", "LineString", "Shape", "TextNode", "Curve", "ComplexString", "Conic",
          "ComplexShape", "Ellipse", "Arc", "Text", "Surface", "Solid", "BSplinePole", "PointString", "Cone",
          "BSplineSurface", "BSplineBoundary", "BSplineKnot", "BSplineCurve", "BSplineWeight", "Dimension",
          "SharedCellDefinition", "SharedCell", "MultiLine", "Tag", "RasterHeader", "RasterComponent", "TableEntry",
          "TableHeader", "ViewGroup", "View", "LevelMask", "Reference", "MatrixHeader", "MatrixIntData",
          "MatrixDoubleData", "MeshHeader", "RefOverride"})
        m << QStringLiteral("Case MBE_%1").arg(QLatin1String(name))
          << QStringLiteral("ElemTypeName$ = \"%1\"").arg(QLatin1String(name));
    // Atn(1) is a quarter of pi, from which Atn2 builds its turns: (0, 1) gives 2 * Atn(1), half
    // of pi, and (-1, -1) gives a quarter of pi minus pi. ShowElemInfo asks for properties that
    // not every element type has; its On Error Resume Next lets such a line fail and goes on with
    // the next.
    m << QStringLiteral("Case Else") << QStringLiteral("ElemTypeName$ = \"\"") << QStringLiteral("End Select")
      << QStringLiteral("End Function")

      << QStringLiteral("Function isCell(elemType As Integer) As Integer") << QStringLiteral("isCell = 0")
      << QStringLiteral("If elemType = MBE_CellLibraryHdr Or elemType = MBE_CellHeader Or elemType = "
                        "MBE_SharedCellDefinition Or elemType = MBE_SharedCell Then isCell = 1")
      << QStringLiteral("End Function")

      // The angle of (x, y): a rotation of half a turn (y = 0, x < 0) is pi, not 0.
      << QStringLiteral("Function Atn2(x As Double, y As Double) As Double") << QStringLiteral("If x = 0 Then")
      << QStringLiteral("Atn2 = Sgn(y) * 2 * Atn(1)") << QStringLiteral("ElseIf x > 0 Then")
      << QStringLiteral("Atn2 = Atn(y / x)") << QStringLiteral("ElseIf y < 0 Then")
      << QStringLiteral("Atn2 = Atn(y / x) - 4 * Atn(1)") << QStringLiteral("Else")
      << QStringLiteral("Atn2 = Atn(y / x) + 4 * Atn(1)") << QStringLiteral("End If") << QStringLiteral("End Function")

      << QStringLiteral("Sub ShowRotation(elem As MbeElement)") << QStringLiteral("Dim rm(2, 2) As Double")
      << QStringLiteral("If elem.getRotation(rm) = MBE_Success Then")
      << QStringLiteral("Print #1, \"RotationMatrix\"; Chr$(13); rm(0, 0); Chr$(13); rm(0, 1); Chr$(13); rm(0, 2); "
                        "Chr$(13); rm(1, 0); Chr$(13); rm(1, 1); Chr$(13); rm(1, 2); Chr$(13); rm(2, 0); Chr$(13); "
                        "rm(2, 1); Chr$(13); rm(2, 2); Chr$(13); \"Rotation\"; Chr$(13); Atn2(rm(0, 0), rm(0, 1))")
      << QStringLiteral("End If") << QStringLiteral("End Sub")

      << QStringLiteral("Sub ShowPoint(key As String, pnt As MbePoint)")
      << QStringLiteral("Print #1, key; Chr$(13); pnt.x; Chr$(13); pnt.y; Chr$(13); pnt.z") << QStringLiteral("End Sub")

      << QStringLiteral("Sub ShowElemInfo(elem As MbeElement, nestLevel As Integer)")
      << QStringLiteral("On Error Resume Next") << QStringLiteral("Dim elemType As Integer")
      << QStringLiteral("Dim pnt As MbePoint") << QStringLiteral("Dim pnts() As MbePoint")
      << QStringLiteral("Dim rng As MbeRange") << QStringLiteral("Dim i As Integer")
      << QStringLiteral("Dim n As Integer") << QStringLiteral("Dim s As String") << QStringLiteral("Dim d1 As Double")
      << QStringLiteral("Dim d2 As Double") << QStringLiteral("Dim fnt As Integer")
      << QStringLiteral("Dim edf() As MbeEDField") << QStringLiteral("Dim tag As New MbeTag")
      << QStringLiteral("Dim txt As New MbeElement") << QStringLiteral("elemType = elem.type")
      << QStringLiteral("Print #1, \"Type\"; Chr$(13); elemType")
      << QStringLiteral("Print #1, \"TypeName\"; Chr$(13); ElemTypeName$(elemType)")
      << QStringLiteral("Print #1, \"Props\"; Chr$(13); elem.properties")
      << QStringLiteral("Print #1, \"FilePos\"; Chr$(13); elem.componentFilePos")
      << QStringLiteral("Print #1, \"Size\"; Chr$(13); elem.fileSize")
      << QStringLiteral("Print #1, \"Class\"; Chr$(13); elem.class")
      << QStringLiteral("Print #1, \"GGroup\"; Chr$(13); elem.graphicGroup")
      << QStringLiteral("Print #1, \"Level\"; Chr$(13); elem.level");
    // Outside V8 the same two keys are written with 0 and an empty text, so the record has the
    // same sequence of keys on both platforms.
    if (aV8)
        m << QStringLiteral("Print #1, \"LevelCode\"; Chr$(13); elem.levelCode")
          << QStringLiteral("Print #1, \"LevelName\"; Chr$(13); elem.levelName");
    else
        m << QStringLiteral("Print #1, \"LevelCode\"; Chr$(13); 0") << QStringLiteral("Print #1, \"LevelName\"; Chr$(13); \"\"");
    // ShowElemInfo and ProcessElement call each other: a tag's text is dumped one level below the
    // tag. A complex header with two lines comes out as StartElement 0, the header, StartElement
    // 1, line, EndElement 1, StartElement 1, line, EndElement 1, EndElement 0, provided nothing
    // follows the header. The reader can rebuild the nesting from these marks alone, so starts and
    // ends must stay paired.
    m << QStringLiteral("Print #1, \"Color\"; Chr$(13); elem.color")
      << QStringLiteral("Print #1, \"Wt\"; Chr$(13); elem.weight")
      << QStringLiteral("Print #1, \"Style\"; Chr$(13); elem.style")
      << QStringLiteral("If elem.isHeader Then") << QStringLiteral("Print #1, \"Cplx\"; Chr$(13); 1")
      << QStringLiteral("Else") << QStringLiteral("Print #1, \"Cplx\"; Chr$(13); 0") << QStringLiteral("End If")

      << QStringLiteral("If isCell(elemType) = 1 Then")
      << QStringLiteral("Print #1, \"CellName\"; Chr$(13); elem.cellName") << QStringLiteral("ShowRotation elem")
      << QStringLiteral("n = elem.getCellBox(pnts)") << QStringLiteral("For i = 0 To n - 1")
      << QStringLiteral("ShowPoint \"CellBox\" + LTrim$(Str$(i + 1)), pnts(i)") << QStringLiteral("Next i")
      << QStringLiteral("End If")

      << QStringLiteral("If elem.getRange(rng) = MBE_Success Then") << QStringLiteral("ShowPoint \"RangeLow\", rng.low")
      << QStringLiteral("ShowPoint \"RangeHigh\", rng.high") << QStringLiteral("End If")
      << QStringLiteral("If elem.getOrigin(pnt) = MBE_Success Then ShowPoint \"Origin\", pnt")
      << QStringLiteral("If elem.getStartPoint(pnt) = MBE_Success Then ShowPoint \"StartPoint\", pnt")
      << QStringLiteral("If elem.getEndPoint(pnt) = MBE_Success Then ShowPoint \"EndPoint\", pnt")
      << QStringLiteral("n = elem.getPoints(pnts)") << QStringLiteral("If n > 0 Then")
      << QStringLiteral("Print #1, \"PtCount\"; Chr$(13); n") << QStringLiteral("For i = 0 To n - 1")
      << QStringLiteral("ShowPoint \"Vertex\", pnts(i)") << QStringLiteral("Next i") << QStringLiteral("End If")

      << QStringLiteral("If elemType = MBE_Text Or elemType = MBE_TextNode Then")
      << QStringLiteral("If elem.getTextSize(d1, d2) = MBE_Success Then")
      << QStringLiteral("Print #1, \"ChWidth\"; Chr$(13); d1") << QStringLiteral("Print #1, \"ChHeight\"; Chr$(13); d2")
      << QStringLiteral("End If") << QStringLiteral("If elem.getFont(fnt) = MBE_Success Then")
      << QStringLiteral("Print #1, \"Font\"; Chr$(13); fnt")
      << QStringLiteral("Print #1, \"FontName\"; Chr$(13); MbeFontName$(fnt)") << QStringLiteral("End If")
      << QStringLiteral("If elem.getJustification(n) = MBE_Success Then Print #1, \"Justification\"; Chr$(13); n")
      << QStringLiteral("If elem.getString(s) = MBE_Success Then") << QStringLiteral("Print #1, \"String\"; Chr$(13); s")
      << QStringLiteral("n = elem.getEDFields(edf)") << QStringLiteral("Print #1, \"EDFields\"; Chr$(13); n")
      << QStringLiteral("For i = 0 To n - 1") << QStringLiteral("Print #1, \"EDF\"; Chr$(13); i + 1")
      << QStringLiteral("Print #1, \"EDFStart\"; Chr$(13); edf(i).start")
      << QStringLiteral("Print #1, \"EDFLength\"; Chr$(13); edf(i).len")
      << QStringLiteral("Print #1, \"EDFJust\"; Chr$(13); edf(i).just") << QStringLiteral("Next i")
      << QStringLiteral("End If") << QStringLiteral("ShowRotation elem") << QStringLiteral("End If")

      << QStringLiteral("If elemType = MBE_Tag Then") << QStringLiteral("If tag.fromElement(elem) = MBE_Success Then")
      << QStringLiteral("Print #1, \"TagsetName\"; Chr$(13); tag.tagSetName")
      << QStringLiteral("Print #1, \"TagName\"; Chr$(13); tag.tagName")
      << QStringLiteral("Print #1, \"TagValue\"; Chr$(13); tag.value")
      << QStringLiteral("If tag.getTextElement(txt) = MBE_Success Then ProcessElement nestLevel + 1, txt")
      << QStringLiteral("End If") << QStringLiteral("End If")

      << QStringLiteral("If elemType = MBE_Arc Or elemType = MBE_Ellipse Then")
      << QStringLiteral("Print #1, \"PrimaryAxis\"; Chr$(13); elem.primaryAxis")
      << QStringLiteral("Print #1, \"SecondaryAxis\"; Chr$(13); elem.secondaryAxis")
      << QStringLiteral("If elemType = MBE_Arc Then")
      << QStringLiteral("Print #1, \"StartAngle\"; Chr$(13); elem.startAngle")
      << QStringLiteral("Print #1, \"SweepAngle\"; Chr$(13); elem.sweepAngle") << QStringLiteral("End If")
      << QStringLiteral("ShowRotation elem") << QStringLiteral("End If")

      << QStringLiteral("If elemType = MBE_Cone Then")
      << QStringLiteral("Print #1, \"TopRadius\"; Chr$(13); elem.topRadius")
      << QStringLiteral("If elem.getTopOrigin(pnt) = MBE_Success Then ShowPoint \"TopOrigin\", pnt")
      << QStringLiteral("Print #1, \"BottomRadius\"; Chr$(13); elem.bottomRadius")
      << QStringLiteral("If elem.getBottomOrigin(pnt) = MBE_Success Then ShowPoint \"BottomOrigin\", pnt")
      << QStringLiteral("ShowRotation elem") << QStringLiteral("End If")

      << QStringLiteral("If elem.getCentroid(pnt) = MBE_Success Then ShowPoint \"Centroid\", pnt")
      << QStringLiteral("End Sub")

      // A complex header's components come one level deeper, from a copy of the element, so
      // that the header's own walk goes on after them.
      << QStringLiteral("Sub ProcessElement(nestLevel As Integer, inElem As MbeElement)")
      << QStringLiteral("Dim status As Integer") << QStringLiteral("Dim comp As New MbeElement")
      << QStringLiteral("Print #1, \"StartElement\"; Chr$(13); nestLevel") << QStringLiteral("Do")
      << QStringLiteral("ShowElemInfo inElem, nestLevel") << QStringLiteral("If inElem.isHeader Then")
      << QStringLiteral("comp = inElem")
      << QStringLiteral("If comp.nextComponent = MBE_Success Then ProcessElement nestLevel + 1, comp")
      << QStringLiteral("status = inElem.nextElement") << QStringLiteral("Else")
      << QStringLiteral("status = inElem.nextComponent") << QStringLiteral("End If")
      << QStringLiteral("If status <> MBE_Success Then Exit Do")
      << QStringLiteral("Print #1, \"EndElement\"; Chr$(13); nestLevel")
      << QStringLiteral("Print #1, \"StartElement\"; Chr$(13); nestLevel") << QStringLiteral("Loop")
      << QStringLiteral("Print #1, \"EndElement\"; Chr$(13); nestLevel") << QStringLiteral("End Sub")

      << QStringLiteral("Sub main") << QStringLiteral("Dim elem As New MbeElement")
      << QStringLiteral("Dim filePos As Long") << QStringLiteral("Dim fileNum As Long")
      << QStringLiteral("Dim elemSize As Long") << QStringLiteral("Dim status As Integer")
      // Print ends each record with the system's line break (CR LF).
      << QStringLiteral("Open ") + aDumpLiteral + QStringLiteral(" For Output As #1");
    // With a reference number of 2 the call becomes elem.fromFile(filePos, 2); without one the
    // active design is read. Only the full scan in the default branch uses this text.
    const QString fromFile = aRefFileNum.isEmpty() ? QStringLiteral("elem.fromFile(filePos)")
                                                   : QStringLiteral("elem.fromFile(filePos, %1)").arg(aRefFileNum);
    switch (aMode) {
    case 1:
        // The selection set goes first and the fence is used only when there is none. getFirst and
        // getNext supply the file number with each position, so members lying in a reference file
        // are read from there. With neither selection nor fence the dump stays empty, because main
        // has already opened it.
        m << QStringLiteral("Dim elemSet As New MbeElementSet") << QStringLiteral("Dim fence As New MbeFence")
          << QStringLiteral("Dim member As New MbeElement")
          << QStringLiteral("If elemSet.fromSelectionSet(1) = MBE_Success Then")
          << QStringLiteral("MbeWriteStatus \"Czytanie zaznaczonych elementów...\"")
          << QStringLiteral("status = elemSet.getFirst(filePos, fileNum)") << QStringLiteral("Do While status = MBE_Success")
          << QStringLiteral("If elem.fromFile(filePos, fileNum) = MBE_ReadElement Then ProcessElement 0, elem")
          << QStringLiteral("status = elemSet.getNext(filePos, fileNum)") << QStringLiteral("Loop")
          << QStringLiteral("ElseIf fence.defined Then") << QStringLiteral("MbeWriteStatus \"Czytanie zawartości ogrodzenia...\"")
          << QStringLiteral("status = fence.getContents(elemSet)") << QStringLiteral("status = elemSet.getFirst(filePos, fileNum)")
          << QStringLiteral("Do While status = MBE_Success")
          << QStringLiteral("If elem.fromFile(filePos, fileNum) = MBE_ReadElement Then ProcessElement 0, elem")
          << QStringLiteral("status = elemSet.getNext(filePos, fileNum)") << QStringLiteral("Loop")
          << QStringLiteral("Else")
          << QStringLiteral("MbeWritePrompt \"Nie zaznaczono żadnych elementów i nie zdefiniowano ogrodzenia\"")
          << QStringLiteral("End If");
        break;
    case 3:
        // The point file is written as soon as a data point arrives, before it is known whether an
        // element lies there. MbeSendLastInput then passes the click on to the locate, without
        // which fromLocate would have nothing. If the hit is a component, its header is read
        // instead, so that the complex element comes as a whole. At the end the message state is
        // restored and a command typed in place of the click is sent on.
        m << QStringLiteral("Dim saveMsgs As Integer") << QStringLiteral("Dim elemSet As New MbeElementSet")
          << QStringLiteral("Dim point As MbePoint") << QStringLiteral("Dim screenPt As MbePoint")
          << QStringLiteral("Dim view As Integer") << QStringLiteral("Dim cmdString As String")
          << QStringLiteral("On Error Resume Next") << QStringLiteral("saveMsgs = MbeState.messages")
          << QStringLiteral("MbeSendCommand \"NULL\"")
          << QStringLiteral("If elemSet.fromSelectionSet(1) = MBE_Success Then elemSet.clear")
          << QStringLiteral("MbeState.messages = 0") << QStringLiteral("MbeWritePrompt ") + aPromptLiteral
          << QStringLiteral("MbeStartLocate 0, 0, 0, FALSE")
          << QStringLiteral("MbeGetInput MBE_DataPointInput, MBE_ResetInput, MBE_CommandInput")
          << QStringLiteral("If MbeState.inputType = MBE_DataPointInput Then")
          << QStringLiteral("status = MbeState.getInputDataPoint(point, view, screenPt)")
          << QStringLiteral("Open ") + aPointLiteral + QStringLiteral(" For Output As #2")
          << QStringLiteral("Print #2, point.x") << QStringLiteral("Print #2, point.y")
          << QStringLiteral("Print #2, point.z") << QStringLiteral("Close #2") << QStringLiteral("MbeSendLastInput")
          << QStringLiteral("filePos = elem.fromLocate()") << QStringLiteral("If filePos >= 0 Then")
          << QStringLiteral("If MbeState.locateHeaderFilePos <> MbeState.locateComponentFilePos Then")
          << QStringLiteral("filePos = elem.fromFile(MbeState.locateHeaderFilePos, MbeState.locateFileNum)")
          << QStringLiteral("End If") << QStringLiteral("ProcessElement 0, elem")
          << QStringLiteral("elem.display MBE_NormalDraw") << QStringLiteral("End If") << QStringLiteral("End If")
          << QStringLiteral("MbeState.messages = saveMsgs") << QStringLiteral("MbeWriteStatus")
          << QStringLiteral("MbeWritePrompt") << QStringLiteral("MbeWriteCommand")
          << QStringLiteral("If MbeState.inputType = MBE_CommandInput Then")
          << QStringLiteral("If MbeState.getInputCommand(cmdString) = MBE_Success Then MbeSendCommand cmdString")
          << QStringLiteral("Else") << QStringLiteral("MbeStartDefaultCommand") << QStringLiteral("End If");
        break;
    case 4:
        // The position goes in as a decimal number produced by ReadBackUstnMacroDump from a
        // checked handle, not as the handle's own text.
        m << QStringLiteral("filePos = ") + ReadBackBasicNumber(aFilePos)
          << QStringLiteral("If elem.fromFile(filePos) = MBE_ReadElement Then ProcessElement 0, elem");
        break;
    default:
        // The size is taken before ProcessElement, which moves elem on to components and following
        // elements; afterwards fileSize would belong to another one. The scan steps by it: an
        // element at 0 with size 60 puts the next read at 60, until a read finds no element.
        m << QStringLiteral("filePos = 0") << QStringLiteral("Do While ") + fromFile + QStringLiteral(" = MBE_ReadElement")
          << QStringLiteral("elemSize = elem.fileSize") << QStringLiteral("ProcessElement 0, elem")
          << QStringLiteral("filePos = filePos + elemSize") << QStringLiteral("Loop");
        break;
    }
    // The dump has to be closed inside the macro, since this program opens and parses it once the
    // run has returned.
    m << QStringLiteral("Close #1") << QStringLiteral("End Sub");
    return m;
}

// The point file of the macro's pick: x, y and z of the CAD program, one a line.
void ReadBackUstnPointFile(const QString &aPath, double &Northing, double &Easting, double &Z)
{
    const QStringList lines = ReadCadAnswerLines(aPath, 4096);
    double x = 0, y = 0, z = 0;
    if (lines.size() >= 3 && CadAnswerNumber(lines.at(0), x) && CadAnswerNumber(lines.at(1), y) &&
        CadAnswerNumber(lines.at(2), z)) {
        Easting = x;
        Northing = y;
        Z = z;
    }
}

// Checks and converts every value that enters the macro before a line of it is built, then runs
// it. False means that the macro was refused or did not run; true does not promise a dump, so the
// caller still looks for the file.
bool ReadBackUstnMacroDump(int aMode, const QString &aPromptOrHandle, const QString &aRefFileId, const QString &aDump,
                   const QString &aPointFile)
{
    const char *where = "ReadCadEntitiesCore";
    const TCadCommandText dump = CadBasicString(aDump);
    const TCadCommandText point = CadBasicString(aPointFile);
    // Just the pick shows a prompt. In mode 4 the same argument is a handle, so an empty text
    // stands in for it here and the handle is converted separately below.
    const TCadCommandText prompt = CadBasicString(aMode == 3 ? aPromptOrHandle : QString());
    for (const TCadCommandText *text : {&dump, &point, &prompt})
        if (!text->Ok()) {
            ReadBackLog(where, text->Refusal);
            return false;
        }
    qint64 filePos = 0;
    if (aMode == 4) {
        if (!IsCadHandleText(aPromptOrHandle, CadPlatform)) {
            ReadBackLog(where, QStringLiteral("no element id: ") + aPromptOrHandle.left(40));
            return false;
        }
        filePos = UstnHandleToFilePos(aPromptOrHandle);
    }
    QString refFileNum;
    if ((aMode == 0 || aMode == 2) && !aRefFileId.isEmpty()) {
        bool number = false;
        aRefFileId.toInt(&number);
        // The reference file enters the macro as a number only.
        if (!number) {
            ReadBackLog(where, QStringLiteral("no reference file number: ") + aRefFileId.left(40));
            return false;
        }
        // The number is printed anew from its value instead of reusing the caller's text, so "007"
        // enters the macro as 7.
        refFileNum = QString::number(aRefFileId.toInt());
    }
    // The macro is handed over through the global UstnMacroLines, which RunCollectedUstnMacro
    // takes up; nothing that fills the list may come between the two statements.
    UstnMacroLines = ReadBackUstnMacro(aMode, CadPlatform == cadUstn, dump.Text, point.Text, prompt.Text,
                                          filePos, refFileNum);
    return RunCollectedUstnMacro() > 0;
}

// Empty attribute texts of elements read back from MicroStation V8 over automation take the records
// of the side-car store beside the design file, when there is one; a store that cannot be read
// changes nothing.
void ReadBackFillFromStore(const std::shared_ptr<ICadModelEntities> &aEntities)
{
    // The design file's name is asked over automation; without it the road runs no extra macro.
    if (!aEntities || ReadBackCount(aEntities) == 0 || !CadUseOle)
        return;
    const QString design = GetCadDrawingFileName();
    if (design.isEmpty())
        return;
    const QString store = CadAttributeStoreFileName(design);
    if (!QFileInfo(store).isFile())
        return;
    try {
        // The entities have already been read when this runs. A failure is logged here and they
        // are returned with the texts they have.
        FillAttributesFromStore(aEntities, store);
    } catch (const std::exception &e) {
        ReadBackLog("ReadCadEntitiesCore", ReadBackErrorText(e));
    }
}

// Tries up to three roads in turn: the in-process library, then WriteUstnDumpFile, then the BASIC
// macro. The first two count as successful only if the dump file exists afterwards, and the macro
// is tried when neither produced one. All of them end in ReadUstnDumpFile.
void ReadBackUstnEntities(int aMode, bool aWithXdata, const QString &aPromptOrHandle, const QString &aRefFileId,
                      const QString &aDump, const std::shared_ptr<ICadModelDocument> &aDocument, double &Northing,
                      double &Easting, double &Z, std::shared_ptr<ICadModelEntities> &Entities)
{
    const char *where = "ReadCadEntitiesCore";
    const bool v8 = CadPlatform == cadUstn;
    int mode = aMode;
    QString promptOrHandle = aPromptOrHandle;
    // On V8 a pick is split into two steps: the picker returns a handle, and the rest of the
    // function reads that handle as mode 4. From here on mode 3 means MicroStation V7, whose macro
    // does the picking itself.
    if (v8 && mode == 3) {
        double y = Northing, x = Easting;
        QString handle;
        PickCadEntityEx(aPromptOrHandle, y, x, handle);
        if (handle.isEmpty())
            return;
        mode = 4;
        promptOrHandle = handle;
        Northing = y;
        Easting = x;
        Z = CadLastPickZ;
    }
    // Puts the flag for "no extended data" back into the mode: mode 4 without it is 14.
    // ReadCadEntitiesCore took it off before calling.
    const int flagged = mode + (aWithXdata ? 0 : 10);
    bool dumped = false;
    // TestCvnServer stands last so that the server is asked only when platform and mode make the
    // library a candidate. A single handle (mode 4) goes straight to the next road.
    if (v8 && mode != 4 && (mode <= 2 || CadProductVersion >= 10) && TestCvnServer()) {
        // The library gets mode 2 as a full read, 0 or 10; ReadCadEntitiesCore makes the cut to
        // the last layer run afterwards. The dump writer below gets 2 or 12 unchanged.
        const int lineMode = (mode == 2 ? 0 : mode) + (aWithXdata ? 0 : 10);
        dumped = ReadBackUstnLibraryDump(lineMode, aDump, aRefFileId, mode == 3 || mode == 4 ? promptOrHandle : QString(),
                                 Northing, Easting, Z) &&
                 QFileInfo::exists(aDump);
    }
    if (!dumped && v8 && (CadProductVersion >= 10 || mode == 4)) {
        // The writer gets copies of the point, so the caller keeps the coordinates that the pick
        // above has stored.
        double x = Easting, y = Northing, z = Z;
        WriteUstnDumpFile(aDump, aRefFileId, promptOrHandle, x, y, z, flagged);
        dumped = QFileInfo::exists(aDump);
    }
    if (dumped) {
        ReadUstnDumpFile(aDump, aDocument, Entities);
        if (v8 && aWithXdata)
            ReadBackFillFromStore(Entities);
        return;
    }
    QString pointFile;
    if (mode == 3) {
        pointFile = CadAnswerFileStem(QString::fromLatin1(where));
        if (pointFile.isEmpty())
            return;
        // Takes the placeholder away, so that after the run a file under this name is one that the
        // macro wrote, which it does only for a data point.
        QFile::remove(pointFile);
    }
    if (ReadBackUstnMacroDump(mode, promptOrHandle, aRefFileId, aDump, pointFile)) {
        if (QFileInfo::exists(aDump))
            ReadUstnDumpFile(aDump, aDocument, Entities);
        // The point is read even if no element was dumped, since the user may have clicked on an
        // empty spot.
        if (mode == 3)
            ReadBackUstnPointFile(pointFile, Northing, Easting, Z);
        // The order matters: UpdateUstnEntityIds first replaces the file positions by V8 ids and
        // reads the strings from the design, and the store then fills just those that are still
        // empty. Without extended data the handles stay as the dump gave them.
        if (v8 && aWithXdata && Entities) {
            UpdateUstnEntityIds(Entities, true);
            ReadBackFillFromStore(Entities);
        }
    }
    if (!pointFile.isEmpty())
        RemoveCadAnswerFile(pointFile, QString::fromLatin1(where));
}

// ---------------------------------------------------------------------------------------------
// The built-in editor

// The editor's entities of the mode, as copies in aDocument (a fresh document when null) with the
// tables they use: the whole drawing, its selection, one pick or one handle.
void ReadBackEditorEntities(int aMode, bool aWithXdata, const QString &aPromptOrHandle,
                            const std::shared_ptr<ICadModelDocument> &aDocument, double &Northing, double &Easting,
                            double &Z, std::shared_ptr<ICadModelEntities> &Entities)
{
    // All of these must exist, otherwise the function returns with Entities still null. The chain
    // tests each link before following it, since there may be no application or no active drawing.
    const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
    const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
    const std::shared_ptr<ICadModelDocument> drawing = application ? application->Get_ActiveDocument() : nullptr;
    const std::shared_ptr<ICadModelEntities> space = drawing ? drawing->Get_ModelSpace() : nullptr;
    if (!editor || !space)
        return;
    std::vector<std::shared_ptr<ICadModelEntity>> chosen;
    switch (aMode) {
    case 3: {
        TCadPoint3D point{};
        const std::shared_ptr<ICadModelEntity> picked = PickEditorEntity(aPromptOrHandle, point);
        // A cancelled pick leaves before the point is stored, so the caller's coordinates are
        // unchanged.
        if (!picked)
            return;
        chosen.push_back(picked);
        Northing = point.Y;
        Easting = point.X;
        Z = point.Z;
        break;
    }
    case 4: {
        const QString handle = aPromptOrHandle.trimmed();
        if (handle.isEmpty())
            return;
        // Handles are hexadecimal numbers: their letters may come in either case.
        auto entity = std::dynamic_pointer_cast<ICadModelEntity>(drawing->HandleToObject(handle));
        // The text is tried as given first and in capitals only if that finds nothing and the two
        // differ: "1a3" is looked up again as "1A3", while "1A3" is not searched for twice.
        if (!entity && handle != handle.toUpper())
            entity = std::dynamic_pointer_cast<ICadModelEntity>(drawing->HandleToObject(handle.toUpper()));
        // What the handle finds need not lie directly in the model space; EditorModelSpaceEntity
        // supplies the entity to take for it, and without one the choice stays empty.
        if (entity)
            if (const std::shared_ptr<ICadModelEntity> top = EditorModelSpaceEntity(entity, space))
                chosen.push_back(top);
        break;
    }
    default: {
        // Serves modes 0, 1 and 2. Mode 1 keeps the selected entities, the others take the whole
        // model space; the reduction for mode 2 follows in ReadCadEntitiesCore.
        const int count = space->Get_Count();
        chosen.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            if (const std::shared_ptr<ICadModelEntity> entity = space->Item(i))
                if (aMode != 1 || entity->Get_Selected())
                    chosen.push_back(entity);
        break;
    }
    }
    // An empty choice leaves Entities null rather than an empty collection, so callers go through
    // ReadBackCount, which treats both alike.
    if (chosen.empty())
        return;
    const std::shared_ptr<ICadModelDocument> target =
        aDocument ? aDocument : std::static_pointer_cast<ICadModelDocument>(CmDocument::Create());
    const std::vector<std::shared_ptr<ICadModelEntity>> copies = editor->CopyEditorEntities(chosen, target, false);
    // The strings are cleared on the copies; the editor's own entities keep theirs.
    if (!aWithXdata)
        for (const auto &copy : copies)
            copy->Set_XDataString(QString());
    const std::shared_ptr<ICadModelEntities> read = target->Get_ModelSpace();
    if (aDocument) {
        // The given document may hold entities of its own: the collection holds the copies alone.
        const auto list = std::dynamic_pointer_cast<ICadModelEntities>(read->CreateEmpty());
        if (!list)
            return;
        for (const auto &copy : copies)
            list->AddObj(copy, false);
        Entities = list;
    } else {
        Entities = read;
    }
}

// Keeps the trailing run of entities on the last entity's layer.
void ReadBackTrimToLastLayerRun(const std::shared_ptr<ICadModelEntities> &aEntities)
{
    const int count = ReadBackCount(aEntities);
    if (count < 2)
        return;
    // A null entity counts as having an empty layer name, so it can break a run like any other
    // change of layer.
    const auto layerOf = [&aEntities](int aIndex) {
        const std::shared_ptr<ICadModelEntity> entity = aEntities->Item(aIndex);
        return entity ? entity->Get_LayerName() : QString();
    };
    const QString lastLayer = layerOf(count - 1);
    if (layerOf(0) == lastLayer)
        return;
    // The search goes backwards to the nearest entity on another layer. With layers A, B, C, C it
    // starts at index 2, stops at 1 and so deletes two entities, leaving C, C.
    int cut = -1;
    for (int i = count - 2; i >= 0; --i)
        if (layerOf(i) != lastLayer) {
            cut = i;
            break;
        }
    // Index 0 is deleted each time because the remaining entities move down after a deletion;
    // counting the index up would skip every second one.
    for (int i = 0; i <= cut; ++i)
        aEntities->DeleteItem(0);
}

} // namespace

// The common road behind all entity reads of this file. The tens of aMode carry a flag: 3 is a
// pick with extended data, 13 the same pick without. Entities is null on return when the platform
// has no road here or nothing could be read, and the reading errors caught below go to the log
// instead of the caller.
void ReadCadEntitiesCore(int aMode, const QString &aPromptOrHandle, double &Northing, double &Easting, double &Z,
                         const QString &aRefFileId, const std::shared_ptr<ICadModelDocument> &aDocument,
                         std::shared_ptr<ICadModelEntities> &Entities)
{
    const char *where = "ReadCadEntitiesCore";
    Entities.reset();
    int mode = aMode;
    const bool withXdata = mode < 10;
    if (!withXdata)
        mode -= 10;
    const bool opened = ConnectCad();
    if (CadPlatform == cadRvxCad) {
        // The editor's document is in this program: no answer file is needed.
        try {
            ReadBackEditorEntities(mode, withXdata, aPromptOrHandle, aDocument, Northing, Easting, Z, Entities);
        } catch (const std::exception &e) {
            ReadBackLog(where, ReadBackErrorText(e));
            // A copy that broke off halfway is not handed out; the caller gets null.
            Entities.reset();
        }
        if (opened)
            DisconnectCad();
        if (mode == 2)
            ReadBackTrimToLastLayerRun(Entities);
        return;
    }
    const QString stem = CadAnswerFileStem(QString::fromLatin1(where));
    // The stem file keeps the name taken; the dump counts only once the CAD side wrote it.
    const QString dump = stem.isEmpty() ? QString() : stem + QStringLiteral(".tmp");
    // Without a temporary name no road is tried, but the code below still runs, so the connection
    // is closed as usual.
    if (!dump.isEmpty()) {
        // Exceptions stop here so that both temporary files are deleted and the link is closed in
        // every case. Entities that had been read before the failure are kept.
        try {
            if (ReadBackIsUstn(CadPlatform))
                ReadBackUstnEntities(mode, withXdata, aPromptOrHandle, aRefFileId, dump, aDocument, Northing, Easting, Z,
                                 Entities);
            else if (ReadBackIsAcadLike(CadPlatform))
                ReadBackAcadLikeEntities(mode, withXdata, aPromptOrHandle, dump, Northing, Easting, Z, Entities);

        } catch (const std::exception &e) {
            ReadBackLog(where, ReadBackErrorText(e));
        } catch (...) {
            ReadBackLog(where, QStringLiteral("the read failed"));
        }
        RemoveCadAnswerFile(dump, QString::fromLatin1(where));
        RemoveCadAnswerFile(stem, QString::fromLatin1(where));
    }
    if (opened)
        DisconnectCad();
    // The trim comes after the link is closed because it works on the objects read and asks the
    // CAD program nothing.
    if (mode == 2)
        ReadBackTrimToLastLayerRun(Entities);
}

// Passes no document: the entities come back as a collection by themselves. ReadCadDrawingDocument
// calls the core directly when it wants them read into a document of its own.
void ReadCadEntities(int aMode, const QString &aPromptOrHandle, double &Northing, double &Easting, double &Z,
                     const QString &aRefFileId, std::shared_ptr<ICadModelEntities> &Entities)
{
    ReadCadEntitiesCore(aMode, aPromptOrHandle, Northing, Easting, Z, aRefFileId, nullptr, Entities);
}

void ReadAllCadEntities(std::shared_ptr<ICadModelEntities> &Entities)
{
    double n = 0, e = 0, z = 0;
    ReadCadEntities(0, QString(), n, e, z, QString(), Entities);
}

void ReadSelectedCadEntities(std::shared_ptr<ICadModelEntities> &Entities)
{
    double n = 0, e = 0, z = 0;
    ReadCadEntities(1, QString(), n, e, z, QString(), Entities);
}

// x and y go into the northing and easting places of ReadCadEntities, so x returns the CAD y and y
// the CAD x. A caller that wants drawing coordinates has to swap them.
void PickCadModelEntityEx(const QString &aPrompt, double &x, double &y, double &z, std::shared_ptr<ICadModelEntity> &Entity)
{
    Entity.reset();
    std::shared_ptr<ICadModelEntities> entities;
    ReadCadEntities(3, aPrompt, x, y, z, QString(), entities);
    // Exactly one entity counts as a pick; with none or several the result stays null.
    if (ReadBackCount(entities) == 1)
        Entity = entities->Item(0);
}

void PickCadModelEntity(const QString &aPrompt, std::shared_ptr<ICadModelEntity> &Entity)
{
    double x = 0, y = 0, z = 0;
    PickCadModelEntityEx(aPrompt, x, y, z, Entity);
}

// Starts from a null result, so an unknown handle and a failed read look the same to the caller.
// The point that the core asks for has no meaning here and is dropped.
void ReadCadEntityByHandle(const QString &aHandle, const QString &aRefFileId, std::shared_ptr<ICadModelEntity> &Entity)
{
    Entity.reset();
    std::shared_ptr<ICadModelEntities> entities;
    double n = 0, e = 0, z = 0;
    ReadCadEntities(4, aHandle, n, e, z, aRefFileId, entities);
    if (ReadBackCount(entities) == 1)
        Entity = entities->Item(0);
}

void GetCadModelEntityByHandle(const QString &aHandle, std::shared_ptr<ICadModelEntity> &Entity)
{
    ReadCadEntityByHandle(aHandle, QString(), Entity);
}

namespace {

// The drawing through the CAD program's DXF export (Export, else "_dxfout"); null when no file
// came or it could not be read. A missing file switches the road off for the run.
std::shared_ptr<ICadModelDocument> ReadBackDrawingByDxfExport(bool aSelectedOnly)
{
    const char *where = "ReadCadDrawingDocument";
    const QString base = CadAnswerFileStem(QString::fromLatin1(where));
    if (base.isEmpty())
        return nullptr;
    const QString dxf = base + QStringLiteral(".dxf");
    bool exported = false;
    try {
        const QVariant sets = OleGet(CadDocument, QStringLiteral("SelectionSets"));
        // Export wants a selection set as its third argument, so an empty one is added under the
        // unique temporary name, which keeps it from clashing with a set already in the drawing.
        const QVariant set = OleCall(sets, QStringLiteral("Add"), {QFileInfo(base).fileName()});
        try {
            // Takes the path without an extension, as the format argument supplies it; the file
            // then appears under the name held in dxf.
            OleCall(CadDocument, QStringLiteral("Export"), {base, QStringLiteral("dxf"), set});
            exported = true;
        } catch (const std::exception &e) {
            ReadBackLog(where, ReadBackErrorText(e));
        }
        // The set is deleted whether or not the export worked, or it would stay behind in the
        // user's drawing. The inner catch above is what lets control reach this point after a
        // failed Export.
        try {
            OleCall(set, QStringLiteral("Delete"));
        } catch (...) {
        }
    } catch (const std::exception &e) {
        ReadBackLog(where, ReadBackErrorText(e));
    }
    // The command is a second attempt for whole drawings only. For a selection a failed export
    // goes straight to the missing file below, and with it to the LISP road.
    if (!exported && !aSelectedOnly) {
        const TCadCommandText path = CadLispString(dxf, TCadUnicodeEscapes::Refused);
        if (!path.Ok()) {
            ReadBackLog(where, path.Refusal);
        } else if (SendCadCommand(QStringLiteral("(command \"_dxfout\" %1 \"16\")\r\n").arg(path.Text)) == 1) {
            // The command returns before the CAD program has written the file.
            WaitForFile(dxf, wfsNotEmpty,
                        TranslateUserMsg(QStringLiteral("msgWaitingForDxfExport"),
                                         QStringLiteral("Oczekiwanie na zapis rysunku do pliku DXF...")),
                        wfoPollThenWindow, ReadBackDxfOutWaitSeconds, QString());
        }
    }
    std::shared_ptr<ICadModelDocument> document;
    // The file decides, not the flag exported, since the command road does not set that flag.
    if (QFileInfo::exists(dxf)) {
        try {
            const std::shared_ptr<CmDocument> read = CmDocument::Create();
            TCadModelDxfReader reader(std::static_pointer_cast<ICadModelDocument>(read));
            reader.ReadDXF(dxf);
            // Assigned only after ReadDXF has returned, so a document that broke off while reading
            // is not handed out. The result is then null, but the export road stays on because a
            // file did come.
            document = read;
        } catch (const std::exception &e) {
            ReadBackLog(where, ReadBackErrorText(e));
        }
        RemoveCadAnswerFile(dxf, QString::fromLatin1(where));
    } else {
        ReadBackLog(where, QStringLiteral("no DXF export: documents are read through the LISP dump from now on"));
        ReadThroughDxfExport = false;
    }
    RemoveCadAnswerFile(base, QString::fromLatin1(where));
    return document;
}

void ReadBackAddToModelSpace(const std::shared_ptr<ICadModelDocument> &aDocument,
                     const std::shared_ptr<ICadModelEntities> &aEntities)
{
    // The items are collected before the first AddObj, so the walk over aEntities is finished by
    // the time the model space takes them in.
    const std::shared_ptr<ICadModelEntities> modelSpace = aDocument->Get_ModelSpace();
    const int count = aEntities->Get_Count();
    std::vector<std::shared_ptr<ICadModelBaseObject>> items;
    items.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        items.push_back(aEntities->ItemObj(i));
    for (const auto &item : items)
        modelSpace->AddObj(item, true);
}

// The editor's drawing, or its selection, as a new document with every table of the drawing; null
// without an editor window or, SelectedOnly, without a selection.
std::shared_ptr<ICadModelDocument> ReadBackEditorDocument(bool aSelectedOnly)
{
    const std::shared_ptr<ICadLinkEditor> editor = GetCadLinkEditor();
    const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
    const std::shared_ptr<ICadModelDocument> drawing = application ? application->Get_ActiveDocument() : nullptr;
    const std::shared_ptr<ICadModelEntities> space = drawing ? drawing->Get_ModelSpace() : nullptr;
    if (!editor || !space)
        return nullptr;
    std::vector<std::shared_ptr<ICadModelEntity>> chosen;
    for (int i = 0, count = space->Get_Count(); i < count; ++i)
        if (const std::shared_ptr<ICadModelEntity> entity = space->Item(i))
            if (!aSelectedOnly || entity->Get_Selected())
                chosen.push_back(entity);
    // An empty selection ends with null, whereas an empty drawing read as a whole still gives a
    // document with its tables.
    if (aSelectedOnly && chosen.empty())
        return nullptr;
    const std::shared_ptr<CmDocument> document = CmDocument::Create();
    // The true asks for the complete tables of the drawing; ReadBackEditorEntities passes false
    // and gets just those that its copies use.
    editor->CopyEditorEntities(chosen, document, true);
    return document;
}

} // namespace

// Document stays null on platforms without a branch below and when an exception is caught. For
// MicroStation it is set even if no entity was read, while the LISP road needs at least one.
void ReadCadDrawingDocument(bool SelectedOnly, std::shared_ptr<ICadModelDocument> &Document)
{
    const char *where = "ReadCadDrawingDocument";
    Document.reset();
    const bool opened = ConnectCad();
    try {
        if (CadPlatform == cadUstn) {
            const std::shared_ptr<CmDocument> document = CmDocument::Create();
            std::shared_ptr<ICadModelEntities> entities;
            double n = 0, e = 0, z = 0;
            // The document is passed in so that the dump reader can work with it while it reads;
            // the level colours are taken over afterwards.
            ReadCadEntitiesCore(SelectedOnly ? 1 : 0, QString(), n, e, z, QString(), document, entities);
            TakeUstnLevelColors(document);
            Document = document;
        } else if (CadPlatform == cadRvxCad) {
            Document = ReadBackEditorDocument(SelectedOnly);
        } else if (CadPlatform == cadAcad || CadPlatform == cadIcad) {
            if (ReadThroughDxfExport)
                Document = ReadBackDrawingByDxfExport(SelectedOnly);
            // A second test instead of an else: the export just tried may have switched the flag
            // off, and the same call then goes on with the LISP dump instead of returning nothing.
            if (!ReadThroughDxfExport) {
                std::shared_ptr<ICadModelEntities> entities;
                if (SelectedOnly)
                    ReadSelectedCadEntities(entities);
                else
                    ReadAllCadEntities(entities);
                if (ReadBackCount(entities) > 0) {
                    const std::shared_ptr<CmDocument> document = CmDocument::Create();
                    ReadBackAddToModelSpace(document, entities);
                    // Done after the entities are in the model space, because the tables are
                    // completed from what stands there.
                    EnsureEntityTables(document, document->Get_ModelSpace(), true);
                    Document = document;
                }
            } else if (SelectedOnly && Document) {
                // The export holds the whole drawing: only its tables stay.
                Document->Get_ModelSpace()->Clear();
                std::shared_ptr<ICadModelEntities> entities;
                ReadSelectedCadEntities(entities);
                // With nothing selected the document is still returned, holding the tables of the
                // export and an empty model space.
                if (ReadBackCount(entities) > 0)
                    ReadBackAddToModelSpace(Document, entities);
            }
        }
    } catch (const std::exception &e) {
        ReadBackLog(where, ReadBackErrorText(e));
        Document.reset();
    }
    if (opened)
        DisconnectCad();
}

// Lets the next document read try the DXF export again; otherwise one missing file keeps it off
// until the program ends.
void ResetCadDrawingExportRoad()
{
    ReadThroughDxfExport = true;
}

void SelectCadModelEntities(const std::shared_ptr<ICadModelSelectionSet> &Selection)
{
    if (!Selection)
        return;
    SelectCadEntitiesByHandles(GetEntityHandles(Selection));
}

// Expects handles that are file positions in decimal form, as the macro dump leaves them, and
// replaces them by the ids that V8 uses. An entity whose handle cannot be converted keeps it, and
// the walk goes on with the next one.
void UpdateUstnEntityIds(const std::shared_ptr<ICadModelEntities> &Entities, bool WithXData)
{
    if (!Entities)
        return;
    const bool opened = ConnectCad();
    // A std::function rather than a plain lambda, because the walk calls itself for the members of
    // complex entities. It captures itself by reference and so must not outlive this function.
    const std::function<void(const std::shared_ptr<ICadModelEntities> &, bool)> walk =
        [&walk](const std::shared_ptr<ICadModelEntities> &aEntities, bool aWithXData) {
            const int count = aEntities->Get_Count();
            for (int i = 0; i < count; ++i) {
                try {
                    const std::shared_ptr<ICadModelEntity> entity = aEntities->Item(i);
                    if (!entity)
                        continue;
                    bool number = false;
                    const qlonglong filePos = entity->Get_Handle().toLongLong(&number);
                    // UstnFilePosToHandle takes an int, so a larger position is skipped here:
                    // 2147483648 would no longer fit the cast below. Handles that are not decimal
                    // numbers are left out as well.
                    if (!number || filePos < 0 || filePos > std::numeric_limits<int>::max())
                        continue;
                    QString handle;
                    UstnFilePosToHandle(int(filePos), handle);
                    if (handle.isEmpty())
                        continue;
                    entity->Set_Handle(handle);
                    // The object is looked up by the new handle, so this has to follow the
                    // conversion. If the string cannot be read, the one from the dump stays.
                    if (aWithXData) {
                        QVariant object;
                        CadHandleToObject(handle, object);
                        QString text;
                        if (GetCadEntityXdata(object, ReadBackAppId, false, text) == 1)
                            entity->Set_XDataString(text);
                    }
                    // Members get their handles converted but no strings read, hence the false.
                    // They are reached only if their owner was converted, as the skips above leave
                    // the round early.
                    if (const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(entity))
                        if (const std::shared_ptr<ICadModelEntities> members = complex->Get_Members())
                            walk(members, false);
                } catch (const std::exception &e) {
                    ReadBackLog("UpdateUstnEntityIds", ReadBackErrorText(e));
                } catch (...) {
                }
            }
        };
    walk(Entities, WithXData);
    if (opened)
        DisconnectCad();
}
