/*
 * Puts small dialogs, labels and helper functions through the steps a user or a caller would take,
 * and checks the resulting texts, lists and return values. Where a call blocks in a modal window,
 * the test first registers a handler with uitest::OnNextModal, which then reads or closes that
 * window from inside the call. Files the dialogs need are made in temporary directories. The link
 * opener of TRUrllabel is shared by all labels, so the test that replaces it also has to put it
 * back.
 */
#include "FormHelpers.h"
#include "FormOwner.h"
#include "PropertyCopy.h"
#include "UrlLabel.h"
#include "SmallMessage.h"
#include "UiTestSupport.h"
#include "FileDialogs.h"
#include "FileListDialog.h"
#include "StdMessageDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileSystemModel>
#include <QListView>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Gives the texts from top to bottom, so a comparison checks the order of the rows as well as
// their presence.
QStringList Texts(QListWidget *aList)
{
    QStringList texts;
    for (int i = 0; i < aList->count(); ++i)
        texts << aList->item(i)->text();
    return texts;
}

// Walking the rows gives the list's order, whatever order the items were selected in.
QStringList SelectedTexts(QListWidget *aList)
{
    QStringList texts;
    for (int i = 0; i < aList->count(); ++i)
        if (aList->item(i)->isSelected())
            texts << aList->item(i)->text();
    return texts;
}

} // namespace

TEST(FileListDlg, ShowsItsPolishTextsWhole)
{
    TFileListDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Wybierz pliki");
    EXPECT_EQ(dlg.size(), QSize(345, 255));
    EXPECT_FALSE(dlg.ExcludeBtn->isEnabled());
    EXPECT_FALSE(dlg.ExAllBtn->isEnabled());
    // A folder that does not exist gives an empty source list, not an error. SetButtons then
    // brings the buttons in line with the lists, and with nothing to move both include buttons go
    // grey.
    dlg.MakeFileList("/nonexistent-folder/*.prf");
    dlg.SetButtons();
    EXPECT_FALSE(dlg.IncludeBtn->isEnabled());
    EXPECT_FALSE(dlg.IncAllBtn->isEnabled());
    uitest::SaveArtifact(&dlg, "TFileListDlg");
    uitest::ExpectNoClippedTexts(&dlg);
}

TEST(FileListDlg, MovesSelectedItemsLastFirstWithTheirData)
{
    QTemporaryDir dir;
    // Opening for writing creates each empty file, and the temporary QFile closes it at once. The
    // mixed names check three things: x.txt must be filtered out, C.PRF must match in spite of its
    // case, and the order must be sorted.
    for (const char *name : {"e.prf", "a.prf", "C.PRF", "b.prf", "d.prf", "x.txt"})
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    // A folder whose name fits the pattern is listed too; the test takes it out again below.
    QDir(dir.path()).mkdir("f.prf");
    TFileListDlg dlg;
    dlg.MakeFileList(dir.filePath("*.prf"));
    ASSERT_EQ(Texts(dlg.SrcList), (QStringList{"a.prf", "b.prf", "C.PRF", "d.prf", "e.prf", "f.prf"})); // case ignored
    // The number is attached to a.prf to show later that an item moves with its data, not just its
    // text.
    dlg.SrcList->item(0)->setData(Qt::UserRole, 42);
    // A taken item belongs to the caller.
    const std::unique_ptr<QListWidgetItem> folder(dlg.SrcList->takeItem(5));
    ASSERT_EQ(folder->text(), "f.prf");
    // Clears whatever MakeFileList may have selected, so that exactly rows 1 and 3, b.prf and
    // d.prf, are moved.
    dlg.SrcList->clearSelection();
    dlg.SrcList->item(1)->setSelected(true);
    dlg.SrcList->item(3)->setSelected(true);
    dlg.show();
    QTest::mouseClick(dlg.IncludeBtn, Qt::LeftButton);
    // The selected rows are taken from the bottom up, so d.prf arrives before b.prf.
    EXPECT_EQ(Texts(dlg.DstList), (QStringList{"d.prf", "b.prf"}));
    // With b.prf and d.prf gone the source holds a.prf, C.PRF and e.prf. The selection falls on
    // row 1, where the first moved item stood, so a user can go on clicking.
    EXPECT_EQ(SelectedTexts(dlg.SrcList), QStringList{"C.PRF"}); // the new second item
    EXPECT_TRUE(dlg.ExcludeBtn->isEnabled());

    QTest::mouseClick(dlg.IncAllBtn, Qt::LeftButton);
    // Unlike the selected items, "all" are appended from the top down, after those already there.
    EXPECT_EQ(Texts(dlg.DstList), (QStringList{"d.prf", "b.prf", "a.prf", "C.PRF", "e.prf"}));
    // Row 2 is a.prf, still carrying its 42.
    EXPECT_EQ(dlg.DstList->item(2)->data(Qt::UserRole).toInt(), 42);
    EXPECT_FALSE(dlg.IncludeBtn->isEnabled());

    dlg.DstList->item(0)->setSelected(true);
    QTest::mouseClick(dlg.ExcludeBtn, Qt::LeftButton);
    EXPECT_EQ(Texts(dlg.SrcList), QStringList{"d.prf"});
    QTest::mouseClick(dlg.ExAllBtn, Qt::LeftButton);
    // The items come back in the order d, b, a, C, e, so this order shows that the source list
    // sorts what it receives.
    EXPECT_EQ(Texts(dlg.SrcList), (QStringList{"a.prf", "b.prf", "C.PRF", "d.prf", "e.prf"})); // sorted again
    EXPECT_FALSE(dlg.ExAllBtn->isEnabled());

    uitest::OnNextModal([&](QWidget *) { dlg.OKBtn->click(); });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    // The same dialog can be run again after being accepted; Escape now ends it as rejected.
    uitest::OnNextModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
}

