// Merging a prepared DXF into the CAD host: the file is written by our DXF writer from a small
// drawing (tests/data/cadlink/dxfmerge/source.dxf, made by ezdxf), the link merges it into a host
// of platform 12 or 21 that holds the same drawing, and the host's saved drawing is read by ezdxf:
// the handles the link returns are those of the new objects, in the file's order, and the handle
// links of the extended data name the new objects where the product keeps links.
#include "CadDxfMerge.h"

#include "CadHostServer.h"
#include "CadHostTestSupport.h"
#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImplDocument.h"
#include "CorvaneInprocCalls.h"
#include "../cadmodel/DxfTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

using namespace cadhosttest;

namespace {

// Lines as one printable text, so that a failure shows them.
std::string DxfMergeHostLines(const QStringList &aLines)
{
    return aLines.join(QLatin1Char('\n')).toStdString();
}

// One model-space entity as ezdxf reads it.
struct TDxfMergePeerEntity {
    QString Type;
    QString Handle;
    QStringList Attribs;
    QList<std::pair<int, QString>> XData;
};

struct TDxfMergePeer {
    QStringList Blocks;
    std::vector<TDxfMergePeerEntity> Entities;

    // Every object's handle in the order the drawing numbers them: each entity, then its attributes.
    QStringList Handles(size_t aFrom = 0) const
    {
        QStringList handles;
        for (size_t i = aFrom; i < Entities.size(); ++i)
            handles << Entities[i].Handle << Entities[i].Attribs;
        return handles;
    }
};

TDxfMergePeer DxfMergeReadPeer(const QString &aPath)
{
    const QString script = QString::fromUtf8(
        testsupport::ReadFileBytes(testsupport::DataPath(QStringLiteral("cadlink/dxfmerge/merge_ezdxf.py"))));
    const QJsonObject whole = dxftest::EzdxfScript(script, {aPath});
    EXPECT_TRUE(whole.value(QStringLiteral("errors")).toArray().isEmpty());
    TDxfMergePeer peer;
    for (const QJsonValue &block : whole.value(QStringLiteral("blocks")).toArray())
        peer.Blocks << block.toString();
    for (const QJsonValue &item : whole.value(QStringLiteral("entities")).toArray()) {
        const QJsonObject object = item.toObject();
        TDxfMergePeerEntity entity;
        entity.Type = object.value(QStringLiteral("type")).toString();
        entity.Handle = object.value(QStringLiteral("handle")).toString();
        for (const QJsonValue &attrib : object.value(QStringLiteral("attribs")).toArray())
            entity.Attribs << attrib.toString();
        for (const QJsonValue &pair : object.value(QStringLiteral("xdata")).toArray())
            entity.XData.append({pair.toArray().at(0).toInt(), pair.toArray().at(1).toString().toUpper()});
        peer.Entities.push_back(entity);
    }
    return peer;
}

class CadDxfMergeHostTest : public CadHostTest
{
protected:
    // A host of the column holding the source drawing, and the prepared file written from it by
    // our writer with handles from 100 on.
    void Use(THostColumn aColumn, const QString &aProduct = QString())
    {
        UseColumn(aColumn, aProduct);
        ResetDxfImportFailure();
        Source = testsupport::DataPath(QStringLiteral("cadlink/dxfmerge/source.dxf"));
        Host->OpenDrawing(Source);
        const std::shared_ptr<ICadModelDocument> document = CmDocument::Create();
        TCadModelDxfReader::Create(document)->ReadDXF(Source);
        Prepared = TempFolder + QStringLiteral("przygotowany.dxf");
        TCadModelDxfWriter writer(document);
        writer.ComplexEntityOperation = TCadModelDxfWriter::TComplexEntityOperation::coCreateGroup;
        writer.SetStartHandle(0x100);
        writer.AssignNewHandlesNeeded = false;
        ASSERT_TRUE(writer.WriteFile(Prepared));
        File = DxfMergeReadPeer(Prepared);
        ASSERT_EQ(File.Entities.size(), 5u);
        Before = Host->EntityHandles().size();
    }

