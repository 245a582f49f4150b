// The editor's drawing as an import target: imported entities take handles unique in the drawing,
// the links among them follow, their layers, linetypes and blocks arrive (a layer the drawing has
// keeps its own), file imports are scaled and moved, and the current selection is a set.
#include "TalvaneDocument.h"

#include "CadModelDxfWriter.h"
#include "CadModelImplEntity.h"
#include "CadModelToolsEx.h"
#include "DxfTokenizer.h"
#include "EditorUndo.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

/// A feature's content: a parcel outline linked to its number text (and back), a second text,
/// a block reference, on a green layer "Działki" and a blue dashed layer "Znaki".
struct TTalvaneImportSource
{
    std::shared_ptr<CmDocument> Doc = CmDocument::Create();
    std::shared_ptr<ICadModelPolylineEntity> Parcel;
    std::shared_ptr<ICadModelTextEntity> Number;
    std::shared_ptr<ICadModelSymbolEntity> Sign;

    TTalvaneImportSource()
    {
        const auto linetype = std::dynamic_pointer_cast<CmLinetype>(Doc->Get_Linetypes()->Add(QStringLiteral("DASHED")));
        auto pattern = std::make_unique<TLDf>();
        pattern->ElLLst = {{1, 2.0, 0}, {2, 1.0, 0}};
        linetype->SetDefinition(std::move(pattern));
        const auto parcels = std::dynamic_pointer_cast<ICadModelLayer>(Doc->Get_Layers()->Add(QStringLiteral("Działki")));
        parcels->Set_Color(3);
        parcels->Set_Linetype(QStringLiteral("DASHED"));
        const auto signs = std::dynamic_pointer_cast<ICadModelLayer>(Doc->Get_Layers()->Add(QStringLiteral("Znaki")));
        signs->Set_Color(5);
        signs->Set_Linetype(QStringLiteral("DASHED"));
        const auto block = std::dynamic_pointer_cast<ICadModelBlock>(Doc->Get_Blocks()->Add(QStringLiteral("ZNAK")));
        const auto circle = block->AddCircle({0, 0, 0}, 1.0);
        circle->Set_LayerName(QStringLiteral("Znaki"));

        const auto space = Doc->Get_ModelSpace();
        Parcel = space->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
        Parcel->Set_LayerName(QStringLiteral("Działki"));
        Parcel->Set_Handle(QStringLiteral("1A"));
        Parcel->Set_XDataString(QStringLiteral("NR=12/3;$texthandle[2B,1]"));
        Number = space->AddText(QStringLiteral("12/3 Łąka"), {5, 5, 0}, 2.0);
        Number->Set_LayerName(QStringLiteral("Działki"));
        Number->Set_Handle(QStringLiteral("2B"));
        Number->Set_XDataString(QStringLiteral("LINK=1A;"));
        Sign = space->InsertBlock({3, 3, 0}, QStringLiteral("ZNAK"), 1, 1, 1, 0);
        Sign->Set_LayerName(QStringLiteral("Znaki"));
        Sign->Set_Handle(QStringLiteral("3C"));
    }
};

/// The handle after a link key in an xdata string, up to the terminator.
QString TalvaneTestLinkedHandle(const QString &aXData, const QString &aKey, QChar aEnd)
{
    const int start = aXData.indexOf(aKey);
    if (start < 0)
        return {};
    const int from = start + aKey.size();
    return aXData.mid(from, aXData.indexOf(aEnd, from) - from);
}

/// A drawing that already holds entities with the source's handles and a red layer "Działki".
std::shared_ptr<TTalvaneDocument> TalvaneTestTarget()
{
    const auto target = TTalvaneDocument::Create();
    std::dynamic_pointer_cast<ICadModelLayer>(target->Get_Layers()->Add(QStringLiteral("Działki")))->Set_Color(1);
    const auto space = target->Get_ModelSpace();
    for (const char *handle : {"1A", "2B", "0000003C"})
        space->AddPoint({0, 0, 0})->Set_Handle(QString::fromLatin1(handle));
    return target;
}

