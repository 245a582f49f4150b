/*
 * Runs the start screen: the bits kept in the registry for the callback's id choose the variant,
 * which is shown modally while background tasks fetch its pictures and texts. SetCallback starts
 * the downloads, and each one ends on the main thread in DownloadEnded, where its handler loads
 * the file into a widget or a failure closes the form. Closing goes through done, which runs the
 * variant's FormClose once so that the bits are rewritten. Anchored widgets are placed again from
 * their stored rectangles at each resize.
 */
#include "IntroForm.h"

#include "Intro1.h"
#include "Intro2.h"

#include "ExtThreads.h"
#include "Registry.h"
#include "RvxInetTools.h"
#include "RvxUtils.h"
#include "WaitClock.h"

#include <QDesktopServices>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QScreen>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QUrl>

#include <cmath>

namespace {

// Guards the three replaceable settings below. Readers copy the value under the lock and use the
// copy after releasing it.
QMutex gIntroLock;
QString gIntroSite;
std::function<bool(const QUrl &)> gIntroOpener;
TIntroModalRunner gIntroRunner;

const QString kDefaultIntroSite = QStringLiteral("https://www.velmora.pl/");

// The link icons are the same for every program, so the form knows their paths itself.
const char *const kIntroIconPaths[4] = {
    "support_/resources/carthis/sheared/buttons/youtubebutton.png",
    "support_/resources/carthis/sheared/buttons/facebookbutton.png",
    "support_/resources/carthis/sheared/buttons/linkedinbutton.png",
    "support_/resources/carthis/sheared/buttons/wwwbutton.png",
};

// Halves go to the even neighbour (banker's rounding), whatever the floating-point mode.
int IntroRoundHalfEven(double aValue)
{
    // The fraction is measured from the floor, so negative values work too: 2.5 gives 2, 3.5 gives
    // 4, and -2.5 has the floor -3, which is odd, and gives -2.
    const double floor = std::floor(aValue);
    const double fraction = aValue - floor;
    if (fraction > 0.5)
        return int(floor) + 1;
    if (fraction < 0.5)
        return int(floor);
    return std::fmod(floor, 2.0) == 0.0 ? int(floor) : int(floor) + 1;
}

template<class TForm>
void IntroRunModal(TForm &aForm)
{
    // The runner is called on a copy, outside the lock. It blocks for as long as the form is open,
    // and a click on an icon takes the same non-recursive mutex in OpenIntroLink.
    TIntroModalRunner runner;
    {
        QMutexLocker lock(&gIntroLock);
        runner = gIntroRunner;
    }
    if (runner)
        runner(aForm);
    else
        aForm.exec();
    // Whatever ended the showing, the form's closing steps (the bits) have run.
    if (!aForm.Closed())
        aForm.done(QDialog::Rejected);
}

} // namespace

QString IntroSiteAddress()
{
    QMutexLocker lock(&gIntroLock);
    QString site = gIntroSite.isEmpty() ? kDefaultIntroSite : gIntroSite;
    // IntroSiteUrl joins the path directly to this address, so the slash has to be there.
    if (!site.endsWith(QLatin1Char('/')))
        site += QLatin1Char('/');
    return site;
}

void SetIntroSiteAddress(const QString &aAddress)
{
    QMutexLocker lock(&gIntroLock);
    // An address of blanks alone becomes empty and so brings back the built-in one.
    gIntroSite = aAddress.trimmed();
}

QString IntroSiteUrl(const QString &aPath)
{
    return IntroSiteAddress() + aPath;
}

bool ReadIntroBits(IIntro &aCallback, int &aBits)
{
    int id = 0;
    if (aCallback.GetIntroId(id) != 0)
        return false;
    // 3 is both bits set, so a first start shows the welcome picture and then the animation.
    int bits = 3;
    try {
        TRegistry registry(HKEY_CURRENT_USER);
        // The value's name is the id in decimal, so screens with different ids keep separate bits
        // under the one key.
        const QString name = QString::number(id);
        if (registry.OpenKeyReadOnly(QString::fromLatin1(IntroRegistryKey)) && registry.ValueExists(name))
            bits = registry.ReadInteger(name);
    } catch (...) {
        bits = 3; // an unreadable value shows the screens as on a first start
    }
    aBits = bits;
    return true;
}

