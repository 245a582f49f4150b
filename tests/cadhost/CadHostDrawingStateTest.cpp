// The host's drawing state beside the model (extended data per application id, dictionaries,
// selection) and the drawing saved with it, read back by another DXF reader; and the link's
// variable reading against the host.
#include "CadCommandState.h"
#include "CadHostTestSupport.h"
#include "CadModelIntf.h"
#include "../cadmodel/DxfTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>

using namespace cadhosttest;

namespace {

// Two entities: a line whose own extended data holds a point link, and a circle without any.
const char *const PlanWithXData = "0\nSECTION\n2\nENTITIES\n"
                                  "0\nLINE\n5\n2A\n8\n0\n10\n0\n20\n0\n11\n10\n21\n5\n"
                                  "1001\nARVEX\n1000\nID=7;P=$xyz[\n1011\n1.5\n1021\n2\n1031\n3\n1000\n]\n"
                                  "0\nCIRCLE\n5\n2B\n8\n0\n10\n3\n20\n4\n40\n1.5\n"
                                  "0\nENDSEC\n0\nEOF\n";

// Adds the hand-written plan to the base fixture, so that a test can open a drawing whose handles,
// application id and extended data are known beforehand.
class CadHostDrawingStateTest : public CadHostTest
{
protected:
    // Writes the plan into the test's folder and returns its path. The QFile is closed as it goes
    // out of scope, so the whole content is on disk before the caller opens it. The open is
    // checked with EXPECT, because ASSERT cannot be used in a function that returns a value.
    QString WritePlan()
    {
        const QString path = TempFolder + QStringLiteral("plan.dxf");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PlanWithXData);
        return path;
    }
};

TEST_F(CadHostDrawingStateTest, ExtendedDataStartsFromTheFileAndFollowsTheStore)
{
    UseColumn(THostColumn::Acad);
    Host->OpenDrawing(WritePlan());
    EXPECT_EQ(Host->EntityHandles(), QStringList({QStringLiteral("2A"), QStringLiteral("2B")}));
    // Handles are found in either case: "2a" gives the entity the file calls 2A.
    ASSERT_TRUE(Host->EntityByHandle(QStringLiteral("2a")));
    EXPECT_FALSE(Host->EntityByHandle(QStringLiteral("2C")));
    EXPECT_TRUE(Host->IsAppIdRegistered(QStringLiteral("arvex")));

    const std::optional<TCadHostXData> fromFile = Host->EntityXData(QStringLiteral("2A"), QStringLiteral("ARVEX"));
    ASSERT_TRUE(fromFile);
    // The groups 1011, 1021 and 1031 are one point and so one value: the five groups after the
    // 1001 name become three codes. The name itself is the key and is not among them.
    EXPECT_EQ(fromFile->Codes, QList<int>({1000, 1011, 1000}));
    EXPECT_EQ(fromFile->Values.value(0), QVariant(QStringLiteral("ID=7;P=$xyz[")));
    EXPECT_EQ(fromFile->Values.value(1), QVariant(QVariantList{1.5, 2.0, 3.0}));
    EXPECT_FALSE(Host->EntityXData(QStringLiteral("2B"), QStringLiteral("ARVEX")));
    EXPECT_FALSE(Host->EntityXData(QStringLiteral("2A"), QStringLiteral("OTHER")));

    const TCadHostXData other{{1000}, {QStringLiteral("x")}};
    // Stored under lower-case names and read back under upper-case ones, so both the handle and
    // the application id must be matched without regard to case.
    Host->SetEntityXData(QStringLiteral("2b"), QStringLiteral("other"), other);
    EXPECT_EQ(Host->EntityXData(QStringLiteral("2B"), QStringLiteral("OTHER")), other);
    Host->RemoveEntityXData(QStringLiteral("2A"), QStringLiteral("ARVEX"));
    EXPECT_FALSE(Host->EntityXData(QStringLiteral("2A"), QStringLiteral("ARVEX")));

    Host->SetDictionaryRecord(QStringLiteral("D"), QStringLiteral("DRAWING"), other);
    EXPECT_TRUE(Host->HasDictionary(QStringLiteral("D")));
    EXPECT_EQ(Host->DictionaryRecordNames(QStringLiteral("D")), QStringList{QStringLiteral("DRAWING")});
    EXPECT_EQ(Host->DictionaryRecord(QStringLiteral("D"), QStringLiteral("DRAWING")), other);
    Host->RemoveDictionaryRecord(QStringLiteral("D"), QStringLiteral("DRAWING"));
    EXPECT_FALSE(Host->DictionaryRecord(QStringLiteral("D"), QStringLiteral("DRAWING")));

    // "2a" and "2A" are one entity: it is kept once, at its first place and in the drawing's
    // spelling, so three names give 2A, 2B.
    Host->SetPickFirstSelection({QStringLiteral("2a"), QStringLiteral("2B"), QStringLiteral("2A")});
    EXPECT_EQ(Host->PickFirstSelection(), QStringList({QStringLiteral("2A"), QStringLiteral("2B")}));
    // 2B is switched on as "2b" and off as "2B", which must hit the same entry; 2A alone stays
    // highlighted.
    Host->SetHighlighted(QStringLiteral("2b"), true);
    Host->SetHighlighted(QStringLiteral("2A"), true);
    Host->SetHighlighted(QStringLiteral("2B"), false);
    EXPECT_EQ(Host->HighlightedHandles(), QStringList{QStringLiteral("2A")});

    // A new drawing starts with none of it.
    Host->NewDrawing();
    EXPECT_FALSE(Host->IsAppIdRegistered(QStringLiteral("ARVEX")));
    EXPECT_TRUE(Host->IsAppIdRegistered(QStringLiteral("ACAD")));
    EXPECT_FALSE(Host->HasDictionary(QStringLiteral("D")));
    EXPECT_TRUE(Host->PickFirstSelection().isEmpty());
}

