// MicroStation tags into attribute texts and level display against a scripted MicroStation: the
// element's tags, the drop key-in that makes a text of the last shown tag with a value, the
// element's "ARVEX" data; golden attribute texts written by hand.
#include "CadUstnTags.h"
#include "CadEntityXdata.h"
#include "CadStateTestSupport.h"

using namespace cadstatetest;

namespace {

// The test tables fill this with brace lists, so the field order matters: {"A", "1"} is a shown
// tag, because Hidden defaults to false, and {"H", "v", true} is a hidden one.
struct TUstnTagsTag {
    QString Name;
    QString Value;
    bool Hidden = false;
};

// One scripted element with tags and extended data, and the texts the drop key-in makes.
class CadUstnTagsTest : public CadStateTest
{
protected:
    // The handlers capture this and read Tags, XData, Last and DropMakesTexts when they are
    // called, not when they are set up, so a test can fill those fields after SetUp and change
    // them between two drops.
    void SetUp() override
    {
        CadStateTest::SetUp();
        UseColumn(TStateColumn::Ustn);
        Element = std::make_shared<TAutomationObject>();
        Element->Value(QStringLiteral("Name"), QStringLiteral("Element 42"));
        // This is a getter and not a fixed value because Tags is still empty here; a value stored
        // now would answer false for the whole test.
        Element->Getter(QStringLiteral("HasAnyTags"), [this] { return QVariant(!Tags.isEmpty()); });
        // The first vertex, 10,20, is the point that the expected SendDataPoint lines of the
        // locate test show.
        Element->Method(QStringLiteral("GetVertices"), [](QVariantList &) {
            return QVariant(QVariantList{QVariantMap{{QStringLiteral("X"), 10.0}, {QStringLiteral("Y"), 20.0}, {QStringLiteral("Z"), 0.0}}});
        });
        // Makes new tag objects at each call. A removed tag is still listed, under the name
        // "<removed>", since its entry stays in Tags.
        Element->Method(QStringLiteral("GetTags"), [this](QVariantList &) {
            QVariantList tags;
            for (qsizetype i = 0; i < Tags.size(); ++i) {
                auto tag = std::make_shared<TAutomationObject>();
                tag->Value(QStringLiteral("TagDefinitionName"), Tags.at(i).Name)
                    .Value(QStringLiteral("Value"), Tags.at(i).Value)
                    .Value(QStringLiteral("IsHidden"), Tags.at(i).Hidden)
                    .Value(QStringLiteral("Name"), QStringLiteral("Tag %1").arg(Tags.at(i).Name));
                // The address of the object leads back to its entry in Tags, which is how
                // DeleteTag knows which tag the code under test handed it.
                TagObjects[tag.get()] = i;
                tags << OleVariant(tag);
            }
            return QVariant(tags);
        });
        // Records the call first, so a scripted failure leaves the tag in place. An object that
        // GetTags did not make looks up as -1 and is refused with EOleError.
        Element->Method(QStringLiteral("DeleteTag"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Element"), "DeleteTag", aArgs);
            const qsizetype index = TagObjects.value(OleObject(aArgs.value(0)).get(), -1);
            if (index < 0 || index >= Tags.size())
                throw EOleError(QStringLiteral("No such tag"));
            // The entry is renamed and not taken out of the list: taking it out would shift the
            // later entries, and the indexes kept in TagObjects would point to the wrong tags.
            Tags[index].Name = QStringLiteral("<removed>");
            return QVariant();
        });
        Element->Method(QStringLiteral("GetXData"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Element"), "GetXData", aArgs);
            return XData;
        });
        // The call is recorded before XData changes, so when Fails makes it throw, the old data
        // stays, which the failed store test relies on. Only the application name goes into the
        // trace; the data is checked through Attributes().
        Element->Method(QStringLiteral("SetXData"), [this](QVariantList &aArgs) {
            Cad->Call(QStringLiteral("Element"), "SetXData", {aArgs.value(0)});
            XData = aArgs.value(1);
            return QVariant();
        });
        // Answers without leaving a trace line, so the expected traces do not mention it.
        Element->Method(QStringLiteral("Rewrite"), [](QVariantList &) { return QVariant(); });

        // The key-in starts a new count of data points. Without the reset a second tag's drop
        // would send points 3 and 4, the count would never equal 2 again, and no text would be
        // made.
        Cad->OnCommand = [this](const QString &aKeyin) {
            if (aKeyin == QLatin1String("CHANGE TAGS DROPTEXT"))
                DataPoints = 0;
        };
        Cad->InputQueue->Method(QStringLiteral("SendDataPoint"), [this](QVariantList &aArgs) {
            const QVariantMap point = aArgs.value(0).toMap();
            Cad->Trace << QStringLiteral("InputQueue.SendDataPoint(%1,%2 view %3)")
                              .arg(point.value(QStringLiteral("X")).toString(), point.value(QStringLiteral("Y")).toString(),
                                   aArgs.value(1).toString());
            // The second point accepts: the last shown tag with a value becomes a text.
            if (++DataPoints == 2 && DropMakesTexts) {
                // Searches from the end and makes one text per drop. With A=1, B empty and C=x the
                // first drop gives the text of C; once C is removed, B is passed over for its
                // empty value and the next drop gives the text of A.
                for (qsizetype i = Tags.size() - 1; i >= 0; --i) {
                    if (Tags.at(i).Name != QLatin1String("<removed>") && !Tags.at(i).Hidden && !Tags.at(i).Value.isEmpty()) {
                        auto text = std::make_shared<TAutomationObject>();
                        // TextsMade goes up before it is added, so the first text has the ID 1001
                        // and the second 1002, the numbers seen in the expected $texthandle items.
                        text->Value(QStringLiteral("ID"), qint64(1000 + ++TextsMade))
                            .Value(QStringLiteral("Text"), Tags.at(i).Value);
                        text->Method(QStringLiteral("IsTextElement"), [](QVariantList &) { return QVariant(true); });
                        // Only a drop that made a text changes Last. With DropMakesTexts off, Last
                        // is still the element, whose IsTextElement answers false, so the code
                        // under test finds no text to link to.
                        Last = OleVariant(text);
                        break;
                    }
                }
            }
            return QVariant();
        });
        auto cache = std::make_shared<TAutomationObject>();
        cache->Method(QStringLiteral("GetLastValidElement"), [this](QVariantList &) { return Last; });
        Cad->Model->Value(QStringLiteral("GraphicalElementCache"), OleVariant(cache));
        Element->Method(QStringLiteral("IsTextElement"), [](QVariantList &) { return QVariant(false); });
        Last = OleVariant(Element); // before a drop the element itself is the last one
    }