int SetIntroFlag(IIntro &aCallback, int aBit, bool aOn)
{
    int id = 0;
    if (aCallback.GetIntroId(id) != 0)
        return 3;
    const QString name = QString::number(id);
    int bits = 3;
    TRegistry registry(HKEY_CURRENT_USER);
    // Stays false when OpenKey throws. The new bits are then still worked out and returned, but
    // not written.
    bool open = false;
    try {
        open = registry.OpenKey(QString::fromLatin1(IntroRegistryKey), true);
        if (open && registry.ValueExists(name))
            bits = registry.ReadInteger(name);
    } catch (...) {
        bits = 3;
    }
    // Only aBit changes: 3 with bit 1 cleared gives 2, and 2 with bit 2 cleared gives 0.
    bits = aOn ? (bits | aBit) : (bits & ~aBit);
    if (open) {
        try {
            registry.WriteInteger(name, bits);
        } catch (...) {
            // Not kept: the screen shows again next time, nothing worse.
        }
    }
    // The new bits are returned even when the write failed, so the current run carries on as if
    // they had been kept.
    return bits;
}

int ChooseIntroVariant(int aBits)
{
    // The welcome bit is tested first and wins when both are set: 3 and 1 give variant 1, 2 gives
    // variant 2, 0 gives none.
    if (aBits & IntroBitWelcome)
        return 1;
    if (aBits & IntroBitAnimation)
        return 2;
    return 0;
}

int IntroIconsLeft(int aVariant, int aClientWidth, int aPanelWidth)
{
    // Dividing by 2.0 keeps the halves for the rounding. With a client width of 640 and a panel of
    // 96, (320 - 96) / 2 = 112, less 26 gives 86. Variant 2 gets 272 from the same widths, and a
    // panel of 97 gives 271.5, which also rounds to 272.
    if (aVariant == 1)
        return IntroRoundHalfEven((aClientWidth / 2.0 - aPanelWidth) / 2.0) - 26;
    return IntroRoundHalfEven((aClientWidth - aPanelWidth) / 2.0);
}

