// The DXF writer: file structure, handles and the handle seed, code pages, extended data, every
// entity kind, the complex-entity modes, failures and the writer thread.
#include "CadModelDxfWriter.h"
#include "CadModelImplCurves.h"
#include "CadModelImplDocument.h"
#include "CadModelImplTables.h"
#include "DxfTestSupport.h"
#include "EntityTestSupport.h"
#include "KeyValueString.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace dxftest;

namespace {

using entitytest::P;

// GoogleTest builds a new fixture for each test, so each one writes into its own temporary folder,
// which QTemporaryDir removes afterwards. The tests write a model to a file, read it back and
// check groups, which are pairs of a code and a value. Where a code is compared as text it
// includes the padding used in the file, for example "  5" and " 62" but plain "8" and "420";
// CodeInt gives the number without it.
class DxfWriter : public ::testing::Test
{
protected:
    // The folder must outlive the writers and the reads of a test. As a fixture member it does,
    // because it goes only when the whole fixture is destroyed.
    QTemporaryDir Dir;
    QString Path(const char *aName = "out.dxf") const { return Dir.filePath(QString::fromLatin1(aName)); }

    /// Writes with the writer and returns the groups of the file.
    std::vector<TGroup> Write(TCadModelDxfWriter &aWriter, const char *aName = "out.dxf")
    {
        // EXPECT rather than ASSERT, because the fatal form needs a function returning void. After
        // a failed write the test goes on, and the checks on the groups then run on whatever the
        // path holds.
        EXPECT_TRUE(aWriter.WriteFile(Path(aName)));
        return Groups(ReadAll(Path(aName)));
    }
    /// Entities of an entity set without document.
    static std::shared_ptr<CmEntities> FreeEntities() { return std::make_shared<CmEntities>(); }
};

// Turns the text of a handle into a number, so that handles can be ordered and counted. Padding
// around the digits is accepted. Text that is not hexadecimal records a failure and gives 0.
qint64 HexOf(const QByteArray &aHandle)
{
    bool ok = false;
    const qint64 v = aHandle.trimmed().toLongLong(&ok, 16);
    EXPECT_TRUE(ok) << aHandle.toStdString();
    return v;
}

} // namespace

// Traces the numbering of a set without a document. The placeholder takes 0x64, which is 100, and
// the entities follow: the point 0x65, the block reference 0x66, then its two written attributes
// 0x67 and 0x68. The new handles are also stored in the model, and the later writers in this test
// rely on that.
TEST_F(DxfWriter, EntitySetHandlesStartAfterThePlotStylePlaceholder)
{
    auto ents = FreeEntities();
    auto a = ents->AddPoint(P(1, 2));
    // An old handle of the entity's own, so that the write has something to replace and to record
    // in OldHandlesList.
    a->Set_Handle(QStringLiteral("ABC"));
    auto ref = ents->InsertBlock(P(0, 0), QStringLiteral("BLK"), 1, 1, 1, 0);
    ref->GetAttributes()->AddText(QStringLiteral("1"), P(0, 0), 1);
    ref->GetAttributes()->AddText(QString(), P(0, 0), 1); // empty: not written, no handle
    ref->GetAttributes()->AddText(QStringLiteral("3"), P(0, 0), 1);
    TCadModelDxfWriter w(ents);
    const auto groups = Write(w);
    EXPECT_EQ(Value(Objects(groups, "ACDBPLACEHOLDER").at(0), "  5"), "64");
    EXPECT_EQ(a->Get_Handle(), QStringLiteral("65"));
    EXPECT_EQ(ref->Get_Handle(), QStringLiteral("66"));
    // 104 is 0x68, the handle of the last written attribute. The attribute with the empty text
    // does not move the count.
    EXPECT_EQ(w.LastEntityHandle, 100 + 2 + 2); // after the placeholder: 2 entities, 2 written attributes
    EXPECT_EQ(w.OldHandlesList.value(QStringLiteral("ABC")), QStringLiteral("65"));
    // Only the point had a handle before the write. The reference and its attributes had none, so
    // there is no old value to map for them.
    EXPECT_EQ(w.OldHandlesList.size(), 1);

    // The attributes the CAD program creates pair one to one with 67 and 68.
    const auto attribs = Objects(groups, "ATTRIB");
    ASSERT_EQ(attribs.size(), 2u);
    EXPECT_EQ(Value(attribs[0], "  5"), "67");
    EXPECT_EQ(Value(attribs[1], "  5"), "68");
    // Item(1) is the attribute with the empty text. It stays without a handle, so the caller can
    // tell it apart from the two that were written.
    EXPECT_TRUE(ref->GetAttributes()->Item(1)->Get_Handle().isEmpty());

    // With a start handle and no renumbering the entities keep their handles.
    TCadModelDxfWriter keep(ents);
    // 4096 is 0x1000, and the placeholder takes exactly this number. The point still has 65 from
    // the first write, far below the new start, which shows that the start handle does not touch
    // entities that keep theirs.
    keep.SetStartHandle(4096);
    keep.AssignNewHandlesNeeded = false;
    const auto kept = Write(keep, "keep.dxf");
    EXPECT_EQ(Value(Objects(kept, "ACDBPLACEHOLDER").at(0), "  5"), "1000");
    EXPECT_EQ(Value(Objects(kept, "POINT").at(0), "  5"), "65");

    // An entity without a handle of its own gets the next of the file's, never an empty group 5.
    auto bare = ents->AddCircle(P(5, 5), 1);
    // Clears the handle to get the one case in which the writer must supply a number although
    // renumbering is off.
    bare->Set_Handle(QString());
    TCadModelDxfWriter fill(ents);
    fill.SetStartHandle(4096);
    fill.AssignNewHandlesNeeded = false;
    const auto filled = Write(fill, "fill.dxf");
    // The last circle is the entity's (the blocks section comes first).
    const QByteArray bareHandle = Value(Objects(filled, "CIRCLE").back(), "  5");
    // The placeholder already holds 0x1000, so a newly given handle must lie above it. Its exact
    // value depends on how many other objects took one before.
    EXPECT_GT(HexOf(bareHandle), 0x1000);
    EXPECT_EQ(bare->Get_Handle().toUtf8(), bareHandle);
    EXPECT_EQ(Value(Objects(filled, "POINT").at(0), "  5"), "65");
}

// The seed must be higher than each handle in the file, yet it stands in the header, ahead of the
// objects that use them up. The test reads it as raw bytes to check the width of its field too,
// then compares it with the highest handle found.
TEST_F(DxfWriter, HandleSeedIsPatchedAfterTheLastHandle)
{
    auto ents = FreeEntities();
    ents->Add3DPoly({P(0, 0, 1), P(1, 0, 2), P(1, 1, 3)}); // VERTEX and SEQEND handles at write time
    ents->AddCircle(P(0, 0), 1);
    TCadModelDxfWriter w(ents);
    // The comma operator writes first and then yields the bytes read back. The result of the write
    // is dropped here; a missing file shows up as a failed search for $HANDSEED below.
    const QByteArray bytes = (w.WriteFile(Path()), ReadAll(Path()));
    const int at = bytes.indexOf("$HANDSEED\r\n");
    ASSERT_GT(at, 0);
    // "$HANDSEED" has 9 characters and its line end 2, hence the offset 11. The next 13 bytes hold
    // the line with group code 5 and the seed itself, without the line end after it. A fixed width
    // lets the seed be filled in without moving the bytes behind it.
    const QByteArray patch = bytes.mid(at + 11, 13);
    ASSERT_EQ(patch.size(), 13);
    // Splitting at the line feed leaves the code line in parts[0], with its carriage return, and
    // the bare seed in parts[1]. The seed is compared below without trimming, so it has to fill
    // its part exactly.
    const QList<QByteArray> parts = patch.split('\n');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].trimmed(), "5");
    EXPECT_TRUE(parts[0].startsWith(' '));
    EXPECT_EQ(bytes.mid(at + 11 + 13, 2), "\r\n");

    qint64 maxHandle = 0;
    for (const TGroup &g : Groups(bytes)) {
        // The seed is a group 5 as well and has to be left out, or the maximum would be the seed
        // itself. The handles of VERTEX and SEQEND, given while the polyline is written, do count.
        if (g.CodeInt() == 5 && g.Value != parts[1] && !g.Value.isEmpty())
            maxHandle = std::max(maxHandle, HexOf(g.Value));
    }
    EXPECT_EQ(HexOf(parts[1]), maxHandle + 1);
    // The seed takes a number of its own. If the highest handle is 0x80, the file says 0x81 and
    // the writer goes on from 0x82.
    EXPECT_EQ(w.StartHandle(), maxHandle + 2);
}

