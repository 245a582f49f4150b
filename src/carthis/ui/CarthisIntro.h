// The program's start screen: what Carthis shows in it (pictures of its own language from the
// maker's web site, the maker's pages as links), and the entry that shows it.
#pragma once

#include "IntroIntf.h"

#include <memory>

/// \brief Carthis's answers to the start screen: the pictures of the welcome and the animation
/// variant, in the folder of the program's language, and the maker's four pages.
class TIntroCallback : public IIntro
{
public:
    int GetIntroId(int &aValue) override;
    int GetDeleteFileAfterUse(bool &aValue) override;
    int GetLink(int aKind, QString &aValue) override;
    int GetNextButtonUrl(QString &aValue) override;
    int GetOkButtonUrl(QString &aValue) override;
    int GetBackgroundUrl(QString &aValue) override;
    int GetTextUrl(QString &aValue) override;
    int GetBackground2Url(QString &aValue) override;
    int GetTopTextUrl(QString &aValue) override;
    int GetText2Url(QString &aValue) override;
    int GetAnimationUrl(QString &aValue) override;
    int GetCheckBoxOnUrl(QString &aValue) override;
    int GetCheckBoxOffUrl(QString &aValue) override;
    int GetDontShowAgainText(QString &aValue) override;
};

class TCarthisIntro
{
public:
    TCarthisIntro() = delete;
    /// \brief Shows the start screen with Carthis's callback (the main window, after showing).
    static void Run();
};

/// \brief Shows the start screen for aCallback: the variant its registry bits ask for.
extern "C" void Intro(const std::shared_ptr<IIntro> &aCallback);
