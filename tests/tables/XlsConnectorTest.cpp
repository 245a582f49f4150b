// The spreadsheet connector over a scripted office and a scripted Excel registered with the
// automation runtime: the paths a real office cannot be made to take (a store that fails, no
// spreadsheet, Excel), the file-name conversion and the connection's errors.
#include "AutomationRuntime.h"
#include "OOoTools.h"
#include "UnoBridge.h"
#include "XlsConnector.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// The members of an office the connector uses, with cells kept in a table.
struct TXlsScriptedCalc {
    QHash<QPair<int, int>, QVariant> Values; // (column, row) 0-based -> number or text
    // The switches here are read when a member is called, not when the objects are built, so a
    // test can change them after connecting.
    bool RefuseStore = false;
    bool HasSpreadsheet = true;
    bool RangeSelected = false;
    QStringList Calls;
    // Services named here come back from createInstance as an empty value, the way an office
    // answers for a service it cannot create.
    QStringList FailingServices;
    QString DocumentFile; // the document's own file (a path)

    static QString CellText(const QVariant &aValue)
    {
        return aValue.typeId() == QMetaType::Double ? QString::number(aValue.toDouble()) : aValue.toString();
    }

    // Builds a new object per call, but its members look up Values by position when used, so two
    // objects for one cell see the same content. They hold a pointer to this struct, which
    // therefore has to outlive the connection.
    TAutomationRef Cell(int aCol, int aRow)
    {
        auto cell = std::make_shared<TAutomationObject>();
        const QPair<int, int> key(aCol, aRow);
        cell->Getter(QStringLiteral("String"), [this, key] { return CellText(Values.value(key)); });
        cell->Getter(QStringLiteral("Value"), [this, key] {
            const QVariant value = Values.value(key);
            return value.typeId() == QMetaType::Double ? value : QVariant(0.0);
        });
        // Takes a double, an integer or a string that reads as a number, and stores a double.
        // Other text raises an error, as with "Działka 12/3"; that error is what sends the
        // connector on to the String member.
        cell->Setter(QStringLiteral("Value"), [this, key](const QVariant &aValue) {
            bool ok = false;
            const double number = aValue.toString().toDouble(&ok);
            if (aValue.typeId() != QMetaType::Double && aValue.typeId() != QMetaType::Int && !ok)
                throw EOleError(QStringLiteral("invalid STRING value!"));
            Values.insert(key, number);
        });
        cell->Setter(QStringLiteral("String"), [this, key](const QVariant &aValue) { Values.insert(key, aValue.toString()); });
        cell->Getter(QStringLiteral("CellAddress"), [aCol, aRow] {
            auto address = std::make_shared<TAutomationObject>();
            address->Value(QStringLiteral("Column"), aCol).Value(QStringLiteral("Row"), aRow);
            return OleVariant(address);
        });
        return cell;
    }

    // The call is logged before the refusal, so a failed attempt leaves a trace. The refusal comes
    // before the file is opened, so the scripted office itself cannot damage an existing file.
    void Store(const QVariantList &aArgs, const QString &aMember)
    {
        Calls << aMember + QLatin1Char(' ') + aArgs.value(0).toString();
        if (RefuseStore)
            throw EOleError(QStringLiteral("General Error. General input/output error."));
        QFile file(QUrl(aArgs.value(0).toString()).toLocalFile());
        if (!file.open(QIODevice::WriteOnly))
            throw EOleError(QStringLiteral("cannot write"));
        file.write("new document");
    }