TEST_F(DxfWriter, EveryValueInTheDeclaredCodePage)
{
    // Names, header values and texts alike: what code page 1250 holds as its bytes.
    auto doc = CmDocument::Create();
    // The point below names no layer and is expected on this one. The layer is never added to the
    // table by hand either, but the file must still hold a record for it.
    doc->SetActiveLayer(QStringLiteral("ŁĄKI"));
    doc->Get_ModelSpace()->AddPoint(P(0, 0));
    doc->Get_ModelSpace()->AddText(QStringLiteral("Żółw"), P(1, 1), 1.0);
    TCadModelDxfWriter w(std::static_pointer_cast<ICadModelDocument>(doc));
    const QByteArray bytes = (w.WriteFile(Path()), ReadAll(Path()));
    // In code page 1250 Ł is A3 and Ą is A5, one byte each. The escape \xA5 ends before K because
    // K is no hexadecimal digit; a following letter from A to F would be swallowed by it.
    EXPECT_TRUE(bytes.contains("$CLAYER\r\n8\r\n\xA3\xA5KI\r\n"));
    EXPECT_TRUE(bytes.contains("$DWGCODEPAGE\r\n  3\r\nansi_1250\r\n"));
    EXPECT_TRUE(bytes.startsWith("  0\r\nSECTION\r\n  2\r\nHEADER\r\n9\r\n$ACADVER\r\n  1\r\nAC1015\r\n"));
    EXPECT_TRUE(bytes.endsWith("  0\r\nEOF\r\n"));
    // \U+ starts the DXF escape for a character given by its Unicode number. The letters used here
    // all exist in code page 1250, so none may be written that way.
    EXPECT_FALSE(bytes.contains("\\U+"));
    const auto groups = Groups(bytes);
    const auto layers = Objects(groups, "LAYER");
    // Layer "0" and the active layer. The count is fatal because layers[1] is read next.
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(Value(layers[1], "2"), "\xA3\xA5KI");
    EXPECT_EQ(Value(Objects(groups, "POINT").at(0), "8"), "\xA3\xA5KI");
    EXPECT_EQ(Value(Objects(groups, "TEXT").at(0), "1"), "\xAF\xF3\xB3w");
}

// Each case fills a model space and names the corners expected in $EXTMIN and $EXTMAX. The values
// are compared as text, so the number of decimals counts too: an empty drawing gets the fixed box
// from 0 to 100 with three decimals, measured extents get eight.
TEST_F(DxfWriter, HeaderExtentsAreTheDrawings)
{
    struct Case
    {
        const char *Name;
        std::function<void(ICadModelEntities &)> Fill;
        QByteArray Min[3], Max[3];
    };
    const Case cases[] = {
        {"empty", [](ICadModelEntities &) {}, {"0.000", "0.000", "0.000"}, {"100.000", "100.000", "100.000"}},
        {"lines and a circle in the 1992 system",
         [](ICadModelEntities &ms) {
             // The maximum mixes both objects. X comes from the circle, 500200 + 10 = 500210,
             // while Y comes from the second vertex, 250040, as the circle reaches only 250020.
             // The Z range, 99 to 101.5, is that of the vertices.
             ms.Add3DPoly({P(500000.25, 250000, 101.5), P(500100, 250040, 99)});
             ms.AddCircle(P(500200, 250010, 100), 10);
         },
         {"500000.25000000", "250000.00000000", "99.00000000"},
         {"500210.00000000", "250040.00000000", "101.50000000"}},
        {"a block reference reaches over its insertion point",
         [](ICadModelEntities &ms) {
             // The block holds a line from (-1, -2) to (3, 4). Scaled by 2 and inserted at (10,
             // 20), X runs from 10 - 2 = 8 to 10 + 6 = 16 and Y from 20 - 4 = 16 to 20 + 8 = 28.
             // The insertion point alone would give one point instead of this box.
             auto doc = ms.Get_Document();
             std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("B")))
                 ->Add3DPoly({P(-1, -2), P(3, 4)});
             ms.InsertBlock(P(10, 20), QStringLiteral("B"), 2, 2, 2, 0);
         },
         {"8.00000000", "16.00000000", "0.00000000"},
         {"16.00000000", "28.00000000", "0.00000000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto doc = CmDocument::Create();
        c.Fill(*doc->Get_ModelSpace());
        TCadModelDxfWriter w(std::static_pointer_cast<ICadModelDocument>(doc));
        const auto groups = Write(w);
        QByteArray min[3], max[3];
        // The bound leaves room for the three coordinates that follow the variable's name.
        for (size_t i = 0; i + 3 < groups.size(); ++i) {
            QByteArray *target = groups[i].Value == "$EXTMIN" ? min : (groups[i].Value == "$EXTMAX" ? max : nullptr);
            if (!target)
                continue;
            for (int k = 0; k < 3; ++k) {
                // The coordinates must follow in the order X, Y, Z, with the codes 10, 20 and 30
                // for k = 0, 1, 2.
                EXPECT_EQ(groups[i + 1 + k].CodeInt(), 10 * (k + 1));
                target[k] = groups[i + 1 + k].Value;
            }
        }
        // The arrays stay empty if the header lacks a variable, so a missing one fails here as
        // well.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(min[k], c.Min[k]) << k;
            EXPECT_EQ(max[k], c.Max[k]) << k;
        }
    }
}

