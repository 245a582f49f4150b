// The DXF writer in exchange with readers: names and values outside code page 1250, texts of any
// length, what the writer reports to its callers, and targets that are no regular files. Each
// file written is read back by our reader and, where python3-ezdxf is installed, by ezdxf.
#include "CadModelDxfReader.h"
#include "EntityTestSupport.h"
#include "CadModelDxfWriter.h"
#include "CadModelDxfWriter_p.h"
#include "CadModelImplDocument.h"
#include "DxfTestSupport.h"
#include "DxfTokenizer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace dxftest;

namespace {

using entitytest::P;

/// Our reader's document of a file; a read error fails the test.
std::shared_ptr<CmDocument> ReadBack(const QString &aPath)
{
    auto doc = CmDocument::Create();
    TCadModelDxfReader reader(doc);
    try {
        reader.ReadDXF(aPath);
    } catch (const Exception &e) {
        ADD_FAILURE() << "our reader refuses " << aPath.toStdString() << ": " << e.Message().toStdString();
    }
    return doc;
}

QStringList SymbolNames(const std::shared_ptr<ICadModelEntities> &aEntities)
{
    QStringList names;
    for (int i = 0; i < aEntities->Get_Count(); ++i) {
        if (auto s = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aEntities->Item(i)))
            names << s->Get_Name();
    }
    return names;
}

std::shared_ptr<ICadModelTextEntity> FirstText(const std::shared_ptr<ICadModelEntities> &aEntities)
{
    for (int i = 0; i < aEntities->Get_Count(); ++i) {
        if (auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(aEntities->Item(i)))
            return t;
    }
    return nullptr;
}

/// The kinds of the entities of a block, e.g. "8,2,2".
QString BlockKinds(const std::shared_ptr<ICadModelDocument> &aDoc, const QString &aName)
{
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(aDoc->Get_Blocks()->GetByName(aName));
    if (!block)
        return QStringLiteral("(no block)");
    QStringList kinds;
    for (int i = 0; i < block->Get_Count(); ++i)
        kinds << QString::number(block->Item(i)->Get_EntityType());
    return kinds.join(u',');
}

QJsonObject EntityOfType(const QJsonObject &aDump, const QString &aType)
{
    for (const QJsonValue &v : aDump.value(QStringLiteral("entities")).toArray()) {
        if (v.toObject().value(QStringLiteral("type")).toString() == aType)
            return v.toObject();
    }
    return {};
}

qint64 LongestLine(const QByteArray &aBytes)
{
    qint64 longest = 0, start = 0;
    for (qint64 i = 0; i < aBytes.size(); ++i) {
        if (aBytes[i] == '\n') {
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    }
    return longest;
}

class DxfWriterExchange : public ::testing::Test
{
protected:
    QTemporaryDir Dir;
    QString Path(const char *aName) const { return Dir.filePath(QString::fromLatin1(aName)); }
};

} // namespace

TEST(DxfWriterCodePage, RawValuesEscapeWhatCodePage1250Lacks)
{
    struct Case
    {
        QString Text;
        std::string Bytes;
    };
    const Case cases[] = {
        {QStringLiteral("Łąka"), "\xA3\xB9ka"},
        {QStringLiteral("€ §"), "\x80 \xA7"},
        {QStringLiteral("Столб"), "\\U+0421\\U+0442\\U+043E\\U+043B\\U+0431"},
        {QStringLiteral("a\\b"), "a\\b"},
        // A literal escape is itself escaped, so that it does not turn into its character.
        {QStringLiteral("x\\U+0041"), "x\\U+005CU+0041"},
        // Line breaks would end the value line: escaped like any control character.
        {QStringLiteral("x\r\ny\tz"), "x\\U+000D\\U+000Ay\\U+0009z"},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), "\\U+D83D\\U+DE00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TDxfOutput::ToCp1250(c.Text), c.Bytes) << c.Text.toStdString();
}

