#include "CadTableEngine.h"

#include "CadModelTools.h"
#include "MessageBus.h"
#include "RvxStrUtils.h"
#include "SysErrors.h"

#include <algorithm>


namespace {

/// The attribute items of an entity, as SplitToStringList(aText, ";", true) gives them; the
/// common string, without parentheses and line breaks, is split in one pass.
QStringList CadTableEngineItems(const QString &aText)
{
    if (aText.isEmpty())
        return {};
    for (const QChar ch : aText)
        if (ch == QLatin1Char('(') || ch == QLatin1Char(')') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
            return SplitToStringList(aText, QStringLiteral(";"), true);
    QStringList items = aText.split(QLatin1Char(';'));
    if (items.last().isEmpty())
        items.removeLast();
    return items;
}

} // namespace

const QString TCadTableEngine::AttributeNameChannel = QStringLiteral("{F39330B0-76FB-45FE-8814-B14488B0A33C}");

void TCadTableEngine::TField::AddValue(qsizetype aLength)
{
    fSize = std::max(fSize, int(aLength));
}

bool TCadTableEngine::SplitItem(const QString &aItem, QString &aKey, QString &aValue)
{
    aKey.clear();
    aValue.clear();
    int depth = 0;
    for (qsizetype i = 0; i < aItem.size(); ++i) {
        const QChar ch = aItem[i];
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        else if (ch == QLatin1Char('=') && depth == 0) {
            aValue = aItem.mid(i + 1);
            return true;
        } else if (depth == 0)
            aKey += ch;
    }
    aKey.clear();
    return false;
}

QString TCadTableEngine::PrimaryKeyOfSequence(qint64 aSequence)
{
    if (aSequence < 0)
        return QStringLiteral("%1").arg(aSequence, 8, 16, QLatin1Char('0')).toUpper();
    // Called for every row: upper-case hexadecimal, at least 8 digits.
    char16_t digits[16];
    int n = 0;
    for (quint64 rest = quint64(aSequence); rest != 0 || n < 8; rest >>= 4)
        digits[n++] = char16_t(u"0123456789ABCDEF"[rest & 15]);
    QString key(n, Qt::Uninitialized);
    QChar *out = key.data();
    for (int i = 0; i < n; ++i)
        out[i] = QChar(digits[n - 1 - i]);
    return key;
}

QString TCadTableEngine::GetPrimaryKey(const std::shared_ptr<ICadModelEntity> &aEntity) const
{
    if (!aEntity)
        return QString();
    // Asked for now and then: the rows numbered are searched for the entity's first one.
    const void *const object = aEntity->GetObject();
    for (qint64 n = 0; n < fNumbered; ++n)
        if (fEntities[std::size_t(n)]->GetObject() == object)
            return PrimaryKeyOfSequence(n + 1);
    return QString();
}

/// What a run reads its rows with: the columns found so far and the row being read. A row's
/// cells are in column order; a later item of the same column replaces the earlier cell.
struct TCadTableEngine::TRowReader
{
    TFields Fields;
    // Columns are found by name through a hash: a drawing may carry thousands of attribute names.
    QHash<QString, int> ColumnOf;
    static constexpr int EntityTypeColumn = 1;
    static constexpr int HandleColumn = 2;
    // The cells of the row read last: column and range in RowBuffer.
    struct TRowCell {
        int Column;
        qsizetype Begin;
        qsizetype Length;
    };
    std::vector<TRowCell> Row;
    QString RowBuffer;
    // The row in which each column last got a cell, to find a repeated item without a search.
    std::vector<qint64> LastRowOf;
    // Entities of one kind list their attributes in the same order: the column of the previous
    // row's item at the same place is tried first, without making a key.
    std::vector<int> PreviousOrder, Order;
    QString TypeName, Key, Value;