TEST(TalvaneDocument, ImportedEntitiesGetUniqueHandlesLinksAndTables)
{
    TTalvaneImportSource source;
    const auto target = TalvaneTestTarget();
    int before = 0, imported = 0;
    target->OnBeforeImport = [&] { ++before; };
    target->OnEntitiesImported = [&](std::vector<std::shared_ptr<ICadModelEntity>> aEntities) {
        ++imported;
        EXPECT_EQ(aEntities.size(), 3u);
    };
    target->ImportEntities(source.Doc->Get_ModelSpace(), true, 0);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(imported, 1);

    const auto space = target->Get_ModelSpace();
    ASSERT_EQ(space->Get_Count(), 6);
    QSet<QString> handles;
    for (const QString &h : GetEntityHandles(space))
        EXPECT_TRUE(!h.isEmpty() && !handles.contains(h)) << qPrintable(h);
    for (const QString &h : GetEntityHandles(space))
        handles.insert(h);
    EXPECT_EQ(handles.size(), 6);

    // Copies, not the feature's objects; the links name the copies.
    const auto parcel = space->Item(3);
    const auto number = std::dynamic_pointer_cast<ICadModelTextEntity>(space->Item(4));
    const auto sign = std::dynamic_pointer_cast<ICadModelSymbolEntity>(space->Item(5));
    ASSERT_TRUE(parcel && number && sign);
    EXPECT_NE(parcel->GetObject(), source.Parcel->GetObject());
    const QString textHandle = TalvaneTestLinkedHandle(parcel->Get_XDataString(), QStringLiteral("$texthandle["), u',');
    EXPECT_EQ(target->HandleToObject(textHandle)->GetObject(), number->GetObject()) << qPrintable(parcel->Get_XDataString());
    const QString parcelHandle = TalvaneTestLinkedHandle(number->Get_XDataString(), QStringLiteral("LINK="), u';');
    EXPECT_EQ(target->HandleToObject(parcelHandle)->GetObject(), parcel->GetObject()) << qPrintable(number->Get_XDataString());
    EXPECT_EQ(number->Get_TextString(), QStringLiteral("12/3 Łąka"));
    // The feature's own entities stay as they were.
    EXPECT_EQ(source.Parcel->Get_Handle(), QStringLiteral("1A"));
    EXPECT_EQ(source.Number->Get_XDataString(), QStringLiteral("LINK=1A;"));

    // Tables: the drawing's own "Działki" stays red; "Znaki", the pattern and the block arrive.
    const auto parcels = std::dynamic_pointer_cast<ICadModelLayer>(target->Get_Layers()->GetByName(QStringLiteral("Działki")));
    EXPECT_EQ(parcels->Get_Color(), 1);
    EXPECT_EQ(parcel->GetLayer().get(), parcels.get());
    const auto signs = std::dynamic_pointer_cast<ICadModelLayer>(target->Get_Layers()->GetByName(QStringLiteral("Znaki")));
    ASSERT_TRUE(signs);
    EXPECT_EQ(signs->Get_Color(), 5);
    EXPECT_EQ(signs->Get_Linetype(), QStringLiteral("DASHED"));
    EXPECT_EQ(sign->GetLayer().get(), signs.get());
    const auto dashed = std::dynamic_pointer_cast<ICadModelLinetype>(target->Get_Linetypes()->GetByName(QStringLiteral("DASHED")));
    ASSERT_TRUE(dashed && dashed->GetDefinition());
    EXPECT_EQ(dashed->GetDefinition()->ElLLst.size(), 2u);
    const auto block = sign->GetBlock();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Get_Document().get(), static_cast<ICadModelDocument *>(target.get()));
    ASSERT_EQ(block->Get_Count(), 1);
    EXPECT_EQ(block->Item(0)->Get_EntityType(), cmeCircle);
    EXPECT_EQ(block->Item(0)->GetLayer().get(), signs.get());
}

TEST(TalvaneDocument, WithoutRelationsHandlesRunFromTheStartHandleAndLinksStay)
{
    TTalvaneImportSource source;
    const auto target = TalvaneTestTarget();
    target->ImportEntities(source.Doc->Get_ModelSpace(), false, 0x500);
    const auto space = target->Get_ModelSpace();
    ASSERT_EQ(space->Get_Count(), 6);
    EXPECT_EQ(space->Item(3)->Get_Handle(), QStringLiteral("500"));
    EXPECT_EQ(space->Item(4)->Get_Handle(), QStringLiteral("501"));
    EXPECT_EQ(space->Item(4)->Get_XDataString(), QStringLiteral("LINK=1A;"));

    // A start handle the drawing already uses gives way to handles above all of its own.
    const auto again = TalvaneTestTarget();
    again->ImportEntities(source.Doc->Get_ModelSpace(), false, 0x10);
    EXPECT_EQ(again->Get_ModelSpace()->Item(3)->Get_Handle(), QStringLiteral("3D"));
}

