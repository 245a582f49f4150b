// The link's routines on single entities, selections, kinds and properties, driven against the CAD
// host over automation (12, 21, 2) and DDE: what each routine did is read from the host's drawing
// (its entities by handle, its pick-first selection, its highlighted entities), never from what
// the link answers about itself.
#include "CadEntityObjects.h"
#include "CadEntityProperties.h"
#include "CadHostTestSupport.h"
#include "CadModelIntf.h"
#include "CadPropertyCodes.h"
#include "Corvane.h"
#include "TestSupport.h"

using namespace cadhosttest;

namespace {

const QString Line = QStringLiteral("1A");     // LINE on ROADS, colour 5, 0,0 - 10,5
const QString LwPoly = QStringLiteral("1B");   // LWPOLYLINE 0,0 4,0 4,3
const QString Text = QStringLiteral("1E");     // TEXT "Działka 12/3" on TEXTS, by layer
const QString Insert = QStringLiteral("20");   // INSERT of BLK at 100,100
const QString Circle = QStringLiteral("21");   // CIRCLE by block

bool IsUstn(THostColumn aColumn)
{
    return aColumn == THostColumn::UstnCom || aColumn == THostColumn::UstnDde || aColumn == THostColumn::Ustn7Dde;
}

class CadEntityObjectsHostTest : public CadHostTest
{
protected:
    void TearDown() override
    {
        ResetFixIcadEntityProperties();
        CadHostTest::TearDown();
    }

    /// \brief The column's host with the entities' drawing open and the link connected to it.
    void Open(THostColumn aColumn, const QString &aProduct = QString())
    {
        UseColumn(aColumn, aProduct);
        Host->OpenDrawing(testsupport::DataPath(QStringLiteral("cadhost/acad-entities.dxf")));
        ResetFixIcadEntityProperties();
        ASSERT_TRUE(ConnectCad());
        ClearTrace();
        FColumn = aColumn;
    }

    /// \brief The drawing's handle as the link names it on the column: MicroStation's element id.
    QString LinkHandle(const QString &aHandle) const
    {
        return IsUstn(FColumn) ? QString::number(aHandle.toLongLong(nullptr, 16)) : aHandle;
    }

    QVariant Object(const QString &aHandle)
    {
        QVariant object;
        CadHandleToObject(LinkHandle(aHandle), object);
        return object;
    }

    std::shared_ptr<ICadModelEntity> Entity(const QString &aHandle) const { return Host->EntityByHandle(aHandle); }

    QString EntityText(const QString &aHandle) const
    {
        const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(Entity(aHandle));
        return text ? text->Get_TextString() : QStringLiteral("<no text>");
    }

    static bool IsNotResolved(const QVariant &aObject)
    {
        return !VarIsOleObject(aObject) && aObject.toInt() == 1;
    }

    THostColumn FColumn = THostColumn::Acad;
};

const THostColumn ComColumns[] = {THostColumn::Acad, THostColumn::Icad, THostColumn::UstnCom};

} // namespace

