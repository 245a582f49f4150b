// Blocks, block files, groups and the pending extended data against the host: what the link's
// routines leave in the host's drawing, read back from the saved drawing with ezdxf.
#include "CadBlocks.h"
#include "CadCreatedEntities.h"
#include "CadActiveProps.h"
#include "CadDrawLines.h"
#include "CadCommandState.h"
#include "CadEntityObjects.h"
#include "CadHostTestSupport.h"
#include "CadModelIntf.h"
#include "../cadmodel/DxfTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>

using namespace cadhosttest;

namespace {

// The dump script below spells this name out again. It skips a missing dictionary silently, so a
// change made in one place only shows up as an empty group list, not as a script error.
const QString GroupsDictionary = QStringLiteral("CARTHIS_HOST_GROUPS");

// What the saved drawing holds: its references (name, x, y, z, x scale, rotation in degrees),
// the blocks it defines, the model space's lines and the host's groups.
const char *const BlocksDumpScript = R"(
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
msp = doc.modelspace()
out = {'inserts': [], 'blocks': [], 'lines': [], 'groups': {}}
for e in msp.query('INSERT'):
    out['inserts'].append([e.dxf.name, e.dxf.insert.x, e.dxf.insert.y, e.dxf.insert.z, e.dxf.xscale, e.dxf.rotation])
for b in doc.blocks:
    if not b.name.startswith('*'):
        out['blocks'].append(b.name)
out['blocks'].sort()
for e in msp.query('LINE LWPOLYLINE POLYLINE'):
    out['lines'].append(e.dxf.handle)
root = doc.rootdict
if 'CARTHIS_HOST_GROUPS' in root:
    for name, record in root['CARTHIS_HOST_GROUPS'].items():
        out['groups'][name] = [str(t.value) for t in record.tags]
print(json.dumps(out))
)";

// Each test walks one or more host columns in a single body and calls Use() at the start of each
// pass. The link's settings are globals that outlast a pass, so a test sets its own values after
// Use(), which would otherwise wipe them.
class CadHostDrawBlocksTest : public CadHostTest
{
protected:
    // Clears the link state these tests touch before the base fixture takes its own down, so that
    // no collected entity, collector or block folder reaches the next test.
    void TearDown() override
    {
        ResetCadCreatedEntities();
        SetCadCreatedEntityCollector({});
        CadBlockFolder.clear();
        CadHostTest::TearDown();
    }

    // Switches to the given column and puts back what an earlier pass may have changed, such as
    // the angle of 30 or the block folder. The application name ARVEX is the one under which the
    // extended data test reads its values back.
    void Use(THostColumn aColumn)
    {
        UseColumn(aColumn);
        ResetCadCreatedEntities();
        CadBlockFolder.clear();
        CadActiveAngle = 0;
        CadXdataAppId = QStringLiteral("ARVEX");
    }

    // A block file written by another program: a line in its model space and a reference of
    // its own block LEAF (a circle).
    QString WriteBlockFile(const QString &aName)
    {
        // The folder name ends in a slash because the file name is appended to it directly. mkpath
        // also succeeds when the folder exists, so repeated calls within a test are fine.
        const QString folder = TempFolder + QStringLiteral("bloki/");
        QDir().mkpath(folder);
        const QString path = folder + aName;
        // The script prints an empty object because the helper hands back the script's JSON
        // output; here only the written file matters and the result is dropped.
        dxftest::EzdxfScript(QStringLiteral(R"(
import sys, json, ezdxf
doc = ezdxf.new('R2000')
leaf = doc.blocks.new(name='LEAF')
leaf.add_circle((0, 0), 0.5)
msp = doc.modelspace()
msp.add_line((0, 0), (0, 3))
msp.add_blockref('LEAF', (0, 3))
doc.saveas(sys.argv[1])
print(json.dumps({}))
)"),
                             {path});
        return path;
    }

    // Saves to the same saved.dxf on each call, overwriting the previous one, and returns what the
    // dump script finds there. The cell test opens that file again by name, so it must call this
    // first in each pass.
    QJsonObject SavedDrawing()
    {
        const QString saved = TempFolder + QStringLiteral("saved.dxf");
        Host->SaveDrawing(saved);
        return dxftest::EzdxfScript(QLatin1String(BlocksDumpScript), {saved});
    }

