/*
 * Fills in progress reports; the setters return the report itself, so calls can be chained.
 */
#include "MessageBusCommon.h"

// The numbers are stored unchecked, so a negative control position passes through.
TMSB_ProgressBar::TMSB_ProgressBar(const QString &aTitle, int aMin, int aMax, int aPosition,
                                   const QString &aMessage)
    : fTitle(aTitle), fMessage(aMessage), fMin(aMin), fMax(aMax), fPosition(aPosition)
{
}

TMSB_ProgressBar &TMSB_ProgressBar::SetCancel(const QString &aCancelConfirmation, bool aCancelValue)
{
    fCancelConfirmation = aCancelConfirmation;
    fIsCancel = aCancelValue;
    return *this;
}

TMSB_ProgressBar &TMSB_ProgressBar::SetOwnWindow()
{
    fOwnWindow = 1;
    return *this;
}

TMSB_ProgressBar &TMSB_ProgressBar::SetCloseWindow(quint32 aModalResult)
{
    // Set even when aModalResult is 0.
    fOwnWindow = 1;
    fCloseWindow = aModalResult;
    return *this;
}
