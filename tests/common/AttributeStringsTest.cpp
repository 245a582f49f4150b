// Attribute strings: lookup at top level and inside groups, sub-keys, setting, ordered insertion,
// deleting, escapes, and long strings as the extended data of CAD entities carries them.
#include "KeyValueString.h"
#include "QStringPrint_p.h"

#include <gtest/gtest.h>

namespace {

struct LocateCase
{
    const char *text, *key;
    bool nested;
    bool found;
    const char *value, *sub;
};

void ExpectLocate(const LocateCase &c)
{
    QString value = "junk", sub = "junk";
    bool found = !c.found;
    KvLocate(QString::fromUtf8(c.text), QString::fromUtf8(c.key), QLatin1Char(';'), c.nested, value, sub, found);
    EXPECT_EQ(found, c.found) << c.text << " key " << c.key << " nested " << c.nested;
    EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.text << " key " << c.key << " nested " << c.nested;
    EXPECT_EQ(sub, QString::fromUtf8(c.sub)) << c.text << " key " << c.key << " nested " << c.nested;
}

} // namespace

TEST(AttributeStrings, LocateGrammar)
{
    const LocateCase cases[] = {
        {"A=1;B=2", "B", true, true, "2", ""},
        {"A=1;B=2", "b", true, false, "", ""},            // keys are case-sensitive
        {"A=1;AB=2", "B", true, false, "", ""},           // only whole keys
        {"XA=1;A=7", "A", true, true, "7", ""},
        {"X=(A=1;B=2);B=3", "B", true, true, "2", ""},    // nested: the first, inside the group
        {"X=(A=1;B=2);B=3", "B", false, true, "3", ""},   // top level skips the group
        {"X=(B=7)", "B", true, true, "7", ""},            // "(B=" opens the group
        {"X=(B=7)", "B", false, false, "", ""},
        {"X=(A=(B=1;C=2);D=3);E=4", "X", true, true, "(A=(B=1;C=2);D=3)", ""},
        {"X=(A=(B=1;C=2);D=3);E=4", "C", true, true, "2", ""},
        {"X=(A=(B=1;C=2);D=3);E=4", "D", true, true, "3", ""},
        {"X=(A=(B=1;C=2);D=3);E=4", "E", false, true, "4", ""},
        {"K(s1)=v;L=2", "K", true, true, "v", "s1"},
        {"K(s(1))=v", "K", true, true, "v", "s(1)"},
        {"X=(K(s)=v)", "K", true, true, "v", "s"},
        {"K(s1)v", "K", true, false, "", ""},             // no "=" after the group
        {"K(s;1)=v", "K", true, false, "", ""},           // a separator ends the sub-key search
        {"K=(1;2", "K", true, true, "", ""},              // unbalanced: found, empty
        {"K=", "K", true, true, "", ""},
        {"K=a=b;L=1", "K", true, true, "a=b", ""},        // "=" is never escaped
        {"", "K", true, false, "", ""},
        {"A=1", "", true, false, "", ""},
        {"A=1;A=2", "A", true, true, "1", ""},            // first match wins
        {"NAZWA=Łąka #$3B pole;B=2", "NAZWA", true, true, "Łąka #$3B pole", ""},
        {"A=1;B", "B", true, false, "", ""},              // a key at the very end has no value
        {"K(s)=1;X=(K=2)", "K", true, true, "2", ""},     // any "K=" is preferred to "K("
        {"aaa=1;aa=2", "aa", true, true, "2", ""},
        {"X=a(K=1", "K", true, true, "1", ""},            // "(K=" inside a value still counts
    };
    for (const LocateCase &c : cases)
        ExpectLocate(c);
}

TEST(AttributeStrings, OtherSeparators)
{
    QString value, sub;
    EXPECT_TRUE(KvLocateRef("+proj=tmerc +axis=neu +k=0.9993", "+axis", QLatin1Char(' '), true, value, sub));
    EXPECT_EQ(value, "neu");
    EXPECT_TRUE(KvLocateRef("a=1$b=(x$y)$c=3", "b", QLatin1Char('$'), true, value, sub));
    EXPECT_EQ(value, "(x$y)");

    QStringList keys, subs, values;
    KvSplitToListsRef("xlink:href=#p1 nilReason=missing", QLatin1Char(' '), keys, subs, values);
    EXPECT_EQ(keys, QStringList({"xlink:href", "nilReason"}));
    EXPECT_EQ(values, QStringList({"#p1", "missing"}));
}

