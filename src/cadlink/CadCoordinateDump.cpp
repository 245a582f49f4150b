/*
 * Writes the coordinates of what the user has selected in the CAD program to a temporary text file
 * and hands back its name. DumpUstnElementCoordinates picks a road by platform: a BASIC macro that
 * writes the file itself, the CAD model, the built-in editor, or automation calls for TurboCAD,
 * DesignCAD and CorelDRAW. Apart from the macro, the roads collect lines in a TCoordDumpFile,
 * which must be given a path by Create before CoordDumpFinish writes it. The automation roads
 * share the global CadDocument and close the connection only if they opened it.
 */
#include "CadCoordinateDump.h"

#include "AnsiCodePage.h"
#include "AutomationRuntime.h"
#include "CadCommandChannel.h"
#include "CadCommandText.h"
#include "CadLinkEditor.h"
#include "CadLinkSettings.h"
#include "CadLinkStartup.h"
#include "CadModelIntf.h"
#include "CadReadBack.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "InvariantNumbers.h"
#include "RvxUtils.h"

#include <QFile>
#include <QSaveFile>

#include <exception>

namespace {

// TurboCAD gives no vertex count: reading stops at the first failure, and at this many.
constexpr int CoordDumpTurboCadMaxVertices = 100000;

void CoordDumpLog(const QString &aText)
{
    DebugLog(QStringLiteral("DumpUstnElementCoordinates: ") + aText);
}

// The lines of one file, written in the link's code page with CR LF when the road ends (also
// when it ends on a failure: the lines read so far stay).
class TCoordDumpFile
{
public:
    // A fresh temporary name ".tmp"; false (logged) when none can be had.
    bool Create()
    {
        // UniqueTempName can throw; the exception ends here, so that callers only have to test the
        // result.
        QString stem;
        try {
            stem = UniqueTempName();
        } catch (const std::exception &aError) {
            CoordDumpLog(QString::fromUtf8(aError.what()));
            return false;
        }
        // The stem file only reserved the name.
        QFile::remove(stem);
        // The path has a different name from the stem, so nothing exists under it until Write or
        // the macro creates the file.
        FPath = stem + QStringLiteral(".tmp");
        return true;
    }
    const QString &Path() const { return FPath; }
    // Fields are joined by single blanks without quoting, so a blank inside a field would shift
    // the columns after it. Nothing reaches the disk yet; the text grows in memory until Write.
    void Line(const QStringList &aFields) { FText += aFields.join(QLatin1Char(' ')) + QStringLiteral("\r\n"); }
    // False (logged) when the file could not be written.
    bool Write()
    {
        // The whole text is encoded at once, so a single character missing from the code page
        // fails the file, not just its line. QSaveFile puts the content under FPath only at
        // commit, so a failure before that leaves no half-written file there.
        const TAnsiText encoded = EncodeAnsi(FText, CadLinkCodePage);
        QSaveFile file(FPath);
        if (!encoded.Ok() || !file.open(QIODevice::WriteOnly) || file.write(encoded.Bytes) != encoded.Bytes.size() ||
            !file.commit()) {
            CoordDumpLog(FPath + QStringLiteral(": cannot be written"));
            return false;
        }
        return true;
    }

private:
    QString FPath;
    QString FText;
};

// Goes through the invariant conversion because blanks separate the fields and the reader of the
// file must not depend on the decimal separator of the user's locale.
QString CoordDumpNumber(double aValue, int aDecimals = 6)
{
    return InvariantFloatToStrF(aValue, aDecimals);
}

// The file of a road once it is written; FileName is set only then.
void CoordDumpFinish(TCoordDumpFile &aFile, QString &FileName)
{
    if (aFile.Write())
        FileName = aFile.Path();
}

// Here the CAD program writes the file, not TCoordDumpFile::Write: the object only supplies the
// path, which goes into the macro as a BASIC literal. FileName is therefore set before the macro
// runs and does not prove that any vertex was written.
void CoordDumpByMacro(QString &FileName)
{
    // ConnectCad gives true only when this call opened the connection; a connection the caller
    // already had must stay open at the end.
    const bool opened = ConnectCad();
    TCoordDumpFile file;
    if (file.Create()) {
        const TCadCommandText literal = CadBasicString(file.Path());
        if (literal.Ok()) {
            FileName = file.Path();
            // RunCollectedUstnMacro takes no arguments; the macro is handed over in the shared
            // UstnMacroLines, so the lines must be set right before the call.
            UstnMacroLines = CoordinateDumpUstnMacro(literal.Text);
            RunCollectedUstnMacro();
        } else {
            CoordDumpLog(literal.Refusal);
        }
    }
    if (opened)
        DisconnectCad();
}

// Declared ahead because the model road and the editor road both end in it.
void CoordDumpVertexLines(const std::shared_ptr<ICadModelEntities> &entities, QString &FileName);

void CoordDumpByModel(QString &FileName)
{
    std::shared_ptr<ICadModelEntities> entities;
    // These only fill the parameters of ReadCadEntities; their values are not used afterwards.
    double n = 0, e = 0, z = 0;
    // The selection without extended data: only the geometry is written.
    ReadCadEntities(11, QString(), n, e, z, QString(), entities);
    CoordDumpVertexLines(entities, FileName);
}

// The selected line elements of the built-in editor, in the CAD-model form.
void CoordDumpEditorLines(QString &FileName)
{
    // The application and the document may each be missing; a null then reaches
    // CoordDumpVertexLines, which takes it as nothing selected and leaves FileName alone.
    const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
    const std::shared_ptr<ICadModelDocument> document =
        application ? application->GetSelectedEntitiesDocument() : nullptr;
    CoordDumpVertexLines(document ? document->Get_ModelSpace() : nullptr, FileName);
}

// One line per vertex of each polyline among the entities: index, x, y, z, "0", handle. No file
// without entities.
void CoordDumpVertexLines(const std::shared_ptr<ICadModelEntities> &entities, QString &FileName)
{
    if (!entities || entities->Get_Count() == 0)
        return;
    // The file is made before the entity types are looked at, so a selection without any polyline
    // still gives a file, an empty one.
    TCoordDumpFile file;
    if (!file.Create())
        return;
    for (int i = 0; i < entities->Get_Count(); ++i) {
        const auto entity = entities->Item(i);
        if (!entity || (entity->Get_EntityType() != cmePolyline && entity->Get_EntityType() != cmePolyarc))
            continue;
        // The type test alone is not enough to read vertices: the entity must also offer the
        // vertex list interface, otherwise it is passed over.
        const auto polyline = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entity);
        if (!polyline)
            continue;
        const QString handle = entity->Get_Handle();
        // The index starts again at 0 for each polyline, so a 0 in the first column marks where a
        // new one begins. The handle at the end of each line tells neighbouring polylines apart as
        // well.
        for (int k = 0; k < polyline->Get_VertexCount(); ++k) {
            const TCadPoint3D vertex = polyline->Get_Vertex(k);
            file.Line({QString::number(k), CoordDumpNumber(vertex.X), CoordDumpNumber(vertex.Y), CoordDumpNumber(vertex.Z),
                       QStringLiteral("0"), handle});
        }
    }
    CoordDumpFinish(file, FileName);
}

