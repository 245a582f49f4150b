// The translation engine: message lookup with Polish defaults, the escapes of message texts,
// and the rules by which [Translations] keys reach objects and their properties.
#include "Lang.h"

#include "IniFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <memory>

// A component with the kinds of properties that forms have: texts, a number, a list.
class TTestComponent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER FText)
    Q_PROPERTY(QString toolTip MEMBER FToolTip)
    Q_PROPERTY(int value MEMBER FValue)
    Q_PROPERTY(QStringList items MEMBER FItems)

public:
    TTestComponent(const QString &aName, QObject *aParent) : QObject(aParent) { setObjectName(aName); }
    // Translation keys use the names Caption, Hint, Value and Items, and the tests expect them to
    // arrive in text, toolTip, value and items. The fields are public so that results can be read
    // directly.
    QString FText, FToolTip;
    int FValue = 5;
    QStringList FItems{QStringLiteral("x"), QStringLiteral("y")};
};

namespace {

// Both files must carry the same messages, one in UTF-8 and one in Windows-1250, since the loops
// hold them to the same expectations.
const QStringList LanguageFiles = {QStringLiteral("Polski.lng"), QStringLiteral("Polski1250.lng")};

QString LangPath(const QString &aName)
{
    return testsupport::DataPath(QStringLiteral("common/lang/") + aName);
}

// frmX with the components the test language file names.
struct TTestForm {
    // Form is the owner: the pointers below are its children, directly or through Group, and are
    // deleted with it.
    std::unique_ptr<TTestComponent> Form;
    TTestComponent *Button1, *Label1, *LabelSemi, *Combo, *Combo2, *Button2, *Spin, *Spin2, *Inner, *Unnamed;

    // With aParent given, the form belongs to that parent as well as to the unique_ptr. This works
    // while the form is destroyed first, because a QObject then removes itself from its parent.
    explicit TTestForm(QObject *aParent = nullptr)
        : Form(std::make_unique<TTestComponent>(QStringLiteral("frmX"), aParent))
    {
        auto *f = Form.get();
        Button1 = new TTestComponent(QStringLiteral("Button1"), f);
        Label1 = new TTestComponent(QStringLiteral("Label1"), f);
        LabelSemi = new TTestComponent(QStringLiteral("LabelSemi"), f);
        Combo = new TTestComponent(QStringLiteral("Combo"), f);
        Combo2 = new TTestComponent(QStringLiteral("Combo2"), f);
        Button2 = new TTestComponent(QStringLiteral("Button2"), f);
        Spin = new TTestComponent(QStringLiteral("Spin"), f);
        Spin2 = new TTestComponent(QStringLiteral("Spin2"), f);
        auto *group = new TTestComponent(QStringLiteral("Group"), f);
        Inner = new TTestComponent(QStringLiteral("Inner"), group);
        Unnamed = new TTestComponent(QString(), f);
        // "Stary" marks a text that no key has changed, so the tests look for it where a key must
        // be skipped.
        for (TTestComponent *c : {f, Button1, Label1, LabelSemi, Combo, Combo2, Button2, Spin, Spin2, Inner, Unnamed})
            c->FText = QStringLiteral("Stary");
    }
};

} // namespace

