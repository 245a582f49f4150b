// The main window's text-tool and tag commands by platform, against the CAD host (12, 21, 2): the
// text mask on and off, hiding the selection and showing all after the warning, block attributes
// into texts and MicroStation's tags into texts only where the platform has them; and the
// drawing's coordinate-system report.
#include "AppIniFile.h"
#include "CarthisHostWindowTestSupport.h"
#include "CadHostUstnTags.h"
#include "CadLinkServicesImpl.h"
#include "CarthisMain.h"
#include "Corvane.h"
#include "RecordingCadLink.h"
#include "TalvaneMain.h"
#include "TestSupport.h"
#include "TxtReport.h"
#include "UiTestSupport.h"

#include "../../coords/ManagerTestSupport.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace cadhosttest;

namespace {

// The main window without the editor, its messages answered by the recording client.
class CarthisTextToolCommandsTest : public carthistest::TCarthisHostWindowTest
{
protected:
    // Finds the item by name and triggers it, so the command has run by the time this returns. The
    // assertion ends only this helper: a missing item fails the test, but the caller's next lines
    // still run.
    void Click(const char *aItem)
    {
        QAction *item = Form->MenuItem(QLatin1String(aItem));
        ASSERT_TRUE(item) << aItem;
        item->trigger();
    }
    // The text gets its handle from the host, because the tests put it in the pick-first selection
    // and look it up again by that handle.
    QString AddText(const QString &aText, double aX)
    {
        const auto text = Host->Drawing()->Get_ModelSpace()->AddText(aText, TCadPoint3D{aX, 0, 0}, 2.0);
        text->Set_Handle(Host->NewEntityHandle());
        return text->Get_Handle();
    }
    // Looks the entity up afresh at each call, so the answer is its state after the last command.
    // A handle that leads to no entity fails the test and reads as hidden.
    bool HostVisible(const QString &aHandle)
    {
        const auto object = Host->Drawing()->HandleToObject(aHandle);
        const auto entity = std::dynamic_pointer_cast<ICadModelEntity>(object);
        EXPECT_TRUE(entity) << qPrintable(aHandle);
        return entity && entity->Get_Visible();
    }
    // Goes over the items of model space itself, without descending into block references; each
    // comparison that holds adds 1.
    int HostTexts()
    {
        int count = 0;
        const auto space = Host->Drawing()->Get_ModelSpace();
        for (int i = 0; i < space->Get_Count(); ++i)
            count += space->Item(i)->Get_EntityType() == cmeText;
        return count;
    }
};

} // namespace

TEST_F(CarthisTextToolCommandsTest, MaskHideAndShowOnTheAutoCadFamilyOnly)
{
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad, THostColumn::UstnCom}) {
        SCOPED_TRACE(HostColumnName(column));
        UseColumn(column);
        MakeForm();
        // True for Acad and Icad. It picks the kind of text to mask and also the expected outcome
        // of hiding, which has an effect on these two columns and none on UstnCom.
        const bool acad = column != THostColumn::UstnCom;
        // MicroStation masks single-line texts, the AutoCAD family multi-line ones.
        const QString masked = AddText(acad ? QStringLiteral("Linia 1\\PLinia 2") : QStringLiteral("pkt 1"), 0);
        const QString kept = AddText(QStringLiteral("Nr 7"), 10);

        Host->SetPickFirstSelection({masked});
        Click("MenuItemMapProcessingTextMaskOn");
        EXPECT_EQ(Host->PromptMessage().trimmed(), QStringLiteral("Przetworzono 1 elementów."));
        // Mask off reports the same sentence as mask on, so the prompt is emptied first; otherwise
        // the old text could satisfy the second check.
        Host->SetPromptMessage(QString());
        Host->SetPickFirstSelection({masked});
        Click("MenuItemMapProcessingTextMaskOff");
        EXPECT_EQ(Host->PromptMessage().trimmed(), QStringLiteral("Przetworzono 1 elementów."));

        Host->SetPickFirstSelection({masked});
        Click("MenuItemMapProcessingHideSelectedElements");
        // On Acad the masked text must be hidden, so false is compared with !true; on UstnCom the
        // command leaves it visible, true against !false. The unselected text stays visible on all
        // three.
        EXPECT_EQ(HostVisible(masked), !acad);
        EXPECT_TRUE(HostVisible(kept));

        // Showing all asks first: Cancel changes nothing, Yes shows every entity.
        Client->Messages.clear();
        Client->Answer = mrCancel;
        Click("MenuItemMapProcessingShowHiddenElements");
        ASSERT_EQ(Client->Messages.size(), 1u);
        EXPECT_EQ(Client->Messages[0].Msg,
                  QStringLiteral("Operacji tej nie można będzie cofnąć. Zaleca się zapisanie rysunku przed rozpoczęciem.\r\n"
                                 "Czy chcesz kontynuować?"));
        EXPECT_EQ(Client->Messages[0].DlgType, TMsgDlgType::mtWarning);
        EXPECT_EQ(Client->Messages[0].Buttons, TMsgDlgButtons(mbYes | mbCancel));
        EXPECT_EQ(HostVisible(masked), !acad);
        Client->Answer = mrYes;
        Click("MenuItemMapProcessingShowHiddenElements");
        EXPECT_TRUE(HostVisible(masked));
        EXPECT_FALSE(CadConnected);
    }
}

