// Base objects, ownership, collections and the handle index.
#include "CadModelFakes.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace cadfakes;

TEST(CadModelInterfaces, QueriesAnswerExactlyTheImplementedInterfaces)
{
    auto set = std::make_shared<CmSelectionSet>();
    std::shared_ptr<ICadModelBaseObject> base = set;
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelSelectionSet>(base));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelBlock>(base));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelNamedObject>(base));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelEntities>(base));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelTextEntities>(base));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelPlanarEntities>(base));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelEntityCreator>(base));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelEntitiesEnumerable>(base));
    EXPECT_FALSE(std::dynamic_pointer_cast<ICadModelEntity>(base));
    EXPECT_FALSE(std::dynamic_pointer_cast<ICadModelNamedDescribedObject>(base));

    std::shared_ptr<ICadModelBaseObject> block = std::make_shared<CmBlock>();
    EXPECT_FALSE(std::dynamic_pointer_cast<ICadModelSelectionSet>(block));
    std::shared_ptr<ICadModelBaseObject> list = std::make_shared<CmEntitiesCollection>();
    EXPECT_FALSE(std::dynamic_pointer_cast<ICadModelEntities>(list));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelEntitiesCollection>(list));

    std::shared_ptr<ICadModelBaseObject> layer = std::make_shared<FakeLayer>();
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelNamedObject>(layer));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelNamedDescribedObject>(layer));
    EXPECT_TRUE(std::dynamic_pointer_cast<ICadModelLayer>(layer));
    EXPECT_FALSE(std::dynamic_pointer_cast<ICadModelEntity>(layer));
}

TEST(CadModelBaseObject, GetObjectIsTheSameThroughEveryInterface)
{
    auto set = std::make_shared<CmSelectionSet>();
    std::shared_ptr<ICadModelBlock> asBlock = set;
    std::shared_ptr<ICadModelCollection> asCollection = set;
    std::shared_ptr<ICadModelNamedObject> asNamed = set;
    EXPECT_EQ(asBlock->GetObject(), asCollection->GetObject());
    EXPECT_EQ(asBlock->GetObject(), asNamed->GetObject());
    EXPECT_NE(asBlock->GetObject(), std::make_shared<CmSelectionSet>()->GetObject());
    EXPECT_EQ(dynamic_cast<CmSelectionSet *>(asNamed->GetObject()), set.get());
}

TEST(CadModelBaseObject, CreateEmptyMakesAFreshObjectOfTheSameClass)
{
    auto block = std::make_shared<CmBlock>();
    block->Set_Name(QStringLiteral("B1"));
    block->Set_Handle(QStringLiteral("1F"));
    block->AddObj(FakeEntity::Make(), true);
    const std::shared_ptr<ICadModelBaseObject> empty = block->CreateEmpty();
    auto emptyBlock = std::dynamic_pointer_cast<CmBlock>(empty);
    ASSERT_TRUE(emptyBlock);
    EXPECT_FALSE(std::dynamic_pointer_cast<CmSelectionSet>(empty));
    EXPECT_TRUE(emptyBlock->Get_Name().isEmpty());
    EXPECT_TRUE(emptyBlock->Get_Handle().isEmpty());
    EXPECT_EQ(emptyBlock->Get_Count(), 0);

    struct Case { std::shared_ptr<ICadModelBaseObject> Obj; const char *Name; };
    const Case cases[] = {
        {std::make_shared<CmSelectionSet>(), "CmSelectionSet"},
        {std::make_shared<CmEntities>(), "CmEntities"},
        {std::make_shared<CmEntitiesCollection>(), "CmEntitiesCollection"},
        {std::make_shared<CmCollection>(), "CmCollection"},
        {std::make_shared<CmNamedDescribedObject>(), "CmNamedDescribedObject"},
        {std::make_shared<CmNamedObject>(), "CmNamedObject"},
    };
    for (const Case &c : cases) {
        const std::shared_ptr<ICadModelBaseObject> made = c.Obj->CreateEmpty();
        EXPECT_EQ(typeid(*made), typeid(*c.Obj)) << c.Name;
        EXPECT_NE(made.get(), c.Obj.get()) << c.Name;
    }
}

TEST(CadModelBaseObject, HandlesOfAnyLengthAreKeptExactly)
{
    auto list = std::make_shared<CmCollection>();
    const QString handles[] = {QString(), QStringLiteral("1"), QStringLiteral("ABCDEF01234"),
                               QStringLiteral("ABCDEF012345"), QStringLiteral("Działka 12/3 obręb Łąki"),
                               QStringLiteral("cplx_15_2")};
    for (const QString &h : handles) {
        auto e = FakeEntity::Make(h);
        list->AddObj(e, true);
        EXPECT_EQ(e->Get_Handle(), h);
        EXPECT_EQ(e->HandleView(), h);
    }
    for (const QString &h : handles)
        EXPECT_EQ(list->HandleToObject(h)->Get_Handle(), h);
    // Moving between the short and the long form.
    auto e = FakeEntity::Make(QStringLiteral("short"));
    e->Set_Handle(QStringLiteral("a handle far too long to sit inline"));
    EXPECT_EQ(e->Get_Handle(), QStringLiteral("a handle far too long to sit inline"));
    e->Set_Handle(QStringLiteral("2F"));
    EXPECT_EQ(e->Get_Handle(), QStringLiteral("2F"));
}

// Handles are kept in three forms (UTF-16 inline, Latin-1 inline up to 22 characters, a heap
// block); every length and character range across the borders reads back and is found alike.
TEST(CadModelBaseObject, HandlesAcrossTheirStorageFormsReadBackAndAreFound)
{
    QStringList handles;
    const QString ascii = QStringLiteral("PL.PZGiK.1.D0001234/5_678");
    for (qsizetype n = 1; n <= ascii.size(); ++n)
        handles << ascii.left(n);
    // Latin-1 beyond ASCII (é, ÿ, a NUL), and one character beyond Latin-1 at each length.
    const QString latin1 = QString::fromUtf8("é") + QString(QChar(0xFF)) + QString(QChar(0)) + QStringLiteral("x");
    for (qsizetype n = 10; n <= 24; ++n) {
        handles << (ascii.left(n - latin1.size()) + latin1);
        handles << (ascii.left(n - 1) + QString(QChar(0x100)));
    }
    handles << QString::fromUtf8("Działka 12/3") << QString::fromUtf8("Dzialka 12/3 obreb Laki");
    auto list = std::make_shared<CmCollection>();
    for (const QString &h : handles) {
        auto e = FakeEntity::Make(h);
        list->AddObj(e, true);
        EXPECT_EQ(e->Get_Handle(), h) << h.size();
        EXPECT_TRUE(QAnyStringView::equal(e->HandleView(), h)) << h.size();
    }
    for (const QString &h : handles) {
        const auto found = list->HandleToObject(h);
        ASSERT_TRUE(found) << qPrintable(h);
        EXPECT_EQ(found->Get_Handle(), h);
    }
    // A handle is not found by another of the same length that differs in one character.
    EXPECT_FALSE(list->HandleToObject(QStringLiteral("PL.PZGiK.1.D0001234/5_67X")));
    EXPECT_FALSE(list->HandleToObject(ascii.left(20) + QString(QChar(0xE9))));
    // Renamed under an index: found by the new handle only, whichever form each one takes.
    auto moved = std::dynamic_pointer_cast<ICadModelBaseObject>(list->HandleToObject(ascii.left(19)));
    ASSERT_TRUE(moved);
    moved->Set_Handle(QStringLiteral("PL.PZGiK.1.B0009999"));
    EXPECT_FALSE(list->HandleToObject(ascii.left(19)));
    EXPECT_EQ(list->HandleToObject(QStringLiteral("PL.PZGiK.1.B0009999")).get(), moved.get());
    moved->Set_Handle(QString::fromUtf8("Budynek ł 0009999 (long)"));
    EXPECT_FALSE(list->HandleToObject(QStringLiteral("PL.PZGiK.1.B0009999")));
    EXPECT_EQ(list->HandleToObject(QString::fromUtf8("Budynek ł 0009999 (long)")).get(), moved.get());
}

