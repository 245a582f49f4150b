/*
 * Inserts blocks (MicroStation: cells) into the open drawing and brings missing block definitions
 * in from files. InsertCadBlock chooses the road by CAD program: the AutoCAD family and
 * MicroStation try automation first and fall back to typed commands, while TurboCAD has automation
 * only. LoadCadBlockFile gets a definition by inserting a reference and deleting it again, and
 * LoadMissingBlockDefinitions does this for the names the drawing lacks. The roads share
 * CadActiveAngle as the rotation; outside batch mode the AutoCAD and MicroStation roads also leave
 * the new object's handle in LastCreatedHandle.
 */
#include "CadBlocks.h"

#include "CadActiveProps.h"
#include "CadCommandChannel.h"
#include "CadCommandState.h"
#include "CadCommandText.h"
#include "CadDrawLines.h"
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadLinkServices.h"
#include "CadLinkStartup.h"
#include "Corvane.h"
#include "DebugLog.h"
#include "RvxGeometry.h"
#include "RvxUtils.h"

#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <numbers>

// A reference to the field in the import settings, not a copy: a change through either name is
// seen through the other.
QString &CadBlockFolder = CadLinkImportSettings().CadBlockFolder;

namespace {

// MicroStation's cell operation that cells made on 8.0902 and later take after they are placed.
const QString BlocksUstnCellFinishMethod = QStringLiteral("ResetCellRange");

void BlocksLog(const char *aWhere, const QString &aText)
{
    DebugLog(QLatin1String(aWhere) + QStringLiteral(": ") + aText);
}

bool BlocksIsFile(const QString &aPath)
{
    return !aPath.isEmpty() && QFileInfo(aPath).isFile();
}

// The file name of a path written with "\" or "/" between folders.
QString BlocksFileNamePart(const QString &aPath)
{
    // Without a separator both searches give -1, so mid(0) returns the whole text. With mixed
    // separators the later one counts: "C:\sym/tree.dwg" gives "tree.dwg".
    const qsizetype at = std::max(aPath.lastIndexOf(QLatin1Char('\\')), aPath.lastIndexOf(QLatin1Char('/')));
    return aPath.mid(at + 1);
}

// The active angle (degrees, clockwise) as the rotation of the automation roads (radians).
double BlocksActiveRotation()
{
    // Automation turns counter-clockwise, so the clockwise angle is taken from the full circle: 90
    // degrees becomes 270, about 4.712 radians.
    return (360 - CadActiveAngle) * std::numbers::pi / 180;
}

QVariant BlocksUstnPoint(double aX, double aY, double aZ)
{
    return QVariantMap{{QStringLiteral("X"), aX}, {QStringLiteral("Y"), aY}, {QStringLiteral("Z"), aZ}};
}

// The model space's entity count; -1 when it cannot be read.
int BlocksModelSpaceCount()
{
    try {
        return OleGet(CadModelSpace, QStringLiteral("Count")).toInt();
    } catch (const EOleError &) {
        return -1;
    }
}

// A name typed into a command line: read as LISP ("(", "!"), or cut by a line break or a blank
// (the command line takes a blank as Enter), it goes as a (command ...) expression instead.
bool BlocksTypedNameNeedsLisp(const QString &aName)
{
    return CadTypedValueIsUnsafe(aName) || aName.contains(QLatin1Char(' '));
}

// ---------------------------------------------------------------------------------------------
// The AutoCAD family

int BlocksInsertAcadTyped(const QString &aName, double X, double Y, double Z, double Scale)
{
    const bool counted = !CadBatchMode && CadUseOle;
    int count0 = 0;
    // An unreadable count is taken as 0 here and as 1 after the command, so when neither count can
    // be read the insert is reported as done (1 > 0).
    if (counted)
        count0 = std::max(BlocksModelSpaceCount(), 0);
    const QString scale = CadNumberText(Scale, CadF(6));
    // The sign changes because the command line, too, turns counter-clockwise; the "d" marks the
    // value as degrees.
    const QString angle = CadNumberText(FloatMod(-CadActiveAngle, 360, true), CadF(6)) + QLatin1Char('d');
    const QString point = CadDrawPoint(X, Y, Z, CadS(6));
    // Selects the dialect of the command line. IntelliCAD programs, apart from GStarCAD and
    // version 216, start INSERT through a LISP expression and take "_R" for the rotation; the
    // others take "_-INSERT", the form without a dialog, and "_ROTATE".
    const bool lispForm = CadPlatform == cadIcad && CadProgramName != QLatin1String("GStarCAD") && CadVersion != 216;
    const QString rotate = lispForm ? QStringLiteral("_R") : QStringLiteral("_ROTATE");
    const QString cr = QStringLiteral("\r");
    QString text;
    // Scale and rotation are given as options before the point, so the point can complete the
    // insert. In this form the whole command is one expression, so a blank in the name cannot act
    // as Enter. The closing character 27 is Escape, which ends a prompt still open.
    if (BlocksTypedNameNeedsLisp(aName)) {
        text = CadCommandPrefix +
               CadLispCommandExpression({lispForm ? QStringLiteral("_INSERT") : QStringLiteral("_-INSERT"), aName,
                                         QStringLiteral("_X"), scale, QStringLiteral("_Y"), scale, rotate, angle,
                                         point}) +
               cr + QChar(27);
    } else {
        text = CadCommandPrefix +
               (lispForm ? QStringLiteral("(command \"_INSERT\")") : QStringLiteral("_-INSERT")) + cr +
               EscapeLispPath(aName) + cr + QStringLiteral("_X") + cr + scale + cr + QStringLiteral("_Y") + cr +
               scale + cr + rotate + cr + angle + cr + point + cr + QChar(27);
    }
    int result = SendCadCommand(text);
    if (counted) {
        int count1 = BlocksModelSpaceCount();
        if (count1 < 0)
            count1 = 1;
        // The comparison replaces the result of sending: 40 entities before and 40 after give 0,
        // even though the command was sent.
        result = count1 > count0 ? 1 : 0;
        if (result == 0)
            StartDefaultCadCommand(false);
    }
    if (result == 1 && !CadBatchMode)
        GetLastCadEntityHandle(LastCreatedHandle);
    return result;
}

// Tries up to three ways in turn: automation with the block's name, automation with the block
// file, then the typed command. Returns 1 when inserted, -1 when automation failed for a block the
// drawing does define and no file was found, else the result of the typed command.
int BlocksInsertAcad(const QString &aName, double X, double Y, double Z, double Scale)
{
    const TCadDrawConnection connection;
    int result = 0;
    // A name that is itself an existing file is used as it stands; anything else is looked for in
    // the block folder. With the folder "C:\sym\" and the file tree.DWG in it, "tree" gives the
    // name "tree" and the file "C:\sym\tree.DWG".
    const QString path = BlocksIsFile(aName) ? aName : RemoveDoubleBackslashes(CadBlockFolder + aName);
    const QString name = BlocksFileNamePart(path);
    QString file;
    // The first match wins: the path as given, then with .DWG, then with .DXF. file stays empty
    // when none exists, and the roads below then have only the name.
    if (BlocksIsFile(path))
        file = path;
    else if (BlocksIsFile(path + QStringLiteral(".DWG")))
        file = path + QStringLiteral(".DWG");
    else if (BlocksIsFile(path + QStringLiteral(".DXF")))
        file = path + QStringLiteral(".DXF");

    if (CadDrawAcadAutomation()) {
        const QVariant point = CadDrawAutomationPoint(X, Y, Z);
        const double rotation = BlocksActiveRotation();
        QVariant block;
        // Stores the new reference in block outside the lambda, because the handle and the
        // bounding box are read from it afterwards.
        const auto insert = [&](const QString &aWhat) {
            const QVariant modelSpace =
                OleGet(OleGet(CadApplication, QStringLiteral("ActiveDocument")), QStringLiteral("ModelSpace"));
            block = OleCall(modelSpace, QStringLiteral("InsertBlock"), {point, aWhat, Scale, Scale, Scale, rotation});
            // The reference stands once InsertBlock answered: a failed update must not lead to a
            // second insert.
            try {
                OleCall(block, QStringLiteral("Update"));
            } catch (const EOleError &e) {
                BlocksLog("InsertCadBlock", QStringLiteral("the reference was not updated: ") + e.Message());
            }
        };
        try {
            // The name goes first, so that a definition already in the drawing is used; the file
            // is tried only when that fails.
            insert(name);
            result = 1;
        } catch (const EOleError &e) {
            BlocksLog("InsertCadBlock", QStringLiteral("the block was not inserted: ") + e.Message());
            if (file.isEmpty()) {
                // -1 also keeps the typed command below from running, since that needs a result of
                // 0.
                result = CadBlockExists(name) ? -1 : 0;
            } else {
                try {
                    insert(file);
                    result = 1;
                } catch (const EOleError &e2) {
                    BlocksLog("InsertCadBlock", QStringLiteral("the block file was not inserted: ") + e2.Message());
                }
            }
        }
        if (result == 1) {
            if (!CadBatchMode)
                GetCadEntityHandle(block, LastCreatedHandle);
            if (CollectCreatedEntities) {
                double minX, minY, minZ, maxX, maxY, maxZ;
                GetCadEntityBoundingBox(block, minX, minY, minZ, maxX, maxY, maxZ);
                ReportCreatedCadEntity(block, minY, minX, minZ, maxY, maxX, maxZ);
            }
        }
    }
    // Reached with 0 when automation is not available or when its tries failed. The file is
    // preferred here because a definition found only on disk cannot be inserted by its bare name.
    if (result == 0)
        result = BlocksInsertAcadTyped(file.isEmpty() ? name : file, X, Y, Z, Scale);
    return result;
}

// ---------------------------------------------------------------------------------------------
// MicroStation

// The cell from the attached library through automation; false when it could not be placed.
bool BlocksInsertUstnAutomation(const QString &aName, double X, double Y, double Z, double Scale, bool &aCollected)
{
    aCollected = false;
    try {
        if (!CadApplicationDispatch)
            throw EOleError(QStringLiteral("no application"));
        const QVariant app = OleVariant(CadApplicationDispatch);
        // X and Y change places: X 100, Y 200 becomes MicroStation's X 200, Y 100. Scaling and
        // rotating use this same point as their centre, so the insertion point does not move.
        const QVariant origin = BlocksUstnPoint(Y, X, Z);
        const QVariant cell = OleCall(app, QStringLiteral("CreateCellElement3"), {aName, origin, true});
        OleCall(cell, QStringLiteral("ScaleUniform"), {origin, Scale});
        OleObject(cell)->SetProperty(QStringLiteral("Level"),
                                     OleGet(OleGet(app, QStringLiteral("ActiveSettings")), QStringLiteral("Level")));
        OleCall(cell, QStringLiteral("RotateAboutZ"), {origin, BlocksActiveRotation()});
        // A failure of this step is only logged; the inner try keeps it from abandoning a cell
        // that can still be placed.
        if (CadProductVersion >= 8.0902f) {
            try {
                OleCall(cell, BlocksUstnCellFinishMethod);
            } catch (const EOleError &e) {
                BlocksLog("InsertCadBlock", BlocksUstnCellFinishMethod + QStringLiteral(": ") + e.Message());
            }
        }
        if (CollectCreatedEntities) {
            double lowX, lowY, lowZ, highX, highY, highZ;
            // The box is in MicroStation's axes, so X and Y are exchanged back when it is
            // reported. If the box cannot be read, aCollected stays false and the cell is added to
            // the model below like any other.
            if (GetCadEntityBoundingBox(cell, lowX, lowY, lowZ, highX, highY, highZ) == 1)
                aCollected = ReportCreatedCadEntity(cell, lowY, lowX, lowZ, highY, highX, highZ);
        }
        if (!aCollected)
            OleCall(OleGet(app, QStringLiteral("ActiveModelReference")), QStringLiteral("AddElement"), {cell});
        return true;
    } catch (const EOleError &e) {
        BlocksLog("InsertCadBlock", QStringLiteral("the cell was not placed: ") + e.Message());
        aCollected = false;
        return false;
    }
}

int BlocksInsertUstn(const QString &aName, double X, double Y, double Z, double Scale)
{
    int result = 0;
    if (!CadBatchMode)
        AttachUstnCellLibrary();
    bool collected = false;
    // An empty name skips automation, which needs a name to create the cell.
    if (CadDrawUstnAutomation() && !aName.isEmpty() && BlocksInsertUstnAutomation(aName, X, Y, Z, Scale, collected))
        result = 1;
    if (result == 0) {
        // With automation at hand the model tells whether the key-in placed anything: a cell the
        // library lacks is then 0, as on the automation road.
        const int before = CadDrawUstnAutomation() ? GetCadEntityCount() : -1;
        const QString scale = QStringLiteral("as=") + CadNumberText(Scale, CadS(6));
        const QString point = QStringLiteral(";xy=") + CadDrawPoint(X, Y, Z, CadS(6));
        if (aName.isEmpty())
            SendCadCommand(scale + QStringLiteral(";place cell relative") + point);
        result = SendCadCommand(scale + QStringLiteral(";ar=") + CadUstnCleanName(aName) + point);
        if (!CadBatchMode)
            EndCadCommand();
        // Success needs growth: with 40 elements before and 40 after, a key-in that was sent still
        // gives 0.
        if (result > 0 && before >= 0 && GetCadEntityCount() <= before)
            result = 0;
    }
    // A collected cell was not added to the model, so the last entity there would be a different
    // one and its handle must not be taken.
    if (result > 0 && !CadBatchMode && !collected)
        GetLastCadEntityHandle(LastCreatedHandle);
    return result;
}

// ---------------------------------------------------------------------------------------------
// TurboCAD

int BlocksInsertTurboCad(const QString &aName, double X, double Y, double Z, double Scale)
{
    const TCadDrawConnection connection;
    try {
        const QVariant blocks = OleGet(CadDocument, QStringLiteral("Blocks"));
        const int count = OleGet(blocks, QStringLiteral("Count")).toInt();
        for (int i = 0; i < count; ++i) {
            const QVariant block = OleCall(blocks, QStringLiteral("Item"), {i});
            if (OleGet(block, QStringLiteral("Name")).toString() != aName)
                continue;
            // Y is passed before X, the same exchange of axes as for MicroStation.
            OleCall(OleGet(CadDocument, QStringLiteral("Graphics")), QStringLiteral("AddBlockInsertion"),
                    {block, Y, X, Z, Scale, Scale, Scale, BlocksActiveRotation()});
            return 1;
        }
    } catch (const EOleError &e) {
        BlocksLog("InsertCadBlock", e.Message());
    }
    return 0;
}

} // namespace