    // The host's drawing saved and read by ezdxf.
    TDxfMergePeer Saved()
    {
        const QString path = TempFolder + QStringLiteral("zapisany.dxf");
        Host->SaveDrawing(path);
        TDxfMergePeer peer = DxfMergeReadPeer(path);
        QFile::remove(path);
        return peer;
    }

    QString Source;
    QString Prepared;
    TDxfMergePeer File;
    qsizetype Before = 0;
};

} // namespace

TEST_F(CadDxfMergeHostTest, MergedObjectsTakeNewHandlesInFileOrder)
{
    struct TCase {
        THostColumn Column;
        bool LinksRewritten;
    };
    for (const TCase &c : {TCase{THostColumn::Acad, true}, TCase{THostColumn::Icad, false}}) {
        SCOPED_TRACE(HostColumnName(c.Column));
        Use(c.Column);
        std::optional<QStringList> handles;
        ASSERT_EQ(MergePreparedDxf(Prepared, true, handles, QStringLiteral("Import")), 1);
        const TDxfMergePeer saved = Saved();
        ASSERT_EQ(saved.Entities.size(), size_t(Before) + File.Entities.size());
        ASSERT_TRUE(handles);
        EXPECT_EQ(DxfMergeHostLines(*handles), DxfMergeHostLines(saved.Handles(size_t(Before))));
        const QStringList fileHandles = File.Handles();
        ASSERT_EQ(handles->size(), fileHandles.size());
        // The old drawing stays as it was; the new handles follow its largest.
        const TDxfMergePeer source = DxfMergeReadPeer(Source);
        EXPECT_EQ(DxfMergeHostLines(saved.Handles().mid(0, source.Handles().size())), DxfMergeHostLines(source.Handles()));
        EXPECT_GT(handles->first().toLongLong(nullptr, 16), source.Handles().last().toLongLong(nullptr, 16));
        for (size_t i = 0; i < File.Entities.size(); ++i) {
            const TDxfMergePeerEntity &merged = saved.Entities[size_t(Before) + i];
            const TDxfMergePeerEntity &written = File.Entities[i];
            EXPECT_EQ(merged.Type, written.Type);
            ASSERT_EQ(merged.XData.size(), written.XData.size()) << merged.Handle.toStdString();
            for (qsizetype k = 0; k < merged.XData.size(); ++k) {
                EXPECT_EQ(merged.XData[k].first, written.XData[k].first);
                if (written.XData[k].first != 1005) {
                    EXPECT_EQ(merged.XData[k].second.toStdString(), written.XData[k].second.toStdString());
                    continue;
                }
                // A link names the new object of the file's handle, or the file's handle as it was.
                const qsizetype at = fileHandles.indexOf(written.XData[k].second);
                ASSERT_GE(at, 0);
                EXPECT_EQ(merged.XData[k].second.toStdString(), (c.LinksRewritten ? handles->at(at) : written.XData[k].second).toStdString());
            }
        }
        EXPECT_TRUE(Events().contains(QStringLiteral("Host: imported \"%1\": 5 entities, handles %2 to %3")
                                          .arg(Prepared, handles->first(), handles->last())));
    }
}

// A filled circle (a hatch with a circular boundary) arrives filled: the drawing holds a HATCH,
// as in the prepared file, not a bare circle. MicroStation copies the element the file's circle
// became, fill and all.
TEST_F(CadDxfMergeHostTest, FilledCircleStaysAHatch)
{
    for (const THostColumn column : {THostColumn::Acad, THostColumn::UstnCom}) {
        SCOPED_TRACE(HostColumnName(column));
        Use(column);
        const std::shared_ptr<ICadModelDocument> document = CmDocument::Create();
        const auto circle = document->Get_ModelSpace()->AddCircle(TCadPoint3D{10, 20, 0}, 3);
        circle->Set_PolyType(4); // solid fill
        const QString prepared = TempFolder + QStringLiteral("wypelnienie.dxf");
        TCadModelDxfWriter writer(document);
        writer.SetStartHandle(0x100);
        ASSERT_TRUE(writer.WriteFile(prepared));
        ASSERT_EQ(DxfMergeReadPeer(prepared).Entities.back().Type, QStringLiteral("HATCH"));
        std::optional<QStringList> handles;
        ASSERT_EQ(MergePreparedDxf(prepared, true, handles, QString()), 1);
        const TDxfMergePeer saved = Saved();
        ASSERT_EQ(saved.Entities.size(), size_t(Before) + 1);
        EXPECT_EQ(saved.Entities.back().Type, QStringLiteral("HATCH"));
    }
}

