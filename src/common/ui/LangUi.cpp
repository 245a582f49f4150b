/*
 * Connects widgets to the translation engine. InstallWidgetTranslation registers two callbacks: a
 * resolver, which fills a TLanguageProperty with a getter and a setter for a given object and
 * property name, and a provider of the top-level windows. The getters and setters hold QPointers,
 * so they can still be called after the widget is destroyed: reading then gives an empty text and
 * writing returns false. TranslateForm starts the translation of one form.
 */
#include "LangUi.h"

#include "Lang.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>

namespace {

QStringList ComboItems(const QComboBox *aBox)
{
    QStringList items;
    for (int i = 0; i < aBox->count(); ++i)
        items.append(aBox->itemText(i));
    return items;
}

void SetComboItems(QComboBox *aBox, const QStringList &aItems)
{
    // Same count: only the texts change, so the items keep their data and the choice stays.
    if (aBox->count() == aItems.size()) {
        for (int i = 0; i < aItems.size(); ++i)
            aBox->setItemText(i, aItems.at(i));
        return;
    }
    // With another count the items are rebuilt and lose their data. The choice is kept by position
    // while it still exists: index 2 survives in a list of three items, but becomes -1 in a list
    // of two.
    const int current = aBox->currentIndex();
    aBox->clear();
    aBox->addItems(aItems);
    aBox->setCurrentIndex(current < aItems.size() ? current : -1);
}

QStringList ListItems(const QListWidget *aList)
{
    QStringList items;
    for (int i = 0; i < aList->count(); ++i)
        items.append(aList->item(i)->text());
    return items;
}

void SetListItems(QListWidget *aList, const QStringList &aItems)
{
    // With the same count the items stay and only their texts change, so attached data is kept;
    // otherwise the list is built anew.
    if (aList->count() == aItems.size()) {
        for (int i = 0; i < aItems.size(); ++i)
            aList->item(i)->setText(aItems.at(i));
        return;
    }
    aList->clear();
    aList->addItems(aItems);
}

// The page of a tab widget: its caption is the tab's text.
QTabWidget *TabOwnerOf(QWidget *aPage)
{
    // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
    // grandparent. A stacked widget used on its own has no such owner and gives nullptr.
    QWidget *stack = aPage->parentWidget();
    if (!qobject_cast<QStackedWidget *>(stack))
        return nullptr;
    auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget());
    return tabs && tabs->indexOf(aPage) >= 0 ? tabs : nullptr;
}

// A list property of a widget, read and written through the widget while it lives.
template <class W, class Get, class Set>
void MakeListProperty(TLanguageProperty &aProperty, W *aWidget, Get aGet, Set aSet)
{
    QPointer<W> p(aWidget);
    // The two directions differ in form: GetText returns one joined text, while SetValue expects a
    // string list. SetValue's result tells whether the widget still existed.
    aProperty.Kind = TLanguageProperty::pkList;
    aProperty.GetText = [p, aGet] { return p ? aGet(p.data()) : QString(); };
    aProperty.SetValue = [p, aSet](const QVariant &v) {
        if (p)
            aSet(p.data(), v.toStringList());
        return bool(p);
    };
}

// Returns true once aProperty is filled. On false aProperty is untouched, which happens for an
// unknown name and also for a known name on an unsuitable object, such as "Items" on a label.
// Names are compared ignoring case.
bool ResolveWidgetProperty(QObject *aObject, const QString &aName, TLanguageProperty &aProperty)
{
    const bool items = aName.compare(QLatin1String("Items"), Qt::CaseInsensitive) == 0;
    const bool lines = aName.compare(QLatin1String("Lines"), Qt::CaseInsensitive) == 0;
    const bool caption = aName.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0;
    if (items) {
        if (auto *box = qobject_cast<QComboBox *>(aObject)) {
            MakeListProperty(
                aProperty, box, [](QComboBox *b) { return ComboItems(b).join(QLatin1Char(';')); }, &SetComboItems);
            return true;
        }
        if (auto *list = qobject_cast<QListWidget *>(aObject)) {
            MakeListProperty(
                aProperty, list, [](QListWidget *l) { return ListItems(l).join(QLatin1Char(';')); }, &SetListItems);
            return true;
        }
    }
    if (lines) {
        // Generic lambdas serve both edit classes, as QPlainTextEdit and QTextEdit have no common
        // base that offers these text functions.
        const auto text = [](auto *e) { return e->toPlainText(); };
        const auto setText = [](auto *e, const QStringList &l) { e->setPlainText(l.join(QLatin1Char('\n'))); };
        if (auto *edit = qobject_cast<QPlainTextEdit *>(aObject)) {
            MakeListProperty(aProperty, edit, text, setText);
            return true;
        }
        if (auto *edit = qobject_cast<QTextEdit *>(aObject)) {
            MakeListProperty(aProperty, edit, text, setText);
            return true;
        }
    }
    if (caption) {
        auto *page = qobject_cast<QWidget *>(aObject);
        // "Caption" is handled here only for pages of a tab widget; for other objects the function
        // ends with false.
        if (QTabWidget *tabs = page ? TabOwnerOf(page) : nullptr) {
            QPointer<QWidget> p(page);
            QPointer<QTabWidget> t(tabs);
            aProperty.Kind = TLanguageProperty::pkString;
            aProperty.GetText = [p, t] { return p && t ? t->tabText(t->indexOf(p)) : QString(); };
            aProperty.SetValue = [p, t](const QVariant &v) {
                // The tab's index is looked up at each call instead of being captured, because
                // tabs can be moved or removed after the property was resolved. A page no longer
                // in the tab widget refuses the write.
                if (!p || !t || t->indexOf(p) < 0)
                    return false;
                t->setTabText(t->indexOf(p), v.toString());
                return true;
            };
            return true;
        }
    }
    return false;
}

QObjectList TopLevelWindows()
{
    QObjectList roots;
    // Copied one by one, since a list of QWidget pointers does not convert to a list of QObject
    // pointers.
    for (QWidget *widget : QApplication::topLevelWidgets())
        roots.append(widget);
    return roots;
}

} // namespace

void InstallWidgetTranslation()
{
    TLanguage::RegisterPropertyResolver(QStringLiteral("widgets"), ResolveWidgetProperty);
    TLanguage::SetRootsProvider(TopLevelWindows);
}

void TranslateForm(QWidget *aForm, const QString &aSection)
{
    if (!aForm)
        return;
    GlobalLanguage()->Translate(aForm, aSection.isEmpty() ? aForm->objectName() : aSection);
}
