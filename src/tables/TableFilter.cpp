/*
 * Decides when the text and CAD-view filters need recomputing and writes the outcome into the
 * table's row flags. Typing, Enter, the switch and the timers lead to RunDecision, which compares
 * the box text and view corners with those of the last decision. A difference, or a filter left
 * with neither text nor switch, passes through SetFiltered and Refilter to AcceptRow. AcceptRow
 * reads the state stored by that decision, so typed text has no effect until a decision takes it
 * over. Changed rows are not noticed here; the owner must call Refilter.
 */
#include "TableFilter.h"

#include "WaitClock.h"

namespace {

bool SamePoint(const TCadPoint3D &a, const TCadPoint3D &b)
{
    return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

// Trims first, as RunDecision does, so "  @..." counts as an expression in both places.
bool IsExpressionText(const QString &aText)
{
    return aText.trimmed().startsWith(QLatin1Char('@'));
}

} // namespace

std::vector<int> TTableData::VisibleRows() const
{
    std::vector<int> rows;
    rows.reserve(Rows.size());
    for (int i = 0; i < int(Rows.size()); ++i)
        if (IsRowVisible(i))
            rows.push_back(i);
    return rows;
}

TTableFilter::TTableFilter(TTableData &aData, THooks aHooks) : fData(aData), fHooks(std::move(aHooks))
{
    tmrFilter = WaitClock().CreateTimer(TWaitTimerKind::SingleShot, TextDelayMs, [this] {
        // Never an expression by the typing delay, even when the text became one meanwhile.
        if (!IsExpressionText(fText))
            RunDecision();
    });
    tmrFilter2 = WaitClock().CreateTimer(TWaitTimerKind::Repeating, ViewportPeriodMs, [this] { RunDecision(); });
}

// Defined here because the header only forward-declares IWaitTimer, and unique_ptr needs the
// complete type to delete it.
TTableFilter::~TTableFilter() = default;

void TTableFilter::TextEdited(const QString &aText)
{
    fText = aText;
    if (IsExpressionText(aText))
        tmrFilter->Stop();
    else
        tmrFilter->Start();
}

void TTableFilter::EnterPressed()
{
    tmrFilter->Stop();
    RunDecision();
}

void TTableFilter::ApplyText(const QString &aText)
{
    tmrFilter->Stop();
    fText = aText;
    RunDecision();
}

void TTableFilter::SetViewportSwitch(bool aDown)
{
    fSwitchDown = aDown;
    // With the previous text forgotten, an unchanged non-empty text still counts as new, so the
    // rows are recomputed with or without the view test.
    fPrevFilterText.clear();
    if (aDown)
        tmrFilter2->Start();
    else
        tmrFilter2->Stop();
    RunDecision();
}

int TTableFilter::RunDecision()
{
    // The periodic test stays stopped while hooks run and rows are recomputed, and restarts only
    // if it was running on entry.
    const bool timerWasOn = tmrFilter2->IsActive();
    tmrFilter2->Stop();

    int result = 0;
    TCadPoint3D lowerLeft{}, upperRight{};
    const bool viewRead = fSwitchDown && fHooks.ReadViewport && fHooks.ReadViewport(lowerLeft, upperRight);
    const TCadPoint3D oldView[2] = {fViewPortSize[0], fViewPortSize[1]};
    const bool oldViewKnown = fViewportKnown;
    if (viewRead && (!SamePoint(lowerLeft, fViewPortSize[0]) || !SamePoint(upperRight, fViewPortSize[1])
                     || fText != fPrevFilterText)) {
        fViewPortSize[0] = lowerLeft;
        fViewPortSize[1] = upperRight;
        fViewportKnown = true;
        result = 1;
    } else if (!fText.isEmpty() && fText != fPrevFilterText) {
        result = 1;
    } else if (fFiltered && fText.isEmpty() && !fSwitchDown) {
        fViewPortSize[0] = fViewPortSize[1] = TCadPoint3D{};
        fViewportKnown = false;
        result = -1;
    }
    if (!fSwitchDown)
        fViewportKnown = false;
    const QString oldPrev = fPrevFilterText;
    // Stored even when nothing was decided. With the switch up, "road" gives 1 the first time and
    // 0 when entered again.
    fPrevFilterText = fText;

    if (result != 0) {
        std::unique_ptr<TFilterExpression> expression;
        const QString trimmed = fText.trimmed();
        if (trimmed.startsWith(QLatin1Char('@'))) {
            try {
                expression = TFilterExpression::Compile(trimmed.mid(1), fData.Titles);
            } catch (const EFilterExpressionError &e) {
                // The table stays as it was; the same text entered again reports again.
                fPrevFilterText = oldPrev;
                // AcceptRow reads these corners, so they must go back to the view the current row
                // flags were computed from.
                fViewPortSize[0] = oldView[0];
                fViewPortSize[1] = oldView[1];
                fViewportKnown = oldViewKnown;
                if (timerWasOn)
                    tmrFilter2->Start();
                if (fHooks.OnError) {
                    // The position counts in the box text, "@" and leading blanks included.
                    const int offset = int(fText.indexOf(QLatin1Char('@'))) + 1;
                    // For "  @abc" the "@" is at index 2, so the offset is 3 and position 0 of the
                    // compiled "abc" becomes 3 in the box.
                    fHooks.OnError(EFilterExpressionError(e.Text(), e.Position() + offset));
                }
                return 0;
            }
        }
        // Replaced only after a successful compile, and before SetFiltered, whose Refilter
        // evaluates it. Plain text leaves it null, which selects the substring search.
        fExpression = std::move(expression);
        fUpperText = fText.toUpper();
        SetFiltered(result == 1);
    }
    if (timerWasOn)
        tmrFilter2->Start();
    return result;
}

bool TTableFilter::AcceptRow(int aRow) const
{
    // The row limit overrides both text and view; rows added after SetOnlyRows lie beyond the mask
    // and are rejected.
    if (fHasOnlyRows)
        return aRow >= 0 && size_t(aRow) < fOnlyRows.size() && fOnlyRows[size_t(aRow)];
    if (aRow < 0 || size_t(aRow) >= fData.Rows.size())
        return false;
    const QStringList &row = fData.Rows[size_t(aRow)];
    bool accept = true;
    if (!fUpperText.isEmpty()) {
        if (fExpression) {
            accept = fExpression->Evaluate(row);
        } else {
            // Case is ignored and each visible cell is searched separately; the layer name is
            // asked for only when no cell matches.
            accept = false;
            for (int c = 0; c < row.size() && !accept; ++c)
                accept = fData.IsColumnVisible(c) && row[c].toUpper().contains(fUpperText);
            if (!accept && fHooks.RowLayerName)
                accept = fHooks.RowLayerName(aRow).toUpper().contains(fUpperText);
        }
    }
    if (accept && fSwitchDown && fViewportKnown && fHooks.RowInRect) {
        const TCadPoint3D &a = fViewPortSize[0];
        const TCadPoint3D &b = fViewPortSize[1];
        // Corners are sorted per axis: (10, 0) and (2, 5) give (2, 0) to (10, 5).
        const TCadPoint3D lo{std::min(a.X, b.X), std::min(a.Y, b.Y), std::min(a.Z, b.Z)};
        const TCadPoint3D hi{std::max(a.X, b.X), std::max(a.Y, b.Y), std::max(a.Z, b.Z)};
        accept = fHooks.RowInRect(aRow, lo, hi);
    }
    return accept;
}

void TTableFilter::Refilter()
{
    const size_t n = fData.Rows.size();
    fData.RowVisible.assign(n, true);
    if (fFiltered || fHasOnlyRows)
        for (size_t i = 0; i < n; ++i)
            fData.RowVisible[i] = AcceptRow(int(i));
    if (fHooks.OnFiltered)
        fHooks.OnFiltered();
}

void TTableFilter::SetFiltered(bool aOn)
{
    fFiltered = aOn;
    Refilter();
}

void TTableFilter::SetOnlyRows(const std::vector<int> &aRows)
{
    // With five rows, {1, 3, 3, 9} marks rows 1 and 3: duplicates merge and 9 is ignored. A
    // non-empty list of invalid indexes hides every row.
    fOnlyRows.assign(fData.Rows.size(), 0);
    for (int r : aRows)
        if (r >= 0 && size_t(r) < fOnlyRows.size())
            fOnlyRows[size_t(r)] = 1;
    fHasOnlyRows = !aRows.empty();
    Refilter();
}

bool TTableFilter::TextTimerActive() const
{
    return tmrFilter->IsActive();
}

bool TTableFilter::ViewportTimerActive() const
{
    return tmrFilter2->IsActive();
}

// The returned state belongs to ResumeViewportTimer, so a test that was already stopped is not
// started by the resume.
bool TTableFilter::PauseViewportTimer()
{
    const bool was = tmrFilter2->IsActive();
    tmrFilter2->Stop();
    return was;
}

void TTableFilter::ResumeViewportTimer(bool aWasActive)
{
    if (aWasActive)
        tmrFilter2->Start();
}
