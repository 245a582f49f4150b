#include "CadTableEngine.h"

#include "CadModelImpl.h"
#include "MessageBus.h"
#include "RvxStrUtils.h"
#include "SysErrors.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace {

/// Hands the entities over and records what the engine gives back.
class RecordingTableCallback : public TCadTableEngine::ICallback
{
public:
    std::vector<std::shared_ptr<ICadModelEntity>> Input;
    std::function<void(const std::shared_ptr<ICadModelEntity> &, QStringList &)> Edit;
    std::vector<std::tuple<QString, bool, int>> Fields; // name, primary key, size
    std::vector<std::map<QString, QString>> Records;
    QStringList FirstNames; // the first name of each record, in order
    QStringList Calls;
    /// The first this many entities of Input go over as one list, the rest one by one.
    std::size_t HandedAsList = 0;

    void Reserved1() override { Calls << "Reserved1"; }
    void Reserved2() override { Calls << "Reserved2"; }
    std::vector<std::shared_ptr<ICadModelEntity>> TakeEntities() override
    {
        fNext = std::min(HandedAsList, Input.size());
        return {Input.begin(), Input.begin() + std::ptrdiff_t(fNext)};
    }
    std::shared_ptr<ICadModelEntity> GetNextEntity() override
    {
        return fNext < Input.size() ? Input[fNext++] : nullptr;
    }
    void AddEntityAttributes(const std::shared_ptr<ICadModelEntity> &aEntity, QStringList &aAttributes) override
    {
        if (Edit)
            Edit(aEntity, aAttributes);
    }
    void SetFields(const TCadTableEngine::TFields &aFields) override
    {
        Calls << "SetFields";
        for (const auto &field : aFields)
            Fields.emplace_back(field->Name(), field->PrimaryKey(), field->Size());
    }
    void AddRecord(const TCadTableEngine::TRecord &aPairs) override
    {
        Calls << "AddRecord";
        std::map<QString, QString> row;
        for (const auto &[name, value] : aPairs)
            EXPECT_TRUE(row.emplace(name, value.toString()).second) << "column twice in a row: " << name.toStdString();
        FirstNames << aPairs.front().first;
        Records.push_back(row);
    }
    void Finished() override { Calls << "Finished"; }
    std::vector<std::pair<int, QString>> ColumnValues;
    void ColumnValue(int aColumn, QStringView aValue) override { ColumnValues.emplace_back(aColumn, aValue.toString()); }

private:
    std::size_t fNext = 0;
};

std::shared_ptr<ICadModelEntity> TableEnginePoint(const std::shared_ptr<CmDocument> &aDocument, const QString &aXData,
                                                  const QString &aHandle = QString())
{
    auto point = aDocument->Get_ModelSpace()->AddPoint({1, 2, 0});
    point->Set_XDataString(aXData);
    point->Set_Handle(aHandle);
    return point;
}

QStringList TableEngineFieldNames(const RecordingTableCallback &aCallback)
{
    QStringList names;
    for (const auto &field : aCallback.Fields)
        names << std::get<0>(field);
    return names;
}

} // namespace

TEST(CadTableEngine, NoEntitiesGiveTheFixedColumnsOnly)
{
    auto callback = std::make_shared<RecordingTableCallback>();
    TCadTableEngine().Run(callback);
    EXPECT_EQ(TableEngineFieldNames(*callback), QStringList({"PrimaryKey", "EntityType", "Handle"}));
    for (const auto &field : callback->Fields)
        EXPECT_EQ(std::get<2>(field), 0);
    EXPECT_TRUE(std::get<1>(callback->Fields[0]));
    EXPECT_FALSE(std::get<1>(callback->Fields[1]));
    EXPECT_EQ(callback->Calls, QStringList({"SetFields", "Finished"}));
}

