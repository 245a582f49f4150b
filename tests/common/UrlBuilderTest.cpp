// Request URLs: parameter order and replacement, value arrays, and percent-encoding of every
// name and value so that no value can add or change a parameter.
#include "UrlBuilder.h"

#include <gtest/gtest.h>

// Takes URL builders through their cycle: NewURLBuilder splits a base address into parameters,
// AddParam and the value-array calls change them, GetParam reads a decoded value and Build writes
// the encoded address. The changing calls can be chained. A name is matched without regard to
// case, and adding it again replaces name and value in place, so SERVICE keeps the first position
// of service. An empty value removes the parameter, and with the last one the question mark goes
// too. Splitting and joining of delimited text is also tested by itself.
TEST(URLBuilder, KeepsOrderAndReplacesAParameterIgnoringCase)
{
    auto b = NewURLBuilder(QStringLiteral("  https://host/wfs  "), QLatin1Char(','));
    EXPECT_EQ(b->Build(), QStringLiteral("https://host/wfs"));
    b->AddParam(QStringLiteral("service"), QStringLiteral("WFS"))
        .AddParam(QStringLiteral("REQUEST"), QStringLiteral("GetFeature"))
        .AddParam(QStringLiteral("count"), QStringLiteral("10"));
    b->AddParam(QStringLiteral("SERVICE"), QStringLiteral("WMS"));
    EXPECT_EQ(b->Build(), QStringLiteral("https://host/wfs?SERVICE=WMS&REQUEST=GetFeature&count=10"));
    EXPECT_EQ(b->GetParam(QStringLiteral("Service")), QStringLiteral("WMS"));
    b->AddParam(QStringLiteral("request"), QString());
    EXPECT_EQ(b->Build(), QStringLiteral("https://host/wfs?SERVICE=WMS&count=10"));
    EXPECT_EQ(b->GetParam(QStringLiteral("REQUEST")), QString());
    b->AddParam(QStringLiteral("SERVICE"), QString()).AddParam(QStringLiteral("count"), QString());
    EXPECT_EQ(b->Build(), QStringLiteral("https://host/wfs"));
}

TEST(URLBuilder, TakesTheQueryOfItsBaseApart)
{
    struct Case
    {
        const char *Base;
        const char *Name;
        const char *Value;
        const char *Built;
    };
    // Outside quotes a blank separates parameters just as "&" does, so "A=1 B=2" becomes two;
    // quotes around "N=a b" keep it whole. Values are decoded on reading and encoded again by
    // Build.
    const Case cases[] = {
        {"http://h/p?A=1&B=2", "B", "2", "http://h/p?A=1&B=2"},
        {"http://h/p?q=a%20b&x=%C5%81%C3%B3d%C5%BA", "x", "Łódź", "http://h/p?q=a%20b&x=%C5%81%C3%B3d%C5%BA"},
        {"http://h/p?A=1 B=2", "B", "2", "http://h/p?A=1&B=2"},
        {"http://h/p?\"N=a b\"&M=1", "N", "a b", "http://h/p?N=a%20b&M=1"},
        {"http://h/p?flag&K=v", "K", "v", "http://h/p?flag&K=v"},
        {"http://h/p?", "A", "", "http://h/p"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Base);
        auto b = NewURLBuilder(QString::fromUtf8(c.Base), QLatin1Char(','));
        EXPECT_EQ(b->GetParam(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Value));
        EXPECT_EQ(b->Build(), QString::fromUtf8(c.Built));
    }
    // An item without "=" is kept but has no name.
    EXPECT_EQ(NewURLBuilder(QStringLiteral("http://h/p?flag"), QLatin1Char(','))->GetParam(QStringLiteral("flag")), QString());
}

