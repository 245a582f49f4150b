// The download cache: its index file, expiry, cleaning of the folder (never outside it), the
// on-delete procedures, use from several threads, and the hit/expiry path of a real download.
#include "CacheInfo.h"
#include "LocalWebServer.h"
#include "RvxInetTools.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The result is in milliseconds since the epoch, the unit of the index's "vu" field. A negative
// count gives a moment already past, as InDays(-1) does for an expired entry.
qint64 InDays(int aDays)
{
    return QDateTime::currentDateTime().addDays(aDays).toMSecsSinceEpoch();
}

// Builds one index item as cache.dat stores it: the key, the file's name relative to the cache
// folder, and the expiry. An expiry of 0 counts as run out, like one in the past.
QJsonObject Entry(const QString &aKey, const QString &aFile, qint64 aValidUntil)
{
    return QJsonObject{{QStringLiteral("key"), aKey}, {QStringLiteral("fn"), aFile}, {QStringLiteral("vu"), aValidUntil}};
}

// A change that leaves the entries as they are, so that the next Done writes.
void TouchIndex()
{
    // Done writes only after a change. Saving and then resetting a key marks the index as changed,
    // yet leaves the same entries in the same order.
    TCacheInfo::SaveFile(QStringLiteral("~probe"), QDateTime::currentDateTime().addDays(1));
    TCacheInfo::Reset(QStringLiteral("~probe"));
}

// The index as Done writes it to a stream; a later Done still writes.
QJsonArray IndexNow()
{
    // The first touch makes this Done write even if nothing changed since the last one. The second
    // replaces the change mark that this Done used up, so that a test can still store the index in
    // cache.dat afterwards.
    TouchIndex();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    TCacheInfo::Done(&buffer);
    TouchIndex();
    return QJsonDocument::fromJson(buffer.data()).array();
}

// Keeps the order of the index, so comparing the result with a list checks the places of the
// entries as well as their presence.
QStringList Keys(const QJsonArray &aIndex)
{
    QStringList keys;
    for (const QJsonValue &v : aIndex)
        keys << v.toObject().value(QStringLiteral("key")).toString();
    return keys;
}

// Gives each of its tests a temporary root of its own, with the cache folder inside. SetUp only
// names that folder: the tests call Init themselves, because starting up is part of what they
// check. TCacheInfo is used through static calls, so its state is not tied to the fixture object.
class CacheInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Root.isValid());
        // Nothing may reach the real home folder.
        SavedHome = qgetenv("HOME");
        // An unset variable comes back as a null array, which differs from an empty one; TearDown
        // uses this to unset the variable again instead of setting it to nothing.
        SavedXdg = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", (Root.path() + QStringLiteral("/home")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (Root.path() + QStringLiteral("/data")).toLocal8Bit());
        // The closing separator lets the tests append file names directly, and it is the form
        // CachePath returns.
        Folder = Root.path() + QStringLiteral("/cache/");
    }

    void TearDown() override
    {
        // Cleaning runs in the background and must be over before Root is destroyed and removes
        // the folder under it.
        TCacheInfo::WaitForCleaning();
        qputenv("HOME", SavedHome);
        if (SavedXdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", SavedXdg);
    }

    // Starts the cache from a prepared index and returns once cleaning is over, so the caller can
    // check at once which files are left. Files meant to survive must be in the index given here,
    // since cleaning removes the rest; an empty array gives a cache with no entries.
    void InitWithIndex(const QJsonArray &aIndex)
    {
        ASSERT_TRUE(QDir().mkpath(Folder));
        testsupport::WriteFileBytes(Folder + QStringLiteral("cache.dat"), QJsonDocument(aIndex).toJson());
        TCacheInfo::Init(nullptr, Folder);
        TCacheInfo::WaitForCleaning();
    }

    QTemporaryDir Root;
    QString Folder;
    QByteArray SavedHome, SavedXdg;
};

} // namespace