TEST(CadTableEngine, ColumnsRowsAndSizesFollowTheAttributeStrings)
{
    const auto document = CmDocument::Create();
    auto callback = std::make_shared<RecordingTableCallback>();
    callback->Input = {
        TableEnginePoint(document, QStringLiteral("A=1;A=22;Name=Łódź"), QStringLiteral("1F")),
        TableEnginePoint(document, QString(), QStringLiteral("20")),
        TableEnginePoint(document, QStringLiteral("F=a=b;G(x=1)=2;NAME(1)=x;NAME(2)=y;Handle=H9;PrimaryKey=p;EntityType=e;"
                                                  "noequals;=empty")),
    };
    TCadTableEngine engine;
    engine.Run(callback);

    // Fixed columns, then attribute columns in order of first appearance; "Name" and "NAME" differ.
    EXPECT_EQ(TableEngineFieldNames(*callback),
              QStringList({"PrimaryKey", "EntityType", "Handle", "A", "Name", "F", "G", "NAME"}));
    std::map<QString, int> sizes;
    for (const auto &field : callback->Fields)
        sizes[std::get<0>(field)] = std::get<2>(field);
    EXPECT_EQ(sizes["A"], 2);          // both values count
    EXPECT_EQ(sizes["PrimaryKey"], 8);
    EXPECT_EQ(sizes["EntityType"], 5); // "Point"
    EXPECT_EQ(sizes["Name"], 4);       // characters, not bytes

    ASSERT_EQ(callback->Records.size(), 3u);
    EXPECT_EQ(callback->FirstNames, QStringList({"PrimaryKey", "PrimaryKey", "PrimaryKey"}));
    const auto &r0 = callback->Records[0];
    EXPECT_EQ(r0.at("A"), "22");
    EXPECT_EQ(r0.at("Name"), QStringLiteral("Łódź"));
    EXPECT_EQ(r0.at("Handle"), "1F");
    EXPECT_EQ(r0.at("EntityType"), "Point");
    // Keys are sequence numbers of the run, never addresses.
    EXPECT_EQ(r0.at("PrimaryKey"), "00000001");
    EXPECT_EQ(callback->Records[2].at("PrimaryKey"), "00000003");
    EXPECT_EQ(engine.GetPrimaryKey(callback->Input[1]), "00000002");

    const auto &r1 = callback->Records[1];
    EXPECT_EQ(r1.size(), 3u); // no attributes: the fixed cells only

    const auto &r2 = callback->Records[2];
    EXPECT_EQ(r2.at("F"), "a=b");
    EXPECT_EQ(r2.at("G"), "2");
    EXPECT_EQ(r2.at("NAME"), "y");
    EXPECT_EQ(r2.at("Handle"), "H9"); // an attribute named Handle replaces the handle
    EXPECT_EQ(r2.at("EntityType"), "Point");
    EXPECT_EQ(r2.at("PrimaryKey"), "00000003");
}

TEST(CadTableEngine, CallbackEditsTheAttributesAndNewNamesArePublishedOnce)
{
    QStringList published;
    const quintptr subscription = GetMessageBus().Subscribe<QString>(
        TCadTableEngine::AttributeNameChannel, [&](const QString &aName) { published << aName; });
    const auto document = CmDocument::Create();
    auto callback = std::make_shared<RecordingTableCallback>();
    callback->Input = {TableEnginePoint(document, QStringLiteral("B=1;A=2")),
                       TableEnginePoint(document, QStringLiteral("A=3;C=4"))};
    callback->Edit = [](const std::shared_ptr<ICadModelEntity> &, QStringList &aLines) {
        aLines.removeAll(QStringLiteral("C=4"));
        aLines.prepend(QStringLiteral("Layer=L1"));
    };
    TCadTableEngine().Run(callback);
    GetMessageBus().Unsubscribe(subscription);
    EXPECT_EQ(published, QStringList({"Layer", "B", "A"}));
    EXPECT_EQ(callback->Records[1].at("Layer"), "L1");
    EXPECT_EQ(callback->Records[1].count("C"), 0u);
}