// Forbidden characters become underscores, and names that would then coincide get a number. The
// test follows one such name through each place that uses it: layer records, entities in a block
// and in the drawing, and $CLAYER. A break in any of them would leave a reference to a layer the
// file does not define.
TEST_F(DxfWriter, NamesHoldNoCharacterDxfForbidsAndStayApart)
{
    // A GML type whose name starts with a digit keeps its prefix ("app:0abc"); a name that
    // DXF takes is never the one that yields.
    auto doc = CmDocument::Create();
    auto layers = doc->Get_Layers();
    // The first name would become "app_0abc", which the third already has. The third needs no
    // change and keeps it although it comes later in the table; the first becomes "app_0abc_2". In
    // the second name each forbidden character gives one underscore, and the tab in the last one
    // counts as forbidden too.
    for (const char *name : {"app:0abc", "a<b>c/d\\e\"f:g;h?i*j|k=l`m", "app_0abc", "tab\there"})
        layers->Add(QString::fromUtf8(name));
    auto ms = doc->Get_ModelSpace();
    ms->AddPoint(P(0, 0))->Set_LayerName(QStringLiteral("app:0abc"));
    ms->AddPoint(P(1, 0))->Set_LayerName(QStringLiteral("app_0abc"));
    // This name also reduces to "app_0abc". With the plain form and "_2" taken it gets "_3", so
    // the point does not slip onto a layer of another name.
    ms->AddPoint(P(2, 0))->Set_LayerName(QStringLiteral("app?0abc")); // no layer record: still apart
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("sym:1")));
    // Content of a block goes through the same mapping as the drawing, so it must give
    // "app_0abc_2" as the first point of the model space does.
    block->AddPoint(P(0, 0))->Set_LayerName(QStringLiteral("app:0abc"));
    ms->InsertBlock(P(5, 5), QStringLiteral("sym:1"), 1, 1, 1, 0);
    doc->SetActiveLayer(QStringLiteral("app:0abc"));
    TCadModelDxfWriter w(std::static_pointer_cast<ICadModelDocument>(doc));
    // The font name becomes the name of a STYLE record and falls under the same rule, as checked
    // below.
    w.DxfWriterFontName = QStringLiteral("Arial:Narrow");
    const auto groups = Write(w);

    QByteArrayList names;
    for (const auto &layer : Objects(groups, "LAYER"))
        names << Value(layer, "2");
    // The order is that of the layer table with "0" in front. The names are changed in place and
    // not sorted.
    EXPECT_EQ(names.join('|'), "0|app_0abc_2|a_b_c_d_e_f_g_h_i_j_k_l_m|app_0abc|tab_here");
    const auto points = Objects(groups, "POINT");
    ASSERT_EQ(points.size(), 4u); // the block's point first
    EXPECT_EQ(Value(points[0], "8"), "app_0abc_2");
    EXPECT_EQ(Value(points[1], "8"), "app_0abc_2");
    EXPECT_EQ(Value(points[2], "8"), "app_0abc");
    EXPECT_EQ(Value(points[3], "8"), "app_0abc_3");
    EXPECT_EQ(Value(Objects(groups, "INSERT").at(0), "  2"), "sym_1");
    // The record, the BLOCK and the INSERT must agree on "sym_1", or the reference would point to
    // a block the file does not hold. The user's block comes last among the records.
    EXPECT_EQ(Value(Objects(groups, "BLOCK_RECORD").back(), "  2"), "sym_1");
    QByteArrayList blockNames;
    for (const auto &b : Objects(groups, "BLOCK"))
        blockNames << Value(b, "  2");
    EXPECT_TRUE(blockNames.contains("sym_1"));
    EXPECT_EQ(Value(Objects(groups, "STYLE").at(0), "  2"), "Arial_Narrow");
    for (size_t i = 0; i + 1 < groups.size(); ++i) {
        if (groups[i].Value == "$CLAYER") {
            EXPECT_EQ(groups[i + 1].Value, "app_0abc_2");
        }
    }
    // The model keeps its names.
    EXPECT_TRUE(doc->Get_Layers()->GetByName(QStringLiteral("app:0abc")));

    // A name in another case is the same name, not a second one kept apart.
    auto doc2 = CmDocument::Create();
    doc2->Get_Layers()->Add(QStringLiteral("Drogi"));
    auto line = doc2->Get_ModelSpace()->Add3DPoly({P(0, 0), P(1, 0)});
    // The entity differs from the layer only in case. The record's spelling wins: the group says
    // "Drogi", and no "DROGI_2" appears.
    line->Set_LayerName(QStringLiteral("DROGI"));
    line->Set_Linetype(QStringLiteral("Continuous"));
    TCadModelDxfWriter w2(std::static_pointer_cast<ICadModelDocument>(doc2));
    const auto groups2 = Write(w2, "case.dxf");
    const auto written = Objects(groups2, "POLYLINE");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(Value(written[0], "8"), "Drogi");
    // Upper case on both sides, as only the name matters here and not the spelling the writer
    // chooses.
    EXPECT_EQ(Value(written[0], "6").toUpper(), "CONTINUOUS");
}

// Without a document there is no linetype table to take multi-line styles from, yet the file must
// hold the style "Standard". Inside the model such styles are linetypes whose names start with "#"
// and a digit, so "#0Standard" must not come out as an ordinary LTYPE record.
TEST_F(DxfWriter, EmptyLinetypeTableStillGetsTheStandardMultiLineStyle)
{
    auto ents = FreeEntities();
    ents->AddPoint(P(0, 0));
    TCadModelDxfWriter w(ents);
    const auto groups = Write(w);
    const auto styles = Objects(groups, "MLINESTYLE");
    ASSERT_EQ(styles.size(), 1u);
    EXPECT_EQ(Value(styles[0], "  2"), "Standard");
    for (const auto &lt : Objects(groups, "LTYPE"))
        EXPECT_NE(Value(lt, "2"), "#0Standard");
}

// In this mode the first member stands for the whole complex entity: it takes its handle and its
// extended data. The other members link to that handle, and a GROUP object, itself listed in a
// dictionary, names all three. A reader can rebuild the unit from either the links or the group.
TEST_F(DxfWriter, ComplexEntityInLinkAndGroupModeMakesAGroup)
{
    auto ents = FreeEntities();
    auto complex = std::make_shared<CmComplexEntity>();
    complex->Set_XDataString(QStringLiteral("ID=7"));
    auto members = complex->Get_Members();
    members->Add3DPoly({P(0, 0), P(1, 0)});
    members->AddCircle(P(5, 5), 1);
    members->AddPoint(P(9, 9));
    ents->AddObj(complex, true);
    TCadModelDxfWriter w(ents);
    w.ComplexEntityOperation = TCadModelDxfWriter::TComplexEntityOperation::coLinkAndCreateGroup;
    const auto groups = Write(w);

    EXPECT_EQ(members->Item(0)->Get_Handle(), complex->Get_Handle());
    EXPECT_EQ(members->Item(0)->Get_XDataString(), QStringLiteral("ID=7"));
    // The link has to hold the handle given by this write, so it can be formed only once the
    // complex entity has its new handle.
    EXPECT_EQ(members->Item(2)->Get_XDataString(), QStringLiteral("LINK=") + complex->Get_Handle());
    const auto group = Objects(groups, "GROUP");
    ASSERT_EQ(group.size(), 1u);
    std::vector<QByteArray> handles;
    // Group 340 repeats once per member, so the values are collected in file order and compared
    // with the order of the members.
    for (const TGroup &g : group[0]) {
        if (g.Code == "340")
            handles.push_back(g.Value);
    }
    ASSERT_EQ(handles.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QString::fromLatin1(handles[size_t(i)]), members->Item(i)->Get_Handle());
    const auto dicts = Objects(groups, "DICTIONARY");
    bool listed = false;
    for (const auto &d : dicts) {
        // A dictionary entry is a name followed directly by the handle of its object in group 350.
        // Looking at neighbouring groups ties "*A1" to this very group and not to some other
        // entry.
        for (size_t k = 0; k + 1 < d.size(); ++k) {
            if (d[k].Value == "*A1" && d[k + 1].Code == "350") {
                listed = true;
                EXPECT_EQ(d[k + 1].Value, Value(group[0], "  5"));
            }
        }
    }
    EXPECT_TRUE(listed);

    // Plain dropping writes no group and no links.
    auto ents2 = FreeEntities();
    auto c2 = std::make_shared<CmComplexEntity>();
    c2->Get_Members()->AddPoint(P(0, 0));
    c2->Get_Members()->AddPoint(P(1, 0));
    ents2->AddObj(c2, true);
    TCadModelDxfWriter w2(ents2);
    // The members are still written, as two single points, but nothing in the file or in their
    // strings shows that they belonged together.
    w2.ComplexEntityOperation = TCadModelDxfWriter::TComplexEntityOperation::coDrop;
    const auto g2 = Write(w2, "drop.dxf");
    EXPECT_TRUE(Objects(g2, "GROUP").empty());
    EXPECT_EQ(Objects(g2, "POINT").size(), 2u);
    EXPECT_TRUE(c2->Get_Members()->Item(1)->Get_XDataString().isEmpty());
}

// A write must end in one of two states: the complete new file, or the target as it was with no
// temporary file beside it. The cases fail at the start, fail at the final rename, and replace an
// existing file.
TEST_F(DxfWriter, FailedWriteLeavesTargetAndNoTemporaryFile)
{
    auto ents = FreeEntities();
    ents->AddPoint(P(0, 0));
    // A target inside a folder that does not exist.
    TCadModelDxfWriter w(ents);
    // The writer does not create missing folders; it reports false and makes no file.
    const QString missing = Dir.filePath(QStringLiteral("nie_ma/out.dxf"));
    EXPECT_FALSE(w.WriteFile(missing));
    EXPECT_FALSE(QFileInfo::exists(missing));

    // The final rename fails (the target is a folder): false, the folder untouched, nothing left.
    const QString target = Path("folder.dxf");
    // A folder under the target's name lets the contents be written and makes only the last step
    // fail, the one where a temporary file could be left behind.
    ASSERT_TRUE(QDir().mkdir(target));
    TCadModelDxfWriter w2(ents);
    EXPECT_FALSE(w2.WriteFile(target));
    EXPECT_TRUE(QFileInfo(target).isDir());
    // QDir::Files does not count the folder itself, so 0 means that no file remains beside it.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 0);
    EXPECT_FALSE(SaveEntitiesAsDxf(ents, target));

    // An existing file is replaced whole.
    const QString existing = Path("old.dxf");
    {
        // The enclosing block closes the file before the writer replaces it. Some systems, Windows
        // among them, refuse to replace a file that is still open.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("stara zawartość");
    }
    EXPECT_TRUE(SaveEntitiesAsDxf(ents, existing));
    EXPECT_TRUE(ReadAll(existing).startsWith("  0\r\nSECTION"));
    // Exactly one file, so the temporary one has become the target and was not merely copied.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("old.dxf")});
}