TEST_F(CacheInfoTest, StoresEntriesAcrossRunsInCacheDat)
{
    TCacheInfo::Init(nullptr, Root.path() + QStringLiteral("/cache")); // no separator at the end
    EXPECT_EQ(TCacheInfo::CachePath(), Folder);
    EXPECT_TRUE(QFileInfo(Folder).isDir());
    EXPECT_EQ(TCacheInfo::GetFileName(QStringLiteral("http://h/a")), QString());

    const QString key = QStringLiteral("https://h/teryt?nazwa=Łódź");
    // SaveFile only enters the key and hands out a path with a new name. Writing the file is the
    // caller's part, so nothing exists there until the test puts "sheet" in it.
    const QString path = TCacheInfo::SaveFile(key, QDateTime::currentDateTime().addDays(31));
    const QString name = QFileInfo(path).fileName();
    EXPECT_EQ(QFileInfo(path).absolutePath() + QLatin1Char('/'), Folder);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Fa-f]{32}$")).match(name).hasMatch()) << name.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    testsupport::WriteFileBytes(path, "sheet");
    EXPECT_EQ(TCacheInfo::GetFileName(key), path);

    TCacheInfo::Done();
    const QByteArray written = testsupport::ReadFileBytes(Folder + QStringLiteral("cache.dat"));
    // Compact, single-byte, non-ASCII as \u escapes, no byte-order mark.
    EXPECT_TRUE(written.startsWith("[{"));
    EXPECT_FALSE(written.contains('\n'));
    // A byte above 0x7F is negative as a signed char, so this shows that the whole file is ASCII.
    // The cast is needed because plain char is unsigned on some platforms.
    for (const char c : written)
        EXPECT_GE(static_cast<signed char>(c), 0);
    EXPECT_TRUE(written.contains("\\u0141\\u00f3d\\u017a"));
    const QJsonObject stored = QJsonDocument::fromJson(written).array().at(0).toObject();
    EXPECT_EQ(stored.value(QStringLiteral("fn")).toString(), name);
    EXPECT_TRUE(stored.value(QStringLiteral("vu")).isDouble());
    // The stored expiry was computed slightly earlier than this InDays(31), so a difference of up
    // to 60000 ms, one minute, is accepted.
    EXPECT_NEAR(double(stored.value(QStringLiteral("vu")).toInteger()), double(InDays(31)), 60000.0);

    // The next run finds it again, and the file survives the cleaning.
    TCacheInfo::Init(nullptr, Folder);
    TCacheInfo::WaitForCleaning();
    EXPECT_EQ(TCacheInfo::GetFileName(key), path);
    EXPECT_EQ(testsupport::ReadFileBytes(path), "sheet");
}