TEST(SmallMessage, OneWindowShowsTheLatestText)
{
    ShowSmallMessage("Pierwszy");
    // Watches the first window without owning it, to see whether the second call replaces it or
    // reuses it.
    QPointer<TSmallMessageFrm> first = SmallMessageWindow();
    ShowSmallMessage(QString::fromUtf8("Konwersja obrazu, proszę czekać..."));
    ASSERT_TRUE(SmallMessageWindow());
    // The old window is already destroyed when the second call returns, with no events run in
    // between.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(SmallMessageWindow()->Panel1->text(), QString::fromUtf8("Konwersja obrazu, proszę czekać..."));
    EXPECT_EQ(SmallMessageWindow()->size(), QSize(255, 42));
    uitest::SaveArtifact(SmallMessageWindow(), "TSmallMessageFrm");
    uitest::ExpectNoClippedTexts(SmallMessageWindow());
    HideSmallMessage();
    EXPECT_EQ(SmallMessageWindow(), nullptr);
    // Hiding when no window is up must do nothing.
    HideSmallMessage();

    // A window made directly, not through ShowSmallMessage, has the default text.
    TSmallMessageFrm plain;
    EXPECT_EQ(plain.Panel1->text(), QString::fromUtf8("Proszę czekać..."));
}

TEST(FormHelpers, CaptionOnlyForTheExactClasses)
{
    // Without Q_OBJECT this class shares QLabel's meta-object, so a check by class name or
    // qobject_cast would take it for a QLabel. Only the C++ type tells them apart, and its text
    // must stay "a".
    class TMyLabel : public QLabel
    {
    };
    QLabel label("a");
    TMyLabel derived;
    derived.setText("a");
    QCheckBox check("a");
    QLineEdit edit("a");
    SetControlCaption(&label, "b");
    SetControlCaption(&derived, "b");
    SetControlCaption(&check, "b");
    // A line edit has a text but not a caption, so it is left alone; a null control is accepted
    // and ignored.
    SetControlCaption(&edit, "b");
    SetControlCaption(nullptr, "b");
    EXPECT_EQ(label.text(), "b");
    EXPECT_EQ(derived.text(), "a");
    EXPECT_EQ(check.text(), "b");
    EXPECT_EQ(edit.text(), "a");

    QString shown;
    uitest::OnNextModal([&](QWidget *w) {
        auto *dialog = qobject_cast<TVmMessageDialog *>(w);
        ASSERT_NE(dialog, nullptr);
        shown = dialog->Message()->text();
        // The title is the application's name, since ShowPlainMessage is given only the text.
        EXPECT_EQ(dialog->windowTitle(), QApplication::applicationName());
        dialog->accept();
    });
    ShowPlainMessage(QString::fromUtf8("Zażółć"));
    EXPECT_EQ(shown, QString::fromUtf8("Zażółć"));
}

TEST(FormOwner, GivesTheOwnerItWasMadeWith)
{
    auto owner = std::make_unique<QObject>();
    auto formOwner = CreateStdFormOwner(owner.get());
    EXPECT_EQ(formOwner->GetOwner(), owner.get());
    // The form owner does not keep the object alive. Once the object is destroyed GetOwner gives
    // null, not a dangling pointer.
    owner.reset();
    EXPECT_EQ(formOwner->GetOwner(), nullptr);
}