TEST_F(DxfWriterExchange, NamesOutsideCodePage1250KeepTheirBlocksApart)
{
    // ezdxf wrote the drawing (make_writer_fixtures.py): blocks "Столб" and "Опора", a Cyrillic
    // current layer, a text and extended data.
    auto source = ReadBack(testsupport::DataPath(QStringLiteral("cadmodel/dxf/cyrillic_names.dxf")));
    const QStringList refs{QStringLiteral("Столб"), QStringLiteral("Опора"), QStringLiteral("Столб")};
    ASSERT_EQ(SymbolNames(source->Get_ModelSpace()), refs);
    const QString pole = BlockKinds(source, QStringLiteral("Столб"));
    const QString support = BlockKinds(source, QStringLiteral("Опора"));
    ASSERT_NE(pole, support);

    const QString path = Path("cyrillic.dxf");
    TCadModelDxfWriter writer(std::static_pointer_cast<ICadModelDocument>(source));
    ASSERT_TRUE(writer.WriteFile(path));
    EXPECT_FALSE(ReadAll(path).contains("??")) << "a character became \"?\"";

    auto back = ReadBack(path);
    EXPECT_EQ(SymbolNames(back->Get_ModelSpace()), refs);
    EXPECT_EQ(BlockKinds(back, QStringLiteral("Столб")), pole);
    EXPECT_EQ(BlockKinds(back, QStringLiteral("Опора")), support);
    ASSERT_TRUE(back->Get_ActiveLayer());
    EXPECT_EQ(back->Get_ActiveLayer()->Get_Name(), QStringLiteral("Слой_łąka"));
    auto text = FirstText(back->Get_ModelSpace());
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Get_TextString(), QStringLiteral("Опора №7 — łąka"));
    EXPECT_EQ(text->Get_XDataString(), QStringLiteral("Opis=Деревянная опора;NR=7"));

    if (PythonWithEzdxf().isEmpty())
        GTEST_SKIP() << "python3 with ezdxf (Debian package python3-ezdxf) is not installed";
    const QJsonObject dump = EzdxfDump(path);
    EXPECT_EQ(EzdxfHeader(dump, QStringLiteral("$CLAYER")), QStringLiteral("Слой_łąka"));
    const QJsonObject blocks = dump.value(QStringLiteral("blocks")).toObject();
    EXPECT_EQ(blocks.value(QStringLiteral("Столб")).toArray().size(), 1);
    EXPECT_EQ(blocks.value(QStringLiteral("Опора")).toArray().size(), 2);
    QStringList inserted;
    for (const QJsonValue &v : dump.value(QStringLiteral("entities")).toArray()) {
        if (v.toObject().value(QStringLiteral("type")).toString() == QLatin1String("INSERT"))
            inserted << v.toObject().value(QStringLiteral("name")).toString();
    }
    EXPECT_EQ(inserted, refs);
    const QJsonObject t = EntityOfType(dump, QStringLiteral("TEXT"));
    EXPECT_EQ(t.value(QStringLiteral("text")).toString(), QStringLiteral("Опора №7 — łąka"));
    EXPECT_EQ(t.value(QStringLiteral("xdata")).toString(), QStringLiteral("Opis=Деревянная опора;NR=7"));
}

