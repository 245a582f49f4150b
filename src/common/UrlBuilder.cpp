/*
 * Holds the parameters of a request URL as decoded "name=value" items and encodes them again only
 * when the URL is built. The constructor separates a query already in the base into such items,
 * the adders look a name up and replace, append or remove its item, and Build writes them out in
 * list order. A value array is collected first, joined into one delimited text and then stored
 * like a plain value. The split and join functions at the top are free functions that follow the
 * same quoting rules, so quoted items written by one can be read by the other.
 */
#include "UrlBuilder.h"

#include "RvxStrUtils.h"

#include <QUrl>

namespace {

const QChar kQuote = QLatin1Char('"');

bool IsBlankOrControl(QChar aChar)
{
    return aChar.unicode() >= 1 && aChar.unicode() <= 32;
}

QString Encode(const QString &aText)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(aText));
}

QString Decode(const QString &aText)
{
    return QUrl::fromPercentEncoding(aText.toUtf8());
}

} // namespace

// Scans once from left to right; each round takes one item, quoted or bare, then skips the blanks
// and at most one delimiter after it. Blanks also separate items: "a b,c" gives a, b and c, while
// "a,,b" gives a, an empty item and b.
QStringList SplitDelimitedText(const QString &aText, QChar aDelimiter)
{
    QStringList items;
    // A NUL ends the text: callers pass text that came from fixed character buffers.
    const qsizetype nul = aText.indexOf(QChar(0));
    const QString text = nul < 0 ? aText : aText.left(nul);
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n && IsBlankOrControl(text.at(p)))
        ++p;
    while (p < n) {
        QString item;
        if (text.at(p) == kQuote) {
            ++p;
            while (p < n) {
                // A doubled quote stands for one quote inside the item, a single one closes it: "x
                // ""y""",z gives x "y" and then z. An unclosed quote runs to the end of the text.
                if (text.at(p) == kQuote) {
                    if (p + 1 < n && text.at(p + 1) == kQuote) {
                        item += kQuote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p++);
            }
        } else {
            const qsizetype start = p;
            while (p < n && text.at(p).unicode() > 32 && text.at(p) != aDelimiter)
                ++p;
            item = text.mid(start, p - start);
        }
        items << item;
        while (p < n && IsBlankOrControl(text.at(p)))
            ++p;
        if (p < n && text.at(p) == aDelimiter) {
            // A delimiter as the last character means one more, empty item: "a," gives two. The
            // outer loop would not add it, since the position is then already at the end.
            if (p + 1 == n)
                items << QString();
            do {
                ++p;
            } while (p < n && IsBlankOrControl(text.at(p)));
        }
    }
    return items;
}

QString JoinDelimitedText(const QStringList &aItems, QChar aDelimiter)
{
    // A single empty item would otherwise be written as empty text, which reads back as no item at
    // all and which AddParam takes as a request to remove the parameter.
    if (aItems.size() == 1 && aItems.first().isEmpty())
        return QString(2, kQuote);
    QStringList written;
    written.reserve(aItems.size());
    for (const QString &item : aItems) {
        bool quote = false;
        for (const QChar c : item) {
            if (c.unicode() == 0)
                break;
            if (c.unicode() <= 32 || c == kQuote || c == aDelimiter) {
                quote = true;
                break;
            }
        }
        if (quote) {
            QString doubled = item;
            // With a comma as the delimiter, the items a b, c"d and e become "a b","c""d",e.
            doubled.replace(kQuote, QString(2, kQuote));
            written << kQuote + doubled + kQuote;
        } else {
            written << item;
        }
    }
    return written.join(aDelimiter);
}

TURLBuilder::TURLBuilder(const QString &aBase, QChar aArrayDivider) : fDivider(aArrayDivider)
{
    fBase = aBase.trimmed();
    const qsizetype question = fBase.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        // A query already in the URL is taken apart into parameters, decoded, so that Build
        // encodes each of them exactly once.
        for (const QString &raw : SplitDelimitedText(fBase.mid(question + 1), QLatin1Char('&'))) {
            const qsizetype eq = raw.indexOf(QLatin1Char('='));
            fParams << (eq < 0 ? Decode(raw) : Decode(raw.left(eq)) + QLatin1Char('=') + Decode(raw.mid(eq + 1)));
        }
        // The base is cut only after its query has been read out of it.
        fBase.truncate(question);
    }
}

qsizetype TURLBuilder::IndexOfName(const QString &aName) const
{
    // An item without "=" has no name and is never found.
    for (qsizetype i = 0; i < fParams.size(); ++i) {
        const qsizetype eq = fParams.at(i).indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(fParams.at(i)).left(eq).compare(aName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

IURLBuilder &TURLBuilder::AddParam(const QString &aName, const QString &aValue)
{
    // Only the first item of that name is replaced or removed; a repeated name from the base's
    // query keeps its later items.
    const qsizetype i = IndexOfName(aName);
    if (aValue.isEmpty()) {
        if (i >= 0)
            fParams.removeAt(i);
    } else if (i >= 0) {
        fParams[i] = aName + QLatin1Char('=') + aValue;
    } else {
        fParams << aName + QLatin1Char('=') + aValue;
    }
    return *this;
}

IURLBuilder &TURLBuilder::BeginValueArray(const QString &aFirstItem)
{
    fArray = TextToLines(aFirstItem);
    return *this;
}

IURLBuilder &TURLBuilder::AddValueArray(const QString &aArrayItem)
{
    fArray << aArrayItem;
    return *this;
}

IURLBuilder &TURLBuilder::AddParamArray(const QString &aName)
{
    // The array is not cleared here, so BeginValueArray has to come before the items of the next
    // one. An empty array joins to empty text and removes the parameter.
    return AddParam(aName, JoinDelimitedText(fArray, fDivider));
}

QString TURLBuilder::GetParam(const QString &aName) const
{
    const qsizetype i = IndexOfName(aName);
    if (i < 0)
        return QString();
    const QString &item = fParams.at(i);
    return item.mid(item.indexOf(QLatin1Char('=')) + 1);
}

QString TURLBuilder::Build() const
{
    if (fParams.isEmpty())
        return fBase;
    QStringList encoded;
    encoded.reserve(fParams.size());
    for (const QString &item : fParams) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // Only the first "=" separates name from value and stays bare; a later one belongs to the
        // value, so a=b=c is written as a=b%3Dc.
        encoded << (eq < 0 ? Encode(item) : Encode(item.left(eq)) + QLatin1Char('=') + Encode(item.mid(eq + 1)));
    }
    return fBase + QLatin1Char('?') + encoded.join(QLatin1Char('&'));
}

IURLBuilderPtr NewURLBuilder(const QString &aBase, QChar aArrayDivider)
{
    return std::make_shared<TURLBuilder>(aBase, aArrayDivider);
}