TEST(AttributeStrings, ReadingHelpers)
{
    EXPECT_EQ(KvGetValue("A=1;B=2", "B"), "2");
    EXPECT_EQ(KvGetValue("A=1", "Z"), "");
    QString value, sub, qualified;
    EXPECT_TRUE(KvTryGetValueSub("K(s1)=v", "K", value, sub));
    EXPECT_EQ(sub, "s1");
    EXPECT_TRUE(KvHasKeyRef("A=", "A"));
    EXPECT_FALSE(KvHasKeyRef("AB=1", "B"));

    EXPECT_EQ(KvFindKeyPrefix("a=1;gml:id=P1", "id"), "gml");
    EXPECT_EQ(KvFindKeyPrefix("X=(ns:k(s)=1)", "k"), "ns");
    EXPECT_EQ(KvFindKeyPrefix("id=1", "id"), "");
    // A form with "=" is taken before an earlier one with "(", and the key inside another name or
    // at the very start is no prefixed key.
    EXPECT_EQ(KvFindKeyPrefix("id=0;x:idx=1;ns:id(s)=2;gml:id=3", "id"), "gml");
    EXPECT_EQ(KvFindKeyPrefix("id(a)=0;ns:id(s)=2", "id"), "ns");
    EXPECT_EQ(KvFindKeyPrefix("a:id", "id"), "");
    EXPECT_TRUE(KvTryGetQualifiedValue("a=1;gml:id=P1", "id", value, qualified));
    EXPECT_EQ(value, "P1");
    EXPECT_EQ(qualified, "gml:id");
    EXPECT_TRUE(KvTryGetQualifiedValue("id=2;gml:id=P1", "id", value, qualified));
    EXPECT_EQ(qualified, "id");
    EXPECT_FALSE(KvTryGetQualifiedValue("a=1", "id", value, qualified));
    EXPECT_EQ(qualified, "");
    EXPECT_EQ(KvGetAnyValue("x:nilReason=missing", "nilReason"), "missing");
}

TEST(AttributeStrings, QualifiedLookupCases)
{
    struct Case
    {
        const char *text, *key;
        bool found;
        const char *value, *qualified;
    };
    const Case cases[] = {
        {"ns:k=1;k=2", "k", true, "2", "k"},                // the plain key wins wherever it stands
        {"K(s;1)=v;ns:K=2", "K", true, "2", "ns:K"},         // a plain "K(" that reads nothing
        {"X=(ns:k=1);ns:k=2", "k", true, "2", "ns:k"},       // the prefixed key at top level first
        {"a:k(s)=1;b:k=2", "k", true, "2", "b:k"},           // the prefix comes from a "=" form
        {"a:k(s)=1;x=2", "k", true, "1", "a:k"},
        {"a=xp:k=1", "k", true, "1", "a=xp:k"},              // the prefix runs back to ";" or "("
        {"ns:k(s;1)=v", "k", false, "", ""},
        {";:k=1", "k", false, "", ""},                       // an empty prefix
        {":k=1", "k", false, "", ""},
        {"ns:kk=1", "k", false, "", ""},
        {"a:aab=1;ab=", "ab", true, "", "ab"},
        {"a:aab=1;b:ab=3", "ab", true, "3", "b:ab"},
        {"", "k", false, "", ""},
        {"ns:=1", "", false, "", ""},
    };
    for (const Case &c : cases)
    {
        QString value = "junk", qualified = "junk";
        EXPECT_EQ(KvTryGetQualifiedValue(QString::fromUtf8(c.text), QString::fromUtf8(c.key), value, qualified),
                  c.found)
            << c.text << " key " << c.key;
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.text << " key " << c.key;
        EXPECT_EQ(qualified, QString::fromUtf8(c.qualified)) << c.text << " key " << c.key;
    }
}