    // The element's "ARVEX" data as one attribute text.
    QString Attributes()
    {
        // Reads the stored data with the program's own conversion, so the tests compare plain
        // attribute text and not nested variants.
        QString text;
        XDatumArrayToText(XData, text);
        return text;
    }
    // Names of the tags still on the element, in their order in Tags; entries that DeleteTag has
    // marked are skipped.
    QStringList TagNames() const
    {
        QStringList names;
        for (const TUstnTagsTag &tag : Tags)
            if (tag.Name != QLatin1String("<removed>"))
                names << tag.Name;
        return names;
    }
    void Drop() { DropElementTagsToTexts(OleVariant(Cad->App), OleVariant(Element)); }

    std::shared_ptr<TAutomationObject> Element;
    QList<TUstnTagsTag> Tags;
    // The keys are bare addresses that own nothing. An entry means something only while the tag
    // object made by GetTags is alive; a later object at the same address overwrites it.
    QHash<const IAutomationObject *, qsizetype> TagObjects;
    QVariant XData = QVariantList();
    QVariant Last;
    int DataPoints = 0;
    int TextsMade = 0;
    bool DropMakesTexts = true;
};

// Puts the whole attribute text into a single Type/Value entry, the form in which Attributes() can
// read it back unchanged.
QVariant UstnTagsXData(const QString &aText)
{
    return QVariantList{QVariantMap{{QStringLiteral("Type"), 1000}, {QStringLiteral("Value"), aText}}};
}

} // namespace

