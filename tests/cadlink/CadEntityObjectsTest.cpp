// The link's routines on single entities, lists of handles and selection sets, against the
// recording CAD program of CadEntityRecordingCad.h: one table per routine, the platform a column,
// the expected calls written by hand from what each CAD program must receive.
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadEntityRecordingCad.h"
#include "CadLinkEditorTestSupport.h"
#include "CadLinkTestSupport.h"
#include "Corvane.h"

using namespace cadlinktest;
using namespace cadentitytest;

namespace {

// Checks the link by what the CAD program on the far side receives as well as by what the routine
// returns. A test calls Use() to get empty recorders and one running program, fills that program
// with entities, calls the routine and compares the result and Trace() with the table row. The
// platform and channel reach the routines through the global CadPlatform and CadUseOle, so Use()
// has to come before everything else, including settings such as ItemBase, because it replaces the
// recorder objects. Some tests open the connection themselves and close it at the end of the row;
// others leave it closed to see that the routine opens and closes its own.
class CadEntityObjectsTest : public CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        FTmp = std::make_unique<TScopedTmpDir>();
        ASSERT_TRUE(FTmp->IsValid());
    }
    void TearDown() override
    {
        Acad.reset();
        Ustn.reset();
        Editor.reset();
        FTmp.reset();
        CadLinkTest::TearDown();
    }

    // A fresh link on the platform with the recording program of its face running: the AutoCAD
    // face on 11, 12 and 21, MicroStation on 2, the recording editor on 50, nothing elsewhere.
    void Use(int aPlatform, bool aOle = true, const QString &aProgramName = QString())
    {
        // The registrations of the previous row are cleared before new recorders are made, so that
        // a program or DDE server left from another platform cannot answer for this one.
        InitCorvaneUnit();
        ClearAutomationRegistrations();
        ClearDdeServers();
        SetCadLinkEditor(nullptr);
        // Both recorders are built whatever the platform, and just the matching one is run. Tests
        // can therefore add entities to either without asking which platform the row is for.
        Acad = std::make_unique<TAcadRecordingCad>();
        Ustn = std::make_unique<TUstnRecordingCad>();
        Editor = std::make_shared<TRecordingEditor>();
        Keyins.clear();
        switch (aPlatform) {
        case cadAcad:
        case cadIcad:
        case cadAcadR14:
            Acad->Run(aPlatform, aProgramName);
            break;
        case cadUstn:
            Ustn->Run();
            break;
        case cadRvxCad:
            SetCadLinkEditor(Editor);
            break;
        default:
            break;
        }
        // The routines get no platform argument; these globals choose their road. A row with aOle
        // false still has its program running, so an empty trace there shows that automation was
        // left alone, not that it was absent.
        CadPlatform = aPlatform;
        CadUseOle = aOle;
        CadInteractive = false;
        // On cadUstn the DDE server stands beside the running automation program, so a test can
        // tell which of the two channels was used. On cadUstn7 it is the sole channel, as no
        // recorder is run for that platform.
        if (aPlatform == cadUstn || aPlatform == cadUstn7) {
            // MicroStation without automation takes key-ins over DDE.
            TDdeServer server;
            server.Execute = [this](const QString &aCommand) {
                Keyins << aCommand;
                return true;
            };
            RegisterDdeServer(QStringLiteral("Ustn"), QStringLiteral("keyin"), server);
        }
    }

    // Platforms other than cadUstn read the AutoCAD recorder, including those that have no
    // recorder of their own such as cadTurboCad. For them the trace comes from a program that was
    // never run and is expected to be empty.
    QStringList Trace() { return WithoutChannel(CadPlatform == cadUstn ? Ustn->TakeTrace() : Acad->TakeTrace()); }

    std::unique_ptr<TAcadRecordingCad> Acad;
    std::unique_ptr<TUstnRecordingCad> Ustn;
    std::shared_ptr<TRecordingEditor> Editor;
    QStringList Keyins; ///< key-ins MicroStation received over DDE

private:
    std::unique_ptr<TScopedTmpDir> FTmp;
};

// Trace lines as one text, so that a failure prints them readably.
std::string ObjectLines(const QStringList &aLines)
{
    return aLines.join(QLatin1Char('\n')).toStdString();
}

} // namespace

// ---------------------------------------------------------------------------------------------