TEST_F(CadEntityObjectsHostTest, HandlesBecomeObjectsAndBackAndAnErasedEntityFailsCleanly)
{
    for (const THostColumn column : ComColumns) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        for (const QString &handle : {Line, Text, Insert}) {
            const QVariant object = Object(handle);
            ASSERT_TRUE(VarIsOleObject(object)) << handle.toStdString();
            QString back;
            GetCadEntityHandle(object, back);
            EXPECT_EQ(back, LinkHandle(handle));
        }
        // No entity of that handle, and texts that are no handle of the platform.
        for (const QString &handle : {LinkHandle(QStringLiteral("FFFF")), QString(), QStringLiteral("x\")")}) {
            QVariant object;
            CadHandleToObject(handle, object);
            EXPECT_TRUE(IsNotResolved(object)) << handle.toStdString();
            QString back = QStringLiteral("stale");
            GetCadEntityHandle(object, back);
            EXPECT_EQ(back, QString());
        }

        // Erased while the link holds it: every later call fails and the drawing keeps the rest.
        const QVariant held = Object(Line);
        const QStringList before = Host->EntityHandles();
        EXPECT_EQ(DeleteCadEntity(held), 1);
        EXPECT_EQ(Entity(Line), nullptr);
        EXPECT_EQ(Host->EntityHandles().size(), before.size() - 1);
        EXPECT_TRUE(IsNotResolved(Object(Line)));
        for (const QVariant &object : {held, Object(Line)}) {
            EXPECT_EQ(DeleteCadEntity(object), 0);
            EXPECT_EQ(MoveCadEntity(object, 1, 1, 0), 0);
            EXPECT_EQ(HighlightCadEntity(object), 0);
            double x0, y0, z0, x1, y1, z1;
            EXPECT_EQ(GetCadEntityBoundingBox(object, x0, y0, z0, x1, y1, z1), 0);
            QString text;
            EXPECT_THROW(GetCadEntityText(object, text), EOleError);
        }
        EXPECT_EQ(Host->EntityHandles().size(), before.size() - 1);
        EXPECT_TRUE(Host->HighlightedHandles().isEmpty());
    }

    // Without automation nothing is resolved and nothing sent.
    for (const THostColumn column : {THostColumn::AcadDde, THostColumn::UstnDde}) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        EXPECT_TRUE(IsNotResolved(Object(Line)));
        EXPECT_TRUE(Trace().isEmpty()) << Trace().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(CadEntityObjectsHostTest, TextsAreReadAndReplaced)
{
    struct TCase {
        THostColumn Column;
        bool FailTextWrite;
        QString NewText;
        QString Expected;     ///< the drawing's text afterwards
        bool ThrowsOnFailure; ///< the failed write reaches the caller
    };
    const TCase cases[] = {
        {THostColumn::Acad, false, QStringLiteral("Łąka \"5\""), QStringLiteral("Łąka \"5\""), false},
        {THostColumn::Icad, false, QStringLiteral("Łąka 5"), QStringLiteral("Łąka 5"), false},
        {THostColumn::UstnCom, false, QStringLiteral("Łąka 5"), QStringLiteral("Łąka 5"), false},
        // IntelliCAD refusing the text: the LISP road writes it, quotes and backslashes escaped.
        {THostColumn::Icad, true, QStringLiteral("Łąka \"5\" a\\b"), QStringLiteral("Łąka \"5\" a\\b"), false},
        // AutoCAD has no other road: the text stays, the caller hears nothing.
        {THostColumn::Acad, true, QStringLiteral("Łąka 5"), QStringLiteral("Działka 12/3"), false},
        {THostColumn::UstnCom, true, QStringLiteral("Łąka 5"), QStringLiteral("Działka 12/3"), true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 fail %2").arg(QLatin1String(HostColumnName(c.Column))).arg(c.FailTextWrite).toStdString());
        Open(c.Column);
        const QVariant object = Object(Text);
        QString text;
        GetCadEntityText(object, text);
        EXPECT_EQ(text, QStringLiteral("Działka 12/3"));
        if (c.FailTextWrite)
            Host->FailCall(IsUstn(c.Column) ? QStringLiteral("Element.Text") : QStringLiteral("Entity.TextString"), 0);
        if (c.ThrowsOnFailure)
            EXPECT_THROW(SetCadEntityText(object, c.NewText), EOleError);
        else
            EXPECT_NO_THROW(SetCadEntityText(object, c.NewText));
        EXPECT_EQ(EntityText(Text), c.Expected);
    }

    // A line has no text.
    Open(THostColumn::Acad);
    QString text;
    EXPECT_THROW(GetCadEntityText(Object(Line), text), EOleError);
}

TEST_F(CadEntityObjectsHostTest, BoxesMovesHighlightsAndDeletes)
{
    for (const THostColumn column : ComColumns) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        const QVariant line = Object(Line);
        double x0 = 9, y0 = 9, z0 = 9, x1 = 9, y1 = 9, z1 = 9;
        ASSERT_EQ(GetCadEntityBoundingBox(line, x0, y0, z0, x1, y1, z1), 1);
        EXPECT_EQ((std::vector<double>{x0, y0, z0, x1, y1, z1}), (std::vector<double>{0, 0, 0, 10, 5, 0}));

        EXPECT_EQ(MoveCadEntity(line, 1.5, -2, 0), 1);
        TCadPoint3D low{}, high{};
        ASSERT_TRUE(Entity(Line)->GetBoundingBox(low, high));
        EXPECT_DOUBLE_EQ(low.X, 1.5);
        EXPECT_DOUBLE_EQ(low.Y, -2);
        EXPECT_DOUBLE_EQ(high.X, 11.5);
        EXPECT_DOUBLE_EQ(high.Y, 3);
        ASSERT_EQ(GetCadEntityBoundingBox(line, x0, y0, z0, x1, y1, z1), 1);
        EXPECT_DOUBLE_EQ(x0, 1.5);
        EXPECT_DOUBLE_EQ(y1, 3);

        EXPECT_EQ(HighlightCadEntity(Object(Text)), 1);
        EXPECT_EQ(Host->HighlightedHandles(), QStringList{Text});

        // One handle unknown and one no handle of the platform are passed over; the rest go.
        DeleteCadEntitiesByHandles({LinkHandle(Text), LinkHandle(QStringLiteral("FFFF")), QStringLiteral("1;x"),
                                    LinkHandle(Circle)});
        EXPECT_EQ(Entity(Text), nullptr);
        EXPECT_EQ(Entity(Circle), nullptr);
        EXPECT_NE(Entity(Line), nullptr);
        EXPECT_NE(Entity(Insert), nullptr);
        EXPECT_FALSE(Host->HighlightedHandles().contains(Text));
    }

    // Without automation there is no such road.
    Open(THostColumn::AcadDde);
    EXPECT_EQ(MoveCadEntity(Object(Line), 1, 1, 0), -100);
    double x0, y0, z0, x1, y1, z1;
    EXPECT_EQ(GetCadEntityBoundingBox(Object(Line), x0, y0, z0, x1, y1, z1), -100);
    EXPECT_EQ(HighlightCadEntity(Object(Line)), -100);
    EXPECT_NE(Entity(Line), nullptr);
}

