/*
 * Turns dialog kinds and buttons into texts and answers, and passes dialogs on to an installed
 * hook. The texts and the hook are process-wide state under one mutex. Titles and captions are
 * read from the table at each call, so a replaced text shows up at the next lookup.
 */
#include "StdDialogs.h"

#include <QMutex>
#include <QMutexLocker>

#include <array>

namespace {

// The order must follow TDialogText, whose values are the indexes: HelpButton is 8 and gives
// "&Help", Help is 10 and gives "Help".
const std::array<const char *, DialogTextCount> kEnglish = {
    "Warning", "Error", "Information", "Confirm", "&Yes", "&No", "OK", "Cancel", "&Help",
    "No help available", "Help", "&Abort", "&Retry", "&Ignore", "&All", "N&o to All", "Yes to &All"};

QMutex gDialogHookLock;
// Filled on first use. It returns the live table, so callers hold gDialogHookLock while they use
// it.
std::array<QString, DialogTextCount> &Texts()
{
    static std::array<QString, DialogTextCount> texts = [] {
        std::array<QString, DialogTextCount> t;
        for (int i = 0; i < DialogTextCount; ++i)
            t[i] = QString::fromUtf8(kEnglish[i]);
        return t;
    }();
    return texts;
}
TMessageDialogHook gHook;

} // namespace

QString DialogText(TDialogText aText)
{
    QMutexLocker lock(&gDialogHookLock);
    return Texts()[static_cast<int>(aText)];
}

void SetDialogText(TDialogText aText, const QString &aValue)
{
    QMutexLocker lock(&gDialogHookLock);
    Texts()[static_cast<int>(aText)] = aValue;
}

void ResetDialogTexts()
{
    QMutexLocker lock(&gDialogHookLock);
    for (int i = 0; i < DialogTextCount; ++i)
        Texts()[i] = QString::fromUtf8(kEnglish[i]);
}

// DialogText takes the lock itself, so this must not be called with gDialogHookLock held.
QString DialogTitle(TMsgDlgType aType)
{
    switch (aType) {
    case TMsgDlgType::mtWarning: return DialogText(TDialogText::Warning);
    case TMsgDlgType::mtError: return DialogText(TDialogText::Error);
    case TMsgDlgType::mtInformation: return DialogText(TDialogText::Information);
    case TMsgDlgType::mtConfirmation: return DialogText(TDialogText::Confirm);
    case TMsgDlgType::mtCustom: break;
    }
    return QString();
}

// Takes a single button. A combination such as mbYes | mbNo has the value 3, matches no case and
// gives an empty caption.
QString DialogButtonCaption(TMsgDlgBtn aButton)
{
    switch (aButton) {
    case mbYes: return DialogText(TDialogText::Yes);
    case mbNo: return DialogText(TDialogText::No);
    case mbOK: return DialogText(TDialogText::OK);
    case mbCancel: return DialogText(TDialogText::Cancel);
    case mbAbort: return DialogText(TDialogText::Abort);
    case mbRetry: return DialogText(TDialogText::Retry);
    case mbIgnore: return DialogText(TDialogText::Ignore);
    case mbAll: return DialogText(TDialogText::All);
    case mbNoToAll: return DialogText(TDialogText::NoToAll);
    case mbYesToAll: return DialogText(TDialogText::YesToAll);
    case mbHelp: return DialogText(TDialogText::HelpButton);
    }
    return QString();
}

TModalResult DialogButtonResult(TMsgDlgBtn aButton)
{
    switch (aButton) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbOK: return mrOk;
    case mbCancel: return mrCancel;
    case mbAbort: return mrAbort;
    case mbRetry: return mrRetry;
    case mbIgnore: return mrIgnore;
    case mbAll: return mrAll;
    case mbNoToAll: return mrNoToAll;
    case mbYesToAll: return mrYesToAll;
    case mbHelp: return mrNone; // the Help button never closes the dialog
    }
    return mrNone;
}

TMessageDialogHook SetMessageDialogHook(TMessageDialogHook aHook)
{
    QMutexLocker lock(&gDialogHookLock);
    // After the swap aHook holds the previous hook, which the caller can install again later.
    std::swap(gHook, aHook);
    return aHook;
}

int VmMessageDlg(const QString &aMsg, TMsgDlgType aType, TMsgDlgButtons aButtons, qint64 aHelpContext)
{
    // The hook is copied and called outside the lock: a dialog that asks for its captions takes
    // the same lock and would otherwise block itself.
    TMessageDialogHook hook;
    {
        QMutexLocker lock(&gDialogHookLock);
        hook = gHook;
    }
    return hook ? hook(aMsg, aType, aButtons, aHelpContext) : mrCancel;
}