TEST_F(CadDxfMergeHostTest, KeepingLinksIsTheHostsSetting)
{
    Use(THostColumn::Icad);
    Host->SetKeepsXdataLinks(true);
    std::optional<QStringList> handles;
    ASSERT_EQ(MergePreparedDxf(Prepared, true, handles, QString()), 1);
    const TDxfMergePeer saved = Saved();
    ASSERT_EQ(saved.Entities.size(), size_t(Before) + 5);
    const TDxfMergePeerEntity &circle = saved.Entities[size_t(Before) + 3];
    ASSERT_EQ(circle.Type, QStringLiteral("CIRCLE"));
    ASSERT_TRUE(handles);
    // obiekt= the polyline, obiekt2= the text: the first and the fourth new object.
    EXPECT_EQ(circle.XData.at(1).second.toStdString(), handles->at(0).toStdString());
    EXPECT_EQ(circle.XData.at(3).second.toStdString(), handles->at(3).toStdString());
}

TEST_F(CadDxfMergeHostTest, ImportThatFailsTakesTheBlockInsert)
{
    Use(THostColumn::Acad);
    Host->FailCall(QStringLiteral("Document.Import"), 1);
    std::optional<QStringList> handles;
    ASSERT_EQ(MergePreparedDxf(Prepared, true, handles, QString()), 1);
    EXPECT_EQ(Trace().filter(QStringLiteral("Document.Import")).size(), 1);
    const TDxfMergePeer saved = Saved();
    EXPECT_FALSE(saved.Blocks.contains(QStringLiteral("przygotowany"), Qt::CaseInsensitive));
    ASSERT_TRUE(handles);
    EXPECT_EQ(DxfMergeHostLines(*handles), DxfMergeHostLines(saved.Handles(size_t(Before))));
    EXPECT_EQ(saved.Entities.size(), size_t(Before) + File.Entities.size());
}

TEST_F(CadDxfMergeHostTest, ProductWithoutImportTakesTheBlockInsert)
{
    Use(THostColumn::Icad, QStringLiteral("progeCAD 2013 Professional"));
    CadVersion = 233;
    std::optional<QStringList> handles;
    ASSERT_EQ(MergePreparedDxf(Prepared, true, handles, QString()), 1);
    EXPECT_TRUE(Trace().filter(QStringLiteral("Document.Import")).isEmpty());
    const TDxfMergePeer saved = Saved();
    // The file's block is gone again; the parts of the exploded file stand in the model space.
    EXPECT_FALSE(saved.Blocks.contains(QStringLiteral("przygotowany"), Qt::CaseInsensitive));
    EXPECT_EQ(saved.Entities.size(), size_t(Before) + File.Entities.size());
    ASSERT_TRUE(handles);
    EXPECT_EQ(DxfMergeHostLines(*handles), DxfMergeHostLines(saved.Handles(size_t(Before))));
    for (size_t i = 0; i < File.Entities.size(); ++i)
        EXPECT_EQ(saved.Entities[size_t(Before) + i].Type, File.Entities[i].Type);

    // The product raises for Import whatever the link believes.
    QVariantList args{Prepared, QVariantList{0.0, 0.0, 0.0}, 1.0};
    EXPECT_THROW(OleCall(CadDocument, QStringLiteral("Import"), args), EOleError);
}