TEST_F(DxfWriterExchange, EveryCodePageValueKeepsWhatCodePage1250Lacks)
{
    // Values that only the model carries: attribute tags, the font name, multi-line style names,
    // and two block names that differ only by a literal escape (whose backslash DXF forbids in a
    // name: it becomes "_", and the two stay apart).
    auto doc = CmDocument::Create();
    auto ms = doc->Get_ModelSpace();
    std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("A")))->AddCircle(P(0, 0), 1);
    std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("\\U+0041")))
        ->Add3DPoly({P(0, 0), P(1, 1)});
    doc->Get_Linetypes()->Add(QStringLiteral("#0Труба"));
    auto ref = ms->InsertBlock(P(1, 2), QStringLiteral("A"), 1, 1, 1, 0);
    ref->GetAttributes()->AddText(QStringLiteral("12"), P(1, 2), 1)->Set_XDataString(QStringLiteral("AT=НОМЕР"));
    ms->InsertBlock(P(3, 4), QStringLiteral("\\U+0041"), 1, 1, 1, 0);
    auto pipe = ms->Add3DPoly({P(0, 0), P(10, 0)});
    pipe->Set_Linetype(QStringLiteral("#0Труба"));
    const QString path = Path("values.dxf");
    TCadModelDxfWriter writer(std::static_pointer_cast<ICadModelDocument>(doc));
    writer.DxfWriterFontName = QStringLiteral("Шрифт");
    ASSERT_TRUE(writer.WriteFile(path));
    const QByteArray bytes = ReadAll(path);
    EXPECT_TRUE(bytes.contains("$TEXTSTYLE\r\n7\r\n\\U+0428\\U+0440\\U+0438\\U+0444\\U+0442\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n2\r\n\\U+041D\\U+041E\\U+041C\\U+0415\\U+0420\r\n"));
    EXPECT_TRUE(bytes.contains("\r\n  2\r\n\\U+0422\\U+0440\\U+0443\\U+0431\\U+0430\r\n"));

    auto back = ReadBack(path);
    EXPECT_EQ(SymbolNames(back->Get_ModelSpace()), (QStringList{QStringLiteral("A"), QStringLiteral("_U+0041")}));
    EXPECT_EQ(BlockKinds(back, QStringLiteral("A")), QString::number(cmeCircle));
    EXPECT_NE(BlockKinds(back, QStringLiteral("_U+0041")), BlockKinds(back, QStringLiteral("A")));

    if (PythonWithEzdxf().isEmpty())
        GTEST_SKIP() << "python3 with ezdxf (Debian package python3-ezdxf) is not installed";
    const QJsonObject dump = EzdxfDump(path);
    EXPECT_EQ(EzdxfHeader(dump, QStringLiteral("$TEXTSTYLE")), QStringLiteral("Шрифт"));
    const QJsonObject blocks = dump.value(QStringLiteral("blocks")).toObject();
    EXPECT_TRUE(blocks.contains(QStringLiteral("A")) && blocks.contains(QStringLiteral("_U+0041")))
        << QJsonDocument(blocks).toJson().toStdString();
    const QJsonArray attribs = EntityOfType(dump, QStringLiteral("INSERT")).value(QStringLiteral("attribs")).toArray();
    ASSERT_EQ(attribs.size(), 1);
    EXPECT_EQ(attribs[0].toObject().value(QStringLiteral("tag")).toString(), QStringLiteral("НОМЕР"));
}