TEST(CadTableEngine, RepeatedEntityRaisesBeforeAnyRowIsGiven)
{
    const auto document = CmDocument::Create();
    const auto entity = TableEnginePoint(document, QStringLiteral("A=1"), QStringLiteral("2A"));
    const auto other = TableEnginePoint(document, QStringLiteral("B=2"), QStringLiteral("3B"));
    const auto third = TableEnginePoint(document, QStringLiteral("C=3"));
    // The error names the first row that repeats an entity, by the handle and the key of the row
    // that had the entity first.
    const struct
    {
        std::vector<std::shared_ptr<ICadModelEntity>> Input;
        const char *Key;    // of the entity's first row
        const char *Handle; // of the repeated entity
        const char *OtherKey;
    } cases[] = {
        {{entity, other, entity}, "00000001", "2A", "00000002"},
        // Both repeat; the entity's repeat comes first though the other was handed over first.
        {{other, entity, third, entity, other}, "00000002", "2A", "00000001"},
    };
    for (const auto &c : cases) {
        auto callback = std::make_shared<RecordingTableCallback>();
        callback->Input = c.Input;
        TCadTableEngine engine;
        try {
            engine.Run(callback);
            ADD_FAILURE() << "an entity handed over twice must end the run";
        } catch (const EListError &error) {
            EXPECT_TRUE(error.Message().contains(QStringLiteral("entity %1 (handle \"%2\")").arg(c.Key, c.Handle)))
                << error.Message().toStdString();
        }
        // Neither columns nor rows nor the end reached the callback.
        EXPECT_TRUE(callback->Calls.isEmpty()) << callback->Calls.join(',').toStdString();
        EXPECT_TRUE(callback->Records.empty());
        EXPECT_EQ(engine.GetPrimaryKey(entity), c.Key);
        EXPECT_EQ(engine.GetPrimaryKey(other), c.OtherKey);
        EXPECT_EQ(engine.GetPrimaryKey(TableEnginePoint(document, QString())), QString());
    }
}

// A run in two readings keeps no rows and gives what one run gives: the same columns and sizes,
// the same rows in the same order, the same calls; the first reading hands each final cell of a
// row to ColumnValue, and an entity handed over twice ends it before SetFields.
TEST(CadTableEngine, TwoReadingsGiveTheColumnsAndRowsOfOneRun)
{
    const auto document = CmDocument::Create();
    const std::vector<std::shared_ptr<ICadModelEntity>> input = {
        TableEnginePoint(document, QStringLiteral("A=1;A=22;Name=Łódź"), QStringLiteral("1F")),
        TableEnginePoint(document, QString(), QStringLiteral("20")),
        TableEnginePoint(document, QStringLiteral("F=a=b;G(x=1)=2;NAME(1)=x;NAME(2)=y;Handle=H9;PrimaryKey=p;noequals")),
        TableEnginePoint(document, QStringLiteral("Name=b;A=3"), QStringLiteral("22")),
    };
    int edits = 0;
    const auto edit = [&edits](const std::shared_ptr<ICadModelEntity> &aEntity, QStringList &aLines) {
        ++edits;
        aLines.append(QStringLiteral("Layer=") + aEntity->Get_Handle());
    };
    auto once = std::make_shared<RecordingTableCallback>();
    once->Input = input;
    once->Edit = edit;
    TCadTableEngine().Run(once);
    EXPECT_EQ(edits, 4);

    // Half the entities handed over as a list, the rest one by one: the same run.
    auto twice = std::make_shared<RecordingTableCallback>();
    twice->Input = input;
    twice->HandedAsList = 2;
    twice->Edit = edit;
    TCadTableEngine engine;
    engine.RunColumns(twice);
    EXPECT_EQ(twice->Calls, QStringList({"SetFields"}));
    EXPECT_TRUE(twice->Records.empty());
    engine.RunRows();
    EXPECT_EQ(edits, 4 + 8); // each entity's items are read twice

    EXPECT_EQ(twice->Fields, once->Fields);
    EXPECT_EQ(twice->Records, once->Records);
    EXPECT_EQ(twice->FirstNames, once->FirstNames);
    EXPECT_EQ(twice->Calls, once->Calls);
    EXPECT_EQ(engine.GetPrimaryKey(input[3]), QStringLiteral("00000004"));
    ASSERT_EQ(engine.RowCount(), input.size());
    for (std::size_t row = 0; row < input.size(); ++row)
        EXPECT_EQ(engine.RowEntity(row), input[row]) << row;
    // The cells as each row keeps them: "A" of the first row is its last value.
    const QStringList names = TableEngineFieldNames(*twice);
    std::vector<std::pair<QString, QString>> firstRow;
    for (const auto &[column, value] : twice->ColumnValues) {
        if (names[column] == QLatin1String("EntityType") && !firstRow.empty())
            break;
        firstRow.emplace_back(names[column], value);
    }
    EXPECT_EQ(firstRow, (std::vector<std::pair<QString, QString>>{
                            {"EntityType", "Point"}, {"Handle", "1F"}, {"A", "22"}, {"Name", QStringLiteral("Łódź")},
                            {"Layer", "1F"}}));

    // Handed over one at a time and kept nowhere: the same columns, values, rows and calls, the
    // callback's own list never asked for.
    auto streamed = std::make_shared<RecordingTableCallback>();
    streamed->Edit = edit;
    TCadTableEngine stream;
    stream.BeginStream(streamed);
    for (const auto &entity : input)
        stream.StreamColumns(entity);
    stream.EndStreamColumns();
    EXPECT_EQ(streamed->Calls, QStringList({"SetFields"}));
    for (const auto &entity : input)
        stream.StreamRow(entity);
    stream.EndStream();
    EXPECT_EQ(edits, 12 + 8);
    EXPECT_EQ(streamed->Fields, once->Fields);
    EXPECT_EQ(streamed->ColumnValues, twice->ColumnValues);
    EXPECT_EQ(streamed->Records, once->Records);
    EXPECT_EQ(streamed->FirstNames, once->FirstNames);
    EXPECT_EQ(streamed->Calls, once->Calls);
    EXPECT_EQ(stream.RowCount(), 0u);

    auto repeated = std::make_shared<RecordingTableCallback>();
    repeated->Input = {input[0], input[1], input[0]};
    repeated->HandedAsList = 1;
    EXPECT_THROW(TCadTableEngine().RunColumns(repeated), EListError);
    EXPECT_TRUE(repeated->Calls.isEmpty()) << repeated->Calls.join(',').toStdString();
}

