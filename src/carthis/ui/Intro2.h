// The animation variant of the start screen: a picture, an animated GIF, an OK button and the
// check box "do not show again"; it shows at every start until the box is ticked.
#pragma once

#include "IntroForm.h"

#include <QByteArray>

class QBuffer;
class QCheckBox;
class QMovie;

class TfrmIntro2 : public TfrmIntro
{
public:
    explicit TfrmIntro2(QWidget *aParent = nullptr);
    ~TfrmIntro2() override;
    int Variant() const override { return 2; }

    QTextEdit *redtTop;
    TIntroImage *imgCheckBox;
    QLabel *imgGif;
    QCheckBox *CheckBoxDontShowAgain;

    /// \brief The animation once loaded; null before.
    QMovie *Movie() const { return fMovie; }
    /// \brief 1 when the picture check box shows ticked.
    int CheckBoxTag() const { return fCheckBoxTag; }
    const QByteArray &CheckBoxOnStream() const { return fCheckBoxOnStream; }
    const QByteArray &CheckBoxOffStream() const { return fCheckBoxOffStream; }

protected:
    void RunDownloadFiles() override;
    bool TextAddress(QString &aUrl) override;
    bool BackgroundAddress(QString &aUrl) override;
    bool ButtonAddress(QString &aUrl) override;
    void FormShown() override;
    void FormClose() override;

private:
    QByteArray fCheckBoxOnStream;
    QByteArray fCheckBoxOffStream;
    QBuffer *fGifBuffer = nullptr;
    QMovie *fMovie = nullptr;
    int fCheckBoxTag = 0;

    bool LoadAnimation(const QString &aFile);
};
