/*
 * Checks that the state of form controls survives a trip through an ini file: written, compared
 * byte for byte with an expected text, read back into a second form and compared again. A shared
 * fixture builds a form with named controls, tags them with stored class names and can fill them
 * with known values. The first test runs the full round trip and then alters controls one at a
 * time. The other two start from an empty file and from a file with bad values, and cover missing
 * keys, rejected values and the exceptions thrown on writing.
 */
#include "ControlState.h"

#include "StringGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Reads in binary mode, so line ends are compared exactly as they stand on disk. A file that can't
// be opened gives an empty array, which shows up as a mismatch with the expected text.
QByteArray ControlStateFileBytes(const QString &aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A form with one control of each stored class, two that are not stored, and values that a
// restore must bring back.
struct TControlStateForm {
    // Must stay the first member: the initialisers below run in declaration order and pass
    // Form.get() as the parent. The widget owns the controls through Qt's parent link, so the raw
    // pointers are not deleted here and dangle once the form is gone. As with any QWidget, a
    // QApplication has to exist first.
    std::unique_ptr<QWidget> Form = std::make_unique<QWidget>();
    QLineEdit *Edit1 = new QLineEdit(Form.get());
    QLineEdit *ValEdit1 = new QLineEdit(Form.get());
    QCheckBox *CheckBox1 = new QCheckBox(Form.get());
    QRadioButton *RadioButton1 = new QRadioButton(Form.get());
    QAction *MenuItem1 = new QAction(Form.get());
    QComboBox *ComboBox1 = new QComboBox(Form.get());
    QSpinBox *SpinEdit1 = new QSpinBox(Form.get());
    QPlainTextEdit *Memo1 = new QPlainTextEdit(Form.get());
    TStringGrid *Grid1 = new TStringGrid(Form.get());
    QLineEdit *Unmarked = new QLineEdit(Form.get());
    QLineEdit *Derived = new QLineEdit(Form.get());

    TControlStateForm()
    {
        // The object name becomes the key or section name in the file, as in Edit1=... or [Memo1].
        // A null class leaves the control without a stored class, which is how Unmarked stays out
        // of the file.
        const auto mark = [](QObject *aControl, const char *aName, const char *aClass) {
            aControl->setObjectName(QString::fromLatin1(aName));
            if (aClass)
                SetStoredControlClass(aControl, QString::fromLatin1(aClass));
        };
        mark(Edit1, "Edit1", "TEdit");
        mark(ValEdit1, "ValEdit1", "TValEdit");
        mark(CheckBox1, "CheckBox1", "TCheckBox");
        mark(RadioButton1, "RadioButton1", "TRadioButton");
        mark(MenuItem1, "MenuItem1", "TMenuItem");
        mark(ComboBox1, "ComboBox1", "TComboBox");
        mark(SpinEdit1, "SpinEdit1", "TSpinEdit");
        mark(Memo1, "Memo1", "TMemo");
        mark(Grid1, "Grid1", "TStringGrid");
        mark(Unmarked, "Unmarked", nullptr);
        mark(Derived, "Derived", "TMyEdit"); // a class of its own: not one the files know
        // A QAction that is not checkable reports isChecked() as false, so MenuItem1=1 could be
        // neither written nor restored.
        MenuItem1->setCheckable(true);
        // Three items make index 2 selectable. Adding the first one also moves the current index
        // from -1 to 0, so a fresh form starts at 0.
        ComboBox1->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // The default range of a QSpinBox is 0 to 99 and would clamp the -7 from Fill() to 0. The
        // upper bound of 100 is also what the broken-value test expects back.
        SpinEdit1->setRange(-100, 100);
        Grid1->SetColCount(3);
        Grid1->SetRowCount(2);
    }
    // The order matters: the sections in ControlStateGolden follow it, and the two controls at the
    // end are expected to leave no trace in the file.
    QList<QObject *> Controls() const
    {
        return {Edit1, ValEdit1, CheckBox1, RadioButton1, MenuItem1, ComboBox1, SpinEdit1, Memo1, Grid1, Unmarked, Derived};
    }
    // The values are picked for their edge cases: non-ASCII letters, a decimal comma, a negative
    // number, a memo with outer spaces and a blank line, and a cell with quotes. Cells take the
    // column first, then the row, so "Opis" at (1, 0) is the second header cell.
    void Fill()
    {
        Edit1->setText(QStringLiteral("Łódź 1"));
        ValEdit1->setText(QStringLiteral("12,5"));
        CheckBox1->setChecked(true);
        RadioButton1->setChecked(false);
        MenuItem1->setChecked(true);
        ComboBox1->setCurrentIndex(2);
        SpinEdit1->setValue(-7);
        Memo1->setPlainText(QStringLiteral("  wcięcie\n\nkoniec "));
        Grid1->SetCells(0, 0, QStringLiteral("Nr"));
        Grid1->SetCells(1, 0, QStringLiteral("Opis"));
        Grid1->SetCells(1, 1, QStringLiteral("słup \"7\""));
        Unmarked->setText(QStringLiteral("u"));
        Derived->setText(QStringLiteral("d"));
    }
};

// ValEdit1 is marked TValEdit yet shares the [TEdit] section. The memo and the grid get sections
// under their own names, memo lines being numbered from 0 and quoted so that outer spaces survive.
// Grid keys are column_row and empty cells are left out: of the 3 x 2 cells only three appear. A
// double quote in a cell is written as %%%034, so "7" in quotes turns into %%%0347%%%034, where
// the middle 7 is the text itself.
const char *const ControlStateGolden = "[TEdit]\n"
                                       "Edit1=Łódź 1\n"
                                       "ValEdit1=12,5\n"
                                       "\n"
                                       "[TCheckBox]\n"
                                       "CheckBox1=1\n"
                                       "\n"
                                       "[TRadioButton]\n"
                                       "RadioButton1=0\n"
                                       "\n"
                                       "[TMenuItem]\n"
                                       "MenuItem1=1\n"
                                       "\n"
                                       "[TComboBox]\n"
                                       "ComboBox1=2\n"
                                       "\n"
                                       "[TSpinEdit]\n"
                                       "SpinEdit1=-7\n"
                                       "[Memo1]\n"
                                       "0=\"  wcięcie\"\n"
                                       "1=\"\"\n"
                                       "2=\"koniec \"\n"
                                       "[Grid1]\n"
                                       "RowCount=2\n"
                                       "ColCount=3\n"
                                       "0_0=Nr\n"
                                       "1_0=Opis\n"
                                       "1_1=słup %%%0347%%%034\n";

// The plain sections as Python's configparser reads them (keys keep their case).
QJsonObject ConfigParserSections(const QString &aPath)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Without python3 the result is an empty object, and the caller then skips this cross-check
    // instead of failing.
    if (python.isEmpty())
        return {};
    QProcess process;
    // A section missing from the file raises KeyError in the script, which ends it with a non-zero
    // exit code. json.dumps escapes non-ASCII letters by default, so the Polish text passes
    // through whatever encoding stdout has.
    process.start(python, {QStringLiteral("-c"), QStringLiteral(R"(
import configparser, json, sys
p = configparser.ConfigParser(interpolation=None, strict=False)
p.optionxform = str
p.read(sys.argv[1], encoding='utf-8')
print(json.dumps({s: dict(p[s]) for s in ['TEdit','TCheckBox','TRadioButton','TMenuItem','TComboBox','TSpinEdit']}))
)"),
                           aPath});
    // waitForFinished also returns false when the process didn't start or ran past 60 seconds. The
    // failure is recorded here, so the empty object returned next doesn't hide it.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << process.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

} // namespace