TEST(AttributeStrings, SplitItemCases)
{
    struct Case
    {
        const char *item, *key, *sub, *value;
    } cases[] = {
        {"A=1", "A", "", "1"},
        {"a=b=c", "a", "", "bc"},
        {"K(s1)=v", "K", "s1", "v"},
        {"K=(a=1;b=2)", "K", "", "(a=1;b=2)"},
        {"K=1;L=2", "K", "", "1"},
        {"bare", "bare", "", ""},
        {"K(s=x)=v", "K", "s=x", "v"},
    };
    for (const Case &c : cases)
    {
        QString key, sub, value;
        KvSplitItem(c.item, key, sub, value);
        EXPECT_EQ(key, c.key) << c.item;
        EXPECT_EQ(sub, c.sub) << c.item;
        EXPECT_EQ(value, c.value) << c.item;
    }
}

TEST(AttributeStrings, SplitToListsKeepsGroupsAndLineBreaks)
{
    QStringList keys, subs, values;
    KvSplitToLists("A=1;G(s)=(x=1;y=2);N=line 1\r\nline 2;bare", keys, subs, values);
    EXPECT_EQ(keys, QStringList({"A", "G", "N", "bare"}));
    EXPECT_EQ(subs, QStringList({"", "s", "", ""}));
    EXPECT_EQ(values, QStringList({"1", "(x=1;y=2)", "line 1\r\nline 2", ""}));
}

TEST(AttributeStrings, SetValueCases)
{
    struct Case
    {
        const char *text, *key, *sub, *value, *expected;
    } cases[] = {
        {"A=1", "A", "", "5", "A=5"},
        {"A=1", "B", "", "5", "A=1;B=5"},
        {"", "B", "", "5", ";B=5"},
        {"A=1;XA=1", "A", "", "5", "A=5;XA=1"},        // only the located item changes
        {"XA=1;A=1", "A", "", "5", "XA=1;A=5"},
        {"A=1;B=A=1", "A", "", "5", "A=5;B=A=1"},
        {"X=(A=1;B=2);C=3", "B", "", "9", "X=(A=1;B=9);C=3"},
        {"K(s1)=v;L=2", "K", "s2", "w", "K(s2)=w;L=2"},
        {"K(s1)=v;L=2", "K", "", "w", "K=w;L=2"},
        {"A=1", "K", "s", "v", "A=1;K(s)=v"},
        {"K=(1;2", "K", "", "5", "K=5"},                // an unbalanced value is replaced whole
    };
    for (const Case &c : cases)
    {
        QString s = c.text;
        KvSetValueSub(s, c.key, c.sub, c.value, QLatin1Char(';'));
        EXPECT_EQ(s, c.expected) << c.text << " key " << c.key;
        if (*c.sub == 0)
        {
            QString t = c.text;
            KvSetValue(t, c.key, c.value);
            EXPECT_EQ(t, c.expected) << c.text;
        }
    }
}

TEST(AttributeStrings, SetValueOrderedFollowsTemplate)
{
    struct Case
    {
        const char *text, *key, *expected;
        QChar sep;
        bool ref;
    } cases[] = {
        {"A=1;C=3", "B", "A=1;B=x;C=3", u';', false},
        {"C=3;A=1", "B", "C=3;A=1;B=x", u';', false},
        {"", "B", "B=x", u';', false},
        {"A=1;C=3", "Z", "A=1;C=3;Z=x", u';', false},                    // key not in the template
        {"A=a\nb;C=3", "B", "A=a\nb;B=x;C=3", u';', false},              // line break stays in its value
        {"A=1 C=3", "B", "A=1 C=3 B=x", u' ', false},                    // other separators append
        {"A=1 C=3", "B", "A=1 B=x C=3", u' ', true},                     // ...except in the twin
    };
    for (const Case &c : cases)
    {
        QString s = c.text;
        const QString order = c.sep == u';' ? "A=;B=;C=" : "A= B= C=";
        if (c.ref)
            KvSetValueOrderedRef(s, c.key, "", "x", c.sep, order);
        else
            KvSetValueOrdered(s, c.key, "", "x", c.sep, order);
        EXPECT_EQ(s, c.expected) << c.text;
    }
}

