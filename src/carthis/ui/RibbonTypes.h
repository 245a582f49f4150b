// The ribbon's types: the kinds of commands, sizes and pictures, the click results that come
// back from the controls, the interfaces of the controls, and the adapters of the popup menus
// to the model (TRibbonMenuItem, TRibbonPopupMenu).
//
// Controls are widgets owned by their Qt parents; the model refers to them through the
// interfaces below without owning them (a control lives as long as the views that hold it).
#pragma once

#include "RibbonMenuItem.h"

#include <QPixmap>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

enum class TCommandType : quint8 { ctMainMenu, ctPage, ctGroup, ctButton, ctCheckBox, ctDropdownButton, ctMenuButton };
enum class TSizeType : quint8 { stSmall, stBig };
enum class TPictureType : quint8 { ptNormal, ptHighlaited };
enum class TExecuteHelpType : quint8 { ehTopic, ehMovie };
enum class TMainMenuStyle : quint8 { mmMenu, mmRibbon, mmBoth };

/// \brief A set of TExecuteHelpType.
class TExecuteHelpTypes
{
public:
    TExecuteHelpTypes() = default;
    TExecuteHelpTypes(std::initializer_list<TExecuteHelpType> aTypes)
    {
        for (TExecuteHelpType t : aTypes)
            fBits |= Bit(t);
    }
    static TExecuteHelpTypes All() { return {TExecuteHelpType::ehTopic, TExecuteHelpType::ehMovie}; }
    bool Contains(TExecuteHelpType aType) const { return fBits & Bit(aType); }
    bool IsEmpty() const { return fBits == 0; }
    bool operator==(const TExecuteHelpTypes &aOther) const = default;

private:
    static quint8 Bit(TExecuteHelpType aType) { return quint8(1u << quint8(aType)); }
    quint8 fBits = 0;
};

/// \brief What a click reports: the command id.
class IRibbonResult
{
public:
    virtual ~IRibbonResult() = default;
    virtual int GetCmdId() const = 0;
};
class IRibbonOnClickResult : public virtual IRibbonResult
{
public:
    virtual int GetTag() const = 0;
};
class IRibbonOnCheckBoxResult : public virtual IRibbonResult
{
public:
    virtual bool GetChecked() const = 0;
};
using IRibbonResultPtr = std::shared_ptr<IRibbonResult>;
using TRibbonResultEvent = std::function<void(const IRibbonResultPtr &aResult)>;

class TOnResult : public IRibbonOnClickResult
{
public:
    TOnResult(int aCmdId, int aTag) : fCmdId(aCmdId), fTag(aTag) {}
    int GetCmdId() const override { return fCmdId; }
    int GetTag() const override { return fTag; }

protected:
    int fCmdId;
    int fTag;
};
using TOnButtonResult = TOnResult;
class TOnCheckBoxResult : public TOnResult, public IRibbonOnCheckBoxResult
{
public:
    TOnCheckBoxResult(int aCmdId, bool aChecked) : TOnResult(aCmdId, 0), fChecked(aChecked) {}
    int GetCmdId() const override { return fCmdId; }
    bool GetChecked() const override { return fChecked; }

private:
    bool fChecked;
};

class TRibbonResultFactory
{
public:
    static IRibbonResultPtr CreateOnClickResult(int aCmdId, int aTag);
    static IRibbonResultPtr CreateOnCheckBoxResult(int aCmdId, bool aChecked);
};

class TRibbonPopupMenu;

/// \brief The object behind an interface.
class IGetMyObj
{
public:
    virtual ~IGetMyObj() = default;
    virtual QObject *GetMyObj() = 0;
};

/// \brief One control of the ribbon.
class IVclControl : public virtual IGetMyObj
{
public:
    virtual void SetVisible(bool aValue) = 0;
    virtual bool GetVisible() = 0;
    virtual void SetEnabled(bool aValue) = 0;
    virtual bool GetEnabled() = 0;
    virtual void SetCaption(const QString &aValue) = 0;
    virtual QString GetCaption() = 0;
    /// \brief Shown as the hint.
    virtual void SetDescription(const QString &aValue) = 0;
    virtual QString GetDescription() = 0;
    /// \brief The right-click popup; may be null.
    virtual void SetPopupMenu(TRibbonPopupMenu *aMenu) = 0;
    virtual void Invalidate() = 0;
    virtual void SetParent(QWidget *aParent) = 0;
    virtual QWidget *GetParent() = 0;
    /// \brief Applies the look of the size; aWidth in grid units and aHeight in rows, -1 for no claim.
    virtual void ApplySize(TSizeType aSize, int &aWidth, int &aHeight) = 0;
    /// \brief Only the width is used.
    virtual void SetSize(TSizeType aSize, int aWidth, int aHeight) = 0;
    virtual void SetPicture(const QPixmap &aPicture, TPictureType aType) = 0;
    virtual void SetOnResult(TRibbonResultEvent aEvent) = 0;
};

