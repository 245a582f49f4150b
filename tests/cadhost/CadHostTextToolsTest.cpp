// The text tools against the CAD host on 12, 21 and 2: the background mask, hiding and showing,
// a text moved into a block attribute (or linked to the block), and the EXBLK command turning
// attributes into texts. What the tools changed is read from the host's saved drawing with
// python3-ezdxf.
#include "CadTextTools.h"

#include "CadEntityObjects.h"
#include "CadHostTestSupport.h"
#include "CadModelIntf.h"
#include "KeyValueString.h"
#include "../cadmodel/DxfTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace cadhosttest;

namespace {

// What ezdxf reads of the saved drawing, by handle: kind, visibility, text, MTEXT fill, layer,
// colour, height, insertion point, the ARVEX strings joined, and a block reference's attributes.
const char *const TextToolsPeerScript = R"(
import json, sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = {'order': []}
def text_of(e):
    return e.plain_text() if e.dxftype() == 'MTEXT' else e.dxf.get('text', '')
def xdata_of(e):
    try:
        return '|'.join('%d:%s' % (c, v) for c, v in e.get_xdata('ARVEX'))
    except Exception:
        return ''
for e in doc.modelspace():
    h = e.dxf.handle
    out['order'].append(h)
    d = {'kind': e.dxftype(), 'invisible': e.dxf.get('invisible', 0), 'layer': e.dxf.layer,
         'color': e.dxf.get('color', 256), 'xdata': xdata_of(e)}
    if e.dxftype() in ('TEXT', 'MTEXT'):
        d['text'] = text_of(e)
        d['x'] = e.dxf.insert[0]
        d['y'] = e.dxf.insert[1]
        d['height'] = e.dxf.height if e.dxftype() == 'TEXT' else e.dxf.char_height
    if e.dxftype() == 'MTEXT':
        d['fill'] = e.dxf.get('bg_fill', 0)
    if e.dxftype() == 'INSERT':
        d['attribs'] = [{'tag': a.dxf.tag, 'text': a.dxf.text, 'invisible': a.is_invisible, 'layer': a.dxf.layer,
                         'color': a.dxf.get('color', 256), 'height': a.dxf.height,
                         'x': a.dxf.insert[0], 'y': a.dxf.insert[1]} for a in e.attribs]
    out[h] = d
print(json.dumps(out))
)";

// Each test draws its entities into the host's model, sets a selection or queues answers, runs one
// tool and then checks the outcome. Results are read back in two ways: Saved gives the DXF as
// ezdxf sees it, while HostAttributeTags asks the live model. The handles returned by the Add
// methods tie the drawn entities to both views.
class CadHostTextToolsTest : public CadHostTest
{
protected:
    // Returns a snapshot, so it has to be called again after every tool whose effect is to be
    // seen. The file name is the same each time; the file is removed after reading, so the next
    // call starts without an old one.
    QJsonObject Saved()
    {
        const QString path = TempFolder + QStringLiteral("texttools.dxf");
        Host->SaveDrawing(path);
        const QJsonObject read = dxftest::EzdxfScript(QLatin1String(TextToolsPeerScript), {path});
        QFile::remove(path);
        return read;
    }
    // The script keys entities by the handle as ezdxf spells it, in upper-case hexadecimal, hence
    // the toUpper. A handle that is not in the drawing gives an empty object, whose values then
    // read as 0 or an empty string.
    QJsonObject SavedEntity(const QJsonObject &aSaved, const QString &aHandle)
    {
        return aSaved.value(aHandle.toUpper()).toObject();
    }