TEST_F(CadEntityObjectsHostTest, SelectingAndClearingTheDrawingsSelection)
{
    struct TCase {
        THostColumn Column;
        int SelectOne;     ///< result of SelectCadEntity
        int SelectList;    ///< result of SelectCadEntitiesByHandles
        int Clear;         ///< result of ClearCadSelection
    };
    const TCase cases[] = {
        {THostColumn::Acad, 1, 1, 1},
        {THostColumn::Icad, 1, 1, 1},
        {THostColumn::UstnCom, 0, 0, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(HostColumnName(c.Column));
        Open(c.Column);
        Host->SetPickFirstSelection({Insert});
        // One entity joins what the user had picked.
        EXPECT_EQ(SelectCadEntity(Object(Line)), c.SelectOne);
        EXPECT_EQ(Host->PickFirstSelection(), (QStringList{Insert, Line}));

        // A list replaces it on the AutoCAD family; MicroStation adds to it.
        EXPECT_EQ(SelectCadEntitiesByHandles({LinkHandle(Text), LinkHandle(Circle)}), c.SelectList);
        const QStringList expected =
            IsUstn(c.Column) ? QStringList{Insert, Line, Text, Circle} : QStringList{Text, Circle};
        EXPECT_EQ(Host->PickFirstSelection(), expected);

        // A list with a text that is no handle is refused whole.
        EXPECT_EQ(SelectCadEntitiesByHandles({LinkHandle(LwPoly), QStringLiteral("1B\")(command \"ERASE")}),
                  0);
        if (!IsUstn(c.Column)) {
            EXPECT_EQ(Host->PickFirstSelection(), expected);
        }

        EXPECT_EQ(ClearCadSelection(), c.Clear);
        EXPECT_TRUE(Host->PickFirstSelection().isEmpty());
        if (!IsUstn(c.Column)) {
            EXPECT_TRUE(Events().contains(QStringLiteral("Host: selection cleared")))
                << Events().join(QLatin1Char('\n')).toStdString();
        }
    }

    // AutoCAD over DDE types AI_DESELECT too.
    for (const THostColumn column : {THostColumn::AcadDde, THostColumn::Acad11}) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        Host->SetPickFirstSelection({Line, Text});
        EXPECT_EQ(ClearCadSelection(), column == THostColumn::Acad11 ? -100 : 1);
        EXPECT_EQ(Host->PickFirstSelection().isEmpty(), column == THostColumn::AcadDde);
    }

    // MicroStation without automation keys in CHOOSE NONE.
    for (const THostColumn column : {THostColumn::UstnDde, THostColumn::Ustn7Dde}) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        Host->SetPickFirstSelection({Line, Text});
        EXPECT_EQ(ClearCadSelection(), 1);
        EXPECT_TRUE(Host->PickFirstSelection().isEmpty());
        EXPECT_EQ(Trace(), QStringList{QStringLiteral("Dde[Ustn|keyin].Execute(\"CHOOSE NONE\")")});
        EXPECT_EQ(SelectCadEntity(Object(Line)), -100);
        EXPECT_EQ(SelectCadEntitiesByHandles({LinkHandle(Line)}), -100);
    }
}

