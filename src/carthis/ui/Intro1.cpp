/*
 * Gives the base form the welcome variant's placing and addresses, then clears the welcome bit on
 * closing and keeps the remaining bits.
 */
#include "Intro1.h"

#include <QTextEdit>

TfrmIntro1::TfrmIntro1(QWidget *aParent) : TfrmIntro(aParent)
{
    setObjectName(QStringLiteral("frmIntro1"));
    MoveAnchored(imgNext, QRect(380, 431, 77, 41));
    MoveAnchored(pnlIkonki, QRect(44, 431, pnlIkonki->width(), pnlIkonki->height()));
    MoveAnchored(redtMain, QRect(44, 92, 552, 325));
}

bool TfrmIntro1::TextAddress(QString &aUrl)
{
    return fCallback && fCallback->GetTextUrl(aUrl) == 0;
}

bool TfrmIntro1::BackgroundAddress(QString &aUrl)
{
    return fCallback && fCallback->GetBackgroundUrl(aUrl) == 0;
}

bool TfrmIntro1::ButtonAddress(QString &aUrl)
{
    return fCallback && fCallback->GetNextButtonUrl(aUrl) == 0;
}

void TfrmIntro1::FormClose()
{
    // With bits 3, clearing bit 1 leaves 2, and TfrmIntro::Run goes on to the animation.
    fWhatNext = fCallback ? SetIntroFlag(*fCallback, IntroBitWelcome, false) : 0;
}