// A given default wins. With an empty one the key comes back without its leading "msg", which is
// matched by case: msgX gives X, MsgX stays, and msg alone gives an empty text. The escapes #13
// and #10 are decoded in defaults too.
TEST(TranslateUserMsg, WithoutLanguageFileGivesDefaultOrKeyLessMsg)
{
    // TranslateUserMsg reads from this shared language object, so the test first makes sure that
    // no file is set on it.
    GlobalLanguage()->SetLanguageFile(QString());
    struct Case {
        const char *key, *def, *expected;
    } cases[] = {
        {"msgX", "Tekst", "Tekst"}, {"msgX", "", "X"},       {"Abc", "", "Abc"},
        {"MsgX", "", "MsgX"},       {"msg", "", ""},      {"msgLines", "Linia 1#13#10Linia 2", "Linia 1\r\nLinia 2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TranslateUserMsg(QString::fromUtf8(c.key), QString::fromUtf8(c.def)), QString::fromUtf8(c.expected))
            << c.key;
    EXPECT_EQ(TranslateUserMsg(QStringLiteral("msgBrak"), QStringLiteral("Nie znaleziono pliku %s")),
              QStringLiteral("Nie znaleziono pliku %s"));
}

TEST(TranslateUserMsg, ReadsPolishTextsFromUtf8AndWindows1250Files)
{
    // Keys are found without regard to case, and the section argument picks between texts of the
    // same key. An empty entry counts as missing: msgEmpty gives the default or, without one, the
    // shortened key Empty.
    for (const QString &name : LanguageFiles) {
        SCOPED_TRACE(name.toStdString());
        GlobalLanguage()->SetLanguageFile(LangPath(name));
        struct Case {
            const char *key, *def, *section, *expected;
        } cases[] = {
            {"msgHello", "Cześć", "", "Dzień dobry"},
            {"MSGHELLO", "Cześć", "", "Dzień dobry"},
            {"msgHello", "Cześć", "Other", "Inna sekcja"},
            {"msgPolish", "", "", "Zażółć gęślą jaźń"},
            {"msgLines", "", "", "Linia 1\r\nLinia 2"},
            {"msgCr", "", "", "A\r\nB"},
            {"msgLf", "", "", "A\nB"},
            {"msgEmpty", "Domyślny tekst", "", "Domyślny tekst"},
            {"msgEmpty", "", "", "Empty"},
            {"msgMissing", "Brak tłumaczenia", "", "Brak tłumaczenia"},
            {"msgMissing", "", "", "Missing"},
        };
        for (const Case &c : cases)
            EXPECT_EQ(TranslateUserMsg(QString::fromUtf8(c.key), QString::fromUtf8(c.def), QString::fromUtf8(c.section)),
                      QString::fromUtf8(c.expected))
                << c.key << " / " << c.section;
    }
    // The shared object must be left without a file, or later tests would find messages where they
    // expect defaults.
    GlobalLanguage()->SetLanguageFile(QString());
}

// Unlike TranslateUserMsg, this lookup returns the whole key, msg included, and leaves #13#10
// undecoded.
TEST(LanguageMessages, TranslateUserMessageGivesTheKeyForMissingOrEmptyAndNoEscapes)
{
    TLanguage lang;
    lang.SetLanguageFile(LangPath(QStringLiteral("Polski.lng")));
    EXPECT_EQ(lang.TranslateUserMessage(QStringLiteral("msgHello")), QStringLiteral("Dzień dobry"));
    EXPECT_EQ(lang.TranslateUserMessage(QStringLiteral("msgEmpty")), QStringLiteral("msgEmpty"));
    EXPECT_EQ(lang.TranslateUserMessage(QStringLiteral("msgMissing")), QStringLiteral("msgMissing"));
    EXPECT_EQ(lang.TranslateUserMessage(QStringLiteral("msgLines")), QStringLiteral("Linia 1#13#10Linia 2"));
}

TEST(LanguageMessages, MissingKeysAreAddedOnlyWhenAskedAndInTheFilesCodePage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Polski1250.lng"));
    ASSERT_TRUE(QFile::copy(LangPath(QStringLiteral("Polski1250.lng")), path));
    // QFile::copy takes over the permissions of the source, so a read-only data file would give a
    // copy that can't be written.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const auto readFile = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray original = readFile();

    TLanguage lang;
    lang.SetLanguageFile(path);
    EXPECT_EQ(lang.TranslateUserMessage2(QStringLiteral("msgNew"), QStringLiteral("Nowy"), QString()), QStringLiteral("Nowy"));
    EXPECT_EQ(readFile(), original);

    lang.SetCreateEmptyMessagesKeys(true);
    // The line break has to be escaped on writing because an INI value takes one line; the caller
    // still gets the default with its real line break.
    EXPECT_EQ(lang.TranslateUserMessage2(QStringLiteral("msgNew"), QStringLiteral("Źle\r\nposzło"), QString()),
              QStringLiteral("Źle\r\nposzło"));
    EXPECT_EQ(lang.TranslateUserMessage(QStringLiteral("msgNewEmpty")), QStringLiteral("msgNewEmpty"));
    const QByteArray changed = readFile();
    QStringDecoder cp1250("windows-1250");
    const QString text = cp1250.decode(changed);
    EXPECT_FALSE(cp1250.hasError());
    // New keys go to the end of their section, ahead of [Other], in the order they were asked for.
    // The one requested without a default gets an empty value.
    EXPECT_TRUE(text.contains(QStringLiteral("msgNew=Źle#13#10poszło\r\nmsgNewEmpty=\r\n[Other]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Zażółć gęślą jaźń")));
    // The key written now reads back as the text it was written from.
    EXPECT_EQ(lang.TranslateUserMessage2(QStringLiteral("msgNew"), QStringLiteral("inny"), QString()),
              QStringLiteral("Źle\r\nposzło"));

    // A missing language file is never created.
    lang.SetLanguageFile(dir.filePath(QStringLiteral("Brak.lng")));
    // Creating keys is still switched on here, so the default comes back without the file being
    // made for it.
    EXPECT_EQ(lang.TranslateUserMessage2(QStringLiteral("msgNew"), QStringLiteral("Nowy"), QString()), QStringLiteral("Nowy"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Brak.lng"))));
}

TEST(LanguageTranslate, AppliesKeysOfTheSectionToComponentsAndProperties)
{
    for (const QString &name : LanguageFiles) {
        SCOPED_TRACE(name.toStdString());
        TLanguage lang;
        lang.SetLanguageFile(LangPath(name));
        TTestForm f;
        // The section is the form name that begins a key such as frmX.Spin.Value. What follows is
        // the path to the component and then the property.
        lang.Translate(f.Form.get(), QStringLiteral("frmX"));
        EXPECT_EQ(f.Form->FText, QStringLiteral("Okno główne"));            // Caption of the form itself
        EXPECT_EQ(f.Button1->FText, QStringLiteral("Zamknij"));             // BUTTON1: names ignore case
        EXPECT_TRUE(f.Button1->FToolTip.isEmpty());                         // frmx.…: prefix is case-sensitive
        EXPECT_EQ(f.Label1->FText, QStringLiteral("Wiersz 1\nWiersz 2"));   // #13 breaks the line
        EXPECT_EQ(f.Label1->FToolTip, QStringLiteral("Podpowiedź"));        // Hint
        EXPECT_EQ(f.LabelSemi->FText, QStringLiteral("a;b;c"));             // texts are not split
        EXPECT_EQ(f.Combo->FItems, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        EXPECT_EQ(f.Combo2->FItems, (QStringList{QStringLiteral("x"), QStringLiteral("y")})); // one item: kept
        EXPECT_EQ(f.Button2->FText, QStringLiteral("Stary"));               // empty value: kept
        EXPECT_EQ(f.Spin->FValue, 12);
        EXPECT_EQ(f.Spin2->FValue, 5);                                      // not a number: skipped
        EXPECT_EQ(f.Inner->FText, QStringLiteral("Wewnątrz grupy"));        // deeper path
        EXPECT_EQ(f.Unnamed->FText, QStringLiteral("Stary"));               // frmXY.Caption is not frmX's
    }
}

TEST(LanguageTranslate, WithoutOwnerStartsAtTheApplicationsObjects)
{
    TLanguage lang;
    lang.SetLanguageFile(LangPath(QStringLiteral("Polski.lng")));
    // Without an owner the search starts at the application object, so the form is made its child
    // in order to be found.
    TTestForm f(QCoreApplication::instance());
    lang.Translate(nullptr, QString());
    EXPECT_EQ(f.Form->FText, QStringLiteral("Okno główne"));
    EXPECT_EQ(f.Button1->FText, QStringLiteral("Zamknij"));
    // Without a section every form's keys apply, the other form's hint too.
    EXPECT_EQ(f.Label1->FToolTip, QStringLiteral("Podpowiedź"));
    // The test with section frmX expects this hint to be left out because of its prefix. With an
    // empty section the prefix no longer excludes it.
    EXPECT_EQ(f.Button1->FToolTip, QStringLiteral("klucz innego formularza"));
    EXPECT_EQ(f.Unnamed->FText, QStringLiteral("Stary"));
}

TEST(LanguageTranslate, EventsSeeEveryKeyAndMayChangeOrTakeOverIt)
{
    TLanguage lang;
    lang.SetLanguageFile(LangPath(QStringLiteral("Polski.lng")));
    TTestForm f;
    QStringList trace;
    lang.SetOnBeforeTranslation([&](QObject *) { trace << QStringLiteral("before"); });
    lang.SetOnAfterTranslation([&](QObject *) { trace << QStringLiteral("after"); });
    // The key arrives without the form name, and #13 in the value is already decoded to \r; the \n
    // seen in an assigned text comes later. Setting aHandled stops the assignment, which is why
    // Label1 keeps "Stary".
    lang.SetOnManualTranslate([&](QObject *, const QString &aKey, const QString &aValue, bool &aHandled) {
        if (aKey == QStringLiteral("Label1.Caption")) {
            trace << QStringLiteral("manual:") + aValue;
            aHandled = true;
        }
    });
    // The property carries its name from the file, Caption, and not the Qt name text. aNew is a
    // reference, and what is left in it gets assigned, so Zamknij becomes Zamknij!.
    lang.SetOnTranslate([&](QObject *, QObject *aComponent, const QString &aProperty, const QString &aOld, QString &aNew) {
        if (aComponent == f.Button1 && aProperty == QStringLiteral("Caption")) {
            trace << QStringLiteral("translate:") + aOld;
            aNew += QStringLiteral("!");
        }
    });
    lang.Translate(f.Form.get(), QStringLiteral("frmX"));
    EXPECT_EQ(trace, (QStringList{QStringLiteral("before"), QStringLiteral("translate:Stary"),
                                  QStringLiteral("manual:Wiersz 1\rWiersz 2"), QStringLiteral("after")}));
    EXPECT_EQ(f.Button1->FText, QStringLiteral("Zamknij!"));
    EXPECT_EQ(f.Label1->FText, QStringLiteral("Stary"));
}

TEST(LanguageTranslate, UsePropertiesAppliesOnlyTheGivenKeys)
{
    TLanguage lang;
    lang.SetLanguageFile(LangPath(QStringLiteral("Polski.lng")));
    lang.SetUseProperties(true);
    // The list limits the run to these keys, so Button1's key in the file is not applied. The
    // blank entry and the key of an absent component are passed over without an error and stay in
    // the list.
    lang.SetProperties({QStringLiteral("  "), QStringLiteral("frmX.Spin.Value"), QStringLiteral("frmX.Absent.Value")});
    TTestForm f;
    lang.Translate(f.Form.get(), QStringLiteral("frmX"));
    EXPECT_EQ(f.Spin->FValue, 12);
    EXPECT_EQ(f.Button1->FText, QStringLiteral("Stary"));
    EXPECT_EQ(lang.Properties().size(), 3);
}

TEST(LanguageTranslate, MissingFileChangesNothing)
{
    TLanguage lang;
    lang.SetLanguageFile(LangPath(QStringLiteral("Brak.lng")));
    TTestForm f;
    lang.Translate(f.Form.get(), QStringLiteral("frmX"));
    EXPECT_EQ(f.Form->FText, QStringLiteral("Stary"));
    EXPECT_TRUE(lang.Properties().isEmpty());
}

TEST(LanguageTranslate, SeparatorSplitsListsAndBlankSeparatorBecomesComma)
{
    TLanguage lang;
    lang.SetSeparator(QStringLiteral("  "));
    EXPECT_EQ(lang.Separator(), QStringLiteral(","));
    lang.SetSeparator(QStringLiteral(" | "));
    EXPECT_EQ(lang.Separator(), QStringLiteral(" | ")); // kept untrimmed

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.lng"));
    // The temporary TIniFile is destroyed at the end of this statement, before lang is given the
    // path.
    TIniFile(path).WriteString(QStringLiteral("Translations"), QStringLiteral("frmX.Combo.Items"),
                               QStringLiteral("jeden | dwa;trzy |  | cztery"));
    lang.SetLanguageFile(path);
    TTestForm f;
    lang.Translate(f.Form.get(), QStringLiteral("frmX"));
    // Splitting at the full " | " leaves the semicolon inside its item. Two separators in a row
    // give an empty item, which is kept, so the list has four entries.
    EXPECT_EQ(f.Combo->FItems, (QStringList{QStringLiteral("jeden"), QStringLiteral("dwa;trzy"), QString(),
                                            QStringLiteral("cztery")}));
}

#include "LangTest.moc"