TEST_F(CadEntityObjectsHostTest, SelectionSetFallsBackFromActiveToPickFirstToItsOwnSet)
{
    struct TCase {
        THostColumn Column;
        QString Product;
        QStringList Fails;     ///< calls that fail every time
        QString SetMember;     ///< the document member whose set the link took
        QString Fill;          ///< how the link's own set was filled ("" none)
    };
    const TCase cases[] = {
        {THostColumn::Acad, QString(), {}, QStringLiteral("ActiveSelectionSet"), QString()},
        {THostColumn::Icad, QString(), {}, QStringLiteral("ActiveSelectionSet"), QString()},
        // Ares has no active set: it is not even asked for.
        {THostColumn::Acad, QStringLiteral("Ares"), {}, QStringLiteral("PickfirstSelectionSet"), QString()},
        {THostColumn::Acad, QString(), {QStringLiteral("Document.ActiveSelectionSet")},
         QStringLiteral("PickfirstSelectionSet"), QString()},
        // Neither set: the drawing has no sets, so the link adds "arvex" and fills it with the
        // previous selection (AutoCAD) or with what the user picks (IntelliCAD).
        {THostColumn::Acad, QString(),
         {QStringLiteral("Document.ActiveSelectionSet"), QStringLiteral("Document.PickfirstSelectionSet")},
         QStringLiteral("SelectionSets"), QStringLiteral("SelectionSet[arvex].Select(3)")},
        {THostColumn::Icad, QString(),
         {QStringLiteral("Document.ActiveSelectionSet"), QStringLiteral("Document.PickfirstSelectionSet")},
         QStringLiteral("SelectionSets"), QStringLiteral("SelectionSet[arvex].SelectOnScreen()")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(QLatin1String(HostColumnName(c.Column)), c.Product, c.Fails.join(QLatin1Char(' '))).toStdString());
        Open(c.Column, c.Product);
        Host->SetTracePropertyReads(true);
        for (const QString &fail : c.Fails)
            Host->FailCall(fail, 0);
        Host->SetPickFirstSelection({Text, Line});

        QVariant objects;
        GetCadSelectionObjects(objects);
        QStringList handles;
        for (const QVariant &object : objects.toList()) {
            QString handle;
            GetCadEntityHandle(object, handle);
            handles << handle;
        }
        EXPECT_EQ(handles, (QStringList{Text, Line}));

        const QStringList trace = Trace();
        const auto asked = [&trace](const QString &aMember) {
            return !trace.filter(QStringLiteral("Document.") + aMember).isEmpty();
        };
        EXPECT_EQ(asked(QStringLiteral("ActiveSelectionSet")), c.Product != QLatin1String("Ares"))
            << trace.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(asked(c.SetMember)) << trace.join(QLatin1Char('\n')).toStdString();
        if (!c.Fill.isEmpty()) {
            EXPECT_TRUE(trace.contains(QStringLiteral("SelectionSets.Add(\"arvex\")"))) << trace.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(trace.contains(c.Fill)) << trace.join(QLatin1Char('\n')).toStdString();
        }
        // The pick-first selection is the user's: freeing the link's set leaves it (but the
        // IntelliCAD family clears the set it used).
        if (c.Fill.isEmpty() && c.Column == THostColumn::Acad) {
            EXPECT_EQ(Host->PickFirstSelection(), (QStringList{Text, Line}));
        }
    }

    // A host counting items from 1: every member is read, none twice.
    Open(THostColumn::Icad);
    Host->SetItemBase(1);
    Host->SetPickFirstSelection({Text, Line, Insert});
    QVariant picked;
    GetCadSelectionObjects(picked);
    QStringList pickedHandles;
    for (const QVariant &object : picked.toList()) {
        QString handle;
        GetCadEntityHandle(object, handle);
        pickedHandles << handle;
    }
    EXPECT_EQ(pickedHandles, (QStringList{Text, Line, Insert}));

    // Nothing picked: no objects.
    Open(THostColumn::Acad);
    QVariant objects = QStringLiteral("stale");
    GetCadSelectionObjects(objects);
    EXPECT_FALSE(objects.isValid());
    QVariant set;
    int count = -1;
    EXPECT_FALSE(GetCadSelectionSet(set, count));
    EXPECT_EQ(count, 0);
}