bool IsIntroLinkAllowed(const QString &aLink)
{
    const QUrl url(aLink.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool OpenIntroLink(const QString &aLink)
{
    // The addresses come from a callback: only web pages are opened, never a file or a program.
    if (!IsIntroLinkAllowed(aLink))
        return false;
    std::function<bool(const QUrl &)> opener;
    {
        QMutexLocker lock(&gIntroLock);
        opener = gIntroOpener;
    }
    // Trimmed and parsed exactly as in IsIntroLinkAllowed, so the address opened is the one that
    // was checked.
    const QUrl url(aLink.trimmed(), QUrl::StrictMode);
    return opener ? opener(url) : QDesktopServices::openUrl(url);
}

void SetIntroLinkOpener(std::function<bool(const QUrl &)> aOpener)
{
    QMutexLocker lock(&gIntroLock);
    gIntroOpener = std::move(aOpener);
}

bool IntroFetchFile(const QString &aUrl, bool aDeleteOnFailure, TIntroDownload &aResult)
{
    // Starting from an empty result means that a failure leaves File empty, which the task's end
    // handler takes as an error.
    aResult = TIntroDownload();
    static const QString kLocal = QStringLiteral("FILE://");
    if (aUrl.startsWith(kLocal, Qt::CaseInsensitive)) {
        aResult.File = aUrl.mid(kLocal.size());
        aResult.Local = true;
        return true;
    }
    QString file;
    try {
        // The object serves only to reserve a unique name. Leaving the try block closes the file,
        // and auto-removal is off because this function handles the deletion itself.
        QTemporaryFile temp(GetTempDir() + QStringLiteral("tmpXXXXXX"));
        temp.setAutoRemove(false);
        if (!temp.open())
            return false;
        file = temp.fileName();
    } catch (...) {
        return false;
    }
    // The download roads never overwrite a file: the reserved name (in the user's private
    // folder) is handed over free.
    QFile::remove(file);
    bool ok = false;
    try {
        // This is the free function that takes a target path, not the form's member of the same
        // name.
        ok = DownloadFile(aUrl, file);
    } catch (...) {
        ok = false;
    }
    // A reported success counts only if the file is really there.
    if (!ok || !QFile::exists(file)) {
        if (aDeleteOnFailure)
            QFile::remove(file);
        return false;
    }
    aResult.File = file;
    return true;
}

void SetIntroModalRunner(TIntroModalRunner aRunner)
{
    QMutexLocker lock(&gIntroLock);
    gIntroRunner = std::move(aRunner);
}

TIntroImage::TIntroImage(QWidget *aParent) : QLabel(aParent)
{
    setScaledContents(true);
}

void TIntroImage::SetPicture(const QPixmap &aPicture)
{
    fPicture = aPicture;
    setPixmap(aPicture);
}

void TIntroImage::mousePressEvent(QMouseEvent *aEvent)
{
    aEvent->accept(); // the release that follows comes here
}

void TIntroImage::mouseReleaseEvent(QMouseEvent *aEvent)
{
    QLabel::mouseReleaseEvent(aEvent);
    // A click needs the left button released inside the picture, so the user can still drag off it
    // to change their mind.
    if (aEvent->button() == Qt::LeftButton && rect().contains(aEvent->position().toPoint()) && OnClick)
        OnClick();
}

TfrmIntro::TfrmIntro(QWidget *aParent) : QDialog(aParent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setObjectName(QStringLiteral("frmIntro"));
    setFont(QFont(QStringLiteral("Segoe UI")));
    // The size is set before the first Anchor call, because Anchor stores the current size as the
    // reference for later resizing.
    resize(640, 480);

    imgMain = new TIntroImage(this);
    imgMain->setObjectName(QStringLiteral("imgMain"));
    imgMain->setGeometry(rect());

    redtMain = new QTextEdit(this);
    redtMain->setObjectName(QStringLiteral("redtMain"));
    redtMain->setReadOnly(true);
    redtMain->setEnabled(false);
    QFont textFont(QStringLiteral("Segoe UI"));
    textFont.setPixelSize(12);
    redtMain->setFont(textFont);
    Anchor(redtMain, QRect(44, 92, 552, 325), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);

    imgNext = new TIntroImage(this);
    imgNext->setObjectName(QStringLiteral("imgNext"));
    // A disabled widget gets no mouse events, so the button cannot be clicked until its picture
    // has loaded and the download handler enables it.
    imgNext->setEnabled(false);
    imgNext->OnClick = [this] { done(QDialog::Accepted); };
    Anchor(imgNext, QRect(380, 431, 77, 41), Qt::RightEdge | Qt::BottomEdge);

    pnlIkonki = new QWidget(this);
    pnlIkonki->setObjectName(QStringLiteral("pnlIkonki"));
    Anchor(pnlIkonki, QRect(44, 431, 157, 41), Qt::LeftEdge | Qt::BottomEdge);
    // Pointers to the members let one loop create all four. The position is also the link kind
    // passed to IconClick and the index into kIntroIconPaths, so the three orders must agree.
    TIntroImage **icons[4] = {&imgYouTube, &imgFacebook, &imgLinkedIn, &imgWww};
    const char *names[4] = {"imgYouTube", "imgFacebook", "imgLinkedIn", "imgWww"};
    for (int kind = 0; kind < 4; ++kind) {
        TIntroImage *icon = new TIntroImage(pnlIkonki);
        icon->setObjectName(QString::fromLatin1(names[kind]));
        // Provisional places at 0, 24, 48 and 72; LoadIcon sets the real ones once the first icon
        // has arrived.
        icon->setGeometry(kind * 24, 0, 24, pnlIkonki->height());
        icon->setCursor(Qt::PointingHandCursor);
        icon->OnClick = [this, kind] { IconClick(kind); };
        *icons[kind] = icon;
    }
}

TfrmIntro::~TfrmIntro() = default;

void TfrmIntro::Run(const std::shared_ptr<IIntro> &aCallback)
{
    if (!aCallback)
        return;
    int bits = 3;
    if (!ReadIntroBits(*aCallback, bits))
        return;
    switch (ChooseIntroVariant(bits)) {
    case 1: {
        // Carried out of the inner block so that the welcome form is destroyed before the
        // animation form is built.
        int whatNext = 0;
        {
            TfrmIntro1 form;
            form.SetCallback(aCallback);
            IntroRunModal(form);
            whatNext = form.WhatNext();
        }
        // Bits 3 come back as 2 and the animation follows; bits 1 come back as 0 and the showing
        // ends.
        if (whatNext & IntroBitAnimation) {
            TfrmIntro2 form;
            form.SetCallback(aCallback);
            IntroRunModal(form);
        }
        break;
    }
    case 2: {
        TfrmIntro2 form;
        form.SetCallback(aCallback);
        IntroRunModal(form);
        break;
    }
    default:
        break;
    }
}

void TfrmIntro::SetCallback(std::shared_ptr<IIntro> aCallback)
{
    // The callback and the delete setting have to be in place before RunDownloadFiles: the address
    // methods ask the callback, and every task copies the setting when it is created. The
    // downloads cannot start in the constructor, where virtual calls would not reach the variant.
    fCallback = std::move(aCallback);
    bool deleteAfterUse = false;
    if (fCallback && fCallback->GetDeleteFileAfterUse(deleteAfterUse) == 0)
        fDeleteFileAfterUse = deleteAfterUse;
    RunDownloadFiles();
    redtMain->setFrameShape(QFrame::NoFrame);
}

void TfrmIntro::IconClick(int aKind)
{
    QString link;
    // An error code or an empty link makes the click do nothing, and the form stays open.
    if (fCallback && fCallback->GetLink(aKind, link) == 0 && !link.isEmpty())
        OpenIntroLink(link);
}

void TfrmIntro::done(int aResult)
{
    // done may be called repeatedly, for instance by several failed downloads. The flag is set
    // before FormClose, so even a nested call cannot write the bits twice.
    if (!fClosed) {
        fClosed = true;
        FormClose();
    }
    QDialog::done(aResult);
}

void TfrmIntro::RunDownloadFiles()
{
    TIntroImage *icons[4] = {imgYouTube, imgFacebook, imgLinkedIn, imgWww};
    for (int kind = 0; kind < 4; ++kind) {
        TIntroImage *icon = icons[kind];
        DownloadFile(IntroSiteUrl(QString::fromLatin1(kIntroIconPaths[kind])),
                     [this, icon](const QString &aFile) { return LoadIcon(icon, aFile); });
    }
    QString url;
    if (BackgroundAddress(url))
        DownloadFile(url, [this](const QString &aFile) {
            QPixmap picture;
            if (!picture.load(aFile, "JPG"))
                return false;
            // The window takes the size of the background picture and is then centred in the part
            // of the screen that taskbars leave free. The anchored widgets follow through
            // resizeEvent.
            resize(picture.size());
            if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen())
                move(screen->availableGeometry().center() - rect().center());
            imgMain->SetPicture(picture);
            return true;
        });
    if (ButtonAddress(url))
        DownloadFile(url, [this](const QString &aFile) {
            QPixmap picture;
            if (!picture.load(aFile, "PNG"))
                return false;
            imgNext->SetPicture(picture);
            // Keeps the top left corner, takes the picture's size, and stores both with the
            // current form size as the new basis for LayoutAnchors.
            MoveAnchored(imgNext, QRect(imgNext->pos(), picture.size()));
            imgNext->show();
            imgNext->setEnabled(true);
            return true;
        });
    if (TextAddress(url))
        DownloadFile(url, [this](const QString &aFile) { return LoadIntroText(redtMain, aFile); });
    else
        redtMain->hide();
}

bool LoadIntroText(QTextEdit *aEdit, const QString &aFile)
{
    QFile file(aFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Reads at most 4 MiB, or 4194304 bytes; a longer text is cut off there.
    const QString text = QString::fromUtf8(file.read(4 * 1024 * 1024));
    if (Qt::mightBeRichText(text))
        aEdit->setHtml(text);
    else
        aEdit->setPlainText(text);
    return true;
}

bool TfrmIntro::LoadIcon(TIntroImage *aImage, const QString &aFile)
{
    QPixmap picture;
    if (!picture.load(aFile, "PNG"))
        return false;
    aImage->SetPicture(picture);
    if (!fIconDownloaded) {
        // The first icon gives the size of all four.
        fIconDownloaded = true;
        const int width = picture.width();
        const int height = picture.height();
        // With a first icon of 32 by 32 the panel becomes 128 wide and the icons stand at 0, 32,
        // 64 and 96. Later icons are scaled into these places, because TIntroImage scales its
        // contents.
        MoveAnchored(pnlIkonki, QRect(pnlIkonki->pos(), QSize(4 * width, height)));
        TIntroImage *icons[4] = {imgYouTube, imgFacebook, imgLinkedIn, imgWww};
        for (int kind = 0; kind < 4; ++kind)
            icons[kind]->setGeometry(kind * width, 0, width, height);
    }
    return true;
}

void TfrmIntro::PlaceIcons()
{
    // Only the left edge is computed; the top and the size stay as they are.
    const QRect panel = pnlIkonki->geometry();
    MoveAnchored(pnlIkonki, QRect(QPoint(IntroIconsLeft(Variant(), width(), panel.width()), panel.top()), panel.size()));
}

namespace {
// Counted on the main thread only: tasks start and end there.
int IntroDownloadsInFlightCount = 0;
} // namespace

int TfrmIntro::DownloadsInFlight()
{
    return IntroDownloadsInFlightCount;
}

void TfrmIntro::DownloadFile(const QString &aUrl, std::function<bool(const QString &aFile)> aHandler)
{
    struct TParams
    {
        QString Url;
        bool DeleteOnFailure = false;
    };
    using TTask = TAsyncTask<TParams, TIntroDownload>;
    // Run's forms are local objects and may be gone before a download ends. The end handler
    // therefore holds this guarded pointer, which turns null with the form, and never a bare this.
    QPointer<TfrmIntro> self(this);
    auto ended = [self, aHandler](int aCode, const TIntroDownload &aResult) {
        // Lowered before the check on self, so downloads that outlive their form are counted off
        // as well.
        --IntroDownloadsInFlightCount;
        if (!self) {
            // The form is gone: nobody wants the file any more.
            if (aCode == 0 && !aResult.Local && !aResult.File.isEmpty())
                QFile::remove(aResult.File);
            return;
        }
        self->DownloadEnded(aCode, aResult, aHandler);
    };
    auto task = TTask::Create(
        TParams{aUrl, fDeleteFileAfterUse},
        [](const TParams &aParams, const std::shared_ptr<ICancelable> &aCancelable, TIntroDownload &aResult) {
            // A failed fetch cancels its own task, so that it is reported through the cancel
            // handler below.
            if (!IntroFetchFile(aParams.Url, aParams.DeleteOnFailure, aResult))
                aCancelable->Cancel();
        },
        [ended](const TIntroDownload &aResult) { ended(aResult.File.isEmpty() ? -1 : 0, aResult); });
    task->SetOnCanceled([ended](const TIntroDownload &aResult, int aReturnValue) {
        // DownloadEnded takes 0 for success, so a cancel that returns 0 is passed on as -1.
        ended(aReturnValue != 0 ? aReturnValue : -1, aResult);
    });
    // Both counters rise before the task starts, because its end lowers them. If starting throws,
    // no end will come, so the handler below takes both back and closes the form.
    ++fDownloadCounter;
    ++IntroDownloadsInFlightCount;
    std::shared_ptr<ICancelable> cancelable;
    try {
        task->Build()->Execute(cancelable);
    } catch (...) {
        --IntroDownloadsInFlightCount;
        --fDownloadCounter;
        CloseIntro();
    }
}

void TfrmIntro::DownloadEnded(int aCode, const TIntroDownload &aResult,
                              const std::function<bool(const QString &)> &aHandler)
{
    // Lowered first, so that the test at the bottom sees 0 when this was the last download.
    --fDownloadCounter;
    if (aCode != 0) {
        CloseIntro();
    } else {
        bool used = false;
        try {
            // A handler that throws is treated like one that returns false.
            used = aHandler(aResult.File);
        } catch (...) {
            used = false;
        }
        if (!used)
            CloseIntro(); // not the picture it should be: as good as not downloaded
        // Deleted only after the handler has run, whether or not it could use the file, so a
        // handler must have read all it needs before it returns. Local files are the user's own
        // and stay.
        if (fDeleteFileAfterUse && !aResult.Local)
            QFile::remove(aResult.File);
    }
    // The panel is centred only after the last download, since the background sets the form's
    // width and the first icon sets the panel's.
    if (fDownloadCounter == 0)
        PlaceIcons();
}

void TfrmIntro::CloseIntro()
{
    done(QDialog::Rejected);
}

void TfrmIntro::Anchor(QWidget *aWidget, const QRect &aRect, Qt::Edges aEdges)
{
    // The rectangle is stored with the form size it was meant for. Calling this again for the same
    // widget replaces the entry.
    fAnchors[aWidget] = TAnchor{aEdges, aRect, size()};
    aWidget->setGeometry(aRect);
}

void TfrmIntro::MoveAnchored(QWidget *aWidget, const QRect &aRect)
{
    const auto it = fAnchors.find(aWidget);
    // A widget that was never anchored is only placed, and does not follow later resizing.
    if (it == fAnchors.end()) {
        aWidget->setGeometry(aRect);
        return;
    }
    Anchor(aWidget, aRect, it->second.Edges);
}

void TfrmIntro::LayoutAnchors()
{
    imgMain->setGeometry(rect());
    // Each layout starts from the stored rectangle and size, not from the present geometry, so
    // repeated resizing adds up no errors. A widget tied to opposite edges stretches, and one tied
    // only to the right or bottom moves. From 640 to 800 wide, dx is 160: a text 552 wide at 44
    // becomes 712 wide, and a right-tied button at 380 goes to 540.
    for (const auto &[widget, anchor] : fAnchors) {
        QRect r = anchor.Rect;
        const int dx = width() - anchor.Client.width();
        const int dy = height() - anchor.Client.height();
        if (anchor.Edges & Qt::RightEdge) {
            if (anchor.Edges & Qt::LeftEdge)
                r.setWidth(r.width() + dx);
            else
                r.moveLeft(r.left() + dx);
        }
        if (anchor.Edges & Qt::BottomEdge) {
            if (anchor.Edges & Qt::TopEdge)
                r.setHeight(r.height() + dy);
            else
                r.moveTop(r.top() + dy);
        }
        widget->setGeometry(r);
    }
}

void TfrmIntro::showEvent(QShowEvent *aEvent)
{
    QDialog::showEvent(aEvent);
    // A form can be shown again after being hidden; the timer and FormShown belong to the first
    // showing only.
    if (fShownOnce)
        return;
    fShownOnce = true;
    // The main window may still be coming up: the screen comes to the front a moment later.
    fFrontTimer = WaitClock().CreateTimer(TWaitTimerKind::SingleShot, 1500, [this] {
        raise();
        activateWindow();
        fBroughtToFront = true;
    });
    // The form owns the timer through fFrontTimer, so the two are destroyed together.
    fFrontTimer->Start();
    FormShown();
}

void TfrmIntro::resizeEvent(QResizeEvent *aEvent)
{
    QDialog::resizeEvent(aEvent);
    LayoutAnchors();
}
