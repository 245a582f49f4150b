// Collecting what the drawing commands created and binding it into a group or a cell, the
// pending extended data written onto the last entity, and which programs keep a DXF's handles.
// The expected calls and programs are written by hand from what each platform takes.
#include "CadBlocksRecordingCad.h"

#include "CadCreatedEntities.h"

namespace {

using namespace cadblockstest;

// Fixture for the collection's life: BeginCreatedEntitiesList opens it, AddCreatedEntity fills it
// and widens the extents, and GroupCadEntities binds the contents and closes it. The recording
// program notes each call as text, so tests compare whole call sequences, including their order
// and the calls marked as failed.
class CadCreatedEntitiesTest : public CadBlocksTestBase
{
public:
    // Three lines of a triangle, northing first: (0, 0)-(10, 0), (10, 0)-(10, 20), (10, 20)-(0, 0).
    void CollectTriangle()
    {
        // The second string is the entity's handle. The LISP programs below reach the lines
        // through these handles, while the object calls show the names L1 to L3.
        const QVariant lines[] = {Entity(QStringLiteral("L1"), QStringLiteral("2B")),
                                  Entity(QStringLiteral("L2"), QStringLiteral("2C")),
                                  Entity(QStringLiteral("L3"), QStringLiteral("2D"))};
        // Each end is given as northing, easting, elevation. The three lines span northing 0 to 10
        // and easting 0 to 20, so the centre expected in the cell rows is X 10, Y 5, Z 0.
        EXPECT_TRUE(AddCreatedEntity(lines[0], 0, 0, 0, 10, 0, 0));
        EXPECT_TRUE(AddCreatedEntity(lines[1], 10, 0, 0, 10, 20, 0));
        EXPECT_TRUE(AddCreatedEntity(lines[2], 10, 20, 0, 0, 0, 0));
    }
};

// One row of the grouping table: the column to run on, the arguments of GroupCadEntities, and what
// it should return, call and load.
struct TGroupCase {
    const char *Row;
    TBlocksColumn Column;
    QString Name;
    QString Description;
    // Tells that the elements already stand in the model, so a cell must take clones and the
    // originals must be removed.
    bool InModel;
    // The expected result says whether a collection was open, not whether a group came about: rows
    // with an empty list or a failed cell still expect 1.
    int Result;
    QStringList Trace;
    // Runs after the column is set up, to make a call fail or switch a global setting for this
    // row.
    std::function<void(CadCreatedEntitiesTest &)> Setup = {};
    bool Collect = true; ///< the three lines are collected
    QString Program = {}; ///< the LISP program loaded from its file
};

TEST_F(CadCreatedEntitiesTest, GroupCadEntitiesOnEveryPlatform)
{
    // The shared start of the program as the trace shows it, with quotes and returns escaped once
    // more than in the program itself. Each row that uses it adds its own name and the closing
    // part.
    const QString lisp =
        QStringLiteral("(setq ss (ssadd))\\r(ssadd (handent \\\"2B\\\") ss)\\r(ssadd (handent \\\"2C\\\") ss)\\r"
                       "(ssadd (handent \\\"2D\\\") ss)\\r(command \\\"_-group\\\" \\\"_C\\\" ");
    // In the rows with elements in the model, the originals are removed in reverse order and only
    // once the cell has been added, so a failure before that loses nothing. The failure setting
    // {1} on Model.AddElement hits the first call alone: the cell is refused, and the three single
    // elements after it go in.
    const TGroupCase cases[] = {
        {"the group object takes the collected entities", TBlocksColumn::Acad, "Ogrodzenie", "płot", false, 1,
         {"Groups.Add(\"Ogrodzenie\")", "Group.AppendItems([L1, L2, L3])"}},
        {"an empty name makes an unnamed group", TBlocksColumn::Acad, "", "", false, 1,
         {"Groups.Add(\"*\")", "Group.AppendItems([L1, L2, L3])"}},
        {"no collected entity: nothing is made", TBlocksColumn::Acad, "Ogrodzenie", "", false, 1, {}, {}, false},
        {"a failed group object falls back to the LISP program with a quoted description", TBlocksColumn::Acad,
         "Płot \"A\"", "opis \"B\\C\"", false, 1,
         {"Groups.Add(\"Płot \\\"A\\\"\") !failed", "Document.GetVariable(\"SECURELOAD\") !failed",
          "Document.GetVariable(\"CMDACTIVE\") !failed",
          "Document.SendCommand(\"\\e\\e(load \\\"$TMP/lisp/$U\\\")\\r\")",
          "Document.GetVariable(\"CMDACTIVE\") !failed"},
         [](CadCreatedEntitiesTest &t) { t.Cad->Fails[QStringLiteral("Groups.Add")] = {0}; }, true,
         "(setq ss (ssadd))\r(ssadd (handent \"2B\") ss)\r(ssadd (handent \"2C\") ss)\r(ssadd (handent \"2D\") ss)\r"
         "(command \"_-group\" \"_C\" \"Płot \\\"A\\\"\" \"opis \\\"B\\\\C\\\"\" ss \"\")\r(setq ss nil)\r"},
        {"IntelliCAD with point objects always uses the LISP program", TBlocksColumn::Icad, "G1", "", false, 1,
         {"Document.EvaluateLispExpression(\"" + lisp + "\\\"G1\\\" \\\"\\\" ss \\\"\\\")\\r(setq ss nil)\\r\")"},
         [](CadCreatedEntitiesTest &) { CadIcadPointObjects = true; }},
        {"version 216 always uses the LISP program", TBlocksColumn::Icad, "G1", "", false, 1,
         {"Document.EvaluateLispExpression(\"" + lisp + "\\\"G1\\\" \\\"\\\" ss \\\"\\\")\\r(setq ss nil)\\r\")"},
         [](CadCreatedEntitiesTest &) { CadVersion = 216; }},
        {"MicroStation makes one unnamed cell at the centre of the extents", TBlocksColumn::Ustn, "Ogrodzenie", "x",
         false, 1,
         {"Application.CreateCellElement1(\"\", [L1, L2, L3], {X: 10, Y: 5, Z: 0}, False)", "Model.AddElement(Cell)",
          "Cell.Redraw(0)"}},
        {"elements in the model go into the cell as copies and leave the model after it", TBlocksColumn::Ustn, "", "",
         true, 1,
         {"L1.Clone()", "L2.Clone()", "L3.Clone()",
          "Application.CreateCellElement1(\"\", [copy of L1, copy of L2, copy of L3], {X: 10, Y: 5, Z: 0}, False)",
          "Model.AddElement(Cell)", "Model.RemoveElement(L3)", "Model.RemoveElement(L2)", "Model.RemoveElement(L1)",
          "Cell.Redraw(0)"}},
        {"a cell that cannot be made leaves the elements in the model", TBlocksColumn::Ustn, "", "", true, 1,
         {"L1.Clone()", "L2.Clone()", "L3.Clone()",
          "Application.CreateCellElement1(\"\", [copy of L1, copy of L2, copy of L3], {X: 10, Y: 5, Z: 0}, False) "
          "!failed"},
         [](CadCreatedEntitiesTest &t) { t.Cad->Fails[QStringLiteral("Application.CreateCellElement1")] = {0}; }},
        {"a cell that cannot be added leaves the elements in the model", TBlocksColumn::Ustn, "", "", true, 1,
         {"L1.Clone()", "L2.Clone()", "L3.Clone()",
          "Application.CreateCellElement1(\"\", [copy of L1, copy of L2, copy of L3], {X: 10, Y: 5, Z: 0}, False)",
          "Model.AddElement(Cell) !failed"},
         [](CadCreatedEntitiesTest &t) { t.Cad->Fails[QStringLiteral("Model.AddElement")] = {0}; }},
        {"elements not yet in the model are added one by one when the cell fails", TBlocksColumn::Ustn, "", "",
         false, 1,
         {"Application.CreateCellElement1(\"\", [L1, L2, L3], {X: 10, Y: 5, Z: 0}, False)",
          "Model.AddElement(Cell) !failed", "Model.AddElement(L1)", "Model.AddElement(L2)", "Model.AddElement(L3)"},
         [](CadCreatedEntitiesTest &t) { t.Cad->Fails[QStringLiteral("Model.AddElement")] = {1}; }},
        {"a cell that stands but was not redrawn does not bring its elements twice", TBlocksColumn::Ustn, "", "",
         false, 1,
         {"Application.CreateCellElement1(\"\", [L1, L2, L3], {X: 10, Y: 5, Z: 0}, False)", "Model.AddElement(Cell)",
          "Cell.Redraw(0) !failed"},
         [](CadCreatedEntitiesTest &t) { t.Cad->Fails[QStringLiteral("Cell.Redraw")] = {0}; }},
        {"in batch mode the cell is not redrawn", TBlocksColumn::Ustn, "", "", false, 1,
         {"Application.CreateCellElement1(\"\", [L1, L2, L3], {X: 10, Y: 5, Z: 0}, False)", "Model.AddElement(Cell)"},
         [](CadCreatedEntitiesTest &) { CadBatchMode = true; }},
        {"MicroStation without automation opens no collection", TBlocksColumn::UstnDde, "", "", false, 0, {}, {},
         false},
        {"AutoCAD without automation opens no collection", TBlocksColumn::AcadDde, "", "", false, 0, {}, {}, false},
        {"TurboCAD opens no collection", TBlocksColumn::TurboCad, "", "", false, 0, {}, {}, false},
    };
    for (const TGroupCase &c : cases) {
        SCOPED_TRACE(std::string(BlocksColumnName(c.Column)) + ": " + c.Row);
        Use(c.Column);
        // An empty std::function tests as false, so rows without a Setup run on the column as it
        // stands.
        if (c.Setup)
            c.Setup(*this);
        // The routines run inside their caller's connection: its own calls stay out of the trace.
        const bool connected = ConnectCad();
        // Cleared after connecting, so the trace starts with the first call of the routines under
        // test.
        Trace.clear();
        // The answer is 1 even on the columns that open no collection; there it is the 0 from
        // GroupCadEntities that shows it.
        EXPECT_EQ(BeginCreatedEntitiesList(), 1);
        if (c.Collect)
            CollectTriangle();
        EXPECT_EQ(GroupCadEntities(c.Name, c.Description, c.InModel), c.Result);
        // Compared as one text with a call per line, so a missing, extra or misplaced call fails
        // the row.
        EXPECT_EQ(TraceText(), c.Trace.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(LoadedLisp.join(QLatin1Char('|')).toStdString(), c.Program.toStdString());
        EXPECT_FALSE(CollectCreatedEntities);
        // Holds on every row, also after failed calls: the list is given up whatever became of the
        // group.
        EXPECT_FALSE(CreatedEntities.has_value());
        // The collection is closed: a second grouping finds nothing.
        Trace.clear();
        EXPECT_EQ(GroupCadEntities(c.Name, c.Description, c.InModel), 0);
        EXPECT_TRUE(Trace.isEmpty());
        // Undoes only a connection that was really made, so the calls stay paired on columns where
        // ConnectCad returns false.
        if (connected)
            DisconnectCad();
    }
}

TEST_F(CadCreatedEntitiesTest, CollectionWidensTheExtentsAndANewListDropsTheOld)
{
    Use(TBlocksColumn::Acad);
    // With no list open the entity is refused, and its coordinates must not reach the extents
    // checked at the end.
    EXPECT_FALSE(AddCreatedEntity(Entity(QStringLiteral("L0"), QStringLiteral("2A")), 1, 2, 3, 4, 5, 6));
    ASSERT_EQ(BeginCreatedEntitiesList(), 1);
    // Puts negative coordinates into the first list. Had the second Begin kept the old extents,
    // the minimum easting below would be -5 and the minimum elevation -6, not 0 and -2.
    EXPECT_TRUE(ReportCreatedCadEntity(Entity(QStringLiteral("L0"), QStringLiteral("2A")), -1, -2, -3, -4, -5, -6));
    ASSERT_EQ(BeginCreatedEntitiesList(), 1);
    EXPECT_TRUE(CreatedEntities->empty());
    // A plain number is not an automation object and is refused; the count of 4 below confirms
    // that it was not stored.
    EXPECT_FALSE(AddCreatedEntity(QVariant(5), 0, 0, 0, 0, 0, 0));
    CollectTriangle();
    // Widens some sides only: easting 30 replaces 20 and the elevations become -2 to 7, while
    // northings 3 and 4 lie within 0 to 10 and change nothing.
    EXPECT_TRUE(AddCreatedEntity(Entity(QStringLiteral("L4"), QStringLiteral("2E")), 3, 30, -2, 4, 25, 7));
    EXPECT_EQ(CreatedEntities->size(), 4u);
    EXPECT_DOUBLE_EQ(CreatedExtents.MinEasting, 0);
    EXPECT_DOUBLE_EQ(CreatedExtents.MaxEasting, 30);
    EXPECT_DOUBLE_EQ(CreatedExtents.MinNorthing, 0);
    EXPECT_DOUBLE_EQ(CreatedExtents.MaxNorthing, 10);
    EXPECT_DOUBLE_EQ(CreatedExtents.MinElevation, -2);
    EXPECT_DOUBLE_EQ(CreatedExtents.MaxElevation, 7);
}

// Handle and Pending go in, LastCreated is the handle that must be remembered afterwards, and
// Trace lists the calls spent on finding it.
struct TAttachCase {
    const char *Row;
    TBlocksColumn Column;
    QString Handle;
    QString Pending;
    QString LastCreated;
    QStringList Trace;
};

TEST_F(CadCreatedEntitiesTest, AttachPendingXdataWritesOntoTheNewEntity)
{
    // Pending data is given only in the DesignCAD row, where it must cause no call. The other rows
    // leave it empty and so check just how the entity and its handle are found.
    const TAttachCase cases[] = {
        {"a known handle names the entity", TBlocksColumn::Acad, "2B", "", "2B", {"Document.HandleToObject(\"2B\")"}},
        {"without a handle the last entity of the model space", TBlocksColumn::Acad, "", "", "21", {}},
        {"MicroStation's last valid element", TBlocksColumn::Ustn, "", "", "4711",
         {"Cache.GetLastValidElement()", "Application.DLongToString(4711)"}},
        {"DesignCAD only clears the handle", TBlocksColumn::DesignCad, "2B", "dane", "", {}},
    };
    for (const TAttachCase &c : cases) {
        SCOPED_TRACE(std::string(BlocksColumnName(c.Column)) + ": " + c.Row);
        Use(c.Column);
        Items = 2;
        // A value no row expects, so a routine that leaves the old handle in place fails in every
        // row, including the one that expects an empty handle.
        LastCreatedHandle = QStringLiteral("stale");
        PendingEntityXdata = c.Pending;
        AttachPendingXdataToLastEntity(c.Handle);
        EXPECT_EQ(LastCreatedHandle.toStdString(), c.LastCreated.toStdString());
        EXPECT_EQ(TraceText(), c.Trace.join(QLatin1Char('\n')).toStdString());
    }
}

TEST_F(CadCreatedEntitiesTest, KeepsDxfHandlesOnlyOnProductsThatDo)
{
    // The answer depends on platform and name together: Bricscad keeps handles under cadAcad but
    // not under cadIcad. Letter case counts too, as ZwCAD is accepted and zwcad is not.
    const struct {
        int Platform;
        const char *Program;
        bool Keeps;
    } cases[] = {
        {cadAcad, "Bricscad", true},  {cadIcad, "ZwCAD", true},      {cadIcad, "ZwCAD+", true},
        {cadIcad, "GstarCad", true},  {cadIcad, "GSTARCAD 2020", false}, {cadIcad, "zwcad", false},
        {cadIcad, "Bricscad", false}, {cadTurboCad, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.Platform) + " " + c.Program);
        // The two globals are set directly, without choosing a column, since the platform and the
        // program name are all that the rows vary.
        CadPlatform = c.Platform;
        CadProgramName = QLatin1String(c.Program);
        EXPECT_EQ(CadKeepsDxfHandles(), c.Keeps);
    }
}

} // namespace