TEST_F(CadEntityObjectsHostTest, ItemBaseLastEntityAndCount)
{
    struct TCase {
        THostColumn Column;
        int HostItemBase;
        bool Empty;
        int ExpectedBase;
    };
    const TCase cases[] = {
        {THostColumn::Acad, 0, false, 0},  {THostColumn::Icad, 0, false, 0}, {THostColumn::Icad, 1, false, 1},
        {THostColumn::UstnCom, 0, false, 0}, {THostColumn::Acad, 0, true, 0}, {THostColumn::Icad, 1, true, 0},
        {THostColumn::UstnCom, 0, true, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 base %2 empty %3").arg(QLatin1String(HostColumnName(c.Column))).arg(c.HostItemBase).arg(c.Empty).toStdString());
        Open(c.Column);
        if (c.HostItemBase == 1)
            Host->SetItemBase(1);
        if (c.Empty)
            Host->NewDrawing();
        CadIcadItemBase = 7;
        DetectIcadItemIndexBase();
        EXPECT_EQ(CadIcadItemBase, c.ExpectedBase);

        const QStringList handles = Host->EntityHandles();
        QVariant last = QStringLiteral("stale");
        GetLastCadEntityObject(last);
        QString handle = QStringLiteral("stale");
        GetLastCadEntityHandle(handle);
        if (c.Empty) {
            EXPECT_FALSE(last.isValid());
            EXPECT_EQ(handle, QString());
            EXPECT_EQ(GetCadEntityCount(), 0);
        } else {
            ASSERT_FALSE(handles.isEmpty());
            EXPECT_TRUE(VarIsOleObject(last));
            EXPECT_EQ(handle, LinkHandle(handles.last()));
            EXPECT_EQ(GetCadEntityCount(), handles.size());
        }
    }

    // Over DDE the count cannot be read; other platforms have none.
    Open(THostColumn::AcadDde);
    EXPECT_EQ(GetCadEntityCount(), -1);
    QString handle = QStringLiteral("stale");
    GetLastCadEntityHandle(handle);
    EXPECT_EQ(handle, QString());
}

TEST_F(CadEntityObjectsHostTest, KindsAndPropertiesOfTheDrawingsEntities)
{
    struct TKind {
        QString Handle;
        int AcadKind;
        int UstnKind;
        QString KindName;
        QString Layer;
        int Color; ///< colour index as automation gives it
    };
    const TKind kinds[] = {
        {Line, cadKindLine, cadKind3dPolyline, QStringLiteral("Line"), QStringLiteral("ROADS"), 5},
        {LwPoly, cadKindLwPolyline, cadKind3dPolyline, QStringLiteral("Line"), QStringLiteral("0"), 256},
        {QStringLiteral("1C"), cadKind2dPolyline, cadKind3dPolyline, QStringLiteral("Line"), QStringLiteral("0"), 256},
        {QStringLiteral("1D"), cadKind3dPolyline, cadKind3dPolyline, QStringLiteral("Line"), QStringLiteral("0"), 256},
        {Text, cadKindText, cadKindText, QStringLiteral("Text"), QStringLiteral("TEXTS"), 256},
        {Insert, cadKindBlockReference, 0, QStringLiteral("Symbol"), QStringLiteral("0"), 256},
        {Circle, cadKindCircle, cadKindCircle, QStringLiteral("Circle"), QStringLiteral("0"), 0},
        {QStringLiteral("22"), cadKindPoint, 0, QStringLiteral("Point"), QStringLiteral("0"), 256},
        {QStringLiteral("23"), cadKindMultiline, cadKind3dPolyline, QStringLiteral("Line"), QStringLiteral("0"), 256},
    };
    for (const THostColumn column : ComColumns) {
        Open(column);
        for (const TKind &k : kinds) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(HostColumnName(column)), k.Handle).toStdString());
            const QVariant object = Object(k.Handle);
            ASSERT_TRUE(VarIsOleObject(object));
            if (IsUstn(column)) {
                if (k.Handle != QLatin1String("23")) { // a multiline is no line element there
                    EXPECT_EQ(CadObjectTypeFromName(object), k.UstnKind);
                }
                continue;
            }
            EXPECT_EQ(CadObjectTypeFromName(object), k.AcadKind);
            EXPECT_EQ(GetCadEntityColor(object), k.Color);
            TCadEntityProperties props;
            GetCadEntityProperties(object, props);
            EXPECT_EQ(props.KindName, k.KindName);
            EXPECT_EQ(props.Layer, k.Layer);
            EXPECT_EQ(CadLastPickColor, k.Color);
            EXPECT_EQ(props.Color, AciToUstnColor(k.Color));
        }
    }

    // A text's height, width and style; a block reference's name.
    Open(THostColumn::Acad);
    TCadEntityProperties props;
    GetCadEntityProperties(Object(Text), props);
    EXPECT_EQ(props.Text, QStringLiteral("Działka 12/3"));
    EXPECT_DOUBLE_EQ(props.Height, 2.5);
    EXPECT_DOUBLE_EQ(props.Width, 2.5);
    EXPECT_EQ(props.LineStyle, QStringLiteral("-1"));
    GetCadEntityProperties(Object(Insert), props);
    EXPECT_EQ(props.BlockName, QStringLiteral("BLK"));
    EXPECT_EQ(props.Text, QString());

    // A colour of RGB only: automation gives no index; IntelliCAD's true colour and LISP find
    // none either (-1), AutoCAD gives 0.
    for (const THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        Entity(Line)->Set_DisplayColor(0x336699);
        EXPECT_EQ(GetCadEntityColor(Object(Line)), column == THostColumn::Icad ? -1 : 0);
    }

    // Colours written: -1 by layer, -2 by block, an index as it is.
    for (const THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        const struct {
            int Written;
            qint16 Stored;
        } colours[] = {{-1, 256}, {-2, 0}, {3, 3}};
        for (const auto &colour : colours) {
            SetCadEntityColor(Object(Line), colour.Written);
            EXPECT_EQ(Entity(Line)->Get_Color(), colour.Stored) << colour.Written;
        }
    }
}

