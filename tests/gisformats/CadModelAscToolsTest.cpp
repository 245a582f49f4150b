/*
 * Checks how contour lines are coloured and grouped by height, and how a list of ASC grid files is
 * worked through. The first tests build level polylines in a fresh model space, run the static
 * contour functions on it and compare colours, group order and counts. The later ones write small
 * grids to a temporary folder and hand them to the list reader. Its parameters object is a test
 * double whose Setup runs while a file is being read, so it can log the name, stand in for the
 * dialog and queue further files from inside the read.
 */
#include "CadModelAscReaderListFiles.h"
#include "CadModelAscTools.h"
#include "CadModelImplCurves.h"
#include "AscTestSupport.h"
#include "EsriAscReaderSetupIntf.h"
#include "MessageBus.h"
#include "RecordingCadLink.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// A strip 256 pixels wide whose column c has the colour (c, 255 - c, 7).
QImage AscToolsStrip()
{
    QImage strip(256, 2, QImage::Format_RGB32);
    for (int c = 0; c < 256; ++c) {
        // Row 0 has a different colour in each column, so a colour tells which column was picked.
        // Row 1 is one flat colour, and a lookup in that row would fail the expectations.
        strip.setPixel(c, 0, qRgb(c, 255 - c, 7));
        strip.setPixel(c, 1, qRgb(1, 1, 1));
    }
    return strip;
}

/// The display colour (red in the lowest byte) of column c of that strip.
int AscToolsColumnColour(int c)
{
    // qRgb keeps red in the higher byte, so the expected value is put together by hand. Column 128
    // gives red 128, green 127 and blue 7, that is 128 | 127 << 8 | 7 << 16.
    return c | ((255 - c) << 8) | (7 << 16);
}

std::shared_ptr<ICadModelPolylineEntity> AscToolsLine(const std::shared_ptr<ICadModelEntities> &aTo, double aZ)
{
    return aTo->Add3DPoly(TCadPoint3DArray{{0, 0, aZ}, {10, 5, aZ}, {20, 0, aZ}});
}

} // namespace

TEST(AscTools, ContoursTakeTheStripColourOfTheirHeight)
{
    const auto doc = CmDocument::Create();
    const auto ms = doc->Get_ModelSpace();
    const auto low = AscToolsLine(ms, 100);
    const auto middle = AscToolsLine(ms, 101);
    const auto high = AscToolsLine(ms, 102);
    // The label's Z of 100.5 decides its colour, not its text: taken as a height, "101" would give
    // column 128 instead of 64.
    const auto label = ms->AddText("101", TCadPoint3D{5, 5, 100.5}, 1.8);
    // A complex made of level lines is coloured member by member.
    auto complex = std::make_shared<CmComplexEntity>();
    ms->AddObj(complex, true);
    const auto memberLow = AscToolsLine(complex->Get_Members(), 100);
    const auto memberHigh = AscToolsLine(complex->Get_Members(), 102);
    const auto noHeight = ms->Add3DPoly(TCadPoint3DArray{});
    const int noHeightColour = noHeight->Get_DisplayColor();

    // The heights run from 100 to 102 and are spread over the 256 columns: 100 lands on column 0,
    // 100.5 a quarter of the way on 64, 101 halfway on 128 and 102 on the last one, 255.
    TCadModelAscTools::ColourCountours(ms, AscToolsStrip());
    EXPECT_EQ(low->Get_DisplayColor(), AscToolsColumnColour(0));
    EXPECT_EQ(middle->Get_DisplayColor(), AscToolsColumnColour(128));
    EXPECT_EQ(high->Get_DisplayColor(), AscToolsColumnColour(255));
    EXPECT_EQ(label->Get_DisplayColor(), AscToolsColumnColour(64));
    EXPECT_EQ(memberLow->Get_DisplayColor(), AscToolsColumnColour(0));
    EXPECT_EQ(memberHigh->Get_DisplayColor(), AscToolsColumnColour(255));
    EXPECT_EQ(noHeight->Get_DisplayColor(), noHeightColour) << "an entity without a vertex keeps its colour";
    EXPECT_THROW(TCadModelAscTools::ColourCountours(ms, QImage()), EAssertionFailed);
}