// CadDrawBegin both prepares the drawing and names the group of the CAD program. Besides the
// results of the single roads, a program of no known group gives CadDrawUnsupported.
int InsertCadBlock(const QString &Name, double X, double Y, double Z, double Scale)
{
    switch (CadDrawBegin()) {
    case TCadDrawGroup::Acad:
        return BlocksInsertAcad(Name, X, Y, Z, Scale);
    case TCadDrawGroup::Ustn:
        return BlocksInsertUstn(Name, X, Y, Z, Scale);
    case TCadDrawGroup::TurboCad:
        return BlocksInsertTurboCad(Name, X, Y, Z, Scale);
    default:
        return CadDrawUnsupported;
    }
}

// Brings the definition in by inserting the file at the origin with scale 1 and deleting the
// reference; the definition stays in the drawing unless DropDefinition asks for its removal.
// Returns 0 at once when the file is missing or the program is not of the AutoCAD family.
int LoadCadBlockFile(const QString &FileName, bool DropDefinition)
{
    if (!BlocksIsFile(FileName))
        return 0;
    const TCadDrawConnection connection;
    if (CadPlatform != cadAcad && CadPlatform != cadIcad)
        return 0;
    int result = 0;
    // -1 stands for a block count that was not read; the definition is then never dropped, since
    // nothing shows that it is new.
    int blocks0 = -1;
    if (CadUseOle) {
        try {
            blocks0 = OleGet(OleGet(CadDocument, QStringLiteral("Blocks")), QStringLiteral("Count")).toInt();
            const QVariant modelSpace =
                OleGet(OleGet(CadApplication, QStringLiteral("ActiveDocument")), QStringLiteral("ModelSpace"));
            const QVariant block = OleCall(modelSpace, QStringLiteral("InsertBlock"),
                                           {CadDrawAutomationPoint(0, 0, 0), FileName, 1.0, 1.0, 1.0, 0.0});
            OleCall(block, QStringLiteral("Delete"));
            result = 1;
        } catch (const EOleError &e) {
            BlocksLog("LoadCadBlockFile", e.Message());
        }
    }
    if (result == 0) {
        // The reference is deleted only when the model space grew: after an insert that did not
        // happen the last entity is the user's.
        const int before = CadUseOle ? BlocksModelSpaceCount() : -1;
        result = InsertCadBlock(FileName, 0, 0, 0, 1.0);
        if (result > 0) {
            const int after = before >= 0 ? BlocksModelSpaceCount() : -1;
            if (before >= 0 && after > before) {
                SendCadCommand(QStringLiteral("_.Delete _L\r\r"));
            } else if (before >= 0) {
                BlocksLog("LoadCadBlockFile", QStringLiteral("the model space did not grow: nothing was loaded"));
                result = 0;
            }
        }
    }
    if (CadUseOle) {
        try {
            const QVariant blocks = OleGet(CadDocument, QStringLiteral("Blocks"));
            const int blocks1 = OleGet(blocks, QStringLiteral("Count")).toInt();
            // A definition that was there before the load is not removed: the count must have
            // grown. The new one is taken to be the last: with 13 blocks the index is 12 when
            // items count from 0 and 13 when they count from 1, which is why the index base is
            // detected first.
            if (blocks0 >= 0 && blocks1 > blocks0 && DropDefinition) {
                DetectIcadItemIndexBase();
                OleCall(OleCall(blocks, QStringLiteral("Item"), {blocks1 - 1 + CadIcadItemBase}),
                        QStringLiteral("Delete"));
            }
        } catch (const EOleError &e) {
            BlocksLog("LoadCadBlockFile", e.Message());
        }
    }
    return result;
}

