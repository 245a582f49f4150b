/*
 * Offers a list of checkable rows and lets the user accept it only with at least one row ticked.
 * The opener fills clbList after construction and reads the ticks back after exec; the dialog
 * itself gives the rows no meaning.
 */
#include "CadModelGdalWriterConfig2.h"

#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCadModelGdalWriterConfig2::TfrmCadModelGdalWriterConfig2(QWidget *aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("frmCadModelGdalWriterConfig2"));
    setWindowTitle(QStringLiteral("Typy"));
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    clbList = new QListWidget(this);
    clbList->setObjectName(QStringLiteral("clbList"));
    ButtonOK = new QPushButton(QStringLiteral("&OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonOK->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(clbList, 1);
    layout->addWidget(ButtonOK, 0, Qt::AlignRight);

    connect(clbList, &QListWidget::itemChanged, this, [this] { clbListClickCheck(); });
    connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmCadModelGdalWriterConfig2::clbListClickCheck()
{
    bool any = false;
    // The loop stops at the first ticked row; an empty list leaves OK disabled.
    for (int i = 0; i < clbList->count() && !any; ++i)
        any = clbList->item(i)->checkState() == Qt::Checked;
    ButtonOK->setEnabled(any);
}

void TfrmCadModelGdalWriterConfig2::showEvent(QShowEvent *aEvent)
{
    // Checks again at each show, so that OK matches the rows the opener added since the
    // constructor disabled it.
    clbListClickCheck();
    QDialog::showEvent(aEvent);
}