// Space blocks are written as empty BLOCK and ENDBLK pairs, while a user's block keeps its
// contents. The point in "*Paper_Space0" must therefore be missing from the file, and the circle
// in "ZNAK" must be there once, under the handle stored in the model.
TEST_F(DxfWriter, StandardBlocksGetNoContents)
{
    auto doc = CmDocument::Create();
    auto paper = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("*Paper_Space0")));
    paper->AddPoint(P(1, 1));
    auto user = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("ZNAK")));
    user->AddCircle(P(0, 0), 2);
    TCadModelDxfWriter w(std::static_pointer_cast<ICadModelDocument>(doc));
    const auto groups = Write(w);
    EXPECT_EQ(Objects(groups, "BLOCK").size(), 4u); // *Model_Space, *Paper_Space, *Paper_Space0, ZNAK
    EXPECT_EQ(Objects(groups, "ENDBLK").size(), 4u);
    EXPECT_TRUE(Objects(groups, "POINT").empty());
    ASSERT_EQ(Objects(groups, "CIRCLE").size(), 1u);
    EXPECT_EQ(user->Item(0)->Get_Handle(), QString::fromLatin1(Value(Objects(groups, "CIRCLE")[0], "  5")));
    // The check accepts the model space name in capitals but wants the whole name: a digit after
    // it makes it another block, and a paper space name is refused.
    EXPECT_TRUE(TCadModelDxfWriter::IsStandardModelBlockName(QStringLiteral("*MODEL_SPACE")));
    EXPECT_FALSE(TCadModelDxfWriter::IsStandardModelBlockName(QStringLiteral("*Model_Space1")));
    EXPECT_FALSE(TCadModelDxfWriter::IsStandardModelBlockName(QStringLiteral("*paper_space")));
    // A multi-line style needs a known digit after "#" and a name behind it. "#2X" passes, "#3X"
    // has another digit, and "#0" has no name left once the prefix is taken away.
    EXPECT_TRUE(TCadModelDxfWriter::IsMultiLineStyleName(QStringLiteral("#2X")));
    EXPECT_FALSE(TCadModelDxfWriter::IsMultiLineStyleName(QStringLiteral("#3X")));
    EXPECT_FALSE(TCadModelDxfWriter::IsMultiLineStyleName(QStringLiteral("#0")));
}

TEST_F(DxfWriter, CommonGroupsLayerColourAndTrueColour)
{
    auto ents = FreeEntities();
    auto byLayer = ents->AddCircle(P(0, 0), 1);
    // 256 means the colour of the layer, which is what DXF assumes when group 62 is missing, so
    // the group is left out.
    byLayer->Set_Color(256);
    auto red = ents->AddCircle(P(0, 0), 1);
    red->Set_Color(1);
    red->Set_LayerName(QStringLiteral("Rzeki"));
    red->Set_LinetypeScale(2.5);
    auto rgb = ents->AddCircle(P(0, 0), 1);
    // The model keeps red in the lowest byte, so 255 is pure red. Group 420 keeps it in the
    // highest of three bytes: 255 * 65536 = 16711680. Without the swap the circle would turn blue.
    rgb->Set_DisplayColor(255); // red in the model's byte order
    TCadModelDxfWriter w(ents);
    const auto circles = Objects(Write(w), "CIRCLE");
    ASSERT_EQ(circles.size(), 3u);
    EXPECT_EQ(Value(circles[0], "8"), "0");
    EXPECT_FALSE(Has(circles[0], " 62"));
    EXPECT_EQ(Value(circles[1], " 62"), "  1");
    EXPECT_EQ(Value(circles[1], "48"), "2.500");
    EXPECT_EQ(Value(circles[2], "420"), "16711680");
    EXPECT_EQ(Value(circles[0], " 40"), "1.00000");
}

// The sign of group 62 in a layer record tells whether the layer is on, so the colour has to be a
// number other than 0. Colours 0 and 256 refer to a block or a layer and mean nothing for a layer
// itself; both become 7, or -7 when the layer is off.
TEST_F(DxfWriter, LayerColoursAreIndexesOfThePaletteWithTheOffStateInTheirSign)
{
    auto doc = CmDocument::Create();
    const struct
    {
        const char *Name;
        int Colour;
        bool On;
        const char *Written;
    } cases[] = {
        {"Drogi", 5, true, "5"},    {"Rzeki", 5, false, "-5"},      {"Budynki", 0, true, "7"},
        {"Sady", 0, false, "-7"}, {"Ogrodzenia", 256, true, "7"},
    };
    for (const auto &c : cases) {
        const auto layer = std::dynamic_pointer_cast<ICadModelLayer>(
            doc->Get_Layers()->GetOrCreate(QString::fromLatin1(c.Name)));
        ASSERT_TRUE(layer);
        layer->Set_Color(qint16(c.Colour));
        layer->Set_LayerOn(c.On);
    }
    TCadModelDxfWriter w(std::static_pointer_cast<ICadModelDocument>(doc));
    const auto layers = Objects(Write(w), "LAYER");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Looked up by name, because the table also holds layer "0", which is not among the cases.
        const auto found = std::find_if(layers.begin(), layers.end(),
                                        [&](const auto &l) { return Value(l, "2").trimmed() == c.Name; });
        // Fatal, as the iterator is dereferenced in the next check.
        ASSERT_NE(found, layers.end());
        EXPECT_EQ(Value(*found, " 62").trimmed(), QByteArray(c.Written));
    }
}

// A DXF ARC runs counter-clockwise in its own plane, so a clockwise arc can be written only by
// turning the plane over. The ellipse also has a negative sweep but is handled differently: it
// keeps its world position and an upward extrusion.
TEST_F(DxfWriter, ArcsAndEllipses)
{
    auto ents = FreeEntities();
    auto cw = ents->AddArc(P(3, 4), 1, 0, 0);
    // A clockwise quarter from 0 to -90 degrees. With the extrusion pointing down X is mirrored,
    // so the centre 3 becomes -3 and an angle a becomes 180 - a: the start is 180 and the end 180
    // + 90 = 270.
    cw->Set_SweepAngle(-std::numbers::pi / 2);
    auto ccw = ents->AddArc(P(3, 4), 1, 0, 0);
    ccw->Set_StartAngle(std::numbers::pi / 2);
    // Half a turn counter-clockwise from 90 to 270 degrees. It needs no mirroring, so the centre
    // stays at 3 and group 230 is left out.
    ccw->Set_SweepAngle(std::numbers::pi);
    // A counter-clockwise elliptic arc (extrusion sign +1) from 0 to pi/2: negative sweep.
    auto ell = ents->AddEllipse(P(10, 20), P(4, 2, 0), P(0.5, 0.5 + std::numbers::pi / 2, 1), 0, 0);
    // Makes sure the case is the intended one. If the sweep were positive, the checks below would
    // say nothing about how a negative one is written.
    ASSERT_LT(ell->Get_SweepAngle(), 0.0);
    TCadModelDxfWriter w(ents);
    const auto groups = Write(w);
    const auto arcs = Objects(groups, "ARC");
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(Value(arcs[0], " 10"), "-3.00000000");
    EXPECT_EQ(Value(arcs[0], "230"), "-1.0");
    EXPECT_EQ(Value(arcs[0], " 50"), "180.00000");
    EXPECT_EQ(Value(arcs[0], " 51"), "270.00000");
    EXPECT_EQ(Value(arcs[1], " 10"), "3.00000000");
    EXPECT_FALSE(Has(arcs[1], "230"));
    EXPECT_EQ(Value(arcs[1], " 50"), "90.00000");
    EXPECT_EQ(Value(arcs[1], " 51"), "270.00000");

    // The ellipse stays where it is: world centre and axis, seen from above, from the start
    // point counter-clockwise to the model's end point.
    const auto e = Objects(groups, "ELLIPSE").at(0);
    EXPECT_EQ(Value(e, " 10"), "10.00000000");
    EXPECT_EQ(Value(e, " 20"), "20.00000000");
    EXPECT_EQ(Value(e, " 11"), "0.00000000"); // rotation 0: major axis along +Y
    EXPECT_EQ(Value(e, " 21"), "4.00000000");
    EXPECT_EQ(Value(e, "230"), "1.0");
    // Two different quantities that happen to be equal here: group 40 is the ratio of the axes, 2
    // / 4, and group 41 the start parameter 0.5.
    EXPECT_EQ(Value(e, " 40"), "0.50000000");
    EXPECT_EQ(Value(e, " 41"), "0.50000000");
    EXPECT_NEAR(Value(e, " 42").toDouble(), 0.5 + std::numbers::pi / 2, 1e-8);
}

