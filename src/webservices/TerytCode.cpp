/*
 * Builds a tree of unit names from pipe-separated lists and answers code and name lookups on it.
 * The constructor loads the county list; LoadTerytList takes the file from the cache or downloads
 * it, and ReadListFile merges its lines into the tree. GetTeryt walks the tree and, for a node
 * present without a code, loads the list of that level and walks again. GetNames reads only what
 * the tree already holds.
 */
#include "TerytCode.h"

#include "CacheInfo.h"
#include "KvoGeoportalDownloader.h"
#include "RvxInetTools.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// Blanks and control characters off both ends.
QString TrimControls(const QString &aText)
{
    qsizetype start = 0;
    qsizetype end = aText.size();
    while (start < end && aText[start].unicode() <= 0x20)
        ++start;
    while (end > start && aText[end - 1].unicode() <= 0x20)
        --end;
    return aText.mid(start, end - start);
}

// A path cut into its three levels as GetTeryt reads it: the voivodeship only before a "|".
void SplitTerytPath(const QString &aPath, bool aBareIsVoivodeship, QString &aVoivodeship, QString &aCounty,
                    QString &aCommune)
{
    aVoivodeship.clear();
    aCounty.clear();
    aCommune.clear();
    const qsizetype first = aPath.indexOf(QLatin1Char('|'));
    if (first < 0) {
        // GetNames accepts a bare name as a voivodeship. For GetTeryt it stays empty, and the
        // search then runs for a child of the root with an empty name.
        if (aBareIsVoivodeship)
            aVoivodeship = aPath;
        return;
    }
    aVoivodeship = aPath.left(first);
    const qsizetype second = aPath.indexOf(QLatin1Char('|'), first + 1);
    if (second < 0) {
        aCounty = aPath.mid(first + 1);
        return;
    }
    aCounty = aPath.mid(first + 1, second - first - 1);
    // Further bars stay in the commune: "A|B|C|D" gives A, B and "C|D".
    aCommune = aPath.mid(second + 1);
}

} // namespace

TTerytCode::TItem::TItem(const QString &aName, TItem *aOwner) : fName(aName), fOwner(aOwner) {}

TTerytCode::TItem *TTerytCode::TItem::Item(const QString &aName) const
{
    for (const auto &item : fItems)
        if (item->fName == aName)
            return item.get();
    return nullptr;
}

TTerytCode::TItem *TTerytCode::TItem::Add(const QString &aName)
{
    // Children are held by pointer, so node addresses stay valid while the vector grows.
    // Duplicates are not checked here; ReadListFile calls Item first.
    fItems.push_back(std::make_unique<TItem>(aName, this));
    return fItems.back().get();
}

TTerytCode::TTerytCode() : fStart(std::make_unique<TItem>(QString(), nullptr))
{
    LoadTerytList(CountyListUrl());
}

TTerytCode::~TTerytCode() = default;

QString TTerytCode::CountyListUrl()
{
    return TKvoGeoportalDownloader::ServiceBaseUrl() +
           QStringLiteral("service.php?obiekt=powiat&wynik=teryt,wojewodztwo,powiat");
}

QString TTerytCode::VoivodeshipListUrl()
{
    return TKvoGeoportalDownloader::ServiceBaseUrl() + QStringLiteral("service.php?obiekt=wojewodztwo&wynik=teryt,wojewodztwo");
}

void TTerytCode::LoadTerytList(const QString &aUrl)
{
    QString file = TCacheInfo::GetFileName(aUrl);
    if (file.isEmpty()) {
        // The cache entry exists before its content does, so a failed download has to withdraw the
        // entry and delete the file.
        file = TCacheInfo::SaveFile(aUrl, TCacheInfo::Now().addDays(CacheDays));
        if (!DownloadFile(aUrl, file)) {
            // The next use tries again.
            TCacheInfo::Reset(aUrl);
            QFile::remove(file);
            return;
        }
    }
    // A service error answer is not kept for a month: the next use asks again.
    if (!ReadListFile(file))
        TCacheInfo::Reset(aUrl);
}