// A block reference arrives with its attribute texts, each under a handle of its own, and a link
// to an attribute names the attribute's copy.
TEST(TalvaneDocument, ImportedBlockReferenceKeepsItsAttributeTexts)
{
    TTalvaneImportSource source;
    const auto attributes = source.Sign->GetAttributes();
    const auto height = attributes->AddText(QStringLiteral("101,25"), {4, 3, 0}, 1);
    height->Set_Handle(QStringLiteral("4D"));
    attributes->AddText(QStringLiteral("Łąka 7"), {4, 2, 0}, 1)->Set_Handle(QStringLiteral("4E"));
    source.Parcel->Set_XDataString(QStringLiteral("NR=12/3;$texthandle[4D,1]"));
    for (const bool relations : {true, false}) {
        const auto target = TalvaneTestTarget();
        target->ImportEntities(source.Doc->Get_ModelSpace(), relations, 0x500);
        const auto space = target->Get_ModelSpace();
        ASSERT_EQ(space->Get_Count(), 6);
        const auto sign = std::dynamic_pointer_cast<ICadModelSymbolEntity>(space->Item(5));
        ASSERT_TRUE(sign && sign->HasAttributes()) << "relations " << relations;
        const auto copies = sign->GetAttributes();
        ASSERT_EQ(copies->Get_Count(), 2);
        QStringList texts;
        for (int i = 0; i < 2; ++i) {
            const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(copies->Item(i));
            ASSERT_TRUE(text);
            texts << text->Get_TextString();
            EXPECT_NE(text->GetObject(), attributes->Item(i)->GetObject());
        }
        EXPECT_EQ(texts, (QStringList{QStringLiteral("101,25"), QStringLiteral("Łąka 7")}));
        QSet<QString> handles;
        for (const QString &h : GetEntityHandles(space)) {
            EXPECT_FALSE(h.isEmpty());
            handles.insert(h);
        }
        EXPECT_EQ(handles.size(), 8) << qPrintable(GetEntityHandles(space).join(u' '));
        if (relations) {
            const QString linked = TalvaneTestLinkedHandle(space->Item(3)->Get_XDataString(), QStringLiteral("$texthandle["), u',');
            EXPECT_EQ(target->HandleToObject(linked)->GetObject(), copies->Item(0)->GetObject());
        }
    }
    // The source's attributes stay where they were.
    EXPECT_EQ(attributes->Get_Count(), 2);
    EXPECT_EQ(height->Get_Handle(), QStringLiteral("4D"));
}

TEST(TalvaneDocument, ImportOfAnEmptyListOrOfItsOwnModelSpaceChangesNothing)
{
    const auto target = TalvaneTestTarget();
    int told = 0;
    target->OnBeforeImport = [&] { ++told; };
    target->ImportEntities(CmDocument::Create()->Get_ModelSpace(), true, 0);
    target->ImportEntities(target->Get_ModelSpace(), true, 0);
    target->ImportDocument(target);
    EXPECT_EQ(target->Get_ModelSpace()->Get_Count(), 3);
    EXPECT_EQ(told, 0);
}

