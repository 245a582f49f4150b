// Values of the AutoLISP entity dump are parsed from the line's bytes: each reads as its decoded
// line reads (blanks of the code page trimmed, a malformed point refused), names that many
// entities carry are read once, and a polyline's announced vertex count is a hint, not a size.
#include "CadLinkSettings.h"
#include "CadModelImpl.h"
#include "DumpLineReader.h"
#include "LispDumpReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The byte strings below are written in code page 1250, so the global setting is pinned to it for
// each test and put back afterwards.
class LispDumpValues : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FCodePage = CadLinkCodePage;
        CadLinkCodePage = 1250;
    }
    void TearDown() override { CadLinkCodePage = FCodePage; }

private:
    int FCodePage = 1250;
};

// One entity's pairs after its -1 pair, CR LF ended.
std::string Entity(const char *aKind, const char *aHandle, const std::string &aPairs)
{
    // Pairs are laid end to end, a code line and then its value line, so aPairs has to hold whole
    // pairs with their line ends. Otherwise an entity appended after this one would be read out of
    // step.
    return std::string("-1\r\n<Entity name: 7ff700000001>\r\n0\r\n") + aKind + "\r\n5\r\n" + aHandle + "\r\n" + aPairs;
}

template<typename T>
std::shared_ptr<T> As(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    // Null when the entity does not offer the interface, so a wrong kind shows up at the
    // ASSERT_TRUE of a check.
    return std::dynamic_pointer_cast<T>(aEntity);
}

