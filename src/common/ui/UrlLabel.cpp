/*
 * Shows a link-styled label and opens its address on a left click. Address() joins the prefix for
 * the type with the URL, CheckedUrl() turns that text into a URL or an empty one, and OpenLink()
 * passes on only a non-empty result. The opener is shared by all labels, while colours and mouse
 * callbacks belong to each one.
 */
#include "UrlLabel.h"

#include "StdMessageDialog.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QRegularExpression>

namespace {

// Created on first use; an empty function means the desktop service is used.
TRUrllabel::TUrlOpener &Opener()
{
    static TRUrllabel::TUrlOpener opener;
    return opener;
}

} // namespace

TRUrllabel::TRUrllabel(QWidget *aParent) : QLabel(aParent)
{
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    SetFontColor(Qt::blue);
    setCursor(Qt::PointingHandCursor);
}

void TRUrllabel::SetFontColor(const QColor &aColor)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, aColor);
    setPalette(p);
}

void TRUrllabel::SetURL(const QString &aValue)
{
    if (aValue != FURL)
        FURL = aValue;
}

void TRUrllabel::SetMailSubject(const QString &aValue)
{
    // The type must be set to Mail before the subject, or the subject is dropped with a warning.
    if (FUrlType == TUrlType::Mail) {
        FMailSubject = aValue;
        return;
    }
    ShowVmMessageDialog(QStringLiteral("Must be only on MAIL type"), TMsgDlgType::mtWarning, mbOK, 0, this);
}

QString TRUrllabel::Address() const
{
    switch (FUrlType) {
    case TUrlType::Http:
        return QStringLiteral("http://") + FURL;
    case TUrlType::Mail:
        // Encoding keeps the subject a single value: "A & B" becomes "A%20%26%20B", so its "&"
        // cannot begin another header.
        return QStringLiteral("mailto:") + FURL + QStringLiteral("?Subject=")
               + QString::fromLatin1(QUrl::toPercentEncoding(FMailSubject));
    case TUrlType::Ftp:
        return QStringLiteral("ftp://") + FURL;
    case TUrlType::Custom:
        // The custom prefix is joined as it stands, so it must bring its own separator.
        return FCustomUrlType + FURL;
    }
    return QString();
}

QUrl TRUrllabel::CheckedUrl() const
{
    const QString address = Address();
    // No blanks or control characters anywhere: they would let the text say more than one thing.
    for (QChar c : address)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return QUrl();
    // Strict parsing rejects a malformed address instead of repairing it.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return QUrl();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? QUrl() : url;
    // Addresses of the Ftp type end here: Address() builds them, but they are not opened.
    if (scheme != QLatin1String("mailto"))
        return QUrl();
    // One plain recipient; the only header is the subject this label adds itself.
    static const QRegularExpression recipient(QStringLiteral("^[^@?&,;:/\\\\%<>\"]+(@[^@?&,;:/\\\\%<>\"]+)?$"));
    // path() returns the decoded recipient, so a comma written as %2C is refused like a plain one.
    // The part from "@" on is optional.
    if (!recipient.match(url.path()).hasMatch())
        return QUrl();
    const QString query = url.query(QUrl::FullyEncoded);
    // The encoded form is tested so that a subject's own "&", present as %26, passes while a bare
    // one is refused.
    if (!query.isEmpty() && (!query.startsWith(QLatin1String("Subject=")) || query.contains(QLatin1Char('&'))))
        return QUrl();
    return url;
}

bool TRUrllabel::OpenLink()
{
    const QUrl url = CheckedUrl();
    if (url.isEmpty())
        return false;
    return Opener() ? Opener()(url) : QDesktopServices::openUrl(url);
}

void TRUrllabel::SetUrlOpener(TUrlOpener aOpener)
{
    Opener() = std::move(aOpener);
}

void TRUrllabel::enterEvent(QEnterEvent *aEvent)
{
    QLabel::enterEvent(aEvent);
    // DetectMouse governs only the colour change; the callbacks run either way.
    if (FDetectMouse)
        SetFontColor(FActiveColor);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TRUrllabel::leaveEvent(QEvent *aEvent)
{
    QLabel::leaveEvent(aEvent);
    if (FDetectMouse)
        SetFontColor(Qt::blue);
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TRUrllabel::mouseReleaseEvent(QMouseEvent *aEvent)
{
    // Acting on release lets the user cancel by dragging off the label first.
    if (aEvent->button() == Qt::LeftButton && rect().contains(aEvent->position().toPoint())) {
        OpenLink();
        aEvent->accept();
        return;
    }
    QLabel::mouseReleaseEvent(aEvent);
}