// One set with six shapes is written twice, with and without automatic conversion. The polyline
// type picks the DXF entity: 4 gives a SOLID, 5 a HATCH and 6 a 3DFACE. For the others the heights
// and the conversion flag decide between POLYLINE and LWPOLYLINE.
TEST_F(DxfWriter, PolylineKinds)
{
    auto ents = FreeEntities();
    auto varying = ents->Add3DPoly({P(0, 0, 1), P(1, 0, 2)});
    auto flat = ents->Add3DPoly({P(0, 0, 12.5), P(1, 0, 12.5)});
    // Becomes an LWPOLYLINE, which has a single elevation for all its vertices. The heights differ
    // on purpose: the first one, 3, is expected in group 38.
    auto bulged = ents->AddPolyline({P(0, 0, 3), P(1, 0, 4), P(2, 0, 5)});
    bulged->SetBulge(0, 0.5);
    auto solid = ents->Add3DPoly({P(0, 0), P(1, 0), P(1, 1), P(0, 1)});
    solid->Set_PolyType(4);
    auto hatch = ents->Add3DPoly({P(0, 0), P(1, 0), P(1, 1)});
    hatch->Set_PolyType(5);
    auto face = ents->Add3DPoly({P(0, 0, 1), P(1, 0, 2), P(1, 1, 3)});
    face->Set_PolyType(6);

    TCadModelDxfWriter plain(ents);
    const auto g1 = Write(plain, "plain.dxf");
    EXPECT_EQ(Objects(g1, "POLYLINE").size(), 2u); // varying and flat
    EXPECT_EQ(Objects(g1, "VERTEX").size(), 4u);
    const auto lw = Objects(g1, "LWPOLYLINE");
    ASSERT_EQ(lw.size(), 1u);
    EXPECT_EQ(Value(lw[0], " 38"), "3.00000000");
    EXPECT_EQ(Value(lw[0], " 90"), "  3");
    int bulges = 0;
    for (const TGroup &g : lw[0])
        bulges += g.Code == " 42";
    // Only the first vertex has a bulge, but group 42 is written for each of the three, so values
    // and vertices stay in step.
    EXPECT_EQ(bulges, 3);
    // A SOLID takes its corners crosswise, so the third place holds vertex 3, (0, 1), whose X is
    // 0. In drawing order it would be vertex 2 with X = 1, and the fill would come out as a bow
    // tie.
    EXPECT_EQ(Value(Objects(g1, "SOLID").at(0), " 12"), "0.00000000"); // vertex 3 third
    EXPECT_EQ(Value(Objects(g1, "HATCH").at(0), " 93"), "3");
    // A face has four corners. For a triangle the first vertex, at height 1, fills the last place.
    EXPECT_EQ(Value(Objects(g1, "3DFACE").at(0), " 33"), "1.00000000"); // vertex 0 again

    TCadModelDxfWriter autoConvert(ents);
    autoConvert.DxfWriterAutoConvertPolyline = true;
    const auto g2 = Write(autoConvert, "auto.dxf");
    // Only the polyline with heights 1 and 2 stays a POLYLINE. The flat one loses nothing as an
    // LWPOLYLINE and comes first, with its common height 12.5 in group 38.
    EXPECT_EQ(Objects(g2, "POLYLINE").size(), 1u);
    const auto lw2 = Objects(g2, "LWPOLYLINE");
    ASSERT_EQ(lw2.size(), 2u);
    EXPECT_EQ(Value(lw2[0], " 38"), "12.50000000");
}

TEST_F(DxfWriter, HolesOfAnOutlineAreWrittenBesideItAndLinked)
{
    // A parcel with a hole, drawn as outlines, and a four-corner filled shape with a hole: no
    // ring may be lost, and a SOLID cannot hold one.
    auto ents = FreeEntities();
    auto parcel = ents->Add3DPoly({P(0, 0), P(10, 0), P(10, 10), P(0, 10)});
    parcel->Set_Closed(true);
    parcel->Set_XDataString(QStringLiteral("NR=12/3"));
    parcel->Set_LayerName(QStringLiteral("dzialki"));
    auto hole = entitytest::Polyline({P(2, 2), P(4, 2), P(4, 4)}, true);
    parcel->Interiors()->AddObj(hole, true);
    auto filled = ents->Add3DPoly({P(20, 0), P(30, 0), P(30, 10), P(20, 10)});
    // Type 4 without holes gives a SOLID, as in PolylineKinds. The hole added next forces a HATCH,
    // which can hold several boundary paths.
    filled->Set_PolyType(4);
    filled->Interiors()->AddObj(entitytest::Polyline({P(22, 2), P(24, 2), P(24, 4)}, true), true);

    for (const bool renumber : {true, false}) {
        SCOPED_TRACE(renumber ? "renumbered" : "handles kept");
        // Each pass changes the model: handles are replaced and the hole receives a link.
        // Resetting all three values lets the second pass start from the same state, so a link
        // found there cannot be left over from the first.
        parcel->Set_Handle(QStringLiteral("A1"));
        hole->Set_Handle(QString());
        hole->Set_XDataString(QString());
        TCadModelDxfWriter w(ents);
        w.AssignNewHandlesNeeded = renumber;
        // Turns the flat outline and its hole into LWPOLYLINE entities, the kind that is counted
        // below.
        w.DxfWriterAutoConvertPolyline = true;
        const auto groups = Write(w, renumber ? "renumbered.dxf" : "kept.dxf");

        const auto outlines = Objects(groups, "LWPOLYLINE");
        ASSERT_EQ(outlines.size(), 2u) << "the outline and its hole";
        EXPECT_EQ(Value(outlines[0], "8"), "dzialki");
        EXPECT_EQ(Value(outlines[1], "8"), "dzialki") << "the hole lies on its outline's layer";
        EXPECT_EQ(Value(outlines[1], " 70"), "     1");
        const QByteArray outlineHandle = Value(outlines[0], "  5").trimmed();
        EXPECT_NE(Value(outlines[1], "  5").trimmed(), outlineHandle);
        // The hole had no string and no handle. The link must name the handle the outline has in
        // this file, whether that is a new one or the kept "A1".
        EXPECT_EQ(hole->Get_XDataString(), QStringLiteral("LINK=") + QString::fromLatin1(outlineHandle));
        QByteArray holeData;
        // The groups are joined into one text because the key LINK and the handle may stand in
        // separate groups.
        for (const TGroup &g : outlines[1])
            holeData += g.Code.trimmed() + '=' + g.Value.trimmed() + ' ';
        EXPECT_TRUE(holeData.contains("LINK") && holeData.contains(outlineHandle))
            << "the hole names its outline in its extended data: " << holeData.toStdString();

        EXPECT_TRUE(Objects(groups, "SOLID").empty());
        const auto hatches = Objects(groups, "HATCH");
        ASSERT_EQ(hatches.size(), 1u);
        EXPECT_EQ(Value(hatches[0], " 91").trimmed(), "2") << "outline and hole as two boundary paths";
    }
}

