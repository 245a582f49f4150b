// Named tables, the view window, the database and the document: seeding, active properties,
// drawing variables, ownership and the xdata-change handler.
#include "CadModelImpl.h"
#include "EntityTestSupport.h"
#include "CadPropertyCodes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using entitytest::P;

// Gives the names in table order, so callers can compare order as well as content. Each item must
// be a named object, because the cast's result is used without a null check.
QStringList NamesOf(ICadModelCollection &aTable)
{
    QStringList names;
    for (int i = 0; i < aTable.Get_Count(); ++i)
        names << std::dynamic_pointer_cast<ICadModelNamedObject>(aTable.ItemObj(i))->Get_Name();
    return names;
}

// Adds a linetype to the document's table and gives it a two-element pattern scaled from aDash:
// 0.5 gives lengths 50 and 25. The tests that use it call it before Set_Linetype, since a layer
// takes over the definition that exists when its linetype name is set.
std::shared_ptr<CmLinetype> LinetypeWithPattern(ICadModelDocument &aDoc, const QString &aName, double aDash)
{
    auto linetype = std::dynamic_pointer_cast<CmLinetype>(aDoc.Get_Linetypes()->Add(aName));
    auto definition = std::make_unique<TLDf>();
    definition->name = aName;
    definition->ElLLst = {{254, 0.0, aDash * 100}, {255, 0.0, aDash * 50}};
    // The linetype owns the definition from here on and the local pointer is empty, so tests reach
    // it through GetDefinition.
    linetype->SetDefinition(std::move(definition));
    return linetype;
}

// A layer of another family than the model's.
class ForeignLayer : public CmNamedDescribedObject, public virtual ICadModelLayer
{
public:
    // Getters give constants and setters drop their argument, because just the type matters: an
    // object that passes as ICadModelLayer without being a CmLayer, which Set_ActiveLayer has to
    // refuse.
    qint16 Get_Color() override { return 0; }
    void Set_Color(qint16) override {}
    bool Get_Freeze() override { return false; }
    void Set_Freeze(bool) override {}
    bool Get_LayerOn() override { return true; }
    void Set_LayerOn(bool) override {}
    QString Get_Linetype() override { return QString(); }
    void Set_Linetype(const QString &) override {}
    int Get_Lineweight() override { return 0; }
    void Set_Lineweight(int) override {}
    int Get_DisplayColor() override { return 0; }
    void Set_DisplayColor(int) override {}
    PLDf GetLinetypeDefinition() override { return nullptr; }
};

} // namespace

// ----- tables and viewport -----

TEST(CadModelTables, NewLayerHasTheLayerDefaults)
{
    CmLayer layer;
    EXPECT_EQ(layer.Get_Color(), 0);
    EXPECT_EQ(layer.Get_DisplayColor(), 0);
    EXPECT_EQ(layer.Get_Linetype(), QStringLiteral("CONTINUOUS"));
    EXPECT_EQ(layer.Get_Lineweight(), -3);
    EXPECT_TRUE(layer.Get_LayerOn());
    EXPECT_FALSE(layer.Get_Freeze());
    EXPECT_EQ(layer.GetLinetypeDefinition(), nullptr);
    EXPECT_TRUE(layer.Get_Name().isEmpty());
    EXPECT_TRUE(layer.Get_Description().isEmpty());
}

TEST(CadModelTables, LayerColourIndexGivesItsDisplayColour)
{
    struct Case
    {
        qint16 Index;
        // Index 1 is red and reads 0x0000FF, while index 5 is blue and reads 0xFF0000.
        int Display; // red in the low byte
    };
    // The last three, 256, 0 and -1, have no colour of their own on a layer and show as 0. Index 7
    // also gives 0, but as its palette entry.
    const Case cases[] = {{1, 0x0000FF}, {3, 0x00FF00}, {5, 0xFF0000}, {7, 0x000000}, {8, 0xA2A2A2},
                          {11, 0xBFBFFF}, {255, 0xFFFFFF}, {256, 0}, {0, 0}, {-1, 0}};
    for (const Case &c : cases) {
        CmLayer layer;
        // A value that none of the cases expects, so a 0 afterwards proves that Set_Color wrote
        // the display colour rather than leaving it alone.
        layer.Set_DisplayColor(0x123456);
        layer.Set_Color(c.Index);
        // The index is kept as given even when it yields no display colour, as with 256 and -1.
        EXPECT_EQ(layer.Get_Color(), c.Index);
        EXPECT_EQ(layer.Get_DisplayColor(), c.Display) << "index " << c.Index;
    }
    CmLayer layer;
    layer.Set_Color(3);
    layer.Set_DisplayColor(0x00ABCDEF);
    // The link works in both directions: a directly set display colour drops the index 3 to -1, so
    // the index cannot contradict the colour shown.
    EXPECT_EQ(layer.Get_Color(), -1);
    EXPECT_EQ(layer.Get_DisplayColor(), 0x00ABCDEF);
}