TEST_F(CacheInfoTest, DropsExpiredAndForeignEntriesAndCleansOnlyItsOwnFolder)
{
    ASSERT_TRUE(QDir().mkpath(Folder + QStringLiteral("sub")));
    // Lies in Root, one level above the cache folder, so the index entry "../outside" really
    // points at it.
    const QString outside = Root.path() + QStringLiteral("/outside");
    testsupport::WriteFileBytes(outside, "not the cache's");
    const char *const files[] = {"VALID", "ZERO", "PAST", "STRAY", ".hidden", "sub/inner"};
    for (const char *f : files)
        testsupport::WriteFileBytes(Folder + QLatin1String(f), "x");
    // Only "valid" may come through. "zero" and "past" have run out; "up", "abs" and "sub" name
    // something that is not directly in the folder; "self" would hand out the index as a cached
    // file; "dot" is a folder; the last item is no object and has to be skipped without spoiling
    // the others.
    InitWithIndex({
        Entry(QStringLiteral("zero"), QStringLiteral("ZERO"), 0),
        Entry(QStringLiteral("valid"), QStringLiteral("VALID"), InDays(3)),
        Entry(QStringLiteral("past"), QStringLiteral("PAST"), InDays(-1)),
        Entry(QStringLiteral("up"), QStringLiteral("../outside"), InDays(3)),
        Entry(QStringLiteral("abs"), outside, InDays(3)),
        Entry(QStringLiteral("sub"), QStringLiteral("sub/inner"), InDays(3)),
        Entry(QStringLiteral("self"), QStringLiteral("cache.dat"), InDays(3)),
        Entry(QStringLiteral("dot"), QStringLiteral(".."), InDays(3)),
        QJsonValue(QStringLiteral("not an object")),
    });

    EXPECT_TRUE(QFile::exists(Folder + QStringLiteral("VALID")));
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("ZERO")));
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("PAST")));
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("STRAY")));
    // Hidden files, folders, the index and anything outside the folder stay.
    EXPECT_TRUE(QFile::exists(Folder + QStringLiteral(".hidden")));
    EXPECT_TRUE(QFile::exists(Folder + QStringLiteral("sub/inner")));
    EXPECT_TRUE(QFile::exists(Folder + QStringLiteral("cache.dat")));
    EXPECT_EQ(testsupport::ReadFileBytes(outside), "not the cache's");

    for (const char *key : {"zero", "past", "up", "abs", "sub", "self", "dot"})
        EXPECT_EQ(TCacheInfo::GetFileName(QLatin1String(key)), QString()) << key;
    EXPECT_EQ(TCacheInfo::GetFileName(QStringLiteral("valid")), Folder + QStringLiteral("VALID"));
    // Checked again after the lookups, because GetFileName can delete a file too, not only the
    // cleaning.
    EXPECT_EQ(testsupport::ReadFileBytes(outside), "not the cache's");
    EXPECT_EQ(Keys(IndexNow()), QStringList{QStringLiteral("valid")});
}

TEST_F(CacheInfoTest, UnreadableIndexStartsEmpty)
{
    // Three ways to be unreadable: broken syntax, an empty file, and valid JSON whose top level is
    // an object instead of an array.
    for (const QByteArray &bad : {QByteArray("{not json"), QByteArray(), QByteArray("{\"key\":\"a\"}")}) {
        SCOPED_TRACE(bad.toStdString());
        ASSERT_TRUE(QDir().mkpath(Folder));
        testsupport::WriteFileBytes(Folder + QStringLiteral("cache.dat"), bad);
        // With the index rejected no entry names A1, so it counts as a stray and is cleaned away:
        // losing the index also empties the cache folder.
        testsupport::WriteFileBytes(Folder + QStringLiteral("A1"), "x");
        TCacheInfo::Init(nullptr, Folder);
        TCacheInfo::WaitForCleaning();
        EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("A1")));
        EXPECT_TRUE(IndexNow().isEmpty());
    }
}

TEST_F(CacheInfoTest, ReadsAndWritesAGivenStream)
{
    const QJsonArray index{Entry(QStringLiteral("k"), QStringLiteral("F1"), InDays(1))};
    QBuffer in;
    in.setData(QJsonDocument(index).toJson());
    in.open(QIODevice::ReadOnly);
    ASSERT_TRUE(QDir().mkpath(Folder));
    // The file has to be there before the lookup, since an entry whose file is missing is reset
    // and would give an empty path.
    testsupport::WriteFileBytes(Folder + QStringLiteral("F1"), "x");
    TCacheInfo::Init(&in, Folder);
    TCacheInfo::WaitForCleaning();
    EXPECT_EQ(TCacheInfo::GetFileName(QStringLiteral("k")), Folder + QStringLiteral("F1"));

    // Unchanged: nothing written. Changed: written once.
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    TCacheInfo::Done(&out);
    EXPECT_TRUE(out.data().isEmpty());
    TCacheInfo::SaveFile(QStringLiteral("K"), QDateTime::currentDateTime().addDays(1)); // another key
    TCacheInfo::Done(&out);
    // "k" and "K" are both listed, and the new entry goes to the end.
    EXPECT_EQ(Keys(QJsonDocument::fromJson(out.data()).array()), (QStringList{QStringLiteral("k"), QStringLiteral("K")}));
    EXPECT_FALSE(QFile::exists(Folder + QStringLiteral("cache.dat")));
    const qint64 size = out.data().size();
    TCacheInfo::Done(&out);
    EXPECT_EQ(out.data().size(), size);
}