// Runs whole drops and compares what is left: the attribute text, the tags that were not taken
// over, and the number of texts made.
TEST_F(CadUstnTagsTest, TagsBecomeAttributesLinkedToTheirTexts)
{
    struct TCase {
        const char *Name;
        QList<TUstnTagsTag> Tags;
        QString Existing; // the element's attribute text before
        bool DropMakesTexts;
        QString Attributes; // after
        QStringList TagsLeft;
        int Texts;
    };
    // Tags are taken from the last to the first, which explains the order of the items. In the
    // first case C is stored before A. In the last one N=b is written first and then replaced by
    // N=a, so the earlier tag wins. An item added to an empty text still gets its separator, hence
    // the leading semicolon, while an item that replaces an attribute keeps that attribute's
    // place, as Nr does before Opis.
    const TCase cases[] = {
        {"A=1, B empty, C=x: C first, B stays",
         {{"A", "1"}, {"B", ""}, {"C", "x"}},
         "",
         true,
         ";C=$texthandle[1001,\"x\"];A=$texthandle[1002,\"1\"]",
         {"B"},
         2},
        {"the element's own attributes stay",
         {{"A", "1"}},
         "Nr=5;Opis=działka",
         true,
         "Nr=5;Opis=działka;A=$texthandle[1001,\"1\"]",
         {},
         1},
        {"a tag's item replaces the attribute of its name",
         {{"Nr", "7"}},
         "Nr=5;Opis=działka",
         true,
         "Nr=$texthandle[1001,\"7\"];Opis=działka",
         {},
         1},
        {"a hidden tag: a plain item, no text", {{"H", "v", true}}, "", true, ";H=v", {}, 0},
        {"no text after the drop: the plain value", {{"A", "1"}}, "", false, ";A=1", {}, 0},
        {"two tags of one name: the earlier wins", {{"N", "a", true}, {"N", "b", true}}, "", true, ";N=a", {}, 0},
    };
    // The rows share one fixture, so its state is set anew for each: TextsMade for IDs that start
    // at 1001, and Last so that a text from the row before is not taken for a new one.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Tags = c.Tags;
        // An element without attributes gets an empty list, not one entry with an empty text.
        XData = c.Existing.isEmpty() ? QVariant(QVariantList()) : UstnTagsXData(c.Existing);
        DropMakesTexts = c.DropMakesTexts;
        TextsMade = 0;
        Last = OleVariant(Element);
        Drop();
        EXPECT_EQ(Attributes(), c.Attributes);
        EXPECT_EQ(TagNames(), c.TagsLeft);
        EXPECT_EQ(TextsMade, c.Texts);
    }
}

// Fixes the order of the steps. The old data is read before the key-in, the first data point
// locates the element and the second accepts, and the tag is deleted only after its value has been
// stored, so a failure in between cannot lose the value.
TEST_F(CadUstnTagsTest, DropKeyinLocatesTheElementAndAccepts)
{
    Tags = {{"A", "1"}};
    Drop();
    const QStringList expected{QStringLiteral("Element.GetXData(\"ARVEX\")"),
                               QStringLiteral("InputQueue.SendKeyin(\"CHANGE TAGS DROPTEXT\")"),
                               QStringLiteral("InputQueue.SendDataPoint(10,20 view 1)"),
                               QStringLiteral("InputQueue.SendDataPoint(10,20 view 1)"),
                               QStringLiteral("Element.SetXData(\"ARVEX\")"),
                               QStringLiteral("Element.DeleteTag(Tag A)")};
    // Keeps only the calls on the element and the input queue; the pattern is anchored so that
    // these names must start the line.
    QStringList trace = Trace.filter(QRegularExpression(QStringLiteral("^(Element|InputQueue)\\.")));
    EXPECT_EQ(trace, expected);
}

TEST_F(CadUstnTagsTest, ElementWithoutTagsIsLeftUntouched)
{
    XData = UstnTagsXData(QStringLiteral("Nr=5"));
    Drop();
    // Not even GetXData may be called when HasAnyTags answers false. The whole trace is printed on
    // failure to show which call slipped in.
    EXPECT_TRUE(Trace.filter(QStringLiteral("Element.")).isEmpty()) << Trace.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Attributes(), QStringLiteral("Nr=5"));
}

