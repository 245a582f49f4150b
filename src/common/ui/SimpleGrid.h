// A plain editable string grid with row and column editing and an Enter walk that can skip
// columns and pass over filled coordinate cells (the SGI rules).
#pragma once

#include "StringGrid.h"

class TCGrid : public TStringGrid
{
    Q_OBJECT
public:
    explicit TCGrid(QWidget *aParent = nullptr);

    QStringList Naglowek() const { return Rows(0); }
    void SetNaglowek(const QStringList &aCells) { SetRows(0, aCells); }
    /// \brief Two characters per column c (from 1): kind at 2c-1, flag at 2c ("0" skips the column).
    QString SGI;
    bool RowCountChanging = false;

    void ClearRow();
    void ClearGrid();
    void InsRow();
    void DelRow();
    void InsCol();
    void DelCol();
    void UpdateCol(int Colnr);
    bool IsRowEmpty(int aRow) const;
    bool GoToEmptyRow();
    int ColIndexByTitle(const QString &ColumnTitle) const;
    /// \brief The Enter walk. A walk that would never stop (every column skipped, or every cell
    /// a filled coordinate cell) ends after one full round, where it started.
    void EnterWalk();

    void EditorEnter() override { EnterWalk(); }

protected:
    void keyPressEvent(QKeyEvent *aEvent) override;

private:
    QChar SgiChar(int aPos) const { return aPos >= 1 && aPos <= SGI.size() ? SGI.at(aPos - 1) : QChar(); }
};