TEST(UrlLabel, BuildsAddressesAndOpensOnlyWebAndMail)
{
    QList<QUrl> opened;
    // The replacement only records the address and reports success, so no browser or mail program
    // starts and the result of OpenLink shows whether the address was accepted.
    TRUrllabel::SetUrlOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    TRUrllabel label;
    label.setText("www.arvex.pl");
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(label.font().underline());
    label.SetURL("www.arvex.pl/kontakt");
    // SetURL takes precedence over the label's text, and the http type puts its scheme in front.
    EXPECT_EQ(label.Address(), "http://www.arvex.pl/kontakt");
    label.show();
    QTest::mouseClick(&label, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), "http://www.arvex.pl/kontakt");

    // The type has to be Mail before the subject is set; on another type SetMailSubject opens a
    // message box and would wait for it to be closed.
    label.SetUrlType(TUrlType::Mail);
    label.SetURL("a");
    label.SetMailSubject("b");
    EXPECT_EQ(label.Address(), "mailto:a?Subject=b");
    label.SetURL("biuro@arvex.pl");
    label.SetMailSubject(QString::fromUtf8("Zgłoszenie & pytanie?cc=x"));
    // The subject is percent-encoded as UTF-8, so its own separators cannot start a new field: &
    // becomes %26, ? becomes %3F and = becomes %3D, which leaves "cc=x" as plain subject text.
    EXPECT_EQ(label.Address(), "mailto:biuro@arvex.pl?Subject=Zg%C5%82oszenie%20%26%20pytanie%3Fcc%3Dx");
    EXPECT_TRUE(label.OpenLink());

    // One row per address, with whether it may be opened. Empty or malformed addresses, the ftp
    // type, and custom prefixes other than web ones are refused; so is mail with extra fields or a
    // second recipient.
    struct Case {
        TUrlType type;
        const char *custom;
        const char *url;
        bool opens;
    } cases[] = {
        {TUrlType::Http, "", "example.com/a?b=c", true},
        {TUrlType::Http, "", "", false},
        {TUrlType::Http, "", "exa mple.com", false},
        {TUrlType::Ftp, "", "example.com", false},
        {TUrlType::Custom, "https://", "example.com", true},
        {TUrlType::Custom, "file://", "/etc/passwd", false},
        {TUrlType::Custom, "", "/usr/bin/xterm", false},
        {TUrlType::Custom, "javascript:", "alert(1)", false},
        {TUrlType::Mail, "", "a@b.pl?attach=/etc/passwd", false},
        {TUrlType::Mail, "", "a@b.pl,c@d.pl", false},
    };
    for (const Case &c : cases) {
        // A fresh label for each row keeps the type and prefix of one case from leaking into the
        // next.
        TRUrllabel l;
        l.SetUrlType(c.type);
        l.SetCustomUrlType(c.custom);
        l.SetURL(c.url);
        EXPECT_EQ(l.OpenLink(), c.opens) << c.custom << c.url;
    }
    // The opener refers to the local list "opened", so it must be removed before the list goes out
    // of scope.
    TRUrllabel::SetUrlOpener({});
}

TEST(UrlLabel, MailSubjectOnlyOnTheMailType)
{
    TRUrllabel label;
    QString said;
    uitest::OnNextModal([&](QWidget *w) {
        said = static_cast<TVmMessageDialog *>(w)->Message()->text();
        static_cast<TVmMessageDialog *>(w)->accept();
    });
    // A new label is not of the mail type, so the subject is refused with a message and stays
    // empty.
    label.SetMailSubject("x");
    EXPECT_EQ(said, "Must be only on MAIL type");
    EXPECT_EQ(label.MailSubject(), "");
}

TEST(UrlLabel, ColoursWhileTheMouseIsOver)
{
    TRUrllabel label;
    int entered = 0;
    label.OnMouseEnter = [&](QObject *) { ++entered; };
    QEvent enter(QEvent::Enter);
    // The event is made by hand and sent straight to the label, so the result does not depend on
    // where the real pointer is.
    QEnterEvent enterEvent(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&label, &enterEvent);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(entered, 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::blue));
    label.setText(QString::fromUtf8("Strona firmy Arvex"));
    // The label is in no layout, so it has to be fitted to its new text before the picture and the
    // clipping check.
    label.adjustSize();
    uitest::SaveArtifact(&label, "TRUrllabel");
    uitest::ExpectNoClippedTexts(&label);
}

