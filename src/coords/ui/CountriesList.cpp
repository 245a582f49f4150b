/*
 * Shows a dialog in which the user ticks countries in a filtered list with small painted flags.
 * Countries supplies the rows and SelectedCountries holds the ticked names, both read when the
 * dialog is shown, so they have to be filled before that. Tick changes travel through the tree's
 * itemChanged signal into SelectedCountries, while FFilling mutes that path during a rebuild. The
 * selection lives outside the rows, so it outlasts filtering. Accepting needs a non-empty
 * selection, and rejecting empties it.
 */
#include "CountriesList.h"

#include "FormHelpers.h"
#include "Lang.h"
#include "ProjectionsReaderWriter.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Flags of the countries file's rows, as horizontal stripes (and a hoist triangle).
struct TFlag
{
    // Painted from top to bottom with equal shares of the height; the list must not be empty, as
    // CountryFlagIcon divides by its size.
    QList<QColor> Stripes;
    // A default-constructed, invalid colour means that no triangle is drawn.
    QColor Triangle;
};

// The position in this list is the image index passed to CountryFlagIcon, so reordering or
// inserting entries changes which flag an index gives.
const QList<TFlag> &Flags()
{
    static const QList<TFlag> flags = {
        {{Qt::white, QColor(220, 20, 60)}, {}},                                // Polska
        {{Qt::white, QColor(215, 20, 26)}, QColor(17, 69, 126)},               // Czechy
        {{Qt::white, QColor(11, 78, 162), QColor(238, 28, 37)}, {}},           // Słowacja
        {{Qt::black, QColor(221, 0, 0), QColor(255, 206, 0)}, {}},             // Niemcy
        {{QColor(253, 185, 19), QColor(0, 106, 68), QColor(193, 39, 45)}, {}}, // Litwa
        {{QColor(0, 87, 183), QColor(255, 215, 0)}, {}},                       // Ukraina
    };
    return flags;
}

} // namespace

// Paints the flag as a 16 by 10 band centred on a transparent 16 by 16 pixmap. An index outside
// the table gives a null icon, so the row simply shows no flag.
QIcon CountryFlagIcon(int aImageIndex)
{
    if (aImageIndex < 0 || aImageIndex >= Flags().size())
        return {};
    const TFlag &flag = Flags()[aImageIndex];
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const int top = 3, height = 10, n = int(flag.Stripes.size());
    // Integer division leaves a remainder that the last stripe takes up: with 3 stripes in 10
    // pixels the tops are offset by 0, 3 and 6 and the heights are 3, 3 and 4.
    for (int i = 0; i < n; ++i)
        painter.fillRect(QRect(0, top + i * height / n, 16, height / n + (i == n - 1 ? height % n : 0)),
                         flag.Stripes[i]);
    if (flag.Triangle.isValid()) {
        painter.setBrush(flag.Triangle);
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygon({QPoint(0, top), QPoint(8, top + height / 2), QPoint(0, top + height)}));
    }
    // The grey frame comes last so that it lies over the stripes and keeps white ones visible on a
    // white background. A one-pixel pen draws one pixel beyond the given width and height, hence
    // 15 and height - 1.
    painter.setPen(QColor(128, 128, 128));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, top, 15, height - 1);
    return QIcon(pixmap);
}