TEST_F(CadEntityObjectsTest, LastEntityAndCount)
{
    // One row fills the drawing with a number of entities and gives the last handle and the count
    // that the link must report.
    struct Case {
        int Platform;
        bool Ole;
        int ItemBase; // of the program's collections
        int Entities;
        QString Handle;
        // Two negative answers are kept apart: -1 for AutoCAD with automation switched off, -100
        // for the platforms on which the routine has no way to count.
        int Count;
    };
    const Case cases[] = {
        {cadAcad, true, 0, 3, "2C", 3},
        {cadIcad, true, 1, 3, "2C", 3}, // the base is found on item 0
        {cadIcad, true, 0, 3, "2C", 3},
        {cadAcad, true, 0, 0, "", 0},  // an empty drawing
        {cadIcad, true, 1, 0, "", 0},
        {cadUstn, true, 0, 3, "44", 3},
        {cadUstn, true, 0, 0, "", 0},
        {cadAcad, false, 0, 3, "", -1}, // without automation
        {cadUstn7, true, 0, 3, "", -100},
        {cadTurboCad, true, 0, 0, "", -100},
        {cadRvxCad, true, 0, 0, "", -100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " ole " << c.Ole << " base " << c.ItemBase
                                        << " entities " << c.Entities);
        Use(c.Platform, c.Ole);
        // Set after Use(), which has just replaced the recorder; set earlier, the value would be
        // lost with the old object.
        Acad->ItemBase = c.ItemBase;
        for (int i = 0; i < c.Entities; ++i) {
            // With three entities i runs from 0 to 2 and gives the handles 2A, 2B and 2C on
            // AutoCAD and the ids 42, 43 and 44 on MicroStation, so the last ones are 2C and 44.
            // QString::number writes hexadecimal letters small, hence toUpper.
            Acad->AddEntity(QString::number(0x2A + i, 16).toUpper());
            Ustn->AddElement(42 + i);
        }
        // Starts with a text that no row expects, so a routine that leaves its output untouched
        // when the drawing is empty fails the check.
        QString handle = QStringLiteral("x");
        // ConnectCad is not called in this test: the three routines must open the connection
        // themselves, and the last check of the row sees that they closed it.
        GetLastCadEntityHandle(handle);
        EXPECT_EQ(handle, c.Handle);
        QVariant object;
        GetLastCadEntityObject(object);
        EXPECT_EQ(object.isValid(), !c.Handle.isEmpty()) << "Empty when there is no last entity";
        EXPECT_EQ(GetCadEntityCount(), c.Count);
        EXPECT_FALSE(CadConnected) << "the connection is closed again";
    }
}