TEST(TalvaneDocument, ImportOfADxfFileScalesMovesAndKeepsLinks)
{
    QTemporaryDir dir;
    TTalvaneImportSource source;
    source.Sign->GetAttributes()->AddText(QStringLiteral("101,25"), {4, 3, 0}, 1);
    const QString path = dir.filePath(QStringLiteral("działki.DXF"));
    ASSERT_TRUE(SaveEntitiesAsDxf(source.Doc->Get_ModelSpace(), path));

    const auto target = TTalvaneDocument::Create();
    EXPECT_FALSE(target->Import(path, {100, 200, 0}, 2.0));
    const auto space = target->Get_ModelSpace();
    ASSERT_EQ(space->Get_Count(), 3);
    const auto parcel = std::dynamic_pointer_cast<ICadModelPolylineEntity>(space->Item(0));
    ASSERT_TRUE(parcel);
    EXPECT_NEAR(parcel->Get_Vertex(1).X, 120.0, 1e-9);
    EXPECT_NEAR(parcel->Get_Vertex(2).Y, 220.0, 1e-9);
    const QString parcelHandle = TalvaneTestLinkedHandle(space->Item(1)->Get_XDataString(), QStringLiteral("LINK="), u';');
    EXPECT_EQ(target->HandleToObject(parcelHandle)->GetObject(), parcel->GetObject());
    // The block reference's attribute text is scaled and moved with it, not left where the file
    // had it.
    const auto sign = std::dynamic_pointer_cast<ICadModelSymbolEntity>(space->Item(2));
    ASSERT_TRUE(sign && sign->HasAttributes());
    EXPECT_NEAR(sign->Get_InsertionPoint().X, 106.0, 1e-9);
    const auto value = std::dynamic_pointer_cast<ICadModelTextEntity>(sign->GetAttributes()->Item(0));
    ASSERT_TRUE(value);
    EXPECT_NEAR(value->Get_InsertionPoint().X, 108.0, 1e-9);
    EXPECT_NEAR(value->Get_InsertionPoint().Y, 206.0, 1e-9);

    // Other kinds of file are passed over; a broken DXF raises the reader's error, nothing arrives.
    EXPECT_FALSE(target->Import(dir.filePath(QStringLiteral("plan.dwg")), {0, 0, 0}, 1.0));
    const QString broken = dir.filePath(QStringLiteral("zły.dxf"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\nabc\n");
    f.close();
    EXPECT_THROW(target->Import(broken, {0, 0, 0}, 1.0), EDxfReadError);
    EXPECT_EQ(space->Get_Count(), 3);
}

TEST(TalvaneDocument, FullNameAndActiveSelectionSet)
{
    const auto target = TalvaneTestTarget();
    EXPECT_TRUE(target->Get_FullName().isEmpty());
    target->SetFullName(QStringLiteral("/dane/mapa zasadnicza.dxf"));
    EXPECT_EQ(target->Get_FullName(), QStringLiteral("/dane/mapa zasadnicza.dxf"));
    EXPECT_EQ(target->Get_Name(), QStringLiteral("mapa zasadnicza.dxf"));

    const auto space = target->Get_ModelSpace();
    space->Item(0)->Set_Selected(true);
    space->Item(2)->Set_Selected(true);
    auto set = target->Get_ActiveSelectionSet();
    ASSERT_TRUE(set);
    ASSERT_EQ(set->Get_Count(), 2);
    EXPECT_EQ(set->Item(1)->GetObject(), space->Item(2)->GetObject());
    space->Item(0)->Set_Selected(false);
    EXPECT_EQ(target->Get_ActiveSelectionSet()->Get_Count(), 1);
    EXPECT_EQ(space->Get_Count(), 3); // the set lists, it does not own
}

TEST(TalvaneDocument, OpenedDrawingEntitiesWithoutHandleGetTheirPositionInHex)
{
    const auto target = TTalvaneDocument::Create();
    const auto space = target->Get_ModelSpace();
    for (int i = 0; i < 27; ++i)
        space->AddPoint({double(i), 0, 0});
    space->Item(3)->Set_Handle(QStringLiteral("FF"));
    target->AssignMissingHandles();
    EXPECT_EQ(space->Item(26)->Get_Handle(), QStringLiteral("0000001A"));
    EXPECT_EQ(space->Item(3)->Get_Handle(), QStringLiteral("FF"));
}

/// The history as the window keeps it, over the drawing's model space.
class TTalvaneImportOwner : public IUndoHistoryOwner
{
public:
    std::shared_ptr<TTalvaneDocument> Doc;
    std::shared_ptr<ICadModelEntities> GetUndoModelSpace() override { return Doc->Get_ModelSpace(); }
    void EraseEntity(const std::shared_ptr<ICadModelEntity> &) override {}
    void ShowEntity(const std::shared_ptr<ICadModelEntity> &) override {}
    void UndoStateChanged(bool, bool) override {}
};

TEST(TalvaneDocument, AnImportIsOneUndoStepWhereverItsEntitiesEndUp)
{
    TTalvaneImportSource source;
    TTalvaneImportOwner owner;
    owner.Doc = TalvaneTestTarget();
    TUndoHistory history(owner);
    owner.Doc->OnEntitiesImported = [&](std::vector<std::shared_ptr<ICadModelEntity>> e) {
        history.SaveUndoGroup(std::move(e));
    };
    owner.Doc->ImportEntities(source.Doc->Get_ModelSpace(), true, 0);
    const auto space = owner.Doc->Get_ModelSpace();
    ASSERT_EQ(history.Count(), 1);
    EXPECT_TRUE(history.HasUnsavedChanges());
    EXPECT_TRUE(history.Undo());
    EXPECT_EQ(space->Get_Count(), 3);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(history.Redo());
    ASSERT_EQ(space->Get_Count(), 6);

    // One imported entity deleted and brought back sits after a later drawn one: undoing the
    // import still takes exactly the imported ones out, in one step.
    const auto number = space->Item(4);
    history.InternalDeleteEntity(number, true);
    space->DeleteItem(4);
    const auto drawn = space->AddPoint({7, 7, 0});
    history.SaveEntity(drawn, true);
    history.Undo(); // the point
    space->AddObj(drawn, true); // drawn again, unrecorded
    history.Undo(); // the deletion: the text comes back at the end
    EXPECT_EQ(space->Item(space->Get_Count() - 1)->GetObject(), number->GetObject());
    history.Undo(); // the import
    ASSERT_EQ(space->Get_Count(), 4);
    EXPECT_EQ(space->Item(3)->GetObject(), drawn->GetObject());
}

// The window hears of the import at its first copy and may change the source list then (here
// it puts another text in the number's place): the rest of the import copies what the list
// holds from then on, not what it held before.
TEST(TalvaneDocument, AnImportReadsTheSourceListAsTheWindowLeftIt)
{
    TTalvaneImportSource source;
    const auto target = TTalvaneDocument::Create();
    const auto from = source.Doc->Get_ModelSpace();
    const auto other = std::make_shared<CmTextEntity>();
    other->Set_TextString(QStringLiteral("Nowy żuraw"));
    target->OnBeforeImport = [&] {
        EXPECT_EQ(target->Get_ModelSpace()->Get_Count(), 0);
        from->Replace(1, other);
    };
    target->ImportEntities(from, false, 0);

    const auto space = target->Get_ModelSpace();
    ASSERT_EQ(space->Get_Count(), 3);
    const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(space->Item(1));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Get_TextString(), QStringLiteral("Nowy żuraw"));
    EXPECT_NE(text->GetObject(), other->GetObject());
    EXPECT_EQ(space->Item(2)->Get_EntityType(), cmeSymbol);
}

// An import into a drawing whose handle index is built and whose window listens: the window is
// told before the first entity arrives and hears of each; the copies come in the source's order
// with handles numbered on from the drawing's, each found by its new handle and linked to the
// new ones; undo takes the import out in one step.
TEST(TalvaneDocument, AnImportIntoAnIndexedDrawingIsFoundByItsNewHandlesAndUndoneAtOnce)
{
    TTalvaneImportSource source;
    TTalvaneImportOwner owner;
    owner.Doc = TalvaneTestTarget();
    const auto space = owner.Doc->Get_ModelSpace();
    ASSERT_TRUE(owner.Doc->HandleToObject(QStringLiteral("1A"))); // the index is built
    TUndoHistory history(owner);
    QStringList events;
    owner.Doc->OnBeforeImport = [&] { events << QStringLiteral("before@%1").arg(space->Get_Count()); };
    space->QueryCmCollection()->SetOnAddObject(
        [&](const std::shared_ptr<ICadModelBaseObject> &) { events << QStringLiteral("add@%1").arg(space->Get_Count()); });
    std::vector<std::shared_ptr<ICadModelEntity>> imported;
    owner.Doc->OnEntitiesImported = [&](std::vector<std::shared_ptr<ICadModelEntity>> e) {
        events << QStringLiteral("imported %1").arg(e.size());
        imported = e;
        history.SaveUndoGroup(std::move(e));
    };
    owner.Doc->ImportEntities(source.Doc->Get_ModelSpace(), true, 0);
    EXPECT_EQ(events, (QStringList{"before@3", "add@3", "add@3", "add@3", "imported 3"}));
    ASSERT_EQ(space->Get_Count(), 6);
    ASSERT_EQ(imported.size(), 3u);
    const QStringList handles{"3D", "3E", "3F"};
    for (int i = 0; i < 3; ++i) {
        const auto copy = space->Item(3 + i);
        EXPECT_EQ(copy->GetObject(), imported[size_t(i)]->GetObject());
        EXPECT_EQ(copy->Get_Handle(), handles[i]);
        const auto found = owner.Doc->HandleToObject(handles[i]);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->GetObject(), copy->GetObject());
    }
    EXPECT_EQ(space->Item(3)->Get_XDataString(), QStringLiteral("NR=12/3;$texthandle[3E,1]"));
    EXPECT_EQ(space->Item(4)->Get_XDataString(), QStringLiteral("LINK=3D;"));
    // The source keeps its handles.
    EXPECT_EQ(source.Parcel->Get_Handle(), QStringLiteral("1A"));

    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(space->Get_Count(), 3);
    EXPECT_FALSE(owner.Doc->HandleToObject(QStringLiteral("3E")));
    EXPECT_FALSE(owner.Doc->HandleToObject(QStringLiteral("3D")));
    EXPECT_FALSE(history.CanUndo());
}