    // Puts a two-point polyline straight into the host's model space without going through the
    // link. Arguments are x before y, unlike the link's drawing calls, which take the northing
    // first.
    QString AddLine(double aX1, double aY1, double aX2, double aY2)
    {
        const auto line = Host->Drawing()->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{{aX1, aY1, 0}, {aX2, aY2, 0}});
        // The count is read after the add, so in an empty model space the first line gets 0x100 +
        // 1, written "101", and the next "102". Handles stay distinct as long as nothing is
        // removed between calls.
        const QString handle = QString::number(0x100 + Host->Drawing()->Get_ModelSpace()->Get_Count(), 16).toUpper();
        line->Set_Handle(handle);
        return handle;
    }
};

// Turns a JSON array into a list that can be compared whole. A missing key gives an empty list, so
// it fails against a non-empty expectation instead of stopping the test.
QStringList Names(const QJsonValue &aList)
{
    QStringList names;
    for (const QJsonValue &name : aList.toArray())
        names << name.toString();
    return names;
}

// One insert is run through four columns and has to leave the same reference in each: position,
// scale, rotation and block definitions are read from the saved file, not from the link's own
// account.
TEST_F(CadHostDrawBlocksTest, InsertCadBlockPlacesTheBlockFileAtTheEastingAndNorthing)
{
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad, THostColumn::AcadDde, THostColumn::Acad11}) {
        SCOPED_TRACE(HostColumnName(column));
        Use(column);
        WriteBlockFile(QStringLiteral("TREE.DXF"));
        // Has to follow Use(), which clears the folder and sets the angle back to 0.
        CadBlockFolder = TempFolder + QStringLiteral("bloki/");
        CadActiveAngle = 30;
        EXPECT_EQ(InsertCadBlock(QStringLiteral("TREE"), 100, 200, 0, 2), 1);
        const QStringList handles = Host->EntityHandles();
        ASSERT_EQ(handles.size(), 1);
        // The recorded handle is compared only when the link works over automation; for the other
        // columns the single entity in the host is the evidence.
        if (CadUseOle) {
            EXPECT_EQ(LastCreatedHandle.toStdString(), handles.last().toStdString());
        }
        const QJsonObject dump = SavedDrawing();
        const QJsonArray inserts = dump.value(QStringLiteral("inserts")).toArray();
        ASSERT_EQ(inserts.size(), 1);
        const QJsonArray insert = inserts.at(0).toArray();
        EXPECT_EQ(insert.at(0).toString(), QStringLiteral("TREE"));
        // The call gives northing 100 and easting 200, so the drawing must hold x = 200 and y =
        // 100.
        EXPECT_NEAR(insert.at(1).toDouble(), 200, 1e-9);
        EXPECT_NEAR(insert.at(2).toDouble(), 100, 1e-9);
        EXPECT_NEAR(insert.at(3).toDouble(), 0, 1e-9);
        EXPECT_NEAR(insert.at(4).toDouble(), 2, 1e-9);
        // The link's angle turns the opposite way to the drawing's: 30 becomes 360 - 30 = 330
        // degrees.
        EXPECT_NEAR(insert.at(5).toDouble(), 330, 1e-6);
        // LEAF comes along because the file's model space refers to it. The script sorts the
        // names, so the order of definition does not matter.
        EXPECT_EQ(Names(dump.value(QStringLiteral("blocks"))), (QStringList{"LEAF", "TREE"}));
    }
}