    // The handle is taken from the host and set by hand, since the tests look the entity up by it
    // later. The height is 2.0, unlike the 1.0 of the block attributes, which lets a test see the
    // height being carried over. A "\P" inside aText makes a multiline text.
    QString AddText(const QString &aText, double aX, double aY)
    {
        const auto text = Host->Drawing()->Get_ModelSpace()->AddText(aText, TCadPoint3D{aX, aY, 0}, 2.0);
        text->Set_Handle(Host->NewEntityHandle());
        return text->Get_Handle();
    }
    QString AddCircle(double aX, double aY)
    {
        const auto circle = Host->Drawing()->Get_ModelSpace()->AddCircle(TCadPoint3D{aX, aY, 0}, 1.0);
        circle->Set_Handle(Host->NewEntityHandle());
        return circle->Get_Handle();
    }
    // A block reference of block "ZNAK" with attributes (tag, text, invisible), in that order.
    QString AddBlockReference(double aX, double aY, const std::vector<std::tuple<QString, QString, bool>> &aAttributes)
    {
        const std::shared_ptr<ICadModelDocument> drawing = Host->Drawing();
        // The block definition is made once per drawing; further references reuse it. It holds one
        // circle and no attributes, as those belong to each reference.
        if (!drawing->Get_Blocks()->GetByName(QStringLiteral("ZNAK"))) {
            const auto block = std::dynamic_pointer_cast<ICadModelBlock>(drawing->Get_Blocks()->Add(QStringLiteral("ZNAK")));
            block->AddCircle(TCadPoint3D{0, 0, 0}, 0.5);
        }
        const auto symbol = drawing->Get_ModelSpace()->InsertBlock(TCadPoint3D{aX, aY, 0}, QStringLiteral("ZNAK"), 1, 1, 1, 0);
        symbol->Set_Handle(Host->NewEntityHandle());
        double dy = 0;
        for (const auto &[tag, text, invisible] : aAttributes) {
            // Attributes stand one unit right of the insertion point, each 1.5 below the one
            // before. A reference at (100, 200) gets its first attribute at (101, 200) and its
            // second at (101, 198.5).
            const auto attribute = symbol->GetAttributes()->AddText(text, TCadPoint3D{aX + 1, aY + dy, 0}, 1.0);
            attribute->Set_Handle(Host->NewEntityHandle());
            // The model keeps an attribute as a text entity, with its tag under "AT" and its
            // invisibility under "AF" in the extended data string. A visible attribute gets no
            // "AF" key at all.
            QString data;
            KvSetValue(data, QStringLiteral("AT"), tag);
            if (invisible)
                KvSetValue(data, QStringLiteral("AF"), QStringLiteral("1"));
            attribute->Set_XDataString(data);
            dy -= 1.5;
        }
        return symbol->Get_Handle();
    }
    // Needs an open connection, so the tests call it between ConnectCad and DisconnectCad. For
    // MicroStation the argument is the decimal element id that UstnId makes, not the hexadecimal
    // handle.
    QVariant Object(const QString &aHandle)
    {
        QVariant object;
        CadHandleToObject(aHandle, object);
        return object;
    }
    // Converts a hexadecimal handle to the decimal element id: "1F" becomes "31". Up to 9 the two
    // spellings are the same.
    QString UstnId(const QString &aHandle) { return QString::number(aHandle.toLongLong(nullptr, 16)); }

    // Tags come in the order of the saved file. A reference without attributes, or one that was
    // not found, gives an empty list.
    static QStringList AttributeTags(const QJsonObject &aInsert)
    {
        QStringList tags;
        for (const QJsonValue &a : aInsert.value(QStringLiteral("attribs")).toArray())
            tags << a.toObject().value(QStringLiteral("tag")).toString();
        return tags;
    }
    // Reads the model instead of the saved file, because an attribute with an empty text is not
    // written to the file. aBlock must name a block reference present in the drawing, as the
    // result of the cast is used directly.
    QStringList HostAttributeTags(const QString &aBlock)
    {
        QStringList tags;
        const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(Host->EntityByHandle(aBlock));
        const auto attributes = symbol->GetAttributes();
        for (int i = 0; i < attributes->Get_Count(); ++i)
            tags << KvGetValue(attributes->Item(i)->Get_XDataString(), QStringLiteral("AT"));
        return tags;
    }
    // Walks the "order" array because a QJsonObject sorts its keys, so iterating over the object
    // itself would lose the drawing order. MTEXT entities are left out; only kind TEXT counts.
    static QStringList Texts(const QJsonObject &aSaved)
    {
        QStringList texts;
        for (const QJsonValue &h : aSaved.value(QStringLiteral("order")).toArray()) {
            const QJsonObject e = aSaved.value(h.toString()).toObject();
            if (e.value(QStringLiteral("kind")).toString() == QLatin1String("TEXT"))
                texts << e.value(QStringLiteral("text")).toString();
        }
        return texts;
    }
};

} // namespace

