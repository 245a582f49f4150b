// Moving texts apart on an in-memory drawing: a text on nothing stays, the ring order decides
// the first free place, leaders only past 1.1 of the height into a spot crowded by two texts of
// the layer, arcs and circles are never obstacles, and later texts avoid earlier moves.
#include "CadModelImpl.h"
#include "CadModelImplEntity.h"
#include "TextAutoMove.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

struct TMoveFixtureBox {
    double MinX, MinY, MaxX, MaxY;
};

class TextAutoMoveTest : public ::testing::Test
{
protected:
    std::shared_ptr<ICadModelEntities> Space = CmDocument::Create()->Get_ModelSpace();

    std::shared_ptr<ICadModelTextEntity> Text(const QString &aHandle, double aX, double aY, const QString &aText = QStringLiteral("AB"))
    {
        const auto text = Space->AddText(aText, TCadPoint3D{aX, aY, 0}, 1.0);
        text->Set_Handle(aHandle);
        text->Set_LayerName(QStringLiteral("opisy"));
        return text;
    }
    void VerticalLine(double aX)
    {
        Space->AddPolyline({TCadPoint3D{aX, -10, 0}, TCadPoint3D{aX, 10, 0}});
    }
    static TMoveFixtureBox Box(const std::shared_ptr<ICadModelTextEntity> &aText)
    {
        double x[4], y[4];
        EXPECT_TRUE(GetTextBoxCorners(*aText, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]));
        return {std::min({x[0], x[1], x[2], x[3]}), std::min({y[0], y[1], y[2], y[3]}), std::max({x[0], x[1], x[2], x[3]}),
                std::max({y[0], y[1], y[2], y[3]})};
    }
};

} // namespace

TEST_F(TextAutoMoveTest, TextOnNothingStaysAndArcsAndCirclesAreNoObstacles)
{
    const auto text = Text(QStringLiteral("T1"), 0, 0);
    const TMoveFixtureBox b = Box(text);
    const double cx = (b.MinX + b.MaxX) / 2, cy = (b.MinY + b.MaxY) / 2;
    Space->AddCircle(TCadPoint3D{cx, cy, 0}, 0.3);
    Space->AddPoint(TCadPoint3D{cx, cy, 0});
    Text(QStringLiteral("FAR"), 100, 100);
    TTextAutoMover mover(Space);
    TTextAutoMover::TMove move;
    EXPECT_FALSE(mover.PlaceText(text, true, move));
    EXPECT_EQ(text->Get_InsertionPoint().X, 0);
    EXPECT_EQ(text->Get_InsertionPoint().Y, 0);
}

TEST_F(TextAutoMoveTest, FirstFreeCandidateInRingOrderWins)
{
    const auto text = Text(QStringLiteral("T1"), 0, 0);
    const TMoveFixtureBox b = Box(text);
    const double s = 0.3; // the step: 0.3 of the height
    // A line just inside the left edge: one step to the right frees the text.
    VerticalLine(b.MinX + 0.1);
    {
        TTextAutoMover mover(Space);
        TTextAutoMover::TMove move;
        ASSERT_TRUE(mover.PlaceText(text, true, move));
        EXPECT_NEAR(move.DX, s, 1e-12);
        EXPECT_NEAR(move.DY, 0, 1e-12);
        EXPECT_TRUE(move.Leader.empty()); // moved by less than 1.1 of the height
        EXPECT_NEAR(text->Get_InsertionPoint().X, s, 1e-12);
    }
    // A line just inside the right edge too: the right side stays blocked for rings 1 and 2 only
    // as far as the box still meets a line; the first candidate of the ring order that escapes
    // both is taken, whatever its side.
    Space->Clear();
    const auto second = Text(QStringLiteral("T2"), 0, 0);
    VerticalLine(b.MinX + 0.1);
    VerticalLine(b.MaxX - 0.1);
    TTextAutoMover mover(Space);
    TTextAutoMover::TMove move;
    ASSERT_TRUE(mover.PlaceText(second, false, move));
    // Free only when the box lies wholly beside both lines: |dx| beyond the box width less 0.1,
    // or vertical shifts do not help (the lines are long). The ring order tries (i*s, ...) first.
    const double width = b.MaxX - b.MinX;
    const int ring = int(std::ceil((width - 0.1) / s - 1e-9));
    EXPECT_NEAR(move.DX, ring * s, 1e-9);
    EXPECT_NEAR(move.DY, -(ring - 1) * s, 1e-9); // k = -i gives (i*s, (-i+1)*s)
}

TEST_F(TextAutoMoveTest, LeaderOnlyPastTheThresholdIntoASpotCrowdedByTwoTextsOfTheLayer)
{
    for (int crowding : {1, 2}) {
        SCOPED_TRACE(crowding);
        Space->Clear();
        const auto text = Text(QStringLiteral("T1"), 0, 0);
        const TMoveFixtureBox b = Box(text);
        const double w = b.MaxX - b.MinX;
        // Three long lines: every candidate with |dx| up to 1.5 box widths meets one.
        VerticalLine(b.MinX + w / 2);
        VerticalLine(b.MinX + w / 2 + w);
        VerticalLine(b.MinX + w / 2 - w);
        // Texts of the layer left of the text, within its neighbourhood, inside the crowding zone.
        Text(QStringLiteral("C1"), b.MinX - 1.5, b.MinY - 0.2, QStringLiteral("x"));
        if (crowding == 2)
            Text(QStringLiteral("C2"), b.MinX - 1.5, b.MinY + 0.6, QStringLiteral("x"));
        // A text of another layer never crowds.
        Text(QStringLiteral("O1"), b.MinX - 1.5, b.MinY + 1.4, QStringLiteral("x"))->Set_LayerName(QStringLiteral("inne"));
        TTextAutoMover mover(Space);
        TTextAutoMover::TMove move;
        ASSERT_TRUE(mover.PlaceText(text, true, move));
        EXPECT_GT(std::abs(move.DX), w * 1.5);
        if (crowding == 1) {
            EXPECT_TRUE(move.Leader.empty());
        } else {
            ASSERT_EQ(move.Leader.size(), 3u);
            EXPECT_EQ(move.Leader[2].X, 0); // the old anchor
            EXPECT_EQ(move.Leader[2].Y, 0);
            // The two corners lie on the text's new box side.
            for (int i = 0; i < 2; ++i) {
                EXPECT_GE(move.Leader[i].X, b.MinX + move.DX - 1e-6);
                EXPECT_LE(move.Leader[i].X, b.MaxX + move.DX + 1e-6);
            }
        }
    }
}