TEST_F(CadEntityObjectsHostTest, IcadEntityPropertiesAreTestedOnceARun)
{
    // The active layer is not 0: the new entity on layer 0 shows the program does not apply it.
    Open(THostColumn::Icad);
    Host->SetVariable(QStringLiteral("CLAYER"), QStringLiteral("ROADS"));
    const qsizetype count = Host->EntityHandles().size();
    FixIcadEntityProperties(Object(LwPoly));
    EXPECT_EQ(Host->EntityHandles().size(), count);
    EXPECT_EQ(Entity(LwPoly)->Get_LayerName(), QStringLiteral("ROADS"));
    // Found out once: the next entity gets the settings without a test.
    Host->SetVariable(QStringLiteral("CLAYER"), QStringLiteral("0"));
    FixIcadEntityProperties(Object(Line));
    EXPECT_EQ(Entity(Line)->Get_LayerName(), QStringLiteral("0"));

    // Layer 0, line type by layer, no line weight: a test text tells; it leaves nothing behind.
    Open(THostColumn::Icad);
    Host->Drawing()->Set_ActiveLinetype(nullptr); // the host's active line type is then ByLayer
    const QStringList before = Host->EntityHandles();
    FixIcadEntityProperties(Object(Line));
    EXPECT_EQ(Host->EntityHandles(), before);
    EXPECT_EQ(Host->Variable(QStringLiteral("CELWEIGHT")).toInt(), -1);
    EXPECT_EQ(Entity(Line)->Get_LayerName(), QStringLiteral("ROADS")); // the host applies: nothing done
    Host->SetVariable(QStringLiteral("CLAYER"), QStringLiteral("TEXTS"));
    FixIcadEntityProperties(Object(Line));
    EXPECT_EQ(Entity(Line)->Get_LayerName(), QStringLiteral("ROADS"));

    // Not IntelliCAD: nothing.
    Open(THostColumn::Acad);
    Host->SetVariable(QStringLiteral("CLAYER"), QStringLiteral("TEXTS"));
    FixIcadEntityProperties(Object(Line));
    EXPECT_EQ(Entity(Line)->Get_LayerName(), QStringLiteral("ROADS"));
}