TEST(ControlState, FormIsStoredUnderTheClassSectionsAndRestored)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("form.ini"));
    // Declared after dir, so it is destroyed before the temporary directory is removed.
    TIniFile ini(path);
    TControlStateForm form;
    form.Fill();
    WriteControlsState(ini, form.Controls());
    EXPECT_EQ(QString::fromUtf8(ControlStateFileBytes(path)), QString::fromUtf8(ControlStateGolden));
    EXPECT_TRUE(ControlsStateMatches(ini, form.Controls()));

    const QJsonObject sections = ConfigParserSections(path);
    if (!sections.isEmpty()) {
        EXPECT_EQ(sections[QStringLiteral("TEdit")].toObject()[QStringLiteral("Edit1")].toString(), QStringLiteral("Łódź 1"));
        EXPECT_EQ(sections[QStringLiteral("TEdit")].toObject()[QStringLiteral("ValEdit1")].toString(), QStringLiteral("12,5"));
        EXPECT_EQ(sections[QStringLiteral("TCheckBox")].toObject()[QStringLiteral("CheckBox1")].toString(), "1");
        EXPECT_EQ(sections[QStringLiteral("TRadioButton")].toObject()[QStringLiteral("RadioButton1")].toString(), "0");
        EXPECT_EQ(sections[QStringLiteral("TMenuItem")].toObject()[QStringLiteral("MenuItem1")].toString(), "1");
        EXPECT_EQ(sections[QStringLiteral("TComboBox")].toObject()[QStringLiteral("ComboBox1")].toString(), "2");
        EXPECT_EQ(sections[QStringLiteral("TSpinEdit")].toObject()[QStringLiteral("SpinEdit1")].toString(), "-7");
    }

    // The second form starts out different from the file on purpose: seven rows and a stale cell
    // in row 5 prove that the restore shrinks the grid to RowCount=2, and "own" proves that the
    // controls without a stored class are left alone.
    TControlStateForm back;
    back.Grid1->SetRowCount(7);
    back.Grid1->SetCells(2, 5, QStringLiteral("stale"));
    back.Unmarked->setText(QStringLiteral("own"));
    back.Derived->setText(QStringLiteral("own"));
    EXPECT_FALSE(ControlsStateMatches(ini, back.Controls()));
    ReadControlsState(ini, back.Controls());
    EXPECT_EQ(back.Edit1->text(), QStringLiteral("Łódź 1"));
    EXPECT_EQ(back.ValEdit1->text(), QStringLiteral("12,5"));
    EXPECT_TRUE(back.CheckBox1->isChecked());
    EXPECT_FALSE(back.RadioButton1->isChecked());
    EXPECT_TRUE(back.MenuItem1->isChecked());
    EXPECT_EQ(back.ComboBox1->currentIndex(), 2);
    EXPECT_EQ(back.SpinEdit1->value(), -7);
    EXPECT_EQ(back.Memo1->toPlainText(), QStringLiteral("  wcięcie\n\nkoniec "));
    EXPECT_EQ(back.Grid1->RowCount(), 2);
    EXPECT_EQ(back.Grid1->ColCount(), 3);
    EXPECT_EQ(back.Grid1->Cells(1, 1), QStringLiteral("słup \"7\""));
    EXPECT_EQ(back.Grid1->Cells(2, 1), QString());
    EXPECT_EQ(back.Unmarked->text(), QStringLiteral("own"));
    EXPECT_EQ(back.Derived->text(), QStringLiteral("own"));
    // Matches even though Unmarked and Derived hold "own" where the written form held "u" and "d":
    // controls that are not stored don't count in the comparison.
    EXPECT_TRUE(ControlsStateMatches(ini, back.Controls()));

    // Each change is seen, one control at a time.
    const std::vector<std::pair<const char *, std::function<void(TControlStateForm &)>>> changes = {
        {"edit", [](TControlStateForm &f) { f.Edit1->setText(QStringLiteral("Łódź 2")); }},
        {"check", [](TControlStateForm &f) { f.CheckBox1->setChecked(false); }},
        {"menu", [](TControlStateForm &f) { f.MenuItem1->setChecked(false); }},
        {"combo", [](TControlStateForm &f) { f.ComboBox1->setCurrentIndex(0); }},
        {"spin", [](TControlStateForm &f) { f.SpinEdit1->setValue(8); }},
        {"memo", [](TControlStateForm &f) { f.Memo1->setPlainText(QStringLiteral("  wcięcie\n\nkoniec")); }},
        {"grid", [](TControlStateForm &f) { f.Grid1->SetCells(1, 1, QString()); }},
    };
    // A fresh form is restored and asserted equal before the change, so a mismatch afterwards can
    // come only from that one control. The memo case is the finest: it drops just the trailing
    // space.
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        TControlStateForm changed;
        ReadControlsState(ini, changed.Controls());
        ASSERT_TRUE(ControlsStateMatches(ini, changed.Controls()));
        change(changed);
        EXPECT_FALSE(ControlsStateMatches(ini, changed.Controls()));
    }
}