    // Wires up the chain the connector follows: manager, desktop, current component, controller,
    // sheet, cell. Positions stay 0-based down here; turning them into 1-based rows and columns is
    // the connector's work.
    TAutomationRef ServiceManager()
    {
        auto sheet = std::make_shared<TAutomationObject>();
        sheet->Method(QStringLiteral("getCellByPosition"),
                      [this](QVariantList &aArgs) { return OleVariant(Cell(aArgs.value(0).toInt(), aArgs.value(1).toInt())); });
        auto controller = std::make_shared<TAutomationObject>();
        controller->Value(QStringLiteral("ActiveSheet"), OleVariant(sheet));
        controller->Method(QStringLiteral("select"), [this](QVariantList &) {
            Calls << QStringLiteral("select");
            return QVariant(true);
        });
        auto document = std::make_shared<TAutomationObject>();
        document->Value(QStringLiteral("CurrentController"), OleVariant(controller));
        document->Method(QStringLiteral("getCurrentSelection"), [this](QVariantList &) {
            if (RangeSelected) {
                auto range = std::make_shared<TAutomationObject>();
                return OleVariant(range); // a range has no CellAddress
            }
            return OleVariant(Cell(0, 0));
        });
        document->Method(QStringLiteral("storeToURL"), [this](QVariantList &aArgs) {
            Store(aArgs, QStringLiteral("storeToURL"));
            return QVariant();
        });
        // Differs from storeToURL in that the document takes over the new file. DocumentFile is
        // set after Store, so a refused store leaves the document with the file it had.
        document->Method(QStringLiteral("storeAsURL"), [this](QVariantList &aArgs) {
            Store(aArgs, QStringLiteral("storeAsURL"));
            DocumentFile = QUrl(aArgs.value(0).toString()).toLocalFile();
            return QVariant();
        });
        // A start centre has no sheet: its controller has none.
        auto startCentre = std::make_shared<TAutomationObject>();
        startCentre->Value(QStringLiteral("CurrentController"), OleVariant(std::make_shared<TAutomationObject>()));
        auto desktop = std::make_shared<TAutomationObject>();
        // A getter and not a fixed value, so HasSpreadsheet is looked at on each read and can be
        // cleared after registration.
        desktop->Getter(QStringLiteral("CurrentComponent"),
                        [this, document, startCentre] { return OleVariant(HasSpreadsheet ? TAutomationRef(document) : TAutomationRef(startCentre)); });
        auto provider = std::make_shared<TAutomationObject>();
        provider->Method(QStringLiteral("getFileURLFromSystemPath"), [this](QVariantList &aArgs) {
            Calls << QStringLiteral("getFileURLFromSystemPath ") + aArgs.value(1).toString();
            return QVariant(QUrl::fromLocalFile(aArgs.value(1).toString()).toString());
        });
        auto manager = std::make_shared<TAutomationObject>();
        // Names the script does not know get an empty object, so creating them succeeds. That lets
        // the connection pass its checks for services the tests do not use further.
        manager->Method(QStringLiteral("createInstance"), [this, desktop, provider](QVariantList &aArgs) {
            const QString name = aArgs.value(0).toString();
            if (FailingServices.contains(name))
                return QVariant();
            if (name == QLatin1String("com.sun.star.frame.Desktop"))
                return OleVariant(desktop);
            if (name == QLatin1String("com.sun.star.ucb.FileContentProvider"))
                return OleVariant(provider);
            return OleVariant(std::make_shared<TAutomationObject>());
        });
        return manager;
    }
};

class XlsConnectorScripted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what other tests may have registered, Excel included, so that the scripted office
        // is the one automation object a test starts with.
        ClearAutomationRegistrations();
        RegisterOleClass(UnoServiceManagerProgId(), [this] { return FCalc.ServiceManager(); });
        ASSERT_TRUE(FDir.isValid());
    }
    void TearDown() override
    {
        // The connector lets go first, then the office connection, then the registrations. All of
        // this happens while FCalc still exists, since the scripted objects point into it.
        TXlsConnector::Disconnect();
        DisconnectOpenOffice();
        ClearAutomationRegistrations();
    }
    QString Path(const QString &aName) const { return FDir.filePath(aName); }

    TXlsScriptedCalc FCalc;
    QTemporaryDir FDir;
};

