/*
 * Lets the user pick one name from a list and returns its text. The constructor ties the OK button
 * to the list's selection, so that confirming needs a selected item; ShowCorvaneSelectFrm fills
 * the list, runs the dialog and reads the selection after it has closed. Cancelling in whatever
 * way gives an empty string.
 */
#include "CorvaneSelectFrm.h"

#include "Lang.h"
#include "LangUi.h"
#include "StdDialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TCorvaneSelectFrm::TCorvaneSelectFrm(QWidget *aParent)
    : QDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("CorvaneselectFrm"));
    setWindowTitle(QStringLiteral("Wybierz platformę CAD"));

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // At most one item can be selected, which is why ShowCorvaneSelectFrm may take the first of
    // the selected items as the answer.
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setMinimumSize(300, 180);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Nothing is selected at the start; the selection handler below enables the button, and
    // disables it again if the selection is cleared.
    BitBtn1->setEnabled(false);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(TranslateUserMsg(QStringLiteral("Cancel"), QStringLiteral("Anuluj")), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);

    // OK waits for a name chosen: the list's current row alone (given with the focus) is none.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this,
            [this] { BitBtn1->setEnabled(!ListBox1->selectedItems().isEmpty()); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *aItem) {
        // The answer is read from the selection after the dialog closes, so the clicked item must
        // be selected before done().
        aItem->setSelected(true);
        done(mrOk);
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (!ListBox1->selectedItems().isEmpty())
            done(mrOk);
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(ListBox1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    TranslateForm(this, QStringLiteral("CorvaneselectFrm"));
}

QString ShowCorvaneSelectFrm(const QStringList &aNames)
{
    TCorvaneSelectFrm form(QApplication::activeWindow());
    form.ListBox1->addItems(aNames);
    // The selection counts only after mrOk: a name may well be selected when the user cancels. The
    // items belong to the list in form, so their text is copied out before form goes.
    const QList<QListWidgetItem *> chosen = form.exec() == mrOk ? form.ListBox1->selectedItems() : QList<QListWidgetItem *>();
    return chosen.isEmpty() ? QString() : chosen.first()->text();
}