// Covers four fates of extended data: a string too long for an entity is left out whole, a long
// one that fits is split, a link follows the renumbering, and a value that only looks like a link
// is written as text.
TEST_F(DxfWriter, ExtendedDataLimitRemappingAndHandleChecks)
{
    auto ents = FreeEntities();
    auto big = ents->AddPoint(P(0, 0));
    // DXF allows about 16 kB of extended data per entity, so 20000 characters cannot fit. The
    // point itself is still written, and the entity is reported in TooLongXDataEntities.
    big->Set_XDataString(QStringLiteral("A=") + QString(20000, QLatin1Char('x')));
    auto fits = ents->AddPoint(P(0, 0));
    fits->Set_XDataString(QStringLiteral("A=") + QString(11000, QLatin1Char('y')));
    auto target = ents->AddPoint(P(0, 0));
    target->Set_Handle(QStringLiteral("2F"));
    auto linking = ents->AddPoint(P(0, 0));
    // Of the three items only LINK names an existing handle, the "2F" given to the point above. It
    // must follow that point to its new handle, while the other two pass through unchanged.
    linking->Set_XDataString(QStringLiteral("LINK=2F;obiekt=ZZ;Opis=Łąka"));
    TCadModelDxfWriter w(ents);
    const auto points = Objects(Write(w), "POINT");
    ASSERT_EQ(points.size(), 4u);

    EXPECT_FALSE(Has(points[0], "1001"));
    ASSERT_EQ(w.TooLongXDataEntities->Get_Count(), 1);
    EXPECT_EQ(w.TooLongXDataEntities->Item(0), big);
    EXPECT_EQ(big->Get_Owner(), ents); // listed without a change of owner

    int strings = 0;
    for (const TGroup &g : points[1]) {
        if (g.Code == "1000") {
            ++strings;
            EXPECT_LE(g.Value.size(), 240);
        }
    }
    // 11000 characters in pieces of at most 240 need at least 46 strings, since 45 * 240 = 10800.
    // Fewer would mean that text was lost.
    EXPECT_GE(strings, 46);
    EXPECT_EQ(Value(points[1], "1001"), "ARVEX");

    const QString newHandle = target->Get_Handle();
    EXPECT_EQ(QString::fromLatin1(Value(points[3], "1005")), newHandle);
    // The link is changed in the model too, so that the string still fits the handles the write
    // has stored there.
    EXPECT_TRUE(linking->Get_XDataString().startsWith(QStringLiteral("LINK=") + newHandle));
    EXPECT_TRUE(linking->Get_XDataString().contains(QStringLiteral("Łąka")));
    // "ZZ" is no hexadecimal handle: written as text; the Polish letters raw in code page 1250.
    const QByteArray flat = Flat(points[3]);
    EXPECT_TRUE(flat.contains("1000|ZZ")) << flat.toStdString();
    EXPECT_TRUE(flat.contains("\xA3\xB9ka")) << flat.toStdString();
}

// The same reference is written in two ways. Normally its texts become ATTRIB entities closed by a
// SEQEND; in MicroStation mode they become independent TEXT entities that name the reference in
// their extended data.
TEST_F(DxfWriter, BlockAttributesAsAttribsOrSeparateTexts)
{
    // Builds a new set for each writer, because a write changes handles and strings in the model
    // and would spoil the starting point of the second.
    auto build = [](const std::shared_ptr<CmEntities> &ents) {
        auto ref = ents->InsertBlock(P(1, 2), QStringLiteral("STUDNIA"), 1, 1, 1, 0);
        ref->Set_XDataString(QStringLiteral("NR=12;RODZAJ=kd"));
        auto a1 = ref->GetAttributes()->AddText(QStringLiteral("12"), P(1, 3), 1);
        // AT gives the attribute's tag, written to group 2. AL names the item of the reference
        // that the text repeats: NR is 12 there and "12" here.
        a1->Set_XDataString(QStringLiteral("AT=NUMER;AL=NR"));
        auto a2 = ref->GetAttributes()->AddText(QStringLiteral("kd"), P(1, 4), 1);
        a2->Set_XDataString(QStringLiteral("AT=RODZAJ;AL=RODZAJ"));
        return ref;
    };
    auto ents = FreeEntities();
    auto ref = build(ents);
    TCadModelDxfWriter w(ents);
    const auto groups = Write(w);
    const auto insert = Objects(groups, "INSERT").at(0);
    EXPECT_EQ(Value(insert, "66"), "1");
    EXPECT_EQ(Value(insert, "  2"), "STUDNIA");
    const auto attribs = Objects(groups, "ATTRIB");
    ASSERT_EQ(attribs.size(), 2u);
    EXPECT_EQ(Value(attribs[0], "2"), "NUMER");
    EXPECT_EQ(Value(attribs[1], "1"), "kd");
    ASSERT_EQ(Objects(groups, "SEQEND").size(), 1u);
    // The end of the attributes belongs to the reference.
    EXPECT_EQ(Value(Objects(groups, "SEQEND").at(0), "330"), Value(insert, "  5"));
    // Both values repeat the reference's own items: linked by the attribute handles.
    const QString a1 = ref->GetAttributes()->Item(0)->Get_Handle();
    const QString a2 = ref->GetAttributes()->Item(1)->Get_Handle();
    // The repeated value is replaced by a link that holds the attribute's handle and its text. It
    // needs the new handles, so they are read after the write.
    EXPECT_EQ(ref->Get_XDataString(), QStringLiteral("NR=$texthandle[%1,\"12\"];RODZAJ=$texthandle[%2,\"kd\"]").arg(a1, a2));

    // MicroStation: separate texts linked back to the reference.
    auto ents2 = FreeEntities();
    auto ref2 = build(ents2);
    TCadModelDxfWriter ms(ents2);
    ms.dxfMicroStationMode = true;
    const auto g2 = Write(ms, "ms.dxf");
    const auto insert2 = Objects(g2, "INSERT").at(0);
    // Group 66 announces attributes after the INSERT. With none following it must be missing, or a
    // reader would take the texts for part of the reference.
    EXPECT_FALSE(Has(insert2, "66"));
    EXPECT_TRUE(Objects(g2, "ATTRIB").empty());
    const auto texts = Objects(g2, "TEXT");
    ASSERT_EQ(texts.size(), 2u);
    // The link may stand as plain text or as a handle group; either form is accepted.
    for (const auto &t : texts)
        EXPECT_TRUE(Flat(t).contains("1000|LINK=" + ref2->Get_Handle().toLatin1()) ||
                    Flat(t).contains("1005|" + ref2->Get_Handle().toLatin1()))
            << Flat(t).toStdString();
}

