// The programs' colour styles: "Windows" (the platform's own Qt style and palette), "Sapphire
// Kamri" (light: Fusion with the standard palette) and "Carbon" (dark: Fusion with the dark
// palette). The chosen style is kept in the program's ini file, "Apperance"/"VisualStyle".
#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

/// \brief The dark palette of the programs.
QPalette CarthisDarkPalette();

class TVelmoraApplicationStylesUtils
{
public:
    TVelmoraApplicationStylesUtils() = delete;

    /// \brief The style names the programs carry, in the menu's order.
    static QStringList StyleNames();
    /// \brief The saved style name (default "Sapphire Kamri").
    static QString GetCurrentStyleName();
    /// \brief Applies the style by name; false, changing nothing, when there is no such style or
    /// the application has no widgets.
    static bool SetStyle(const QString &aName);
    /// \brief Applies the saved style without any message; false when it is missing or fails.
    static bool TrySetActiveStyle();
    /// \brief Builds the "Styl kolorów" submenu and inserts it into aParent before
    /// aMenuItemForInsert (at the end when that item is not in aParent). Returns the submenu.
    static QMenu *AddVclStyleSelectorMenu(QMenu *aParent, QAction *aMenuItemForInsert);
};