TEST(AscTools, ContoursOfOneHeightTakeTheFirstColour)
{
    const auto doc = CmDocument::Create();
    const auto ms = doc->Get_ModelSpace();
    // With the lowest and highest height equal the range is 0, so a position taken as a share of
    // it would divide by zero. Column 0 is the expected answer.
    const auto a = AscToolsLine(ms, 250.5);
    const auto b = AscToolsLine(ms, 250.5);
    TCadModelAscTools::ColourCountours(ms, AscToolsStrip());
    EXPECT_EQ(a->Get_DisplayColor(), AscToolsColumnColour(0));
    EXPECT_EQ(b->Get_DisplayColor(), AscToolsColumnColour(0));
}

TEST(AscTools, LevelLinesAreGroupedByHeightLowestFirst)
{
    const auto doc = CmDocument::Create();
    const auto ms = doc->Get_ModelSpace();
    const auto five = AscToolsLine(ms, 5);
    const auto one = AscToolsLine(ms, 1);
    const auto threeA = AscToolsLine(ms, 3);
    const auto threeB = AscToolsLine(ms, 3);
    ms->Add3DPoly(TCadPoint3DArray{{0, 0, 1}, {1, 1, 2}}); // sloping: ignored
    std::vector<std::pair<double, int>> calls;
    // The lines were added in the order 5, 1, 3, 3, but the callback must come once per height in
    // rising order, with both lines at 3 in one group. The return value counts heights, not lines.
    const int heights = TCadModelAscTools::ExtractCountours(
        ms, [&](const std::shared_ptr<ICadModelEntities> &aLines, double aHeight) {
            calls.emplace_back(aHeight, aLines->Get_Count());
            if (aHeight == 3) {
                EXPECT_EQ(aLines->IndexOf(threeA), 0);
                EXPECT_EQ(aLines->IndexOf(threeB), 1);
            }
        });
    EXPECT_EQ(heights, 3);
    EXPECT_EQ(calls, (std::vector<std::pair<double, int>>{{1, 1}, {3, 2}, {5, 1}}));
    // The lines stay where they were.
    EXPECT_EQ(ms->Get_Count(), 5);
    EXPECT_EQ(ms->IndexOf(five), 0);
    EXPECT_THROW(TCadModelAscTools::ExtractCountours(ms, nullptr), EAssertionFailed);
}

namespace {

/// The set-up dialog as its listeners see it.
class TAscListFilesForm : public IEsriAscReaderSetup
{
public:
    // Both flags start true, so the false values expected later can come only from a SetMatchCRS
    // call.
    bool Enabled = true;
    bool Checked = true;
    void SetMatchCRS(bool aEnabled, bool aChecked) override
    {
        Enabled = aEnabled;
        Checked = aChecked;
    }
};

/// Default options that record the files read, "show the dialog" for the first, and can hand
/// more files to the list while a file is being read.
class TAscListFilesParams : public TAscReaderDefaultParams
{
public:
    using TAscReaderDefaultParams::TAscReaderDefaultParams;
    QStringList Read;
    TAscListFilesForm Form;
    std::function<void()> WhileReading;
    bool Setup(TAscReader &aReader, const std::shared_ptr<ICadModelApplication> &aApp,
               const std::shared_ptr<ICadModelDocument> &aDocument) override
    {
        // Read is empty only during the first file, so this check has to stay ahead of the line
        // that appends the name.
        if (Read.isEmpty())
            GetMessageBus().Publish<IEsriAscReaderSetup *>(EsriAscReaderSetupTopic, &Form);
        Read << QFileInfo(aReader.FilePath()).fileName();
        // The callback is cleared before it runs, so it fires once. The files it queues pass
        // through Setup too and would otherwise queue themselves again.
        if (auto more = std::exchange(WhileReading, nullptr))
            more();
        return TAscReaderDefaultParams::Setup(aReader, aApp, aDocument);
    }
};

} // namespace