TCountriesListFrm::TCountriesListFrm(QWidget *aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("CountriesListFrm"));
    setWindowTitle(QStringLiteral("Kraje"));

    PanelTop = new QWidget(this);
    PanelTop->setObjectName(QStringLiteral("PanelTop"));
    LabelFilterText = new QLabel(QStringLiteral("Filtr:"), PanelTop);
    LabelFilterText->setObjectName(QStringLiteral("LabelFilterText"));
    EditFilter = new QLineEdit(PanelTop);
    EditFilter->setObjectName(QStringLiteral("EditFilter"));
    EditFilter->setClearButtonEnabled(true); // shown only while there is a filter
    LabelFilterText->setBuddy(EditFilter);
    auto *top = new QHBoxLayout(PanelTop);
    top->setContentsMargins(6, 4, 6, 4);
    top->addWidget(LabelFilterText);
    top->addWidget(EditFilter, 1);

    ListViewCountries = new QTreeWidget(this);
    ListViewCountries->setObjectName(QStringLiteral("ListViewCountries"));
    ListViewCountries->setRootIsDecorated(false);
    ListViewCountries->setEditTriggers(QAbstractItemView::NoEditTriggers); // captions are not edited
    ListViewCountries->setIconSize(QSize(16, 16));
    ListViewCountries->setContextMenuPolicy(Qt::CustomContextMenu);

    PanelBottom = new QWidget(this);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    ButtonOK = new QPushButton(QStringLiteral("OK"), PanelBottom);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    // Stays disabled until a row is clicked or ticked, or all rows are switched on.
    ButtonOK->setEnabled(false);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), PanelBottom);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto *bottom = new QHBoxLayout(PanelBottom);
    bottom->setContentsMargins(6, 8, 6, 8);
    bottom->addStretch(1);
    bottom->addWidget(ButtonOK);
    bottom->addWidget(ButtonCancel);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MenuItemAllOn = PopupMenu1->addAction(QStringLiteral("Włącz wszystkie"));
    MenuItemAllOn->setObjectName(QStringLiteral("MenuItemAllOn"));
    MenuItemAllOff = PopupMenu1->addAction(QStringLiteral("Wyłącz wszystkie"));
    MenuItemAllOff->setObjectName(QStringLiteral("MenuItemAllOff"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PanelTop);
    layout->addWidget(ListViewCountries, 1);
    layout->addWidget(PanelBottom);
    resize(300, 420);

    connect(EditFilter, &QLineEdit::textChanged, this, [this] { FillList(); });
    connect(ListViewCountries, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *aItem) { ListViewCountriesItemChecked(aItem); });
    connect(ListViewCountries, &QTreeWidget::itemClicked, this, [this] { ButtonOK->setEnabled(true); });
    // The position arrives in the coordinates of the viewport, not of the tree with its header, so
    // it is mapped from there.
    connect(ListViewCountries, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &aAt) { PopupMenu1->popup(ListViewCountries->viewport()->mapToGlobal(aAt)); });
    connect(MenuItemAllOn, &QAction::triggered, this, [this] { SetAllShown(true); });
    connect(MenuItemAllOff, &QAction::triggered, this, [this] { SetAllShown(false); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Refreshes captions and rows before the base class handles the event, so each showing reflects
// the current language and lists.
void TCountriesListFrm::showEvent(QShowEvent *aEvent)
{
    FormShow();
    QDialog::showEvent(aEvent);
}

void TCountriesListFrm::FormShow()
{
    LabelFilterText->setText(TranslateUserMsg(QStringLiteral("msgFilter"), QStringLiteral("Filtr:")));
    ButtonCancel->setText(TranslateUserMsg(QStringLiteral("msgCancel"), QStringLiteral("Anuluj")));
    MenuItemAllOn->setText(TranslateUserMsg(QStringLiteral("msgAllOn"), QStringLiteral("Włącz wszystkie")));
    MenuItemAllOff->setText(TranslateUserMsg(QStringLiteral("msgAllOff"), QStringLiteral("Wyłącz wszystkie")));
    FillList();
}

// Rebuilds the rows from Countries, keeping names that contain the filter text in any letter case
// ("pol" finds "Polska"). Ticks are restored from SelectedCountries, so a name hidden by the
// filter stays selected and shows its tick again once it matches.
void TCountriesListFrm::FillList()
{
    // Setting the flags, icon and check state of a row already in the tree emits itemChanged;
    // without this guard the handler would treat the filling as the user's choices and enable OK.
    FFilling = true;
    ListViewCountries->clear();
    ListViewCountries->setColumnCount(1);
    ListViewCountries->setHeaderLabels({TranslateUserMsg(QStringLiteral("msgCountry"), QStringLiteral("Kraj"))});
    ListViewCountries->setColumnWidth(0, 200);
    const QString filter = EditFilter->text().toUpper();
    for (const QString &name : Countries) {
        if (!filter.isEmpty() && !name.toUpper().contains(filter))
            continue;
        auto *item = new QTreeWidgetItem(ListViewCountries, {name});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setIcon(0, CountryFlagIcon(GetCountryImageIndex(name)));
        item->setCheckState(0, SelectedCountries.contains(name) ? Qt::Checked : Qt::Unchecked);
    }
    FFilling = false;
}

// Carries a row's tick over to SelectedCountries, for mouse, keyboard and SetAllShown alike.
void TCountriesListFrm::ListViewCountriesItemChecked(QTreeWidgetItem *aItem)
{
    if (FFilling)
        return;
    const QString name = aItem->text(0);
    if (aItem->checkState(0) == Qt::Checked) {
        // itemChanged reports any change of an item, not just a new tick, so the name may be in
        // the list already.
        if (!SelectedCountries.contains(name))
            SelectedCountries << name;
        // A country ticked from the keyboard (space) is a choice to confirm as much as a click.
        ButtonOK->setEnabled(true);
    } else {
        SelectedCountries.removeAll(name);
    }
}

// Ticks or unticks just the rows that pass the filter; names hidden by it keep their state.
// SelectedCountries is updated through the itemChanged signal that each changed row emits.
void TCountriesListFrm::SetAllShown(bool aChecked)
{
    if (ListViewCountries->topLevelItemCount() == 0)
        return;
    for (int i = 0; i < ListViewCountries->topLevelItemCount(); ++i)
        ListViewCountries->topLevelItem(i)->setCheckState(0, aChecked ? Qt::Checked : Qt::Unchecked);
    // Has to follow the loop, since the handler called from it may enable the button too.
    ButtonOK->setEnabled(aChecked);
}

// Closes the dialog only with something selected; otherwise it shows a message and leaves the
// dialog open. Names hidden by the filter count as selected.
void TCountriesListFrm::ButtonOKClick()
{
    if (SelectedCountries.isEmpty()) {
        ShowPlainMessage(TranslateUserMsg(QStringLiteral("msgNoCountrySelected"), QStringLiteral("Nie wybrano żadnego kraju!")));
        return;
    }
    accept();
}

// Reached from the cancel button and, through QDialog, from Escape and closing the window, so each
// of these discards the selection, including names that were there before the dialog opened.
void TCountriesListFrm::reject()
{
    // Cleared before the base call, which emits the rejected and finished signals, so their
    // receivers already see an empty list.
    SelectedCountries.clear();
    QDialog::reject();
}