// Links match handles as texts: a handle with a leading zero or in lower case is another
// handle than its number written plainly; the first object of a repeated handle takes its links;
// a list's items are matched one by one; a handle no imported object had stays as it was.
TEST(TalvaneDocument, ImportedLinksMatchHandlesAsWrittenAndTheFirstObjectOfAHandle)
{
    const auto source = CmDocument::Create();
    const auto sourceSpace = source->Get_ModelSpace();
    for (const char *handle : {"0A1", "a2", "A3", "A3"})
        sourceSpace->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 1, 0}})->Set_Handle(QString::fromLatin1(handle));
    const auto text = sourceSpace->AddText(QStringLiteral("Łąka"), {0, 0, 0}, 1.0);
    text->Set_Handle(QStringLiteral("B1"));
    text->Set_XDataString(
        QStringLiteral("LINK=0A1|a2|A3|FF;obiekt=B1;TEXT=0A3;adresDzialki=a3;X=$texthandle[A1,2];opis=A3"));

    TTalvaneImportOwner owner;
    owner.Doc = TTalvaneDocument::Create();
    TUndoHistory history(owner);
    owner.Doc->OnEntitiesImported = [&](std::vector<std::shared_ptr<ICadModelEntity>> e) {
        history.SaveUndoGroup(std::move(e));
    };
    owner.Doc->ImportEntities(sourceSpace, true, 0x500);
    const auto space = owner.Doc->Get_ModelSpace();
    ASSERT_EQ(space->Get_Count(), 5);
    QStringList handles;
    for (int i = 0; i < 5; ++i)
        handles << space->Item(i)->Get_Handle();
    EXPECT_EQ(handles, (QStringList{"500", "501", "502", "503", "504"}));
    EXPECT_EQ(space->Item(4)->Get_XDataString(),
              QStringLiteral("LINK=500|501|502|FF;obiekt=504;TEXT=0A3;adresDzialki=a3;X=$texthandle[A1,2];opis=A3"));
    EXPECT_EQ(text->Get_XDataString(),
              QStringLiteral("LINK=0A1|a2|A3|FF;obiekt=B1;TEXT=0A3;adresDzialki=a3;X=$texthandle[A1,2];opis=A3"));
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(space->Get_Count(), 0);
    EXPECT_FALSE(history.CanUndo());
}