TEST(AscReaderListFiles, FilesQueuedWhileOneIsReadFollowItInOrder)
{
    QTemporaryDir dir;
    const auto grid = asctest::GridText({"ncols 2", "nrows 2", "xllcenter 0", "yllcenter 0", "cellsize 1"}, 2, 2,
                                        [](int, int) { return std::string("1"); });
    for (const char *name : {"a.asc", "b.asc", "c.asc"})
        testsupport::WriteFileBytes(dir.filePath(name), grid);
    testsupport::TScopedCadLink scoped(std::make_shared<testsupport::TRecordingCadLink>());
    const auto target = CmDocument::Create();
    const auto params = std::make_shared<TAscListFilesParams>(target);
    TCadModelAscReaderListFiles list(params, true);
    list.SetCheckBoxMatchCRSChecked(false);
    // Four files are announced and three are processed, so one stays pending until RemoveFile
    // takes it off at the end.
    for (int i = 0; i < 4; ++i)
        list.IncFiles();
    params->WhileReading = [&] {
        list.ProcessFile(dir.filePath("b.asc"));
        list.ProcessFile(dir.filePath("c.asc"));
    };
    list.ProcessFile(dir.filePath("a.asc"));
    EXPECT_EQ(params->Read, (QStringList{"a.asc", "b.asc", "c.asc"}));
    EXPECT_EQ(target->Get_ModelSpace()->Get_Count(), 3);
    EXPECT_EQ(list.PendingFilesCount(), 1);
    // The dialog's system box followed the list while it showed; the handler is gone after.
    EXPECT_FALSE(params->Form.Enabled);
    EXPECT_FALSE(params->Form.Checked);
    EXPECT_EQ(GetMessageBus().SubscriberCount(EsriAscReaderSetupTopic), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("a.asc"))) << "read files are deleted";
    EXPECT_FALSE(list.UserBreak());
    list.RemoveFile(dir.filePath("never.asc"));
    EXPECT_EQ(list.PendingFilesCount(), 0);
}

TEST(AscReaderListFiles, AFileThatFailsIsCountedAsDoneAndTheNextOneIsRead)
{
    QTemporaryDir dir;
    testsupport::WriteFileBytes(dir.filePath("bad.asc"), "ncols 2\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize 1\n1 x\n1 1\n");
    testsupport::WriteFileBytes(dir.filePath("good.asc"), "ncols 2\nnrows 2\nxllcenter 0\nyllcenter 0\ncellsize 1\n1 1\n1 1\n");
    testsupport::TScopedCadLink scoped(std::make_shared<testsupport::TRecordingCadLink>());
    const auto target = CmDocument::Create();
    const auto params = std::make_shared<TAscListFilesParams>(target);
    TCadModelAscReaderListFiles list(params, false);
    list.IncFiles();
    list.IncFiles();
    // The x among the cell values fails after Setup has run, so the name is already logged. The
    // exception reaches the caller, yet the pending count has dropped from 2 to 1 and the list can
    // go on.
    EXPECT_THROW(list.ProcessFile(dir.filePath("bad.asc")), EAscReaderError);
    EXPECT_EQ(list.PendingFilesCount(), 1);
    list.ProcessFile(dir.filePath("good.asc"));
    EXPECT_EQ(params->Read, (QStringList{"bad.asc", "good.asc"}));
    EXPECT_EQ(target->Get_ModelSpace()->Get_Count(), 1);
    EXPECT_EQ(list.PendingFilesCount(), 0);
    // The list was built with false as its second argument and the file stays; with true, in the
    // test above, a.asc was deleted.
    EXPECT_TRUE(QFile::exists(dir.filePath("good.asc")));
}