TEST(CadModelOwnership, DeadOwnerReadsAsAbsent)
{
    auto entity = FakeEntity::Make(QStringLiteral("A"));
    std::weak_ptr<FakeDocument> weakDoc;
    {
        auto doc = FakeDocument::Create();
        weakDoc = doc;
        doc->ModelSpace->AddObj(entity, true);
        EXPECT_EQ(entity->Get_Owner().get(), static_cast<ICadModelInterface *>(doc->ModelSpace.get()));
        EXPECT_EQ(entity->Get_Document().get(), static_cast<ICadModelDocument *>(doc.get()));
    }
    // The entity outlives its document; it does not keep the document alive.
    EXPECT_TRUE(weakDoc.expired());
    EXPECT_FALSE(entity->Get_Owner());
    EXPECT_FALSE(entity->Get_Document());
}

TEST(CadModelOwnership, DocumentWithCrossReferencesIsFreedWhenReleased)
{
    std::weak_ptr<FakeDocument> weakDoc;
    std::weak_ptr<ICadModelBaseObject> weakEntity, weakMember, weakSet;
    {
        auto doc = FakeDocument::Create();
        weakDoc = doc;
        auto complex = std::make_shared<FakeComplexEntity>();
        complex->Set_Handle(QStringLiteral("C"));
        doc->ModelSpace->AddObj(complex, true);
        auto member = FakeEntity::Make(QStringLiteral("M"));
        complex->Get_Members()->AddObj(member, true);
        weakEntity = complex;
        weakMember = member;
        // The selection set lists model-space entities; the document's handler refers to the
        // document only weakly, as every back-reference must.
        auto set = doc->AddSelectionSet(QStringLiteral("S"));
        weakSet = set;
        set->AddObj(complex, true);
        set->AddObj(member, true);
        doc->Set_OnModifyObjectXData([weakDoc](const std::shared_ptr<ICadModelBaseObject> &) {});
        set->SetDefaultReverseEnumerator();
        doc->ModelSpace->SetDefaultReverseEnumerator();
        doc->ModelSpace->SaveCustomEnumerable();
        EXPECT_TRUE(doc->ModelSpace->HandleToObject(QStringLiteral("M")));
        EXPECT_TRUE(set->HandleToObject(QStringLiteral("C")));
        EXPECT_EQ(member->Get_Document().get(), static_cast<ICadModelDocument *>(doc.get()));
    }
    EXPECT_TRUE(weakDoc.expired());
    EXPECT_TRUE(weakEntity.expired());
    EXPECT_TRUE(weakMember.expired());
    EXPECT_TRUE(weakSet.expired());
}

TEST(CadModelOwnership, AddWithAndWithoutOwnership)
{
    auto doc = FakeDocument::Create();
    auto kept = FakeEntity::Make(QStringLiteral("1"));
    auto owned = FakeEntity::Make(QStringLiteral("2"));
    doc->ModelSpace->AddObj(kept, false);
    doc->ModelSpace->AddObj(owned, true);
    EXPECT_FALSE(kept->Get_Owner());
    EXPECT_FALSE(kept->Get_Document());
    EXPECT_EQ(owned->Get_Document().get(), static_cast<ICadModelDocument *>(doc.get()));

    // A selection set never becomes an owner; the entity keeps the one it had.
    auto set = doc->AddSelectionSet(QStringLiteral("S"));
    set->AddObj(owned, true);
    EXPECT_EQ(owned->Get_Owner().get(), static_cast<ICadModelInterface *>(doc->ModelSpace.get()));
    auto stray = FakeEntity::Make();
    set->AddObjects(doc->ModelSpace, true);
    set->AddObj(stray, true);
    EXPECT_FALSE(stray->Get_Owner());
    EXPECT_EQ(set->Get_Count(), 4);

    // Removing does not clear the owner: a removed entity still finds its document.
    doc->ModelSpace->DeleteObj(owned);
    EXPECT_EQ(doc->ModelSpace->Get_Count(), 1);
    EXPECT_EQ(owned->Get_Document().get(), static_cast<ICadModelDocument *>(doc.get()));

    // A second owning collection becomes the owner; the first still lists the object.
    auto other = std::make_shared<CmEntities>();
    other->AddObj(kept, true);
    doc->ModelSpace->AddObj(kept, true);
    other->AddObj(kept, true);
    EXPECT_EQ(kept->Get_Owner().get(), static_cast<ICadModelInterface *>(other.get()));
    EXPECT_EQ(doc->ModelSpace->IndexOf(kept), 0);
}

TEST(CadModelBaseObject, ChangedXDataStringIsReportedOnceToTheDocument)
{
    auto doc = FakeDocument::Create();
    std::vector<ICadModelInterface *> reported;
    doc->Set_OnModifyObjectXData([&](const std::shared_ptr<ICadModelBaseObject> &obj) {
        reported.push_back(obj->GetObject());
    });
    auto complex = std::make_shared<FakeComplexEntity>();
    doc->ModelSpace->AddObj(complex, true);
    auto member = FakeEntity::Make();
    complex->Get_Members()->AddObj(member, true);

    member->Set_XDataString(QStringLiteral("ID=1"));
    member->Set_XDataString(QStringLiteral("ID=1"));
    EXPECT_EQ(reported, std::vector<ICadModelInterface *>{member->GetObject()});
    complex->Set_XDataString(QStringLiteral("id=1"));
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(complex->Get_XDataString(), QStringLiteral("id=1"));

    // Without a document the string changes and nobody is told.
    auto loose = FakeEntity::Make();
    loose->Set_XDataString(QStringLiteral("X=2"));
    EXPECT_EQ(loose->Get_XDataString(), QStringLiteral("X=2"));
    EXPECT_EQ(reported.size(), 2u);
}

