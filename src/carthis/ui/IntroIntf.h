// What the start screen asks of its program: every address, link and text comes through this
// callback, so that the screen itself knows nothing of the program it welcomes.
#pragma once

#include <QString>

/// \brief The start screen's callback. Every method returns 0 when it gives a value (in its out
/// argument) and any other status when it has none.
class IIntro
{
public:
    virtual ~IIntro() = default;
    /// \brief Names the registry value that keeps this screen's bits.
    virtual int GetIntroId(int &aValue) = 0;
    virtual int GetDeleteFileAfterUse(bool &aValue) = 0;
    /// \brief aKind: 0 video channel, 1 social page, 2 professional-network page, 3 product page.
    virtual int GetLink(int aKind, QString &aValue) = 0;
    virtual int GetNextButtonUrl(QString &aValue) = 0;
    virtual int GetOkButtonUrl(QString &aValue) = 0;
    virtual int GetBackgroundUrl(QString &aValue) = 0;
    virtual int GetTextUrl(QString &aValue) = 0;
    virtual int GetBackground2Url(QString &aValue) = 0;
    virtual int GetTopTextUrl(QString &aValue) = 0;
    virtual int GetText2Url(QString &aValue) = 0;
    virtual int GetAnimationUrl(QString &aValue) = 0;
    virtual int GetCheckBoxOnUrl(QString &aValue) = 0;
    virtual int GetCheckBoxOffUrl(QString &aValue) = 0;
    virtual int GetDontShowAgainText(QString &aValue) = 0;
};
