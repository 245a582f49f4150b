/*
 * Lets the user pick a colour from a popup under a split button. TColorBtn::DropDown loads the
 * custom colours from the registry, creates a TColPickDlg and shows it; the TColorPicker inside
 * reports a clicked swatch through OnChosen, which the popup turns into a Return key and so into
 * its own closing. closeEvent then hands the colour to TColorBtn::ColorChosen, which stores the
 * custom colours and calls OnClick. The custom colours are one table shared by all pickers of the
 * program, and colours travel as TColor, with red in the lowest byte.
 */
#include "ColorPicker.h"

#include "LangUi.h"
#include "Registry.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

const QColor kGrey(0x80, 0x80, 0x80);

QString RegistryKey(const QString &aRegKey)
{
    return QStringLiteral("SoftWare\\") + aRegKey;
}

// Index 0 gives "ColorA" and index 15 "ColorP".
QString ValueName(int aIndex)
{
    return QStringLiteral("Color") + QChar(QLatin1Char('A').unicode() + aIndex);
}

// The face pictures, drawn here: two glyphs side by side, normal and disabled.
QPixmap MakeGlyph(const QString &aName)
{
    QPixmap pix(32, 16);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    for (int half = 0; half < 2; ++half) {
        // The left half is the normal picture, the right half the one for a disabled button;
        // TColBtn::paintEvent picks the half.
        const QColor ink = half == 0 ? QColor(Qt::black) : kGrey;
        p.save();
        p.translate(half * 16, 0);
        p.setPen(QPen(ink, 1));
        if (aName == QLatin1String("FRCOLOR")) { // a letter A
            p.drawLine(4, 11, 8, 1);
            p.drawLine(8, 1, 12, 11);
            p.drawLine(6, 7, 10, 7);
        } else if (aName == QLatin1String("BKCOLOR")) { // a tilted paint pot
            p.drawPolygon(QPolygon({QPoint(3, 6), QPoint(8, 1), QPoint(13, 6), QPoint(8, 11)}));
            p.drawLine(13, 6, 13, 10);
        } else if (aName == QLatin1String("LNCOLOR")) { // a pencil stroke
            p.drawLine(3, 11, 12, 2);
            p.drawLine(4, 11, 13, 2);
        } else { // DROPDOWN: a small triangle
            p.setBrush(ink);
            p.drawPolygon(QPolygon({QPoint(5, 7), QPoint(11, 7), QPoint(8, 10)}));
        }
        p.restore();
    }
    return pix;
}

} // namespace

// The bytes stand in the order blue, green, red: 0x0000FF becomes pure red. clNone and clDefault
// are markers, not colours, so they are handled first and get something that can be painted.
QColor TColorToQColor(TColor aColor)
{
    if (aColor == clNone)
        return Qt::white;
    if (aColor == clDefault)
        return QApplication::palette().color(QPalette::Window);
    const quint32 c = static_cast<quint32>(aColor);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Drops the alpha value. The markers do not survive a round trip: clNone is turned into white,
// which comes back as 0xFFFFFF.
TColor QColorToTColor(const QColor &aColor)
{
    return aColor.red() | (aColor.green() << 8) | (aColor.blue() << 16);
}

std::array<TColor, 16> &CustomColors()
{
    // Created on the first call, with all entries black until LoadCustomColors fills them.
    static std::array<TColor, 16> colors{};
    return colors;
}

void LoadCustomColors(const QString &aRegKey)
{
    auto &colors = CustomColors();
    // White is set first, so a missing key or an unreadable entry needs no handling of its own.
    colors.fill(0xFFFFFF);
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(RegistryKey(aRegKey)))
        return;
    for (int i = 0; i < 16; ++i) {
        try {
            bool ok = false;
            const QString text = reg.ReadString(ValueName(i)).trimmed();
            const uint value = text.toUInt(&ok, 16);
            // Accepts only hexadecimal text of at most 24 bits: "0000FF" is taken as red, while
            // "1000000", "xyz" and an empty text leave white.
            if (ok && !text.isEmpty() && value <= 0xFFFFFF)
                colors[static_cast<std::size_t>(i)] = static_cast<TColor>(value);
        } catch (const ERegistryException &) {
            // A value of another kind counts as unreadable: white.
        }
    }
}

