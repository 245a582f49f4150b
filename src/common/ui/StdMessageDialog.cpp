/*
 * Builds a modal message box from a text, a kind and a set of button flags, and turns the way it
 * is closed into a result code. The constructor lays out icon, text and buttons, and each button
 * except Help ends the dialog with its own code. ShowVmMessageDialog runs the box and maps a plain
 * close to Cancel; the installed hook sends the shared message routine through the same path.
 */
#include "StdMessageDialog.h"

#include "HtmlHelpHook.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The order in which the buttons stand, left to right.
const TMsgDlgBtn kButtonOrder[] = {mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry,
                                   mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp};

// SP_CustomBase serves as the "no icon" value: the constructor compares against it and leaves out
// the image label.
QStyle::StandardPixmap IconOf(TMsgDlgType aType)
{
    switch (aType) {
    case TMsgDlgType::mtWarning: return QStyle::SP_MessageBoxWarning;
    case TMsgDlgType::mtError: return QStyle::SP_MessageBoxCritical;
    case TMsgDlgType::mtInformation: return QStyle::SP_MessageBoxInformation;
    case TMsgDlgType::mtConfirmation: return QStyle::SP_MessageBoxQuestion;
    case TMsgDlgType::mtCustom: break;
    }
    return QStyle::SP_CustomBase;
}

} // namespace

TVmMessageDialog::TVmMessageDialog(const QString &aMsg, TMsgDlgType aType, TMsgDlgButtons aButtons,
                                   qint64 aHelpContext, QWidget *aParent, TMsgDlgBtn aDefault)
    : QDialog(aParent), fHelpContext(aHelpContext)
{
    setObjectName(QStringLiteral("MessageDlg"));
    const QString title = DialogTitle(aType);
    setWindowTitle(title.isEmpty() ? QApplication::applicationName() : title);

    auto *top = new QHBoxLayout;
    if (const QStyle::StandardPixmap icon = IconOf(aType); icon != QStyle::SP_CustomBase) {
        auto *image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image"));
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        image->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(size, size));
        image->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        top->addWidget(image);
    }
    fMessage = new QLabel(aMsg, this);
    fMessage->setObjectName(QStringLiteral("Message"));
    // Markup in a message is shown literally instead of being interpreted.
    fMessage->setTextFormat(Qt::PlainText);
    fMessage->setWordWrap(true);
    fMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Wide enough for a sentence, not wider than a reader's line.
    fMessage->setMinimumWidth(qMin(fontMetrics().horizontalAdvance(aMsg) + 8, fontMetrics().averageCharWidth() * 40));
    // With an average character of 7 pixels the text column may grow to 560, while its minimum
    // never exceeds 280; longer text wraps.
    fMessage->setMaximumWidth(fontMetrics().averageCharWidth() * 80);
    top->addWidget(fMessage, 1);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton *defaultButton = nullptr;
    // Walks the fixed order, not the flags, so mbCancel combined with mbYes still gives Yes on the
    // left and Cancel on the right.
    for (const TMsgDlgBtn b : kButtonOrder) {
        if (!(aButtons & b))
            continue;
        auto *button = new QPushButton(DialogButtonCaption(b), this);
        // Without this, a button that gets the focus would take over Enter from the default button
        // chosen below.
        button->setAutoDefault(false);
        fButtons[b] = button;
        row->addWidget(button);
        if (b == mbHelp) {
            connect(button, &QPushButton::clicked, this, &TVmMessageDialog::HelpClicked);
        } else {
            const int result = DialogButtonResult(b);
            connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
            if (!defaultButton)
                defaultButton = button;
        }
    }
    // A wanted default counts only if it is shown and is not Help. Otherwise OK wins even when Yes
    // stands to its left, then Yes, then the first non-Help button from the loop: No and Cancel
    // alone give No.
    if (aDefault != mbHelp && fButtons.count(aDefault))
        defaultButton = fButtons[aDefault];
    else if (fButtons.count(mbOK))
        defaultButton = fButtons[mbOK];
    else if (fButtons.count(mbYes))
        defaultButton = fButtons[mbYes];
    if (defaultButton) {
        defaultButton->setDefault(true);
        defaultButton->setFocus();
    }

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(row);
    // The dialog follows its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QPushButton *TVmMessageDialog::Button(TMsgDlgBtn aButton) const
{
    const auto it = fButtons.find(aButton);
    return it == fButtons.end() ? nullptr : it->second;
}

void TVmMessageDialog::HelpClicked()
{
    // Context 0 means no topic, so the help system is not even asked. The fallback box has OK as
    // its only button, so it cannot lead back here.
    if (fHelpContext != 0 && ApplicationHelpContext(fHelpContext))
        return;
    TVmMessageDialog none(DialogText(TDialogText::NoHelpAvailable), TMsgDlgType::mtCustom, mbOK, 0, this);
    none.setWindowTitle(DialogText(TDialogText::Help));
    none.exec();
}

int ShowVmMessageDialog(const QString &aMsg, TMsgDlgType aType, TMsgDlgButtons aButtons, qint64 aHelpContext,
                        QWidget *aParent, TMsgDlgBtn aDefault)
{
    TVmMessageDialog dialog(aMsg, aType, aButtons, aHelpContext, aParent ? aParent : QApplication::activeWindow(),
                            aDefault);
    const int result = dialog.exec();
    // Escape or the window's close button ends exec() with Rejected, which becomes mrCancel even
    // when no Cancel button was offered.
    return result == QDialog::Rejected ? int(mrCancel) : result;
}

void InstallStdMessageDialog()
{
    // The hook carries no parent or default button, so both take their defaults: the active
    // window, and OK before Yes before the first button.
    SetMessageDialogHook([](const QString &aMsg, TMsgDlgType aType, TMsgDlgButtons aButtons, qint64 aHelpContext) {
        return ShowVmMessageDialog(aMsg, aType, aButtons, aHelpContext);
    });
}
