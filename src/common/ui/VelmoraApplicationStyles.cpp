/*
 * Switches the whole application between its platform look and two Fusion-based looks, and
 * remembers the choice in the ini file. The platform's style name and palette are captured once,
 * before any switch, because "Windows" is restored from them. SetStyle changes only the look; the
 * menu entries built here also store the name after a successful switch, and TrySetActiveStyle
 * applies the stored name again.
 */
#include "VelmoraApplicationStyles.h"

#include "AppIniFile.h"
#include "Lang.h"
#include "StdDialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>

namespace {

// Section and key identify the saved choice: with any other spelling, existing settings would no
// longer be found and the default would apply.
const QString StyleSection = QStringLiteral("Apperance");
const QString StyleKey = QStringLiteral("VisualStyle");
const QString StyleDefault = QStringLiteral("Sapphire Kamri");

// The platform's own look, as the application had it before any style was set.
struct TPlatformLook
{
    QString StyleName;
    QPalette Palette;
    bool Known = false;
};

TPlatformLook &PlatformLook()
{
    static TPlatformLook look;
    // Captured only once and only when a QApplication exists; until then Known stays false and a
    // later call tries again. The first call has to precede any setStyle, or the changed look
    // would be recorded as the platform's.
    if (!look.Known && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        look.StyleName = QApplication::style() ? QApplication::style()->name() : QString();
        look.Palette = QApplication::palette();
        look.Known = true;
    }
    return look;
}

} // namespace

QPalette CarthisDarkPalette()
{
    QPalette palette;
    const QColor window(0x35, 0x38, 0x3c);
    const QColor base(0x25, 0x27, 0x2a);
    const QColor text(0xe6, 0xe6, 0xe6);
    const QColor highlight(0x3d, 0x8e, 0xd6);
    const QColor disabled(0x80, 0x80, 0x80);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    // Tooltips stay light, so they need black text instead of the near-white used elsewhere.
    palette.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::PlaceholderText, disabled);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x5a, 0x5a));
    palette.setColor(QPalette::Link, highlight.lighter(130));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // The bevel shades are derived from the window colour and follow it when it changes. Its
    // brightness of 60 gives about 90 for Light, 75 for Midlight, 50 for Mid and 40 for Dark.
    palette.setColor(QPalette::Light, window.lighter(150));
    palette.setColor(QPalette::Midlight, window.lighter(125));
    palette.setColor(QPalette::Mid, window.darker(120));
    palette.setColor(QPalette::Dark, window.darker(150));
    palette.setColor(QPalette::Shadow, Qt::black);
    // Must follow the general assignments: setColor without a group writes all groups and would
    // overwrite these disabled colours.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, window.lighter(130));
    return palette;
}

QStringList TVelmoraApplicationStylesUtils::StyleNames()
{
    // SetStyle accepts exactly these names, and they are also the values written to the ini file,
    // so they are not translated.
    return {QStringLiteral("Windows"), QStringLiteral("Sapphire Kamri"), QStringLiteral("Carbon")};
}

QString TVelmoraApplicationStylesUtils::GetCurrentStyleName()
{
    // Returns the stored choice, not the look in force. A hand-edited ini file can yield a name
    // outside StyleNames(), which SetStyle then refuses.
    return AppIniReadString(StyleSection, StyleKey, StyleDefault);
}

bool TVelmoraApplicationStylesUtils::SetStyle(const QString &aName)
{
    if (!StyleNames().contains(aName) || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    // Fetched before any setStyle below, so even a first call records the untouched look.
    const TPlatformLook &platform = PlatformLook();
    if (aName == QLatin1String("Windows")) {
        // A new object is created for each switch, because the application owns the style it is
        // given and deletes the previous one. If creation fails, the present look is left alone.
        QStyle *style = QStyleFactory::create(platform.StyleName);
        if (!style)
            return false;
        QApplication::setStyle(style);
        QApplication::setPalette(platform.Palette);
        return true;
    }
    QStyle *style = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!style)
        return false;
    QApplication::setStyle(style);
    // The palette is set explicitly for the light look too; otherwise the dark colours would
    // remain after leaving Carbon.
    QApplication::setPalette(aName == QLatin1String("Carbon") ? CarthisDarkPalette() : style->standardPalette());
    return true;
}

