// The main window's attribute items and the windows of the analyses, off screen on the editor
// over a small drawing as a cadastral GML import leaves it: every item is enabled and its click
// opens its window (the attribute dialog, the queries window, the search dialog, a table
// window, the report).
#include "AppIniFile.h"
#include "AtrybutyF.h"
#include "CadLinkEditorTestSupport.h"
#include "CadLinkTestSupport.h"
#include "CadTableView.h"
#include "CarthisMain.h"
#include "EntityQueriesView.h"
#include "FindObjectsForm.h"
#include "UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <deque>

namespace {

// The editor's application, answering points as well as entities from scripts.
class TBindingsEditorApplication : public cadlinktest::TTestEditorApplication
{
public:
    // Links the document and the application to each other. The back link takes the shared
    // pointer, which exists only once construction has ended, so a constructor could not set it;
    // create the application through this method.
    static std::shared_ptr<TBindingsEditorApplication> Make()
    {
        auto app = std::make_shared<TBindingsEditorApplication>();
        app->ActiveDocument = app->Document;
        app->Document->fApplication = app;
        return app;
    }
    // Notes the prompt even when it then refuses. With no scripted point left it returns false and
    // leaves aPoint untouched, so a command asking once too often gets a refusal instead of
    // waiting for a click.
    bool GetPoint(const QString &aPrompt, TCadPoint3D &aPoint) override
    {
        PickPrompts << aPrompt;
        if (Points.empty())
            return false;
        aPoint = Points.front();
        Points.pop_front();
        return true;
    }
    using TTestEditorApplication::GetPoint;
    // Taken from the front, one for each GetPoint call, so push them in the order the command asks
    // and before its item is triggered.
    std::deque<TCadPoint3D> Points;
};

// Holds one drawing for all the rows of the test: two parcels side by side, an area around them
// and two lines crossing their common edge. The rows only add picks, points and windows, so what
// one row leaves open is still there for the next.
class CarthisAttributeCommandsTest : public cadlinktest::CadLinkTest
{
protected:
    void SetUp() override
    {
        // The base comes first here and last in TearDown; the settings opened next are closed just
        // before it.
        CadLinkTest::SetUp();
        InitAppIniFile(Folder.filePath(QStringLiteral("Carthis")));
        Editor = std::make_shared<cadlinktest::TRecordingEditor>();
        App = TBindingsEditorApplication::Make();
        Editor->App = App;
        SetCadLinkEditor(Editor);
        CadPlatform = cadRvxCad;
        const auto space = App->Document->Get_ModelSpace();
        // Corners run counterclockwise from the lower left: 0, 0, 10, 10 gives (0,0), (10,0),
        // (10,10), (0,10). The last edge comes from Set_Closed, so the first corner is not
        // repeated.
        const auto square = [&](double aX0, double aY0, double aX1, double aY1, const QString &aLayer, const QString &aHandle,
                                const QString &aXdata) {
            const auto poly = space->Add3DPoly(TCadPoint3DArray{{aX0, aY0, 0}, {aX1, aY0, 0}, {aX1, aY1, 0}, {aX0, aY1, 0}});
            poly->Set_Closed(true);
            poly->Set_LayerName(aLayer);
            poly->Set_Handle(aHandle);
            poly->Set_XDataString(aXdata);
            return poly;
        };
        square(0, 0, 10, 10, QStringLiteral("Dzialka ewidencyjna"), QStringLiteral("D1"),
               QStringLiteral("KOD=EGBD03;idDzialki=141201_1.0001.1;numerDzialki=1"));
        // Shares the edge x = 10 with D1, without a gap or an overlap.
        square(10, 0, 20, 10, QStringLiteral("Dzialka ewidencyjna"), QStringLiteral("D2"),
               QStringLiteral("KOD=EGBD03;idDzialki=141201_1.0001.2;numerDzialki=2"));
        // Reaches from -5 to 30 both ways, so both parcels and both lines lie wholly inside. Its
        // attribute text is empty, so it has no KOD.
        Area = square(-5, -5, 30, 30, QStringLiteral("Obszar"), QStringLiteral("A1"), QString());
        // Crosses the common edge at x = 10, with 5 units of its length in D1 and 5 in D2.
        const auto line = space->Add3DPoly(TCadPoint3DArray{{5, 5, 0}, {15, 5, 0}});
        line->Set_Handle(QStringLiteral("W1"));
        line->Set_LayerName(QStringLiteral("Sieci"));
        line->Set_XDataString(QStringLiteral("KOD=SUWP01;wladajacy=Wodociągi"));
        Network = line;
        // Unlike W1 it has no "wladajacy", which gives the item listing networks without that
        // attribute something to find.
        const auto other = space->Add3DPoly(TCadPoint3DArray{{5, 6, 0}, {15, 6, 0}});
        other->Set_Handle(QStringLiteral("G1"));
        other->Set_LayerName(QStringLiteral("Sieci"));
        other->Set_XDataString(QStringLiteral("KOD=SUGP01"));
        // The same three layer names as set on the entities above; keep the two in step when
        // adding an entity on another layer.
        for (const char *layer : {"Dzialka ewidencyjna", "Obszar", "Sieci"})
            App->Document->Get_Layers()->Add(QString::fromLatin1(layer));
        Form = new TCarthisFrm({}, false);
        // Set after the form is built, so that Client is the one registered when the items run.
        SetCadClientApplication(Client);
        // Catches the report's text, so that a row can read it from Reports. The lambda holds the
        // fixture, which outlives the form deleted in TearDown.
        Form->TextReport = [this](const QString &aText) { Reports << aText; };
    }
    void TearDown() override
    {
        delete Form;
        for (TfrmCadTableView *table : TfrmCadTableView::OpenForms())
            delete table;
        TAtrybutyFrm::CloseAll();
        // Runs the events still posted by the closed windows while the settings are open.
        QApplication::processEvents();
        DoneAppIniFile();
        CadLinkTest::TearDown();
    }

public:
    // The table's rows reach these.
    using CadLinkTest::Client;
    // Public, because the test body belongs to a class derived by TEST_F, and its lambdas could
    // not reach protected members through a reference to this base.
    std::shared_ptr<cadlinktest::TRecordingEditor> Editor;
    std::shared_ptr<TBindingsEditorApplication> App;
    std::shared_ptr<ICadModelEntity> Area;
    std::shared_ptr<ICadModelEntity> Network;
    TCarthisFrm *Form = nullptr;
    QStringList Reports;
};

} // namespace