TEST_F(CacheInfoTest, RenewingAnEntryKeepsItsPlaceAndGivesANewFile)
{
    InitWithIndex({});
    const QString a1 = TCacheInfo::SaveFile(QStringLiteral("a"), QDateTime::currentDateTime().addDays(1));
    TCacheInfo::SaveFile(QStringLiteral("b"), QDateTime::currentDateTime().addDays(1));
    testsupport::WriteFileBytes(a1, "old");
    // Renewing gives a new name instead of reusing the old file, so a1 keeps its content on disk
    // while the entry already points to a2.
    const QString a2 = TCacheInfo::SaveFile(QStringLiteral("a"), QDateTime::currentDateTime().addDays(5));
    EXPECT_NE(a1, a2);
    EXPECT_FALSE(QFile::exists(a2));
    const QJsonArray index = IndexNow();
    EXPECT_EQ(Keys(index), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(index.at(0).toObject().value(QStringLiteral("fn")).toString(), QFileInfo(a2).fileName());
    // The old file is no longer named and goes at the next start.
    testsupport::WriteFileBytes(a2, "new");
    // This writes only because IndexNow left the index marked as changed. Otherwise the next Init
    // would read the empty cache.dat from the start of the test, and a2 would be cleaned away as a
    // stray.
    TCacheInfo::Done();
    TCacheInfo::Init(nullptr, Folder);
    TCacheInfo::WaitForCleaning();
    EXPECT_FALSE(QFile::exists(a1));
    EXPECT_EQ(TCacheInfo::GetFileName(QStringLiteral("a")), a2);
}

TEST_F(CacheInfoTest, AFileGoneByHandResetsTheEntryAndCallsItsProcedure)
{
    InitWithIndex({});
    QStringList called;
    TCacheInfo::AddOnDeleteProc(QStringLiteral("gone"), [&](const QString &k) { called << QStringLiteral("first ") + k; });
    TCacheInfo::AddOnDeleteProc(QStringLiteral("gone"), [&](const QString &k) { called << k; }); // replaces
    // No file is written to the path, which looks to the cache just like a file removed by hand.
    // The lookup below then drops the entry and calls the procedure, once and only in its second
    // version.
    TCacheInfo::SaveFile(QStringLiteral("gone"), QDateTime::currentDateTime().addDays(1));
    EXPECT_EQ(TCacheInfo::GetFileName(QStringLiteral("gone")), QString());
    EXPECT_EQ(called, QStringList{QStringLiteral("gone")});
    EXPECT_TRUE(Keys(IndexNow()).isEmpty());
    // Reset and Delete call it too; the procedure may use the cache itself.
    TCacheInfo::AddOnDeleteProc(QStringLiteral("gone"), [&](const QString &k) {
        // The entry is gone by now, yet Reset and Delete still call the procedure. Its own lookup
        // must neither deadlock nor find anything, so each call adds "gone:" with an empty path
        // after the colon.
        called << k + QLatin1Char(':') + TCacheInfo::GetFileName(k);
    });
    TCacheInfo::Reset(QStringLiteral("gone"));
    TCacheInfo::Delete(QStringLiteral("gone"));
    EXPECT_EQ(called, (QStringList{QStringLiteral("gone"), QStringLiteral("gone:"), QStringLiteral("gone:")}));
    // Takes the procedure off the key, as it refers to the local list, which ends with this test
    // while the cache's static state lives on.
    TCacheInfo::AddOnDeleteProc(QStringLiteral("gone"), nullptr);
}

TEST_F(CacheInfoTest, AnExpiredFileIsDeletedWhenAskedFor)
{
    InitWithIndex({});
    // The expiry is a minute in the past from the start, so the first lookup already meets an
    // expired entry and no waiting is needed.
    const QString path = TCacheInfo::SaveFile(QStringLiteral("old"), QDateTime::currentDateTime().addSecs(-60));
    testsupport::WriteFileBytes(path, "x");
    EXPECT_EQ(TCacheInfo::GetFileName(QStringLiteral("old")), QString());
    EXPECT_FALSE(QFile::exists(path));
    // The entry stays until the next start drops it.
    TCacheInfo::Done();
    EXPECT_EQ(Keys(QJsonDocument::fromJson(testsupport::ReadFileBytes(Folder + QStringLiteral("cache.dat"))).array()),
              QStringList{QStringLiteral("old")});
    TCacheInfo::Init(nullptr, Folder);
    // There is no wait for the cleaning before this: dropping the expired entry belongs to reading
    // the index, not to the background work.
    EXPECT_TRUE(Keys(IndexNow()).isEmpty());
}

TEST_F(CacheInfoTest, KeysDifferingInCaseAreDifferentEntries)
{
    InitWithIndex({});
    const QString lower = TCacheInfo::SaveFile(QStringLiteral("http://h/x"), QDateTime::currentDateTime().addDays(1));
    const QString upper = TCacheInfo::SaveFile(QStringLiteral("HTTP://H/X"), QDateTime::currentDateTime().addDays(1));
    testsupport::WriteFileBytes(lower, "l");
    testsupport::WriteFileBytes(upper, "u");
    EXPECT_NE(lower, upper);
    EXPECT_EQ(TCacheInfo::GetFileName(QStringLiteral("http://h/x")), lower);
    EXPECT_EQ(TCacheInfo::GetFileName(QStringLiteral("HTTP://H/X")), upper);
    // A third spelling matches neither entry, so keys are compared exactly and not folded to one
    // case.
    EXPECT_EQ(TCacheInfo::GetFileName(QStringLiteral("Http://h/x")), QString());
}

TEST_F(CacheInfoTest, DefaultFolderIsInTheUsersLocalDataFolder)
{
    // Without arguments the folder comes from the environment, here the XDG_DATA_HOME that SetUp
    // pointed into the temporary root.
    TCacheInfo::Init();
    EXPECT_EQ(TCacheInfo::CachePath(), Root.path() + QStringLiteral("/data/Velmora/cache/"));
    EXPECT_TRUE(QFileInfo(TCacheInfo::CachePath()).isDir());
}

TEST(DeleteFileThread, SparesFilesTheIndexNamesWhileItRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QLatin1Char('/');
    for (const char *f : {"KEEP", "NEW", "OLD"})
        testsupport::WriteFileBytes(folder + QLatin1String(f), "x");
    {
        // The list holds names known at the start, and "keep" spares KEEP, so case does not matter
        // there. The function is asked about names that came into use later, such as NEW. The end
        // of the block destroys the cleaner, which must finish its work first, or the checks below
        // would race with it.
        TDeleteFileThread cleaner(folder, {QStringLiteral("keep")},
                                  [](const QString &aName) { return aName == QLatin1String("NEW"); });
    }
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("KEEP")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("NEW")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("OLD")));
}