// An attribute's own string goes into its ATTRIB (what its groups hold left out), a link to the
// attribute follows its new handle, and the objects of ENTITIES are listed in file order.
TEST_F(DxfWriter, AttributesCarryTheirStringsAndLinksFollowThem)
{
    auto ents = FreeEntities();
    auto boundary = ents->AddPolyline({P(0, 0), P(5, 0), P(5, 5)});
    boundary->Set_Handle(QStringLiteral("2A0"));
    // Names an attribute that comes later in the file, so its new handle has to be known by the
    // time this polyline is written.
    boundary->Set_XDataString(QStringLiteral("LINK=2A2"));
    auto ref = ents->InsertBlock(P(1, 2), QStringLiteral("STUDNIA"), 1, 1, 1, 0);
    ref->Set_Handle(QStringLiteral("2A1"));
    auto number = ref->GetAttributes()->AddText(QStringLiteral("12"), P(1, 3), 1);
    number->Set_Handle(QStringLiteral("2A2"));
    // Each item has its own way out: AT goes to group 2 and AF to group 70, so only ID=501 remains
    // for the extended data.
    number->Set_XDataString(QStringLiteral("AT=NUMER;ID=501;AF=8"));
    auto kind = ref->GetAttributes()->AddText(QStringLiteral("kd"), P(1, 4), 1);
    kind->Set_Handle(QStringLiteral("2A3"));
    // Links back to the polyline, so the remapping is checked in both directions: from an entity
    // to an attribute and from an attribute to an entity.
    kind->Set_XDataString(QStringLiteral("AT=RODZAJ;LINK=2A0"));
    auto mark = ents->AddCircle(P(9, 9), 1);
    mark->Set_Handle(QStringLiteral("2A4"));
    mark->Set_XDataString(QStringLiteral("LINK=2A3"));

    TCadModelDxfWriter w(ents);
    w.RecordWrittenObjects = true;
    const auto groups = Write(w);
    EXPECT_EQ(w.OldHandlesList.value(QStringLiteral("2A2")), number->Get_Handle());
    EXPECT_EQ(w.OldHandlesList.value(QStringLiteral("2A3")), kind->Get_Handle());
    // The polyline, the reference, its two attributes and the circle. Attributes count like
    // entities, or links to them could not be followed.
    EXPECT_EQ(w.OldHandlesList.size(), 5);
    EXPECT_EQ(QString::fromLatin1(Value(Objects(groups, "LWPOLYLINE").at(0), "1005")), number->Get_Handle());
    // The first CIRCLE stands in the block the writer makes for the reference.
    EXPECT_EQ(QString::fromLatin1(Value(Objects(groups, "CIRCLE").back(), "1005")), kind->Get_Handle());
    const auto attribs = Objects(groups, "ATTRIB");
    ASSERT_EQ(attribs.size(), 2u);
    EXPECT_EQ(Value(attribs[0], "70"), "8");
    EXPECT_EQ(Value(attribs[0], "1001"), "ARVEX");
    const QByteArray first = Flat(attribs[0]);
    EXPECT_EQ(Value(attribs[0], "2"), "NUMER");
    EXPECT_TRUE(first.contains("1000|ID=501")) << first.toStdString();
    EXPECT_FALSE(first.contains("AF=")) << first.toStdString();
    EXPECT_FALSE(first.contains("AT=")) << first.toStdString();
    EXPECT_EQ(QString::fromLatin1(Value(attribs[1], "1005")), boundary->Get_Handle());
    // The model keeps the flags; the remapped link is the model's too.
    EXPECT_TRUE(number->Get_XDataString().contains(QStringLiteral("AF=8")));
    EXPECT_EQ(KvGetValue(kind->Get_XDataString(), QStringLiteral("LINK")), boundary->Get_Handle());
    EXPECT_EQ(KvGetValue(kind->Get_XDataString(), QStringLiteral("AT")), QStringLiteral("RODZAJ"));
    // An attribute with nothing but its tag carries no extended data.
    auto lone = ents->InsertBlock(P(3, 3), QStringLiteral("STUDNIA"), 1, 1, 1, 0);
    lone->GetAttributes()->AddText(QStringLiteral("7"), P(3, 4), 1)->Set_XDataString(QStringLiteral("AT=NUMER"));
    // Writes the whole set again with the new reference at its end. Index 2 is therefore the
    // attribute with only a tag.
    TCadModelDxfWriter tagOnly(ents);
    const auto attribsAgain = Objects(Write(tagOnly, "again.dxf"), "ATTRIB");
    ASSERT_EQ(attribsAgain.size(), 3u);
    EXPECT_FALSE(Has(attribsAgain[2], "1001"));

    // LWPOLYLINE, INSERT, ATTRIB, ATTRIB, SEQEND, CIRCLE: each with the handle the file gives it.
    const std::pair<const char *, bool> expected[] = {{"LWPOLYLINE", true}, {"INSERT", true}, {"ATTRIB", false},
                                                      {"ATTRIB", false},    {"SEQEND", false}, {"CIRCLE", true}};
    ASSERT_EQ(w.WrittenObjects.size(), std::size(expected));
    const auto seqEnd = Objects(groups, "SEQEND").at(0);
    // The model's handles now come from the second write, while WrittenObjects comes from the
    // first. They agree because both writes number from the same start and the added reference is
    // last. The SEQEND has no object in the model here, so its handle is read from the first file.
    const QString written[] = {boundary->Get_Handle(), ref->Get_Handle(), number->Get_Handle(), kind->Get_Handle(),
                               QString::fromLatin1(Value(seqEnd, "  5")), mark->Get_Handle()};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(w.WrittenObjects[i].Handle, written[i].toLongLong(nullptr, 16));
        // True for what stands in the entity set itself. Attributes and the SEQEND belong to their
        // reference and are marked false.
        EXPECT_EQ(w.WrittenObjects[i].TopLevel, expected[i].second);
    }

    // Without old handles nothing is recorded, and nothing is listed unless asked.
    auto again = FreeEntities();
    auto ref2 = again->InsertBlock(P(1, 2), QStringLiteral("STUDNIA"), 1, 1, 1, 0);
    ref2->GetAttributes()->AddText(QStringLiteral("12"), P(1, 3), 1)->Set_Handle(QStringLiteral("3B0"));
    TCadModelDxfWriter plain(again);
    plain.OldHandlesNeeded = false;
    Write(plain, "plain.dxf");
    EXPECT_TRUE(plain.OldHandlesList.isEmpty());
    EXPECT_TRUE(plain.WrittenObjects.empty());
}

// A masked text needs a background, which TEXT does not have, so it is written as MTEXT. In
// MicroStation mode a prefix in a single-line TEXT carries the mask instead.
TEST_F(DxfWriter, MaskedTextsAndAlignment)
{
    auto ents = FreeEntities();
    auto masked = ents->AddText(QStringLiteral("Żółw"), P(0, 0), 2);
    masked->Set_Mask(true);
    // Alignment 10 is the middle centre, attachment point 5 of an MTEXT. Alignment 11 on the other
    // text is the middle right, which a TEXT splits into 72 = 2 for right and 73 = 2 for middle.
    masked->Set_Alignment(10);
    auto plain = ents->AddText(QStringLiteral("x"), P(0, 0), 2);
    plain->Set_Alignment(11);
    TCadModelDxfWriter w(ents);
    const auto g = Write(w);
    const auto mtext = Objects(g, "MTEXT").at(0);
    EXPECT_EQ(Value(mtext, " 71"), "     5");
    EXPECT_EQ(Value(mtext, "1"), "\xAF\xF3\xB3w");
    EXPECT_EQ(Value(mtext, "421"), " 13158600");
    const auto text = Objects(g, "TEXT").at(0);
    EXPECT_EQ(Value(text, " 72"), "     2");
    EXPECT_EQ(Value(text, " 73"), "     2");

    TCadModelDxfWriter ms(ents);
    ms.dxfMicroStationMode = true;
    const auto g2 = Write(ms, "ms.dxf");
    EXPECT_TRUE(Objects(g2, "MTEXT").empty());
    EXPECT_EQ(Value(Objects(g2, "TEXT").at(0), "1"), "#MASK#\xAF\xF3\xB3w");

    // A masked text of two lines is an MTEXT there: its string carries no prefix, which
    // MicroStation would keep in the text (it takes the prefix of single-line texts only).
    masked->Set_TextString(QStringLiteral("Żółw\\P2"));
    TCadModelDxfWriter ms2(ents);
    ms2.dxfMicroStationMode = true;
    const auto g3 = Write(ms2, "ms2.dxf");
    ASSERT_EQ(Objects(g3, "MTEXT").size(), 1u);
    EXPECT_EQ(Value(Objects(g3, "MTEXT").at(0), "1"), "\xAF\xF3\xB3w\\P2");
    EXPECT_FALSE(Has(Objects(g3, "MTEXT").at(0), "421")) << "no background groups in MicroStation mode";
}