TEST_F(DxfWriterExchange, LongPolishTextsReadBack)
{
    // 150,000 Cyrillic letters, which code page 1250 lacks, with a Polish one and a line break
    // now and then: nearly every character is written as a seven-byte escape, over a megabyte
    // for the text.
    QString text;
    for (int i = 0; i < 150000; ++i)
        text += i % 1000 == 999 ? QChar(u'ą') : (i % 5000 == 2500 ? QChar(u'\n') : QChar(u'Ж'));
    auto doc = CmDocument::Create();
    auto ms = doc->Get_ModelSpace();
    ms->AddText(text, P(0, 0), 2.0);
    auto masked = ms->AddText(text, P(0, 10), 2.0);
    masked->Set_Mask(true);
    ms->AddText(QStringLiteral("Pierwszy\\PDrugi"), P(0, 20), 2.0); // a paragraph break, as MTEXT has it
    std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->Add(QStringLiteral("NR")))->AddCircle(P(0, 0), 1);
    auto ref = ms->InsertBlock(P(1, 2), QStringLiteral("NR"), 1, 1, 1, 0);
    auto attribute = ref->GetAttributes()->AddText(text, P(1, 2), 1);
    attribute->Set_XDataString(QStringLiteral("AT=OPIS"));
    const QString path = Path("long.dxf");
    TCadModelDxfWriter writer(std::static_pointer_cast<ICadModelDocument>(doc));
    ASSERT_TRUE(writer.WriteFile(path));

    const QByteArray bytes = ReadAll(path);
    EXPECT_LE(LongestLine(bytes), TDxfTokenizer::MaxLineLength); // the CR counts, as the reader counts it
    const auto groups = Groups(bytes);
    // The long text and the one with a paragraph break have no single-line form: both are
    // MTEXTs, in pieces of group 3 closed by one group 1; only the masked one has a background.
    const auto mtexts = Objects(groups, "MTEXT");
    ASSERT_EQ(mtexts.size(), 3u);
    int backgrounds = 0;
    for (const auto &mtext : mtexts) {
        int chunks = 0;
        bool lastIsGroup1 = false;
        for (const TGroup &g : mtext) {
            backgrounds += g.CodeInt() == 90;
            if (g.CodeInt() == 3 || g.CodeInt() == 1) {
                EXPECT_LE(g.Value.size(), 250);
                EXPECT_FALSE(lastIsGroup1) << "group 3 after the last group 1";
                chunks += g.CodeInt() == 3;
                lastIsGroup1 = g.CodeInt() == 1;
            }
        }
        EXPECT_TRUE(lastIsGroup1);
        if (&mtext != &mtexts.back()) {
            EXPECT_GT(chunks, 4000);
        }
    }
    EXPECT_EQ(backgrounds, 1);

    // Every text reads back whole; the attribute, which has no multi-line form, keeps as many
    // characters as the reader's line takes, and the writer says so.
    auto back = ReadBack(path);
    // The attribute comes back under its block reference, after the texts.
    QStringList texts;
    QStringList attributes;
    for (int i = 0; i < back->Get_ModelSpace()->Get_Count(); ++i) {
        const auto e = back->Get_ModelSpace()->Item(i);
        if (auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(e))
            texts << t->Get_TextString();
        if (auto s = std::dynamic_pointer_cast<ICadModelSymbolEntity>(e); s && s->HasAttributes())
            for (int a = 0; a < s->GetAttributes()->Get_Count(); ++a)
                if (auto t = std::dynamic_pointer_cast<ICadModelTextEntity>(s->GetAttributes()->Item(a)))
                    attributes << t->Get_TextString();
    }
    ASSERT_EQ(attributes.size(), 1);
    texts += attributes;
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0], text);
    EXPECT_EQ(texts[1], text);
    EXPECT_EQ(texts[2], QStringLiteral("Pierwszy\\PDrugi"));
    const QString shortened = texts[3];
    EXPECT_GT(shortened.size(), 140000);
    EXPECT_LT(shortened.size(), text.size());
    EXPECT_TRUE(text.startsWith(shortened));
    EXPECT_EQ(attribute->Get_TextString().size(), text.size()) << "the model's text stays whole";
    ASSERT_EQ(writer.Warnings().size(), 1) << writer.Warnings().join(u'\n').toStdString();
    EXPECT_TRUE(writer.Warnings()[0].contains(attribute->Get_Handle())) << writer.Warnings()[0].toStdString();
    EXPECT_TRUE(writer.Warnings()[0].contains(QString::number(shortened.size())));

    if (PythonWithEzdxf().isEmpty())
        GTEST_SKIP() << "python3 with ezdxf (Debian package python3-ezdxf) is not installed";
    const QJsonObject dump = EzdxfDump(path);
    // ezdxf shows a line break of an MTEXT as the paragraph code.
    EXPECT_EQ(EntityOfType(dump, QStringLiteral("MTEXT")).value(QStringLiteral("text")).toString(),
              QString(text).replace(QLatin1Char('\n'), QLatin1String("\\P")));
}

TEST_F(DxfWriterExchange, ReportsExtendedDataLeftOutAndKeepsTheRest)
{
    auto ents = std::make_shared<CmEntities>();
    auto ascii = ents->AddPoint(P(0, 0));
    ascii->Set_XDataString(QStringLiteral("A=") + QString(20000, QLatin1Char('x')));
    // 2,000 Cyrillic letters are 14,000 bytes once escaped: too long for a CAD program.
    auto cyrillic = ents->AddPoint(P(1, 0));
    cyrillic->Set_XDataString(QStringLiteral("Opis=") + QString(2000, QChar(u'Ж')));
    // 1,000 fit, in string groups of at most 240 bytes, escapes never cut.
    auto fits = ents->AddPoint(P(2, 0));
    const QString fitting = QStringLiteral("Opis=") + QString(1000, QChar(u'Ж')) + QStringLiteral(";Łąka=1");
    fits->Set_XDataString(fitting);
    const QString path = Path("xdata.dxf");
    TCadModelDxfWriter writer(ents);
    ASSERT_TRUE(writer.WriteFile(path));

    ASSERT_EQ(writer.TooLongXDataEntities->Get_Count(), 2);
    EXPECT_EQ(writer.TooLongXDataEntities->Item(0), ascii);
    EXPECT_EQ(writer.TooLongXDataEntities->Item(1), cyrillic);
    ASSERT_EQ(writer.Warnings().size(), 1) << writer.Warnings().join(u'\n').toStdString();
    EXPECT_TRUE(writer.Warnings()[0].contains(ascii->Get_Handle() + QStringLiteral(", ") + cyrillic->Get_Handle()))
        << writer.Warnings()[0].toStdString();
    EXPECT_TRUE(writer.LastError().isEmpty());

    const auto points = Objects(Groups(ReadAll(path)), "POINT");
    ASSERT_EQ(points.size(), 3u);
    EXPECT_FALSE(Has(points[1], "1001"));
    for (const TGroup &g : points[2]) {
        if (g.Code == "1000") {
            EXPECT_LE(g.Value.size(), 240);
        }
    }
    auto back = ReadBack(path);
    ASSERT_EQ(back->Get_ModelSpace()->Get_Count(), 3);
    EXPECT_EQ(back->Get_ModelSpace()->Item(2)->Get_XDataString(), fitting);
    EXPECT_TRUE(back->Get_ModelSpace()->Item(1)->Get_XDataString().isEmpty());

    // A second write starts with empty reports.
    ents->Clear();
    ents->AddPoint(P(0, 0));
    ASSERT_TRUE(writer.WriteFile(path));
    EXPECT_EQ(writer.TooLongXDataEntities->Get_Count(), 0);
    EXPECT_TRUE(writer.Warnings().isEmpty());
}