// New handles count on through every digit: 9 to A, F to a carry, a new leading digit; a
// block reference with attribute texts in the run numbers them after itself, and the plain
// entities after it count on from there.
TEST(TalvaneDocument, ImportedHandlesCountOnThroughCarriesAndNestedObjects)
{
    const auto source = CmDocument::Create();
    const auto sourceSpace = source->Get_ModelSpace();
    std::dynamic_pointer_cast<ICadModelBlock>(source->Get_Blocks()->Add(QStringLiteral("ZNAK")))->AddCircle({0, 0, 0}, 1.0);
    constexpr int Plain = 24, SignAt = 12;
    for (int i = 0; i < Plain; ++i) {
        sourceSpace->AddPoint({double(i), 0, 0});
        if (i == SignAt) {
            const auto sign = sourceSpace->InsertBlock({0, 0, 0}, QStringLiteral("ZNAK"), 1, 1, 1, 0);
            sign->GetAttributes()->AddText(QStringLiteral("7"), {0, 0, 0}, 1);
        }
    }
    for (const bool relations : {true, false}) {
        const auto target = TTalvaneDocument::Create();
        target->ImportEntities(sourceSpace, relations, 0xFF5);
        const auto space = target->Get_ModelSpace();
        ASSERT_EQ(space->Get_Count(), Plain + 1);
        QStringList expected;
        for (int k = 0; k < Plain + 2; ++k)
            expected << QString::number(0xFF5 + k, 16).toUpper();
        EXPECT_EQ(GetEntityHandles(space), expected) << "relations " << relations;
    }
}