// Single-line texts have no background: none is processed, and they stay TEXT without fill.
// Multiline texts take the fill, switched on and off; on MicroStation the text style's background.
TEST_F(CadHostTextToolsTest, BackgroundMaskOnlyOnMultilineTexts)
{
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad, THostColumn::UstnCom}) {
        SCOPED_TRACE(HostColumnName(column));
        UseColumn(column);
        const bool ustn = column == THostColumn::UstnCom;
        const QString single1 = AddText(QStringLiteral("Działka 12"), 10, 10);
        const QString single2 = AddText(QStringLiteral("Łąka"), 20, 10);
        Host->SetPickFirstSelection({single1, single2});
        // The return value is 0 even where no text was processed; how many were is told only by
        // the prompt message checked next.
        EXPECT_EQ(SetMTextBackgroundMask(true), 0);
        if (ustn) {
            // MicroStation's texts all have a style background.
            EXPECT_EQ(Host->PromptMessage().trimmed(), QStringLiteral("Przetworzono 2 elementów."));
        } else {
            EXPECT_EQ(Host->PromptMessage().trimmed(), QStringLiteral("Przetworzono 0 elementów."));
            QJsonObject saved = Saved();
            for (const QString &handle : {single1, single2}) {
                EXPECT_EQ(SavedEntity(saved, handle).value(QStringLiteral("kind")).toString(), QStringLiteral("TEXT"));
            }
            // The entity itself refuses it, as AutoCAD's TEXT does.
            ASSERT_TRUE(ConnectCad());
            EXPECT_THROW(OleObject(Object(single1))->SetProperty(QStringLiteral("BackgroundFill"), true), EOleError);
            // The test opened this connection itself and closes it here, so that the next tool
            // call opens and closes its own, as the CadConnected check at the end expects.
            DisconnectCad();
        }

        // MicroStation masks text elements and passes over text nodes (multi-line texts); the
        // AutoCAD family the other way round.
        const QString multi = AddText(QStringLiteral("Linia 1\\PLinia 2"), 30, 10);
        const QString single3 = AddText(QStringLiteral("pkt 1001"), 40, 10);
        const QString masked = ustn ? single3 : multi;
        const QString passed = ustn ? multi : single3;
        // Both kinds are selected together, so a count of 1 shows that the tool skipped the other
        // one.
        Host->SetPickFirstSelection({multi, single3});
        EXPECT_EQ(SetMTextBackgroundMask(true), 0);
        EXPECT_EQ(Host->PromptMessage().trimmed(), QStringLiteral("Przetworzono 1 elementów."));
        QJsonObject saved = Saved();
        // The masked text is an MTEXT in every column. On MicroStation that is the single-line
        // text: once it has a background it is saved as MTEXT.
        EXPECT_EQ(SavedEntity(saved, masked).value(QStringLiteral("kind")).toString(), QStringLiteral("MTEXT"));
        // Only the lowest bit of the fill value is tested, so other bits may be set as well: both
        // 1 and 3 would pass.
        EXPECT_EQ(SavedEntity(saved, masked).value(QStringLiteral("fill")).toInt() & 1, 1);
        // For a TEXT entity the script writes no "fill" key, which reads as 0 here; for an MTEXT
        // it is the real value.
        EXPECT_EQ(SavedEntity(saved, passed).value(QStringLiteral("fill")).toInt(), 0);
        EXPECT_EQ(SavedEntity(saved, single3).value(QStringLiteral("kind")).toString(), ustn ? QStringLiteral("MTEXT") : QStringLiteral("TEXT"));

        Host->SetPickFirstSelection({masked});
        EXPECT_EQ(SetMTextBackgroundMask(false), 0);
        saved = Saved();
        // Switching off must leave the whole value at 0, not just clear the lowest bit.
        EXPECT_EQ(SavedEntity(saved, masked).value(QStringLiteral("fill")).toInt(), 0);

        // An empty selection is no error: the tool still returns 0 and only the message differs by
        // host.
        Host->SetPickFirstSelection({});
        EXPECT_EQ(SetMTextBackgroundMask(true), 0);
        EXPECT_EQ(Host->PromptMessage().trimmed(), ustn ? QStringLiteral("Nie zaznaczono żadnych elementów.")
                                              : QStringLiteral("Nie zaznaczono żadnych MTextów."));
        EXPECT_FALSE(CadConnected) << "the connection the tool opened is closed";
    }
}

