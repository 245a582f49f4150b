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
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setMinimumSize(300, 180);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setEnabled(false);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(TranslateUserMsg(QStringLiteral("Cancel"), QStringLiteral("Anuluj")), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);

    connect(ListBox1, &QListWidget::itemClicked, this, [this] { BitBtn1->setEnabled(ListBox1->currentItem()); });
    connect(ListBox1, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *aItem) { BitBtn1->setEnabled(aItem != nullptr); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { done(mrOk); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        if (ListBox1->currentItem())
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
    form.ListBox1->setCurrentItem(nullptr);
    form.BitBtn1->setEnabled(false);
    if (form.exec() != mrOk || !form.ListBox1->currentItem())
        return QString();
    return form.ListBox1->currentItem()->text();
}