// The same three commands are clicked on every column, and the expected numbers differ: block
// attributes give one text on Acad and Icad, tags are turned into texts on UstnCom, and the
// command the platform lacks changes nothing and shows no message.
TEST_F(CarthisTextToolCommandsTest, BlockAttributesAndTagsOnlyWhereThePlatformHasThem)
{
    for (THostColumn column : {THostColumn::Acad, THostColumn::Icad, THostColumn::UstnCom}) {
        SCOPED_TRACE(HostColumnName(column));
        UseColumn(column);
        MakeForm();
        const bool ustn = column == THostColumn::UstnCom;
        if (ustn) {
            Host->OpenDrawing(testsupport::DataPath(QStringLiteral("cadhost/ustn/elements.dxf")));
            // The handles 3E and 41 belong to elements of the drawing opened above. Each gets one
            // tag, and the click queued below names only 3E, so 41 is left for the whole-drawing
            // command.
            SetCadHostUstnTags(*Host, QStringLiteral("3E"), {{QStringLiteral("Nr"), QStringLiteral("12"), false, {0, 0, 0}}});
            SetCadHostUstnTags(*Host, QStringLiteral("41"), {{QStringLiteral("Typ"), QStringLiteral("mur"), false, {25, 25, 0}}});
            Host->QueueInput(TCadHostInput::Click(0, 0, 0, QStringLiteral("3E")));
        } else {
            // One block reference with an attribute; "Wszystkie" answers EXBLK's question.
            const auto drawing = Host->Drawing();
            const auto block = std::dynamic_pointer_cast<ICadModelBlock>(drawing->Get_Blocks()->Add(QStringLiteral("ZNAK")));
            block->AddCircle(TCadPoint3D{0, 0, 0}, 0.5);
            const auto symbol = drawing->Get_ModelSpace()->InsertBlock(TCadPoint3D{0, 0, 0}, QStringLiteral("ZNAK"), 1, 1, 1, 0);
            symbol->Set_Handle(Host->NewEntityHandle());
            const auto attribute = symbol->GetAttributes()->AddText(QStringLiteral("x"), TCadPoint3D{1, 0, 0}, 1.0);
            attribute->Set_Handle(Host->NewEntityHandle());
            attribute->Set_XDataString(QStringLiteral("AT=A"));
            Host->QueueInput(TCadHostInput::Typed(QStringLiteral("Wszystkie")));
        }
        const int textsBefore = HostTexts();
        const size_t inputs = Host->QueuedInputCount();
        // Without a link that has answered, nothing is sent.
        Click(ustn ? "MenuItemClickedItem" : "MenuItemMapProcessingsBlockAttributesIntoText");
        // The single queued answer is still there, which shows that the command did not get as far
        // as taking input from the host.
        EXPECT_EQ(Host->QueuedInputCount(), inputs);
        // Connecting once is enough: the link has answered, and the commands below run after it is
        // closed again.
        ASSERT_TRUE(ConnectCad());
        DisconnectCad();

        Click("MenuItemMapProcessingsBlockAttributesIntoText");
        EXPECT_EQ(HostTexts(), textsBefore + (ustn ? 0 : 1));
        Click("MenuItemClickedItem");
        // On Acad and Icad the typed answer is used up by the block command, on UstnCom the click
        // on 3E by MenuItemClickedItem, so the queue goes from 1 to 0 on every column.
        EXPECT_EQ(Host->QueuedInputCount(), 0u) << "each platform's command took its answers";
        Click("MenuItemWholeDrawing");
        if (ustn) {
            EXPECT_TRUE(CadHostUstnTags(*Host, QStringLiteral("3E")).empty());
            EXPECT_TRUE(CadHostUstnTags(*Host, QStringLiteral("41")).empty());
        }
        EXPECT_TRUE(Client->Messages.empty());
    }
}