TEST(AttributeStrings, DeleteKeyCases)
{
    struct Case
    {
        const char *text, *key;
        bool removed;
        const char *expected;
    } cases[] = {
        {"A=1;B=2;C=3", "B", true, "A=1;C=3"},
        {"B=2", "B", true, ""},
        {"A=1;B=2", "B", true, "A=1"},
        {"A=1;F;C=3", "F", true, "A=1;C=3"},             // bare key
        {"F;A=1", "F", true, "A=1"},
        {"A=1;F", "F", true, "A=1"},
        {"F", "F", true, ""},
        {"XB=2;C=3;B=2", "B", true, "XB=2;C=3"},        // the located item, not a look-alike
        {"K(s)=v;L=1", "K", true, "L=1"},
        {"X=(A=1;B=7)", "B", true, "X=(A=1)"},
        {"X=(B=7;A=1)", "B", true, "X=(A=1)"},
        {"A=1;C=3", "B", false, "A=1;C=3"},
        {"A=1;XF;C=3", "F", false, "A=1;XF;C=3"},
    };
    for (const Case &c : cases)
    {
        QString s = c.text;
        EXPECT_EQ(KvDeleteKey(s, c.key), c.removed) << c.text;
        EXPECT_EQ(s, c.expected) << c.text;
    }
}

TEST(AttributeStrings, AppendDoesNotLookForExistingItems)
{
    QString s;
    KvAppend(s, "A", "1");
    KvAppend(s, "A", "2");
    KvAppendSub(s, "K", "s", "v");
    KvAppendSub(s, "L", "", "w");
    EXPECT_EQ(s, "A=1;A=2;K(s)=v;L=w");
}

TEST(AttributeStrings, EscapesRoundTrip)
{
    EXPECT_EQ(KvEscape("a(b);c|d"), "a#$28b#$29#$3Bc#$7Cd");
    EXPECT_EQ(KvUnescape("a#$28b#$29#$3Bc#$7Cd"), "a(b);c|d");
    EXPECT_EQ(KvEscape("x=#1"), "x=#1"); // "=" and "#" are never escaped

    // An escaped value keeps the structure intact and reads back unchanged.
    const QString raw = QString::fromUtf8("dz. 12/3 (część; obręb|Łęg)");
    QString s = "A=1;C=3";
    KvSetValue(s, "OPIS", KvEscape(raw));
    EXPECT_EQ(KvUnescape(KvGetValue(s, "OPIS")), raw);
    EXPECT_EQ(KvGetValue(s, "C"), "3");
}

TEST(AttributeStrings, LongStringsOfTwelveThousandCharacters)
{
    // Extended data of an entity may carry up to 12000 characters; lookups and edits must see
    // every item of such a string, including those behind long nested groups.
    QString groups;
    for (int i = 0; i < 500; ++i)
        KvAppend(groups, QStringLiteral("K%1").arg(i), QStringLiteral("(a=%1;b=x)").arg(i));
    QString s = groups.left(11950);
    s += ";LAST=" + QString(12000 - s.size() - 6, QLatin1Char('z'));
    ASSERT_EQ(s.size(), 12000);
    EXPECT_EQ(KvGetValue(s, "LAST").size(), 12000 - s.indexOf(";LAST=") - 6);
    EXPECT_EQ(KvGetValue(s, "K123"), "(a=123;b=x)");
    QString value, sub;
    bool found;
    KvLocate(s, "b", QLatin1Char(';'), false, value, sub, found);
    EXPECT_FALSE(found); // every "b=" lies inside a group
    KvLocate(groups + ";b=top", "b", QLatin1Char(';'), false, value, sub, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(value, "top");

    QString t = s;
    KvSetValue(t, "K1", "1");
    EXPECT_EQ(t.size(), s.size() - QStringLiteral("(a=1;b=x)").size() + 1);
    EXPECT_EQ(KvGetValue(t, "K10"), "(a=10;b=x)");
    EXPECT_TRUE(KvDeleteKey(t, "LAST"));
    EXPECT_FALSE(t.contains("LAST"));

    QStringList keys, subs, values;
    KvSplitToLists(s, keys, subs, values);
    EXPECT_EQ(keys.last(), "LAST");
    EXPECT_EQ(keys.size(), values.size());
}
