// The standard message dialogs of the programs: their kinds, buttons and answers, the one
// process-wide table of their titles and button captions (English by default, replaced per
// language at start-up), and the hook through which the core shows them. The widget library
// installs the dialog itself (StdMessageDialog); without it no dialog is shown and every
// question is answered as if the user had cancelled it.
#pragma once

#include <QString>

#include <functional>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

/// \brief The buttons of a dialog, one bit each.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10
};
using TMsgDlgButtons = unsigned;

/// \brief The answer of a dialog: the button that closed it (mrCancel when it was closed otherwise).
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10
};

/// \brief The 17 texts of the standard dialogs, in the table's order.
enum class TDialogText : int {
    Warning,
    Error,
    Information,
    Confirm,
    Yes,
    No,
    OK,
    Cancel,
    HelpButton,
    NoHelpAvailable,
    Help,
    Abort,
    Retry,
    Ignore,
    All,
    NoToAll,
    YesToAll
};
constexpr int DialogTextCount = 17;

/// \brief The current text ("&" marks the access key of a button caption).
QString DialogText(TDialogText aText);
/// \brief Replaces one text for every later dialog of the process.
void SetDialogText(TDialogText aText, const QString &aValue);
/// \brief The English texts again (start of a test).
void ResetDialogTexts();
/// \brief The title of a dialog of that kind (empty for mtCustom).
QString DialogTitle(TMsgDlgType aType);
/// \brief The button's caption; the answer it gives.
QString DialogButtonCaption(TMsgDlgBtn aButton);
TModalResult DialogButtonResult(TMsgDlgBtn aButton);

/// \brief Shows one dialog and returns its answer. aHelpContext is what the Help button asks the
/// application's help for (0: no topic).
using TMessageDialogHook =
    std::function<int(const QString &aMsg, TMsgDlgType aType, TMsgDlgButtons aButtons, qint64 aHelpContext)>;
/// \brief Installs the dialog (an empty hook removes it); returns the one it replaces.
TMessageDialogHook SetMessageDialogHook(TMessageDialogHook aHook);

/// \brief The standard message dialog: through the hook, mrCancel without one.
int VmMessageDlg(const QString &aMsg, TMsgDlgType aType, TMsgDlgButtons aButtons, qint64 aHelpContext = 0);