TEST_F(DxfWriterExchange, RefusesTargetsThatAreNotRegularFiles)
{
    auto ents = std::make_shared<CmEntities>();
    ents->AddPoint(P(0, 0));

    // A FIFO (as a device would be) is neither opened nor replaced.
    const QString fifo = Path("potok.dxf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    TCadModelDxfWriter w(ents);
    EXPECT_FALSE(w.WriteFile(fifo));
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(w.LastError().contains(fifo)) << w.LastError().toStdString();
    EXPECT_TRUE(w.LastError().contains(QStringLiteral("nie jest zwykłym plikiem"))) << w.LastError().toStdString();

    // A folder stays a folder.
    const QString folder = Path("folder.dxf");
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_FALSE(w.WriteFile(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(w.LastError().contains(QStringLiteral("folderem"))) << w.LastError().toStdString();

    const QString missing = Dir.filePath(QStringLiteral("nie_ma/out.dxf"));
    EXPECT_FALSE(w.WriteFile(missing));
    EXPECT_TRUE(w.LastError().contains(QStringLiteral("nie istnieje"))) << w.LastError().toStdString();

    // No temporary file is left beside any of them.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size(), 1);

    // A regular file is replaced and keeps its mode; the error of the last write is cleared.
    const QString existing = Path("stary.dxf");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("stara zawartość");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0640), 0);
    EXPECT_TRUE(w.WriteFile(existing)) << w.LastError().toStdString();
    EXPECT_TRUE(w.LastError().isEmpty());
    ASSERT_EQ(::stat(QFile::encodeName(existing).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(ReadAll(existing).startsWith("  0\r\nSECTION"));

    if (::geteuid() != 0) { // root writes anywhere
        const QString locked = Path("zamkniety");
        ASSERT_TRUE(QDir().mkdir(locked));
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0500), 0);
        EXPECT_FALSE(w.WriteFile(locked + QStringLiteral("/out.dxf")));
        EXPECT_TRUE(w.LastError().contains(QStringLiteral("Brak uprawnień"))) << w.LastError().toStdString();
        ::chmod(QFile::encodeName(locked).constData(), 0700);
    }
}

TEST_F(DxfWriterExchange, NameTooLongForALineFailsTheWrite)
{
    // A name is never shortened (two names could become one): the write fails and says why.
    auto ents = std::make_shared<CmEntities>();
    ents->AddPoint(P(0, 0))->Set_LayerName(QString(150000, QChar(u'Ж')));
    const QString path = Path("warstwa.dxf");
    TCadModelDxfWriter writer(ents);
    EXPECT_FALSE(writer.WriteFile(path));
    EXPECT_TRUE(writer.LastError().contains(path)) << writer.LastError().toStdString();
    EXPECT_TRUE(writer.LastError().contains(QString::number(TDxfOutput::MaxLineLength)))
        << writer.LastError().toStdString();
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files).isEmpty());
}
