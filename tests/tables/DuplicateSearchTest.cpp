// The duplicate search on the editor's drawing: three equal objects give two duplicates, which
// are shown (the window gets them and the drawing read) and selected; layers count only when
// chosen; an empty drawing reports that none were found.
#include "CadHostTestSupport.h"
#include "CadLinkEditorTestSupport.h"
#include "Corvane.h"
#include "DuplicateSearch.h"

#include <gtest/gtest.h>

using namespace cadhosttest;

namespace {

class DuplicateSearchTest : public CadHostTest
{
protected:
    void SetUp() override
    {
        CadHostTest::SetUp();
        InitCorvaneUnit();
        Editor = std::make_shared<cadlinktest::TRecordingEditor>();
        SetCadLinkEditor(Editor);
        CadPlatform = cadRvxCad;
        Space = Editor->App->Document->Get_ModelSpace();
        Previous = SetShowDuplicatesHook([this](const QString &aCaption, const std::shared_ptr<ICadModelEntities> &aEntities,
                                                const std::shared_ptr<ICadModelEntities> &aSource) {
            Captions << aCaption;
            Shown = aEntities;
            Source = aSource;
        });
    }
    void TearDown() override
    {
        SetShowDuplicatesHook(Previous);
        SetCadLinkEditor(nullptr);
        CadHostTest::TearDown();
    }
    void AddCircle(const char *aHandle, double aX, const char *aLayer)
    {
        const auto c = Space->AddCircle(TCadPoint3D{aX, 10, 0}, 2.0);
        c->Set_Handle(QString::fromLatin1(aHandle));
        c->Set_LayerName(QString::fromLatin1(aLayer));
    }
    QStringList ShownHandles() const
    {
        QStringList h;
        for (int i = 0; Shown && i < Shown->Get_Count(); ++i)
            h << Shown->Item(i)->Get_Handle();
        return h;
    }

    std::shared_ptr<cadlinktest::TRecordingEditor> Editor;
    std::shared_ptr<ICadModelEntities> Space;
    TShowDuplicatesHook Previous;
    QStringList Captions;
    std::shared_ptr<ICadModelEntities> Shown;
    std::shared_ptr<ICadModelEntities> Source;
};

} // namespace

TEST_F(DuplicateSearchTest, ThreeEqualGiveTwoAndLayersCountOnlyWhenChosen)
{
    AddCircle("A1", 0, "L1");
    AddCircle("A2", 0, "L1");
    AddCircle("A3", 50, "L1");
    AddCircle("A4", 0, "L1");
    AddCircle("A5", 0, "L2");
    struct Case {
        bool MatchLayer;
        const char *Handles;
    };
    const Case cases[] = {{true, "A2 A4"}, {false, "A2 A4 A5"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Handles);
        Editor->Calls.clear();
        Editor->StatusPrompts.clear();
        TDuplicateSearchOptions options;
        options.MatchLayer = c.MatchLayer;
        const QStringList handles = QString::fromLatin1(c.Handles).split(QLatin1Char(' '));
        EXPECT_EQ(FindAndSelectDuplicates(options, QStringLiteral("Wyszukiwanie duplikatów")), handles.size());
        EXPECT_EQ(ShownHandles(), handles);
        EXPECT_EQ(Captions.last(), QStringLiteral("Wyszukiwanie duplikatów"));
        // The CAD selection is cleared first, then holds exactly the duplicates.
        EXPECT_EQ(Editor->Calls, QStringList({QStringLiteral("clear"), QStringLiteral("select ") + handles.join(QLatin1Char(' '))}));
        EXPECT_EQ(Editor->StatusPrompts, QStringList({QStringLiteral("|Znaleziono i zaznaczono: %1").arg(handles.size())}));
    }
    // The window keeps what it got: the duplicates and the drawing they were read from.
    ASSERT_TRUE(Source);
    EXPECT_EQ(Source->Get_Count(), 5);
    EXPECT_EQ(Shown->Item(0)->Get_LayerName(), QStringLiteral("L1"));
    // Only among the selected: A4 is not selected, so only A2 repeats A1.
    for (int i = 0; i < Space->Get_Count(); ++i)
        Space->Item(i)->Set_Selected(Space->Item(i)->Get_Handle() != QLatin1String("A4"));
    TDuplicateSearchOptions selected;
    selected.OnlySelected = true;
    EXPECT_EQ(FindAndSelectDuplicates(selected, QStringLiteral("x")), 1);
    EXPECT_EQ(ShownHandles(), QStringList({QStringLiteral("A2")}));
}

TEST_F(DuplicateSearchTest, NothingFoundIsReported)
{
    AddCircle("A1", 0, "L1");
    AddCircle("A2", 5, "L1");
    EXPECT_EQ(FindAndSelectDuplicates({}, QStringLiteral("x")), 0);
    EXPECT_TRUE(Captions.isEmpty());
    EXPECT_EQ(Editor->StatusPrompts, QStringList({QStringLiteral("|Nie znaleziono duplikatów")}));
    Space->Clear();
    Editor->StatusPrompts.clear();
    EXPECT_EQ(FindAndSelectDuplicates({}, QStringLiteral("x")), 0);
    EXPECT_EQ(Editor->StatusPrompts, QStringList({QStringLiteral("|Nie znaleziono duplikatów")}));
}