TEST_F(CacheInfoTest, IndexIsSafeToUseFromSeveralThreads)
{
    InitWithIndex({});
    std::atomic<int> hits{0};
    std::vector<std::thread> threads;
    // One expiry for all: local-time conversions are not what is under test here.
    const QDateTime tomorrow = QDateTime::currentDateTime().addDays(1);
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t, &hits, tomorrow] {
            for (int i = 0; i < 150; ++i) {
                // All threads contend for the 7 shared keys, while the 5 own keys belong to one
                // thread each. Only lookups of own keys have a result that can be foretold; a
                // shared entry may be renewed or reset by another thread at any moment.
                const QString shared = QStringLiteral("shared%1").arg(i % 7);
                const QString own = QStringLiteral("own%1-%2").arg(t).arg(i % 5);
                const QString path = TCacheInfo::SaveFile(own, tomorrow);
                QFile f(path);
                if (f.open(QIODevice::WriteOnly))
                    f.write("x");
                f.close();
                if (TCacheInfo::GetFileName(own) == path)
                    ++hits;
                TCacheInfo::SaveFile(shared, tomorrow);
                TCacheInfo::GetFileName(shared);
                if (i % 3 == 0)
                    TCacheInfo::Reset(shared);
            }
        });
    }
    for (auto &th : threads)
        th.join();
    // Each pass must find exactly the path it has just been given: 6 threads of 150 passes make
    // 900 hits.
    EXPECT_EQ(hits.load(), 6 * 150);
    const QStringList keys = Keys(IndexNow());
    // A set drops repeats, so equal sizes mean that no key was entered twice by threads saving it
    // at the same time.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    for (int t = 0; t < 6; ++t)
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(keys.contains(QStringLiteral("own%1-%2").arg(t).arg(i)));
}