// Attribute strings without links, or with a link key that names no handle, arrive as they are;
// the copies belong to the model space like those whose links change.
TEST(TalvaneDocument, AttributeStringsWithoutHandlesToRewriteArriveAsTheyAre)
{
    const auto source = CmDocument::Create();
    const auto sourceSpace = source->Get_ModelSpace();
    const QStringList strings{QStringLiteral("NR=5;opis=Łąka"), QStringLiteral("LINK=;"), QStringLiteral("LINK=|;NR=7"),
                              QStringLiteral("X=$texthandle[,1]"), QString(), QStringLiteral("LINK=10;")};
    for (int i = 0; i < strings.size(); ++i) {
        const auto e = sourceSpace->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 1, 0}});
        e->Set_Handle(QString::number(0x10 + i, 16).toUpper());
        e->Set_XDataString(strings[i]);
    }
    const auto target = TTalvaneDocument::Create();
    target->ImportEntities(sourceSpace, true, 0x100);
    const auto space = target->Get_ModelSpace();
    ASSERT_EQ(space->Get_Count(), int(strings.size()));
    QStringList expected = strings;
    expected.last() = QStringLiteral("LINK=100;");
    for (int i = 0; i < strings.size(); ++i) {
        const auto copy = space->Item(i);
        EXPECT_EQ(copy->Get_XDataString(), expected[i]) << i;
        EXPECT_EQ(copy->Get_Owner().get(), static_cast<ICadModelInterface *>(space.get())) << i;
        ASSERT_TRUE(target->HandleToObject(copy->Get_Handle())) << i;
        EXPECT_EQ(target->HandleToObject(copy->Get_Handle())->GetObject(), copy->GetObject()) << i;
    }
}

// Handles in no order (each its own run, hundreds of them) are paired as well as ascending ones:
// a repeated handle goes to its first object, handles close together or far apart.
TEST(TalvaneDocument, LinksToHandlesInNoOrderFindTheirCopies)
{
    constexpr int Count = 700, Repeat = 650, Far = 600;
    for (const bool farHandle : {false, true}) {
        const auto source = CmDocument::Create();
        const auto sourceSpace = source->Get_ModelSpace();
        const auto handleOf = [&](int i) {
            if (i == Repeat)
                i = 100;
            if (farHandle && i == Far)
                return QStringLiteral("7FFFFFF0");
            return QString::number(5000 - 7 * i, 16).toUpper();
        };
        for (int i = 0; i < Count; ++i)
            sourceSpace->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 1, 0}})->Set_Handle(handleOf(i));
        const auto text = sourceSpace->AddText(QStringLiteral("Łąka"), {0, 0, 0}, 1.0);
        text->Set_Handle(QStringLiteral("BRAK"));
        text->Set_XDataString(QStringLiteral("LINK=") + handleOf(0) + u'|' + handleOf(100) + u'|' + handleOf(Far) + u'|'
                              + handleOf(Count - 1) + QStringLiteral("|BRAK|FFFF;"));

        const auto target = TTalvaneDocument::Create();
        target->ImportEntities(sourceSpace, true, 0x1000);
        const auto space = target->Get_ModelSpace();
        ASSERT_EQ(space->Get_Count(), Count + 1);
        const auto newHandle = [](int i) { return QString::number(0x1000 + i, 16).toUpper(); };
        EXPECT_EQ(space->Item(Count)->Get_XDataString(),
                  QStringLiteral("LINK=") + newHandle(0) + u'|' + newHandle(100) + u'|' + newHandle(Far) + u'|'
                      + newHandle(Count - 1) + u'|' + newHandle(Count) + QStringLiteral("|FFFF;"))
            << "far " << farHandle;
    }
}

