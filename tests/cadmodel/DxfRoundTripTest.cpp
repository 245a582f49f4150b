// Our writer's output read back by our reader: the same entities with the same geometry,
// handles and extended data.
#include "CadModelDxfReader.h"
#include "EntityTestSupport.h"
#include "CadModelDxfWriter.h"
#include "CadModelImplDocument.h"
#include "CadModelImplTables.h"
#include "DxfTestSupport.h"
#include "TestSupport.h"
#include "XDataStringTools.h"

#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>

namespace {

/// How far the peak resident memory rises while aWork runs, in KiB. The work runs in a child
/// process, whose peak starts at its size when forked, so that what the tests before it used
/// does not hide the figure; -1 when the child fails.
long PeakGrowthKiB(const std::function<void()> &aWork)
{
    // The pipe carries a single long from child to parent. That is the only result that comes
    // back, because everything else aWork changes in memory stays in the child's copy of the
    // process.
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        long pages = 0, resident = 0;
        // The second number in statm is the resident size in pages. If the file cannot be opened
        // or parsed, resident stays 0 and the whole process size counts as growth, so the figure
        // errs on the high side.
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
                resident = 0;
            std::fclose(statm);
        }
        // Pages are turned into KiB to match ru_maxrss: with 4096-byte pages, 5000 pages give 5000
        // * 4 = 20000 KiB.
        const long startKiB = resident * (sysconf(_SC_PAGESIZE) / 1024);
        aWork();
        rusage usage{};
        // On Linux ru_maxrss is the peak in KiB, so memory that aWork has already freed still
        // counts.
        getrusage(RUSAGE_SELF, &usage);
        const long growth = usage.ru_maxrss - startKiB;
        const bool written = write(fds[1], &growth, sizeof growth) == sizeof growth;
        // _exit skips destructors and exit handlers. The child holds copies of the test's objects,
        // and a normal exit could run the test program's cleanup a second time.
        _exit(written ? 0 : 1);
    }
    // The parent has to drop its own write end before reading. Otherwise a child that ends without
    // writing would leave the read below waiting for ever instead of seeing end of file.
    close(fds[1]);
    long growth = -1;
    // A child that leaves early through _exit(2) has written nothing, so read returns 0 and growth
    // goes back to -1. After a failed fork the read is not tried at all.
    if (pid < 0 || read(fds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    close(fds[0]);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
    // A child killed by a signal or ending with a nonzero status gives -1 even if a number
    // arrived. After a failed fork status is still 0, which looks like a clean exit, but growth is
    // -1 by then.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

using entitytest::P;

std::shared_ptr<CmDocument> SampleDocument()
{
    auto doc = CmDocument::Create();
    doc->SetActiveLayer(QStringLiteral("Drogi"));
    doc->Set_ActiveColor(1);
    auto ms = doc->Get_ModelSpace();
    auto line = ms->Add3DPoly(TCadPoint3DArray{P(0, 0, 1), P(10, 5, 2), P(20, 0, 3)});
    line->Set_XDataString(QStringLiteral("KOD=Droga gminna;NR=12"));
    auto arcs = ms->AddPolyline(TCadPoint3DArray{P(0, 0), P(10, 0), P(10, 10)});
    // A bulge is the tangent of a quarter of the arc's angle, so 1.0 is a half circle. Vertex 2 is
    // the last one, so this arc is the closing segment from (10, 10) back to (0, 0) and needs
    // Set_Closed below to exist.
    arcs->SetBulge(2, 1.0);
    arcs->Set_Closed(true);
    ms->AddCircle(P(5, 5), 2.5);
    ms->AddArc(P(1, 2), 3, std::numbers::pi / 4, std::numbers::pi);
    auto text = ms->AddText(QStringLiteral("Zażółć gęślą jaźń"), P(7, 8), 2.0);
    // The value in brackets has a semicolon of its own, so a reader or writer that split on every
    // semicolon would return a different string.
    text->Set_XDataString(QStringLiteral("OPIS=(A=1;B=2)"));
    ms->AddPoint(P(3, 4, 5));
    // The block gets exactly one polyline; the round-trip test counts on that number when it looks
    // the block up in the target.
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(doc->Get_Blocks()->GetOrCreate(QStringLiteral("ZNAK")));
    block->Add3DPoly(TCadPoint3DArray{P(0, 0), P(1, 1)});
    // The X and Y scales differ on purpose of the comparison: if one were stored in place of the
    // other, the Y scale check would see 2 instead of 3.
    ms->InsertBlock(P(100, 200), QStringLiteral("ZNAK"), 2, 3, 1, 0.5);
    // The second and third points are not positions. They pack the radii with the rotation (10, 5,
    // 0.3) and the angles of a full turn.
    ms->AddEllipse(P(50, 50), P(10, 5, 0.3), P(0, 2 * std::numbers::pi, 1), 0, 0);
    return doc;
}

} // namespace

// Entities are paired by index, so the test also requires the order to survive the trip, not just
// the set of entities.
TEST(DxfRoundTrip, WriterOutputReadsBackWithHandlesAndXData)
{
    auto source = SampleDocument();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("roundtrip.dxf"));
    TCadModelDxfWriter writer(source);
    ASSERT_TRUE(writer.WriteFile(path));

    auto target = CmDocument::Create();
    TCadModelDxfReader reader(target);
    reader.ReadDXF(path);

    auto a = source->Get_ModelSpace();
    auto b = target->Get_ModelSpace();
    // This must stop the test on a difference: the loop indexes both documents with one counter,
    // and a lost entity would shift every later pair.
    ASSERT_EQ(b->Get_Count(), a->Get_Count());
    for (int i = 0; i < a->Get_Count(); ++i) {
        auto ea = a->Item(i);
        auto eb = b->Item(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(eb->Get_EntityType(), ea->Get_EntityType());
        // Two empty handles would compare equal, so the handle comparison below means something
        // only once the source's is known to be filled.
        EXPECT_FALSE(ea->Get_Handle().isEmpty());
        EXPECT_EQ(eb->Get_Handle(), ea->Get_Handle());
        EXPECT_EQ(eb->Get_XDataString(), ea->Get_XDataString());
        EXPECT_EQ(eb->Get_LayerName(), ea->Get_LayerName());
        TCadPoint3D minA, maxA, minB, maxB;
        // The result says whether there is a box at all, and both sides must agree on it. The
        // checks that follow cover X and Y; heights are compared per vertex further down.
        ASSERT_EQ(ea->GetBoundingBox(minA, maxA), eb->GetBoundingBox(minB, maxB));
        EXPECT_NEAR(minA.X, minB.X, 1e-6);
        EXPECT_NEAR(minA.Y, minB.Y, 1e-6);
        EXPECT_NEAR(maxA.X, maxB.X, 1e-6);
        EXPECT_NEAR(maxA.Y, maxB.Y, 1e-6);
        if (auto ta = std::dynamic_pointer_cast<ICadModelTextEntity>(ea)) {
            auto tb = std::dynamic_pointer_cast<ICadModelTextEntity>(eb);
            EXPECT_EQ(tb->Get_TextString(), ta->Get_TextString());
            EXPECT_DOUBLE_EQ(tb->Get_Height(), ta->Get_Height());
        }
        if (auto va = std::dynamic_pointer_cast<ICadModelVertexListEntity>(ea)) {
            auto vb = std::dynamic_pointer_cast<ICadModelVertexListEntity>(eb);
            // The counts are asserted before the loop because it reads both lists up to the
            // source's count.
            ASSERT_EQ(vb->Get_VertexCount(), va->Get_VertexCount());
            EXPECT_EQ(vb->Get_Closed(), va->Get_Closed());
            for (int k = 0; k < va->Get_VertexCount(); ++k)
                EXPECT_NEAR(vb->Get_Vertex(k).Z, va->Get_Vertex(k).Z, 1e-9);
        }
        // A polyline with arcs passes through the vertex-list checks above as well as this one.
        // Each vertex is compared, so a bulge moved to a neighbouring vertex is noticed too.
        if (auto pa = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(ea)) {
            auto pb = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(eb);
            for (int k = 0; k < pa->Get_VertexCount(); ++k)
                EXPECT_NEAR(pb->GetBulge(k), pa->GetBulge(k), 1e-9);
        }
        if (auto sa = std::dynamic_pointer_cast<ICadModelSymbolEntity>(ea)) {
            auto sb = std::dynamic_pointer_cast<ICadModelSymbolEntity>(eb);
            EXPECT_EQ(sb->Get_Name(), sa->Get_Name());
            EXPECT_DOUBLE_EQ(sb->Get_YScale(), sa->Get_YScale());
            // DXF keeps an insert's rotation in degrees while the model uses radians: 0.5 becomes
            // about 28.6479 and is converted back, hence a tolerance rather than equality.
            EXPECT_NEAR(sb->Get_Rotation(), sa->Get_Rotation(), 1e-9);
        }
        if (auto la = std::dynamic_pointer_cast<ICadModelEllipseEntity>(ea)) {
            auto lb = std::dynamic_pointer_cast<ICadModelEllipseEntity>(eb);
            // A DXF ellipse stores its major axis as a vector and the minor radius as a ratio, so
            // both values are recomputed on reading. Here the vector is about (9.5534, 2.9552) and
            // the ratio 5 / 10 = 0.5.
            EXPECT_NEAR(lb->Get_Rotation(), la->Get_Rotation(), 1e-9);
            EXPECT_NEAR(lb->Get_MinorRadius(), la->Get_MinorRadius(), 1e-9);
        }
    }
    auto layer = std::dynamic_pointer_cast<ICadModelLayer>(target->Get_Layers()->GetByName(QStringLiteral("Drogi")));
    ASSERT_TRUE(layer);
    auto block = std::dynamic_pointer_cast<ICadModelBlock>(target->Get_Blocks()->GetByName(QStringLiteral("ZNAK")));
    ASSERT_TRUE(block);
    EXPECT_EQ(block->Get_Count(), 1);
}

TEST(DxfRoundTrip, LinetypePatternsKeepTheirDashesDotsAndGaps)
{
    struct Case
    {
        const char *Name;
        std::string Elements; // "49" groups as read
        QByteArray Total;     // group 40 written
        QByteArray Written;   // "49" values written
    };
    // Total is the sum of the absolute lengths: 1.27 + 0.254 = 1.524 and 0.5 + 0.25 + 0 + 0.25 =
    // 1. The comparison is between texts, so spelling counts: a dot is expected as 0.0 inside
    // DASHDOT but as 0.0000 where it opens DOTS.
    const Case cases[] = {
        {"DASHED", "49\n1.27\n49\n-0.254\n", "1.5240", "1.2700 -0.2540"},
        {"DASHDOT", "49\n0.5\n49\n-0.25\n49\n0.0\n49\n-0.25\n", "1.0000", "0.5000 -0.2500 0.0 -0.2500"},
        {"DOTS", "49\n0.0\n49\n-0.5\n", "0.5000", "0.0000 -0.5000"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The length given in group 40, 9.9, deliberately disagrees with the dashes. The expected
        // totals therefore hold only if the length is worked out from the elements and not carried
        // over.
        const std::string data = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n0\nLTYPE\n2\n" + std::string(c.Name) +
                                 "\n3\nopis\n72\n65\n40\n9.9\n" + c.Elements +
                                 "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
        auto doc = CmDocument::Create();
        TCadModelDxfReader(doc).ReadDXFData(data, QStringLiteral("mem.dxf"));
        const QString path = dir.filePath(QStringLiteral("lt.dxf"));
        TCadModelDxfWriter writer(doc);
        ASSERT_TRUE(writer.WriteFile(path));
        std::vector<dxftest::TGroup> record;
        // The file may hold other LTYPE records besides the one under test, so the record is
        // picked by its name in group 2.
        for (const auto &o : dxftest::Objects(dxftest::Groups(dxftest::ReadAll(path)), "LTYPE")) {
            if (dxftest::Value(o, "2") == c.Name)
                record = o;
        }
        ASSERT_FALSE(record.empty());
        EXPECT_EQ(dxftest::Value(record, " 40"), c.Total);
        QByteArrayList lengths;
        for (const auto &g : record) {
            // Codes are compared as text, including the leading blank they have in the written
            // file.
            if (g.Code == " 49")
                lengths << g.Value;
        }
        EXPECT_EQ(lengths.join(' '), c.Written);
        // Read back, the pattern is the same.
        auto again = CmDocument::Create();
        TCadModelDxfReader(again).ReadDXF(path);
        auto a = std::dynamic_pointer_cast<ICadModelLinetype>(doc->Get_Linetypes()->GetByName(QLatin1String(c.Name)));
        auto b = std::dynamic_pointer_cast<ICadModelLinetype>(again->Get_Linetypes()->GetByName(QLatin1String(c.Name)));
        // Both definitions must exist before the loop dereferences them; either cast gives null
        // when the linetype is missing from its table.
        ASSERT_TRUE(a && b && a->GetDefinition() && b->GetDefinition());
        ASSERT_EQ(b->GetDefinition()->ElLLst.size(), a->GetDefinition()->ElLLst.size());
        for (size_t k = 0; k < a->GetDefinition()->ElLLst.size(); ++k) {
            EXPECT_EQ(b->GetDefinition()->ElLLst[k].Code, a->GetDefinition()->ElLLst[k].Code);
            // The input lengths have at most three decimals and the file keeps four, so nothing is
            // rounded away and the tight tolerance holds.
            EXPECT_NEAR(b->GetDefinition()->ElLLst[k].Y, a->GetDefinition()->ElLLst[k].Y, 1e-9);
        }
    }
}

TEST(DxfRoundTrip, FilledShapeWithHolesIsOneHatch)
{
    auto doc = CmDocument::Create();
    auto shape = doc->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{P(0, 0), P(100, 0), P(100, 100), P(0, 100)});
    shape->Set_Closed(true);
    shape->Set_PolyType(5);
    auto square = shape->Interiors()->Add3DPoly(TCadPoint3DArray{P(10, 10), P(20, 10), P(20, 20), P(10, 20)});
    square->Set_Closed(true);
    auto round = shape->Interiors()->AddPolyline(TCadPoint3DArray{P(60, 50), P(80, 50)});
    // Two vertices with a bulge of 1.0 each make two half circles, together a full circle of
    // radius 10 around (70, 50).
    round->SetBulge(0, 1.0);
    round->SetBulge(1, 1.0);
    round->Set_Closed(true);
    // A filled circle is a hatch of one round path.
    doc->Get_ModelSpace()->AddCircle(P(200, 50), 7.5)->Set_PolyType(4);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("hatch.dxf"));
    TCadModelDxfWriter writer(doc);
    ASSERT_TRUE(writer.WriteFile(path));
    const auto hatches = dxftest::Objects(dxftest::Groups(dxftest::ReadAll(path)), "HATCH");
    // One hatch is the shape with its holes, the other the filled circle. A hole written as a
    // hatch of its own would raise the number.
    ASSERT_EQ(hatches.size(), 2u);
    // Group 91 is the number of boundary paths: the outline plus two holes makes 3. The value is
    // trimmed because only the number matters, not its padding.
    EXPECT_EQ(dxftest::Value(hatches[0], " 91").trimmed(), "3");
    int paths = 0, bulges = 0;
    // Each boundary path opens with a group 92, and group 42 holds a bulge. Only the round hole
    // has arcs, so its two vertices account for both bulges and the straight paths must write
    // none.
    for (const auto &g : hatches[0]) {
        paths += g.Code == " 92";
        bulges += g.Code == " 42";
    }
    EXPECT_EQ(paths, 3);
    EXPECT_EQ(bulges, 2);

    auto again = CmDocument::Create();
    TCadModelDxfReader(again).ReadDXF(path);
    // The holes have to come back as interiors of the shape; as entities of their own they would
    // make this count 4.
    ASSERT_EQ(again->Get_ModelSpace()->Get_Count(), 2);
    auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(again->Get_ModelSpace()->Item(1));
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->Get_PolyType(), 4);
    EXPECT_DOUBLE_EQ(circle->Get_Radius(), 7.5);
    EXPECT_DOUBLE_EQ(circle->Get_InsertionPoint().X, 200.0);
    auto back = std::dynamic_pointer_cast<ICadModelPolylineEntity>(again->Get_ModelSpace()->Item(0));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Get_PolyType(), 5);
    ASSERT_EQ(back->Interiors()->Get_Count(), 2);
    // Interiors keep their order, so the round hole is at index 1, after the square.
    auto roundBack = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(back->Interiors()->Item(1));
    ASSERT_TRUE(roundBack);
    EXPECT_DOUBLE_EQ(roundBack->GetBulge(0), 1.0);
    EXPECT_DOUBLE_EQ(roundBack->Get_Vertex(1).X, 80.0);
}

