// The terrain model made from the main window says what it could not do: a point of the drawing
// at absurd coordinates is left out of the model and counted, and of two crossing break lines the
// one the other flipped out of the mesh is counted; the model in the editor stays valid.
#include "CarthisWindowsTestSupport.h"
#include "NMTcreatorView.h"
#include "StdMessageDialog.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using CarthisTerrainModelWarningsTest = carthistest::TCarthisWindowsTest;

} // namespace

TEST_F(CarthisTerrainModelWarningsTest, TheModelCountsWhatItLeftOut)
{
    // Four heights around a square, a point far off at 1e155, and the square's two diagonals as
    // 3D break lines: they cross, so both cannot be mesh edges.
    const auto space = ModelSpace();
    const TCadPoint3D a{440, 290, 1}, b{460, 290, 2}, c{460, 310, 3}, d{440, 310, 4};
    for (const TCadPoint3D &p : {a, b, c, d})
        space->AddPoint(p);
    space->AddPoint({1e155, 300, 5});
    space->Add3DPoly(TCadPoint3DArray{b, d});
    space->Add3DPoly(TCadPoint3DArray{a, c});
    const int before = space->Get_Count();

    uitest::OnNextModal(
        [](QWidget *aModal) {
            auto *view = qobject_cast<TfrmNMTcreatorView *>(aModal);
            ASSERT_TRUE(view);
            view->CheckBoxUseGeoTables->setChecked(false);
            view->CheckBoxUseDrawing->click();
            ASSERT_TRUE(view->CheckBoxUseDrawing->isChecked());
            view->ButtonOK->click();
        },
        nullptr, [](QWidget *aModal) { return qobject_cast<TfrmNMTcreatorView *>(aModal) != nullptr; });
    QString warning;
    uitest::OnNextModal(
        [&warning](QWidget *aModal) {
            auto *box = qobject_cast<TVmMessageDialog *>(aModal);
            ASSERT_TRUE(box);
            warning = box->Message()->text();
            box->Button(mbOK)->click();
        },
        nullptr, [](QWidget *aModal) { return qobject_cast<TVmMessageDialog *>(aModal) != nullptr; });
    Trigger("MenuItemCreatingNMT");
    QApplication::processEvents();

    const QStringList lines = warning.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << warning.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Punkty pominięte w modelu"))) << warning.toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(": 1")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Odcinki linii nieciągłości"))) << warning.toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(": 1")));

    // Two triangles over the square, counter-clockwise, none reaching the far point.
    int triangles = 0;
    for (int i = before; i < space->Get_Count(); ++i) {
        const auto tri = std::dynamic_pointer_cast<ICadModelPolylineEntity>(space->Item(i));
        ASSERT_TRUE(tri && tri->Get_VertexCount() == 3) << i;
        ++triangles;
        const TCadPoint3D p = tri->Get_Vertex(0), q = tri->Get_Vertex(1), r = tri->Get_Vertex(2);
        EXPECT_GT((q.X - p.X) * (r.Y - p.Y) - (q.Y - p.Y) * (r.X - p.X), 0.0);
        for (const TCadPoint3D &v : {p, q, r})
            EXPECT_TRUE(v.X >= 440 && v.X <= 460 && v.Y >= 290 && v.Y <= 310) << v.X << " " << v.Y;
    }
    EXPECT_EQ(triangles, 2);
}