TEST(CadModelBaseObject, XDataStringReadsBackExactlyWhateverItHolds)
{
    // Kept as UTF-8 inside: every text must still read back as it was given, a lone surrogate
    // (no UTF-8 form) included.
    const QChar lone[] = {QChar(u'a'), QChar(char16_t(0xD800)), QChar(u'b')};
    const QChar loneLow[] = {QChar(char16_t(0xDC01)), QChar(u'z')};
    const QString cases[] = {
        QStringLiteral("GNt=egb;GOn=EGB_Budynek;nazwaUlicy=Żółkiewskiego"),
        QStringLiteral("ŁIV;ąęśćźńó;€;\u0800\u07FF\u007F\u0080"),
        QString::fromUtf8("emoji=\xF0\x9F\x98\x80;end"),
        QString(lone, 3),
        QString(loneLow, 2),
        QString(1, QChar(char16_t(0xDBFF))),
        QString(100000, QLatin1Char('x')),
    };
    auto entity = FakeEntity::Make();
    for (const QString &text : cases) {
        entity->Set_XDataString(text);
        EXPECT_EQ(entity->Get_XDataString(), text) << text.size();
        EXPECT_EQ(entity->Get_XDataString().size(), text.size());
    }
    entity->Set_XDataString(QString());
    EXPECT_TRUE(entity->Get_XDataString().isEmpty());
}

TEST(CadModelBaseObject, XDataStringFromUtf8ActsAsTheDecodedText)
{
    auto doc = FakeDocument::Create();
    int reported = 0;
    doc->Set_OnModifyObjectXData([&](const std::shared_ptr<ICadModelBaseObject> &) { ++reported; });
    auto entity = std::make_shared<CmEntity>();
    doc->ModelSpace->AddObj(entity, true);
    CmEntity *model = entity->QueryCmEntity();
    ASSERT_NE(model, nullptr);

    const std::string polish = "OFU=\xC5\x81IV;ulica=\xC5\xBB\xC3\xB3\xC5\x82kiewskiego";
    model->SetXDataStringUtf8(polish);
    EXPECT_EQ(entity->Get_XDataString(), QString::fromUtf8(polish.data(), qsizetype(polish.size())));
    EXPECT_EQ(reported, 1);
    // The same text again, by either way in, is no change.
    model->SetXDataStringUtf8(polish);
    entity->Set_XDataString(QString::fromUtf8(polish.data(), qsizetype(polish.size())));
    EXPECT_EQ(reported, 1);

    // Bytes that are not UTF-8 read as QString::fromUtf8 reads them.
    const std::string broken = "a=\xC5;b=\xFF\xFE;c=\xE2\x82";
    model->SetXDataStringUtf8(broken);
    const QString decoded = QString::fromUtf8(broken.data(), qsizetype(broken.size()));
    EXPECT_EQ(entity->Get_XDataString(), decoded);
    EXPECT_EQ(reported, 2);
    entity->Set_XDataString(decoded);
    model->SetXDataStringUtf8(broken);
    EXPECT_EQ(reported, 2);

    model->SetXDataStringUtf8(std::string_view());
    EXPECT_TRUE(entity->Get_XDataString().isEmpty());
    EXPECT_EQ(reported, 3);
}

TEST(CadModelBaseObject, CopiesKeepTheirOwnXDataString)
{
    auto doc = std::make_shared<CmEntities>();
    auto text = doc->AddText(QStringLiteral("T"), TCadPoint3D{1, 2, 0}, 1.0);
    text->Set_XDataString(QStringLiteral("AT=Łąka;AL=nazwa"));
    const auto copy = text->Copy();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->Get_XDataString(), QStringLiteral("AT=Łąka;AL=nazwa"));
    copy->Set_XDataString(QStringLiteral("AT=inny"));
    EXPECT_EQ(text->Get_XDataString(), QStringLiteral("AT=Łąka;AL=nazwa"));
    text.reset();
    EXPECT_EQ(copy->Get_XDataString(), QStringLiteral("AT=inny"));
    auto second = copy->Copy();
    copy->Set_XDataString(QString());
    EXPECT_EQ(second->Get_XDataString(), QStringLiteral("AT=inny"));
}