// Writes each colour as six upper-case hexadecimal digits, the form LoadCustomColors reads: 0xFF
// becomes "0000FF". A failure ends the loop, and the values already written stay.
bool SaveCustomColors(const QString &aRegKey)
{
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKey(RegistryKey(aRegKey), true))
            return false;
        const auto &colors = CustomColors();
        for (int i = 0; i < 16; ++i)
            reg.WriteString(ValueName(i),
                            QStringLiteral("%1").arg(static_cast<uint>(colors[static_cast<std::size_t>(i)]) & 0xFFFFFF,
                                                     6, 16, QLatin1Char('0')).toUpper());
        return true;
    } catch (const ERegistryException &) {
        return false;
    }
}

// --- TColBtn ----------------------------------------------------------------------------------

TColBtn::TColBtn(QWidget *aParent) : QToolButton(aParent)
{
    // A click on a swatch must not take the keyboard focus, so that Return and Escape still reach
    // the popup.
    setFocusPolicy(Qt::NoFocus);
}

void TColBtn::SetColor(TColor aColor)
{
    FColor = aColor;
    update();
}

void TColBtn::SetGlyph(const QPixmap &aGlyph, int aNumGlyphs)
{
    FGlyph = aGlyph;
    // At least 1, because paintEvent divides the picture's width by this number.
    FNumGlyphs = aNumGlyphs < 1 ? 1 : aNumGlyphs;
    update();
}

void TColBtn::mousePressEvent(QMouseEvent *aEvent)
{
    // With a handler set, the right press ends here and does not start a click.
    if (aEvent->button() == Qt::RightButton && OnRightPress) {
        OnRightPress(this);
        return;
    }
    QToolButton::mousePressEvent(aEvent);
}