TEST(PropertyCopy, CopiesMenuItemPropertiesButNotTheName)
{
    QAction source;
    source.setObjectName("mnuOpen");
    source.setText(QString::fromUtf8("&Otwórz"));
    source.setShortcut(QKeySequence("Ctrl+O"));
    source.setCheckable(true);
    source.setChecked(true);
    // The values set here differ from a new action's defaults, so finding them in the destination
    // proves they were copied.
    source.setIconVisibleInMenu(false);
    QAction dest;
    dest.setObjectName("mnuCopy");
    TKordelLibVcl::TRuntime::Assign(&source, &dest);
    EXPECT_EQ(dest.text(), QString::fromUtf8("&Otwórz"));
    EXPECT_EQ(dest.shortcut(), QKeySequence("Ctrl+O"));
    // An action reports checked only when it is checkable as well, so this covers both properties.
    EXPECT_TRUE(dest.isChecked());
    EXPECT_FALSE(dest.isIconVisibleInMenu());
    EXPECT_EQ(dest.objectName(), "mnuCopy");

    // Only properties both have: an action's text does not land on a check box's "text"
    // unless the destination has it; a label has no "checked".
    QLabel label;
    // The label lacks most of the action's properties; those are passed over and the shared "text"
    // is still copied.
    TKordelLibVcl::TRuntime::Assign(&source, &label);
    EXPECT_EQ(label.text(), QString::fromUtf8("&Otwórz"));
}

TEST(FileDialogs, FilterIndexAndChosenFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("punkty.csv");
    QFile(path).open(QIODevice::WriteOnly);
    TOpenDialogEx dlg;
    dlg.SetShowPlacesBar(true);
    EXPECT_TRUE(dlg.ShowPlacesBar());
    // The filter string alternates description and pattern, parted by bars; the dialog's name
    // filters are the descriptions alone.
    dlg.SetFilter("Pliki tekstowe CSV (*.csv)|*.csv|Wszystkie pliki (*.*)|*.*");
    EXPECT_EQ(dlg.nameFilters(), (QStringList{"Pliki tekstowe CSV (*.csv)", "Wszystkie pliki (*.*)"}));
    // The index counts from 1, so 2 is the last of the two filters.
    dlg.SetFilterIndex(2);
    EXPECT_EQ(dlg.FilterIndex(), 2);
    dlg.setDirectory(dir.path());
    dlg.selectFile(path);
    uitest::OnNextModal([](QWidget *w) { static_cast<QDialog *>(w)->accept(); });
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.FileName(), path);
    uitest::OnNextModal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    // Execute gives false on a cancelled dialog, even with a file still selected.
    EXPECT_FALSE(dlg.Execute());
}

// Typing "/folder/name.dxf" into the name box selects the folder in the list on the way; when the
// list keeps it selected beside the file, Enter opens the file instead of going into the folder.
TEST(FileDialogs, FileSelectedBesideAFolderIsTaken)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("rysunki"));
    const QString folder = dir.filePath("rysunki");
    const QString path = QDir(folder).filePath("linie.dxf");
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    // Both orders are tried, because the result must not depend on which row was selected first.
    for (const bool fileFirst : {true, false}) {
        TOpenDialogEx dlg;
        dlg.setDirectory(dir.path());
        // The list is found by the object name it has in Qt's own file dialog; a native dialog
        // would have no such child.
        auto *list = dlg.findChild<QListView *>("listView");
        ASSERT_NE(list, nullptr);
        auto *model = qobject_cast<QFileSystemModel *>(list->model());
        ASSERT_NE(model, nullptr);
        const QModelIndex rows[] = {model->index(fileFirst ? path : folder), model->index(fileFirst ? folder : path)};
        for (const QModelIndex &row : rows) {
            ASSERT_TRUE(row.isValid());
            // Select without Clear adds the row to the selection, so the file and the folder stay
            // selected together.
            list->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        ASSERT_EQ(dlg.selectedFiles().size(), 2);
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted) << "fileFirst " << fileFirst;
        EXPECT_EQ(dlg.selectedFiles(), QStringList{path});
    }
    // A folder chosen alone is still entered, not taken.
    TOpenDialogEx dlg;
    dlg.setDirectory(dir.path());
    dlg.selectFile(folder);
    dlg.accept();
    // Accepting a folder moves the dialog into it and leaves it open, so the result keeps its
    // initial value, Rejected.
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // Both paths are made canonical first, because the temporary directory may be reached through
    // a symbolic link.
    EXPECT_EQ(QFileInfo(dlg.directory().absolutePath()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
}