// Hidden entities stay in the drawing, saved as invisible; showing all makes every one visible.
TEST_F(CadHostTextToolsTest, HideSelectedThenShowAll)
{
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad}) {
        SCOPED_TRACE(HostColumnName(column));
        // Each pass begins with an empty drawing, which the count of exactly three entities below
        // depends on.
        UseColumn(column);
        const QString circle = AddCircle(0, 0);
        const QString text = AddText(QStringLiteral("Nr 7"), 5, 5);
        const QString kept = AddCircle(10, 0);
        Host->SetPickFirstSelection({circle, text});
        // Success is 1 here, unlike the mask tool, which returns 0.
        EXPECT_EQ(HideSelectedCadEntities(), 1);
        QJsonObject saved = Saved();
        ASSERT_EQ(saved.value(QStringLiteral("order")).toArray().size(), 3) << "hidden entities stay";
        EXPECT_EQ(SavedEntity(saved, circle).value(QStringLiteral("invisible")).toInt(), 1);
        EXPECT_EQ(SavedEntity(saved, text).value(QStringLiteral("invisible")).toInt(), 1);
        EXPECT_EQ(SavedEntity(saved, kept).value(QStringLiteral("invisible")).toInt(), 0);
        EXPECT_EQ(Host->PickFirstSelection().size(), 2) << "the hidden entities stay selected";

        // Works on the whole drawing, not on the selection. The circle that was never hidden is
        // checked too and must stay visible.
        EXPECT_EQ(ShowAllCadEntities(), 1);
        saved = Saved();
        for (const QString &handle : {circle, text, kept})
            EXPECT_EQ(SavedEntity(saved, handle).value(QStringLiteral("invisible")).toInt(), 0);
        EXPECT_FALSE(CadConnected);
    }
}

// Bricscad and the IntelliCAD family walk a selection in its order (from the item base), the
// others last first.
TEST_F(CadHostTextToolsTest, SelectionWalkOrder)
{
    // ItemBase is the index of the first item in the host's selection sets. MaskItems and
    // HideItems are the indexes the tools are expected to pass to Item, in the order of the calls.
    struct TCase {
        THostColumn Column;
        QString Product;
        int ItemBase;
        QStringList MaskItems, HideItems;
    };
    // Three entities give the indexes 0 to 2 from base 0 and 1 to 3 from base 1. The Bricscad row
    // is the one where the tools differ: the mask walks forwards (0, 1, 2), hiding goes last first
    // (2, 1, 0).
    const TCase cases[] = {
        {THostColumn::Acad, QStringLiteral("AutoCAD"), 0, {"2", "1", "0"}, {"2", "1", "0"}},
        {THostColumn::Acad, QStringLiteral("Bricscad"), 0, {"0", "1", "2"}, {"2", "1", "0"}},
        {THostColumn::Icad, QStringLiteral("IntelliCAD"), 0, {"0", "1", "2"}, {"0", "1", "2"}},
        {THostColumn::Icad, QStringLiteral("GstarCAD"), 1, {"1", "2", "3"}, {"1", "2", "3"}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Product.toStdString());
        UseColumn(c.Column, c.Product);
        Host->SetItemBase(c.ItemBase);
        // The "\P" makes all three multiline, so the mask tool has a reason to handle each one.
        const QStringList handles{AddText(QStringLiteral("a\\Pb"), 0, 0), AddText(QStringLiteral("c\\Pd"), 5, 0),
                                  AddText(QStringLiteral("e\\Pf"), 10, 0)};
        // Picks the index out of every trace line that starts with a call such as
        // "SelectionSet[...].Item(2)", in the order of the calls. An item fetched twice would
        // appear twice, so the comparison also shows that each is fetched just once.
        const auto walked = [this] {
            QStringList items;
            static const QRegularExpression item(QStringLiteral("^SelectionSet\\[[^]]*\\]\\.Item\\((\\d+)\\)"));
            for (const QString &line : Trace())
                if (const QRegularExpressionMatch m = item.match(line); m.hasMatch())
                    items << m.captured(1);
            return items;
        };
        Host->SetPickFirstSelection(handles);
        // Cleared after the selection is set and right before the tool runs, so that only the
        // tool's own calls are compared.
        ClearTrace();
        EXPECT_EQ(SetMTextBackgroundMask(true), 0);
        EXPECT_EQ(walked(), c.MaskItems) << "mask";
        Host->SetPickFirstSelection(handles);
        ClearTrace();
        EXPECT_EQ(HideSelectedCadEntities(), 1);
        EXPECT_EQ(walked(), c.HideItems) << "hide";
    }
}

