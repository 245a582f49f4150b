// A colour button with a drop-down palette, as in office programs: the face shows the current
// colour, the arrow beside it drops down 40 fixed colours, 16 custom colours kept in the
// registry (HKEY_CURRENT_USER\SoftWare\<RegKey>, values "ColorA" .. "ColorP"), an automatic
// choice and a button that opens the colour dialog. Colours are TColor values (0x00BBGGRR).
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>

class QButtonGroup;
class QColorDialog;

using TColor = int;
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

/// \brief The colour of a TColor (clNone and clDefault show as white and the window colour).
QColor TColorToQColor(TColor aColor);
TColor QColorToTColor(const QColor &aColor);

/// \brief The 16 custom colours shared by every picker (0 until first loaded).
std::array<TColor, 16> &CustomColors();
/// \brief Loads the custom colours from HKEY_CURRENT_USER\SoftWare\<aRegKey>: white where
/// the key or a value is missing or unreadable.
void LoadCustomColors(const QString &aRegKey);
/// \brief Writes the custom colours there (the key is created when missing); false on failure.
bool SaveCustomColors(const QString &aRegKey);

/// \brief One colour swatch: a flat or raised button that paints its colour.
class TColBtn : public QToolButton
{
    Q_OBJECT
public:
    explicit TColBtn(QWidget *aParent = nullptr);
    TColor Color() const { return FColor; }
    void SetColor(TColor aColor);
    /// \brief The picture (glyphs side by side: normal, disabled); a null pixmap removes it.
    void SetGlyph(const QPixmap &aGlyph, int aNumGlyphs);
    const QPixmap &Glyph() const { return FGlyph; }
    bool Flat() const { return autoRaise(); }
    void SetFlat(bool aValue) { setAutoRaise(aValue); }

    /// \brief Raised on a right mouse press.
    std::function<void(TColBtn *)> OnRightPress;

protected:
    void paintEvent(QPaintEvent *aEvent) override;
    void mousePressEvent(QMouseEvent *aEvent) override;

private:
    TColor FColor = 0;
    QPixmap FGlyph;
    int FNumGlyphs = 1;
};

/// \brief The panel of swatches.
class TColorPicker : public QFrame
{
    Q_OBJECT
public:
    explicit TColorPicker(QWidget *aParent = nullptr);

    TColor DDAutoColor() const { return FDDAutoColor; }
    void SetDDAutoColor(TColor aColor);
    bool DDIsAuto() const { return FDDIsAuto; }
    /// \brief Hides the automatic swatch: the panel loses 22 pixels, the rest moves up.
    void SetDDIsAuto(bool aValue);
    bool DDFlat() const { return FDDFlat; }
    void SetDDFlat(bool aValue);
    bool AutoClicked() const { return FAutoClicked; }

    static const std::array<TColor, 40> FixedColors;

    QColorDialog *FColorDlg;
    QFrame *FSeparator;
    TColBtn *AutoBtn;
    TColBtn *OtherColBtn;
    std::array<TColBtn *, 40> ColBtns{};
    std::array<TColBtn *, 16> CustColBtns{};
    QToolButton *OtherBtn;
    TColor DDSelColor = 0;

    /// \brief Raised by a left click on a swatch, after DDSelColor and AutoClicked are set.
    std::function<void()> OnChosen;
    /// \brief Raised around the colour dialog (true while it is open).
    std::function<void(bool)> OnColorDialog;

private:
    void SwatchClicked(TColBtn *aButton);
    bool EditColor(TColBtn *aButton);

    bool FDDFlat = true;
    TColor FDDAutoColor = clDefault;
    bool FDDIsAuto = true;
    bool FAutoClicked = false;
    QButtonGroup *FGroup;
};

class TColorBtn;

/// \brief The borderless stay-on-top window that carries the palette while it is dropped down.
class TColPickDlg : public QWidget
{
    Q_OBJECT
public:
    explicit TColPickDlg(QWidget *aParent = nullptr);
    /// \brief Remembers the control that dropped it down and shows the window.
    void Drop(TColorBtn *Sender);