TEST(CadModelTables, LayerLinetypeTakesTheDocumentDefinitionOncePerName)
{
    auto doc = CmDocument::Create();
    auto dashed = LinetypeWithPattern(*doc, QStringLiteral("DASHED"), 2.0);
    auto layer = std::dynamic_pointer_cast<ICadModelLayer>(doc->Get_Layers()->Add(QStringLiteral("L")));

    layer->Set_Linetype(QStringLiteral("DASHED"));
    // Compares addresses, not contents: the layer hands out the linetype's own definition rather
    // than a copy of it.
    ASSERT_EQ(layer->GetLinetypeDefinition(), dashed->GetDefinition());

    // The same name again does not look the linetype up: the table no longer has it, yet the
    // cached definition stays.
    doc->Get_Linetypes()->DeleteObj(dashed);
    layer->Set_Linetype(QStringLiteral("DASHED"));
    // The local pointer still holds the linetype after its removal from the table, which is why
    // its definition can still be compared here.
    EXPECT_EQ(layer->GetLinetypeDefinition(), dashed->GetDefinition());

    // An unknown name is stored, leaves no definition and creates no linetype.
    const int linetypes = doc->Get_Linetypes()->Get_Count();
    // Unlike the document's SetActiveLinetype, which adds a missing linetype, a layer merely
    // records the name. The count taken just before shows that the table did not grow.
    layer->Set_Linetype(QStringLiteral("NOWHERE"));
    EXPECT_EQ(layer->Get_Linetype(), QStringLiteral("NOWHERE"));
    EXPECT_EQ(layer->GetLinetypeDefinition(), nullptr);
    EXPECT_EQ(doc->Get_Linetypes()->Get_Count(), linetypes);
}

TEST(CadModelTables, FreeLayerKeepsItsDefinitionAndTheDefinitionOutlivesTheDocument)
{
    auto doc = CmDocument::Create();
    LinetypeWithPattern(*doc, QStringLiteral("DOT"), 0.5);
    auto layer = std::dynamic_pointer_cast<ICadModelLayer>(doc->Get_Layers()->Add(QStringLiteral("L")));
    layer->Set_Linetype(QStringLiteral("DOT"));
    // Drops the one strong reference to the document. The linetype returned by the helper was not
    // kept either, so from here the layer itself has to keep the definition alive.
    doc.reset();

    // The layer now has no document: a new name keeps the old definition, which is still valid.
    EXPECT_EQ(layer->Get_Document(), nullptr);
    layer->Set_Linetype(QStringLiteral("OTHER"));
    // Must stop the test on null, since the next lines read through the pointer.
    ASSERT_NE(layer->GetLinetypeDefinition(), nullptr);
    EXPECT_EQ(layer->GetLinetypeDefinition()->name.Text(), QStringLiteral("DOT"));
    // The helper was called with 0.5, hence 0.5 * 100 = 50 and 0.5 * 50 = 25. Reading the elements
    // as well as the name shows that the whole definition survived.
    EXPECT_EQ(layer->GetLinetypeDefinition()->ElLLst, (std::vector<TLDfElement>{{254, 0.0, 50.0}, {255, 0.0, 25.0}}));
}

