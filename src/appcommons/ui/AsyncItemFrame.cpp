/*
 * Builds and drives one task strip: text and stop button side by side above a thin progress bar.
 * The owner creates it, hands over a handle and a stop procedure, feeds it progress and finally
 * calls Done, which starts the timer that frees the strip. A click on the button is only passed on
 * to the stored procedure; the strip itself stops nothing.
 */
#include "AsyncItemFrame.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int DoneShownMs = 5000;

} // namespace

TfrmAsyncItem::TfrmAsyncItem(QWidget *aParent, const QString &aTitle, const QString &aDescription)
    : QFrame(aParent)
{
    setObjectName(QStringLiteral("frmAsyncItem"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    pnl1 = new QWidget(this);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    LabelTitle = new QLabel(QStringLiteral("Title"), pnl1);
    LabelTitle->setObjectName(QStringLiteral("LabelTitle"));
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    LabelTitle->setFont(bold);
    mmoDescription = new QPlainTextEdit(pnl1);
    mmoDescription->setObjectName(QStringLiteral("mmoDescription"));
    mmoDescription->setReadOnly(true);
    mmoDescription->setFrameShape(QFrame::NoFrame);
    mmoDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mmoDescription->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette memoColours = mmoDescription->palette();
    // The read-only memo takes the button colour as its background, so it looks like plain text on
    // the panel and not like an input field.
    memoColours.setColor(QPalette::Base, memoColours.color(QPalette::Button));
    mmoDescription->setPalette(memoColours);
    auto *panelLayout = new QVBoxLayout(pnl1);
    panelLayout->setContentsMargins(4, 2, 2, 0);
    panelLayout->setSpacing(0);
    panelLayout->addWidget(LabelTitle);
    panelLayout->addWidget(mmoDescription, 1);

    btnStop = new QPushButton(QStringLiteral("stop"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setFixedWidth(53);
    btnStop->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Stays hidden until SetCancelProc brings a handle other than 0.
    btnStop->hide();
    connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });

    pbItem = new QProgressBar(this);
    pbItem->setObjectName(QStringLiteral("pbItem"));
    pbItem->setTextVisible(false);
    pbItem->setFixedHeight(6);
    pbItem->setRange(0, 100);
    pbItem->setValue(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(pnl1, 1);
    top->addWidget(btnStop);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top, 1);
    layout->addWidget(pbItem);

    LabelTitle->setText(aTitle);
    mmoDescription->setPlainText(aDescription);
    mmoDescription->setVisible(!aDescription.isEmpty());
    // Strips are put one below the other in their window.
    if (aParent)
        if (auto *parentLayout = qobject_cast<QBoxLayout *>(aParent->layout()))
            parentLayout->addWidget(this);
    // The vertical size policy is fixed too, so strips keep their height and do not stretch to
    // fill the window.
    setFixedHeight(aDescription.isEmpty() ? 30 : 129);
    // Any number of strips can exist side by side.
    setObjectName(QString());
}

TfrmAsyncItem *TfrmAsyncItem::SetCancelProc(quintptr aHandle, TCancelProc aCancelProc)
{
    fHandle = aHandle;
    fCancelProc = std::move(aCancelProc);
    btnStop->setVisible(aHandle != 0);
    return this;
}

void TfrmAsyncItem::SetProgress(int aCurrent, int aMax)
{
    // A bar without range shows empty (Qt would turn it into a busy indicator).
    const int max = aMax > 0 ? aMax : 1;
    // The maximum goes first because QProgressBar ignores a value outside its range. The position
    // is clamped for the same reason: 150 of 100 shows as 100, and -5 shows as 0.
    pbItem->setMaximum(max);
    pbItem->setValue(qBound(pbItem->minimum(), aCurrent, max));
}

void TfrmAsyncItem::Done()
{
    btnStop->setText(QStringLiteral("Done"));
    btnStop->setEnabled(false);
    // The timer is made once, so a repeated call restarts the 5000 ms and does not add a second
    // timer. As a child of the strip it goes away with it if the window is freed earlier.
    if (!fDoneTimer) {
        fDoneTimer = new QTimer(this);
        fDoneTimer->setSingleShot(true);
        connect(fDoneTimer, &QTimer::timeout, this, [this] { deleteLater(); });
    }
    fDoneTimer->start(DoneShownMs);
}

void TfrmAsyncItem::btnStopClick()
{
    // Calling an empty std::function would throw. The procedure may take this strip off its
    // window, so nothing touches the strip after the call.
    if (fCancelProc)
        fCancelProc(fHandle);
}
