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
    QWidget *stack = aPage->parentWidget();
    if (!qobject_cast<QStackedWidget *>(stack))
        return nullptr;
    auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget());
    return tabs && tabs->indexOf(aPage) >= 0 ? tabs : nullptr;
}

bool ResolveWidgetProperty(QObject *aObject, const QString &aName, TLanguageProperty &aProperty)
{
    const bool items = aName.compare(QLatin1String("Items"), Qt::CaseInsensitive) == 0;
    const bool lines = aName.compare(QLatin1String("Lines"), Qt::CaseInsensitive) == 0;
    const bool caption = aName.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0;
    if (items) {
        if (auto *box = qobject_cast<QComboBox *>(aObject)) {
            QPointer<QComboBox> p(box);
            aProperty.Kind = TLanguageProperty::pkList;
            aProperty.GetText = [p] { return p ? ComboItems(p).join(QLatin1Char(';')) : QString(); };
            aProperty.SetValue = [p](const QVariant &v) {
                if (p)
                    SetComboItems(p, v.toStringList());
                return bool(p);
            };
            return true;
        }
        if (auto *list = qobject_cast<QListWidget *>(aObject)) {
            QPointer<QListWidget> p(list);
            aProperty.Kind = TLanguageProperty::pkList;
            aProperty.GetText = [p] { return p ? ListItems(p).join(QLatin1Char(';')) : QString(); };
            aProperty.SetValue = [p](const QVariant &v) {
                if (p)
                    SetListItems(p, v.toStringList());
                return bool(p);
            };
            return true;
        }
    }
    if (lines) {
        if (auto *edit = qobject_cast<QPlainTextEdit *>(aObject)) {
            QPointer<QPlainTextEdit> p(edit);
            aProperty.Kind = TLanguageProperty::pkList;
            aProperty.GetText = [p] { return p ? p->toPlainText() : QString(); };
            aProperty.SetValue = [p](const QVariant &v) {
                if (p)
                    p->setPlainText(v.toStringList().join(QLatin1Char('\n')));
                return bool(p);
            };
            return true;
        }
        if (auto *edit = qobject_cast<QTextEdit *>(aObject)) {
            QPointer<QTextEdit> p(edit);
            aProperty.Kind = TLanguageProperty::pkList;
            aProperty.GetText = [p] { return p ? p->toPlainText() : QString(); };
            aProperty.SetValue = [p](const QVariant &v) {
                if (p)
                    p->setPlainText(v.toStringList().join(QLatin1Char('\n')));
                return bool(p);
            };
            return true;
        }
    }
    if (caption) {
        auto *page = qobject_cast<QWidget *>(aObject);
        if (QTabWidget *tabs = page ? TabOwnerOf(page) : nullptr) {
            QPointer<QWidget> p(page);
            QPointer<QTabWidget> t(tabs);
            aProperty.Kind = TLanguageProperty::pkString;
            aProperty.GetText = [p, t] { return p && t ? t->tabText(t->indexOf(p)) : QString(); };
            aProperty.SetValue = [p, t](const QVariant &v) {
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