TEST_F(CadDxfMergeHostTest, BrokenFileMergesNothing)
{
    Use(THostColumn::Acad);
    QFile broken(TempFolder + QStringLiteral("zepsuty.dxf"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nLINE\r\n10\r\nnie liczba\r\n");
    broken.close();
    std::optional<QStringList> handles = QStringList{QStringLiteral("przed")};
    EXPECT_EQ(MergePreparedDxf(broken.fileName(), true, handles, QString()), 0);
    EXPECT_EQ(handles, QStringList{QStringLiteral("przed")});
    EXPECT_EQ(Host->EntityHandles().size(), Before);
    EXPECT_EQ(DxfMergeHostLines(Saved().Blocks), "SLUP");
}

TEST_F(CadDxfMergeHostTest, HostDroppingAnObjectGivesFewerHandles)
{
    Use(THostColumn::Acad);
    Host->SetImportDropsObject(1);
    std::optional<QStringList> handles;
    ASSERT_EQ(MergePreparedDxf(Prepared, true, handles, QString()), 1);
    const TDxfMergePeer saved = Saved();
    ASSERT_TRUE(handles);
    EXPECT_EQ(DxfMergeHostLines(*handles), DxfMergeHostLines(saved.Handles(size_t(Before))));
    EXPECT_EQ(handles->size(), File.Handles().size() - 1);
    EXPECT_TRUE(Events().contains(QStringLiteral("Host: import dropped %1").arg(File.Entities.front().Handle)));
    // The attribute's handle lies between the block reference's and the text's: the handles are
    // read back.
    EXPECT_FALSE(Events().filter(QStringLiteral("LISP entity dump")).isEmpty());

    // Without the block reference, and with the polyline written as an LWPOLYLINE (no VERTEX
    // records, which the drawing numbers too), the new handles run without a gap: no read-back.
    Use(THostColumn::Acad);
    {
        const std::shared_ptr<ICadModelDocument> document = CmDocument::Create();
        TCadModelDxfReader::Create(document)->ReadDXF(Source);
        TCadModelDxfWriter writer(document);
        writer.DxfWriterAutoConvertPolyline = true;
        writer.SetStartHandle(0x100);
        ASSERT_TRUE(writer.WriteFile(Prepared));
        ASSERT_EQ(DxfMergeReadPeer(Prepared).Entities.front().Type, QStringLiteral("LWPOLYLINE"));
    }
    Host->SetImportDropsObject(2);
    handles.reset();
    ASSERT_EQ(MergePreparedDxf(Prepared, true, handles, QString()), 1);
    ASSERT_TRUE(handles);
    EXPECT_EQ(DxfMergeHostLines(*handles), DxfMergeHostLines(Saved().Handles(size_t(Before))));
    EXPECT_EQ(handles->size(), 4);
    EXPECT_TRUE(Events().filter(QStringLiteral("LISP entity dump")).isEmpty());
}

TEST_F(CadDxfMergeHostTest, PurgeRemovesOnlyUnusedBlocks)
{
    Use(THostColumn::Acad);
    // The source's block is used by its reference; a block of an exploded file is not.
    Host->Drawing()->Get_Blocks()->Add(QStringLiteral("WOLNY"));
    Host->TypeInput(QStringLiteral("_-purge\r_B\rSLUP\r_N\r_-purge\r_B\rwolny\r_N\r"));
    EXPECT_EQ(DxfMergeHostLines(Saved().Blocks), "SLUP");
    EXPECT_EQ(DxfMergeHostLines(Events().filter(QStringLiteral("purge"))),
              DxfMergeHostLines(QStringList{QStringLiteral("Host: purge: block \"SLUP\" in use"),
                           QStringLiteral("Host: purge: no unused block matches \"SLUP\""),
                           QStringLiteral("Host: block purged \"WOLNY\"")}));
}

// ---------------------------------------------------------------------------------------------
// MicroStation: the library's job inside the host, else the merge over automation

namespace {

QString DxfMergeUstnData(const QString &aName)
{
    return testsupport::DataPath(QStringLiteral("cadlink/ustnmerge/") + aName);
}

// The element ids of the saved drawing's entities from aFrom on (the handles read as numbers).
QStringList DxfMergeUstnIds(const TDxfMergePeer &aPeer, size_t aFrom)
{
    QStringList ids;
    for (const QString &handle : aPeer.Handles(aFrom))
        ids << QString::number(handle.toLongLong(nullptr, 16));
    return ids;
}

} // namespace

TEST_F(CadDxfMergeHostTest, MicroStationMergesThroughTheLibraryElseOverAutomation)
{
    struct TCase {
        const char *Name;
        const char *Dxf;
        bool Library;      // the library file lies beside the program
        int Result;
        bool Added;        // the drawing gained the file's elements
        qsizetype LibraryCalls;
    };
    const TCase cases[] = {
        {"the library merges", "merge.dxf", true, 1, true, 1},
        {"no library: over automation", "merge.dxf", false, 1, true, 0},
        // The library answers "0" and the automation merge fails as well: nothing was merged.
        {"a broken file", "broken.dxf", true, 0, false, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        UseColumn(THostColumn::UstnCom);
        Host->OpenDrawing(DxfMergeUstnData(QStringLiteral("host.dxf")));
        const size_t before = size_t(Host->EntityHandles().size());
        const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
        const QString folder = TempFolder + QStringLiteral("program");
        QDir().mkpath(folder);
        if (c.Library) {
            ASSERT_TRUE(PlaceBuiltInprocLibrary(folder, CorvaneInprocLibFileName));
        }
        SetCorvaneProgramFolder(folder);
        CadServerTested = -1;
        const QString dxf = TempFolder + QStringLiteral("przygotowany.dxf");
        QFile::remove(dxf);
        ASSERT_TRUE(QFile::copy(DxfMergeUstnData(QLatin1String(c.Dxf)), dxf));

        std::optional<QStringList> handles;
        EXPECT_EQ(MergePreparedDxf(dxf, true, handles, QString()), c.Result);
        const TDxfMergePeer saved = Saved();
        EXPECT_EQ(saved.Entities.size() > before, c.Added);
        ASSERT_TRUE(handles);
        EXPECT_EQ(DxfMergeHostLines(*handles), DxfMergeHostLines(DxfMergeUstnIds(saved, before)));
        EXPECT_EQ(qsizetype(server->LibraryCalls().size()), c.LibraryCalls);
        // Nothing of the merge stays in the temporary folder but the prepared file.
        QStringList left = LeftFiles();
        left.removeAll(QStringLiteral("przygotowany.dxf"));
        EXPECT_EQ(DxfMergeHostLines(left), "");
        WithdrawCadHostServer();
        SetCorvaneProgramFolder(QString());
        QDir(folder).removeRecursively();
    }
}

// Handle links of the imported file are paired with the new objects exactly as they are written:
// a link to a text, to a block reference's attribute (after which the SEQEND takes a handle too)
// and to an object further on are rewritten; a link that spells a handle of the file in lower
// case or with a leading zero names no object of the file and stays as it was.
TEST_F(CadDxfMergeHostTest, LinksArePairedWithTheHandlesAsWritten)
{
    Use(THostColumn::Acad);
    const std::shared_ptr<ICadModelDocument> document = CmDocument::Create();
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(document->Get_Blocks()->Add(QStringLiteral("PKT")));
    block->AddCircle(TCadPoint3D{0, 0, 0}, 0.5);
    const auto ms = document->Get_ModelSpace();
    const auto forward = ms->Add3DPoly({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}});
    const auto text = ms->AddText(QStringLiteral("12/3"), TCadPoint3D{1, 1, 0}, 1.5);
    const auto symbol = ms->InsertBlock(TCadPoint3D{3, 3, 0}, QStringLiteral("PKT"), 1, 1, 1, 0);
    const auto attribute = symbol->GetAttributes()->AddText(QStringLiteral("P1"), TCadPoint3D{4, 3, 0}, 1);
    attribute->Set_XDataString(QStringLiteral("AT=NUMER"));
    symbol->GetAttributes()->AddText(QString(), TCadPoint3D{4, 2, 0}, 1); // no text: no object of its own
    const auto toText = ms->Add3DPoly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    const auto toAttribute = ms->Add3DPoly({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
    const auto spelled = ms->Add3DPoly({{0, 0, 0}, {3, 0, 0}, {3, 3, 0}});

    const QString prepared = TempFolder + QStringLiteral("linki.dxf");
    TCadModelDxfWriter writer(document);
    writer.SetStartHandle(0x1A0);
    ASSERT_TRUE(writer.WriteFile(prepared));
    // The writer numbered the model: its handles are those of the file now.
    toText->Set_XDataString(QStringLiteral("ID=dz.1;LINK=%1").arg(text->Get_Handle()));
    toAttribute->Set_XDataString(QStringLiteral("LINK=%1").arg(attribute->Get_Handle()));
    forward->Set_XDataString(QStringLiteral("LINK=%1").arg(spelled->Get_Handle()));
    const QString textInFile = text->Get_Handle();
    ASSERT_TRUE(textInFile.contains(QRegularExpression(QStringLiteral("[A-F]")))) << textInFile.toStdString();
    spelled->Set_XDataString(QStringLiteral("LINK=%1;obiekt=0%2").arg(textInFile.toLower(), textInFile));
    // The links set after the writing go into the file again, as they are: a writer numbering
    // from the same handle gives every object the handle it has.
    TCadModelDxfWriter again(document);
    again.SetStartHandle(0x1A0);
    ASSERT_TRUE(again.WriteFile(prepared));
    ASSERT_EQ(text->Get_Handle(), textInFile);

    std::optional<QStringList> handles;
    ASSERT_EQ(MergePreparedDxf(prepared, true, handles, QString()), 1);
    ASSERT_TRUE(handles);
    const std::shared_ptr<ICadModelEntities> drawing = Host->Drawing()->Get_ModelSpace();
    ASSERT_EQ(drawing->Get_Count(), int(Before) + 6);
    const auto merged = [&](int aIndex) { return drawing->Item(int(Before) + aIndex); };
    // Each object in the file's order: the reference, its attribute, then a gap for the SEQEND.
    const QStringList expected{merged(0)->Get_Handle(), merged(1)->Get_Handle(), merged(2)->Get_Handle(),
                               std::dynamic_pointer_cast<ICadModelSymbolEntity>(merged(2))->GetAttributes()->Item(0)->Get_Handle(),
                               merged(3)->Get_Handle(), merged(4)->Get_Handle(), merged(5)->Get_Handle()};
    EXPECT_EQ(DxfMergeHostLines(*handles), DxfMergeHostLines(expected));
    EXPECT_EQ(expected.at(4).toLongLong(nullptr, 16), expected.at(3).toLongLong(nullptr, 16) + 2);

    EXPECT_EQ(merged(0)->Get_XDataString().toStdString(), ("LINK=" + expected.at(6)).toStdString());
    EXPECT_EQ(merged(3)->Get_XDataString().toStdString(), ("ID=dz.1;LINK=" + expected.at(1)).toStdString());
    EXPECT_EQ(merged(4)->Get_XDataString().toStdString(), ("LINK=" + expected.at(3)).toStdString());
    EXPECT_EQ(merged(5)->Get_XDataString().toStdString(),
              QStringLiteral("LINK=%1;obiekt=0%2").arg(textInFile.toLower(), textInFile).toStdString());
}

// A file whose own handles are spelled with leading zeros, in lower case or not as numbers: each
// link is paired with the object whose handle it spells exactly; another spelling of the same
// value names nothing of the file.
TEST_F(CadDxfMergeHostTest, FileHandlesSpelledTheirOwnWayPairWithLinksSpelledAlike)
{
    Use(THostColumn::Acad);
    const QString prepared = TempFolder + QStringLiteral("pisownia.dxf");
    QFile file(prepared);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0\nSECTION\n2\nENTITIES\n"
               "0\nLINE\n5\n00B1\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n"
               "0\nLINE\n5\nb2\n8\n0\n10\n0\n20\n0\n11\n2\n21\n2\n"
               "0\nLINE\n5\nC3\n8\n0\n10\n0\n20\n0\n11\n3\n21\n3\n"
               "0\nLINE\n5\nX9\n8\n0\n10\n0\n20\n0\n11\n4\n21\n4\n"
               "0\nCIRCLE\n5\nD4\n8\n0\n10\n3\n20\n4\n40\n1.5\n"
               "1001\nARVEX\n1000\nLINK=00B1;obiekt=b2;obiekt2=B1;TEXT=B2;obiekt3=C3;LINK=c3;adresDzialki=X9;->=0C3\n"
               "0\nENDSEC\n0\nEOF\n");
    file.close();
    std::optional<QStringList> handles;
    ASSERT_EQ(MergePreparedDxf(prepared, true, handles, QString()), 1);
    const std::shared_ptr<ICadModelEntities> drawing = Host->Drawing()->Get_ModelSpace();
    ASSERT_EQ(drawing->Get_Count(), int(Before) + 5);
    QStringList merged;
    for (int i = 0; i < 5; ++i)
        merged << drawing->Item(int(Before) + i)->Get_Handle();
    EXPECT_EQ(drawing->Item(int(Before) + 4)->Get_XDataString().toStdString(),
              QStringLiteral("LINK=%1;obiekt=%2;obiekt2=B1;TEXT=B2;obiekt3=%3;LINK=c3;adresDzialki=%4;->=0C3")
                  .arg(merged.at(0), merged.at(1), merged.at(2), merged.at(3))
                  .toStdString());
}

// Many objects behind few entities (a block reference with forty attributes): every attribute's
// link finds its new handle.
TEST_F(CadDxfMergeHostTest, LinksToManyAttributesOfOneReferenceAreRewritten)
{
    Use(THostColumn::Acad);
    const std::shared_ptr<ICadModelDocument> document = CmDocument::Create();
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(document->Get_Blocks()->Add(QStringLiteral("PKT")));
    block->AddCircle(TCadPoint3D{0, 0, 0}, 0.5);
    const auto ms = document->Get_ModelSpace();
    const auto symbol = ms->InsertBlock(TCadPoint3D{3, 3, 0}, QStringLiteral("PKT"), 1, 1, 1, 0);
    std::vector<std::shared_ptr<ICadModelTextEntity>> attributes;
    for (int i = 0; i < 40; ++i)
        attributes.push_back(symbol->GetAttributes()->AddText(QStringLiteral("A%1").arg(i), TCadPoint3D{4, 3.0 + i, 0}, 1));
    const auto linking = ms->Add3DPoly({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    const QString prepared = TempFolder + QStringLiteral("atrybuty.dxf");
    TCadModelDxfWriter writer(document);
    writer.SetStartHandle(0x1A0);
    ASSERT_TRUE(writer.WriteFile(prepared));
    QStringList links;
    for (const auto &attribute : attributes)
        links << QStringLiteral("obiekt=") + attribute->Get_Handle();
    linking->Set_XDataString(links.join(u';'));
    TCadModelDxfWriter again(document);
    again.SetStartHandle(0x1A0);
    ASSERT_TRUE(again.WriteFile(prepared));

    std::optional<QStringList> handles;
    ASSERT_EQ(MergePreparedDxf(prepared, true, handles, QString()), 1);
    const std::shared_ptr<ICadModelEntities> drawing = Host->Drawing()->Get_ModelSpace();
    ASSERT_EQ(drawing->Get_Count(), int(Before) + 2);
    const auto merged = std::dynamic_pointer_cast<ICadModelSymbolEntity>(drawing->Item(int(Before)));
    ASSERT_TRUE(merged);
    QStringList expected;
    for (int i = 0; i < 40; ++i)
        expected << QStringLiteral("obiekt=") + merged->GetAttributes()->Item(i)->Get_Handle();
    EXPECT_NE(expected, links);
    EXPECT_EQ(drawing->Item(int(Before) + 1)->Get_XDataString().toStdString(), expected.join(u';').toStdString());
}