bool TTerytCode::ReadListFile(const QString &aFileName)
{
    QFile file(aFileName);
    if (!QFileInfo(aFileName).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QStringList lines = QString(decoder(file.readAll())).split(QLatin1Char('\n'));
    // Trimming lets a status line ending in a carriage return pass as well.
    if (lines.isEmpty() || TrimControls(lines.first()) != QLatin1String("0"))
        return false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = TrimControls(lines[i]);
        if (line.isEmpty())
            continue;
        const qsizetype p1 = line.indexOf(QLatin1Char('|'));
        if (p1 < 0)
            continue;
        const QString code = line.left(p1);
        // A line is code, voivodeship, county, commune, with the later fields optional: "10|A|B"
        // gives code 10 for county B in voivodeship A and no commune.
        const qsizetype p2 = line.indexOf(QLatin1Char('|'), p1 + 1);
        const QString voivodeship = p2 < 0 ? line.mid(p1 + 1) : line.mid(p1 + 1, p2 - p1 - 1);
        QString county;
        QString commune;
        if (p2 >= 0) {
            const qsizetype p3 = line.indexOf(QLatin1Char('|'), p2 + 1);
            county = p3 < 0 ? line.mid(p2 + 1) : line.mid(p2 + 1, p3 - p2 - 1);
            if (p3 >= 0)
                commune = line.mid(p3 + 1);
        }
        // Missing parents are created without a code, which is how a county list leaves its
        // voivodeships until GetTeryt loads their own list. Existing nodes are reused, so reading
        // a list again updates codes and adds no duplicates.
        TItem *voivodeshipNode = fStart->Item(voivodeship);
        if (!voivodeshipNode)
            voivodeshipNode = fStart->Add(voivodeship);
        if (county.isEmpty()) {
            voivodeshipNode->SetTerytCode(code);
            continue;
        }
        TItem *countyNode = voivodeshipNode->Item(county);
        if (!countyNode)
            countyNode = voivodeshipNode->Add(county);
        if (commune.isEmpty()) {
            countyNode->SetTerytCode(code);
            continue;
        }
        TItem *communeNode = countyNode->Item(commune);
        if (!communeNode)
            communeNode = countyNode->Add(commune);
        communeNode->SetTerytCode(code);
    }
    return true;
}

QString TTerytCode::GetTeryt(const QString &aPath)
{
    QString voivodeship, county, commune;
    SplitTerytPath(aPath, false, voivodeship, county, commune);
    auto find = [&]() -> TItem * {
        TItem *node = fStart->Item(voivodeship);
        if (node && !county.isEmpty())
            node = node->Item(county);
        // A commune counts only below a named county; "A||C" resolves to voivodeship A.
        if (node && !county.isEmpty() && !commune.isEmpty())
            node = node->Item(commune);
        return node;
    };
    TItem *node = find();
    // An unknown name ends here without a download; only a node lacking its code is worth a
    // reload.
    if (!node)
        return {};
    QString list;
    if (county.isEmpty())
        list = VoivodeshipListUrl();
    else if (commune.isEmpty())
        list = CountyListUrl();
    // No list is chosen for a commune, so its code is returned as the tree has it. The flag keeps
    // a call nested inside a running load from starting another one.
    if (node->TerytCode().isEmpty() && !list.isEmpty() && !fInProcess) {
        fInProcess = true;
        try {
            LoadTerytList(list);
        } catch (...) {
            // Without this reset, a load that throws would block reloading for the rest of the
            // object's life.
            fInProcess = false;
            throw;
        }
        fInProcess = false;
        node = find();
    }
    return node ? node->TerytCode() : QString();
}

int TTerytCode::GetNames(const QString &aPath, QStringList &aNames) const
{
    const TItem *node = fStart.get();
    if (!aPath.isEmpty()) {
        QString voivodeship, county, commune;
        SplitTerytPath(aPath, true, voivodeship, county, commune);
        node = node->Item(voivodeship);
        if (node && !county.isEmpty())
            node = node->Item(county);
        if (node && !county.isEmpty() && !commune.isEmpty())
            node = node->Item(commune);
    }
    if (!node)
        return 0;
    // Names are appended to what the caller's list already holds, in order of first appearance.
    for (int i = 0; i < node->Count(); ++i)
        aNames << node->ItemAt(i)->Name();
    return node->Count();
}