TEST_F(CadUstnTagsTest, FailedStoreKeepsTheTagAndTheOldAttributes)
{
    // The data cannot be written: the tag keeps its value, the element its old attributes.
    Tags = {{"A", "1", true}, {"C", "x", true}};
    XData = UstnTagsXData(QStringLiteral("Nr=5"));
    // Calls are numbered from 1, so 0 names no particular call; here it makes the first store
    // fail.
    Cad->Fails[QStringLiteral("Element.SetXData")] = {0};
    EXPECT_THROW(Drop(), EOleError);
    // C is the tag tried first, and its store failed, so neither tag was deleted.
    EXPECT_EQ(TagNames(), (QStringList{"A", "C"}));
    EXPECT_EQ(Attributes(), QStringLiteral("Nr=5"));

    // The second store fails: C went into the attributes before its tag was removed, A stays a tag.
    // (calls are counted over the test: the first run made call 1)
    Cad->Fails[QStringLiteral("Element.SetXData")] = {3};
    // Call 2 stores C, after which its tag is deleted; call 3, the store for A, throws. What was
    // finished before the error stays done.
    EXPECT_THROW(Drop(), EOleError);
    EXPECT_EQ(TagNames(), QStringList{"A"});
    EXPECT_EQ(Attributes(), QStringLiteral("Nr=5;C=x"));
}

// The names are compared without regard to case but as a whole: "DROGI" finds "Drogi", while
// "Budynki x" does not find "Budynki".
TEST_F(CadUstnTagsTest, LevelDisplayByWholeNames)
{
    struct TLevel {
        QString Name;
        bool Displayed;
        bool Fails;
    };
    QList<TLevel> levels{{"Drogi", false, false}, {"Budynki", false, false}, {"Rzeki", false, true}, {"drogi 2", false, false}};
    auto collection = std::make_shared<TAutomationObject>();
    collection->Value(QStringLiteral("Count"), int(levels.size()));
    // Items are numbered from 1, as the collection under test expects, and the list from 0, hence
    // the index - 1. An index of 0 or beyond the count throws, so a loop with wrong bounds would
    // show.
    collection->Method(QStringLiteral("Item"), [&levels](QVariantList &aArgs) {
        const int index = aArgs.value(0).toInt();
        if (index < 1 || index > levels.size())
            throw EOleError(QStringLiteral("Index out of range"));
        auto level = std::make_shared<TAutomationObject>();
        level->Value(QStringLiteral("Name"), levels.at(index - 1).Name);
        // The locked level throws before Displayed is written. Changes go into the test's own
        // list, because the level object is made anew by each Item call.
        level->Setter(QStringLiteral("IsDisplayed"), [&levels, index](const QVariant &aValue) {
            if (levels.at(index - 1).Fails)
                throw EOleError(QStringLiteral("Level locked"));
            levels[index - 1].Displayed = aValue.toBool();
        });
        return OleVariant(level);
    });
    int rewrites = 0;
    collection->Method(QStringLiteral("Rewrite"), [&rewrites](QVariantList &) {
        ++rewrites;
        return QVariant();
    });
    Cad->DesignFile->Value(QStringLiteral("Levels"), OleVariant(collection));
    // SetUstnLevelsDisplay is given no application object, so the scripted program has to be
    // connected first; the test stops here if that fails.
    ASSERT_TRUE(ConnectCad());
    SetUstnLevelsDisplay({QStringLiteral("DROGI"), QStringLiteral("Rzeki"), QStringLiteral("Budynki x")}, true);
    EXPECT_TRUE(levels.at(0).Displayed);
    EXPECT_FALSE(levels.at(1).Displayed) << "not named whole";
    EXPECT_FALSE(levels.at(2).Displayed) << "its failure is passed over";
    EXPECT_FALSE(levels.at(3).Displayed);
    // One Rewrite for the whole call and not one for each level, and it comes although Rzeki
    // refused to change.
    EXPECT_EQ(rewrites, 1);
    SetUstnLevelsDisplay({QStringLiteral("drogi")}, false);
    EXPECT_FALSE(levels.at(0).Displayed);

    // The levels themselves out of reach: the caller hears of it.
    Cad->DesignFile->Getter(QStringLiteral("Levels"), []() -> QVariant { throw EOleError(QStringLiteral("No levels")); });
    // An error from a single level is swallowed, but one from the Levels collection itself reaches
    // the caller.
    EXPECT_THROW(SetUstnLevelsDisplay({QStringLiteral("Drogi")}, true), EOleError);
    DisconnectCad();
}
