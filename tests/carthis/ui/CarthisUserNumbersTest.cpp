// Numbers the windows show to the user are in the user's number format (a decimal comma under the
// Polish locale the tests run in), each place reached as the user reaches it: the editor's menu
// items and dialogs, its coordinate fields under the mouse, the "Rastry" window after attaching a
// georeferenced picture, and the road window's reports after picking an axis and a crossbar in
// the editor. Coordinates show to the millimetre and the print set-up's corner to 2 decimals
// unless the window's own rule says otherwise (the crossbar report keeps full precision).
#include "CarthisWindowsTestSupport.h"

#include "AngleSelForm.h"
#include "FileDialogs.h"
#include "RoadFrm.h"
#include "StdMessageDialog.h"
#include "TalvaneRasterForm.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QLocale>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTreeWidget>

#include <cmath>
#include <functional>

using carthistest::TCarthisWindowsTest;

namespace {

class CarthisUserNumbersTest : public TCarthisWindowsTest
{
protected:
    void SetUp() override
    {
        TCarthisWindowsTest::SetUp();
        // The whole point of these tests: the user's settings give a decimal comma.
        ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    }

    QAction *EditorItem(const char *aName)
    {
        auto *item = Editor->findChild<QAction *>(QLatin1String(aName));
        EXPECT_TRUE(item) << aName;
        return item;
    }

    // Runs the editor's menu item, reads a text off the modal dialog it opens and closes it.
    QString ReadOffDialog(const char *aItem, const std::function<QString(QWidget *)> &aRead)
    {
        QString shown;
        uitest::OnNextModal([&](QWidget *aModal) {
            shown = aRead(aModal);
            if (auto *dialog = qobject_cast<QDialog *>(aModal))
                dialog->reject();
        });
        if (QAction *item = EditorItem(aItem))
            item->trigger();
        return shown;
    }
};

// Polish fixed-point text made by Qt's own locale, to compare the windows' texts with.
QString Polish(double aValue, int aDecimals)
{
    QLocale pl(QLocale::Polish, QLocale::Poland);
    pl.setNumberOptions(QLocale::OmitGroupSeparator);
    return pl.toString(aValue, 'f', aDecimals);
}

// The number of a text with a decimal comma (and nothing else in it), NaN otherwise.
double ReadPolish(const QString &aText)
{
    bool ok = false;
    const double value = QLocale(QLocale::Polish, QLocale::Poland).toDouble(aText, &ok);
    return ok ? value : std::nan("");
}

} // namespace