// A matching tag: the text goes into the attribute (its string, layer, colour, height and place)
// and is deleted; a missing tag links the text to the block by "LINK=", or leaves it untouched.
TEST_F(CadHostTextToolsTest, TextIntoBlockAttribute)
{
    struct TCase {
        THostColumn Column;
        QString Product;
        int ItemBase;
    };
    // progeCAD's GetAttributes gives a collection: the second road, counted from 0 or 1.
    const TCase cases[] = {{THostColumn::Acad, QString(), 0},
                           {THostColumn::Icad, QString(), 0},
                           {THostColumn::Icad, QStringLiteral("progeCAD"), 0},
                           {THostColumn::Icad, QStringLiteral("progeCAD"), 1}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(HostColumnName(c.Column)) + " " + c.Product.toStdString() + " base " +
                     std::to_string(c.ItemBase));
        UseColumn(c.Column, c.Product);
        Host->SetItemBase(c.ItemBase);
        // The wanted tag is on the second attribute, so the search has to go past the first. That
        // attribute starts at (101, 198.5) with height 1.0 and the text "stary", so each value
        // checked below differs from what it had before.
        const QString block = AddBlockReference(100, 200, {{QStringLiteral("NR"), QStringLiteral("5"), false},
                                                           {QStringLiteral("OPIS"), QStringLiteral("stary"), false}});
        const QString handle = AddText(QStringLiteral("Działka 12/3"), 103.5, 198.25);
        const auto drawn = Host->EntityByHandle(handle);
        drawn->Set_LayerName(QStringLiteral("OPISY"));
        drawn->Set_Color(3);
        ASSERT_TRUE(ConnectCad());
        // A variable of its own rather than a temporary, because the call replaces its content
        // with the attribute that took the text.
        QVariant text = Object(handle);
        EXPECT_TRUE(AttachTextToBlockAttribute(QStringLiteral("OPIS"), true, Object(block), text));
        // Read before disconnecting, while the automation object can still be reached.
        EXPECT_EQ(OleGet(text, QStringLiteral("TagString")).toString(), QStringLiteral("OPIS")) << "Text is the attribute now";
        DisconnectCad();

        const QJsonObject saved = Saved();
        EXPECT_FALSE(saved.contains(handle)) << "the text is gone";
        const QJsonArray attribs = SavedEntity(saved, block).value(QStringLiteral("attribs")).toArray();
        ASSERT_EQ(attribs.size(), 2);
        const QJsonObject opis = attribs.at(1).toObject();
        EXPECT_EQ(opis.value(QStringLiteral("tag")).toString(), QStringLiteral("OPIS"));
        EXPECT_EQ(opis.value(QStringLiteral("text")).toString(), QStringLiteral("Działka 12/3"));
        EXPECT_EQ(opis.value(QStringLiteral("layer")).toString(), QStringLiteral("OPISY"));
        EXPECT_EQ(opis.value(QStringLiteral("color")).toInt(), 3);
        EXPECT_DOUBLE_EQ(opis.value(QStringLiteral("height")).toDouble(), 2.0);
        EXPECT_NEAR(opis.value(QStringLiteral("x")).toDouble(), 103.5, 1e-9);
        EXPECT_NEAR(opis.value(QStringLiteral("y")).toDouble(), 198.25, 1e-9);
        EXPECT_EQ(attribs.at(0).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("5")) << "the other attribute is untouched";
    }
}