// The window is made here with its own editor, not through MakeForm, so the selected text and
// circle stand in the editor's drawing. Seven commands must leave their count and visibility as
// they were.
TEST_F(CarthisTextToolCommandsTest, OnTheEditorTheCommandsLeaveTheDrawingAlone)
{
    Form = new TCarthisFrm({}, true);
    SetCadClientApplication(Client);
    TTalvaneFrm *editor = Form->Editor();
    ASSERT_TRUE(editor);
    CadPlatform = 50;
    ASSERT_TRUE(ConnectCad());
    DisconnectCad();
    const auto space = editor->CadDoc->Get_ModelSpace();
    const auto text = space->AddText(QStringLiteral("Linia 1\\PLinia 2"), TCadPoint3D{0, 0, 0}, 2.0);
    const auto circle = space->AddCircle(TCadPoint3D{5, 5, 0}, 1.0);
    text->Set_Selected(true);
    circle->Set_Selected(true);
    Client->Answer = mrYes;
    for (const char *item : {"MenuItemMapProcessingTextMaskOn", "MenuItemMapProcessingTextMaskOff",
                             "MenuItemMapProcessingHideSelectedElements", "MenuItemMapProcessingShowHiddenElements",
                             "MenuItemMapProcessingsBlockAttributesIntoText", "MenuItemClickedItem", "MenuItemWholeDrawing"})
        Click(item);
    ASSERT_EQ(space->Get_Count(), 2);
    EXPECT_EQ(space->Item(0)->Get_EntityType(), cmeText);
    EXPECT_TRUE(text->Get_Visible());
    EXPECT_TRUE(circle->Get_Visible());
    // Only the warning before showing all was asked.
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_EQ(Client->Messages[0].DlgType, TMsgDlgType::mtWarning);
    EXPECT_EQ(CadPlatform, 50);
}

TEST_F(CarthisTextToolCommandsTest, DrawingSystemReportInPolishOnly)
{
    cataloguetest::TScratchCatalogue catalogue;
    testsupport::TRecordingCadLinkScope link;
    // Northing first here, whereas the editor test below puts the easting 6500000 in X; both
    // describe the same point.
    link.Link->SetDrawingSamplePoint(5800000, 6500000);
    MakeForm();
    QStringList reports;
    Form->TextReport = [&reports](const QString &aText) { reports << aText; };
    Click("MenuItemCheckCoordinateDrawingSystem");
    EXPECT_EQ(reports, QStringList{QStringLiteral("Rozpoznany układ współrzędnych:\r\n2000 strefa 6")});
    // A point that no system recognises: the list keeps its single report from the first click,
    // and the user gets a message with help context 13 instead.
    link.Link->SetDrawingSamplePoint(-9.0e7, -9.0e7);
    Click("MenuItemCheckCoordinateDrawingSystem");
    EXPECT_EQ(reports.size(), 1);
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_EQ(Client->Messages[0].HelpCtx, 13);
}

TEST_F(CarthisTextToolCommandsTest, OnTheEditorTheDrawingSystemShowsInTheReportWindow)
{
    cataloguetest::TScratchCatalogue catalogue;
    // The link's own services answer, as in the program.
    struct TServicesScope {
        // The previous services are put back by the destructor, so they return even when an
        // assertion leaves the test early.
        std::shared_ptr<ICadLinkServices> Previous = SetCadLinkServices(CreateCadLinkServices());
        ~TServicesScope() { SetCadLinkServices(Previous); }
    } services;
    Form = new TCarthisFrm({}, true);
    SetCadClientApplication(Client);
    TTalvaneFrm *editor = Form->Editor();
    ASSERT_TRUE(editor);
    CadPlatform = 50;
    ASSERT_TRUE(ConnectCad());
    DisconnectCad();
    // A point of the 2000 system's zone 6 (the editor's X is the easting).
    editor->CadDoc->Get_ModelSpace()->AddCircle(TCadPoint3D{6500000, 5800000, 0}, 1.0);

    QString shown;
    // Starts false, so the check at the end also fails when no window opened at all.
    bool modal = false;
    // Armed before the click, because a modal window holds the click until it is closed; the
    // handler reads the text and then presses OK to let it return.
    uitest::OnNextModal([&shown, &modal](QWidget *aWindow) {
        auto *report = qobject_cast<TtxtreportF *>(aWindow);
        ASSERT_TRUE(report) << aWindow->metaObject()->className();
        modal = report->isModal();
        shown = report->Memo1->toPlainText();
        report->BtnOK->click();
    });
    Click("MenuItemCheckCoordinateDrawingSystem");
    EXPECT_TRUE(modal);
    // The report is written with \r\n, as the test above shows; QPlainTextEdit takes that as one
    // line break and gives back \n.
    EXPECT_EQ(shown, QStringLiteral("Rozpoznany układ współrzędnych:\n2000 strefa 6"));
    EXPECT_TRUE(Client->Messages.empty());
}
