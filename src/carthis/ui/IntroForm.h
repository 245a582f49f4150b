// The start screen: a borderless window of pictures downloaded from the maker's web site in the
// background each time, with four link icons. Which of its two variants shows is kept as bits in
// the user's registry: bit 1 the welcome picture (shown once), bit 2 the animation (shown until
// the user ticks "do not show again"). The screen asks its callback (IIntro) for every address.
#pragma once

#include "IntroIntf.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class IWaitTimer;
class QTextEdit;
class QUrl;
class TfrmIntro;

/// \brief The registry key (under HKEY_CURRENT_USER) that keeps the screens' bits.
inline constexpr const char *IntroRegistryKey = "\\Software\\Velmora\\Common\\Intro";
/// \brief The bits: show the welcome picture; show the animation.
inline constexpr int IntroBitWelcome = 1;
inline constexpr int IntroBitAnimation = 2;

/// \brief The maker's web site the pictures come from, with a trailing "/" (https). An empty
/// setting restores the built-in address.
QString IntroSiteAddress();
void SetIntroSiteAddress(const QString &aAddress);
/// \brief aPath ("support_/…") on the maker's web site.
QString IntroSiteUrl(const QString &aPath);

/// \brief The bits of aCallback's screen: false (and aBits untouched) when it gives no id.
/// A missing key or value, or one that cannot be read, gives 3.
bool ReadIntroBits(IIntro &aCallback, int &aBits);
/// \brief Sets or clears aBit of aCallback's screen and returns the new bits; 3 without an id.
/// The key is created when missing; a value that cannot be written is passed over.
int SetIntroFlag(IIntro &aCallback, int aBit, bool aOn);
/// \brief The variant the bits ask for: 1 (welcome), 2 (animation) or 0 (none).
int ChooseIntroVariant(int aBits);
/// \brief The left edge of the icon panel: centred in the left half and 26 pixels further left
/// on variant 1, centred on variant 2; halves are taken to the even neighbour.
int IntroIconsLeft(int aVariant, int aClientWidth, int aPanelWidth);

/// \brief True for an http or https address with a host: the only links the screen opens.
bool IsIntroLinkAllowed(const QString &aLink);
/// \brief Opens an allowed link in the web browser; false when refused or not opened.
bool OpenIntroLink(const QString &aLink);
/// \brief Replaces the browser opener (QDesktopServices::openUrl); empty restores it.
void SetIntroLinkOpener(std::function<bool(const QUrl &)> aOpener);

/// \brief One fetched file: its path, and whether it is the user's own (a "FILE://" address),
/// which is never deleted.
struct TIntroDownload
{
    QString File;
    bool Local = false;
};
/// \brief The background part of a download. A "FILE://" address (any case) names a local file
/// and nothing is fetched; any other address is fetched into a new temporary file ("tmp…" in
/// the user's temporary folder). False when the fetch failed; the temporary file is then
/// deleted when aDeleteOnFailure.
bool IntroFetchFile(const QString &aUrl, bool aDeleteOnFailure, TIntroDownload &aResult);

/// \brief Loads a downloaded text into aEdit: HTML when it looks like rich text, else plain
/// (UTF-8). False when the file cannot be read.
bool LoadIntroText(QTextEdit *aEdit, const QString &aFile);

/// \brief Shows a variant's form until it closes (exec by default; tests put their own).
using TIntroModalRunner = std::function<void(TfrmIntro &aForm)>;
void SetIntroModalRunner(TIntroModalRunner aRunner);

/// \brief A picture that may be clicked (the next button and the link icons).
class TIntroImage : public QLabel
{
public:
    explicit TIntroImage(QWidget *aParent = nullptr);
    std::function<void()> OnClick;
    /// \brief The picture as loaded (for tests and the check box); null before.
    QPixmap Picture() const { return fPicture; }
    void SetPicture(const QPixmap &aPicture);

protected:
    void mousePressEvent(QMouseEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;

private:
    QPixmap fPicture;
};

/// \brief The start screen's base form; the variants give the addresses and the placing.
class TfrmIntro : public QDialog
{
public:
    explicit TfrmIntro(QWidget *aParent = nullptr);
    ~TfrmIntro() override;

    /// \brief Reads the bits of aCallback's screen and shows the variant they ask for (the
    /// welcome, then the animation when its bit is still set); nothing without an id.
    static void Run(const std::shared_ptr<IIntro> &aCallback);

    /// \brief Takes the callback, asks whether to delete the files after use and starts the
    /// downloads.
    void SetCallback(std::shared_ptr<IIntro> aCallback);

    /// \brief 1 or 2.
    virtual int Variant() const = 0;
    int DownloadCounter() const { return fDownloadCounter; }
    /// \brief The downloads of every start screen not yet ended, those of closed screens too.
    static int DownloadsInFlight();
    bool IconDownloaded() const { return fIconDownloaded; }
    bool DeleteFileAfterUse() const { return fDeleteFileAfterUse; }
    /// \brief True once the form was brought to the front after showing.
    bool BroughtToFront() const { return fBroughtToFront; }
    /// \brief True once the form has closed.
    bool Closed() const { return fClosed; }
    /// \brief Runs the click of a link icon: kind 0 video, 1 social, 2 professional, 3 product.
    void IconClick(int aKind);

    TIntroImage *imgMain;
    TIntroImage *imgNext;
    QWidget *pnlIkonki;
    TIntroImage *imgYouTube;
    TIntroImage *imgFacebook;
    TIntroImage *imgLinkedIn;
    TIntroImage *imgWww;
    QTextEdit *redtMain;

    void done(int aResult) override;

protected:
    std::shared_ptr<IIntro> fCallback;
    bool fDeleteFileAfterUse = false;
    bool fIconDownloaded = false;
    int fDownloadCounter = 0;

    virtual void RunDownloadFiles();
    virtual bool TextAddress(QString &aUrl) = 0;
    virtual bool BackgroundAddress(QString &aUrl) = 0;
    virtual bool ButtonAddress(QString &aUrl) = 0;
    virtual void PlaceIcons();
    /// \brief What a variant does when it closes (the bits) and right after showing.
    virtual void FormClose() {}
    virtual void FormShown() {}

    /// \brief Fetches aUrl in the background; on the main thread aHandler gets the file on
    /// success. A failure closes the form; so does a handler that returns false (a file that
    /// is not what it should be). The file is deleted afterwards when files are deleted after use.
    void DownloadFile(const QString &aUrl, std::function<bool(const QString &aFile)> aHandler);
    /// \brief Places aWidget at aRect and keeps it there as the form is resized: at the given
    /// edges it keeps its distance from the form's edges.
    void Anchor(QWidget *aWidget, const QRect &aRect, Qt::Edges aEdges);
    /// \brief Moves an anchored widget, keeping its edges.
    void MoveAnchored(QWidget *aWidget, const QRect &aRect);
    void CloseIntro();

    void showEvent(QShowEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    struct TAnchor
    {
        Qt::Edges Edges;
        QRect Rect;
        QSize Client;
    };
    std::map<QWidget *, TAnchor> fAnchors;
    std::unique_ptr<IWaitTimer> fFrontTimer;
    bool fBroughtToFront = false;
    bool fClosed = false;
    bool fShownOnce = false;

    bool LoadIcon(TIntroImage *aImage, const QString &aFile);
    void DownloadEnded(int aCode, const TIntroDownload &aResult,
                       const std::function<bool(const QString &)> &aHandler);
    void LayoutAnchors();
};