// Keys are made for every row without the general formatter: the same texts as the formatter's.
TEST(CadTableEngine, PrimaryKeysAreUpperCaseHexOfAtLeastEightDigits)
{
    for (const qint64 sequence : {qint64(1), qint64(10), qint64(255), qint64(0xFFFFFFF), qint64(0xFFFFFFFF),
                                  qint64(0x100000000), qint64(0xABCDEF012345), std::numeric_limits<qint64>::max()})
        EXPECT_EQ(TCadTableEngine::PrimaryKeyOfSequence(sequence),
                  QStringLiteral("%1").arg(sequence, 8, 16, QLatin1Char('0')).toUpper())
            << sequence;
    EXPECT_EQ(TCadTableEngine::PrimaryKeyOfSequence(0x1A), QStringLiteral("0000001A"));
    EXPECT_EQ(TCadTableEngine::PrimaryKeyOfSequence(0x123456789), QStringLiteral("123456789"));
}

// Attribute strings without parentheses or line breaks are split in one pass: the rows are
// those of the general splitter for empty items, a closing separator and the rest.
TEST(CadTableEngine, AttributeStringsGiveTheSameRowsAsTheGeneralSplitter)
{
    const QStringList xdata{QStringLiteral("A=1;B=2"), QStringLiteral("A=1;;B=2;"), QStringLiteral(";A=1;;"),
                            QStringLiteral(";"), QStringLiteral("A=1;B=x;y"), QStringLiteral("A=(1;2);B=3"),
                            QStringLiteral("A=1\r\nB=2;C=3"), QStringLiteral("A=1\nB=2")};
    const auto document = CmDocument::Create();
    for (const QString &text : xdata) {
        auto callback = std::make_shared<RecordingTableCallback>();
        QStringList given;
        callback->Edit = [&given](const std::shared_ptr<ICadModelEntity> &, QStringList &aItems) { given = aItems; };
        callback->Input = {TableEnginePoint(document, text)};
        TCadTableEngine().Run(callback);
        EXPECT_EQ(given, SplitToStringList(text, QStringLiteral(";"), true)) << text.toStdString();
    }
}