TEST(DxfRoundTrip, ExtendedDataMemoryStaysLinearInItsLength)
{
    // A 1,000,000-character value cut into groups of 240, and 8,000 coordinate lists, each a
    // group of its own: every piece must hold only its own characters. Input of 2 MB and 0.2 MB.
    const QString longText(1000000, QLatin1Char('x'));
    QString points;
    // The first piece is P0=$xyz[1.5 2.5 3.5]; and each following one differs only in its number.
    for (int i = 0; i < 8000; ++i)
        points += QStringLiteral("P%1=$xyz[1.5 2.5 3.5];").arg(i);
    const QString *values[] = {&longText, &points};
    for (const QString *xdata : values) {
        // The limit separates linear from quadratic use clearly. The long text makes about 4,167
        // pieces of 240; if each kept the remaining text, on average 500,000 two-byte characters,
        // that would be some 4 GB against a limit of 64 MiB.
        const long growth = PeakGrowthKiB([xdata] {
            // This values is the list of group values and hides the array of inputs outside the
            // lambda.
            QStringList codes, values;
            XDataToGroupCodes(*xdata, codes, values, false, 2, false);
            // The comparison has to happen in the child, where the result lives. A mismatch ends
            // it with status 2, which reaches the parent as -1 and fails the check for a growth of
            // at least 0.
            if (GroupCodesToXData(codes, values) != *xdata)
                _exit(2);
        });
        EXPECT_GE(growth, 0);
        EXPECT_LT(growth, 64 * 1024) << "KiB for " << xdata->size() << " characters";
    }

    // Written: the entity is left without extended data (too long) and reported.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("xdata.dxf"));
    const long written = PeakGrowthKiB([&] {
        auto doc = CmDocument::Create();
        doc->Get_ModelSpace()->AddPoint(P(1, 2))->Set_XDataString(longText);
        TCadModelDxfWriter writer(doc);
        // WriteFile must come first in the condition, as the list of entities with too long data
        // is read as a result of the writing.
        if (!writer.WriteFile(path) || writer.TooLongXDataEntities->Get_Count() != 1)
            _exit(2);
    });
    EXPECT_GE(written, 0);
    EXPECT_LT(written, 64 * 1024);

    // Read: one entity with 64,000 extended-data strings.
    std::string data = "0\nSECTION\n2\nENTITIES\n0\nPOINT\n5\nA1\n10\n1\n20\n2\n1001\nARVEX\n";
    for (int i = 0; i < 64000; ++i)
        data += "1000\nK" + std::to_string(i) + "=wartosc;\n";
    data += "0\nENDSEC\n0\nEOF\n";
    // The input is built before the fork and so belongs to the starting size; the growth covers
    // the document and the reader's own work.
    const long read = PeakGrowthKiB([&] {
        auto doc = CmDocument::Create();
        TCadModelDxfReader(doc).ReadDXFData(data, QStringLiteral("mem.dxf"));
        auto point = doc->Get_ModelSpace()->Item(0);
        // Only the end of the joined string is compared: the last of the 64,000 strings must be
        // present and in last place.
        if (!point || !point->Get_XDataString().endsWith(QStringLiteral("K63999=wartosc;")))
            _exit(2);
    });
    EXPECT_GE(read, 0);
    EXPECT_LT(read, 64 * 1024);
}