// The selected texts of the editor, two lines each: the origin x, y, z, the layer and the handle,
// then the text itself.
void CoordDumpEditorTexts(QString &FileName)
{
    const std::shared_ptr<ICadModelApplication> application = CadLinkEditorApplication();
    const std::shared_ptr<ICadModelDocument> document =
        application ? application->GetSelectedEntitiesDocument() : nullptr;
    const std::shared_ptr<ICadModelEntities> entities = document ? document->Get_ModelSpace() : nullptr;
    if (!entities)
        return;
    TCoordDumpFile file;
    bool any = false;
    for (int i = 0; i < entities->Get_Count(); ++i) {
        const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entities->Item(i));
        if (!text)
            continue;
        // The file is made at the first text found, so a selection without texts leaves FileName
        // as it was. This differs from CoordDumpVertexLines, which can give an empty file.
        if (!any && !file.Create())
            return;
        any = true;
        const TCadPoint3D origin = text->Get_InsertionPoint();
        QString layer = text->Get_LayerName();
        // A layer name may hold blanks, which would split it into several fields: "Road axis" is
        // written as "Road_axis". An empty name becomes "0" below, so that the handle stays the
        // fifth field.
        layer.replace(QLatin1Char(' '), QLatin1Char('_'));
        file.Line({CoordDumpNumber(origin.X), CoordDumpNumber(origin.Y), CoordDumpNumber(origin.Z),
                   layer.isEmpty() ? QStringLiteral("0") : layer, text->Get_Handle()});
        QString line = text->Get_TextString();
        // Each text must take exactly one line, or the pairs of lines would get out of step. A CR
        // LF inside the text becomes two blanks.
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        file.Line({line});
    }
    if (any)
        CoordDumpFinish(file, FileName);
}