TEST_F(CadHostDrawingStateTest, SavedDrawingCarriesTheStoredStrings)
{
    UseColumn(THostColumn::Acad);
    Host->OpenDrawing(WritePlan());
    // 11990 letters and the five characters "a\b" with their quotes make 11995, so the characters
    // DXF or LISP text might alter stand at the very end.
    const QString longText = QString(11990, QLatin1Char('w')) + QStringLiteral("\"a\\b\"");
    QList<int> codes;
    QVariantList values;
    // Cuts the text into pieces of 240, below the 255 a group 1000 string may hold in DXF. 11995
    // characters give 50 pieces: 49 full ones and a last one of 235, as mid() returns just what is
    // left.
    for (qsizetype at = 0; at < longText.size(); at += 240) {
        codes << 1000;
        values << longText.mid(at, 240);
    }
    Host->SetEntityXData(QStringLiteral("2B"), QStringLiteral("ARVEX"), {codes, values});
    // This data came with the file and not from the store, so the saved drawing must also drop
    // what was read and then removed.
    Host->RemoveEntityXData(QStringLiteral("2A"), QStringLiteral("ARVEX"));
    const QString saved = TempFolder + QStringLiteral("saved.dxf");
    Host->SaveDrawing(saved);

    // The script joins the values of an entity's ARVEX tags in their order, so the pieces come
    // back as one text; an entity without such data gives an empty string.
    const QJsonObject dump = dxftest::EzdxfScript(QStringLiteral(R"(
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
out = {}
for e in doc.modelspace():
    tags = e.get_xdata('ARVEX') if e.has_xdata('ARVEX') else []
    out[e.dxf.handle] = ''.join(str(t.value) for t in tags)
print(json.dumps(out))
)"),
                                                  {saved});
    EXPECT_EQ(dump.value(QStringLiteral("2B")).toString(), longText);
    EXPECT_EQ(dump.value(QStringLiteral("2A")).toString(), QString());
    // The folders do not exist, and a save that cannot write must throw instead of returning as if
    // the drawing were stored.
    EXPECT_THROW(Host->SaveDrawing(TempFolder + QStringLiteral("no/such/folder/x.dxf")), std::runtime_error);
}

TEST_F(CadHostDrawingStateTest, VariablesAreReadByAutomationElseByTheLispFile)
{
    struct TCase {
        THostColumn Column;
        const char *Name;
        QVariant Value;
    };
    UseColumn(THostColumn::Icad);
    // Set on the host directly and not through the link, so the one call expected in the trace
    // below is the link's own reading. A second entry would mean that it also took the way through
    // the LISP file.
    Host->SetVariable(QStringLiteral("TEXTSIZE"), 2.5);
    QVariant value;
    GetCadVariable(QStringLiteral("TEXTSIZE"), value);
    EXPECT_EQ(value, QVariant(2.5));
    EXPECT_EQ(Trace(), QStringList{QStringLiteral("Document.GetVariable(\"TEXTSIZE\")")});

    // A variable automation does not know comes from the LISP program's file: the host has no
    // such variable, so its line reads "nil" and the LISP variable's line ("nil" too) is the value.
    ClearTrace();
    GetCadVariable(QStringLiteral("$USERSI1"), value);
    EXPECT_EQ(value, QVariant(QStringLiteral("nil")));
    EXPECT_TRUE(Events().contains(QStringLiteral("Host: LISP variable to file \"$USERSI1\""))) << Events().join('\n').toStdString();
    // The answer file is a temporary one: after the value is read no .tmp file may be left.
    EXPECT_TRUE(LeftFiles().filter(QStringLiteral(".tmp")).isEmpty()) << LeftFiles().join(' ').toStdString();

    // A name that is no LISP symbol never enters the program.
    ClearTrace();
    // Inside a quoted LISP string, the quote and the parenthesis in this name would end the string
    // and the call, and an ERASE command would follow. The expected answer is the value 1 with no
    // host event at all.
    GetCadVariable(QStringLiteral("X\") (command \"_ERASE"), value);
    EXPECT_EQ(value, QVariant(1));
    EXPECT_TRUE(Events().isEmpty()) << Events().join('\n').toStdString();
}

} // namespace