// A drawing made by ezdxf (blocks with Cyrillic and Polish names and references to them, a parcel
// with an enclave, curves seen from below, linetype patterns, long and coded texts) read by our
// reader and written by our writer; ezdxf reads both and compares what a user sees.
TEST(DxfRoundTrip, EzdxfDrawingKeepsNamesHolesCurvesPatternsAndTexts)
{
    const QString source = testsupport::DataPath(QStringLiteral("cadmodel/dxf/roundtrip_ezdxf.dxf"));
    auto doc = CmDocument::Create();
    TCadModelDxfReader reader(doc);
    reader.ReadDXF(source);
    // An entity kind skipped here would be missing from both documents, and the count comparison
    // below could not show it.
    EXPECT_TRUE(reader.SkippedEntityKinds().empty());
    const int count = doc->Get_ModelSpace()->Get_Count();
    // Without this, two empty drawings would pass the count comparison.
    ASSERT_GT(count, 0);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString written = dir.filePath(QStringLiteral("roundtrip_out.dxf"));
    TCadModelDxfWriter writer(doc);
    ASSERT_TRUE(writer.WriteFile(written));

    // The program reads what it wrote, every entity of it, the text of 150,000 escaped letters
    // included.
    auto again = CmDocument::Create();
    EXPECT_NO_THROW(TCadModelDxfReader(again).ReadDXF(written));
    EXPECT_EQ(again->Get_ModelSpace()->Get_Count(), count);

    const QString python = dxftest::PythonWithEzdxf();
    // The skip leaves the test at this point, so the checks that need only our reader and writer
    // stand before it and run on every machine.
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with ezdxf (Debian package python3-ezdxf) is not installed";
    QProcess p;
    // Error output is merged in so that a Python traceback appears among the mismatches in the
    // failure message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(python, {testsupport::DataPath(QStringLiteral("cadmodel/dxf/compare_roundtrip.py")), source, written});
    // The limit is two minutes; the wait also fails when the process could not be started.
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString output = QString::fromUtf8(p.readAll());
    QStringList mismatches;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        // Whatever is not an ok line is kept, including the empty piece after the last line break.
        // That does no harm, because the exit code decides and these lines only explain it.
        if (!line.startsWith(QLatin1String("ok ")))
            mismatches << line;
    }
    EXPECT_EQ(p.exitCode(), 0) << mismatches.join(QLatin1Char('\n')).toStdString();
}