    TColorPicker *ColPick;
    QPointer<TColorBtn> SendCtrl;
    bool CloseOk = false;
    bool OtherOk = false;
    TColor SelectedColor = 0;

protected:
    void keyPressEvent(QKeyEvent *aEvent) override;
    void showEvent(QShowEvent *aEvent) override;
    void closeEvent(QCloseEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override;
};

enum TGlyphType { gtForeground, gtBackground, gtLines, gtCustom };

/// \brief The control placed on forms.
class TColorBtn : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString AutoBtnCaption READ AutoBtnCaption WRITE SetAutoBtnCaption)
    Q_PROPERTY(QString OtherBtnCaption READ OtherBtnCaption WRITE SetOtherBtnCaption)
    Q_PROPERTY(QString RegKey READ RegKey WRITE SetRegKey)
public:
    explicit TColorBtn(QWidget *aParent = nullptr);

    TColor ActiveColor() const { return FActiveColor; }
    void SetActiveColor(TColor aColor);
    TColor TargetColor() const { return FTargetColor; }
    void SetTargetColor(TColor aColor) { FTargetColor = aColor; }
    bool Flat() const { return FFlat; }
    void SetFlat(bool aValue);
    bool DropDownFlat() const { return FDropDownFlat; }
    void SetDropDownFlat(bool aValue) { FDropDownFlat = aValue; }
    TColor AutomaticColor() const { return FAutomaticColor; }
    void SetAutomaticColor(TColor aColor) { FAutomaticColor = aColor; }
    bool IsAutomatic() const { return FIsAutomatic; }
    void SetIsAutomatic(bool aValue) { FIsAutomatic = aValue; }
    TGlyphType GlyphType() const { return FGlyphType; }
    void SetGlyphType(TGlyphType aValue);
    QPixmap Glyph() const;
    /// \brief Makes the glyph type custom; the number of glyphs is the width over the height.
    void SetGlyph(const QPixmap &aGlyph);
    QString AutoBtnCaption() const { return FAutoBtnCaption; }
    void SetAutoBtnCaption(const QString &aValue) { FAutoBtnCaption = aValue; }
    QString OtherBtnCaption() const { return FOtherBtnCaption; }
    void SetOtherBtnCaption(const QString &aValue) { FOtherBtnCaption = aValue; }
    QString RegKey() const { return FRegKey; }
    /// \brief An empty key means "Arvex".
    void SetRegKey(const QString &aValue);
    int DDArrowWidth() const { return FDDArrowWidth; }
    /// \brief At least 7; a change resizes the control.
    void SetDDArrowWidth(int aValue);

    std::function<void(QObject *)> OnClick;
    std::function<void(QObject *)> BeforeDropDown;
    bool AutoClicked = false;

    /// \brief Drops the palette down (what a click on the arrow does).
    void DropDown();
    /// \brief The palette window while it is dropped down.
    TColPickDlg *PaletteWindow() const { return FPalette.data(); }
    /// \brief Takes the choice made in the palette.
    void ColorChosen(TColor aColor, bool aAutoClicked);

    TColBtn *Btn1;
    QToolButton *Btn2;

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    void LayoutButtons();

    bool FFlat = false;
    bool FDropDownFlat = true;
    int FDDArrowWidth = 12;
    TColor FActiveColor = 0;
    TColor FAutomaticColor = 0;
    TColor FTargetColor = 0;
    TGlyphType FGlyphType = gtForeground;
    bool FIsAutomatic = true;
    QString FAutoBtnCaption = QStringLiteral("Automatyczny");
    QString FOtherBtnCaption = QStringLiteral("&Więcej kolorów...");
    QString FRegKey = QStringLiteral("Arvex");
    QPointer<TColPickDlg> FPalette;
};