TEST(CadModelTables, TablesMakeTheirOwnKindAndGiveTypedItems)
{
    // Collections hand themselves out as owners: they live in shared pointers.
    const auto layersHeld = std::make_shared<CmLayers>();
    CmLayers &layers = *layersHeld;
    const auto linetypesHeld = std::make_shared<CmLinetypes>();
    CmLinetypes &linetypes = *linetypesHeld;
    const auto stylesHeld = std::make_shared<CmTextStyles>();
    CmTextStyles &styles = *stylesHeld;
    const auto blocksHeld = std::make_shared<CmBlocks>();
    CmBlocks &blocks = *blocksHeld;
    const auto setsHeld = std::make_shared<CmSelectionSets>();
    CmSelectionSets &sets = *setsHeld;
    EXPECT_NE(std::dynamic_pointer_cast<CmLayer>(layers.CreateItem()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CmLinetype>(linetypes.CreateItem()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CmTextStyle>(styles.CreateItem()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CmBlock>(blocks.CreateItem()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CmSelectionSet>(sets.CreateItem()), nullptr);
    EXPECT_EQ(layers.Get_Count(), 0) << "CreateItem adds nothing";

    layers.Add(QStringLiteral("A"));
    // The table accepts an object of a foreign kind, and it takes up a place like any other: index
    // 1 is in range and gives null, while index 2 is past the end and raises.
    layers.AddObj(std::make_shared<CmTextStyle>(), true);
    EXPECT_EQ(layers.Item(0)->Get_Name(), QStringLiteral("A"));
    EXPECT_EQ(layers.Item(1), nullptr) << "an item of another kind is absent as a layer";
    EXPECT_THROW(layers.Item(2), EListError);

    // Duplicates are allowed by Add; GetOrCreate finds the first.
    blocks.Add(QStringLiteral("B"));
    // Keeps the later of two blocks with the same name, so that the comparison below can tell
    // which of them the lookup picks.
    auto second = blocks.Add(QStringLiteral("B"));
    EXPECT_EQ(blocks.Get_Count(), 2);
    EXPECT_NE(blocks.GetOrCreate(QStringLiteral("B")), second);
    EXPECT_EQ(blocks.Item(1)->Get_Name(), QStringLiteral("B"));

    // The table is empty at this point, so GetOrCreate has to append a new style, which is then
    // found at index 0.
    auto style = styles.GetOrCreate(QStringLiteral("Arial"));
    ASSERT_NE(std::dynamic_pointer_cast<CmTextStyle>(style), nullptr);
    EXPECT_EQ(style->Get_Name(), QStringLiteral("Arial"));
    // The two calls return different interfaces, so one side is cast before the pointers are
    // compared.
    EXPECT_EQ(styles.Item(0), std::dynamic_pointer_cast<ICadModelTextStyle>(style));
    // Names are compared with case: "arial" does not find "Arial", and GetByName, unlike
    // GetOrCreate, adds nothing on a miss.
    EXPECT_EQ(styles.GetByName(QStringLiteral("arial")), nullptr);

    // Load leaves the table as it was; a linetype gets into it through Add, as in the helper
    // above.
    linetypes.Load(QStringLiteral("DASHED"), QStringLiteral("acad.lin"));
    EXPECT_EQ(linetypes.Get_Count(), 0);
    EXPECT_EQ(std::make_shared<CmLinetype>()->GetDefinition(), nullptr);
}

TEST(CadModelTables, CreateEmptyGivesAFreshObjectOfTheSameClass)
{
    auto layer = std::make_shared<CmLayer>();
    layer->Set_Name(QStringLiteral("X"));
    layer->Set_Color(1);
    // The source has a name and a colour so that a copy could be told from a fresh object: the
    // result must show the class defaults instead.
    auto empty = std::dynamic_pointer_cast<CmLayer>(layer->CreateEmpty());
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty, layer);
    EXPECT_TRUE(empty->Get_Name().isEmpty());
    EXPECT_EQ(empty->Get_DisplayColor(), 0);
    EXPECT_EQ(empty->Get_Linetype(), QStringLiteral("CONTINUOUS"));
    // The result comes back as a base type, so the cast is what proves that each class overrides
    // CreateEmpty with its own kind.
    EXPECT_NE(std::dynamic_pointer_cast<CmLayers>(std::make_shared<CmLayers>()->CreateEmpty()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CmViewport>(std::make_shared<CmViewport>()->CreateEmpty()), nullptr);
    // Query of a layer answers the named interfaces and not the entity ones.
    std::shared_ptr<ICadModelBaseObject> base = layer;
    EXPECT_NE(std::dynamic_pointer_cast<ICadModelNamedDescribedObject>(base), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelEntity>(base), nullptr);
}

TEST(CadModelTables, ViewportCornersFollowCentreWidthAndHeight)
{
    CmViewport view;
    EXPECT_TRUE(view.Get_Center().IsEqual(P(0, 0)));
    view.Set_Center(P(10, 20, 5));
    view.Set_Width(4);
    view.Set_Height(2);
    // Each corner is the centre less or plus half the size: 10 - 4 / 2 = 8 and 20 - 2 / 2 = 19. Z
    // is taken over from the centre.
    EXPECT_TRUE(view.GetLowerLeft().IsEqual(P(8, 19, 5)));
    EXPECT_TRUE(view.GetUpperRight().IsEqual(P(12, 21, 5)));
    view.Set_Width(-4); // no sign check: the corners swap in X
    // With a width of -4 the sum is 10 + 2 = 12, so the "lower left" lies to the right of the
    // centre. Callers that need ordered corners must sort them.
    EXPECT_TRUE(view.GetLowerLeft().IsEqual(P(12, 19, 5)));
}

// ----- document -----

TEST(CadModelDocument, NewDocumentIsSeeded)
{
    auto doc = CmDocument::Create();
    EXPECT_EQ(NamesOf(*doc->Get_Layers()), QStringList{QStringLiteral("0")});
    // The order matters as well as the names: the active linetype checked below is item 1,
    // BYLAYER, not the first one.
    EXPECT_EQ(NamesOf(*doc->Get_Linetypes()),
              (QStringList{QStringLiteral("CONTINUOUS"), QStringLiteral("BYLAYER"), QStringLiteral("BYBLOCK")}));
    EXPECT_EQ(NamesOf(*doc->Get_Blocks()),
              (QStringList{QStringLiteral("*Model_Space"), QStringLiteral("*Paper_Space")}));
    EXPECT_TRUE(doc->Get_Blocks()->Item(0)->IsEmpty());
    EXPECT_TRUE(doc->Get_TextStyles()->IsEmpty());
    EXPECT_TRUE(doc->Get_SelectionSets()->IsEmpty());
    EXPECT_TRUE(doc->Get_ModelSpace()->IsEmpty());

    EXPECT_EQ(doc->Get_ActiveLayer(), doc->Get_Layers()->Item(0));
    EXPECT_EQ(doc->Get_ActiveLinetype(), doc->Get_Linetypes()->Item(1));
    EXPECT_EQ(doc->Get_ActiveTextStyle(), nullptr);
    EXPECT_EQ(doc->Get_ActiveViewport(), nullptr);
    EXPECT_EQ(doc->Get_ActiveColor(), 0);
    EXPECT_EQ(doc->Get_ActiveDisplayColor(), 0);
    EXPECT_EQ(doc->Get_ActiveLineweight(), 0);
    // The property and the TEXTSIZE variable are two ways to the same value, so both must show 2.5
    // from the start.
    EXPECT_DOUBLE_EQ(doc->Get_ActiveFontHeight(), 2.5);
    EXPECT_DOUBLE_EQ(doc->GetVariable(QStringLiteral("TEXTSIZE")).toDouble(), 2.5);
    EXPECT_DOUBLE_EQ(doc->GetVariable(QStringLiteral("CELTSCALE")).toDouble(), 1.0);
    EXPECT_EQ(doc->GetVariable(QStringLiteral("CELTYPE")).toString(), QStringLiteral("BYLAYER"));
    EXPECT_EQ(doc->GetVariable(QStringLiteral("CECOLOR")).toInt(), 0);
    EXPECT_EQ(doc->Get_Application(), nullptr);
    EXPECT_TRUE(doc->Get_FullName().isEmpty());
    EXPECT_TRUE(doc->Get_Name().isEmpty());
    EXPECT_TRUE(doc->Get_Path().isEmpty());
    EXPECT_EQ(doc->Get_ActiveSelectionSet(), nullptr);
    // A handler that was never set tests as false.
    EXPECT_FALSE(doc->Get_OnModifyObjectXData());

    // Every table and the model space belong to the document.
    const std::shared_ptr<ICadModelDocument> asDoc = doc;
    for (const std::shared_ptr<ICadModelCollection> &table :
         std::vector<std::shared_ptr<ICadModelCollection>>{doc->Get_ModelSpace(), doc->Get_Blocks(), doc->Get_Layers(),
                                                           doc->Get_Linetypes(), doc->Get_TextStyles(),
                                                           doc->Get_SelectionSets()})
        EXPECT_EQ(table->Get_Document(), asDoc);
    // Items inside a table find the document too, through the table that owns them.
    EXPECT_EQ(doc->Get_Layers()->Item(0)->Get_Document(), asDoc);
}

TEST(CadModelDocument, LayerVariableIsCaseSensitiveAndCreatesAMissingLayerOnce)
{
    auto doc = CmDocument::Create();
    EXPECT_EQ(doc->GetVariable(QStringLiteral("CLAYER")).toString(), QStringLiteral("0"));
    // A name with no match gives an invalid QVariant, which tells an unknown variable from one
    // that holds an empty text.
    EXPECT_FALSE(doc->GetVariable(QStringLiteral("clayer")).isValid());

    // Setting CLAYER to an unknown name adds the layer and makes it active, so the count goes from
    // 1 to 2. The repeated call below finds that layer and adds nothing.
    doc->SetVariable(QStringLiteral("CLAYER"), QStringLiteral("DROGI"));
    EXPECT_EQ(doc->Get_Layers()->Get_Count(), 2);
    EXPECT_EQ(doc->Get_ActiveLayer()->Get_Name(), QStringLiteral("DROGI"));
    doc->SetVariable(QStringLiteral("CLAYER"), QStringLiteral("DROGI"));
    EXPECT_EQ(doc->Get_Layers()->Get_Count(), 2);
    EXPECT_EQ(doc->GetVariable(QStringLiteral("CLAYER")).toString(), QStringLiteral("DROGI"));

    doc->SetActiveLinetype(QStringLiteral("DASHED"));
    // Three seeded linetypes and the new DASHED make four. Going back to CONTINUOUS afterwards
    // selects the existing item, so the count stays.
    EXPECT_EQ(doc->Get_Linetypes()->Get_Count(), 4);
    EXPECT_EQ(doc->GetVariable(QStringLiteral("CELTYPE")).toString(), QStringLiteral("DASHED"));
    doc->SetVariable(QStringLiteral("CELTYPE"), QStringLiteral("CONTINUOUS"));
    EXPECT_EQ(doc->Get_ActiveLinetype(), doc->Get_Linetypes()->Item(0));
    EXPECT_EQ(doc->Get_Linetypes()->Get_Count(), 4);
}

TEST(CadModelDocument, ActiveColourAndDisplayColour)
{
    auto doc = CmDocument::Create();
    // CECOLOR keeps the display colour; Set_ActiveColor derives it again.
    doc->Set_ActiveDisplayColor(0x112233);
    // As with a layer, a display colour set directly leaves -1 as the index.
    EXPECT_EQ(doc->Get_ActiveColor(), -1);
    doc->SetVariable(QStringLiteral("CECOLOR"), 3);
    EXPECT_EQ(doc->Get_ActiveColor(), 3);
    EXPECT_EQ(doc->Get_ActiveDisplayColor(), 0x112233);

    doc->Set_ActiveColor(3);
    EXPECT_EQ(doc->Get_ActiveDisplayColor(), 0x00FF00);

    doc->Get_ActiveLayer()->Set_Color(1);
    // For the document, 256 means the active layer's colour, whereas a layer's own index 256 gives
    // 0. The layer was set to index 1 before, so that entry of the palette is expected.
    doc->Set_ActiveColor(256);
    EXPECT_EQ(doc->Get_ActiveDisplayColor(), int(AciPalette[1]));
    EXPECT_EQ(doc->Get_ActiveDisplayColor(), 0x0000FF) << "FF0000 with red in the low byte";
    doc->Get_ActiveLayer()->Set_Color(5); // by layer follows the layer's change
    // The document's colour was not set again in between, so the by-layer colour must be worked
    // out on reading rather than stored when 256 was set.
    EXPECT_EQ(doc->Get_ActiveDisplayColor(), 0xFF0000);

    doc->Set_ActiveColor(0);
    EXPECT_EQ(doc->Get_ActiveDisplayColor(), 0);
    // 300 is past the last palette index, 255, and reads as 0 just as index 0 does.
    doc->Set_ActiveColor(300);
    EXPECT_EQ(doc->Get_ActiveDisplayColor(), 0);
}

TEST(CadModelDocument, VariablesConvertTheirValues)
{
    auto doc = CmDocument::Create();
    doc->SetVariable(QStringLiteral("CELTSCALE"), QStringLiteral("0.75"));
    EXPECT_DOUBLE_EQ(doc->GetVariable(QStringLiteral("CELTSCALE")).toDouble(), 0.75);
    // A comma is accepted as the decimal separator as well as the point used for CELTSCALE above.
    doc->SetVariable(QStringLiteral("TEXTSIZE"), QStringLiteral("3,5"));
    EXPECT_DOUBLE_EQ(doc->Get_ActiveFontHeight(), 3.5);
    doc->SetVariable(QStringLiteral("TEXTSIZE"), 4);
    EXPECT_DOUBLE_EQ(doc->Get_ActiveFontHeight(), 4.0);
    doc->SetVariable(QStringLiteral("CECOLOR"), QStringLiteral("7"));
    EXPECT_EQ(doc->Get_ActiveColor(), 7);
    // A floating value is converted to an integer index for CECOLOR.
    doc->SetVariable(QStringLiteral("CECOLOR"), 2.0);
    EXPECT_EQ(doc->GetVariable(QStringLiteral("CECOLOR")).toInt(), 2);

    // A text that is no number changes nothing.
    for (const char *name : {"CELTSCALE", "CECOLOR", "TEXTSIZE"}) {
        const QString key = QString::fromLatin1(name);
        // Read afresh for each name, so the comparison after the two failed calls is against the
        // values set above: 0.75, 2 and 4.
        const QVariant before = doc->GetVariable(key);
        EXPECT_THROW(doc->SetVariable(key, QStringLiteral("abc")), EVariantTypeCastError) << name;
        // A leading number is not enough: the whole text has to convert, otherwise 1.5 would be
        // stored here.
        EXPECT_THROW(doc->SetVariable(key, QStringLiteral("1.5x")), EVariantTypeCastError) << name;
        EXPECT_EQ(doc->GetVariable(key), before) << name;
    }
    // A number can fail too: 1e12 does not fit a 32-bit integer, and the index must stay at the
    // earlier 2 instead of wrapping or being cut.
    EXPECT_THROW(doc->SetVariable(QStringLiteral("CECOLOR"), 1e12), EVariantTypeCastError);
    EXPECT_EQ(doc->Get_ActiveColor(), 2);
}

TEST(CadModelDocument, FreeVariablesAreAppendedAndReplaced)
{
    auto doc = CmDocument::Create();
    EXPECT_FALSE(doc->GetVariable(QStringLiteral("USERI1")).isValid());
    doc->SetVariable(QStringLiteral("USERI1"), 5);
    doc->SetVariable(QStringLiteral("USERS1"), QStringLiteral("żółw"));
    EXPECT_EQ(doc->GetVariable(QStringLiteral("USERI1")).toInt(), 5);
    // The second value replaces the first under the same name, and the other variable keeps its
    // text, so entries are told apart by name.
    doc->SetVariable(QStringLiteral("USERI1"), 6);
    EXPECT_EQ(doc->GetVariable(QStringLiteral("USERI1")).toInt(), 6);
    EXPECT_EQ(doc->GetVariable(QStringLiteral("USERS1")).toString(), QStringLiteral("żółw"));
    EXPECT_FALSE(doc->GetVariable(QStringLiteral("useri1")).isValid());
}

TEST(CadModelDocument, ObjectSettersTakeModelObjectsOnly)
{
    auto doc = CmDocument::Create();
    const auto active = doc->Get_ActiveLayer();
    // The argument compiles because it implements the layer interface; the refusal comes at run
    // time from its class. The old active layer must still be in place after the exception.
    EXPECT_THROW(doc->Set_ActiveLayer(std::make_shared<ForeignLayer>()), EInvalidCast);
    EXPECT_EQ(doc->Get_ActiveLayer(), active);

    // An active object taken out of its table stays valid while it is active.
    auto layer = std::dynamic_pointer_cast<ICadModelLayer>(doc->Get_Layers()->Add(QStringLiteral("TMP")));
    doc->Set_ActiveLayer(layer);
    doc->Get_Layers()->DeleteObj(layer);
    // A weak pointer is needed to watch the lifetime. Once the table and the local variable have
    // let go, the document's active layer is the one owner left, and a strong pointer here would
    // hide that.
    const std::weak_ptr<ICadModelLayer> watch = layer;
    layer.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(doc->GetVariable(QStringLiteral("CLAYER")).toString(), QStringLiteral("TMP"));
    // Null is a valid argument and clears the active layer. This releases the last reference, and
    // CLAYER then reads as an empty text instead of failing.
    doc->Set_ActiveLayer(nullptr);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(doc->GetVariable(QStringLiteral("CLAYER")).toString(), QString());

    auto view = std::make_shared<CmViewport>();
    view->Set_Width(100);
    doc->Set_ActiveViewport(view);
    EXPECT_EQ(doc->Get_ActiveViewport(), view);
    auto style = std::dynamic_pointer_cast<ICadModelTextStyle>(doc->Get_TextStyles()->Add(QStringLiteral("S")));
    doc->Set_ActiveTextStyle(style);
    EXPECT_EQ(doc->Get_ActiveTextStyle(), style);
}

TEST(CadModelDocument, ImportIsRefusedAndImportsDoNothing)
{
    auto doc = CmDocument::Create();
    // Written out instead of using EXPECT_THROW because the message is checked too. FAIL covers
    // the case where the call returns normally.
    try {
        doc->Import(QStringLiteral("a.dxf"), P(0, 0), 1.0);
        FAIL() << "Import must raise";
    } catch (const EAssertionFailed &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nie zrobione !!"));
    }
    auto other = CmDocument::Create();
    // Gives the source something to copy; with an empty source the final check would hold whatever
    // the two imports did.
    other->Get_ModelSpace()->AddPoint(P(1, 1));
    doc->ImportDocument(other);
    doc->ImportEntities(other->Get_ModelSpace(), true, 100);
    EXPECT_TRUE(doc->Get_ModelSpace()->IsEmpty());
}

TEST(CadModelDocument, HandleLookupSearchesTheModelSpaceOnly)
{
    auto doc = CmDocument::Create();
    auto inBlock = doc->Get_Blocks()->Item(0)->AddPoint(P(0, 0));
    inBlock->Set_Handle(QStringLiteral("B1"));
    auto point = doc->Get_ModelSpace()->AddPoint(P(1, 2));
    point->Set_Handle(QStringLiteral("A1"));
    // The attribute text sits inside an inserted block's own list, not directly in the model
    // space, so finding it shows that the lookup goes down into inserts.
    auto attribute = doc->Get_ModelSpace()->InsertBlock(P(0, 0), QStringLiteral("*Model_Space"), 1, 1, 1, 0)
                         ->GetAttributes()
                         ->AddText(QStringLiteral("x"), P(0, 0), 1);
    attribute->Set_Handle(QStringLiteral("T1"));
    doc->Get_Layers()->Item(0)->Set_Handle(QStringLiteral("L1"));

    EXPECT_EQ(doc->HandleToObject(QStringLiteral("A1")), std::dynamic_pointer_cast<ICadModelBaseObject>(point));
    EXPECT_EQ(doc->HandleToObject(QStringLiteral("T1")), std::dynamic_pointer_cast<ICadModelBaseObject>(attribute));
    // The point and the layer do carry these handles, so null here means that block contents and
    // tables are left out of the search.
    EXPECT_EQ(doc->HandleToObject(QStringLiteral("B1")), nullptr);
    EXPECT_EQ(doc->HandleToObject(QStringLiteral("L1")), nullptr);
}

TEST(CadModelDocument, XDataChangesReachTheDocumentHandler)
{
    auto doc = CmDocument::Create();
    std::vector<std::shared_ptr<ICadModelBaseObject>> heard;
    // The handler collects the reporting objects in call order, which lets the checks below pair
    // each one with its change.
    doc->Set_OnModifyObjectXData([&heard](const std::shared_ptr<ICadModelBaseObject> &obj) { heard.push_back(obj); });

    auto text = doc->Get_ModelSpace()->AddText(QStringLiteral("a"), P(0, 0), 1);
    text->Set_XDataString(QStringLiteral("NR=1"));
    text->Set_XDataString(QStringLiteral("NR=1")); // unchanged: not reported
    auto inBlock = doc->Get_Blocks()->Item(1)->AddPoint(P(0, 0));
    inBlock->Set_XDataString(QStringLiteral("K=2"));
    auto layer = doc->Get_Layers()->Item(0);
    layer->Set_XDataString(QStringLiteral("L"));
    // No block named "X" exists in this document, yet the insert is made and its attributes can be
    // used.
    auto attribute = doc->Get_ModelSpace()->InsertBlock(P(0, 0), QStringLiteral("X"), 1, 1, 1, 0)
                         ->GetAttributes()
                         ->AddText(QStringLiteral("v"), P(0, 0), 1);
    attribute->Set_XDataString(QStringLiteral("TAG"));

    // Four reports come from five calls, as the repeated equal text is silent. An assertion that
    // stops the test is needed because the indexes 0 to 3 are read next.
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0], std::dynamic_pointer_cast<ICadModelBaseObject>(text));
    EXPECT_EQ(heard[1], std::dynamic_pointer_cast<ICadModelBaseObject>(inBlock));
    EXPECT_EQ(heard[2], std::dynamic_pointer_cast<ICadModelBaseObject>(layer));
    EXPECT_EQ(heard[3], std::dynamic_pointer_cast<ICadModelBaseObject>(attribute));

    // A free entity reports to nobody.
    auto free = std::make_shared<CmEntities>();
    free->AddPoint(P(0, 0))->Set_XDataString(QStringLiteral("Z"));
    EXPECT_EQ(heard.size(), 4u);
}

TEST(CadModelDocument, ContentOutlivesItsDocumentWithoutOwner)
{
    std::weak_ptr<CmDocument> watch;
    std::shared_ptr<ICadModelEntity> entity;
    std::shared_ptr<ICadModelEntities> modelSpace;
    std::shared_ptr<ICadModelLayers> layers;
    {
        auto doc = CmDocument::Create();
        watch = doc;
        // Has to come before AddPoint: the new point takes the name of the layer active at that
        // moment, which is checked as "A" after the document is gone.
        doc->SetActiveLayer(QStringLiteral("A"));
        doc->Set_ActiveViewport(std::make_shared<CmViewport>());
        entity = doc->Get_ModelSpace()->AddPoint(P(1, 1));
        doc->Get_ModelSpace()->InsertBlock(P(0, 0), QStringLiteral("*Paper_Space"), 1, 1, 1, 0);
        doc->Get_SelectionSets()->Add(QStringLiteral("S"));
        modelSpace = doc->Get_ModelSpace();
        layers = doc->Get_Layers();
        bool called = false;
        doc->Set_OnModifyObjectXData([&called](const std::shared_ptr<ICadModelBaseObject> &) { called = true; });
        entity->Set_XDataString(QStringLiteral("before"));
        EXPECT_TRUE(called);
    }
    // Nothing held the document but the test: it is gone, and what it owned reads it as absent.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(entity->Get_Document(), nullptr);
    EXPECT_EQ(modelSpace->Get_Owner(), nullptr);
    EXPECT_EQ(modelSpace->Get_Document(), nullptr);
    EXPECT_EQ(layers->Get_Document(), nullptr);
    EXPECT_EQ(entity->Get_LayerName(), QStringLiteral("A"));
    // Item 1 is the layer "A", added after the seeded "0".
    EXPECT_EQ(entity->GetLayer(), layers->Item(1)) << "the layer lives on in the held table";
    entity->Set_XDataString(QStringLiteral("after")); // no handler to call, nothing fails
    EXPECT_EQ(entity->Get_XDataString(), QStringLiteral("after"));
    EXPECT_EQ(modelSpace->Get_Count(), 2);
}

TEST(CadModelDocument, DatabaseAloneHasEmptyTablesWithoutOwner)
{
    // A bare database gets its tables but none of the seeded entries that a document has, and
    // there is no document to own them.
    auto db = CmDatabase::Create();
    EXPECT_TRUE(db->Get_ModelSpace()->IsEmpty());
    EXPECT_TRUE(db->Get_Layers()->IsEmpty());
    EXPECT_TRUE(db->Get_Linetypes()->IsEmpty());
    EXPECT_EQ(db->Get_ModelSpace()->Get_Owner(), nullptr);
    EXPECT_EQ(db->HandleToObject(QString()), nullptr);

    // The application is not held, and must answer ICadModelApplication to be given out.
    auto notAnApplication = std::make_shared<CmViewport>();
    // The local variable keeps the viewport alive through the check, so null from Get_Application
    // comes from the wrong type and not from an expired pointer.
    db->fApplication = std::static_pointer_cast<ICadModelInterface>(notAnApplication);
    EXPECT_EQ(db->Get_Application(), nullptr);
}

// Lookups by name in turn over more layers than the table keeps casts of, with layers deleted,
// renamed and added between them: each lookup gives the layer of that name at that time.
TEST(CadModelDocumentTest, LookupsByNameInTurnFollowTheTableAsItChanges)
{
    auto doc = CmDocument::Create();
    const std::shared_ptr<ICadModelLayers> layers = doc->Get_Layers();
    // Offset of the added layers: with the one seeded layer "0", Wn is first found at place 1 + n.
    const int before = layers->Get_Count();
    auto name = [](int aIndex) { return QStringLiteral("W%1").arg(aIndex); };
    for (int i = 0; i < 40; ++i)
        layers->Add(name(i));
    auto expectAll = [&](const char *aWhen) {
        // Walking the whole table three times repeats each lookup after all the others have run,
        // so a result remembered from an earlier round is put to the test as well.
        for (int round = 0; round < 3; ++round)
            for (int i = 0; i < layers->Get_Count(); ++i) {
                const auto item = std::dynamic_pointer_cast<ICadModelNamedObject>(layers->ItemObj(i));
                ASSERT_NE(item, nullptr);
                const std::shared_ptr<ICadModelNamedObject> found = layers->GetByName(item->Get_Name());
                EXPECT_EQ(found, item) << aWhen << ": " << item->Get_Name().toStdString();
            }
    };
    expectAll("added");
    // The item at a place changes: deleted (the places after it move), a new one at the end.
    layers->DeleteItem(before + 3);
    // Asked before the general check, which looks up names still in the table and so would not
    // notice a deleted name that is still answered.
    EXPECT_EQ(layers->GetByName(name(3)), nullptr);
    expectAll("deleted");
    // The table again has as many items as at the start, but in another order: W4 to W39 moved up
    // one place and W3 is last. An unchanged count therefore does not mean unchanged places.
    layers->Add(name(3));
    expectAll("added again");
    // Place before + 5 held W5 at first. With W3 deleted it holds W6, so W6 is the name that must
    // vanish after the renaming.
    std::dynamic_pointer_cast<ICadModelNamedObject>(layers->ItemObj(before + 5))->Set_Name(QStringLiteral("X"));
    EXPECT_EQ(layers->GetByName(name(6)), nullptr);
    expectAll("renamed");
}