// Two failures with different results: 0 when there is no such block to insert, and -1 when the
// block is defined but placing it fails.
TEST_F(CadHostDrawBlocksTest, AMissingBlockDrawsNothing)
{
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        Use(column);
        EXPECT_EQ(InsertCadBlock(QStringLiteral("BRAK"), 100, 200, 0, 1), 0);
        EXPECT_TRUE(Host->EntityHandles().isEmpty());
        EXPECT_TRUE(LastCreatedHandle.isEmpty());
    }
    // A block the drawing defines whose insert fails: -1, and nothing typed after it.
    Use(THostColumn::Acad);
    WriteBlockFile(QStringLiteral("TREE.DXF"));
    // TREE is defined before the failure is armed, so the load itself runs undisturbed and the
    // failure meets only the insert under test.
    ASSERT_EQ(LoadCadBlockFile(TempFolder + QStringLiteral("bloki/TREE.DXF"), false), 1);
    Host->FailCall(QStringLiteral("ModelSpace.InsertBlock"), 0);
    // Drops the calls made by the load, so the search for SendCommand below covers the failed
    // insert alone.
    ClearTrace();
    EXPECT_EQ(InsertCadBlock(QStringLiteral("TREE"), 100, 200, 0, 1), -1);
    EXPECT_TRUE(Host->EntityHandles().isEmpty());
    for (const QString &line : Trace())
        EXPECT_FALSE(line.contains(QLatin1String("SendCommand"))) << line.toStdString();
}

TEST_F(CadHostDrawBlocksTest, LoadCadBlockFileLeavesTheDefinitionsAndNoReference)
{
    // With drop set, the block named after the file goes and the nested LEAF stays; without it
    // both remain. In both cases the load reports 1 and leaves no reference in the model space.
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropping the file's definition" : "keeping it");
        Use(THostColumn::Acad);
        const QString file = WriteBlockFile(QStringLiteral("TREE.DXF"));
        EXPECT_EQ(LoadCadBlockFile(file, drop), 1);
        EXPECT_TRUE(Host->EntityHandles().isEmpty());
        EXPECT_EQ(Names(SavedDrawing().value(QStringLiteral("blocks"))),
                  drop ? QStringList{"LEAF"} : (QStringList{"LEAF", "TREE"}));
    }
    // This file was not written, so the load has nothing to read and returns 0.
    EXPECT_EQ(LoadCadBlockFile(TempFolder + QStringLiteral("bloki/BRAK.DXF"), false), 0);
}

TEST_F(CadHostDrawBlocksTest, ABlockFileThatWasNotInsertedDeletesNothing)
{
    // In batch mode the typed insert's result is only that the command went: the model space
    // tells whether a reference came.
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        Use(column);
        // An entity that was there before the load. If the load deleted the last entity without
        // checking that its own reference had arrived, this line would be lost.
        const QString users = AddLine(0, 0, 5, 5);
        // A file the host cannot read: a coordinate that is no number.
        const QString file = TempFolder + QStringLiteral("zepsuty.dxf");
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\nabc\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n");
        // Closing flushes the text to disk before the host tries to read it.
        broken.close();
        CadBatchMode = true;
        EXPECT_EQ(LoadCadBlockFile(file, false), 0);
        // Switched off straight after the call, so that batch mode does not carry over into the
        // next column.
        CadBatchMode = false;
        // Comparing the whole list shows both that the earlier line survived and that the
        // unreadable file added nothing.
        EXPECT_EQ(Host->EntityHandles(), QStringList{users});
    }
}