// The editor's own fields and dialogs, one row each: where the user looks, and what it shows.
TEST_F(CarthisUserNumbersTest, EditorFieldsAndDialogsShowTheUsersFormat)
{
    struct Case
    {
        const char *Place;
        std::function<QString()> Shown;
        QString Expected;
    };
    const Case cases[] = {
        {"print set-up corner: 2 decimals",
         [this] {
             // A PDF printer, so that the page is known without a printer installed.
             QPrinter &printer = Editor->Printer();
             printer.setOutputFormat(QPrinter::PdfFormat);
             printer.setPageSize(QPageSize(QPageSize::A4));
             printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
             Editor->ReadPrinterPageSize();
             // The corner the user's earlier set-up took from the view.
             Editor->PrintOrgin = {111.235590277778, 5277.5, 0};
             Editor->PrintAreaDefined = true;
             return ReadOffDialog("MenuPrintSetup", [](QWidget *aModal) {
                 auto *x = aModal->findChild<QLineEdit *>(QStringLiteral("EditXorg"));
                 auto *y = aModal->findChild<QLineEdit *>(QStringLiteral("EditYOrg"));
                 return x && y ? x->text() + QLatin1Char('|') + y->text() : QString();
             });
         },
         QStringLiteral("111,24|5277,50")},
        {"options: the line scale",
         [this] {
             Editor->Drawer->GlobalLinetypeScale = 0.5;
             return ReadOffDialog("MenuOptions", [](QWidget *aModal) {
                 auto *edit = aModal->findChild<QLineEdit *>(QStringLiteral("sclEdit"));
                 return edit ? edit->text() : QString();
             });
         },
         QStringLiteral("0,5")},
        {"lineweight list: 0.25 mm",
         [this] {
             auto *box = Editor->findChild<QComboBox *>(QStringLiteral("LineweightBox"));
             const int item = box ? box->findText(QStringLiteral("0,25")) : -1;
             return item >= 3 ? box->itemText(item) : QString();
         },
         QStringLiteral("0,25")},
        {"active angle from the angle picker: the field in full, the caption to 4 decimals",
         [this] {
             QAction *item = EditorItem("MenuActiveAngle");
             if (!item)
                 return QString();
             item->trigger();
             // The form has no meta-object of its own: found by its name.
             auto *picker = static_cast<TAngleSelForm *>(Editor->findChild<QWidget *>(QStringLiteral("TAngleSelForm")));
             if (!picker)
                 return QStringLiteral("no picker");
             // A click right of and below the dial's centre: an angle with no short decimal form.
             QTest::mouseClick(picker->Dial, Qt::LeftButton, Qt::NoModifier, picker->DialCentre() + QPoint(30, 20));
             const QString field = Editor->AngleEdit->text(), caption = picker->Button->text();
             picker->close();
             const bool fieldOk = std::abs(ReadPolish(field) - Editor->actAngle) < 1e-9;
             const bool captionOk = caption == Polish(std::round(Editor->actAngle * 10000) / 10000, 4);
             return fieldOk && captionOk && field.contains(QLatin1Char(',')) ? QStringLiteral("ok")
                                                                            : field + QLatin1Char('|') + caption;
         },
         QStringLiteral("ok")},
        {"coordinate fields under the mouse: northing | easting to the millimetre",
         [this] {
             ShowDrawingAround({-37.0, 12.5, 0}, 0.001);
             int px = 0, py = 0;
             Editor->View().WorldToScreen(-37.024, 12.5, px, py);
             // The move straight to the canvas: QTest::mouseMove sets the global cursor, which
             // lands on whatever window lies there.
             const QPointF local(px, py);
             QMouseEvent move(QEvent::MouseMove, local, Editor->Img->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
             QCoreApplication::sendEvent(Editor->Img, &move);
             double x = 0, y = 0;
             Editor->View().ScreenToWorld(px, py, x, y);
             // The text the fields must show for the world point under that pixel.
             const QString expected = Polish(y, 3) + QLatin1Char('|') + Polish(x, 3);
             const QString shown = Editor->Editx->text() + QLatin1Char('|') + Editor->Edity->text();
             return shown == expected && shown.contains(QStringLiteral("|-37,02")) ? QStringLiteral("ok") : shown;
         },
         QStringLiteral("ok")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Place);
        EXPECT_EQ(c.Shown().toStdString(), c.Expected.toStdString());
    }
}

// A point typed into the coordinate fields as the user reads them (a decimal comma) is taken as
// the pick, and the Tools menu's "test" shows it in the same format.
TEST_F(CarthisUserNumbersTest, TypedCoordinatesInTheUsersFormatArePicked)
{
    Input->Then([this] {
        Editor->Editx->setFocus();
        Editor->Editx->setText(QStringLiteral("12,5"));
        QTest::keyClick(Editor->Editx, Qt::Key_Return);
        Editor->Edity->setText(QStringLiteral("-37,024"));
        QTest::keyClick(Editor->Edity, Qt::Key_Return);
    });
    QAction *test = EditorItem("MenuTest");
    ASSERT_TRUE(test);
    test->trigger();
    EXPECT_TRUE(Input->Done());
    EXPECT_EQ(Input->Stuck, 0);
    EXPECT_EQ(Editor->StatusPrompt->text().toStdString(), "-37,024; 12,500");
}

// "Rastry": a picture placed by its world file shows its placement (northing; easting) and size
// to the millimetre, and its scales, with a decimal comma.
TEST_F(CarthisUserNumbersTest, RasterListShowsPlacementAndSizeToTheMillimetre)
{
    QImage image(100, 75, QImage::Format_RGB32);
    image.fill(qRgb(200, 0, 0));
    const QString png = Dir.filePath(QStringLiteral("ortofoto.png"));
    ASSERT_TRUE(image.save(png, "PNG"));
    // 0.1 a pixel; the world file gives the centre of the upper left pixel.
    testsupport::WriteFileBytes(Dir.filePath(QStringLiteral("ortofoto.pgw")),
                                "0.1\n0.0\n0.0\n-0.1\n7500123.45678\n5600321.98765\n");
    const TFileDialogHook previous = SetFileDialogHook([&png](TFileDialogEx &, QString &aChosen) {
        aChosen = png;
        return true;
    });
    QAction *rasters = EditorItem("MenuRasters");
    ASSERT_TRUE(rasters);
    rasters->trigger();
    ASSERT_TRUE(Editor->RasterForm);
    Editor->RasterForm->BtnAttach->click();
    SetFileDialogHook(previous);
    auto *list = Editor->RasterForm->findChild<QTreeWidget *>(QStringLiteral("ListViewRasters"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    const QTreeWidgetItem *row = list->topLevelItem(0);
    EXPECT_EQ(list->headerItem()->text(5).toStdString(), "Położenie");
    // Lower left corner: easting 7500123.45678 - 0.05, northing 5600321.98765 + 0.05 - 7.5.
    EXPECT_EQ(row->text(5).toStdString(), "5600314,538; 7500123,407");
    EXPECT_EQ(row->text(6).toStdString(), "10,000 x 7,500");
    EXPECT_EQ(row->text(7).toStdString(), "0,100000; 0,100000");
    EXPECT_EQ(row->text(4).toStdString(), "0");
}

// The road window from the main window: the axis and a crossbar picked in the editor; the
// descriptions report shows the vertices to the millimetre and the crossbar report its chainage
// metres with 2 decimals and the foot point at full precision, all with a decimal comma.
TEST_F(CarthisUserNumbersTest, RoadReportsShowTheUsersFormat)
{
    // The axis, slanted so that a foot point on it has no short decimal form.
    const TCadPoint3D a{100.25, 250.5, 0}, b{800.0, 400.0, 0};
    ModelSpace()->AddPolyline({a, b});
    Editor->Redraw(false);
    Trigger("MenuItemRoad");
    const QList<TRoadFrm *> windows = Form->findChildren<TRoadFrm *>();
    ASSERT_EQ(windows.size(), 1);
    TRoadFrm *road = windows.first();

    Input->Click((a.X + b.X) / 2, (a.Y + b.Y) / 2);
    road->ButtonSelectRoadAxis->click();
    ASSERT_TRUE(road->ButtonDrawCrossbars->isEnabled());

    road->ButtonDrawMileage->click();
    ASSERT_GE(road->GridL->rowCount(), 1);
    EXPECT_EQ(road->GridL->item(0, 1)->text().toStdString(), "250,500");
    EXPECT_EQ(road->GridL->item(0, 2)->text().toStdString(), "100,250");

    // A crossbar picked beside the axis; its foot is the perpendicular foot of the pixel picked.
    const double pickX = 421, pickY = 318;
    int px = 0, py = 0;
    Editor->View().WorldToScreen(pickX, pickY, px, py);
    double wx = 0, wy = 0;
    Editor->View().ScreenToWorld(px, py, wx, wy);
    Input->Click(pickX, pickY);
    road->ButtonDrawCrossbars->click();
    EXPECT_TRUE(Input->Done());
    ASSERT_EQ(road->GridP->rowCount(), 1);
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double t = ((wx - a.X) * dx + (wy - a.Y) * dy) / (dx * dx + dy * dy);
    const double footEast = a.X + t * dx, footNorth = a.Y + t * dy;
    const double chainage = t * std::hypot(dx, dy);
    EXPECT_EQ(road->GridP->item(0, 2)->text().toStdString(), Polish(chainage, 2).toStdString());
    const QString x = road->GridP->item(0, 4)->text(), y = road->GridP->item(0, 5)->text();
    // Full precision: 15 significant digits of a three-digit coordinate leave 12 decimals at most.
    static const QRegularExpression full(QStringLiteral("^\\d{3},\\d{9,12}$"));
    EXPECT_TRUE(full.match(x).hasMatch()) << x.toStdString();
    EXPECT_TRUE(full.match(y).hasMatch()) << y.toStdString();
    EXPECT_NEAR(ReadPolish(x), footNorth, 1e-9);
    EXPECT_NEAR(ReadPolish(y), footEast, 1e-9);
    road->close();
}

// A number typed into the road window's settings stays through a pick in the drawing: the window
// steps out of the way for the pick and comes back without reading its stored settings again.
TEST_F(CarthisUserNumbersTest, RoadSettingsTypedStayThroughAPick)
{
    const TCadPoint3D a{100, 250, 0}, b{800, 400, 0};
    ModelSpace()->AddPolyline({a, b});
    Editor->Redraw(false);
    Trigger("MenuItemRoad");
    TRoadFrm *road = Form->findChild<TRoadFrm *>();
    ASSERT_TRUE(road);
    // Closing keeps the settings for the next opening.
    const QString stored = road->PoTh->text();
    road->close();
    Trigger("MenuItemRoad");
    ASSERT_EQ(road->PoTh->text().toStdString(), stored.toStdString());
    road->PoTh->selectAll();
    QTest::keyClicks(road->PoTh, QStringLiteral("3,5"));
    road->PoLayer->selectAll();
    QTest::keyClicks(road->PoLayer, QStringLiteral("POPRZECZNIKI"));

    Input->Click((a.X + b.X) / 2, (a.Y + b.Y) / 2);
    road->ButtonSelectRoadAxis->click();
    EXPECT_TRUE(Input->Done());
    EXPECT_TRUE(road->ButtonDrawCrossbars->isEnabled());
    EXPECT_TRUE(road->isVisible());
    EXPECT_EQ(road->PoTh->text().toStdString(), "3,5");
    EXPECT_EQ(road->PoLayer->text().toStdString(), "POPRZECZNIKI");
    EXPECT_DOUBLE_EQ(road->Settings().PoTh, 3.5);
    road->close();
}
