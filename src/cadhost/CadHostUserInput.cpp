// What a command of the host gets when it waits for the user, and the view it shows. Tests queue
// the user's clicks, resets, typed commands and cancels ahead; a window showing the drawing
// answers when the queue is empty; with neither, a waiting command is cancelled, as a CAD program
// whose user pressed Esc.
#include "DocumentCadHost.h"

#include "CadHostTrace.h"
#include "InvariantNumbers.h"

#include <algorithm>
#include <cmath>

namespace {

QString InputText(const TCadHostInput &aInput)
{
    switch (aInput.Kind) {
    case TCadHostInput::TKind::Point: {
        QString text = QStringLiteral("point ") + InvariantFloatToStr(aInput.X) + QLatin1Char(',') +
                       InvariantFloatToStr(aInput.Y) + QLatin1Char(',') + InvariantFloatToStr(aInput.Z);
        if (!aInput.Handle.isEmpty())
            text += QLatin1Char(' ') + aInput.Handle.toUpper();
        if (aInput.Component >= 0)
            text += QStringLiteral(" component ") + QString::number(aInput.Component);
        if (aInput.View != 1)
            text += QStringLiteral(" view ") + QString::number(aInput.View);
        return text;
    }
    case TCadHostInput::TKind::Reset:
        return QStringLiteral("reset");
    case TCadHostInput::TKind::Command:
        return QStringLiteral("command ") + CadHostQuote(aInput.Text);
    case TCadHostInput::TKind::Escape:
        break;
    }
    return QStringLiteral("escape");
}

} // namespace

void TDocumentCadHost::QueueInputs(const std::vector<TCadHostInput> &aInputs)
{
    FInputQueue.insert(FInputQueue.end(), aInputs.begin(), aInputs.end());
}

TCadHostInput TDocumentCadHost::NextInput(const TCadHostInputRequest &aRequest)
{
    TCadHostInput input;
    if (!FInputQueue.empty()) {
        input = FInputQueue.front();
        FInputQueue.pop_front();
    } else if (FInputSource && !FVanished) {
        // The source waits for the user; it may run the window's events, and with them more of
        // the host's commands, before it answers.
        const TInputSource source = FInputSource;
        input = source(aRequest);
    }
    TraceEvent(QStringLiteral("input ") + InputText(input) + QStringLiteral(" for ") + CadHostQuote(aRequest.Prompt));
    return input;
}

void TDocumentCadHost::SetView(double aCentreX, double aCentreY, double aHeight)
{
    const double ratio = FView.ScreenHeight > 0 ? double(FView.ScreenWidth) / FView.ScreenHeight : 1.0;
    FView.CentreX = aCentreX;
    FView.CentreY = aCentreY;
    FView.Height = aHeight;
    FView.Width = aHeight * ratio;
    if (FOnViewChanged)
        FOnViewChanged();
}

void TDocumentCadHost::ZoomViewTo(double aX1, double aY1, double aX2, double aY2)
{
    const double ratio = FView.ScreenHeight > 0 ? double(FView.ScreenWidth) / FView.ScreenHeight : 1.0;
    const double width = std::fabs(aX2 - aX1);
    const double height = std::fabs(aY2 - aY1);
    SetView((aX1 + aX2) / 2, (aY1 + aY2) / 2, std::max(height, ratio > 0 ? width / ratio : width));
}