    TRowReader()
    {
        Fields.push_back(std::make_unique<TField>(QStringLiteral("PrimaryKey"), true));
        Fields.push_back(std::make_unique<TField>(QStringLiteral("EntityType"), false));
        Fields.push_back(std::make_unique<TField>(QStringLiteral("Handle"), false));
        for (int i = 0; i < int(Fields.size()); ++i)
            ColumnOf.insert(Fields[i]->Name(), i);
        LastRowOf.assign(Fields.size(), -1);
    }

    /// The value of a cell of Row.
    QStringView CellValue(const TRowCell &aCell) const { return QStringView(RowBuffer).mid(aCell.Begin, aCell.Length); }

    /// Reads row aRow, of aEntity, into Row (the callback sees the items first); a new column is
    /// added and told on the bus. Answers the entity's handle.
    QString Read(ICallback &aCallback, const std::shared_ptr<ICadModelEntity> &aEntity, qint64 aRow)
    {
        QStringList attributes = CadTableEngineItems(aEntity->Get_XDataString());
        aCallback.AddEntityAttributes(aEntity, attributes);
        Row.clear();
        RowBuffer.resize(0);
        Order.clear();
        const auto setCell = [&](int aColumn, QStringView aValue) {
            Fields[std::size_t(aColumn)]->AddValue(aValue.size());
            const TRowCell cell{aColumn, RowBuffer.size(), aValue.size()};
            RowBuffer.append(aValue);
            if (LastRowOf[std::size_t(aColumn)] == aRow) {
                for (auto &old : Row)
                    if (old.Column == aColumn) {
                        old = cell;
                        return;
                    }
            }
            LastRowOf[std::size_t(aColumn)] = aRow;
            Row.push_back(cell);
        };
        GetEntityTypeName(aEntity, TypeName);
        setCell(EntityTypeColumn, TypeName);
        QString handle = aEntity->Get_Handle();
        setCell(HandleColumn, handle);

        for (const QString &line : attributes) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            const QStringView name = QStringView(line).left(eq);
            if (name == QLatin1String("PrimaryKey") || name == QLatin1String("EntityType"))
                continue;
            // The key is the text before the first "=" outside parentheses, without what is
            // inside them; without parentheses before the first "=" that is the name itself.
            QStringView keyView = name;
            QStringView valueView = QStringView(line).mid(eq + 1);
            if (name.contains(QLatin1Char('(')) || name.contains(QLatin1Char(')'))) {
                SplitItem(line, Key, Value);
                if (Key.isEmpty())
                    continue;
                keyView = Key;
                valueView = Value;
            }
            int column = -1;
            const std::size_t place = Order.size();
            if (place < PreviousOrder.size() && Fields[std::size_t(PreviousOrder[place])]->Name() == keyView)
                column = PreviousOrder[place];
            if (column < 0) {
                const QString keyText = keyView.toString();
                auto found = ColumnOf.constFind(keyText);
                if (found == ColumnOf.cend()) {
                    Fields.push_back(std::make_unique<TField>(keyText, false));
                    found = ColumnOf.insert(keyText, int(Fields.size()) - 1);
                    LastRowOf.push_back(-1);
                    GetMessageBus().Publish(AttributeNameChannel, keyText);
                }
                column = found.value();
            }
            Order.push_back(column);
            setCell(column, valueView);
        }
        std::swap(PreviousOrder, Order);
        const auto byColumn = [](const TRowCell &a, const TRowCell &b) { return a.Column < b.Column; };
        if (!std::is_sorted(Row.begin(), Row.end(), byColumn))
            std::sort(Row.begin(), Row.end(), byColumn);
        return handle;
    }
};

TCadTableEngine::TCadTableEngine() = default;
TCadTableEngine::~TCadTableEngine() = default;

void TCadTableEngine::Start(const std::shared_ptr<ICallback> &aCallback)
{
    fCallback = aCallback;
    fNumbered = 0;
    fEntities = fCallback->TakeEntities();
    while (auto entity = fCallback->GetNextEntity())
        fEntities.push_back(std::move(entity));
    FindRepeated();
    fReader = std::make_unique<TRowReader>();
}