class IPage : public virtual IVclControl
{
};

/// \brief One control of a group for its layout.
class TVclViewData
{
public:
    TVclViewData(TSizeType aSizeType, IVclControl *aControl) : fSizeType(aSizeType), fVclControl(aControl) {}
    TSizeType SizeType() const { return fSizeType; }
    IVclControl *VclControl() const { return fVclControl; }
    int Col() const { return fCol; }
    void SetCol(int aValue) { fCol = aValue; }
    int Row() const { return fRow; }
    void SetRow(int aValue) { fRow = aValue; }

private:
    TSizeType fSizeType;
    IVclControl *fVclControl;
    int fCol = 0;
    int fRow = 0;
};
using TVclViewDataList = std::vector<std::unique_ptr<TVclViewData>>;

class IGroupView : public virtual IVclControl
{
public:
    virtual void Arrange(TVclViewDataList &aList) = 0;
};

class IPageControl : public virtual IGetMyObj
{
public:
    virtual int GetPageCount() = 0;
    virtual IPage *GetPage(int aIndex) = 0;
    virtual IPage *AddPage(const QString &aCaption, int aCmdId) = 0;
    virtual void DeletePage(IPage *aPage) = 0;
};

class ISubControls
{
public:
    virtual ~ISubControls() = default;
    using TSubControlProc = std::function<void(int aCmdId, IVclControl *aControl)>;
    virtual void ForEachSubControl(const TSubControlProc &aProc, bool aRecursive) = 0;
};

class TRibbonPopupMenu : public TRbnPopupMenu
{
    Q_OBJECT
public:
    using TRbnPopupMenu::TRbnPopupMenu;
};

/// \brief A popup entry that is a ribbon control: its click reports the command id and its Tag.
class TRibbonMenuItem : public TRbnMenuItem, public IVclControl
{
    Q_OBJECT
public:
    TRibbonMenuItem(QWidget *aOwner, int aCmdId);

    int CmdId() const { return fCmdId; }
    TRibbonResultEvent OnClickProc() const { return fOnClickProc; }
    void SetOnClickProc(TRibbonResultEvent aEvent);
    IVclControl *AsVclControl() { return this; }
    int CmdImageIndex(TSizeType aSize) const { return fImageItemIndex[size_t(aSize)]; }
    void SetCmdImageIndex(TSizeType aSize, int aIndex) { fImageItemIndex[size_t(aSize)] = aIndex; }

    QObject *GetMyObj() override { return this; }
    void SetVisible(bool aValue) override { setVisible(aValue); }
    bool GetVisible() override { return !isHidden(); }
    void SetEnabled(bool aValue) override { setEnabled(aValue); }
    bool GetEnabled() override { return isEnabled(); }
    void SetCaption(const QString &aValue) override;
    QString GetCaption() override;
    void SetDescription(const QString &aValue) override;
    QString GetDescription() override;
    void SetPopupMenu(TRibbonPopupMenu *aMenu) override { SetMyPopupMenu(aMenu); }
    void Invalidate() override {}
    void SetParent(QWidget *) override {}
    QWidget *GetParent() override { return nullptr; }
    void ApplySize(TSizeType, int &aWidth, int &aHeight) override
    {
        aWidth = -1;
        aHeight = 1;
    }
    void SetSize(TSizeType, int, int) override {}
    void SetPicture(const QPixmap &aPicture, TPictureType) override { TRbnMenuItem::SetPicture(aPicture); }
    void SetOnResult(TRibbonResultEvent aEvent) override { SetOnClickProc(std::move(aEvent)); }

private:
    int fCmdId;
    TRibbonResultEvent fOnClickProc;
    std::array<int, 2> fImageItemIndex{-1, -1};
};