// Links find the copy of an object whatever its handle looks like: numbers past 32 bits, a
// number too long to be one, texts kept inside the object in one byte a character or in UTF-16
// on the heap; a repeated handle goes to its first object, an object without a handle takes a
// number and answers no link.
TEST(TalvaneDocument, ImportedLinksFindHandlesOfEveryForm)
{
    const auto source = CmDocument::Create();
    const auto sourceSpace = source->Get_ModelSpace();
    const QStringList handles{QStringLiteral("FFFFFFFD"), QStringLiteral("FFFFFFFE"), QStringLiteral("FFFFFFFF"),
                              QStringLiteral("123456789ABCDEF"), QStringLiteral("1000000000000000"),
                              QStringLiteral("PL.PZGiK.1.D0001234"), QStringLiteral("Działka-1-żółta-wschód"),
                              QString(), QStringLiteral("FFFFFFFE")};
    for (const QString &handle : handles)
        sourceSpace->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 1, 0}})->Set_Handle(handle);
    const auto text = sourceSpace->AddText(QStringLiteral("Łąka"), {0, 0, 0}, 1.0);
    text->Set_Handle(QStringLiteral("B1"));
    text->Set_XDataString(QStringLiteral("LINK=") + handles.mid(0, 7).join(QLatin1Char('|'))
                          + QStringLiteral(";obiekt=B1;"));

    const auto target = TTalvaneDocument::Create();
    target->ImportEntities(sourceSpace, true, 0x500);
    const auto space = target->Get_ModelSpace();
    ASSERT_EQ(space->Get_Count(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(space->Item(i)->Get_Handle(), QString::number(0x500 + i, 16).toUpper()) << i;
    EXPECT_EQ(space->Item(9)->Get_XDataString(), QStringLiteral("LINK=500|501|502|503|504|505|506;obiekt=509;"));
}

// The window may change the source list when it hears of the import, after the first entity is
// numbered: a link to the first entity's handle still names that entity's copy.
TEST(TalvaneDocument, ALinkToTheFirstEntityNamesItsCopyWhenTheWindowChangesTheSource)
{
    const auto source = CmDocument::Create();
    const auto sourceSpace = source->Get_ModelSpace();
    sourceSpace->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 1, 0}})->Set_Handle(QStringLiteral("działka-1"));
    const auto text = sourceSpace->AddText(QStringLiteral("Łąka"), {0, 0, 0}, 1.0);
    text->Set_Handle(QStringLiteral("B1"));
    text->Set_XDataString(QStringLiteral("LINK=działka-1|działka-9;"));
    const auto other = std::make_shared<CmInsertionPointEntity>();
    other->Set_Handle(QStringLiteral("działka-9"));

    const auto target = TTalvaneDocument::Create();
    target->OnBeforeImport = [&] { sourceSpace->Replace(0, other); };
    target->ImportEntities(sourceSpace, true, 0x100);
    const auto space = target->Get_ModelSpace();
    ASSERT_EQ(space->Get_Count(), 2);
    EXPECT_EQ(space->Item(0)->Get_EntityType(), cmePolyline);
    EXPECT_EQ(space->Item(1)->Get_XDataString(), QStringLiteral("LINK=100|działka-9;"));
}

/// A polyline of a kind the model does not copy: its copy is absent.
class TTalvaneUncopiedPolyline : public CmPolylineEntity
{
};

TEST(TalvaneDocument, AnEntityThatGivesNoCopyTakesNoHandleAndLinksAroundItStayRight)
{
    const auto source = CmDocument::Create();
    const auto sourceSpace = source->Get_ModelSpace();
    const auto add = [&](const std::shared_ptr<ICadModelEntity> &aEntity, const char *aHandle, const char *aXData) {
        aEntity->Set_Handle(QString::fromLatin1(aHandle));
        aEntity->Set_XDataString(QString::fromLatin1(aXData));
    };
    add(sourceSpace->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {1, 1, 0}}), "10", "LINK=30;");
    // Linked itself, between linked entities that give copies.
    const auto uncopied = std::make_shared<TTalvaneUncopiedPolyline>();
    sourceSpace->AddObj(uncopied, true);
    add(uncopied, "20", "LINK=10;");
    add(sourceSpace->AddText(QStringLiteral("Łąka"), {0, 0, 0}, 1.0), "30", "LINK=10|20;");
    add(sourceSpace->Add3DPoly(TCadPoint3DArray{{2, 2, 0}, {3, 3, 0}}), "40", "LINK=30|40;");
    ASSERT_EQ(uncopied->Copy(), nullptr);

    TTalvaneImportOwner owner;
    owner.Doc = TTalvaneDocument::Create();
    TUndoHistory history(owner);
    size_t imported = 0;
    owner.Doc->OnEntitiesImported = [&](std::vector<std::shared_ptr<ICadModelEntity>> e) {
        imported = e.size();
        history.SaveUndoGroup(std::move(e));
    };
    owner.Doc->ImportEntities(sourceSpace, true, 0x100);
    const auto space = owner.Doc->Get_ModelSpace();
    ASSERT_EQ(space->Get_Count(), 3);
    EXPECT_EQ(imported, 3u);
    // Numbered in order, the uncopied one left out; a handle only it had stays as written.
    const QStringList expected[][2] = {{{"100"}, {"LINK=101;"}}, {{"101"}, {"LINK=100|20;"}}, {{"102"}, {"LINK=101|102;"}}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(space->Item(i)->Get_Handle(), expected[i][0].first()) << i;
        EXPECT_EQ(space->Item(i)->Get_XDataString(), expected[i][1].first()) << i;
        EXPECT_EQ(space->Item(i)->Get_Owner().get(), static_cast<ICadModelInterface *>(space.get())) << i;
    }
    EXPECT_EQ(space->Item(1)->Get_EntityType(), cmeText);
    EXPECT_EQ(uncopied->Get_XDataString(), QStringLiteral("LINK=10;"));
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(space->Get_Count(), 0);
}

} // namespace