TEST_F(LispDumpValues, ReadFromBytesAsTheirDecodedLines)
{
    struct Case
    {
        const char *Name;
        std::string Data;
        int Count;   // entities read
        int Skipped; // entities passed over
        // Left null for data that yields no entity to look at.
        std::function<void(const std::shared_ptr<ICadModelEntities> &)> Check;
    };
    // Some literals are cut in two because a hex escape takes in all hex digits after it: without
    // the cut, the 2 of 2.5 after \xA0 and the d after \xF3 would become part of the escape.
    const Case cases[] = {
        // 0xA0 is the no-break space of code page 1250: a blank of the decoded line.
        {"no-break spaces around a point and a number",
         Entity("CIRCLE", "A1", "10\r\n\xA0(1.5 2.5 3.5)\xA0\r\n40\r\n\xA0" "2.5\r\n"), 1, 0,
         [](const std::shared_ptr<ICadModelEntities> &aRead) {
             auto circle = As<ICadModelCircleEntity>(aRead->Item(0));
             ASSERT_TRUE(circle);
             const TCadPoint3D c = circle->Get_InsertionPoint();
             EXPECT_EQ(c.X, 1.5);
             EXPECT_EQ(c.Y, 2.5);
             EXPECT_EQ(c.Z, 3.5);
             EXPECT_EQ(circle->Get_Radius(), 2.5);
         }},
        {"blanks around codes and inside the parentheses",
         Entity("POINT", "A2", " 10 \r\n( 7.25  8.5 )\r\n\t8\r\nDzia\xB3ki \r\n"), 1, 0,
         [](const std::shared_ptr<ICadModelEntities> &aRead) {
             auto point = As<ICadModelInsertionPointEntity>(aRead->Item(0));
             ASSERT_TRUE(point);
             // The point has two numbers only, which is still well formed; the accepted counts are
             // two and three, as the rows with one and four show.
             EXPECT_EQ(point->Get_InsertionPoint().X, 7.25);
             EXPECT_EQ(point->Get_InsertionPoint().Y, 8.5);
             EXPECT_EQ(point->Get_LayerName(), QStringLiteral("Działki"));
         }},
        {"a tab between two numbers of a point", Entity("POINT", "A3", "10\r\n(1.0\t2.0 3.0)\r\n"), 0, 1, nullptr},
        {"four numbers in a point", Entity("POINT", "A4", "10\r\n(1 2 3 4)\r\n"), 0, 1, nullptr},
        {"one number in a point", Entity("POINT", "A5", "10\r\n(1)\r\n"), 0, 1, nullptr},
        {"a point that is no list is passed over", Entity("POINT", "A6", "10\r\n1 2 3\r\n10\r\n(4 5 6)\r\n"), 1, 0,
         [](const std::shared_ptr<ICadModelEntities> &aRead) {
             // Text without parentheses does not spoil the entity as a malformed list does. The
             // later pair with the same code supplies the point, hence 4.
             EXPECT_EQ(As<ICadModelInsertionPointEntity>(aRead->Item(0))->Get_InsertionPoint().X, 4.0);
         }},
        {"a radius that is no number", Entity("CIRCLE", "A7", "10\r\n(1 2 0)\r\n40\r\n2,5\r\n"), 0, 1, nullptr},
        {"a vertex count beyond any memory is a hint only",
         Entity("LWPOLYLINE", "A8", "90\r\n2000000000\r\n10\r\n(0 0)\r\n42\r\n0.5\r\n10\r\n(4 0)\r\n"), 1, 0,
         [](const std::shared_ptr<ICadModelEntities> &aRead) {
             auto polyline = As<ICadModelPolyarcEntity>(aRead->Item(0));
             ASSERT_TRUE(polyline);
             // Two billion vertices are announced and two follow; the count comes from the pairs
             // really read. The bulge comes after the first vertex and so belongs to index 0.
             EXPECT_EQ(polyline->Get_VertexCount(), 2);
             EXPECT_EQ(polyline->GetBulge(0), 0.5);
         }},
        {"a polyline without bulges becomes a plain one, the next keeps its arc",
         Entity("LWPOLYLINE", "A9", "90\r\n2\r\n10\r\n(0 0)\r\n42\r\n0\r\n10\r\n(4 0)\r\n") +
             Entity("LWPOLYLINE", "AA", "90\r\n2\r\n10\r\n(0 0)\r\n10\r\n(4 0)\r\n42\r\n-1\r\n"),
         2, 0,
         [](const std::shared_ptr<ICadModelEntities> &aRead) {
             // A bulge of 0 counts as none, so the first entity changes its kind but keeps its
             // handle. The second has its bulge after the second vertex, so it is found at index 1
             // and not at 0.
             EXPECT_EQ(aRead->Item(0)->Get_EntityType(), cmePolyline);
             EXPECT_EQ(aRead->Item(0)->Get_Handle(), QStringLiteral("A9"));
             EXPECT_EQ(aRead->Item(1)->Get_EntityType(), cmePolyarc);
             EXPECT_EQ(As<ICadModelPolyarcEntity>(aRead->Item(1))->GetBulge(1), -1.0);
         }},
        {"a code with a no-break space is still its code",
         Entity("TEXT", "AB", "1\xA0\r\n\xA3\xF3" "d\x9F\r\n40\r\n2\r\n"), 1, 0,
         [](const std::shared_ptr<ICadModelEntities> &aRead) {
             auto text = As<ICadModelTextEntity>(aRead->Item(0));
             ASSERT_TRUE(text);
             // The bytes A3 F3 64 9F read in code page 1250 give this word.
             EXPECT_EQ(text->Get_TextString(), QStringLiteral("Łódź"));
             EXPECT_EQ(text->Get_Height(), 2.0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TDumpLineReader lines(c.Data, QStringLiteral("mem"));
        TLispDumpReader reader(lines);
        const std::shared_ptr<ICadModelEntities> read = reader.ReadAll();
        // ReadAll may hand back null, which counts as no entities.
        EXPECT_EQ(read ? read->Get_Count() : 0, c.Count);
        EXPECT_EQ(reader.SkippedEntities(), c.Skipped);
        // The checks call Item with fixed indexes, so they run only when the expected number of
        // entities was read.
        if (c.Check && read && read->Get_Count() == c.Count)
            c.Check(read);
    }
}

// Every block reference on one layer and with one block name: the names are read once and the
// entities share them.
TEST_F(LispDumpValues, RepeatedNamesAreOneText)
{
    std::string data;
    // The three entities differ in their handles alone: B0, B1 and B2.
    for (int i = 0; i < 3; ++i)
        data += Entity("INSERT", ("B" + std::to_string(i)).c_str(), "8\r\nOPISY\r\n2\r\nPUNKT\r\n10\r\n(1 2 0)\r\n");
    TDumpLineReader lines(data, QStringLiteral("mem"));
    TLispDumpReader reader(lines);
    const auto read = reader.ReadAll();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->Get_Count(), 3);
    const QString first = read->Item(0)->Get_LayerName();
    const QString block = As<ICadModelSymbolEntity>(read->Item(0))->Get_Name();
    EXPECT_EQ(first, QStringLiteral("OPISY"));
    EXPECT_EQ(block, QStringLiteral("PUNKT"));
    for (int i = 1; i < 3; ++i) {
        // Equal text would not prove sharing. QString copies share one buffer until one is
        // changed, so equal data pointers show that the name was stored once.
        EXPECT_EQ(read->Item(i)->Get_LayerName().constData(), first.constData());
        EXPECT_EQ(As<ICadModelSymbolEntity>(read->Item(i))->Get_Name().constData(), block.constData());
    }
}

} // namespace