TEST(ControlState, MissingKeysKeepTheControlsAndCompareByTheirDefaults)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.ini"));
    // The temporary QFile creates a file of zero length and closes it at the end of the statement,
    // before the ini object is made.
    QFile(path).open(QIODevice::WriteOnly);
    TIniFile ini(path);

    // Reading an empty file changes nothing.
    TControlStateForm form;
    form.Fill();
    ReadControlsState(ini, form.Controls());
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("Łódź 1"));
    EXPECT_TRUE(form.CheckBox1->isChecked());
    EXPECT_EQ(form.ComboBox1->currentIndex(), 2);
    EXPECT_EQ(form.SpinEdit1->value(), -7);
    EXPECT_EQ(form.Memo1->toPlainText(), QString()); // a memo's lines are cleared, then read
    EXPECT_EQ(form.Grid1->Cells(1, 1), QStringLiteral("słup \"7\"")); // no RowCount: the grid stays

    // Control prepares the fresh form and returns the one control to compare; Equal is the answer
    // expected against the empty file.
    struct Case {
        const char *Name;
        std::function<QObject *(TControlStateForm &)> Control;
        bool Equal;
    };
    // A missing key compares as an empty text, an unchecked state or 0, so a spin edit at 0
    // matches and one at 5 doesn't. A combo box matches at whatever index it has, here 1. A grid
    // without its section counts as different even when its cells are empty.
    const Case cases[] = {
        {"combo at any index", [](TControlStateForm &f) { f.ComboBox1->setCurrentIndex(1); return f.ComboBox1; }, true},
        {"empty edit", [](TControlStateForm &f) { return f.Edit1; }, true},
        {"edit with text", [](TControlStateForm &f) { f.Edit1->setText(QStringLiteral("x")); return f.Edit1; }, false},
        {"unchecked box", [](TControlStateForm &f) { return f.CheckBox1; }, true},
        {"checked box", [](TControlStateForm &f) { f.CheckBox1->setChecked(true); return f.CheckBox1; }, false},
        {"checked radio", [](TControlStateForm &f) { f.RadioButton1->setChecked(true); return f.RadioButton1; }, false},
        {"checked menu", [](TControlStateForm &f) { f.MenuItem1->setChecked(true); return f.MenuItem1; }, false},
        {"spin at 0", [](TControlStateForm &f) { return f.SpinEdit1; }, true},
        {"spin at 5", [](TControlStateForm &f) { f.SpinEdit1->setValue(5); return f.SpinEdit1; }, false},
        {"empty memo", [](TControlStateForm &f) { return f.Memo1; }, true},
        {"memo with a line", [](TControlStateForm &f) { f.Memo1->setPlainText(QStringLiteral("a")); return f.Memo1; }, false},
        {"grid", [](TControlStateForm &f) { return f.Grid1; }, false},
        {"unmarked", [](TControlStateForm &f) { f.Unmarked->setText(QStringLiteral("x")); return f.Unmarked; }, true},
        {"class of its own", [](TControlStateForm &f) { f.Derived->setText(QStringLiteral("x")); return f.Derived; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TControlStateForm fresh;
        QObject *control = c.Control(fresh);
        EXPECT_EQ(ControlsStateMatches(ini, {control}), c.Equal);
    }
}

TEST(ControlState, BrokenValuesAreSkippedAndWriteFailuresReported)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.ini"));
    {
        // The inner block closes the file, and so flushes it, before TIniFile works on the same
        // path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[TComboBox]\nComboBox1=x\n[TSpinEdit]\nSpinEdit1=9999\n[TCheckBox]\nCheckBox1=abc\n"
                   "[Grid1]\nRowCount=zz\nColCount=1\n");
    }
    TIniFile ini(path);
    TControlStateForm form;
    form.Fill();
    // The form was filled first, so a value that is skipped shows as the filled one: index 2 in
    // spite of "x", and a checked box in spite of "abc". 9999 is a proper number, so it does reach
    // the spin edit.
    ReadControlsState(ini, form.Controls());
    EXPECT_EQ(form.ComboBox1->currentIndex(), 2);
    EXPECT_EQ(form.SpinEdit1->value(), 100); // the spin edit keeps to its range
    EXPECT_TRUE(form.CheckBox1->isChecked());
    EXPECT_EQ(form.Grid1->RowCount(), 2);

    // The grid's block needs the file; the keys written before it create it.
    TIniFile missing(dir.filePath(QStringLiteral("new.ini")));
    // This has to run before the next line, while new.ini doesn't exist yet. There Edit1 comes
    // first in the list and its key creates the file, so the grid after it can be written.
    EXPECT_THROW(WriteControlState(missing, form.Grid1), EIniFileException);
    EXPECT_NO_THROW(WriteControlsState(missing, {form.Edit1, form.Grid1}));
    // A control marked as a grid that is none is a mistake of the form.
    QLineEdit notAGrid;
    notAGrid.setObjectName(QStringLiteral("NotAGrid"));
    SetStoredControlClass(&notAGrid, QStringLiteral("TCGrid"));
    // new.ini exists by now, so a missing file is not what makes this throw. Reading the same
    // control is tolerated, so only writing reports the wrong type.
    EXPECT_THROW(WriteControlState(missing, &notAGrid), Exception);
    EXPECT_NO_THROW(ReadControlState(missing, &notAGrid));
}