TEST_F(CadHostTextToolsTest, MissingTagLinksOrLeavesTheText)
{
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad, THostColumn::UstnCom}) {
        SCOPED_TRACE(HostColumnName(column));
        UseColumn(column);
        const bool ustn = column == THostColumn::UstnCom;
        // Handles past 9, so that an element id (decimal) and a handle (hexadecimal) differ.
        for (int i = 0; i < 12; ++i)
            AddCircle(i, 0);
        const QString block = AddBlockReference(0, 0, {{QStringLiteral("NR"), QStringLiteral("1"), false}});
        const QString linked = AddText(QStringLiteral("Opis"), 3, 3);
        const QString untouched = AddText(QStringLiteral("Inny"), 6, 6);
        // On MicroStation no attribute ever takes a text, whatever its tag.
        const QString tag = ustn ? QStringLiteral("NR") : QStringLiteral("BRAK");
        ASSERT_TRUE(ConnectCad());
        // Objects are looked up by element id on MicroStation and by handle elsewhere: for the
        // handle "1F" this gives "31" or "1F".
        const auto id = [&](const QString &aHandle) { return ustn ? UstnId(aHandle) : aHandle; };
        QVariant text = Object(id(linked));
        // The second argument asks for a link when no attribute takes the text. The result is
        // false even though the link is made: it tells only whether an attribute took the text.
        EXPECT_FALSE(AttachTextToBlockAttribute(tag, true, Object(id(block)), text));
        QVariant other = Object(id(untouched));
        EXPECT_FALSE(AttachTextToBlockAttribute(tag, false, Object(id(block)), other));
        DisconnectCad();

        const QJsonObject saved = Saved();
        const QJsonObject kept = SavedEntity(saved, linked);
        EXPECT_EQ(kept.value(QStringLiteral("text")).toString(), QStringLiteral("Opis")) << "the text keeps its place";
        // "LINK=" and the block as a handle group (MicroStation's datum holds the element id), which
        // follows the block when handles change.
        EXPECT_EQ(kept.value(QStringLiteral("xdata")).toString(), QStringLiteral("1000:LINK=|1005:") + id(block));
        const QJsonObject left = SavedEntity(saved, untouched);
        EXPECT_EQ(left.value(QStringLiteral("text")).toString(), QStringLiteral("Inny"));
        // Without a link no ARVEX data may be written at all; the script then gives an empty
        // string.
        EXPECT_EQ(left.value(QStringLiteral("xdata")).toString(), QString());
        // The block keeps its single attribute with the old text, also on MicroStation, where the
        // tag asked for does exist.
        const QJsonArray attribs = SavedEntity(saved, block).value(QStringLiteral("attribs")).toArray();
        ASSERT_EQ(attribs.size(), 1);
        EXPECT_EQ(attribs.at(0).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("1"));
    }
}