TEST_F(CarthisAttributeCommandsTest, EveryItemEnabledAndOpensItsWindow)
{
    // Prepare may be empty, and the loop then skips it. Check is called without a test, so each
    // row must give one: calling an empty std::function throws.
    struct TRow {
        const char *Item;
        std::function<void(CarthisAttributeCommandsTest &)> Prepare; // picks, and the modal window's answer
        std::function<void(CarthisAttributeCommandsTest &, const QString &aWhat)> Check;
    };
    QString modalTitle;
    // Must be called before the item is triggered, since a modal window holds up the click until
    // it is answered. The title is stored before the answer, which may close the window.
    const auto answerModal = [&modalTitle](std::function<void(QWidget *)> aAnswer) {
        uitest::OnNextModal([&modalTitle, aAnswer](QWidget *aWindow) {
            modalTitle = aWindow->windowTitle();
            aAnswer(aWindow);
        });
    };
    const auto closeModal = [](QWidget *aWindow) {
        if (auto *dialog = qobject_cast<QDialog *>(aWindow))
            dialog->reject();
    };
    // The layer chooser confirms the parcel layer found.
    const auto confirmLayer = [&modalTitle] {
        uitest::OnNextModal(
            [&modalTitle](QWidget *aWindow) {
                modalTitle = aWindow->windowTitle();
                // The cast is unchecked: it relies on the condition below, which lets through only
                // a TfrmEntityQueriesView acting as layer selector.
                static_cast<QDialog *>(aWindow)->accept();
            },
            nullptr,
            [](QWidget *aWindow) {
                const auto *view = dynamic_cast<TfrmEntityQueriesView *>(aWindow);
                return view && view->IsLayerSelector();
            },
            3000);
    };
    // Includes tables left open by earlier rows, so the checks look for a title among the others
    // and never compare the whole list.
    const auto tableTitles = [] {
        QStringList titles;
        for (TfrmCadTableView *table : TfrmCadTableView::OpenForms())
            titles << table->windowTitle();
        return titles;
    };
    const TRow rows[] = {
        {"MenuItemObjectAttributes", [](CarthisAttributeCommandsTest &t) { t.App->Picks.push_back(t.Network); },
         [](CarthisAttributeCommandsTest &, const QString &aWhat) {
             TAtrybutyFrm *window = TAtrybutyFrm::FindWindowOfHandle(QStringLiteral("W1"));
             ASSERT_TRUE(window) << qPrintable(aWhat);
             EXPECT_EQ(window->windowTitle(), QStringLiteral("Obiekt W1"));
         }},
        {"MenuItemObjectAttributeTables", [&](CarthisAttributeCommandsTest &) { answerModal(closeModal); },
         [&](CarthisAttributeCommandsTest &, const QString &) { EXPECT_EQ(modalTitle, QStringLiteral("Wybierz warstwę")); }},
        {"MenuItemFindByAttributes",
         [&](CarthisAttributeCommandsTest &) {
             answerModal([](QWidget *aWindow) {
                 auto *dialog = dynamic_cast<TfrmFindObjects *>(aWindow);
                 ASSERT_TRUE(dialog);
                 dialog->cbbAttributeName->setEditText(QStringLiteral("KOD"));
                 // Lower case here, while the title expected below has "EGBD03", so the row also
                 // covers the change of case.
                 dialog->edtAttributeValue->setText(QStringLiteral("egbd03"));
                 dialog->btnSearch->click();
             });
         },
         [&](CarthisAttributeCommandsTest &, const QString &) {
             EXPECT_TRUE(tableTitles().contains(QStringLiteral("KOD = EGBD03"))) << qPrintable(tableTitles().join('|'));
         }},
        {"MenuItemParcelsInBuffer",
         [&](CarthisAttributeCommandsTest &t) {
             t.App->Picks.push_back(t.Area);
             confirmLayer();
         },
         [&](CarthisAttributeCommandsTest &, const QString &) {
             EXPECT_EQ(modalTitle, QStringLiteral("Wybierz warstwę działek"));
             EXPECT_TRUE(tableTitles().contains(QStringLiteral("Poligony (np. działki) we wskazanym poligonie")))
                 << qPrintable(tableTitles().join('|'));
         }},
        {"MenuItemListObjectsOnTheParcel", [](CarthisAttributeCommandsTest &t) { t.App->Picks.push_back(t.Area); },
         [&](CarthisAttributeCommandsTest &, const QString &) {
             EXPECT_TRUE(tableTitles().contains(QStringLiteral("Obiekty wewnątrz działki"))) << qPrintable(tableTitles().join('|'));
         }},
        {"MenuItemListParcelsObjectsLocated",
         [&](CarthisAttributeCommandsTest &t) {
             t.App->Picks.push_back(t.Network);
             confirmLayer();
         },
         [&](CarthisAttributeCommandsTest &, const QString &) {
             EXPECT_EQ(modalTitle, QStringLiteral("Wybierz warstwę działek"));
             // The title ends with the handle of the picked entity, here W1.
             EXPECT_TRUE(tableTitles().contains(
                 QStringLiteral("Poligony (np. działki) na których znajduje się wskazany obiekt [W1]")))
                 << qPrintable(tableTitles().join('|'));
         }},
        {"MenuItemListNetworksOwners", [&](CarthisAttributeCommandsTest &) { answerModal(closeModal); },
         [&](CarthisAttributeCommandsTest &, const QString &) {
             EXPECT_EQ(modalTitle, QStringLiteral("Lista gestorów sieci uzbrojenia terenu"));
         }},
        {"MenuItemSelectionNetworksWithoutOwners", {},
         [&](CarthisAttributeCommandsTest &, const QString &) {
             EXPECT_TRUE(tableTitles().contains(QStringLiteral("Sieci uzbrojenia terenu z pustym atrybutem \"wladajacy\"")))
                 << qPrintable(tableTitles().join('|'));
         }},
        {"MenuItemListNetworkSections", {},
         [&](CarthisAttributeCommandsTest &, const QString &) {
             EXPECT_TRUE(tableTitles().contains(QStringLiteral("Odcinki sieci uzbrojenia"))) << qPrintable(tableTitles().join('|'));
         }},
        {"MenuItemGMLParcelInfo", [](CarthisAttributeCommandsTest &t) { t.App->Points.push_back(TCadPoint3D{5, 5, 0}); },
         [](CarthisAttributeCommandsTest &t, const QString &) {
             // Reports is not emptied between rows, so this count also requires that no earlier
             // row made a report. The scripted point (5, 5) lies in D1, hence the identifier
             // ending in ".1".
             ASSERT_EQ(t.Reports.size(), 1);
             EXPECT_TRUE(t.Reports[0].contains(QStringLiteral("141201_1.0001.1"))) << qPrintable(t.Reports[0]);
         }},
        {"MenuItemGMLListOfParcels", [&](CarthisAttributeCommandsTest &) { confirmLayer(); },
         [&](CarthisAttributeCommandsTest &, const QString &) {
             EXPECT_TRUE(tableTitles().contains(QStringLiteral("Wykaz działek i podmiotów wg danych EGiB z GML")))
                 << qPrintable(tableTitles().join('|'));
         }},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Item);
        QAction *item = Form->MenuItem(QLatin1String(row.Item));
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isEnabled());
        // Otherwise a title left by an earlier row could satisfy this row's check though no window
        // opened.
        modalTitle.clear();
        if (row.Prepare)
            row.Prepare(*this);
        item->trigger();
        // Lets windows and updates that the click only posted as events take effect before the
        // check.
        QApplication::processEvents();
        row.Check(*this, QString::fromLatin1(row.Item));
    }
}