bool TVelmoraApplicationStylesUtils::TrySetActiveStyle()
{
    try {
        // Records the platform look even when the stored name turns out to be unknown, so
        // "Windows" can still be chosen later.
        PlatformLook();
        return SetStyle(GetCurrentStyleName());
    } catch (...) {
        return false;
    }
}

QMenu *TVelmoraApplicationStylesUtils::AddVclStyleSelectorMenu(QMenu *aParent, QAction *aMenuItemForInsert)
{
    PlatformLook();
    auto *menu = new QMenu(TranslateUserMsg(QStringLiteral("msgColorStyle"), QStringLiteral("Styl kolorów")), aParent);
    menu->setObjectName(QStringLiteral("MenuItemColorStyle"));
    auto *group = new QActionGroup(menu);
    const QStringList available = StyleNames();
    const QString current = GetCurrentStyleName();
    int entries = 0;
    // Builds one checkable entry. The style name travels in the entry's data, because the caption
    // may be translated and cannot identify the style.
    const auto add = [&](const QString &aName, const QString &aCaption) {
        QAction *entry = menu->addAction(aCaption);
        entry->setObjectName(QStringLiteral("MenuItemStyle_") + QString(aName).replace(QLatin1Char(' '), QLatin1Char('_')));
        entry->setData(aName);
        entry->setCheckable(true);
        entry->setChecked(aName == current);
        group->addAction(entry);
        ++entries;
        // The inner lambda runs long after this method has returned, so it captures copies only.
        // With the menu as context object, the connection ends when the menu is destroyed.
        QObject::connect(entry, &QAction::triggered, menu, [menu, entry, aName] {
            // The click has already checked the new entry by now. On failure the marks are reset
            // from the stored name, which still holds the previous choice.
            if (!SetStyle(aName)) {
                VmMessageDlg(TranslateUserMsg(QStringLiteral("msgStyleNotAvailable"),
                                              QStringLiteral("Styl nie jest dostępny")) + QStringLiteral(": ") + aName,
                             TMsgDlgType::mtError, mbOK);
                // The checked entry stays the style in use.
                for (QAction *other : menu->actions())
                    other->setChecked(other->data().toString() == GetCurrentStyleName());
                return;
            }
            for (QAction *other : menu->actions())
                other->setChecked(other == entry);
            // Written only after a successful switch, so a style that failed is not tried at the
            // next start.
            AppIniWriteString(StyleSection, StyleKey, aName);
        });
    };
    if (available.contains(QLatin1String("Windows")))
        add(QStringLiteral("Windows"), QStringLiteral("Windows"));
    menu->addSeparator();
    if (available.contains(QLatin1String("Sapphire Kamri")))
        add(QStringLiteral("Sapphire Kamri"), TranslateUserMsg(QStringLiteral("msgLight"), QStringLiteral("Jasny")));
    if (available.contains(QLatin1String("Carbon")))
        add(QStringLiteral("Carbon"), TranslateUserMsg(QStringLiteral("msgDark"), QStringLiteral("Ciemny")));
    // Gives any listed style without an entry one under its own name. Separators carry no data and
    // match nothing; with the present three names the loop adds no entry.
    for (const QString &name : available) {
        bool present = false;
        for (QAction *entry : menu->actions())
            present = present || entry->data().toString() == name;
        if (present)
            continue;
        // True only before a fourth entry: adding it raises the count to 4, so a fifth would
        // follow without another separator.
        if (entries == 3)
            menu->addSeparator();
        add(name, name);
    }
    if (aParent) {
        // An insertion point that does not belong to the parent is treated as none, and insertMenu
        // with null appends at the end. Without a parent the menu is inserted nowhere and the
        // caller owns it.
        const bool inParent = aMenuItemForInsert && aParent->actions().contains(aMenuItemForInsert);
        aParent->insertMenu(inParent ? aMenuItemForInsert : nullptr, menu);
    }
    return menu;
}