TEST_F(CacheInfoTest, DownloadsOnceAndAgainAfterExpiry)
{
    auto &server = testsupport::LocalWebServer::Instance();
    ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
    TDownloadOptions options;
    // The local server's own certificate is given as the authority, so that its HTTPS address can
    // be verified.
    options.CaFile = server.CertFile();
    options.TimeoutMs = 10000;
    SetDownloadOptions(options);
    InitWithIndex({});
    // The server object is shared, so earlier requests are cleared before the counts below, which
    // tell a cache hit from a download.
    server.ClearLog();

    // What a web-service client does: ask the cache, else download into the path it gives.
    const auto fetch = [](const QString &aUrl, const QDateTime &aValidUntil) {
        QString path = TCacheInfo::GetFileName(aUrl);
        if (!path.isEmpty())
            return path;
        path = TCacheInfo::SaveFile(aUrl, aValidUntil);
        // The entry is made before the download because SaveFile supplies the path. If the
        // download fails, the entry has to be taken back, or the index would go on naming a file
        // that never arrived.
        if (!DownloadFile(aUrl, path)) {
            TCacheInfo::Reset(aUrl);
            return QString();
        }
        return path;
    };
    const QString url = server.HttpsUrl(QStringLiteral("/file/arkusz"));
    const QString first = fetch(url, QDateTime::currentDateTime().addDays(31));
    EXPECT_EQ(testsupport::ReadFileBytes(first), "content of arkusz");
    EXPECT_EQ(fetch(url, QDateTime::currentDateTime().addDays(31)), first); // a hit
    EXPECT_EQ(server.RequestsFor(QStringLiteral("/file/arkusz")).size(), 1u);

    // Expired: the next call deletes the old file and downloads again into a new one.
    const QString expired = TCacheInfo::SaveFile(url, QDateTime::currentDateTime().addSecs(-1));
    // Saving the same key with a past expiry has replaced the valid entry. The stale content gives
    // the next fetch a real file to delete.
    testsupport::WriteFileBytes(expired, "stale");
    const QString second = fetch(url, QDateTime::currentDateTime().addDays(31));
    EXPECT_FALSE(QFile::exists(expired));
    EXPECT_NE(second, expired);
    EXPECT_NE(second, first);
    EXPECT_EQ(testsupport::ReadFileBytes(second), "content of arkusz");
    // Three fetches, two requests: the second fetch was answered from the cache.
    EXPECT_EQ(server.RequestsFor(QStringLiteral("/file/arkusz")).size(), 2u);

    // A failed download leaves no entry behind.
    const QString missing = server.HttpsUrl(QStringLiteral("/missing"));
    EXPECT_EQ(fetch(missing, QDateTime::currentDateTime().addDays(31)), QString());
    EXPECT_FALSE(Keys(IndexNow()).contains(missing));
    // The options are not tied to the fixture, so the defaults are put back for tests that run
    // later.
    SetDownloadOptions({});
}