TEST(URLBuilder, PercentEncodesNamesAndValues)
{
    struct Case
    {
        const char *Name;
        const char *Value;
        const char *Query;
    };
    // Letters, digits and "-._~" stay as they are; other characters become their UTF-8 bytes, so
    // "Ł" gives %C5%81. With "&" and "=" encoded, "a&b=c" stays one value and cannot start a
    // parameter b.
    const Case cases[] = {
        {"q", "a&b=c", "q=a%26b%3Dc"},
        {"typ name", "x#y", "typ%20name=x%23y"},
        {"miasto", "Łódź", "miasto=%C5%81%C3%B3d%C5%BA"},
        {"srs", "EPSG:2180", "srs=EPSG%3A2180"},
        {"bbox", "1.5,2,3,4", "bbox=1.5%2C2%2C3%2C4"},
        {"safe", "AZaz09-._~", "safe=AZaz09-._~"},
        {"plus", "a+b/c?\"d\"", "plus=a%2Bb%2Fc%3F%22d%22"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Value);
        auto b = NewURLBuilder(QStringLiteral("https://h/s"), QLatin1Char(','));
        b->AddParam(QString::fromUtf8(c.Name), QString::fromUtf8(c.Value));
        EXPECT_EQ(b->Build(), QStringLiteral("https://h/s?") + QString::fromUtf8(c.Query));
        EXPECT_EQ(b->GetParam(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Value));
        // What was built reads back to the same parameter.
        EXPECT_EQ(NewURLBuilder(b->Build(), QLatin1Char(','))->GetParam(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Value));
    }
}

TEST(URLBuilder, JoinsValueArraysWithTheDivider)
{
    auto b = NewURLBuilder(QStringLiteral("https://h/wfs"), QLatin1Char(','));
    b->AddParam(QStringLiteral("SERVICE"), QStringLiteral("WFS"));
    // The array is joined first and encoded later: "a b" holds a blank and gets quotes, and Build
    // then encodes quotes, blank and divider alike.
    b->BeginValueArray(QStringLiteral("a b")).AddValueArray(QStringLiteral("c")).AddParamArray(QStringLiteral("TYPENAME"));
    EXPECT_EQ(b->GetParam(QStringLiteral("TYPENAME")), QStringLiteral("\"a b\",c"));
    EXPECT_EQ(b->Build(), QStringLiteral("https://h/wfs?SERVICE=WFS&TYPENAME=%22a%20b%22%2Cc"));

    // The array stays until the next BeginValueArray; line breaks give one item per line.
    b->AddValueArray(QStringLiteral("d")).AddParamArray(QStringLiteral("more"));
    EXPECT_EQ(b->GetParam(QStringLiteral("more")), QStringLiteral("\"a b\",c,d"));
    // A carriage return with its line feed counts as one break, and the break at the end adds no
    // empty item.
    b->BeginValueArray(QStringLiteral("x\r\ny\nz\r")).AddParamArray(QStringLiteral("more"));
    EXPECT_EQ(b->GetParam(QStringLiteral("more")), QStringLiteral("x,y,z"));
    // An empty array removes the parameter.
    b->BeginValueArray(QString()).AddParamArray(QStringLiteral("more"));
    // Only the named parameter goes; TYPENAME, built from an earlier array, is untouched.
    EXPECT_EQ(b->GetParam(QStringLiteral("more")), QString());
    EXPECT_EQ(b->Build(), QStringLiteral("https://h/wfs?SERVICE=WFS&TYPENAME=%22a%20b%22%2Cc"));
}

TEST(DelimitedText, SplitsAndJoinsLikeTheParameterLists)
{
    struct Case
    {
        const char *Text;
        QStringList Items;
    };
    // Blanks around a divider add no items, but a divider at the end or two in a row give an empty
    // one. Inside quotes a doubled quote stands for one, a missing closing quote takes the rest of
    // the text, and a closing quote ends the item even without a divider.
    const Case split[] = {
        {"a&b", {"a", "b"}},
        {"  a b\t&c", {"a", "b", "c"}},
        {"\"x y\"&z", {"x y", "z"}},
        {"a&", {"a", ""}},
        {"a&&b", {"a", "", "b"}},
        {"\"q\"\"q\"", {"q\"q"}},
        {"\"open", {"open"}},
        {"\"a\"b", {"a", "b"}},
        {"", {}},
    };
    for (const Case &c : split) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(SplitDelimitedText(QString::fromUtf8(c.Text), QLatin1Char('&')), c.Items);
    }
    // A single empty item is written as a pair of quotes, since an empty text already means an
    // empty list. At the end of a longer list the trailing divider is enough. Items holding a
    // blank, the divider or a quote are quoted, with inner quotes doubled.
    const Case join[] = {
        {"\"\"", {""}},
        {"a,\"b c\",\"d,e\",\"f\"\"g\",", {"a", "b c", "d,e", "f\"g", ""}},
        {"", {}},
    };
    for (const Case &c : join) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(JoinDelimitedText(c.Items, QLatin1Char(',')), QString::fromUtf8(c.Text));
    }
}