// Reads the text of an entity, writes a new one and compares the calls of the write, first where
// automation accepts it and then where it refuses. The traces expected here list writes and method
// calls; the read adds no line.
TEST_F(CadEntityObjectsTest, TextOfAnEntity)
{
    struct Case {
        int Platform;
        QString NewText;
        bool AutomationRefuses; // the write of the text fails
        QString Read;           // what GetCadEntityText gives first
        QStringList Trace;
    };
    // The LISP road replaces the pair with group code 1, the text of the entity, by entmod and
    // redraws with entupd. Quotes and backslashes of the new text each get a backslash in front,
    // so "12" arrives as \"12\" and C:\mapa as C:\\mapa; unescaped, the first quote would end the
    // LISP string.
    const Case cases[] = {
        {cadAcad, "Kowalski", false, "Nowak", {"1A.TextString := \"Kowalski\"", "1A.Update()"}},
        {cadIcad, "Kowalski", false, "Nowak", {"1A.TextString := \"Kowalski\"", "1A.Update()"}},
        // IntelliCAD's automation refuses: the entity list takes the text, escaped as a LISP string.
        {cadIcad,
         "Dz. \"12\" C:\\mapa",
         true,
         "Nowak",
         {"1A.TextString := \"Dz. \\\"12\\\" C:\\\\mapa\" !failed",
          "LISP (entmod (subst (cons 1 \"Dz. \\\"12\\\" C:\\\\mapa\") (assoc 1 (entget (handent \"1A\"))) (entget "
          "(handent \"1A\"))))(entupd (handent \"1A\"))\r"}},
        // AutoCAD has no such road: the failure stays there.
        {cadAcad, "Kowalski", true, "Nowak", {"1A.TextString := \"Kowalski\" !failed"}},
        {cadUstn, "Kowalski", false, "Nowak", {"El26.Text := \"Kowalski\"", "El26.Rewrite()", "El26.Redraw(0)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " text " << c.NewText.toStdString());
        Use(c.Platform);
        ASSERT_TRUE(ConnectCad());
        const TTracedRef entity = c.Platform == cadUstn ? Ustn->AddElement(26, QStringLiteral("Text"))
                                                        : Acad->AddEntity(QStringLiteral("1A"));
        // The property has a different name on each side: Text on a MicroStation element,
        // TextString on the entities of the AutoCAD face.
        entity->Value(c.Platform == cadUstn ? QStringLiteral("Text") : QStringLiteral("TextString"), c.Read);
        if (c.AutomationRefuses)
            entity->Failing << QStringLiteral("textstring");
        QString text;
        // Read before the write, and the refusing rows still expect the old text here. An entry
        // for textstring in Failing therefore stops the write and leaves the read working.
        GetCadEntityText(OleVariant(entity), text);
        EXPECT_EQ(text, c.Read);
        SetCadEntityText(OleVariant(entity), c.NewText);
        EXPECT_EQ(ObjectLines(Trace()), ObjectLines(c.Trace));
        DisconnectCad();
    }

    // MicroStation passes its automation errors on; so does the reading everywhere.
    Use(cadUstn);
    ASSERT_TRUE(ConnectCad());
    const TTracedRef element = Ustn->AddElement(26, QStringLiteral("Text"));
    // The new text is accepted and the following Rewrite fails. There is no second road on
    // MicroStation, so the caller must be ready for the exception.
    element->Failing << QStringLiteral("rewrite");
    element->Value(QStringLiteral("Text"), QStringLiteral("Nowak"));
    EXPECT_THROW(SetCadEntityText(OleVariant(element), QStringLiteral("Kowalski")), EOleError);
    QString text;
    // Element 27 is added without a Text value, so here it is the read that raises.
    EXPECT_THROW(GetCadEntityText(OleVariant(Ustn->AddElement(27)), text), EOleError);
    DisconnectCad();

    // A handle that is no handle never enters the LISP text.
    Use(cadIcad);
    ASSERT_TRUE(ConnectCad());
    // The quote after 1A would close the string in (handent "1A") and the rest would run as LISP
    // of its own, so the link has to check the handle before it builds the expression.
    const TTracedRef forged = Acad->AddEntity(QStringLiteral("1A\") (command \"_ERASE\" \"_ALL\" \"\") (princ \""));
    forged->Value(QStringLiteral("TextString"), QStringLiteral("Nowak"));
    // The refusal is needed to reach the check at all: if automation took the text, the LISP road
    // would not be tried.
    forged->Failing << QStringLiteral("textstring");
    SetCadEntityText(OleVariant(forged), QStringLiteral("Kowalski"));
    // Just the LISP lines are looked at, because the failed write of TextString also stands in the
    // trace.
    EXPECT_EQ(Trace().filter(QStringLiteral("LISP")), QStringList{});
    DisconnectCad();
}

// Translates in both directions between the position of an element in the design file and the
// handle text that the link uses for it.
TEST_F(CadEntityObjectsTest, FilePositionsAndHandles)
{
    struct Case {
        int Platform;
        bool Ole;
        int FilePos;
        // 0 means the active model; another value names the reference model in which the position
        // is looked up.
        qint64 ModelRefP;
        QString Handle; // UstnFilePosToHandle of FilePos
        QString HandleIn;
        // The way back has no model argument, so an element of a reference model cannot be found
        // by it: 27 gives 0, although position 1027 gave the handle 27.
        int FilePosOut; // UstnHandleToFilePos of HandleIn
    };
    // This pointer takes 47 bits, so it has to be carried as a 64-bit number; an int would cut it.
    const qint64 reference = 0x7FFF12345678LL;
    // In the recorder a position is the id plus 1000, so 1026 belongs to element 26. Without
    // automation the link cannot ask for ids and uses the position itself as text: 1026 becomes
    // "1026" and back, and a text that is no number, such as "abc", gives 0.
    const Case cases[] = {
        {cadUstn, true, 1026, 0, "26", "26", 1026},
        {cadUstn, true, 1027, reference, "27", "27", 0}, // 27 lies in the reference model only
        {cadUstn, true, 1099, 0, "", "99", 0},           // no such element
        {cadUstn, true, 1026, 0, "26", "1A", 0},         // no id
        {cadUstn, false, 1026, 0, "1026", "1026", 1026}, // file positions stand in for ids
        {cadUstn7, true, 1026, 0, "1026", "1026", 1026},
        {cadUstn7, true, 0, 0, "0", "abc", 0},
        {cadAcad, true, 1026, 0, "", "1026", 0},
        {cadIcad, true, 1026, 0, "", "1A", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " ole " << c.Ole << " position " << c.FilePos
                                        << " handle " << c.HandleIn.toStdString());
        Use(c.Platform, c.Ole);
        Ustn->AddElement(26);
        Ustn->AddElement(27, QString(), true);
        // The result is not asserted, since the table also holds rows without automation.
        ConnectCad();
        QString handle = QStringLiteral("x");
        UstnFilePosToHandle(c.FilePos, handle, c.ModelRefP);
        EXPECT_EQ(handle, c.Handle);
        EXPECT_EQ(UstnHandleToFilePos(c.HandleIn), c.FilePosOut);
        DisconnectCad();
    }
}

// Asks for the two corners of an entity. On the AutoCAD side the arguments are tried in a
// preferred form first and as empty out-arguments after a refusal; on MicroStation the corners
// come from a property, so no call is recorded.
TEST_F(CadEntityObjectsTest, BoundingBox)
{
    // How the entity on the AutoCAD side answers: Arrays takes whatever it is given, PointsRefused
    // raises when the first argument is an object, Fails raises each time.
    enum class Box { Arrays, PointsRefused, Fails };
    struct Case {
        int Platform;
        bool Ole;
        Box Answers;
        // 1 when the corners were read, 0 when both forms of the call failed, -100 where the link
        // has no automation to ask.
        int Result;
        QStringList Trace;
    };
    const Case cases[] = {
        {cadAcad, true, Box::Arrays, 1, {"1A.GetBoundingBox([0, 0, 0], [0, 0, 0])"}},
        // IntelliCAD's point objects first; a program that refuses them gets plain out-arguments.
        {cadIcad,
         true,
         Box::PointsRefused,
         1,
         {"Library.CreatePoint(0, 0, 0)", "Library.CreatePoint(0, 0, 0)",
          "1A.GetBoundingBox(Point(0,0,0), Point(0,0,0))", "1A.GetBoundingBox(Empty, Empty)"}},
        {cadAcad, true, Box::Fails, 0, {"1A.GetBoundingBox([0, 0, 0], [0, 0, 0])", "1A.GetBoundingBox(Empty, Empty)"}},
        {cadUstn, true, Box::Arrays, 1, {}},
        {cadAcad, false, Box::Arrays, -100, {}},
        {cadTurboCad, true, Box::Arrays, -100, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " ole " << c.Ole << " answers " << int(c.Answers));
        Use(c.Platform, c.Ole);
        ConnectCad();
        TTracedRef entity;
        if (c.Platform == cadUstn) {
            entity = Ustn->AddElement(26);
            // MicroStation gives a range as a structure with Low and High, each with X, Y and Z,
            // which the link must take apart into six numbers.
            entity->Value(QStringLiteral("Range"),
                          QVariantMap{{"Low", QVariantMap{{"X", 10.5}, {"Y", -20.0}, {"Z", 0.0}}},
                                      {"High", QVariantMap{{"X", 30.0}, {"Y", 40.25}, {"Z", 5.0}}}});
        } else {
            entity = Acad->AddEntity(QStringLiteral("1A"));
            const Box answers = c.Answers;
            // The arguments arrive by reference, and the corners are handed back by overwriting
            // them, as a real out-argument would be. With PointsRefused the first call carries
            // point objects and raises; the second carries Empty values, which are no objects, and
            // succeeds.
            entity->Method(QStringLiteral("GetBoundingBox"), [answers](QVariantList &aArgs) {
                if (answers == Box::Fails || (answers == Box::PointsRefused && VarIsOleObject(aArgs.value(0))))
                    throw EOleError(QStringLiteral("Type mismatch"));
                aArgs = {QVariantList{10.5, -20.0, 0.0}, QVariantList{30.0, 40.25, 5.0}};
                return QVariant();
            });
            // Drops what the preparation may have recorded, so that the trace below starts with
            // the routine's own calls.
            Acad->TakeTrace();
        }
        // None of the expected corners is 1, so an output that was not written shows up, even the
        // lower Z, whose right value is 0.
        double minX = 1, minY = 1, minZ = 1, maxX = 1, maxY = 1, maxZ = 1;
        EXPECT_EQ(GetCadEntityBoundingBox(OleVariant(entity), minX, minY, minZ, maxX, maxY, maxZ), c.Result);
        if (c.Result == 1) {
            EXPECT_EQ((std::array<double, 6>{minX, minY, minZ, maxX, maxY, maxZ}),
                      (std::array<double, 6>{10.5, -20.0, 0.0, 30.0, 40.25, 5.0}));
        }
        EXPECT_EQ(ObjectLines(Trace()), ObjectLines(c.Trace));
        DisconnectCad();
    }
}

// Runs the three changes on one entity and compares their calls as a single trace. The deletion
// has to come last, because the other two need an entity that still exists.
TEST_F(CadEntityObjectsTest, HighlightMoveAndDelete)
{
    struct Case {
        int Platform;
        bool Ole;
        int Highlight, Move, Delete;
        QStringList Trace;
    };
    // The AutoCAD side moves from one point to another, so the link passes the origin and the
    // offset, as arrays or as IntelliCAD's point objects. MicroStation takes the offset alone and
    // needs a Rewrite to store the moved element. On AutoCAD R14 highlighting answers -100, while
    // moving and deleting work.
    const Case cases[] = {
        {cadAcad, true, 1, 1, 1,
         {"1A.Highlight(True)", "1A.Move([0, 0, 0], [1.5, -2, 0.25])", "1A.Update()", "1A.Delete()"}},
        {cadIcad, true, 1, 1, 1,
         {"1A.Highlight(True)", "Library.CreatePoint(0, 0, 0)", "Library.CreatePoint(1.5, -2, 0.25)",
          "1A.Move(Point(0,0,0), Point(1.5,-2,0.25))", "1A.Update()", "1A.Delete()"}},
        {cadAcadR14, true, -100, 1, 1, {"1A.Move([0, 0, 0], [1.5, -2, 0.25])", "1A.Update()", "1A.Delete()"}},
        {cadUstn, true, 1, 1, 1,
         {"El26.Redraw(2)", "Application.Point3dFromXYZ(1.5, -2, 0.25)", "El26.Move({X: 1.5, Y: -2, Z: 0.25})", "El26.Rewrite()", "Model.RemoveElement(El26)"}},
        // Without automation only the deletion is tried.
        {cadAcad, false, -100, -100, 1, {"1A.Delete()"}},
        {cadDesignCad, true, -100, -100, -100, {}},
        {cadCorelDraw, true, -100, -100, -100, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " ole " << c.Ole);
        Use(c.Platform, c.Ole);
        ConnectCad();
        const TTracedRef entity = c.Platform == cadUstn ? Ustn->AddElement(26) : Acad->AddEntity(QStringLiteral("1A"));
        const QVariant object = OleVariant(entity);
        EXPECT_EQ(HighlightCadEntity(object), c.Highlight);
        EXPECT_EQ(MoveCadEntity(object, 1.5, -2, 0.25), c.Move);
        EXPECT_EQ(DeleteCadEntity(object), c.Delete);
        // Compares the entity itself with the answer: it must be gone after a 1 and still be there
        // after -100.
        EXPECT_EQ(entity->Erased, c.Delete == 1);
        EXPECT_EQ(ObjectLines(Trace()), ObjectLines(c.Trace));
        DisconnectCad();
    }
}

// Follows a handle whose entity has been deleted. The link then hands out a plain number in place
// of an object, and later routines have to answer with a failure and not break on it.
TEST_F(CadEntityObjectsTest, ErasedEntityLeavesTheStandInAndLaterCallsFailCleanly)
{
    for (const int platform : {cadAcad, cadIcad, cadUstn}) {
        SCOPED_TRACE(testing::Message() << "platform " << platform);
        Use(platform);
        ASSERT_TRUE(ConnectCad());
        const TTracedRef entity = platform == cadUstn ? Ustn->AddElement(26) : Acad->AddEntity(QStringLiteral("1A"));
        entity->Value(QStringLiteral("TextString"), QStringLiteral("Nowak"));
        const QString handle = platform == cadUstn ? QStringLiteral("26") : QStringLiteral("1A");
        DeleteCadEntitiesByHandles({handle});
        ASSERT_TRUE(entity->Erased);

        QVariant object;
        CadHandleToObject(handle, object);
        EXPECT_EQ(object, QVariant(1));
        EXPECT_EQ(DeleteCadEntity(object), 0);
        EXPECT_EQ(MoveCadEntity(object, 1, 1, 0), 0);
        EXPECT_EQ(HighlightCadEntity(object), 0);
        double minX, minY, minZ, maxX, maxY, maxZ;
        EXPECT_EQ(GetCadEntityBoundingBox(object, minX, minY, minZ, maxX, maxY, maxZ), 0);
        QString text;
        // This routine has no result code, so the exception is the one sign that the text could
        // not be read.
        EXPECT_THROW(GetCadEntityText(object, text), EOleError);
        QString modelRef = QStringLiteral("x");
        GetUstnElementModelRef(object, modelRef);
        EXPECT_EQ(modelRef, QString());
        EXPECT_EQ(SelectCadEntity(object), 0);
        EXPECT_EQ(Trace().filter(QStringLiteral("LISP")), QStringList{});
        DisconnectCad();
    }
}

// Deletes a list of handles that includes one of nothing, and checks that the remaining ones are
// still deleted and in which order.
TEST_F(CadEntityObjectsTest, DeleteByHandlesInOrder)
{
    struct Case {
        int Platform;
        QStringList Handles;
        QStringList Trace;
    };
    const Case cases[] = {
        // A handle of nothing is passed over; the others go in the order given.
        {cadAcad, {"2B", "FF", "1A"}, {"2B.Delete()", "1A.Delete()"}},
        {cadIcad, {"1A"}, {"1A.Delete()"}},
        // MicroStation is asked to remove the stand-in of the id of nothing, and refuses.
        {cadUstn, {"27", "99", "26"}, {"Model.RemoveElement(El27)", "Model.RemoveElement(1)", "Model.RemoveElement(El26)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform);
        Use(c.Platform);
        ConnectCad();
        Acad->AddEntity(QStringLiteral("1A"));
        Acad->AddEntity(QStringLiteral("2B"));
        Ustn->AddElement(26);
        Ustn->AddElement(27);
        DeleteCadEntitiesByHandles(c.Handles);
        QStringList deletions;
        // Looking up the handles may leave lines of its own, so just the deletions are kept, in
        // the order they came.
        for (const QString &line : Trace()) {
            if (line.endsWith(QLatin1String(".Delete()")) || line.startsWith(QLatin1String("Model.RemoveElement")))
                deletions << line;
        }
        EXPECT_EQ(ObjectLines(deletions), ObjectLines(c.Trace));
        DisconnectCad();
    }
}

// Adds one entity to what the user has already selected. The routine is called without a
// connection and must leave none behind, also when it refuses the handle.
TEST_F(CadEntityObjectsTest, SelectOneEntity)
{
    struct Case {
        int Platform;
        bool Ole;
        QString Handle;
        int Result;
        QStringList Trace;
    };
    // The LISP fetches the current selection with (ssget "_I"); if there is one the entity is
    // added to it, otherwise a new set is made from the entity alone. Setting ss to nil at the end
    // lets go of the set, as AutoCAD allows a limited number of open ones.
    const Case cases[] = {
        {cadAcad, true, "1A", 1,
         {"LISP (setq ss (ssget \"_I\"))(if ss (sssetfirst nil (ssadd (handent \"1A\") ss)) (sssetfirst nil (ssadd "
          "(handent \"1A\"))))(setq ss nil)"}},
        {cadIcad, true, "1A", 1,
         {"LISP (setq ss (ssget \"_I\"))(if ss (sssetfirst nil (ssadd (handent \"1A\") ss)) (sssetfirst nil (ssadd "
          "(handent \"1A\"))))(setq ss nil)"}},
        // An entity whose handle is no hexadecimal handle: nothing is sent.
        {cadAcad, true, "1A\"))(command \"_ERASE\" \"_ALL\" \"\")((\"", 0, {}},
        // MicroStation answers 0 after adding the element.
        {cadUstn, true, "26", 0, {"Model.SelectElement(El26, True)"}},
        {cadAcad, false, "1A", -100, {}},
        {cadTurboCad, true, "1A", -100, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " handle " << c.Handle.toStdString());
        Use(c.Platform, c.Ole);
        const TTracedRef entity = c.Platform == cadUstn ? Ustn->AddElement(26) : Acad->AddEntity(c.Handle);
        EXPECT_EQ(SelectCadEntity(OleVariant(entity)), c.Result);
        EXPECT_EQ(ObjectLines(Trace()), ObjectLines(c.Trace));
        EXPECT_FALSE(CadConnected);
    }
}

// Selects a list of handles. Unlike the selection of one entity, the AutoCAD side starts from an
// empty set here, so the list replaces the selection that was there.
TEST_F(CadEntityObjectsTest, SelectByHandles)
{
    struct Case {
        int Platform;
        bool Ole;
        QStringList Handles;
        int Result;
        QStringList Trace;
    };
    // An empty list is still sent and leaves an empty selection, with the answer 1. On IntelliCAD
    // one unusable handle, the empty text included, stops the list before anything is sent.
    // MicroStation goes element by element: 99 is looked up without success, "x" gets no further
    // than DLongFromString, and the answer is 0 although 26 and 27 were selected.
    const Case cases[] = {
        {cadAcad, true, {"1A", "2B"}, 1,
         {"LISP (setq ss (ssadd))(ssadd (handent \"1A\") ss)(ssadd (handent \"2B\") ss)(sssetfirst nil ss)(setq ss nil)"}},
        {cadAcad, true, {}, 1, {"LISP (setq ss (ssadd))(sssetfirst nil ss)(setq ss nil)"}},
        // One text that is no handle refuses the list: nothing is sent.
        {cadIcad, true, {"1A", "2B\") ss)(command \"_ERASE\" \"_ALL\" \"\")(ssadd (handent \"1A"}, 0, {}},
        {cadIcad, true, {"1A", ""}, 0, {}},
        // MicroStation: each element found by its id; an id of nothing is passed over.
        {cadUstn, true, {"26", "99", "27", "x"}, 0,
         {"Application.DLongFromString(\"26\")", "Model.GetElementByID(26)", "Model.SelectElement(El26, True)",
          "Application.DLongFromString(\"99\")", "Model.GetElementByID(99)", "Application.DLongFromString(\"27\")",
          "Model.GetElementByID(27)", "Model.SelectElement(El27, True)", "Application.DLongFromString(\"x\")"}},
        {cadAcad, false, {"1A"}, -100, {}},
        {cadDesignCad, true, {"1A"}, -100, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " handles "
                                        << c.Handles.join(QLatin1Char(' ')).toStdString());
        Use(c.Platform, c.Ole);
        Ustn->AddElement(26);
        Ustn->AddElement(27);
        EXPECT_EQ(SelectCadEntitiesByHandles(c.Handles), c.Result);
        QStringList trace = Trace();
        // On IntelliCAD the comparison is limited to LISP, so an empty expectation there means
        // that no expression was sent, not that the program received no call.
        if (c.Platform == cadIcad)
            trace = trace.filter(QStringLiteral("LISP"));
        EXPECT_EQ(ObjectLines(trace), ObjectLines(c.Trace));
    }

    // The built-in editor selects them itself; without its window nothing is selected.
    Use(cadRvxCad);
    // The editor receives the handles in one call, in the order given.
    EXPECT_EQ(SelectCadEntitiesByHandles({QStringLiteral("1A"), QStringLiteral("2B")}), 1);
    EXPECT_EQ(Editor->Calls, QStringList{QStringLiteral("select 1A 2B")});
    // A second Use() gives a new editor with an empty call list; otherwise the selection above
    // would still be in it.
    Use(cadRvxCad);
    Editor->WindowExists = false;
    EXPECT_EQ(SelectCadEntitiesByHandles({QStringLiteral("1A")}), 0);
    EXPECT_EQ(Editor->Calls, QStringList{});
}

// Clears the selection by the road of each platform. On MicroStation there are three: the model's
// own method, a key-in through the input queue when that method fails, and a key-in over DDE when
// automation is off.
TEST_F(CadEntityObjectsTest, ClearSelection)
{
    struct Case {
        int Platform;
        bool Ole;
        bool UnselectFails;
        int Result;
        QStringList Trace;
        QStringList Keyins; // over DDE
    };
    const Case cases[] = {
        {cadAcad, true, false, 1, {"COMMAND AI_DESELECT\r"}, {}},
        {cadUstn, true, false, 1, {"Model.UnselectAllElements()"}, {}},
        {cadUstn, true, true, 1, {"Model.UnselectAllElements() !failed", "CadInputQueue.SendCommand(\"CHOOSE NONE\", False)"}, {}},
        {cadUstn, false, false, 1, {}, {"CHOOSE NONE"}},
        {cadUstn7, false, false, 1, {}, {"CHOOSE NONE"}},
        {cadTurboCad, true, false, -100, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " ole " << c.Ole << " fails " << c.UnselectFails);
        Use(c.Platform, c.Ole);
        if (c.UnselectFails)
            Ustn->Model->Failing << QStringLiteral("unselectallelements");
        EXPECT_EQ(ClearCadSelection(), c.Result);
        EXPECT_EQ(ObjectLines(Trace()), ObjectLines(c.Trace));
        // On cadUstn the DDE server is listening in the automation rows too, so an empty list
        // proves that the key-in was not sent a second time over DDE.
        EXPECT_EQ(Keyins, c.Keyins);
    }

    // IntelliCAD takes the command through its own command road.
    Use(cadIcad);
    ClearCadSelection();
    // Counts the command instead of comparing the whole trace, and so also notices when it is sent
    // twice.
    EXPECT_EQ(Trace().filter(QStringLiteral("AI_DESELECT")).size(), 1);

    Use(cadRvxCad);
    EXPECT_EQ(ClearCadSelection(), 1);
    EXPECT_EQ(Editor->Calls, QStringList{QStringLiteral("clear")});
}

// The reference is given as the decimal text of the model pointer for an element of a reference
// model, and as an empty text for an element of the active model or an entity of another program.
TEST_F(CadEntityObjectsTest, ModelReferenceOfAnElement)
{
    Use(cadUstn);
    ASSERT_TRUE(ConnectCad());
    QString text = QStringLiteral("x");
    GetUstnElementModelRef(OleVariant(Ustn->AddElement(27, QString(), true)), text);
    EXPECT_EQ(text, QString::number(Ustn->ReferencePointer));
    // The variable still holds the pointer from the call before, so this also shows that the
    // routine empties it.
    GetUstnElementModelRef(OleVariant(Ustn->AddElement(26)), text);
    EXPECT_EQ(text, QString());
    DisconnectCad();

    Use(cadAcad);
    ASSERT_TRUE(ConnectCad());
    text = QStringLiteral("x");
    GetUstnElementModelRef(OleVariant(Acad->AddEntity(QStringLiteral("1A"))), text);
    EXPECT_EQ(text, QString());
    DisconnectCad();
}

// Follows the link through the places where it looks for a selection: the active set, the
// pick-first set, the last set of the drawing and finally a set of its own. The trace shows which
// one it settled on, and that the set was deleted after its objects were read.
TEST_F(CadEntityObjectsTest, SelectionSetAndItsObjects)
{
    // Names what the document offers in a row. NoSets matches none of the tests below, so both
    // properties raise and the collection of sets stays empty.
    enum Source { Active, Pickfirst, LastSet, NoSets };
    struct Case {
        int Platform;
        QString Program;
        QList<Source> Answering; // which of the document's sources answer
        int ItemBase;
        QStringList Objects;     // handles of GetCadSelectionObjects
        QStringList Trace;
    };
    // With two sets in the drawing, Item(1) is the last one, counted from 0. The rows on cadAcad
    // delete the set straight away, those on cadIcad clear it first. Ares counts its items from 1,
    // so two objects are read as Item(1) and Item(2).
    const Case cases[] = {
        // AutoCAD's active set: read from item 0, deleted without clearing.
        {cadAcad, "AutoCAD", {Active, Pickfirst}, 0, {"1A", "2B"}, {"Set:active.Item(0)", "Set:active.Item(1)", "Set:active.Delete()"}},
        // Ares does not offer its active set: the pick-first set, counted from 1 there.
        {cadIcad, "Ares", {Active, Pickfirst}, 1, {"1A", "2B"},
         {"Set:pickfirst.Item(1)", "Set:pickfirst.Item(2)", "Set:pickfirst.Clear()", "Set:pickfirst.Delete()"}},
        // No set of the document: the link adds "arvex" and lets the user select.
        {cadIcad, "ZwCAD", {NoSets}, 0, {"1A"},
         {"SelectionSets.Add(\"arvex\")", "Set:arvex.SelectOnScreen()", "Set:arvex.Item(0)", "Set:arvex.Clear()",
          "Set:arvex.Delete()"}},
        // The last set of the drawing takes the previous selection on AutoCAD ...
        {cadAcad, "AutoCAD", {LastSet}, 0, {"2B"},
         {"SelectionSets.Item(1)", "Set:second.Select(3)", "Set:second.Item(0)", "Set:second.Delete()"}},
        // ... and the user's on Bricscad.
        {cadAcad, "Bricscad", {LastSet}, 0, {"2B"},
         {"SelectionSets.Item(1)", "Set:second.SelectOnScreen()", "Set:second.Item(0)", "Set:second.Delete()"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "platform " << c.Platform << " " << c.Program.toStdString());
        Use(c.Platform, true, c.Program);
        Acad->ItemBase = c.ItemBase;
        const TTracedRef first = Acad->AddEntity(QStringLiteral("1A"));
        const TTracedRef second = Acad->AddEntity(QStringLiteral("2B"));
        // Picked is what a selection made during the call yields. The rows with a last set pick
        // 2B, the second entity, so the expected handle shows that the objects come from the
        // selection and not from the start of the drawing.
        Acad->Picked = c.Answering.contains(LastSet) ? std::vector<TTracedRef>{second} : std::vector<TTracedRef>{first};
        bool activeRead = false;
        // The set is made at the moment the property is read, and the flag records the read even
        // when the getter then raises. That separates a program that was asked and refused from
        // one that was not asked.
        Acad->Document->Getter(QStringLiteral("ActiveSelectionSet"), [&, c]() -> QVariant {
            activeRead = true;
            if (!c.Answering.contains(Active))
                throw EOleError(QStringLiteral("Not implemented"));
            return OleVariant(Acad->AddSelectionSet(QStringLiteral("active"), {first, second}));
        });
        Acad->Document->Getter(QStringLiteral("PickfirstSelectionSet"), [&, c]() -> QVariant {
            if (!c.Answering.contains(Pickfirst))
                throw EOleError(QStringLiteral("Not implemented"));
            return OleVariant(Acad->AddSelectionSet(QStringLiteral("pickfirst"), {first, second}));
        });
        if (c.Answering.contains(LastSet)) {
            // Both sets start empty, so an object in the answer can only come from the selection
            // made into the set. Having two of them shows that the link takes the last and leaves
            // the first alone.
            Acad->AddSelectionSet(QStringLiteral("first"), {});
            Acad->AddSelectionSet(QStringLiteral("second"), {});
        }
        ASSERT_TRUE(ConnectCad());
        // Connecting and preparing the sets may have left lines; the expected trace begins with
        // the search for the selection.
        Acad->TakeTrace();
        QVariant objects;
        GetCadSelectionObjects(objects);
        QStringList handles;
        for (const QVariant &object : objects.toList())
            handles << OleGet(object, QStringLiteral("Handle")).toString();
        EXPECT_EQ(handles, c.Objects);
        // The base detection reads model space on IntelliCAD: not what this table is about.
        QStringList trace = Trace();
        trace.removeIf([](const QString &aLine) { return aLine.startsWith(QLatin1String("ModelSpace.")); });
        EXPECT_EQ(ObjectLines(trace), ObjectLines(c.Trace));
        // Ares must not even be asked for its active set; the other programs must be, including
        // those whose getter raises.
        EXPECT_EQ(activeRead, c.Program != QLatin1String("Ares"));
        DisconnectCad();
    }
}

// An empty set and a platform without selection sets must look the same to the caller: false, a
// count of 0 and an invalid QVariant.
TEST_F(CadEntityObjectsTest, NoSelectionGivesEmpty)
{
    for (const int platform : {cadAcad, cadIcad, cadUstn, cadTurboCad}) {
        SCOPED_TRACE(testing::Message() << "platform " << platform);
        Use(platform);
        ConnectCad();
        Acad->Document->Getter(QStringLiteral("ActiveSelectionSet"),
                               [this] { return OleVariant(Acad->AddSelectionSet(QStringLiteral("active"), {})); });
        QVariant set;
        // -1 and the text "x" below are starting values that must be overwritten; an untouched
        // output would not pass as an empty selection.
        int count = -1;
        EXPECT_FALSE(GetCadSelectionSet(set, count));
        EXPECT_EQ(count, 0);
        QVariant objects = QStringLiteral("x");
        GetCadSelectionObjects(objects);
        EXPECT_FALSE(objects.isValid());
        DisconnectCad();
    }

    // An item that cannot be read empties the whole answer; the set is freed all the same.
    Use(cadAcad);
    ConnectCad();
    const TTracedRef entity = Acad->AddEntity(QStringLiteral("1A"));
    // The set holds the entity twice, so the count is 2. The expected trace has Item(0) and no
    // Item(1): reading stops at the first failure, and the deletion still follows.
    const TTracedRef set = Acad->AddSelectionSet(QStringLiteral("active"), {entity, entity});
    set->Failing << QStringLiteral("item");
    Acad->Document->Value(QStringLiteral("ActiveSelectionSet"), OleVariant(set));
    Acad->TakeTrace();
    QVariant objects;
    GetCadSelectionObjects(objects);
    EXPECT_FALSE(objects.isValid());
    EXPECT_EQ(ObjectLines(Trace()), ObjectLines({QStringLiteral("Set:active.Item(0) !failed"), QStringLiteral("Set:active.Delete()")}));
    DisconnectCad();
}