// Lets the style draw the bare button and then paints one of three contents: a picture with a
// colour bar below it, a plain swatch, or a swatch with a caption.
void TColBtn::paintEvent(QPaintEvent *)
{
    QStylePainter sp(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // Text and icon are removed from the option, or the style would draw them under the content
    // painted below.
    opt.text.clear();
    opt.icon = QIcon();
    sp.drawComplexControl(QStyle::CC_ToolButton, opt);

    QPainter &p = sp;
    const QColor colour = isEnabled() ? TColorToQColor(FColor) : kGrey;
    const int w = width();
    const int h = height();
    const bool down = isDown() || isChecked();
    if (!FGlyph.isNull()) {
        const int gw = FGlyph.width() / FNumGlyphs;
        const int part = (!isEnabled() && FNumGlyphs > 1) ? 1 : 0;
        const int shift = down ? 1 : 0;
        // A 32 x 16 picture with two halves on a 22 x 22 button is drawn 16 pixels wide at (3, 0),
        // and the bar at (2, 15). A pressed or checked button moves both by one pixel.
        p.drawPixmap((w - gw) / 2 + shift, (h - FGlyph.height()) / 2 - 3 + shift, FGlyph, part * gw, 0, gw,
                     FGlyph.height());
        p.fillRect(QRect(QPoint(w / 2 - 9 + shift, h / 2 + 4 + shift), QSize(17, 4)), colour);
        return;
    }
    const int inset = h / 5;
    if (text().isEmpty()) {
        p.setPen(kGrey);
        p.setBrush(colour);
        // The outline of drawRect covers one pixel more than the given size, hence the -1: a 20 x
        // 20 swatch has an inset of 4 and fills pixels 4 to 15.
        p.drawRect(QRect(inset, inset, w - 2 * inset - 1, h - 2 * inset - 1));
        return;
    }
    p.setPen(kGrey);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(inset - 1, inset - 1, w - 2 * (inset - 1) - 1, h - 2 * (inset - 1) - 1));
    // The square takes up the left end, about as wide as the button is high, and the caption
    // starts to the right of it.
    const QRect square(QPoint(inset + 1, inset + 1), QPoint(h - 1, h - inset - 1));
    p.fillRect(square, colour);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(QRect(h + 2, 0, w - h - 4, h), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
}

// --- TColorPicker -----------------------------------------------------------------------------

const std::array<TColor, 40> TColorPicker::FixedColors = {
    clNone,   0x808080, 0x000040, 0x004040, 0x004000, 0x404000, 0x400000, 0x400040,
    0x000000, 0x909090, 0x000080, 0x008080, 0x008000, 0x808000, 0x800000, 0x800080,
    0x202020, 0xB0B0B0, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF,
    0x404040, 0xD0D0D0, 0x8080FF, 0x80FFFF, 0x80FF80, 0xFFFF80, 0xFF8080, 0xFF80FF,
    0x606060, 0xFFFFFF, 0xC0C0FF, 0xC0FFFF, 0xC0FFC0, 0xFFFFC0, 0xFFC0C0, 0xFFC0FF,
};

// Places all buttons at fixed positions: the automatic colour on top, five rows of eight fixed
// colours, two rows of eight custom ones and the "other" swatch with its button. The swatches
// share one exclusive group, so checking one unchecks the rest.
TColorPicker::TColorPicker(QWidget *aParent) : QFrame(aParent)
{
    setObjectName(QStringLiteral("ColorPicker"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setFixedSize(170, 210);
    FColorDlg = new QColorDialog(this);
    FColorDlg->setOption(QColorDialog::DontUseNativeDialog, true);
    FGroup = new QButtonGroup(this);
    FGroup->setExclusive(true);
    auto swatch = [this](int x, int y, int w, int tag) {
        auto *b = new TColBtn(this);
        b->setGeometry(x, y, w, 20);
        b->setCheckable(true);
        // The tag is 100 for the automatic button, -1 for the "other" swatch and otherwise the
        // index in its table. Fixed and custom swatches both count from 0, so the tag alone does
        // not tell them apart.
        b->setProperty("Tag", tag);
        FGroup->addButton(b);
        connect(b, &QToolButton::clicked, this, [this, b] { SwatchClicked(b); });
        return b;
    };
    AutoBtn = swatch(5, 4, width() - 10, 100);
    AutoBtn->setObjectName(QStringLiteral("AutoBtn"));
    AutoBtn->SetColor(FDDAutoColor);
    for (int i = 0; i < 40; ++i) {
        // Swatch 10 stands in column 2 of row 1, at x = 2 * 20 + 5 = 45 and y = 20 + 30 = 50.
        ColBtns[static_cast<std::size_t>(i)] = swatch((i % 8) * 20 + 5, (i / 8) * 20 + 30, 20, i);
        ColBtns[static_cast<std::size_t>(i)]->SetColor(FixedColors[static_cast<std::size_t>(i)]);
    }
    FSeparator = new QFrame(this);
    FSeparator->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    FSeparator->setGeometry(5, 135, width() - 10, 2);
    for (int i = 0; i < 16; ++i) {
        TColBtn *b = swatch((i % 8) * 20 + 5, (i / 8) * 20 + 140, 20, i);
        b->SetColor(CustomColors()[static_cast<std::size_t>(i)]);
        // A right press edits the swatch and, unless the dialog was cancelled, the shared table as
        // well. The registry is written later, when TColorBtn::ColorChosen runs.
        b->OnRightPress = [this](TColBtn *button) {
            if (EditColor(button))
                CustomColors()[static_cast<std::size_t>(button->property("Tag").toInt())] = button->Color();
        };
        CustColBtns[static_cast<std::size_t>(i)] = b;
    }
    OtherColBtn = swatch(5, 185, 20, -1);
    OtherColBtn->setObjectName(QStringLiteral("OtherColBtn"));
    OtherBtn = new QToolButton(this);
    OtherBtn->setObjectName(QStringLiteral("OtherBtn"));
    OtherBtn->setGeometry(25, 185, width() - 30, 20);
    OtherBtn->setAutoRaise(true);
    OtherBtn->setFocusPolicy(Qt::NoFocus);
    // Only recolours the swatch beside it; the colour is chosen when the user then clicks that
    // swatch.
    connect(OtherBtn, &QToolButton::clicked, this, [this] { EditColor(OtherColBtn); });
    SetDDFlat(true);
}

// Runs the colour dialog for one swatch and leaves the swatch alone on cancel. The two
// OnColorDialog calls must stay paired: between them the popup puts up with losing the activation,
// which would otherwise close it.
bool TColorPicker::EditColor(TColBtn *aButton)
{
    if (OnColorDialog)
        OnColorDialog(true);
    FColorDlg->setCurrentColor(TColorToQColor(aButton->Color()));
    const bool ok = FColorDlg->exec() == QDialog::Accepted;
    if (ok)
        aButton->SetColor(QColorToTColor(FColorDlg->currentColor()));
    if (OnColorDialog)
        OnColorDialog(false);
    return ok;
}

void TColorPicker::SwatchClicked(TColBtn *aButton)
{
    FAutoClicked = aButton->property("Tag").toInt() == 100;
    // Set before OnChosen, whose handler in TColPickDlg reads it at once.
    DDSelColor = aButton->Color();
    if (OnChosen)
        OnChosen();
}

void TColorPicker::SetDDAutoColor(TColor aColor)
{
    FDDAutoColor = aColor;
    AutoBtn->SetColor(aColor);
}

void TColorPicker::SetDDIsAuto(bool aValue)
{
    // The shift below is relative, so a repeated call with the same value would move everything
    // again.
    if (aValue == FDDIsAuto)
        return;
    FDDIsAuto = aValue;
    AutoBtn->setVisible(aValue);
    // The automatic button's strip is 22 pixels high. Hiding it takes the height from 210 to 188
    // and the first row of swatches from y = 30 to 8.
    const int dy = aValue ? 22 : -22;
    setFixedSize(width(), height() + dy);
    QList<QWidget *> moved{FSeparator, OtherColBtn, OtherBtn};
    for (TColBtn *b : ColBtns)
        moved << b;
    for (TColBtn *b : CustColBtns)
        moved << b;
    for (QWidget *w : moved)
        w->move(w->x(), w->y() + dy);
}

void TColorPicker::SetDDFlat(bool aValue)
{
    FDDFlat = aValue;
    for (TColBtn *b : ColBtns)
        b->SetFlat(aValue);
    for (TColBtn *b : CustColBtns)
        b->SetFlat(aValue);
    AutoBtn->SetFlat(aValue);
    OtherColBtn->SetFlat(aValue);
    OtherBtn->setAutoRaise(aValue);
}

// --- TColPickDlg ------------------------------------------------------------------------------

TColPickDlg::TColPickDlg(QWidget *aParent)
    : QWidget(aParent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ColPickDlg"));
    // Qt deletes the popup after it closes, so nobody else may free it.
    setAttribute(Qt::WA_DeleteOnClose);
    ColPick = new TColorPicker(this);
    ColPick->move(0, 0);
    // A mouse choice takes the same way as the Return key, through keyPressEvent. sendEvent
    // returns only when the event has been handled, so the event can live on the stack.
    ColPick->OnChosen = [this] {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(this, &enter);
    };
    ColPick->OnColorDialog = [this](bool aOpen) {
        // While this is true, changeEvent ignores the loss of activation to the colour dialog.
        // Afterwards the popup is activated again, so that it gets the keys and notices the next
        // loss.
        OtherOk = aOpen;
        if (!aOpen)
            activateWindow();
    };
    TranslateForm(this);
}

void TColPickDlg::Drop(TColorBtn *Sender)
{
    SendCtrl = Sender;
    // Taken from the picker at this point, because SetDDIsAuto may have changed its height.
    setFixedSize(ColPick->size());
    show();
    activateWindow();
}

// Marks the swatch of the current colour, looking first among the fixed, then among the custom
// ones; a colour found in neither goes into the "other" swatch. If several custom swatches hold
// the colour, the last one stays checked, as the group is exclusive.
void TColPickDlg::showEvent(QShowEvent *aEvent)
{
    QWidget::showEvent(aEvent);
    // Only Return sets this, so closing in another way hands over no colour.
    CloseOk = false;
    bool matched = false;
    for (TColBtn *b : ColPick->ColBtns)
        if (b->Color() == SelectedColor) {
            b->setChecked(true);
            matched = true;
        }
    if (!matched)
        for (TColBtn *b : ColPick->CustColBtns)
            if (b->Color() == SelectedColor) {
                b->setChecked(true);
                matched = true;
            }
    if (!matched) {
        ColPick->OtherColBtn->SetColor(SelectedColor);
        ColPick->OtherColBtn->setChecked(true);
    }
}

void TColPickDlg::keyPressEvent(QKeyEvent *aEvent)
{
    if (aEvent->key() == Qt::Key_Return || aEvent->key() == Qt::Key_Enter) {
        SelectedColor = ColPick->DDSelColor;
        CloseOk = true;
        close();
    } else if (aEvent->key() == Qt::Key_Escape) {
        close();
    }
    aEvent->accept(); // every key is consumed
}

void TColPickDlg::changeEvent(QEvent *aEvent)
{
    QWidget::changeEvent(aEvent);
    // A click elsewhere closes the popup without a choice. The visibility test keeps a popup that
    // is already hidden from being closed again.
    if (aEvent->type() == QEvent::ActivationChange && !isActiveWindow() && !OtherOk && isVisible())
        close();
}

void TColPickDlg::closeEvent(QCloseEvent *aEvent)
{
    QWidget::closeEvent(aEvent);
    if (CloseOk && SendCtrl) {
        // Cleared before the call, because ColorChosen runs the owner's OnClick, which may do
        // anything, even close windows.
        CloseOk = false; // the choice is handed over once
        SendCtrl->ColorChosen(SelectedColor, ColPick->AutoClicked());
    }
}

// --- TColorBtn --------------------------------------------------------------------------------

TColorBtn::TColorBtn(QWidget *aParent) : QWidget(aParent)
{
    Btn1 = new TColBtn(this);
    Btn1->setObjectName(QStringLiteral("Btn1"));
    Btn1->SetColor(FActiveColor);
    connect(Btn1, &QToolButton::clicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
    Btn2 = new QToolButton(this);
    Btn2->setObjectName(QStringLiteral("Btn2"));
    Btn2->setIcon(QIcon(MakeGlyph(QStringLiteral("DROPDOWN")).copy(0, 0, 16, 16)));
    Btn2->setFocusPolicy(Qt::NoFocus);
    connect(Btn2, &QToolButton::clicked, this, &TColorBtn::DropDown);
    SetGlyphType(gtForeground);
    resize(22 + FDDArrowWidth, 22);
    // Qt holds back the resize event of a widget that is not shown yet, so the buttons are placed
    // here directly.
    LayoutButtons();
}

// Keeps the colour button square and gives the arrow the rest: at height 30 and arrow width 12 the
// control becomes 42 wide. The height rules, and a width set from outside is corrected.
void TColorBtn::LayoutButtons()
{
    const int h = height();
    if (width() != h + FDDArrowWidth) {
        resize(h + FDDArrowWidth, h); // comes back through resizeEvent
        return;
    }
    Btn1->setGeometry(0, 0, h, h);
    Btn2->setGeometry(h, 0, FDDArrowWidth, h);
}

void TColorBtn::resizeEvent(QResizeEvent *aEvent)
{
    QWidget::resizeEvent(aEvent);
    LayoutButtons();
}

// Changes only the colour shown on the button; the colour marked in the popup is FTargetColor,
// which ColorChosen sets too.
void TColorBtn::SetActiveColor(TColor aColor)
{
    FActiveColor = aColor;
    Btn1->SetColor(aColor);
}

void TColorBtn::SetFlat(bool aValue)
{
    FFlat = aValue;
    Btn1->SetFlat(aValue);
    Btn2->setAutoRaise(aValue);
}

void TColorBtn::SetGlyphType(TGlyphType aValue)
{
    FGlyphType = aValue;
    // Indexed by the glyph type, so the order must match the enumeration; gtCustom has no entry
    // and is handled first.
    static const char *const names[] = {"FRCOLOR", "BKCOLOR", "LNCOLOR"};
    if (aValue == gtCustom)
        Btn1->SetGlyph(QPixmap(), 1);
    else
        Btn1->SetGlyph(MakeGlyph(QLatin1String(names[aValue])), 2);
}

QPixmap TColorBtn::Glyph() const
{
    return Btn1->Glyph();
}

void TColorBtn::SetGlyph(const QPixmap &aGlyph)
{
    FGlyphType = gtCustom;
    // Counts square pictures side by side: 32 x 16 holds two, 16 x 16 one. A picture narrower than
    // high gives 0, which TColBtn::SetGlyph raises to 1.
    Btn1->SetGlyph(aGlyph, aGlyph.height() > 0 ? aGlyph.width() / aGlyph.height() : 1);
}

// The name goes under "SoftWare\" in the current user's registry; buttons with the same name share
// their stored custom colours.
void TColorBtn::SetRegKey(const QString &aValue)
{
    FRegKey = aValue.isEmpty() ? QStringLiteral("Arvex") : aValue;
}

void TColorBtn::SetDDArrowWidth(int aValue)
{
    // 3 becomes 7 and 300 becomes 255.
    aValue = std::clamp(aValue, 7, 255);
    if (aValue == FDDArrowWidth)
        return;
    FDDArrowWidth = aValue;
    LayoutButtons();
    update();
}

// The order matters: BeforeDropDown may still change this button's settings, and the custom
// colours must be loaded before the popup is created, since the picker's constructor copies them
// into its swatches.
void TColorBtn::DropDown()
{
    if (BeforeDropDown)
        BeforeDropDown(this);
    LoadCustomColors(FRegKey);
    auto *dlg = new TColPickDlg(this->window());
    dlg->setParent(nullptr, dlg->windowFlags()); // a window of its own, freed on closing
    TColorPicker *picker = dlg->ColPick;
    picker->SetDDAutoColor(FAutomaticColor);
    picker->SetDDIsAuto(FIsAutomatic);
    picker->SetDDFlat(FDropDownFlat);
    picker->AutoBtn->setText(FAutoBtnCaption);
    picker->OtherBtn->setText(FOtherBtnCaption);
    // Set before Drop, because showEvent looks for this colour.
    dlg->SelectedColor = FTargetColor;
    FPalette = dlg;
    dlg->Drop(this);
    // The arrow button's x equals its height, so the difference is 0 and the popup lines up with
    // the control's left edge, directly below it.
    dlg->move(mapToGlobal(QPoint(Btn2->x() - Btn2->height(), Btn2->y() + Btn2->height())));
}

// Called by the popup as it closes with a choice. All fields are set before OnClick, so the
// handler sees the new colour and whether the automatic button was used; the same handler also
// serves a plain click on the colour button.
void TColorBtn::ColorChosen(TColor aColor, bool aAutoClicked)
{
    SetActiveColor(aColor);
    FTargetColor = aColor;
    AutoClicked = aAutoClicked;
    SaveCustomColors(FRegKey); // a registry that cannot be written keeps only this session's colours
    if (OnClick)
        OnClick(this);
}