// EXBLK on the drawing: all or picked block references; an empty attribute stays; an invisible one
// only after "Tak"; the counts line; the variables come back, also after a cancel.
TEST_F(CadHostTextToolsTest, ExblkTurnsAttributesIntoTexts)
{
    struct TCase {
        const char *Name;
        THostColumn Column;
        std::vector<TCadHostInput> Inputs; // a click names its block by index into Blocks
        QStringList Texts;                 // the TEXT entities made, in drawing order
        QString Counts;                    // the prompt line; empty: none printed
    };
    const auto typed = [](const char *aText) { return TCadHostInput::Typed(QString::fromUtf8(aText)); };
    // The blocks are drawn only inside the loop, so their handles are not known yet. The index
    // travels as text in the Handle field until then.
    const auto click = [](int aBlock) { return TCadHostInput::Click(0, 0, 0, QString::number(aBlock)); };
    // Block 0 holds "x", an empty attribute and the invisible "ukryty"; block 1 holds "y"; block 2
    // has none. Taking all with "Tak" makes three texts, and block 2 still counts as processed. In
    // "picked", Enter at the first question leads to picking, block 1 is clicked twice but counts
    // once, giving two blocks and one attribute, and no question about invisible ones follows.
    const TCase cases[] = {
        {"all, invisible too", THostColumn::Acad, {typed("Wszystkie"), typed("Tak")}, {"x", "ukryty", "y"},
         "Przetworzone atrybuty: 3 Przetworzone bloki: 3"},
        {"all, Enter at the question", THostColumn::Icad, {typed("W"), typed("")}, {"x", "y"},
         "Przetworzone atrybuty: 2 Przetworzone bloki: 3"},
        {"picked", THostColumn::Acad, {typed(""), click(1), click(2), click(1), typed("")}, {"y"},
         "Przetworzone atrybuty: 1 Przetworzone bloki: 2"},
        {"nothing picked", THostColumn::Icad, {typed("Zaznaczone"), typed("")}, {}, ""},
        {"cancelled", THostColumn::Acad, {TCadHostInput::EscapeInput()}, {}, ""},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(c.Column);
        const QStringList blocks{
            AddBlockReference(0, 0, {{QStringLiteral("A"), QStringLiteral("x"), false},
                                     {QStringLiteral("E"), QString(), false},
                                     {QStringLiteral("H"), QStringLiteral("ukryty"), true}}),
            AddBlockReference(10, 0, {{QStringLiteral("A"), QStringLiteral("y"), false}}),
            AddBlockReference(20, 0, {})};
        for (TCadHostInput input : c.Inputs) {
            // Swaps the index for the real handle in clicks only; typed answers and the escape
            // pass as they are. The loop variable is a copy, so the table of cases is unchanged.
            if (input.Kind == TCadHostInput::TKind::Point)
                input.Handle = blocks.at(input.Handle.toInt());
            Host->QueueInput(input);
        }
        // Both variables get known values before the command runs, so that the checks at the end
        // can tell whether they were put back, after the escape as well.
        Host->SetVariable(QStringLiteral("CELWEIGHT"), 25);
        Host->SetVariable(QStringLiteral("OSMODE"), 33);
        // Emptied so that the counts line can only come from this run.
        Host->SetPromptMessage(QString());

        ExplodeBlockAttributesToTexts(QString());

        // A leftover answer would mean that the command ended early or skipped a question.
        EXPECT_EQ(Host->QueuedInputCount(), 0u) << "every answer was asked for";
        const QJsonObject saved = Saved();
        QStringList expectedTexts;
        for (const QString &t : c.Texts)
            expectedTexts << t;
        EXPECT_EQ(Texts(saved), expectedTexts);
        if (!c.Counts.isEmpty()) {
            EXPECT_EQ(Host->PromptMessage(), c.Counts);
        } else {
            EXPECT_FALSE(Host->PromptMessage().startsWith(QLatin1String("Przetworzone"))) << Host->PromptMessage().toStdString();
        }
        // Taken attributes are gone; the empty one always stays (the drawing holds it: a saved
        // file leaves empty attributes out).
        const QStringList first = AttributeTags(SavedEntity(saved, blocks.at(0)));
        EXPECT_TRUE(HostAttributeTags(blocks.at(0)).contains(QStringLiteral("E")));
        // Block 0 must have lost the attribute exactly when its text was made. In "picked" only
        // "y" became a text, so "A" has to be still there.
        EXPECT_EQ(first.contains(QStringLiteral("A")), !c.Texts.contains(QStringLiteral("x")));
        EXPECT_EQ(first.contains(QStringLiteral("H")), !c.Texts.contains(QStringLiteral("ukryty")));
        EXPECT_EQ(Host->Variable(QStringLiteral("CELWEIGHT")).toInt(), 25) << "saved variables come back";
        EXPECT_EQ(Host->Variable(QStringLiteral("OSMODE")).toInt(), 33);
    }
}

// A title with a double quote and a backslash stays one LISP string: the host reads the program
// and asks with the title as given.
TEST_F(CadHostTextToolsTest, ExblkTitleIsEscaped)
{
    UseColumn(THostColumn::Acad);
    AddBlockReference(0, 0, {{QStringLiteral("A"), QStringLiteral("x"), false}});
    QStringList prompts;
    // A callback takes the place of the queue because it sees each request and can record its
    // prompt. It gives the same answer to every question. The list is captured by reference and
    // must outlive the command.
    Host->SetInputSource([&prompts](const TCadHostInputRequest &aRequest) {
        prompts << aRequest.Prompt;
        return TCadHostInput::Typed(QStringLiteral("Wszystkie"));
    });
    ExplodeBlockAttributesToTexts(QStringLiteral("Bloki \"A\" \\ B"));
    ASSERT_FALSE(prompts.isEmpty()) << Trace(true).join(QLatin1Char('\n')).toStdString();
    // The first prompt is the title followed by the choice of blocks. The brackets mark the
    // default, which matches Enter leading to picking in the test above.
    EXPECT_EQ(prompts.front(), QStringLiteral("Bloki \"A\" \\ B: Wszystkie/[Zaznaczone]:"));
    // The program also has to run to its end, not just ask: the attribute has become a text.
    EXPECT_EQ(Texts(Saved()), QStringList{QStringLiteral("x")});
}
