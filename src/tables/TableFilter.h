// Filtering the rows of an attribute table held as plain strings: the quick text filter, the
// "@" expression, and the switch that keeps only what the CAD view shows (tested again every two
// seconds). The table window owns a TTableFilter over its TTableData and calls it from its
// controls; the filter sets the rows' visible flags and tells the window when they changed.
#pragma once

#include "CadModelIntf.h"
#include "FilterExpression.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class IWaitTimer;

/// \brief An attribute table as text: column titles (also the field names of expressions),
/// which columns the grid shows, the rows' values in column order, and which rows pass the
/// filter.
struct TTableData {
    QStringList Titles;
    /// one flag per column; a column without a flag is visible
    std::vector<bool> ColumnVisible;
    std::vector<QStringList> Rows;
    /// one flag per row, set by the filter; a row without a flag is visible
    std::vector<bool> RowVisible;

    bool IsColumnVisible(int aColumn) const
    {
        return aColumn < 0 || size_t(aColumn) >= ColumnVisible.size() || ColumnVisible[size_t(aColumn)];
    }
    bool IsRowVisible(int aRow) const
    {
        return aRow < 0 || size_t(aRow) >= RowVisible.size() || RowVisible[size_t(aRow)];
    }
    /// \brief The indexes of the visible rows, in order.
    std::vector<int> VisibleRows() const;
};

/// \brief The filter of one table window.
class TTableFilter
{
public:
    /// \brief What the filter asks of the window; each may be empty.
    struct THooks {
        /// Reads the lower-left and upper-right corners of the CAD program's active view;
        /// false when no CAD program answers.
        std::function<bool(TCadPoint3D &aLowerLeft, TCadPoint3D &aUpperRight)> ReadViewport;
        /// The layer name of the row's entity (table mode only; empty hook otherwise).
        std::function<QString(int aRow)> RowLayerName;
        /// Whether the row's entity exists and is inside or crossing the rectangle.
        std::function<bool(int aRow, const TCadPoint3D &aMin, const TCadPoint3D &aMax)> RowInRect;
        /// Called after the visible flags were recomputed.
        std::function<void()> OnFiltered;
        /// Called with an expression that does not compile (the rows stay as they were).
        std::function<void(const EFilterExpressionError &aError)> OnError;
    };

    static constexpr int TextDelayMs = 1500;
    static constexpr int ViewportPeriodMs = 2000;

    /// \brief The filter over aData, which must outlive it. Its timers come from the wait clock.
    TTableFilter(TTableData &aData, THooks aHooks);
    ~TTableFilter();
    TTableFilter(const TTableFilter &) = delete;
    TTableFilter &operator=(const TTableFilter &) = delete;

    /// \brief The filter box's text changed by typing: restarts the typing delay, unless the text
    /// starts with "@" (an expression is applied by Enter only).
    void TextEdited(const QString &aText);
    /// \brief Enter in the filter box: stops the typing delay and decides at once.
    void EnterPressed();
    /// \brief Sets the box text and decides at once (clear button, quick filter from a cell,
    /// a saved filter, the expression editor).
    void ApplyText(const QString &aText);
    /// \brief The CAD-view switch: forgets the previous text, runs the periodic test exactly while
    /// the switch is down, decides at once.
    void SetViewportSwitch(bool aDown);
    bool ViewportSwitch() const { return fSwitchDown; }

    /// \brief The filter decision: 1 filter switched on (rows recomputed), -1 off, 0 nothing to
    /// do. A compile error goes to OnError, keeps the rows and the previous expression, and gives 0.
    int RunDecision();

    /// \brief Whether the row passes while the filter is on.
    bool AcceptRow(int aRow) const;
    /// \brief Recomputes the rows' visible flags (after the rows changed).
    void Refilter();

    /// \brief Limits the rows to aRows (an export of the selected rows) until cleared with an
    /// empty list; the filter is on meanwhile.
    void SetOnlyRows(const std::vector<int> &aRows);

    const QString &Text() const { return fText; }
    bool Filtered() const { return fFiltered; }
    const TFilterExpression *Expression() const { return fExpression.get(); }
    /// \brief Whether the typing delay or the periodic view test is running.
    bool TextTimerActive() const;
    bool ViewportTimerActive() const;
    /// \brief Pauses the periodic view test (during an export) and puts it back.
    bool PauseViewportTimer();
    void ResumeViewportTimer(bool aWasActive);

private:
    void SetFiltered(bool aOn);

    TTableData &fData;
    THooks fHooks;
    QString fText;
    QString fPrevFilterText;
    QString fUpperText;
    TCadPoint3D fViewPortSize[2]{};
    bool fViewportKnown = false;
    bool fSwitchDown = false;
    bool fFiltered = false;
    std::unique_ptr<TFilterExpression> fExpression;
    std::vector<char> fOnlyRows;
    bool fHasOnlyRows = false;
    std::unique_ptr<IWaitTimer> tmrFilter;
    std::unique_ptr<IWaitTimer> tmrFilter2;
};