// The marker for a file that cannot be opened differs from an empty result, so a deleted file is
// not mistaken for an emptied one.
QByteArray XlsScriptedFileBytes(const QString &aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Returns void because the fatal assertion leaves the function with a plain return. A failure ends
// this helper and is recorded, but the calling test goes on.
void XlsScriptedWriteFile(const QString &aPath, const QByteArray &aBytes)
{
    QFile file(aPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(aBytes);
}

TEST_F(XlsConnectorScripted, CellsAreOneBasedAndReadAsTextWrittenAsValueThenText)
{
    ASSERT_TRUE(TXlsConnector::Connect());
    EXPECT_TRUE(TXlsConnector::IsCalc());
    // The script's key is column 1, row 2, both from 0; the connector takes row 3, column 2, both
    // from 1. The number comes back as the text "2.5", because Calc cells are read through String.
    FCalc.Values.insert({1, 2}, 2.5); // B3
    EXPECT_EQ(TXlsConnector::GetCellValue(3, 2).toString(), QStringLiteral("2.5"));
    TXlsConnector::SetCellValue(1, 1, 7.25);
    EXPECT_EQ(FCalc.Values.value({0, 0}).typeId(), QMetaType::Double);
    TXlsConnector::SetCellValue(1, 2, QStringLiteral("Działka 12/3"));
    EXPECT_EQ(FCalc.Values.value({1, 0}), QVariant(QStringLiteral("Działka 12/3")));
    EXPECT_EQ(TXlsConnector::ActiveRow(), 1);
    EXPECT_EQ(TXlsConnector::ActiveCol(), 1);
    // A selected range offers no CellAddress, so the question for the active row has to end in an
    // error and not in a made-up row.
    FCalc.RangeSelected = true;
    EXPECT_THROW(TXlsConnector::ActiveRow(), EOleError);
}

TEST_F(XlsConnectorScripted, ConnectFailsWithoutASpreadsheetEvenWhenExcelRuns)
{
    auto excel = std::make_shared<TAutomationObject>();
    RegisterActiveObject(QStringLiteral("Excel.Application"), excel);
    // The office answers but shows no sheet. Connect must then fail and drop the office connection
    // again; the running Excel is not tried, since it serves only when no office can be reached.
    FCalc.HasSpreadsheet = false;
    EXPECT_FALSE(TXlsConnector::Connect());
    EXPECT_FALSE(TXlsConnector::Connected());
    EXPECT_FALSE(IsOpenOfficeConnected());
}

TEST_F(XlsConnectorScripted, ConnectFailsWhenAServiceCannotBeCreated)
{
    // One missing service makes the whole connection fail. ConnectOpenOffice reports which one by
    // an exception, while TXlsConnector::Connect turns the same failure into false.
    FCalc.FailingServices << QStringLiteral("com.sun.star.reflection.CoreReflection");
    try {
        ConnectOpenOffice();
        FAIL() << "no error";
    } catch (const EOOoError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Impossible to create service : com.sun.star.reflection.CoreReflection"));
    }
    EXPECT_FALSE(IsOpenOfficeConnected());
    EXPECT_FALSE(TXlsConnector::Connect());
}

TEST_F(XlsConnectorScripted, ExcelIsUsedOnlyWhenTheOfficeCannotBeReached)
{
    ClearAutomationRegistrations();
    // The scripted office was just unregistered, so the connector would try a real one. A pipe
    // name with the process id in it makes sure that nobody listens there.
    SetUnoOfficeConnection(QStringLiteral("pipe,name=carthis-test-nobody-listens-%1").arg(QCoreApplication::applicationPid()));
    EXPECT_FALSE(TXlsConnector::Connect()); // neither office nor Excel

    auto cell = std::make_shared<TAutomationObject>();
    cell->Value(QStringLiteral("Value"), 42).Value(QStringLiteral("Row"), 1).Value(QStringLiteral("Column"), 1);
    auto sheet = std::make_shared<TAutomationObject>();
    QVariantList cellArgs;
    // The arguments are kept by reference to check their order: Excel counts from 1 like the
    // connector, so row 4 and column 5 must arrive unchanged.
    sheet->Method(QStringLiteral("Cells"), [&cellArgs, cell](QVariantList &aArgs) {
        cellArgs = aArgs;
        return OleVariant(cell);
    });
    auto workbook = std::make_shared<TAutomationObject>();
    workbook->Value(QStringLiteral("ActiveSheet"), OleVariant(sheet));
    auto excel = std::make_shared<TAutomationObject>();
    excel->Value(QStringLiteral("ActiveWorkbook"), OleVariant(workbook)).Value(QStringLiteral("ActiveCell"), OleVariant(cell));
    RegisterActiveObject(QStringLiteral("Excel.Application"), excel);
    ASSERT_TRUE(TXlsConnector::Connect());
    EXPECT_FALSE(TXlsConnector::IsCalc());
    EXPECT_EQ(TXlsConnector::GetCellValue(4, 5), QVariant(42)); // the typed value
    EXPECT_EQ(cellArgs, (QVariantList{4, 5}));
    EXPECT_EQ(TXlsConnector::ActiveRow(), 1);
    EXPECT_EQ(TXlsConnector::ActiveCol(), 1);
    // The connection setting is global; an empty string clears the pipe name for the tests that
    // follow.
    SetUnoOfficeConnection(QString());
}

TEST_F(XlsConnectorScripted, SaveToAndExportAsKeepTheOldFileWhenTheOfficeRefusesToStore)
{
    const QString target = Path(QStringLiteral("arkusz.ods"));
    XlsScriptedWriteFile(target, "old document");
    ASSERT_TRUE(TXlsConnector::Connect());
    // Set after connecting, so the failure hits the store and not the connection. Both ways of
    // storing must report -1 and leave the old bytes in place.
    FCalc.RefuseStore = true;
    EXPECT_EQ(TXlsConnector::SaveTo(target), -1);
    EXPECT_EQ(XlsScriptedFileBytes(target), QByteArray("old document"));
    EXPECT_EQ(TXlsConnector::ExportAs(target), -1);
    EXPECT_EQ(XlsScriptedFileBytes(target), QByteArray("old document"));
    // Nothing is left beside it.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("arkusz.ods")});
}

TEST_F(XlsConnectorScripted, SaveToReplacesTheFileOnlyOnceWrittenAndTheDocumentTakesIt)
{
    const QString target = Path(QStringLiteral("arkusz.ods"));
    XlsScriptedWriteFile(target, "old document");
    ASSERT_TRUE(TXlsConnector::Connect());
    EXPECT_EQ(TXlsConnector::SaveTo(target), 0);
    EXPECT_EQ(XlsScriptedFileBytes(target), QByteArray("new document"));
    EXPECT_EQ(FCalc.DocumentFile, target);
    // The copy went to a file beside the target first.
    ASSERT_FALSE(FCalc.Calls.filter(QStringLiteral("storeToURL")).isEmpty());
    // The first store must not name the target itself. Writing straight over it would lose the old
    // document if the office failed halfway; the directory listing below shows that the
    // intermediate file is gone afterwards.
    EXPECT_NE(FCalc.Calls.filter(QStringLiteral("storeToURL")).first(), QStringLiteral("storeToURL ") + QUrl::fromLocalFile(target).toString());
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("arkusz.ods")});

    const QString copy = Path(QStringLiteral("kopia.ods"));
    EXPECT_EQ(TXlsConnector::ExportAs(copy), 0);
    EXPECT_EQ(XlsScriptedFileBytes(copy), QByteArray("new document"));
    EXPECT_EQ(FCalc.DocumentFile, target); // a copy: the document keeps its file
}

