/*
 * Builds the result objects that clicks report, and lets a popup entry act as a ribbon control:
 * its texts live in the entry's labels, and its click is wrapped into a result for the stored
 * handler.
 */
#include "RibbonTypes.h"

#include <QLabel>

IRibbonResultPtr TRibbonResultFactory::CreateOnClickResult(int aCmdId, int aTag)
{
    return std::make_shared<TOnButtonResult>(aCmdId, aTag);
}

IRibbonResultPtr TRibbonResultFactory::CreateOnCheckBoxResult(int aCmdId, bool aChecked)
{
    return std::make_shared<TOnCheckBoxResult>(aCmdId, aChecked);
}

TRibbonMenuItem::TRibbonMenuItem(QWidget *aOwner, int aCmdId) : TRbnMenuItem(aOwner), fCmdId(aCmdId)
{
}

void TRibbonMenuItem::SetOnClickProc(TRibbonResultEvent aEvent)
{
    fOnClickProc = std::move(aEvent);
    if (!fOnClickProc) {
        // An empty handler also removes OnClick, so the wrapper below never calls an empty
        // std::function, which would throw.
        OnClick = nullptr;
        return;
    }
    OnClick = [this](TRbnMenuItem *) {
        // The handler may free the item; keep what it needs.
        const TRibbonResultEvent handler = fOnClickProc;
        handler(TRibbonResultFactory::CreateOnClickResult(fCmdId, Tag));
    };
}

void TRibbonMenuItem::SetCaption(const QString &aValue)
{
    CaptionLabel()->setText(aValue);
    AdjustHeight();
}

QString TRibbonMenuItem::GetCaption()
{
    return CaptionLabel()->text();
}

void TRibbonMenuItem::SetDescription(const QString &aValue)
{
    DescriptionLabel()->setText(aValue);
    AdjustHeight();
}

QString TRibbonMenuItem::GetDescription()
{
    return DescriptionLabel()->text();
}