// The connection of the automation roads; false when there is none (closed again then).
bool CoordDumpConnect(bool &aOpened)
{
    // The result goes to the caller through aOpened, who closes the connection after its work.
    // When this returns false the caller must return without disconnecting, because that is
    // already done here.
    aOpened = ConnectCad();
    if (ConnectCadOle() > 0)
        return true;
    if (aOpened)
        DisconnectCad();
    return false;
}

// Counts both the selection and the vertices from 0, unlike the DesignCAD and CorelDRAW roads,
// which count from 1. The lines carry no handle, so they have five fields.
void CoordDumpTurboCad(QString &FileName)
{
    bool opened = false;
    if (!CoordDumpConnect(opened))
        return;
    TCoordDumpFile file;
    if (file.Create()) {
        try {
            // Sets the shared CadModelSpace of the link, not a local value, so the change outlasts
            // this call.
            CadModelSpace = OleGet(CadDocument, QStringLiteral("Graphics"));
            const QVariant selection = OleGet(CadDocument, QStringLiteral("Selection"));
            const int count = OleGet(selection, QStringLiteral("Count")).toInt();
            for (int i = 0; i < count; ++i) {
                const QVariant item = OleCall(selection, QStringLiteral("Item"), {i});
                if (OleGet(item, QStringLiteral("Type")).toString() != QLatin1String("GRAPHIC"))
                    continue;
                // The limit keeps the loop finite should the program answer for every index. With
                // three vertices, j = 0, 1 and 2 give lines and the failure at j = 3 ends the
                // item.
                for (int j = 0; j < CoordDumpTurboCadMaxVertices; ++j) {
                    // The fields are gathered completely before file.Line is called, so a failure
                    // while reading y or z leaves no partial line in the file.
                    QStringList fields;
                    try {
                        const QVariant vertex = OleCall(item, QStringLiteral("Vertices"), {j});
                        fields = {QString::number(j), CoordDumpNumber(OleGet(vertex, QStringLiteral("x")).toDouble()),
                                  CoordDumpNumber(OleGet(vertex, QStringLiteral("y")).toDouble()),
                                  CoordDumpNumber(OleGet(vertex, QStringLiteral("z")).toDouble()), QStringLiteral("0")};
                    } catch (const EOleError &) {
                        break; // past the last vertex
                    }
                    file.Line(fields);
                }
            }
        } catch (const std::exception &aError) {
            CoordDumpLog(QString::fromUtf8(aError.what()));
        }
        // Stands after the catch, so that the lines read before a failure are still written and
        // FileName is set for them.
        CoordDumpFinish(file, FileName);
    }
    if (opened)
        DisconnectCad();
}

// Points are asked for by their number from 1 but written from 0, so that the file counts as on
// the TurboCAD road.
void CoordDumpDesignCad(QString &FileName)
{
    bool opened = false;
    if (!CoordDumpConnect(opened))
        return;
    TCoordDumpFile file;
    if (file.Create()) {
        try {
            const QVariant selection = OleGet(CadDocument, QStringLiteral("Selection"));
            const int count = OleGet(selection, QStringLiteral("Count")).toInt();
            for (int i = 1; i <= count; ++i) {
                const QVariant item = OleCall(selection, QStringLiteral("Item"), {i});
                if (OleGet(item, QStringLiteral("EntityType")).toInt() != 10)
                    continue;
                const int points = OleGet(item, QStringLiteral("PointsCount")).toInt();
                // A single point makes no line, so such an item is left out.
                if (points < 2)
                    continue;
                for (int j = 1; j <= points; ++j) {
                    // GetPoint gives the coordinates back through its arguments: place 0 holds the
                    // point number, 1 and 2 are x and y, 3 is z. With CadDcadNoBoundingBox set,
                    // the call has no fourth argument and z is written as 0.
                    QVariantList args{j, 0.0, 0.0};
                    if (!CadDcadNoBoundingBox)
                        args << 0.0;
                    OleCallOut(item, QStringLiteral("GetPoint"), args);
                    const double z = CadDcadNoBoundingBox ? 0.0 : args.value(3).toDouble();
                    file.Line({QString::number(j - 1), CoordDumpNumber(args.value(1).toDouble()),
                               CoordDumpNumber(args.value(2).toDouble()), CoordDumpNumber(z), QStringLiteral("0")});
                }
            }
        } catch (const std::exception &aError) {
            CoordDumpLog(QString::fromUtf8(aError.what()));
        }
        CoordDumpFinish(file, FileName);
    }
    if (opened)
        DisconnectCad();
}