TEST(CadModelCollection, ListOperationsKeepOrderAndIdentity)
{
    auto list = std::make_shared<CmCollection>();
    std::vector<std::shared_ptr<ICadModelBaseObject>> added;
    list->SetOnAddObject([&](const std::shared_ptr<ICadModelBaseObject> &obj) { added.push_back(obj); });
    auto a = FakeEntity::Make(QStringLiteral("a"));
    auto b = FakeEntity::Make(QStringLiteral("b"));
    auto c = FakeEntity::Make(QStringLiteral("c"));
    auto d = FakeEntity::Make(QStringLiteral("d"));
    EXPECT_TRUE(list->IsEmpty());
    list->AddObj(a, true);
    list->AddObjDirect(c);
    list->Insert(1, b);
    list->Insert(3, d); // at the count: appends
    EXPECT_EQ(Handles(*list), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(added.size(), 2u); // Insert and Replace do not notify
    EXPECT_FALSE(b->Get_Owner());

    EXPECT_EQ(list->IndexOf(c), 2);
    EXPECT_EQ(list->IndexOf(FakeEntity::Make(QStringLiteral("c"))), -1);
    EXPECT_EQ(list->IndexOf(nullptr), -1);
    list->Replace(0, d);
    EXPECT_EQ(Handles(*list), QStringList({"d", "b", "c", "d"}));
    EXPECT_EQ(list->IndexOf(d), 0);
    EXPECT_EQ(a->Get_Owner().get(), static_cast<ICadModelInterface *>(list.get()));
    list->DeleteObj(d);
    list->DeleteItem(2);
    EXPECT_EQ(Handles(*list), QStringList({"b", "c"}));
    EXPECT_EQ(added.size(), 2u);

    auto copy = std::make_shared<CmCollection>();
    copy->AddObjects(list, true);
    EXPECT_EQ(Handles(*copy), QStringList({"b", "c"}));
    EXPECT_EQ(c->Get_Owner().get(), static_cast<ICadModelInterface *>(copy.get()));
    list->Clear();
    EXPECT_TRUE(list->IsEmpty());
    EXPECT_EQ(c->Get_Owner().get(), static_cast<ICadModelInterface *>(copy.get()));

    // A collection added to itself is doubled.
    copy->AddObjects(copy, false);
    EXPECT_EQ(Handles(*copy), QStringList({"b", "c", "b", "c"}));
}

TEST(CadModelCollection, SingleListOperationsHoldAcrossThreads)
{
    auto list = std::make_shared<CmCollection>();
    constexpr int perThread = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < perThread; ++i) {
                list->AddObjDirect(std::make_shared<CmNamedObject>());
                list->ItemObj(list->Get_Count() / 2);
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(list->Get_Count(), 4 * perThread);
}

TEST(CadModelCollection, IndexOutsideTheListFailsAndLeavesItUnchanged)
{
    auto list = std::make_shared<CmCollection>();
    list->AddObj(FakeEntity::Make(QStringLiteral("a")), true);
    list->AddObj(FakeEntity::Make(QStringLiteral("b")), true);
    auto stranger = FakeEntity::Make(QStringLiteral("x"));
    const std::function<void()> failing[] = {
        [&] { list->ItemObj(2); },
        [&] { list->ItemObj(-1); },
        [&] { list->DeleteItem(2); },
        [&] { list->Insert(3, stranger); },
        [&] { list->Insert(-1, stranger); },
        [&] { list->Replace(2, stranger); },
        [&] { list->DeleteObj(stranger); },
    };
    for (size_t i = 0; i < std::size(failing); ++i) {
        EXPECT_THROW(failing[i](), EListError) << "case " << i;
        EXPECT_EQ(Handles(*list), QStringList({"a", "b"})) << "case " << i;
    }
}

TEST(CadModelNamedObjectCollection, NamesAreMatchedExactlyAndDuplicatesAllowed)
{
    auto table = std::make_shared<FakeSelectionSets>();
    auto first = table->Add(QStringLiteral("Granice"));
    EXPECT_EQ(first->Get_Owner().get(), static_cast<ICadModelInterface *>(table.get()));
    auto second = table->Add(QStringLiteral("Granice"));
    EXPECT_EQ(table->Get_Count(), 2);
    EXPECT_EQ(table->GetByName(QStringLiteral("Granice"))->GetObject(), first->GetObject());
    EXPECT_FALSE(table->GetByName(QStringLiteral("granice")));
    EXPECT_FALSE(table->GetByName(QStringLiteral("Granice ")));
    EXPECT_EQ(table->GetOrCreate(QStringLiteral("Granice"))->GetObject(), first->GetObject());
    auto made = table->GetOrCreate(QStringLiteral("Działki"));
    EXPECT_EQ(table->Get_Count(), 3);
    EXPECT_EQ(made->Get_Name(), QStringLiteral("Działki"));
    EXPECT_TRUE(std::dynamic_pointer_cast<CmSelectionSet>(made));

    // The generic table has no kind of item of its own.
    auto generic = std::make_shared<CmNamedObjectCollection>();
    EXPECT_THROW(generic->CreateItem(), EAbstractError);
    EXPECT_THROW(generic->Add(QStringLiteral("x")), EAbstractError);
    EXPECT_EQ(generic->Get_Count(), 0);
}

// ----- name index -----

namespace {
// A named object of another family: the table cannot hear of its renames.
class OtherNamedObject : public CmBaseObject, public virtual ICadModelNamedObject
{
public:
    QString Name;
    QString Get_Name() override { return Name; }
    void Set_Name(const QString &value) override { Name = value; }
};
} // namespace

// Random edits against a plain search of the same tables: after every step each name is found
// at the first item that bears it, whatever was renamed (owned items, items listed without
// ownership, items of another family), added, moved to another table, inserted, replaced or
// removed. Names differ in case too: the match is exact.
TEST(CadModelNameIndex, AgreesWithAPlainSearchUnderRandomEdits)
{
    std::mt19937 rng(20261214);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const QStringList names = {"0", "DROGI", "drogi", "Drogi ", "Działki", "DZIAŁKI", "Ściany", "B1", "B2", "", "a", "A"};
    auto randomName = [&] { return names[pick(int(names.size()))]; };
    std::shared_ptr<CmNamedObjectCollection> tables[] = {std::make_shared<CmLayers>(), std::make_shared<CmBlocks>()};
    std::vector<std::shared_ptr<ICadModelNamedObject>> pool;

    auto plainSearch = [](ICadModelNamedObjectCollection &table, const QString &name) -> ICadModelInterface * {
        for (int i = 0; i < table.Get_Count(); ++i) {
            auto named = std::dynamic_pointer_cast<ICadModelNamedObject>(table.ItemObj(i));
            if (named && named->Get_Name() == name)
                return named->GetObject();
        }
        return nullptr;
    };

    for (int step = 0; step < 5000; ++step) {
        auto &table = tables[pick(2)];
        const int count = table->Get_Count();
        const int op = pick(12);
        if (op <= 2 || count == 0) {
            pool.push_back(table->Add(randomName()));
        } else if (op == 3) {
            std::shared_ptr<ICadModelNamedObject> item;
            if (pick(3) == 0) {
                auto other = std::make_shared<OtherNamedObject>();
                other->Name = randomName();
                item = other;
            } else {
                item = pool[size_t(pick(int(pool.size())))];
            }
            pool.push_back(item);
            // With ownership the item moves to this table; without, it stays with its owner.
            table->AddObj(item, pick(2) == 0);
        } else if (op <= 6) {
            pool[size_t(pick(int(pool.size())))]->Set_Name(randomName());
        } else if (op == 7) {
            table->DeleteItem(pick(count));
        } else if (op == 8) {
            table->Insert(pick(count + 1), pool[size_t(pick(int(pool.size())))]);
        } else if (op == 9) {
            table->Replace(pick(count), pool[size_t(pick(int(pool.size())))]);
        } else if (op == 10 && pick(20) == 0) {
            table->Clear();
        } else {
            // Lookups only.
        }
        for (auto &probed : tables) {
            for (int probe = 0; probe < 3; ++probe) {
                const QString name = randomName();
                auto found = probed->GetByName(name);
                ASSERT_EQ(found ? found->GetObject() : nullptr, plainSearch(*probed, name))
                    << "step " << step << " name '" << name.toStdString() << "'";
            }
        }
        if (pool.size() > 200)
            pool.erase(pool.begin(), pool.begin() + 50);
    }
}

// Lookups while a table is filled, as a reader fills one: a renamed layer is found under its
// new name only, and GetOrCreate makes no second item of a name already there.
TEST(CadModelNameIndex, FollowsRenamesWhileTheTableGrows)
{
    auto layers = std::make_shared<CmLayers>();
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(layers->GetOrCreate(QStringLiteral("L%1").arg(i)));
    EXPECT_EQ(layers->Get_Count(), 1000);
    EXPECT_EQ(layers->GetOrCreate(QStringLiteral("L500"))->GetObject(), layers->ItemObj(500)->GetObject());
    EXPECT_EQ(layers->Get_Count(), 1000);

    layers->Item(500)->Set_Name(QStringLiteral("Działki"));
    EXPECT_FALSE(layers->GetByName(QStringLiteral("L500")));
    EXPECT_EQ(layers->GetByName(QStringLiteral("Działki"))->GetObject(), layers->ItemObj(500)->GetObject());
    EXPECT_FALSE(layers->GetByName(QStringLiteral("działki")));
    // A rename to a name already there: the earlier item wins.
    layers->Item(900)->Set_Name(QStringLiteral("L10"));
    EXPECT_EQ(layers->GetByName(QStringLiteral("L10"))->GetObject(), layers->ItemObj(10)->GetObject());
    layers->Item(10)->Set_Name(QStringLiteral("X"));
    EXPECT_EQ(layers->GetByName(QStringLiteral("L10"))->GetObject(), layers->ItemObj(900)->GetObject());
    layers->DeleteItem(0);
    EXPECT_EQ(layers->GetByName(QStringLiteral("L1"))->GetObject(), layers->ItemObj(0)->GetObject());
}

// ----- handle index -----

TEST(CadModelHandleIndex, NewCollectionFindsNothing)
{
    auto list = std::make_shared<CmCollection>();
    EXPECT_FALSE(list->HandleToObject(QString()));
    EXPECT_FALSE(list->HandleToObject(QStringLiteral("1A")));
}

TEST(CadModelHandleIndex, FirstOfEqualHandlesWinsAndEmptyHandleIsAKey)
{
    auto list = std::make_shared<CmEntities>();
    auto a = FakeEntity::Make(QStringLiteral("7"));
    auto b = FakeEntity::Make(QStringLiteral("7"));
    auto blank = FakeEntity::Make();
    list->AddObj(FakeEntity::Make(QStringLiteral("1")), true);
    list->AddObj(a, true);
    list->AddObj(b, true);
    list->AddObj(blank, true);
    EXPECT_EQ(list->HandleToObject(QStringLiteral("7"))->GetObject(), a->GetObject());
    EXPECT_EQ(list->HandleToObject(QString())->GetObject(), blank->GetObject());
    EXPECT_FALSE(list->HandleToObject(QStringLiteral("7 ")));
    // Handles are matched exactly.
    list->AddObj(FakeEntity::Make(QStringLiteral("ab")), true);
    EXPECT_FALSE(list->HandleToObject(QStringLiteral("AB")));
    // The earlier of two equal handles loses it: the later one is found.
    a->Set_Handle(QStringLiteral("8"));
    EXPECT_EQ(list->HandleToObject(QStringLiteral("7"))->GetObject(), b->GetObject());
    // An earlier item that takes a handle wins it back.
    a->Set_Handle(QStringLiteral("7"));
    EXPECT_EQ(list->HandleToObject(QStringLiteral("7"))->GetObject(), a->GetObject());
}

// The number a caller may give as a new handle without a lookup: above every number that a
// handle of the list or of what is nested in it spells in hexadecimal, in either case and with
// leading zeros; other handles do not count. A handle freed may be given again, and is then
// not free.
TEST(CadModelHandleIndex, HandleValuesAboveAllAreFreeUnderEveryChange)
{
    auto doc = FakeDocument::Create();
    auto list = doc->ModelSpace;
    EXPECT_TRUE(list->HandleValueAboveAll(0));
    auto complex = std::make_shared<FakeComplexEntity>();
    complex->Set_Handle(QStringLiteral("1f"));
    list->AddObj(complex, true);
    list->AddObj(FakeEntity::Make(QStringLiteral("00A0")), true);
    list->AddObj(FakeEntity::Make(QStringLiteral("PL.1.FFFF")), true);
    auto member = FakeEntity::Make(QStringLiteral("C8"));
    complex->Get_Members()->AddObj(member, true);

    const struct
    {
        quint64 value;
        bool free;
    } cases[] = {{0, false}, {0x1F, false}, {0xA0, false}, {0xC8, false}, {0xC9, true}, {0xFFFF, true}};
    for (const auto &c : cases)
        EXPECT_EQ(list->HandleValueAboveAll(c.value), c.free) << c.value;
    for (const auto &c : cases) {
        if (c.free) {
            EXPECT_FALSE(list->HandleToObject(QString::number(c.value, 16).toUpper())) << c.value;
        }
    }

    // Changed, freed and given again: whatever the answer, a free one is never there.
    member->Set_Handle(QStringLiteral("1234"));
    EXPECT_FALSE(list->HandleValueAboveAll(0x1234));
    EXPECT_TRUE(list->HandleValueAboveAll(0x1235));
    complex->Get_Members()->DeleteObj(member);
    ASSERT_TRUE(list->HandleValueAboveAll(0x1234)); // counted afresh after a removal
    auto again = FakeEntity::Make(QStringLiteral("1234"));
    list->AddObj(again, true);
    EXPECT_FALSE(list->HandleValueAboveAll(0x1234));
    EXPECT_EQ(list->HandleToObject(QStringLiteral("1234"))->GetObject(), again->GetObject());
    // A handle beyond 64 bits leaves nothing sure; leading zeros put none beyond.
    again->Set_Handle(QStringLiteral("10000000000000000"));
    EXPECT_FALSE(list->HandleValueAboveAll(~quint64(0)));
    auto zeros = std::make_shared<CmEntities>();
    zeros->AddObj(FakeEntity::Make(QStringLiteral("000000000000000000001F")), true);
    EXPECT_FALSE(zeros->HandleValueAboveAll(0x1F));
    EXPECT_TRUE(zeros->HandleValueAboveAll(0x20));
}

// The rule "a miss with unchanged count and last handle means absent" missed an item renamed in
// the middle of the list; every rename is seen.
TEST(CadModelHandleIndex, RenamedItemIsFoundUnderItsNewHandleOnly)
{
    for (bool owned : {true, false}) {
        auto list = std::make_shared<CmEntities>();
        std::vector<std::shared_ptr<FakeEntity>> items;
        for (const char *h : {"1", "2", "3"}) {
            items.push_back(FakeEntity::Make(QString::fromLatin1(h)));
            list->AddObj(items.back(), owned);
        }
        ASSERT_TRUE(list->HandleToObject(QStringLiteral("2"))) << owned;
        items[1]->Set_Handle(QStringLiteral("B"));
        EXPECT_FALSE(list->HandleToObject(QStringLiteral("2"))) << owned;
        ASSERT_TRUE(list->HandleToObject(QStringLiteral("B"))) << owned;
        EXPECT_EQ(list->HandleToObject(QStringLiteral("B"))->GetObject(), items[1]->GetObject());
        // Swapping two handles.
        items[0]->Set_Handle(QStringLiteral("3"));
        items[2]->Set_Handle(QStringLiteral("1"));
        EXPECT_EQ(list->HandleToObject(QStringLiteral("3"))->GetObject(), items[0]->GetObject());
        EXPECT_EQ(list->HandleToObject(QStringLiteral("1"))->GetObject(), items[2]->GetObject());
        // A handle given to an item that had none (as a reader does right after adding it).
        auto fresh = FakeEntity::Make();
        list->AddObj(fresh, owned);
        EXPECT_FALSE(list->HandleToObject(QStringLiteral("4")));
        fresh->Set_Handle(QStringLiteral("4"));
        EXPECT_EQ(list->HandleToObject(QStringLiteral("4"))->GetObject(), fresh->GetObject());
        fresh->Set_Handle(QString());
        EXPECT_FALSE(list->HandleToObject(QStringLiteral("4")));
        EXPECT_EQ(list->HandleToObject(QString())->GetObject(), fresh->GetObject());
    }
}

TEST(CadModelHandleIndex, NestedObjectsAreFoundThroughTheirHolders)
{
    auto doc = FakeDocument::Create();
    auto complex = std::make_shared<FakeComplexEntity>();
    complex->Set_Handle(QStringLiteral("C"));
    auto early = FakeEntity::Make(QStringLiteral("M1"));
    complex->Get_Members()->AddObj(early, true);
    doc->ModelSpace->AddObj(FakeEntity::Make(QStringLiteral("P")), true);
    doc->ModelSpace->AddObj(complex, true);
    EXPECT_EQ(doc->HandleToObject(QStringLiteral("M1"))->GetObject(), early->GetObject());

    // A member added after the index was built, renamed, or removed.
    auto late = FakeEntity::Make(QStringLiteral("M2"));
    complex->Get_Members()->AddObj(late, true);
    EXPECT_EQ(doc->HandleToObject(QStringLiteral("M2"))->GetObject(), late->GetObject());
    late->Set_Handle(QStringLiteral("M3"));
    EXPECT_FALSE(doc->HandleToObject(QStringLiteral("M2")));
    EXPECT_EQ(doc->HandleToObject(QStringLiteral("M3"))->GetObject(), late->GetObject());
    complex->Get_Members()->DeleteObj(late);
    EXPECT_FALSE(doc->HandleToObject(QStringLiteral("M3")));
    // The item comes before what is nested in it.
    early->Set_Handle(QStringLiteral("C"));
    EXPECT_EQ(doc->HandleToObject(QStringLiteral("C"))->GetObject(), complex->GetObject());
    complex->Set_Handle(QStringLiteral("X"));
    EXPECT_EQ(doc->HandleToObject(QStringLiteral("C"))->GetObject(), early->GetObject());
    // Members that are gone are never handed out.
    early.reset();
    complex->Get_Members()->Clear();
    EXPECT_FALSE(doc->HandleToObject(QStringLiteral("C")));
    EXPECT_EQ(doc->HandleToObject(QStringLiteral("X"))->GetObject(), complex->GetObject());
}

TEST(CadModelHandleIndex, ListOfObjectsItDoesNotOwnSeesTheirChanges)
{
    auto doc = FakeDocument::Create();
    auto set = doc->AddSelectionSet(QStringLiteral("S"));
    auto complex = std::make_shared<FakeComplexEntity>();
    doc->ModelSpace->AddObj(complex, true);
    auto member = FakeEntity::Make(QStringLiteral("M"));
    complex->Get_Members()->AddObj(member, true);
    set->AddObj(complex, false);
    EXPECT_EQ(set->HandleToObject(QStringLiteral("M"))->GetObject(), member->GetObject());
    member->Set_Handle(QStringLiteral("N"));
    EXPECT_EQ(set->HandleToObject(QStringLiteral("N"))->GetObject(), member->GetObject());
    complex->Get_Members()->Clear();
    EXPECT_FALSE(set->HandleToObject(QStringLiteral("N")));
    // A member taken over by another owner still counts where it is nested.
    auto moved = FakeEntity::Make(QStringLiteral("Q"));
    complex->Get_Members()->AddObj(moved, true);
    EXPECT_EQ(doc->HandleToObject(QStringLiteral("Q"))->GetObject(), moved->GetObject());
    auto elsewhere = std::make_shared<CmEntities>();
    elsewhere->AddObj(moved, true);
    moved->Set_Handle(QStringLiteral("R"));
    EXPECT_EQ(doc->HandleToObject(QStringLiteral("R"))->GetObject(), moved->GetObject());
    EXPECT_EQ(set->HandleToObject(QStringLiteral("R"))->GetObject(), moved->GetObject());
}

// Random edits against a plain search of the same structure: the index must agree after every
// step, whatever was renamed, added, moved or removed.
TEST(CadModelHandleIndex, AgreesWithAPlainSearchUnderRandomEdits)
{
    std::mt19937 rng(20240611);
    auto doc = FakeDocument::Create();
    auto list = doc->ModelSpace;
    std::vector<std::shared_ptr<FakeEntity>> pool;
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto randomHandle = [&] { return pick(8) == 0 ? QString() : QString::number(pick(40)); };

    auto plainSearch = [&](const QString &h) -> ICadModelInterface * {
        for (int i = 0; i < list->Get_Count(); ++i) {
            auto item = list->ItemObj(i);
            if (item->Get_Handle() == h)
                return item->GetObject();
            if (auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(item)) {
                auto members = complex->Get_Members();
                for (int k = 0; k < members->Get_Count(); ++k)
                    if (members->ItemObj(k)->Get_Handle() == h)
                        return members->ItemObj(k)->GetObject();
            }
        }
        return nullptr;
    };
    // The largest number a handle there spells in hexadecimal; -1 when none does.
    auto plainHighestHex = [&] {
        qint64 highest = -1;
        auto take = [&](const QString &h) {
            bool ok = false;
            const qint64 v = h.toLongLong(&ok, 16);
            if (ok && !h.startsWith(u'-') && !h.startsWith(u'+'))
                highest = std::max(highest, v);
        };
        for (int i = 0; i < list->Get_Count(); ++i) {
            auto item = list->ItemObj(i);
            take(item->Get_Handle());
            if (auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(item)) {
                auto members = complex->Get_Members();
                for (int k = 0; k < members->Get_Count(); ++k)
                    take(members->ItemObj(k)->Get_Handle());
            }
        }
        return highest;
    };

    for (int step = 0; step < 4000; ++step) {
        const int op = pick(10);
        const int count = list->Get_Count();
        if (op <= 2 || count == 0) {
            std::shared_ptr<FakeEntity> e = pick(4) == 0 ? std::make_shared<FakeComplexEntity>()
                                                         : std::make_shared<FakeEntity>();
            e->Set_Handle(randomHandle());
            pool.push_back(e);
            list->AddObj(e, pick(3) != 0);
        } else if (op == 3) {
            pool[size_t(pick(int(pool.size())))]->Set_Handle(randomHandle());
        } else if (op == 4) {
            list->DeleteItem(pick(count));
        } else if (op == 5) {
            list->Insert(pick(count + 1), pool[size_t(pick(int(pool.size())))]);
        } else if (op == 6) {
            list->Replace(pick(count), pool[size_t(pick(int(pool.size())))]);
        } else if (op == 7) {
            auto item = list->ItemObj(pick(count));
            if (auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(item)) {
                auto members = complex->Get_Members();
                if (members->Get_Count() > 0 && pick(2) == 0) {
                    members->DeleteItem(pick(members->Get_Count()));
                } else {
                    auto m = FakeEntity::Make(randomHandle());
                    pool.push_back(m);
                    members->AddObj(m, pick(2) == 0);
                }
            }
        } else {
            // Lookups of a handle that may or may not be there.
        }
        for (int probe = 0; probe < 3; ++probe) {
            const QString h = randomHandle();
            auto found = list->HandleToObject(h);
            ASSERT_EQ(found ? found->GetObject() : nullptr, plainSearch(h))
                << "step " << step << " handle '" << h.toStdString() << "'";
        }
        // A number said to be free is above every number a handle there spells.
        const quint64 value = quint64(pick(0x50));
        if (list->HandleValueAboveAll(value)) {
            ASSERT_LT(plainHighestHex(), qint64(value)) << "step " << step;
        }
        if (pool.size() > 300)
            pool.erase(pool.begin(), pool.begin() + 100);
    }
}

// A large owned list whose index stays exact through thousands of handle changes (entries move
// out of and into crowded runs of the table, around its end): every lookup, of handles there
// and of the many that are not, agrees with a plain search.
TEST(CadModelHandleIndex, ManyHandleChangesInABuiltIndexAgreeWithAPlainSearch)
{
    std::mt19937 rng(20261217);
    auto doc = FakeDocument::Create();
    auto list = doc->ModelSpace;
    std::vector<std::shared_ptr<FakeEntity>> items;
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    auto randomHandle = [&] { return QString::number(pick(6000), 16).toUpper(); };
    for (int i = 0; i < 3000; ++i) {
        items.push_back(FakeEntity::Make(randomHandle()));
        list->AddObj(items.back(), true);
    }
    auto plainSearch = [&](const QString &h) -> ICadModelInterface * {
        for (const auto &e : items)
            if (e->HandleView() == h)
                return e->GetObject();
        return nullptr;
    };
    ASSERT_FALSE(list->HandleToObject(QStringLiteral("none"))); // the index is built
    for (int step = 0; step < 6000; ++step) {
        items[size_t(pick(int(items.size())))]->Set_Handle(pick(10) == 0 ? QString() : randomHandle());
        if (step % 3 == 0)
            list->AddObj(items.emplace_back(FakeEntity::Make(randomHandle())), true);
        for (int probe = 0; probe < 2; ++probe) {
            const QString h = randomHandle();
            const auto found = list->HandleToObject(h);
            ASSERT_EQ(found ? found->GetObject() : nullptr, plainSearch(h)) << "step " << step << " handle " << h.toStdString();
        }
    }
}

// Entities appended in one step (or listed by an appender and told of at its end) end up as
// when they are appended one by one to a list whose handle index is built: the same order and
// owner, every one (and what is nested in it) found by its handle with the first of equal
// handles winning, every one announced, though before the first is listed. A list that is not
// listened to takes an appender's entities as it lists them; dropped before its end, the
// appender takes them out again. A selection set takes them without owning them.
TEST(CadModelHandleIndex, EntitiesAppendedInOneStepAreListedAndFoundAsOneByOne)
{
    enum TAppendWay { awOneByOne, awInOneStep, awAppender };
    struct TAppendOutcome
    {
        std::vector<QString> Order, Found;
        std::vector<int> HeardAtCount;
        int Owned = 0;
    };
    const auto append = [](TAppendWay aWay, bool aListened) {
        auto doc = FakeDocument::Create();
        doc->ModelSpace->AddObj(FakeEntity::Make(QStringLiteral("A")), true);
        EXPECT_TRUE(doc->ModelSpace->HandleToObject(QStringLiteral("A"))); // the index is built
        auto complex = std::make_shared<FakeComplexEntity>();
        complex->Set_Handle(QStringLiteral("C"));
        complex->Get_Members()->AddObj(FakeEntity::Make(QStringLiteral("M")), true);
        const std::vector<std::shared_ptr<ICadModelEntity>> entities{
            FakeEntity::Make(QStringLiteral("B")), complex, FakeEntity::Make(QStringLiteral("A")),
            FakeEntity::Make(QStringLiteral("D"))};
        TAppendOutcome outcome;
        const auto space = doc->ModelSpace;
        if (aListened)
            space->SetOnAddObject([&](const std::shared_ptr<ICadModelBaseObject> &) {
                outcome.HeardAtCount.push_back(space->Get_Count());
            });
        if (aWay == awInOneStep) {
            space->AddOwnedEntities(entities);
        } else if (aWay == awAppender) {
            CmCollection::TOwnedAppender appender(*space, entities.size());
            for (const auto &e : entities) {
                e->Set_Owner(std::static_pointer_cast<ICadModelInterface>(space));
                appender.Add(e);
            }
            appender.Done();
        } else {
            for (const auto &e : entities)
                space->AddObj(e, true);
        }
        for (int i = 0; i < space->Get_Count(); ++i)
            outcome.Order.push_back(space->Item(i)->Get_Handle());
        for (const char *handle : {"A", "B", "C", "M", "D", "E"}) {
            const auto found = space->HandleToObject(QString::fromLatin1(handle));
            outcome.Found.push_back(found ? found->Get_Handle() + QLatin1Char('@') + QString::number(space->IndexOf(found))
                                          : QStringLiteral("-"));
        }
        for (const auto &e : entities)
            outcome.Owned += e->Get_Owner().get() == static_cast<ICadModelInterface *>(space.get());
        // A handle changed after the append is followed as well.
        entities[3]->Set_Handle(QStringLiteral("E"));
        outcome.Found.push_back(space->HandleToObject(QStringLiteral("E")) ? QStringLiteral("E") : QStringLiteral("-"));
        return outcome;
    };
    const TAppendOutcome oneByOne = append(awOneByOne, true);
    EXPECT_EQ(oneByOne.Order, (std::vector<QString>{"A", "B", "C", "A", "D"}));
    EXPECT_EQ(oneByOne.Found, (std::vector<QString>{"A@0", "B@1", "C@2", "M@-1", "D@4", "-", "E"}));
    EXPECT_EQ(oneByOne.Owned, 4);
    EXPECT_EQ(oneByOne.HeardAtCount, (std::vector<int>{1, 2, 3, 4}));
    for (const TAppendWay way : {awInOneStep, awAppender}) {
        for (const bool listened : {true, false}) {
            SCOPED_TRACE(testing::Message() << "way " << way << ", listened " << listened);
            const TAppendOutcome outcome = append(way, listened);
            EXPECT_EQ(outcome.Order, oneByOne.Order);
            EXPECT_EQ(outcome.Found, oneByOne.Found);
            EXPECT_EQ(outcome.Owned, 4);
            EXPECT_EQ(outcome.HeardAtCount, listened ? (std::vector<int>{1, 1, 1, 1}) : (std::vector<int>{}));
        }
    }

    // An appender dropped before its end leaves the list as it was.
    for (const bool listened : {true, false}) {
        auto doc = FakeDocument::Create();
        const auto space = doc->ModelSpace;
        space->AddObj(FakeEntity::Make(QStringLiteral("A")), true);
        EXPECT_TRUE(space->HandleToObject(QStringLiteral("A")));
        int heard = 0;
        if (listened)
            space->SetOnAddObject([&](const std::shared_ptr<ICadModelBaseObject> &) { ++heard; });
        {
            CmCollection::TOwnedAppender appender(*space, 2);
            appender.Add(FakeEntity::Make(QStringLiteral("B")));
            appender.Add(FakeEntity::Make(QStringLiteral("C")));
        }
        EXPECT_EQ(space->Get_Count(), 1);
        EXPECT_EQ(heard, 0);
        EXPECT_FALSE(space->HandleToObject(QStringLiteral("B")));
        EXPECT_TRUE(space->HandleToObject(QStringLiteral("A")));
    }

    auto doc = FakeDocument::Create();
    auto set = doc->AddSelectionSet(QStringLiteral("S"));
    auto stray = FakeEntity::Make(QStringLiteral("S1"));
    std::dynamic_pointer_cast<CmSelectionSet>(set)->AddOwnedEntities({stray});
    EXPECT_EQ(set->Get_Count(), 1);
    EXPECT_FALSE(stray->Get_Owner());
}

// Model entities appended to a list whose index is built wait to be indexed until a lookup or a
// handle change needs them. Random appends (entities with attributes, which are indexed at once,
// among plain ones), handle changes, removals, moves, attributes given to an entity already
// listed and a list of entities it does not own, with lookups only now and then: every answer
// agrees with a plain search, and a number said to be free is above every handle's number.
TEST(CadModelHandleIndex, EntitiesWaitingToBeIndexedAreFoundAsIndexedOnes)
{
    std::mt19937 rng(20261217);
    const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const auto randomHandle = [&] { return pick(10) == 0 ? QString() : QString::number(pick(60), 16).toUpper(); };
    const auto space = std::make_shared<CmEntities>();
    const auto unowned = std::make_shared<CmSelectionSet>();
    std::vector<std::shared_ptr<ICadModelEntity>> pool;

    // Items in order, each followed by its attribute texts.
    const auto plainSearch = [](CmEntities &aList, const QString &aHandle) -> ICadModelInterface * {
        for (int i = 0; i < aList.Get_Count(); ++i) {
            const auto item = aList.Item(i);
            if (item->Get_Handle() == aHandle)
                return item->GetObject();
            if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(item); symbol && symbol->HasAttributes())
                for (int k = 0; k < symbol->GetAttributes()->Get_Count(); ++k)
                    if (symbol->GetAttributes()->Item(k)->Get_Handle() == aHandle)
                        return symbol->GetAttributes()->Item(k)->GetObject();
        }
        return nullptr;
    };
    const auto highestHex = [](CmEntities &aList) {
        qint64 highest = -1;
        for (int i = 0; i < aList.Get_Count(); ++i) {
            bool ok = false;
            const qint64 v = aList.Item(i)->Get_Handle().toLongLong(&ok, 16);
            if (ok)
                highest = std::max(highest, v);
            if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aList.Item(i)); symbol && symbol->HasAttributes())
                for (int k = 0; k < symbol->GetAttributes()->Get_Count(); ++k)
                    if (const qint64 a = symbol->GetAttributes()->Item(k)->Get_Handle().toLongLong(&ok, 16); ok)
                        highest = std::max(highest, a);
        }
        return highest;
    };
    const auto check = [&](CmEntities &aList, int aStep) {
        // The handles of the latest entities (most likely still waiting) and random ones.
        for (int probe = 0; probe < 5; ++probe) {
            const QString h = probe < 2 && pool.size() > size_t(probe) ? pool[pool.size() - 1 - size_t(probe)]->Get_Handle()
                                                                       : randomHandle();
            const auto found = aList.HandleToObject(h);
            ASSERT_EQ(found ? found->GetObject() : nullptr, plainSearch(aList, h))
                << "step " << aStep << " handle '" << h.toStdString() << "'";
        }
    };
    // Both indexes exist from the start: every append finds one.
    space->HandleToObject(QStringLiteral("0"));
    unowned->HandleToObject(QStringLiteral("0"));

    for (int step = 0; step < 3000; ++step) {
        const int op = pick(12);
        const int count = space->Get_Count();
        if (op <= 3 || count == 0) {
            std::shared_ptr<ICadModelEntity> e;
            if (pick(5) == 0) {
                auto symbol = std::make_shared<CmSymbolEntity>();
                symbol->GetAttributes()->AddText(QStringLiteral("a"), TCadPoint3D{0, 0, 0}, 1)->Set_Handle(randomHandle());
                e = symbol;
            } else if (pick(2) == 0) {
                e = std::make_shared<CmSymbolEntity>();
            } else {
                e = std::make_shared<CmInsertionPointEntity>();
            }
            e->Set_Handle(randomHandle());
            pool.push_back(e);
            space->AddObj(e, true);
            if (pick(2) == 0)
                unowned->AddObj(e, false);
        } else if (op <= 6) {
            pool[size_t(pick(int(pool.size())))]->Set_Handle(randomHandle());
        } else if (op == 7) {
            space->DeleteItem(pick(count));
        } else if (op == 8) {
            space->Insert(pick(count + 1), pool[size_t(pick(int(pool.size())))]);
        } else if (op == 9) {
            // An entity listed without attributes gets one.
            if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(space->Item(pick(count))))
                symbol->GetAttributes()->AddText(QStringLiteral("b"), TCadPoint3D{0, 0, 0}, 1)->Set_Handle(randomHandle());
        }
        if (pick(4) == 0) {
            check(*space, step);
            check(*unowned, step);
        }
        const quint64 value = quint64(pick(0x50));
        if (space->HandleValueAboveAll(value)) {
            ASSERT_LT(highestHex(*space), qint64(value)) << "step " << step;
        }
        if (pool.size() > 300)
            pool.erase(pool.begin(), pool.begin() + 100);
    }
}