void TCadTableEngine::FindRepeated()
{
    fRepeatedRow = fRepeatedFirstRow = -1;
    std::vector<std::pair<const void *, qint64>> rows;
    rows.reserve(fEntities.size());
    for (std::size_t n = 0; n < fEntities.size(); ++n)
        rows.emplace_back(fEntities[n]->GetObject(), qint64(n));
    // By entity, each entity's rows in order: a row after the first of its entity repeats it. The
    // earliest repeat of an entity is its second row, which follows its first.
    std::sort(rows.begin(), rows.end());
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i].first == rows[i - 1].first && (fRepeatedRow < 0 || rows[i].second < fRepeatedRow)) {
            fRepeatedRow = rows[i].second;
            fRepeatedFirstRow = rows[i - 1].second;
        }
}

bool TCadTableEngine::Number(qint64 aRow)
{
    // A row is keyed by its entity: the same entity twice would be two rows of one key.
    if (aRow == fRepeatedRow)
        return false;
    fNumbered = aRow + 1;
    return true;
}

void TCadTableEngine::ThrowRepeated(const QString &aHandle) const
{
    throw EListError(QStringLiteral("Duplicates not allowed: the entity %1 (handle \"%2\") was handed over twice")
                         .arg(PrimaryKeyOfSequence(fRepeatedFirstRow + 1), aHandle));
}

void TCadTableEngine::SetFieldsAfterReading(qint64 aRows)
{
    // Keys grow with the row number: the last is the longest.
    if (aRows > 0)
        fReader->Fields[0]->AddValue(PrimaryKeyOfSequence(aRows).size());
    fCallback->SetFields(fReader->Fields);
}

void TCadTableEngine::Run(const std::shared_ptr<ICallback> &aCallback)
{
    Start(aCallback);
    TRowReader &reader = *fReader;

    // A row is kept as one string holding its values in column order, with (column, end of the
    // value) beside it in one array for all rows: a drawing has millions of cells, and a string
    // of their own each would cost more than the table itself.
    struct TCellEnd {
        int Column;
        quint32 End;
    };
    // The rows' texts follow each other in blocks of 1M characters (or of one row); a block goes
    // as soon as its last row was handed over.
    struct TTextBlock {
        std::unique_ptr<char16_t[]> Text;
        std::size_t LastRow;
    };
    std::vector<TTextBlock> blocks;
    std::size_t blockFree = 0;
    char16_t *blockNext = nullptr;
    std::vector<const char16_t *> rowText;
    std::vector<TCellEnd> cells;
    std::vector<std::size_t> rowEnd;
    rowText.reserve(fEntities.size());
    rowEnd.reserve(fEntities.size());
    for (qint64 n = 0; n < qint64(fEntities.size()); ++n) {
        const bool first = Number(n);
        const QString handle = reader.Read(*fCallback, fEntities[std::size_t(n)], n);
        if (!first)
            ThrowRepeated(handle);
        // The row's values in column order.
        std::size_t length = 0;
        for (const auto &cell : reader.Row)
            length += std::size_t(cell.Length);
        if (blockFree < length || blocks.empty()) {
            const std::size_t size = std::max<std::size_t>(length, std::size_t(1) << 20);
            blocks.push_back(TTextBlock{std::unique_ptr<char16_t[]>(new char16_t[size]), 0});
            blockNext = blocks.back().Text.get();
            blockFree = size;
        }
        char16_t *out = blockNext;
        blockNext += length;
        blockFree -= length;
        blocks.back().LastRow = std::size_t(n);
        quint32 end = 0;
        if (n == 0)
            // Entities of a table mostly carry the same attributes: room for as many cells each.
            cells.reserve(reader.Row.size() * fEntities.size());
        for (const auto &cell : reader.Row) {
            std::copy_n(reinterpret_cast<const char16_t *>(reader.RowBuffer.constData()) + cell.Begin, cell.Length,
                        out + end);
            end += quint32(cell.Length);
            cells.push_back(TCellEnd{cell.Column, end});
        }
        rowText.push_back(out);
        rowEnd.push_back(cells.size());
    }
    SetFieldsAfterReading(qint64(fEntities.size()));
    const TFields &fields = reader.Fields;
    TRecord record;
    std::size_t firstBlock = 0;
    for (std::size_t n = 0, begin = 0; n < rowEnd.size(); begin = rowEnd[n++]) {
        record.clear();
        const QString key = PrimaryKeyOfSequence(qint64(n) + 1);
        record.emplace_back(fields[0]->Name(), key);
        const char16_t *text = rowText[n];
        quint32 from = 0;
        for (std::size_t c = begin; c < rowEnd[n]; ++c) {
            record.emplace_back(fields[std::size_t(cells[c].Column)]->Name(),
                                QStringView(text + from, qsizetype(cells[c].End - from)));
            from = cells[c].End;
        }
        fCallback->AddRecord(record);
        // The rows are with the callback now: their storage goes while the callback's grows.
        while (firstBlock < blocks.size() && blocks[firstBlock].LastRow <= n)
            blocks[firstBlock++].Text.reset();
    }
    fCallback->Finished();
}