// A CorelDRAW shape counts as selected when it says so; one that cannot say is asked to select
// itself, and one that cannot do that either is taken.
bool CoordDumpCorelSelected(const QVariant &aShape)
{
    // The order matters: reading Selected changes nothing, while Select acts on the shape, so it
    // is tried only after the reading has failed. Other exceptions than EOleError pass on to
    // CoordDumpCorel.
    try {
        return OleGet(aShape, QStringLiteral("Selected")).toBool();
    } catch (const EOleError &) {
    }
    try {
        return OleCall(aShape, QStringLiteral("Select")).toBool();
    } catch (const EOleError &) {
    }
    return true;
}

// Walks all layers of the active page and asks each shape whether it is selected, instead of
// reading a selection list. Layers, shapes and nodes count from 1, written indexes from 0.
// Coordinates get ten decimals instead of the default six, and z is always "0".
void CoordDumpCorel(QString &FileName)
{
    bool opened = false;
    if (!CoordDumpConnect(opened))
        return;
    TCoordDumpFile file;
    if (file.Create()) {
        try {
            const QVariant layers = OleGet(OleGet(CadDocument, QStringLiteral("ActivePage")), QStringLiteral("Layers"));
            const int layerCount = OleGet(layers, QStringLiteral("Count")).toInt();
            // Ends both outer loops from inside: a break alone would leave only the shapes of one
            // layer and go on with the next.
            bool stop = false;
            for (int l = 1; l <= layerCount && !stop; ++l) {
                const QVariant shapes = OleGet(OleCall(layers, QStringLiteral("Item"), {l}), QStringLiteral("Shapes"));
                const int shapeCount = OleGet(shapes, QStringLiteral("Count")).toInt();
                for (int k = 1; k <= shapeCount && !stop; ++k) {
                    const QVariant shape = OleCall(shapes, QStringLiteral("Item"), {k});
                    if (!CoordDumpCorelSelected(shape))
                        continue;
                    const int type = OleGet(shape, QStringLiteral("Type")).toInt();
                    if (type == 3) {
                        QVariant nodes;
                        int n = 0;
                        // Caught here and not by the outer handler, so that a curve whose nodes
                        // cannot be listed ends the walk in an orderly way. The lines of earlier
                        // shapes are kept.
                        try {
                            nodes = OleGet(OleGet(shape, QStringLiteral("Curve")), QStringLiteral("Nodes"));
                            n = OleGet(nodes, QStringLiteral("Count")).toInt();
                        } catch (const EOleError &aError) {
                            CoordDumpLog(QString::fromUtf8(aError.what()));
                            stop = true;
                            break;
                        }
                        for (int j = 1; j <= n; ++j) {
                            const QVariant node = OleCall(nodes, QStringLiteral("Item"), {j});
                            file.Line({QString::number(j - 1), CoordDumpNumber(OleGet(node, QStringLiteral("PositionX")).toDouble(), 10),
                                       CoordDumpNumber(OleGet(node, QStringLiteral("PositionY")).toDouble(), 10),
                                       QStringLiteral("0"), QStringLiteral("0")});
                        }
                    } else if (type == 19) {
                        int index = 0;
                        // This type is read through its two ends and gives exactly two lines, with
                        // index 0 for StartPoint and 1 for EndPoint.
                        for (const char *end : {"StartPoint", "EndPoint"}) {
                            const QVariant point = OleGet(shape, QLatin1String(end));
                            file.Line({QString::number(index++), CoordDumpNumber(OleGet(point, QStringLiteral("PositionX")).toDouble(), 10),
                                       CoordDumpNumber(OleGet(point, QStringLiteral("PositionY")).toDouble(), 10),
                                       QStringLiteral("0"), QStringLiteral("0")});
                        }
                    }
                }
            }
        } catch (const std::exception &aError) {
            CoordDumpLog(QString::fromUtf8(aError.what()));
        }
        CoordDumpFinish(file, FileName);
    }
    if (opened)
        DisconnectCad();
}

} // namespace

