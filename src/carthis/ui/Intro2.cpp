/*
 * Adds to the base form a second text, a GIF and two alternative check boxes, a pictured one and
 * an ordinary one. The downloads started in RunDownloadFiles fill the movie and the two byte
 * arrays. FormShown then starts the movie and decides which check box appears, and FormClose
 * writes the animation bit from the box on show.
 */
#include "Intro2.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QMovie>
#include <QTextEdit>

namespace {

bool Intro2ReadFile(const QString &aFile, QByteArray &aData)
{
    QFile file(aFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    aData = file.readAll();
    return true;
}

} // namespace

TfrmIntro2::TfrmIntro2(QWidget *aParent) : TfrmIntro(aParent)
{
    setObjectName(QStringLiteral("frmIntro2"));
    // Anchor is used here instead of MoveAnchored because the edges change too: the base form ties
    // the button to the right and the icons to the left, and this variant swaps them.
    Anchor(imgNext, QRect(24, 431, 77, 41), Qt::LeftEdge | Qt::BottomEdge);
    Anchor(pnlIkonki, QRect(256, 431, pnlIkonki->width(), pnlIkonki->height()), Qt::RightEdge | Qt::BottomEdge);
    MoveAnchored(redtMain, QRect(0, 124, 315, 260));

    redtTop = new QTextEdit(this);
    redtTop->setObjectName(QStringLiteral("redtTop"));
    redtTop->setReadOnly(true);
    redtTop->setEnabled(false);
    redtTop->setFont(redtMain->font());
    Anchor(redtTop, QRect(160, 16, 457, 102), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);

    imgCheckBox = new TIntroImage(this);
    imgCheckBox->setObjectName(QStringLiteral("imgCheckBox"));
    imgCheckBox->setEnabled(false);
    imgCheckBox->hide();
    Anchor(imgCheckBox, QRect(24, 396, 77, 20), Qt::LeftEdge | Qt::TopEdge);

    imgGif = new QLabel(this);
    imgGif->setObjectName(QStringLiteral("imgGif"));
    imgGif->setScaledContents(true);
    imgGif->setEnabled(false);
    Anchor(imgGif, QRect(315, 124, 302, 260), Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);

    CheckBoxDontShowAgain = new QCheckBox(this);
    CheckBoxDontShowAgain->setObjectName(QStringLiteral("CheckBoxDontShowAgain"));
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(13);
    font.setBold(true);
    font.setItalic(true);
    CheckBoxDontShowAgain->setFont(font);
    // White on the picture whatever the style paints around it.
    CheckBoxDontShowAgain->setStyleSheet(QStringLiteral("QCheckBox { color: white; }"));
    CheckBoxDontShowAgain->hide();
    Anchor(CheckBoxDontShowAgain, QRect(24, 399, 317, 17), Qt::LeftEdge | Qt::TopEdge);
}

TfrmIntro2::~TfrmIntro2()
{
    // The movie reads from fGifBuffer, so it is stopped before the child objects are torn down.
    if (fMovie)
        fMovie->stop();
}

void TfrmIntro2::RunDownloadFiles()
{
    redtTop->setFrameShape(QFrame::NoFrame);
    // The base form queues its downloads first. The url below can be reused for each address
    // because DownloadFile copies it into the task.
    TfrmIntro::RunDownloadFiles();
    QString url;
    if (fCallback && fCallback->GetAnimationUrl(url) == 0)
        DownloadFile(url, [this](const QString &aFile) { return LoadAnimation(aFile); });
    if (fCallback && fCallback->GetTopTextUrl(url) == 0)
        DownloadFile(url, [this](const QString &aFile) { return LoadIntroText(redtTop, aFile); });
    else
        redtTop->hide();
    // The two pictures are kept as raw bytes, because the files may be deleted as soon as the
    // handler returns. FormShown decodes them.
    if (fCallback && fCallback->GetCheckBoxOnUrl(url) == 0)
        DownloadFile(url, [this](const QString &aFile) { return Intro2ReadFile(aFile, fCheckBoxOnStream); });
    if (fCallback && fCallback->GetCheckBoxOffUrl(url) == 0)
        DownloadFile(url, [this](const QString &aFile) { return Intro2ReadFile(aFile, fCheckBoxOffStream); });
}

bool TfrmIntro2::LoadAnimation(const QString &aFile)
{
    // The animation is read from memory: the downloaded file is deleted right after.
    QByteArray data;
    if (!Intro2ReadFile(aFile, data))
        return false;
    // QMovie does not own its device and reads frames from it while playing, so the buffer has to
    // live as long as the movie.
    auto *buffer = new QBuffer(this);
    buffer->setData(data);
    auto *movie = new QMovie(buffer, QByteArrayLiteral("gif"), this);
    // Returning false makes DownloadEnded close the form, so data that is no GIF counts as a
    // failed download.
    if (!movie->isValid()) {
        delete movie;
        delete buffer;
        return false;
    }
    // An earlier movie is stopped and deleted before the buffer it reads from.
    if (fMovie) {
        fMovie->stop();
        delete fMovie;
        delete fGifBuffer;
    }
    fGifBuffer = buffer;
    fMovie = movie;
    imgGif->setMovie(fMovie);
    // If the download ends before the form is shown, FormShown starts the movie instead.
    if (isVisible())
        fMovie->start();
    return true;
}

bool TfrmIntro2::TextAddress(QString &aUrl)
{
    return fCallback && fCallback->GetText2Url(aUrl) == 0;
}

bool TfrmIntro2::BackgroundAddress(QString &aUrl)
{
    return fCallback && fCallback->GetBackground2Url(aUrl) == 0;
}

bool TfrmIntro2::ButtonAddress(QString &aUrl)
{
    return fCallback && fCallback->GetOkButtonUrl(aUrl) == 0;
}

void TfrmIntro2::FormShown()
{
    if (fMovie)
        fMovie->start();
    // Both pictures must have arrived by the time of showing. With one or none, the ordinary check
    // box is used.
    if (!fCheckBoxOnStream.isEmpty() && !fCheckBoxOffStream.isEmpty()) {
        QPixmap ticked;
        ticked.loadFromData(fCheckBoxOnStream);
        imgCheckBox->SetPicture(ticked);
        imgCheckBox->show();
        fCheckBoxTag = 1;
    } else {
        QString caption;
        // A failed call may have left something in caption, so it is cleared. An empty caption
        // keeps the box hidden, and the user then has no way to switch the screen off.
        if (!fCallback || fCallback->GetDontShowAgainText(caption) != 0)
            caption.clear();
        CheckBoxDontShowAgain->setText(caption);
        CheckBoxDontShowAgain->setVisible(!caption.isEmpty());
    }
}

void TfrmIntro2::FormClose()
{
    if (fMovie)
        fMovie->stop();
    bool showAgain = false;
    // isHidden reads the widget's own state. isVisible would also be false whenever the form
    // itself is not on screen, as when a failed download closes it before it is shown. A ticked
    // box turns bits 2 into 0, and ChooseIntroVariant then shows nothing.
    if (!CheckBoxDontShowAgain->isHidden())
        showAgain = !CheckBoxDontShowAgain->isChecked();
    else
        showAgain = imgCheckBox->isHidden() || fCheckBoxTag == 1;
    if (fCallback)
        SetIntroFlag(*fCallback, IntroBitAnimation, showAgain);
}
