#include "CadTableEngine.h"

#include "CadModelTools.h"
#include "MessageBus.h"
#include "RvxStrUtils.h"
#include "SysErrors.h"


const QString TCadTableEngine::AttributeNameChannel = QStringLiteral("{F39330B0-76FB-45FE-8814-B14488B0A33C}");

void TCadTableEngine::TField::AddValue(const QString &aValue)
{
    fSize = std::max(fSize, int(aValue.size()));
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
    return QStringLiteral("%1").arg(aSequence, 8, 16, QLatin1Char('0')).toUpper();
}

QString TCadTableEngine::GetPrimaryKey(const std::shared_ptr<ICadModelEntity> &aEntity) const
{
    if (!aEntity)
        return QString();
    const auto found = fSequenceOf.constFind(aEntity->GetObject());
    return found == fSequenceOf.cend() ? QString() : PrimaryKeyOfSequence(found.value());
}

void TCadTableEngine::Run(const std::shared_ptr<ICallback> &aCallback)
{
    fCallback = aCallback;
    fEntities.clear();
    fSequenceOf.clear();
    while (auto entity = fCallback->GetNextEntity())
        fEntities.push_back(std::move(entity));

    TFields fields;
    fields.push_back(std::make_unique<TField>(QStringLiteral("PrimaryKey"), true));
    fields.push_back(std::make_unique<TField>(QStringLiteral("EntityType"), false));
    fields.push_back(std::make_unique<TField>(QStringLiteral("Handle"), false));
    // Columns are found by name through a hash: a drawing may carry thousands of attribute names.
    QHash<QString, int> columnOf;
    for (int i = 0; i < int(fields.size()); ++i)
        columnOf.insert(fields[i]->Name(), i);
    const int entityTypeColumn = 1;
    const int handleColumn = 2;

    // The cells of all rows in one array (a drawing has millions of entities: one allocation per
    // row would cost more than the table itself); a row is the range up to its end offset, its
    // cells (column index, value) in column order. A later item of the same column replaces the
    // earlier cell.
    using TRow = std::vector<std::pair<int, QString>>;
    TRow cells;
    std::vector<std::size_t> rowEnd;
    rowEnd.reserve(fEntities.size());
    cells.reserve(fEntities.size() * 4);
    TRow row;
    QString typeName, key, value;
    for (qint64 n = 0; n < qint64(fEntities.size()); ++n) {
        const auto &entity = fEntities[n];
        // A row is stored under its entity: the same entity twice would be two rows of one key.
        const bool repeated = fSequenceOf.contains(entity->GetObject());
        if (!repeated)
            fSequenceOf.insert(entity->GetObject(), n + 1);
        QStringList attributes = SplitToStringList(entity->Get_XDataString(), QStringLiteral(";"), true);
        fCallback->AddEntityAttributes(entity, attributes);
        row.clear();
        const auto setCell = [&row](int aColumn, const QString &aValue) {
            for (auto &cell : row)
                if (cell.first == aColumn) {
                    cell.second = aValue;
                    return;
                }
            row.emplace_back(aColumn, aValue);
        };
        GetEntityTypeName(entity, typeName);
        fields[entityTypeColumn]->AddValue(typeName);
        setCell(entityTypeColumn, typeName);
        const QString handle = entity->Get_Handle();
        fields[handleColumn]->AddValue(handle);
        setCell(handleColumn, handle);

        for (const QString &line : attributes) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq <= 0)
                continue;
            const QStringView name = QStringView(line).left(eq);
            if (name == QLatin1String("PrimaryKey") || name == QLatin1String("EntityType"))
                continue;
            SplitItem(line, key, value);
            if (key.isEmpty())
                continue;
            auto column = columnOf.constFind(key);
            if (column == columnOf.cend()) {
                fields.push_back(std::make_unique<TField>(key, false));
                column = columnOf.insert(key, int(fields.size()) - 1);
                GetMessageBus().Publish(AttributeNameChannel, key);
            }
            fields[column.value()]->AddValue(value);
            setCell(column.value(), value);
        }
        if (repeated)
            throw EListError(QStringLiteral("Duplicates not allowed: the entity %1 (handle \"%2\") was handed over twice")
                                 .arg(PrimaryKeyOfSequence(fSequenceOf.value(entity->GetObject())), handle));
        std::sort(row.begin(), row.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (auto &cell : row)
            cells.push_back(std::move(cell));
        rowEnd.push_back(cells.size());
    }
    for (std::size_t n = 0; n < rowEnd.size(); ++n)
        fields[0]->AddValue(PrimaryKeyOfSequence(qint64(n) + 1));

    fCallback->SetFields(fields);
    TRecord record;
    for (std::size_t n = 0, begin = 0; n < rowEnd.size(); begin = rowEnd[n++]) {
        record.clear();
        record.emplace_back(fields[0]->Name(), PrimaryKeyOfSequence(qint64(n) + 1));
        for (std::size_t c = begin; c < rowEnd[n]; ++c)
            record.emplace_back(fields[cells[c].first]->Name(), std::move(cells[c].second));
        fCallback->AddRecord(record);
    }
    fCallback->Finished();
}