// aFileLiteral must already be a BASIC literal with its quotes, as CadBasicString gives it,
// because it is put into the Open statement unchanged. The macro takes the selection set first and
// the fence only when that fails. It opens the file before either test, so the file exists even
// when nothing is found. Each line holds the point index, x, y, z, the level and the file position
// of the element; the index runs from the array's lower bound.
QStringList CoordinateDumpUstnMacro(const QString &aFileLiteral)
{
    return {QStringLiteral("Option Base 1"),
            QStringLiteral("Sub main"),
            QStringLiteral("Dim element as New MbeElement"),
            QStringLiteral("Dim elemSet   as New MbeElementSet"),
            QStringLiteral("Dim setMember as MbeSetMember"),
            QStringLiteral("Dim elemText as String"),
            QStringLiteral("Dim filePos as Long"),
            QStringLiteral("dim point\tas MbePoint"),
            QStringLiteral("dim points() \tas MbePoint"),
            QStringLiteral("dim iPoint \t\tas Integer"),
            QStringLiteral("dim VtxAlert        as Integer "),
            QStringLiteral("dim level\t\tas Integer"),
            QStringLiteral("Open ") + aFileLiteral + QStringLiteral(" For Output As #1"),
            QStringLiteral("If elemSet.fromSelectionSet (1) <> MBE_Success Then"),
            QStringLiteral("If elemSet.fromFence () <> MBE_Success Then"),
            QStringLiteral("MbeWritePrompt \"Nie zaznaczono żadnych elementów i nie zdefiniowano ogrodzenia\"   "),
            QStringLiteral("Else"),
            QStringLiteral("MbeWriteStatus \"Czytanie zawartości ogrodzenia...\""),
            QStringLiteral("End If"),
            QStringLiteral("Else"),
            QStringLiteral("MbeWriteStatus \"Czytanie zaznaczonych elementów...\""),
            QStringLiteral("End If"),
            QStringLiteral("status = elemSet.getFirst (setMember)"),
            QStringLiteral("Do While status = MBE_Success"),
            QStringLiteral("filePos = element.fromFile (setMember.filePos, setMember.fileNum)"),
            QStringLiteral("If (element.type=MBE_Line)or(element.type=MBE_LineString)or(element.type=MBE_MultiLine) Then"),
            QStringLiteral("If element.getPoints (points) = MBE_Success Then"),
            QStringLiteral("For iPoint = LBound(points) To Ubound(points)"),
            QStringLiteral("print #1, iPoint;\" \";points(iPoint).x;\" \";points(iPoint).y;\" \";points(iPoint).z;\" \";"
                           "element.level;\" \";Str$(element.filePos)"),
            QStringLiteral("Next iPoint"),
            QStringLiteral("End If"),
            QStringLiteral("End If"),
            QStringLiteral("status = elemSet.getNext (setMember)"),
            QStringLiteral("Loop"),
            QStringLiteral("Close #1"),
            QStringLiteral("MbeWriteStatus \"\""),
            QStringLiteral("End Sub")};
}

// The result is 1 on every path, so it tells nothing about success; the caller has to look at
// FileName. Roads that produce no file leave it as it came in, so a caller should pass it empty.
int DumpUstnElementCoordinates(QString &FileName, int What, int Mode)
{
    Q_UNUSED(Mode);
    // Has to come first, since the choice below rests on CadPlatform.
    EnsureCadPlatform();
    // The built-in editor also gives its selected texts (What 2); otherwise, and elsewhere, the
    // vertices of the user's selected lines are asked for.
    if (CadPlatform == cadRvxCad) {
        if (What == 2)
            CoordDumpEditorTexts(FileName);
        else
            CoordDumpEditorLines(FileName);
        return 1;
    }
    switch (CadPlatform) {
    case cadUstn7:
        CoordDumpByMacro(FileName);
        break;
    // Here the version decides: 8 takes the macro road, 10 and above the model road.
    case cadUstn:
        // A version that was not read counts as one with BASIC macros.
        if (!(CadProductVersion >= 10))
            CoordDumpByMacro(FileName);
        else
            CoordDumpByModel(FileName);
        break;
    case cadAcad:
    case cadIcad:
        CoordDumpByModel(FileName);
        break;
    case cadTurboCad:
        CoordDumpTurboCad(FileName);
        break;
    case cadDesignCad:
        CoordDumpDesignCad(FileName);
        break;
    case cadCorelDraw:
        CoordDumpCorel(FileName);
        break;
    // A platform without a road of its own leaves FileName untouched.
    default:
        break;
    }
    return 1;
}