TEST_F(XlsConnectorScripted, NotConnectedStoresDoNothing)
{
    const QString target = Path(QStringLiteral("arkusz.ods"));
    XlsScriptedWriteFile(target, "old document");
    // Without a connection the result is 0, the same as after a successful store, so the return
    // value alone does not tell whether something was written.
    EXPECT_EQ(TXlsConnector::SaveTo(target), 0);
    EXPECT_EQ(TXlsConnector::ExportAs(target), 0);
    EXPECT_EQ(TXlsConnector::Save(), 0);
    EXPECT_EQ(XlsScriptedFileBytes(target), QByteArray("old document"));
    EXPECT_TRUE(FCalc.Calls.isEmpty());
}

TEST_F(XlsConnectorScripted, FileNamesBecomeUrlsOnlyWithAnExplicitScheme)
{
    ConnectOpenOffice();
    struct Case {
        QString Name;
        QString Url;
    };
    // An @ does not make an address: the path and the bare name both become file URLs, the latter
    // resolved against the current directory. Names with a scheme pass through, apart from FILE:
    // being written in lower case.
    const Case cases[] = {
        {QStringLiteral("/home/jan@biuro/działki.ods"), QUrl::fromLocalFile(QStringLiteral("/home/jan@biuro/działki.ods")).toString()},
        {QStringLiteral("jan@example.com"), QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("jan@example.com"))).toString()},
        {QStringLiteral("FILE:///tmp/a.ods"), QStringLiteral("file:///tmp/a.ods")},
        {QStringLiteral("mailto:jan@example.com"), QStringLiteral("mailto:jan@example.com")},
        {QStringLiteral("private:stream"), QStringLiteral("private:stream")},
        {QStringLiteral("https://example.com/a.ods"), QStringLiteral("https://example.com/a.ods")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConvertToURL(c.Name), c.Url) << c.Name.toStdString();
    EXPECT_EQ(ConvertToURL(QStringLiteral("file:///") + QString(3000, QLatin1Char('a'))).size(), 8 + 2000);
    EXPECT_THROW(ConvertToURL(QString()), EOOoError);
}

} // namespace