TEST_F(CadEntityObjectsHostTest, ExplodingTheLastEntityAndTheDrawingsNames)
{
    for (const THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        Open(column);
        // The block reference becomes the last entity, then its parts take its place.
        for (const QString &handle : {Circle, QStringLiteral("22"), QStringLiteral("23")})
            Entity(handle)->Delete();
        ASSERT_EQ(Host->EntityHandles().last(), Insert);
        const qsizetype count = Host->EntityHandles().size();
        ExplodeLastCadEntity();
        EXPECT_EQ(Entity(Insert), nullptr);
        const QStringList after = Host->EntityHandles();
        ASSERT_EQ(after.size(), count + 1); // the block's line and circle
        EXPECT_EQ(Entity(after.at(after.size() - 2))->Get_EntityType(), Entity(Line)->Get_EntityType());

        QString names;
        GetCadLayerNames(true, names);
        EXPECT_EQ(names, QStringLiteral("0\r\nROADS\r\nTEXTS"));
        GetCadBlockNames(names);
        EXPECT_EQ(names, QStringLiteral("BLK"));
    }

    Open(THostColumn::UstnCom);
    QString names;
    GetCadLayerNames(true, names);
    EXPECT_EQ(names, QStringLiteral("0\r\nROADS\r\nTEXTS"));
    GetCadBlockNames(names);
    EXPECT_EQ(names, QString());
}