void TCadTableEngine::RunColumns(const std::shared_ptr<ICallback> &aCallback)
{
    Start(aCallback);
    for (qint64 n = 0; n < qint64(fEntities.size()); ++n) {
        const bool first = Number(n);
        const QString handle = ReadColumns(fEntities[std::size_t(n)], n);
        if (!first)
            ThrowRepeated(handle);
    }
    SetFieldsAfterReading(qint64(fEntities.size()));
}

QString TCadTableEngine::ReadColumns(const std::shared_ptr<ICadModelEntity> &aEntity, qint64 aRow)
{
    TRowReader &reader = *fReader;
    QString handle = reader.Read(*fCallback, aEntity, aRow);
    for (const auto &cell : reader.Row)
        fCallback->ColumnValue(cell.Column, reader.CellValue(cell));
    return handle;
}

void TCadTableEngine::RestartReading()
{
    // The second reading starts afresh: the columns are all known, a cell of a column met in
    // this row is told from the row number.
    std::fill(fReader->LastRowOf.begin(), fReader->LastRowOf.end(), -1);
    fReader->PreviousOrder.clear();
}

void TCadTableEngine::HandRow(const std::shared_ptr<ICadModelEntity> &aEntity, qint64 aRow)
{
    TRowReader &reader = *fReader;
    reader.Read(*fCallback, aEntity, aRow);
    fRecord.clear();
    const QString key = PrimaryKeyOfSequence(aRow + 1);
    fRecord.emplace_back(reader.Fields[0]->Name(), key);
    for (const auto &cell : reader.Row)
        fRecord.emplace_back(reader.Fields[std::size_t(cell.Column)]->Name(), reader.CellValue(cell));
    fCallback->AddRecord(fRecord);
}

void TCadTableEngine::RunRows()
{
    if (!fReader || !fCallback)
        return;
    RestartReading();
    for (qint64 n = 0; n < qint64(fEntities.size()); ++n)
        HandRow(fEntities[std::size_t(n)], n);
    fCallback->Finished();
}

void TCadTableEngine::BeginStream(const std::shared_ptr<ICallback> &aCallback)
{
    fCallback = aCallback;
    fEntities.clear();
    fNumbered = 0;
    fRepeatedRow = fRepeatedFirstRow = -1;
    fStreamed = 0;
    fReader = std::make_unique<TRowReader>();
}

void TCadTableEngine::StreamColumns(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    ReadColumns(aEntity, fStreamed++);
}

void TCadTableEngine::EndStreamColumns()
{
    SetFieldsAfterReading(fStreamed);
    RestartReading();
    fStreamed = 0;
}

void TCadTableEngine::StreamRow(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    HandRow(aEntity, fStreamed++);
}

void TCadTableEngine::EndStream()
{
    fCallback->Finished();
}