// Loads name.dwg from the block folder for each name the drawing does not define. A name without
// such a file is passed over silently, and the results of the loads are not reported.
void LoadMissingBlockDefinitions(const QStringList &Names)
{
    QString names;
    GetCadBlockNames(names);
    // Kept in upper case, and compared in upper case below, so that "Tree" counts as defined when
    // the drawing has "TREE".
    QSet<QString> defined;
    for (const QString &name : names.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        defined.insert(name.toUpper());
    QString folder = CadBlockFolder;
    QChar separator = QLatin1Char('\\');
    // Reuses the separator the folder ends with, so the path gets exactly one: "C:/sym/" and
    // "tree" give "C:/sym/tree.dwg". A folder without one at its end gets a backslash.
    if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/'))) {
        separator = folder.back();
        folder.chop(1);
    }
    for (const QString &name : Names) {
        const QString path = folder + separator + name + QStringLiteral(".dwg");
        // false keeps the definition in the drawing, which is the purpose of the load.
        if (!defined.contains(FileNameWithoutExt(path).toUpper()) && BlocksIsFile(path))
            LoadCadBlockFile(path, false);
    }
}

// Asks for the block by name and takes an EOleError as "not there". false therefore also covers a
// drawing that could not be asked.
bool CadBlockExists(const QString &Name)
{
    try {
        const QVariant item = OleCall(OleGet(CadDocument, QStringLiteral("Blocks")), QStringLiteral("Item"), {Name});
        return !OleGet(item, QStringLiteral("Name")).toString().isEmpty();
    } catch (const EOleError &) {
        return false;
    }
}