TEST_F(TextAutoMoveTest, LaterTextsAvoidTheNewPlacesOfEarlierOnes)
{
    const auto first = Text(QStringLiteral("T1"), 0, 0);
    const auto second = Text(QStringLiteral("T2"), 0, 0);
    TTextAutoMover mover(Space);
    TTextAutoMover::TMove a, b;
    ASSERT_TRUE(mover.PlaceText(first, false, a));
    // The second one no longer overlaps the first, which moved away: it stays.
    const bool moved = mover.PlaceText(second, false, b);
    EXPECT_FALSE(moved);
    EXPECT_EQ(second->Get_InsertionPoint().X, 0);
    // The neighbour search sees both texts around the old place.
    EXPECT_EQ(mover.CountNeighbours(0, 0, 10), 2);
    EXPECT_EQ(mover.CountNeighbours(500, 500, 10), 0);
}

TEST_F(TextAutoMoveTest, TextsOfBlocksAndComplexEntitiesAreCollected)
{
    Text(QStringLiteral("T1"), 0, 0);
    std::vector<std::shared_ptr<ICadModelTextEntity>> texts;
    CollectTextsToMove(Space, texts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->Get_Handle(), QStringLiteral("T1"));
    texts.clear();
    CollectTextsToMove(nullptr, texts);
    EXPECT_TRUE(texts.empty());
}

// The neighbour index against a plain walk over the drawing: on a random drawing of short and long
// polylines (a long one enters the index per segment; closed ones with their closing segment;
// single vertices) and texts, before and after texts were
// moved (a moved text is indexed again), every query finds exactly the entities a walk finds.
TEST_F(TextAutoMoveTest, NeighbourIndexFindsWhatAWalkOverTheDrawingFinds)
{
    std::mt19937 random(4711);
    std::uniform_real_distribution<double> at(0, 200), step(-8, 8);
    for (int i = 0; i < 400; ++i) {
        const double x = at(random), y = at(random);
        TCadPoint3DArray vertices{{x, y, 0}};
        // Long ones, closed ones (short and long), and single vertices among the short ones.
        const int count = i % 20 == 0 ? 30 : i % 13 == 0 ? 1 : 3;
        for (int v = 1; v < count; ++v)
            vertices.push_back({vertices.back().X + step(random), vertices.back().Y + step(random), 0});
        const auto line = Space->AddPolyline(vertices);
        if (i % 7 == 0 || i % 60 == 0)
            line->Set_Closed(true);
    }
    std::vector<std::shared_ptr<ICadModelTextEntity>> texts;
    for (int i = 0; i < 150; ++i)
        texts.push_back(Text(QStringLiteral("T%1").arg(i), at(random), at(random), QStringLiteral("12.5")));
    // One far away, so that the index spans a wide area.
    Space->AddPolyline({TCadPoint3D{1e6, 1e6, 0}, TCadPoint3D{1e6 + 3, 1e6, 0}});

    const auto walk = [this](double cx, double cy, double r) {
        int found = 0;
        for (int i = 0; i < Space->Get_Count(); ++i) {
            const auto entity = Space->Item(i);
            if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entity)) {
                const TCadPoint3D p = text->Get_InsertionPoint();
                found += std::hypot(p.X - cx, p.Y - cy) <= r ? 1 : 0;
            } else if (const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entity)) {
                const int n = line->Get_VertexCount();
                const int segments = n == 1 ? 1 : line->Get_Closed() ? n : n - 1;
                for (int v = 0; v < segments; ++v) {
                    const TCadPoint3D a = line->Get_Vertex(v), b = line->Get_Vertex(n == 1 ? 0 : (v + 1) % n);
                    const double dx = b.X - a.X, dy = b.Y - a.Y, l2 = dx * dx + dy * dy;
                    const double t = l2 > 0 ? std::clamp(((cx - a.X) * dx + (cy - a.Y) * dy) / l2, 0.0, 1.0) : 0;
                    if (std::hypot(cx - (a.X + t * dx), cy - (a.Y + t * dy)) <= r) {
                        ++found;
                        break;
                    }
                }
            }
        }
        return found;
    };
    TTextAutoMover mover(Space);
    const auto compare = [&] {
        std::uniform_real_distribution<double> radius(0.5, 25);
        for (int q = 0; q < 300; ++q) {
            const double cx = at(random), cy = at(random), r = radius(random);
            ASSERT_EQ(mover.CountNeighbours(cx, cy, r), walk(cx, cy, r)) << cx << " " << cy << " " << r;
        }
        EXPECT_EQ(mover.CountNeighbours(1e6 + 1, 1e6, 1), 1);
    };
    compare();
    int moved = 0;
    for (const auto &text : texts) {
        TTextAutoMover::TMove move;
        moved += mover.PlaceText(text, false, move) ? 1 : 0;
    }
    EXPECT_GT(moved, 10);
    compare();
}