// A linetype named as a multi-line style turns a polyline into an MLINE. Its width comes from the
// entity's extended data: 400 / 1000 = 0.4, so its two lines lie 0.2 to each side of the axis.
TEST_F(DxfWriter, MultiLineWithDiameterFromExtendedData)
{
    auto doc = CmDocument::Create();
    const QString style = QStringLiteral("#1KANSUP");
    doc->Get_Linetypes()->GetOrCreate(style);
    auto line = doc->Get_ModelSpace()->Add3DPoly({P(0, 0), P(10, 0), P(20, 0), P(20, 10)});
    line->Set_Linetype(style);
    line->Set_XDataString(QStringLiteral("srednica=400"));
    TCadModelDxfWriter w(std::static_pointer_cast<ICadModelDocument>(doc));
    const auto groups = Write(w);
    const auto ml = Objects(groups, "MLINE").at(0);
    EXPECT_EQ(Value(ml, "2"), "KANSUP");
    EXPECT_EQ(Value(ml, " 40"), "0.4");
    EXPECT_EQ(Value(ml, " 70"), "     1");
    EXPECT_EQ(Value(ml, " 72"), "4");
    // Group 340 must lead to the MLINESTYLE object. The model has no separate object for the
    // style, so the handle is that of the linetype.
    EXPECT_EQ(Value(ml, "340").toStdString(), std::static_pointer_cast<ICadModelBaseObject>(
                                                  doc->Get_Linetypes()->GetByName(style))->Get_Handle().toStdString());
    // Offsets per vertex: the second vertex runs straight on (0.2 / -0.2).
    std::vector<QByteArray> offsets;
    // Group 74 gives the number of parameters for one line at one vertex, and the group after it
    // is the first of them, the offset. Four vertices with two lines each give 8 offsets, and
    // those of vertex v stand at 2v and 2v + 1.
    for (size_t i = 0; i + 1 < ml.size(); ++i) {
        if (ml[i].Code == "74")
            offsets.push_back(ml[i + 1].Value);
    }
    ASSERT_EQ(offsets.size(), 8u);
    EXPECT_EQ(offsets[2], "0.2");
    EXPECT_EQ(offsets[3], "-0.2");
    // The corner at (20, 0) turns by 90 degrees: the miter is longer by sqrt(2).
    EXPECT_NEAR(offsets[4].toDouble(), 0.2 * std::sqrt(2.0), 1e-12);
    const auto styles = Objects(groups, "MLINESTYLE");
    ASSERT_EQ(styles.size(), 2u);
    EXPECT_EQ(Value(styles[0], "  2"), "KANSUP"); // in table order, before "#0Standard"
    EXPECT_EQ(Value(styles[1], "  2"), "Standard");
}

// The entities move into the named block and the drawing holds one reference to it. Counting over
// the whole file shows that they are not written a second time beside it.
TEST_F(DxfWriter, AllEntitiesAsOneBlock)
{
    auto ents = FreeEntities();
    ents->AddPoint(P(1, 1));
    ents->AddCircle(P(0, 0), 3);
    TCadModelDxfWriter w(ents);
    w.DxfWriterAllEntitiesAsSingleBlockName = QStringLiteral("IMPORT_1");
    const auto groups = Write(w);
    const auto inserts = Objects(groups, "INSERT");
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(Value(inserts[0], "  2"), "IMPORT_1");
    EXPECT_EQ(Objects(groups, "POINT").size(), 1u);
    EXPECT_EQ(Objects(groups, "CIRCLE").size(), 1u);
}

// The file is written on another thread, but the callback runs on the main thread. That is why the
// plain local variables need no lock.
TEST_F(DxfWriter, ThreadReportsTheResultOnTheMainThread)
{
    auto ents = FreeEntities();
    ents->AddPoint(P(0, 0));
    bool done = false, ok = false;
    QThread *reportedOn = nullptr;
    TDxfWriterThread::Start(ents, Path(), [&](bool aWritten) {
        done = true;
        ok = aWritten;
        reportedOn = QThread::currentThread();
    });
    QElapsedTimer t;
    t.start();
    // The result arrives through the event loop of this thread, so waiting without handling events
    // would never see it. The time limit turns a lost result into a failed test instead of a hang.
    while (!done && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(done);
    EXPECT_TRUE(ok);
    EXPECT_EQ(reportedOn, QCoreApplication::instance()->thread());
    EXPECT_TRUE(QFileInfo::exists(Path()));

    // A failure is passed on too.
    done = false;
    // Ownership passes to the asynchronous write, which frees the writer itself, so it cannot be
    // used after the move.
    auto writer = std::make_unique<TCadModelDxfWriter>(std::static_pointer_cast<ICadModelEntities>(ents));
    TCadModelDxfWriter::WriteFileAsyncAndFree(std::move(writer), Dir.filePath(QStringLiteral("brak/x.dxf")),
                                              [&](bool aWritten) {
                                                  done = true;
                                                  ok = aWritten;
                                              });
    t.restart();
    while (!done && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(done);
    EXPECT_FALSE(ok);
}

// The CAD program numbers objects in the order it creates them, so the writer's handles must form
// a run without gaps. The model mixes in things that write nothing, an empty complex entity and an
// empty attribute, each of which would shift all later handles if it used up a number.
TEST_F(DxfWriter, OnlyWrittenObjectsTakeHandlesInWriteOrder)
{
    auto ents = FreeEntities();
    ents->AddPoint(P(0, 0));
    ents->AddObj(std::make_shared<CmComplexEntity>(), true); // empty: writes nothing
    auto text = ents->AddText(QStringLiteral("t"), P(0, 0), 1);
    auto leader = std::make_shared<CmPolylineEntity>();
    leader->AppendVertex(0, 0, 0);
    leader->AppendVertex(1, 1, 0);
    // The leader hangs on the text and is not in the entity set, yet it is written as an entity
    // and takes the handle right after the text.
    text->Set_Leader(leader);
    auto ref = ents->InsertBlock(P(0, 0), QStringLiteral("B"), 1, 1, 1, 0);
    ref->GetAttributes()->AddText(QString(), P(0, 0), 1);
    ref->GetAttributes()->AddText(QStringLiteral("a"), P(0, 0), 1);
    auto complex = std::make_shared<CmComplexEntity>();
    complex->Get_Members()->AddCircle(P(0, 0), 1);
    complex->Get_Members()->AddCircle(P(0, 0), 2);
    ents->AddObj(complex, true);
    TCadModelDxfWriter w(ents);
    const auto groups = Write(w);

    // The objects the CAD program creates from ENTITIES, in file order, carry S+1 .. LastEntityHandle.
    std::vector<qint64> handles;
    bool inEntities = false;
    for (size_t i = 0; i + 1 < groups.size(); ++i) {
        if (groups[i].Code == "  2" && groups[i].Value == "ENTITIES")
            inEntities = true;
        // Code 0 starts an object. Groups before the ENTITIES section are skipped, so contents of
        // blocks do not enter the count.
        if (!inEntities || groups[i].CodeInt() != 0)
            continue;
        if (groups[i].Value == "ENDSEC")
            break;
        // These parts take their handles outside the run, as they are written, so they would break
        // the sequence checked below.
        if (groups[i].Value == "VERTEX" || groups[i].Value == "SEQEND")
            continue;
        // Relies on the handle being the first group after the object's name.
        handles.push_back(HexOf(groups[i + 1].Value));
    }
    ASSERT_EQ(handles.size(), 7u); // point, text, leader, insert, attribute, two circles
    for (size_t k = 0; k < handles.size(); ++k)
        EXPECT_EQ(handles[k], 101 + qint64(k)) << k;
    // 100 for the placeholder and 7 objects after it.
    EXPECT_EQ(w.LastEntityHandle, 107);
}

TEST_F(DxfWriter, LinetypePatternOfADefinitionRecord)
{
    auto doc = CmDocument::Create();
    auto lt = std::dynamic_pointer_cast<CmLinetype>(doc->Get_Linetypes()->Add(QStringLiteral("KROPKOWA")));
    auto def = std::make_unique<TLDf>();
    // Here 254 is a dash, 255 a gap and 253 a dot with the gap in front of it; the third number is
    // a length, divided by 100 in the file. The leading gap of 0 gives nothing, 150 gives 1.5, 50
    // gives -0.5, and 25 gives -0.25 and a dot. The last dot has no gap, so it gives a single
    // element.
    def->ElLLst = {{255, 0.0, 0.0}, {254, 0.0, 150.0}, {255, 0.0, 50.0}, {253, 0.0, 25.0}, {253, 0.0, 0.0}};
    lt->SetDefinition(std::move(def));
    TCadModelDxfWriter w(std::static_pointer_cast<ICadModelDocument>(doc));
    const auto groups = Write(w);
    std::vector<TGroup> record;
    for (const auto &o : Objects(groups, "LTYPE")) {
        if (Value(o, "2") == "KROPKOWA")
            record = o;
    }
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(Value(record, " 73"), "5");
    // The pattern length adds up the elements without their signs: 1.5 + 0.5 + 0.25 = 2.25. The
    // dots add nothing, though they do count among the five elements of group 73.
    EXPECT_EQ(Value(record, " 40"), "2.2500");
    QByteArrayList lengths;
    for (const TGroup &g : record) {
        if (g.Code == " 49")
            lengths << g.Value;
    }
    // dash, gap, the gap before a dot and the dot, a dot of no length
    EXPECT_EQ(lengths.join(' '), "1.5000 -0.5000 -0.2500 0.0 0.0000");
}