TEST_F(CadHostDrawBlocksTest, ThreeCollectedLinesMakeOneGroup)
{
    struct TCase {
        THostColumn Column;
        bool PointObjects; ///< IntelliCAD with point objects: the group by the LISP program
        QString Name;
        QString Description;
        QString GroupName;
    };
    // The second case gives no name and expects the group under *A1. The third puts quotes and a
    // backslash into the description, which must come through the LISP text unchanged.
    const TCase cases[] = {
        {THostColumn::Acad, false, QStringLiteral("Płot"), QStringLiteral("ogrodzenie"), QStringLiteral("Płot")},
        {THostColumn::Acad, false, QString(), QString(), QStringLiteral("*A1")},
        {THostColumn::Icad, true, QStringLiteral("Płot"), QStringLiteral("opis \"cytat\" C:\\x"), QStringLiteral("Płot")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(HostColumnName(c.Column) + std::string(" ") + c.GroupName.toStdString());
        Use(c.Column);
        CadIcadPointObjects = c.PointObjects;
        // Elements of a braced list are evaluated from left to right, so the handles follow the
        // order of drawing: 101, 102, 103 in an empty model space. The member checks below rely on
        // that order.
        const QStringList lines{AddLine(0, 0, 0, 10), AddLine(0, 10, 20, 10), AddLine(20, 10, 0, 0)};
        // The result is kept so that DisconnectCad is called only if this call made the
        // connection.
        const bool connected = ConnectCad();
        ASSERT_EQ(BeginCreatedEntitiesList(), 1);
        for (const QString &handle : lines) {
            QVariant object;
            CadHandleToObject(handle, object);
            // The three lines are given the same corners, since nothing checked here depends on
            // where the group lies; the cell test further down passes the real ones.
            EXPECT_TRUE(AddCreatedEntity(object, 0, 0, 0, 10, 20, 0));
        }
        EXPECT_EQ(GroupCadEntities(c.Name, c.Description, true), 1);
        if (connected)
            DisconnectCad();
        const std::optional<TCadHostXData> group = Host->DictionaryRecord(GroupsDictionary, c.GroupName);
        ASSERT_TRUE(group.has_value());
        // One text entry for the description comes first, then one handle entry per member. The
        // values below line up with these codes by position.
        EXPECT_EQ(group->Codes, (QList<int>{300, 340, 340, 340}));
        // The group object takes no description; the LISP program gives it.
        const QString description = c.PointObjects ? c.Description : QString();
        EXPECT_EQ(group->Values, (QVariantList{description, lines.at(0), lines.at(1), lines.at(2)}));
        const QJsonObject saved = SavedDrawing().value(QStringLiteral("groups")).toObject();
        // Joined into one string so that a failure prints readable text. An empty description
        // still keeps its place, as in "|101|102|103".
        EXPECT_EQ(Names(saved.value(c.GroupName)).join(QLatin1Char('|')).toStdString(),
                  (QStringList{description, lines.at(0), lines.at(1), lines.at(2)}).join(QLatin1Char('|')).toStdString());
    }
}

TEST_F(CadHostDrawBlocksTest, PendingXdataGoesOntoTheNewReference)
{
    Use(THostColumn::Acad);
    WriteBlockFile(QStringLiteral("TREE.DXF"));
    CadBlockFolder = TempFolder + QStringLiteral("bloki/");
    // A second entity in the drawing, so that the reference is not the only thing the data could
    // land on.
    AddLine(0, 0, 1, 1);
    ASSERT_EQ(InsertCadBlock(QStringLiteral("TREE"), 1, 2, 0, 1), 1);
    // Taken before the attach, to show afterwards that adding data did not change which entity
    // counts as the last one created.
    const QString reference = LastCreatedHandle;
    PendingEntityXdata = QStringLiteral("ID=7;Nazwa=Dąb");
    AttachPendingXdataToLastEntity(QString());
    EXPECT_EQ(LastCreatedHandle.toStdString(), reference.toStdString());
    const std::optional<TCadHostXData> data = Host->EntityXData(reference, QStringLiteral("ARVEX"));
    ASSERT_TRUE(data.has_value());
    // The text must be stored as one value, not split at the semicolon, and with its Polish letter
    // intact.
    EXPECT_TRUE(data->Values.contains(QVariant(QStringLiteral("ID=7;Nazwa=Dąb")))) << data->Values.size();
}

TEST_F(CadHostDrawBlocksTest, CellsOfTheLibraryArePlacedByKeyinOrAutomation)
{
    for (THostColumn column : {THostColumn::UstnCom, THostColumn::UstnDde, THostColumn::Ustn7Dde}) {
        SCOPED_TRACE(HostColumnName(column));
        Use(column);
        // The cell library: a DXF whose blocks are the cells, written by another program.
        const QString library = TempFolder + QStringLiteral("komorki.dxf");
        dxftest::EzdxfScript(QStringLiteral(R"(
import sys, json, ezdxf
doc = ezdxf.new('R2000')
doc.blocks.new(name='TREE').add_circle((0, 0), 0.5)
doc.saveas(sys.argv[1])
print(json.dumps({}))
)"),
                             {library});
        CadUstnCellLibrary = library;
        EXPECT_EQ(InsertCadBlock(QStringLiteral("TREE"), 100, 200, 0, 2), 1);
        // An empty name places the active cell relative, then types the empty name, which places
        // nothing. The key-in road made TREE the active cell; automation places a cell without
        // making it active, so over automation there is no active cell to place.
        const bool automation = column == THostColumn::UstnCom;
        // The result is not checked, because the two roads differ here; the count of references
        // below tells what was placed.
        InsertCadBlock(QString(), 110, 210, 0, 1);
        // There is no cell BRAK. Automation reports 0, while the key-in road returns 1 although
        // nothing is placed, as the count below confirms.
        EXPECT_EQ(InsertCadBlock(QStringLiteral("BRAK"), 120, 220, 0, 1), automation ? 0 : 1);
        const QJsonArray inserts = SavedDrawing().value(QStringLiteral("inserts")).toArray();
        ASSERT_EQ(inserts.size(), automation ? 1 : 2);
        // Rows hold x, y and scale, so the first call's northing 100, easting 200 and scale 2
        // become 200, 100, 2. The second row is the active cell and is reached only on the key-in
        // road.
        const double expected[2][3] = {{200, 100, 2}, {210, 110, 1}};
        for (int i = 0; i < int(inserts.size()); ++i) {
            const QJsonArray insert = inserts.at(i).toArray();
            EXPECT_EQ(insert.at(0).toString().toStdString(), "TREE");
            EXPECT_NEAR(insert.at(1).toDouble(), expected[i][0], 1e-9);
            EXPECT_NEAR(insert.at(2).toDouble(), expected[i][1], 1e-9);
            EXPECT_NEAR(insert.at(4).toDouble(), expected[i][2], 1e-9);
        }
        // Use() does not reset the library, so each pass clears it itself.
        CadUstnCellLibrary.clear();
    }
}

TEST_F(CadHostDrawBlocksTest, ThreeCollectedElementsMakeOneCellAtTheCentre)
{
    // Lines (northing, easting) from (0, 0) to (10, 0), (10, 0) to (10, 20) and (10, 20) to (0, 0),
    // already in the model; the cell made of their copies takes their place.
    for (const bool addFails : {false, true}) {
        SCOPED_TRACE(addFails ? "the cell cannot be added" : "the cell is added");
        Use(THostColumn::UstnCom);
        const QStringList lines{AddLine(0, 0, 0, 10), AddLine(0, 10, 20, 10), AddLine(20, 10, 0, 0)};
        // The same three lines as above in the link's order, northing then easting: AddLine(0, 10,
        // 20, 10) in x and y is (10, 0) to (10, 20) here.
        const double corners[3][4] = {{0, 0, 10, 0}, {10, 0, 10, 20}, {10, 20, 0, 0}};
        const bool connected = ConnectCad();
        ASSERT_EQ(BeginCreatedEntitiesList(), 1);
        for (int i = 0; i < 3; ++i) {
            // The link names MicroStation's elements by their id in decimal.
            QVariant element;
            // The handle is hexadecimal text, so "101" is read in base 16 and passed on as "257".
            CadHandleToObject(QString::number(lines.at(i).toLongLong(nullptr, 16)), element);
            EXPECT_TRUE(AddCreatedEntity(element, corners[i][0], corners[i][1], 0, corners[i][2], corners[i][3], 0));
        }
        // Armed only after the elements are collected, so the failure strikes while the cell is
        // being made.
        if (addFails)
            Host->FailCall(QStringLiteral("Model.AddElement"), 0);
        // Returns 1 in both passes, even when the cell cannot be added, so the outcome has to be
        // read from the drawing.
        EXPECT_EQ(GroupCadEntities(QStringLiteral("ignored"), QString(), true), 1);
        if (connected)
            DisconnectCad();
        const QJsonObject dump = SavedDrawing();
        const QJsonArray inserts = dump.value(QStringLiteral("inserts")).toArray();
        if (addFails) {
            // The collected elements stay where they were; no cell stands.
            EXPECT_EQ(Host->EntityHandles(), lines);
            EXPECT_TRUE(inserts.isEmpty());
            continue;
        }
        // The script looks for lines in the model space only. The copies inside the cell's block
        // do not count, so an empty list means the originals are gone.
        EXPECT_TRUE(dump.value(QStringLiteral("lines")).toArray().isEmpty());
        ASSERT_EQ(inserts.size(), 1);
        const QJsonArray cell = inserts.at(0).toArray();
        // The centre of the collected extents: eastings run from 0 to 20, giving x = 10, and
        // northings from 0 to 10, giving y = 5.
        EXPECT_NEAR(cell.at(1).toDouble(), 10, 1e-9);
        EXPECT_NEAR(cell.at(2).toDouble(), 5, 1e-9);
        EXPECT_NEAR(cell.at(3).toDouble(), 0, 1e-9);
        // The cell's block holds the three lines, placed about the origin.
        const QJsonObject parts = dxftest::EzdxfScript(QStringLiteral(R"(
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
ref = doc.modelspace().query('INSERT')[0]
points = []
for e in ref.virtual_entities():
    kind = e.dxftype()
    if kind == 'POLYLINE':
        vertices = [v.dxf.location for v in e.vertices]
    elif kind == 'LWPOLYLINE':
        vertices = list(e.get_points('xy'))
    else:
        vertices = [e.dxf.start, e.dxf.end]
    for v in vertices:
        points.append([round(v[0], 6), round(v[1], 6)])
print(json.dumps({'count': len(list(ref.virtual_entities())), 'points': points}))
)"),
                                                       {TempFolder + QStringLiteral("saved.dxf")});
        EXPECT_EQ(parts.value(QStringLiteral("count")).toInt(), 3);
        const QJsonArray points = parts.value(QStringLiteral("points")).toArray();
        ASSERT_EQ(points.size(), 6);
        // Each line gives two points, so 2 and 3 are the ends of the second line, x from 0 to 20
        // at y = 10. The script rounds to six places, which is why exact comparison works.
        EXPECT_EQ(points.at(2).toArray().at(0).toDouble(), 0);
        EXPECT_EQ(points.at(3).toArray().at(0).toDouble(), 20);
        EXPECT_EQ(points.at(3).toArray().at(1).toDouble(), 10);
    }
}

TEST_F(CadHostDrawBlocksTest, ThreeLinesDrawnWhileCollectingBecomeOneCell)
{
    // Northing first: (0, 0)-(10, 0), (10, 0)-(10, 20), (10, 20)-(0, 0). Collected lines stay out of
    // the model until the cell takes them.
    Use(THostColumn::UstnCom);
    ASSERT_EQ(BeginCreatedEntitiesList(), 1);
    EXPECT_EQ(DrawCadLine(0, 0, 0, 10, 0, 0), 1);
    EXPECT_EQ(DrawCadLine(10, 0, 0, 10, 20, 0), 1);
    EXPECT_EQ(DrawCadLine(10, 20, 0, 0, 0, 0), 1);
    // Each draw call reported 1, yet the model is still empty: the lines are held in the
    // collection until it is grouped.
    EXPECT_TRUE(Host->EntityHandles().isEmpty());
    EXPECT_EQ(GroupCadEntities(QString(), QString(), false), 1);
    const QJsonObject dump = SavedDrawing();
    EXPECT_TRUE(dump.value(QStringLiteral("lines")).toArray().isEmpty());
    const QJsonArray inserts = dump.value(QStringLiteral("inserts")).toArray();
    ASSERT_EQ(inserts.size(), 1);
    const QJsonArray cell = inserts.at(0).toArray();
    // The same three lines as in the test before, so the cell must stand at the same centre, x =
    // 10 and y = 5.
    EXPECT_NEAR(cell.at(1).toDouble(), 10, 1e-9);
    EXPECT_NEAR(cell.at(2).toDouble(), 5, 1e-9);
    EXPECT_NEAR(cell.at(3).toDouble(), 0, 1e-9);
}

} // namespace
