/*
 * Keeps three things in step: the stored style, the one visible sketch and the checked radio
 * button. A single number ties them together: the loop index is the radio button's id, the
 * sketch's place and the value cast to a menu style. Clicks and callers both go through SetState.
 * The sketches are painted once, while the frame is built, so changing the style only shows one
 * and hides the others. Closing passes no style along; the choice simply stays in the frame, even
 * after a cancel.
 */
#include "RibonSwitch.h"

#include <QButtonGroup>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kRibonSwitchWidth = 565;
constexpr int kRibonSwitchHeight = 294;
constexpr int kRibonSwitchChoicesHeight = 44;
constexpr int kRibonSwitchButtonsHeight = 58;

// Closes the dialog the frame stands in with the result of the button.
void RibonSwitchClose(QWidget *aFrame, bool aAccept)
{
    // window() climbs to the top-level widget, so the frame may sit at any depth in the dialog. If
    // that widget is not a QDialog, the buttons do nothing.
    if (auto *dialog = qobject_cast<QDialog *>(aFrame->window())) {
        if (aAccept)
            dialog->accept();
        else
            dialog->reject();
    }
}

} // namespace

TfrmRibbonSwitch::TfrmRibbonSwitch(QWidget *aOwner) : QFrame(aOwner)
{
    setObjectName(QStringLiteral("frmRibbonSwitch"));
    resize(kRibonSwitchWidth, kRibonSwitchHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setFixedHeight(kRibonSwitchChoicesHeight);
    auto *choices = new QGridLayout(RadioGroup1);
    choices->setContentsMargins(8, 4, 8, 4);
    fChoices = new QButtonGroup(this);
    // The order must follow the values of TMainMenuStyle from 0 up, because a position here is
    // cast to a style.
    const QStringList items = {QStringLiteral("Standardowe menu"), QStringLiteral("Wstążka"), QStringLiteral("Razem")};
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], RadioGroup1);
        button->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        choices->addWidget(button, 0, i);
        // The explicit id matters: without it the group hands out negative ids, and SetState could
        // not find the button by its style.
        fChoices->addButton(button, i);
    }
    layout->addWidget(RadioGroup1);

    // The three pictures share the space between the choices and the buttons; one shows.
    const QSize pictureSize(kRibonSwitchWidth, kRibonSwitchHeight - kRibonSwitchChoicesHeight - kRibonSwitchButtonsHeight);
    // With the constants above, each picture is 565 by 192 pixels, since 294 - 44 - 58 = 192.
    QLabel **images[] = {&Image1, &Image2, &Image3};
    for (int i = 0; i < 3; ++i) {
        auto *image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image%1").arg(i + 1));
        image->setAlignment(Qt::AlignCenter);
        image->setPixmap(StylePicture(static_cast<TMainMenuStyle>(i), pictureSize));
        // Ignoring the size hint keeps the pixmap from dictating the frame's size. Hidden labels
        // take no room in the layout, so the one shown gets all the height left over.
        image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        layout->addWidget(image, 1);
        *images[i] = image;
    }

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setFixedHeight(kRibonSwitchButtonsHeight);
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(8, 8, 8, 8);
    buttons->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFixedSize(75, 41);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Anuluj"), Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setFixedSize(75, 41);
    buttons->addWidget(BitBtn1, 0, Qt::AlignTop);
    buttons->addWidget(BitBtn2, 0, Qt::AlignTop);
    layout->addWidget(Panel1);

    // idClicked follows a click, not setChecked, so SetState can check a button without being
    // called again.
    connect(fChoices, &QButtonGroup::idClicked, this,
            [this](int aId) { SetState(static_cast<TMainMenuStyle>(aId)); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { RibonSwitchClose(this, true); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { RibonSwitchClose(this, false); });
    // Comes last because SetState uses the three labels and the button group.
    SetState(TMainMenuStyle::mmMenu);
}

TfrmRibbonSwitch::TfrmRibbonSwitch(QWidget *aOwner, TMainMenuStyle aState) : TfrmRibbonSwitch(aOwner)
{
    SetState(aState);
}

void TfrmRibbonSwitch::SetState(TMainMenuStyle aState)
{
    fState = aState;
    const int index = int(aState);
    QLabel *images[] = {Image1, Image2, Image3};
    for (int i = 0; i < 3; ++i)
        images[i]->setVisible(i == index);
    // An id without a button gives null. All three pictures are then hidden, yet fState still
    // holds the value.
    if (QAbstractButton *button = fChoices->button(index))
        button->setChecked(true);
}

QPixmap TfrmRibbonSwitch::StylePicture(TMainMenuStyle aStyle, const QSize &aSize)
{
    QPixmap picture(aSize);
    picture.fill(QColor(0x3a, 0x3f, 0x44));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The window: a title bar over its commands and an empty client area.
    const QRect window(aSize.width() / 8, aSize.height() / 8, aSize.width() * 3 / 4, aSize.height() * 3 / 4);
    painter.setPen(QColor(0x20, 0x20, 0x20));
    painter.setBrush(QColor(0xf0, 0xf0, 0xf0));
    painter.drawRect(window);
    // The strip works as a cursor: the title and the menu bar each move it below themselves. At
    // 565 by 192 the window starts at y = 24, the title fills 24 to 37 and the next band starts at
    // 38.
    QRect strip(window.left(), window.top(), window.width(), 14);
    painter.fillRect(strip, QColor(0x2f, 0x4f, 0x6f));
    strip.translate(0, strip.height());
    if (aStyle != TMainMenuStyle::mmRibbon) {
        // The menu bar: a row of menu names.
        strip.setHeight(12);
        painter.fillRect(strip, QColor(0xdd, 0xdd, 0xdd));
        for (int i = 0; i < 6; ++i)
            painter.fillRect(QRect(strip.left() + 6 + i * 34, strip.top() + 4, 24, 4), QColor(0x55, 0x55, 0x55));
        strip.translate(0, strip.height());
    }
    // With both bands the ribbon starts at 50, under the 12-pixel menu bar; alone it starts at 38.
    if (aStyle != TMainMenuStyle::mmMenu) {
        // The ribbon: tabs over a band of big buttons.
        strip.setHeight(44);
        painter.fillRect(strip, QColor(0xe4, 0xea, 0xf2));
        for (int i = 0; i < 6; ++i)
            painter.fillRect(QRect(strip.left() + 6 + i * 40, strip.top() + 3, 30, 6),
                             i == 1 ? QColor(0x2f, 0x6f, 0xc0) : QColor(0x99, 0x99, 0x99));
        // The modulo keeps the hue within the 0 to 359 that fromHsv accepts: 200, 260, 320, then
        // 380 becomes 20 and 440 becomes 80.
        for (int i = 0; i < 5; ++i)
            painter.fillRect(QRect(strip.left() + 8 + i * 30, strip.top() + 14, 22, 22),
                             QColor::fromHsv((i * 60 + 200) % 360, 140, 200));
    }
    // The painter must let go of the pixmap before it is returned.
    painter.end();
    return picture;
}
