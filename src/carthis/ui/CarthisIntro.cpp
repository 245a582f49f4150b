/*
 * Answers the start screen's questions with Carthis's fixed values and opens that screen. A getter
 * that has an answer writes it through the reference and returns 0; one that has none returns 1
 * and leaves the reference as it was. Picture addresses are put together by one helper from a path
 * and the program's language, and links come from two tables chosen by the same language code. Run
 * passes a new callback to Intro, which hands it on to the form.
 */
#include "CarthisIntro.h"

#include "IntroForm.h"
#include "Lang.h"
#include "VelmoraApplication.h"

namespace {

// Each kind's page: in Polish, for everyone else. The professional network has one page.
const char *const kIntroLinksPolish[4] = {
    "https://www.youtube.com/@VelmoraPL",
    "https://www.facebook.com/VelmoraPL",
    "https://www.linkedin.com/company/velmora",
    "https://www.velmora.pl/carthis",
};
const char *const kIntroLinksInternational[4] = {
    "https://www.youtube.com/@VelmoraSoftware",
    "https://www.facebook.com/VelmoraSoftware",
    "https://www.linkedin.com/company/velmora",
    "https://www.velmora.eu/carthis",
};

// aPath on the maker's site, "%s" being the language's folder.
QString CarthisIntroUrl(const char *aPath)
{
    // With the code "PL", "carthis/%s/intro/nextbutton.png" becomes
    // "carthis/PL/intro/nextbutton.png". A path without the mark passes unchanged, so okbutton.png
    // is one picture for every language.
    return IntroSiteUrl(QString::fromLatin1(aPath).replace(QStringLiteral("%s"), LanguageCode()));
}

} // namespace

int TIntroCallback::GetIntroId(int &aValue)
{
    aValue = 3;
    return 0;
}

int TIntroCallback::GetDeleteFileAfterUse(bool &aValue)
{
    aValue = true;
    return 0;
}

int TIntroCallback::GetLink(int aKind, QString &aValue)
{
    // Both tables hold four entries, so 0 to 3 are the valid kinds. The check has to stay ahead of
    // the indexing, and its limit has to follow the tables' size.
    if (aKind < 0 || aKind > 3)
        return 1;
    const bool polish = LanguageCode() == QLatin1String("PL");
    aValue = QString::fromLatin1(polish ? kIntroLinksPolish[aKind] : kIntroLinksInternational[aKind]);
    return 0;
}

int TIntroCallback::GetNextButtonUrl(QString &aValue)
{
    aValue = CarthisIntroUrl("support_/resources/carthis/%s/intro/nextbutton.png");
    return 0;
}

int TIntroCallback::GetOkButtonUrl(QString &aValue)
{
    aValue = CarthisIntroUrl("support_/resources/carthis/sheared/buttons/okbutton.png");
    return 0;
}

int TIntroCallback::GetBackgroundUrl(QString &aValue)
{
    aValue = CarthisIntroUrl("support_/resources/carthis/%s/intro/background_small.jpg");
    return 0;
}

int TIntroCallback::GetTextUrl(QString &)
{
    return 1;
}

int TIntroCallback::GetBackground2Url(QString &aValue)
{
    aValue = CarthisIntroUrl("support_/resources/carthis/%s/contexthelp/bacground2_small.jpg");
    return 0;
}

int TIntroCallback::GetTopTextUrl(QString &)
{
    return 1;
}

int TIntroCallback::GetText2Url(QString &)
{
    return 1;
}

int TIntroCallback::GetAnimationUrl(QString &aValue)
{
    aValue = CarthisIntroUrl("support_/resources/carthis/%s/contexthelp/gif.gif");
    return 0;
}

int TIntroCallback::GetCheckBoxOnUrl(QString &)
{
    return 1;
}

int TIntroCallback::GetCheckBoxOffUrl(QString &)
{
    return 1;
}

int TIntroCallback::GetDontShowAgainText(QString &aValue)
{
    aValue = TranslateUserMsg(QStringLiteral("msgDontShowAgain"), QStringLiteral("Nie pokazuj ponownie."));
    return 0;
}

void TCarthisIntro::Run()
{
    Intro(std::make_shared<TIntroCallback>());
}

extern "C" void Intro(const std::shared_ptr<IIntro> &aCallback)
{
    TfrmIntro::Run(aCallback);
}
