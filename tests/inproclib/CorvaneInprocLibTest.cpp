// The built library CorvaneInprocLib1.1.so, loaded as the CAD program loads it: by a test host
// (dlopen with RTLD_LOCAL, the exports called with the MicroStation host's bare application
// object) and by the CAD host's own server. The parameter and result files are written out by
// hand; what the exports did to the drawing is read from the host.
#include "CorvaneInprocLib.h"

#include "CadHostServer.h"
#include "CadHostTestSupport.h"
#include "CorvaneInprocCalls.h"
#include "CvnServer.h"
#include "RvxUtils.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace cadhosttest;

namespace {

const QString InprocTestEndFile = QStringLiteral("Corvane_ustn_MergePreparedDxf_end.tmp");
const QString InprocTestNothingDumped = QStringLiteral("0.00000000\r\n0.00000000\r\n0.00000000\r\n0\r\n");

QString InprocTestData(const QString &aName)
{
    return testsupport::DataPath(aName);
}

// The built library, loaded once for the program as the server loads it.
struct TInprocTestLibrary {
    TCvnDllFunc Merge = nullptr;
    TCvnDllFunc Dump = nullptr;
    TCvnDllFunc SetXdata = nullptr;
    void *Handle = nullptr;
    QString Error;
};

const TInprocTestLibrary &InprocTestLoaded()
{
    static const TInprocTestLibrary library = [] {
        TInprocTestLibrary loaded;
        loaded.Handle = ::dlopen(CARTHIS_INPROC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!loaded.Handle) {
            loaded.Error = QString::fromLocal8Bit(::dlerror());
            return loaded;
        }
        loaded.Merge = reinterpret_cast<TCvnDllFunc>(::dlsym(loaded.Handle, "cvnMergePreparedDxfProc"));
        loaded.Dump = reinterpret_cast<TCvnDllFunc>(::dlsym(loaded.Handle, "cvnDumpProc"));
        loaded.SetXdata = reinterpret_cast<TCvnDllFunc>(::dlsym(loaded.Handle, "cvnSetXdataStringsProc"));
        return loaded;
    }();
    return library;
}

QString InprocTestRead(const QString &aPath)
{
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

void InprocTestWrite(const QString &aPath, const QString &aText)
{
    testsupport::WriteFileBytes(aPath, TDocumentCadHost::EncodeFileText(aText));
}

// The function and data symbols a 64-bit ELF file defines in one of its symbol tables
// (SHT_DYNSYM: what it exports; SHT_SYMTAB: everything it was linked from); empty on a file
// that is not such.
std::set<std::string> InprocTestElfSymbols(const QString &aPath, quint32 aTableType)
{
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const auto at = [&](quint64 aOffset, quint64 aSize) {
        return aOffset <= quint64(bytes.size()) && aSize <= quint64(bytes.size()) - aOffset ? bytes.constData() + aOffset
                                                                                           : nullptr;
    };
    Elf64_Ehdr header;
    const char *h = at(0, sizeof header);
    if (!h || std::memcmp(h, ELFMAG, SELFMAG) != 0 || h[EI_CLASS] != ELFCLASS64)
        return {};
    std::memcpy(&header, h, sizeof header);
    const auto section = [&](quint32 aIndex, Elf64_Shdr &aSection) {
        const char *p = at(header.e_shoff + quint64(aIndex) * header.e_shentsize, sizeof aSection);
        if (p)
            std::memcpy(&aSection, p, sizeof aSection);
        return p != nullptr;
    };
    std::set<std::string> names;
    for (quint32 i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr table, strings;
        if (!section(i, table) || table.sh_type != aTableType || !section(table.sh_link, strings))
            continue;
        for (quint64 offset = 0; offset + sizeof(Elf64_Sym) <= table.sh_size; offset += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            const char *p = at(table.sh_offset + offset, sizeof symbol);
            if (!p)
                break;
            std::memcpy(&symbol, p, sizeof symbol);
            const int type = ELF64_ST_TYPE(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || (type != STT_FUNC && type != STT_OBJECT && type != STT_TLS &&
                                                 type != STT_GNU_IFUNC))
                continue;
            const char *name = at(strings.sh_offset + symbol.st_name, 1);
            if (name)
                names.insert(std::string(name, ::strnlen(name, bytes.constData() + bytes.size() - name)));
        }
    }
    return names;
}

class CorvaneInprocLibTest : public CadHostTest
{
protected:
    void SetUp() override
    {
        CadHostTest::SetUp();
        CadInteractive = false;
        const TInprocTestLibrary &library = InprocTestLoaded();
        ASSERT_TRUE(library.Handle) << library.Error.toStdString();
        ASSERT_TRUE(library.Merge && library.Dump && library.SetXdata);
    }
    void TearDown() override
    {
        WithdrawCadHostServer();
        SetCorvaneProgramFolder(QString());
        CadHostTest::TearDown();
    }

    // A MicroStation host with the merge's drawing (the cell ZNAK and one line).
    void UseUstnHost(const QString &aDrawing = QStringLiteral("cadlink/ustnmerge/host.dxf"))
    {
        UseColumn(THostColumn::UstnCom);
        Host->OpenDrawing(InprocTestData(aDrawing));
    }

    quint32 Call(TCvnDllFunc aExport, const QByteArray &aName, int aPlatform = 2)
    {
        return aExport(Host->Application().get(), 8.11, aPlatform, aName.constData());
    }

    // The merge's parameter file: ten lines, the application id of line 3 not the session's, line
    // 9 empty.
    QString MergeParameters(const QString &aDxf, const QString &aHandleFile, bool aCollect = true)
    {
        return QStringLiteral("MergePreparedDxf\r\n%1\r\nINNE\r\n%2\r\n%3\r\n0\r\n1\r\n0\r\n\r\n1\r\n")
            .arg(aDxf, aCollect ? QStringLiteral("1") : QStringLiteral("0"), aHandleFile);
    }
};

} // namespace

// A merge through the loaded library: every element of the DXF reaches the drawing and the handle
// list names them; a DXF that cannot be merged answers "0" and keeps the old handle list; a
// parameter file of nine lines is an escaped error with no end file.
TEST_F(CorvaneInprocLibTest, MergeAnswersInTheEndFileAndHandleList)
{
    UseUstnHost();
    const qsizetype before = Host->EntityHandles().size();
    const QString handles = TempFolder + QStringLiteral("uchwyty.tmp");
    const QString endFile = TempFolder + InprocTestEndFile;
    InprocTestWrite(TempFolder + QStringLiteral("merge.par"),
                    MergeParameters(InprocTestData(QStringLiteral("cadlink/ustnmerge/merge.dxf")), handles));
    EXPECT_EQ(Call(InprocTestLoaded().Merge, "merge.par"), 0u);
    EXPECT_EQ(InprocTestRead(endFile), QStringLiteral("_\r\n"));
    const QStringList ids = InprocTestRead(handles).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(ids.size(), 6) << Host->Trace().join(u'\n').toStdString();
    EXPECT_EQ(Host->EntityHandles().size(), before + 6);
    for (const QString &id : ids)
        EXPECT_TRUE(Host->EntityByHandle(QString::number(id.toLongLong(), 16).toUpper())) << id.toStdString();
    EXPECT_FALSE(QFileInfo::exists(TempFolder + QStringLiteral("merge.par_out")));
    // Line 3 named "INNE": the merged elements carry their extended data under the session's
    // own application id, and "INNE" is neither used nor registered.
    QStringList arvex;
    for (const QString &id : ids) {
        const QString handle = QString::number(id.toLongLong(), 16).toUpper();
        EXPECT_FALSE(Host->EntityXData(handle, QStringLiteral("INNE"))) << id.toStdString();
        if (const std::optional<TCadHostXData> data = Host->EntityXData(handle, QStringLiteral("ARVEX")))
            for (const QVariant &value : data->Values)
                arvex << value.toString();
    }
    EXPECT_TRUE(arvex.contains(QStringLiteral("ID=7 NAZWA=Łąka"))) << arvex.join(u'|').toStdString();
    EXPECT_TRUE(arvex.contains(QStringLiteral("ZNAK=1"))) << arvex.join(u'|').toStdString();
    EXPECT_FALSE(Host->IsAppIdRegistered(QStringLiteral("INNE")));

    // A broken DXF: "0", the previous list untouched, nothing drawn.
    InprocTestWrite(handles, QStringLiteral("stara lista\r\n"));
    InprocTestWrite(TempFolder + QStringLiteral("merge.par"),
                    MergeParameters(InprocTestData(QStringLiteral("cadlink/ustnmerge/broken.dxf")), handles));
    EXPECT_EQ(Call(InprocTestLoaded().Merge, "merge.par"), 0u);
    EXPECT_EQ(InprocTestRead(endFile), QStringLiteral("0\r\n"));
    EXPECT_EQ(InprocTestRead(handles), QStringLiteral("stara lista\r\n"));
    EXPECT_EQ(Host->EntityHandles().size(), before + 6);

    // Nine lines: nothing merged, no end file.
    QFile::remove(endFile);
    QString nine = MergeParameters(InprocTestData(QStringLiteral("cadlink/ustnmerge/merge.dxf")), handles);
    nine.chop(QStringLiteral("1\r\n").size());
    InprocTestWrite(TempFolder + QStringLiteral("merge.par"), nine);
    EXPECT_EQ(Call(InprocTestLoaded().Merge, "merge.par"), CvnDllFuncUnexpected);
    EXPECT_FALSE(QFileInfo::exists(endFile));
    EXPECT_EQ(Host->EntityHandles().size(), before + 6);
}

// The dump: four lines also when nothing was dumped (another platform); a dump of the whole
// drawing answers 1 and leaves the dump file.
TEST_F(CorvaneInprocLibTest, DumpAnswersFourLines)
{
    UseUstnHost(QStringLiteral("cadhost/ustndump/small.dxf"));
    const QString dump = TempFolder + QStringLiteral("zrzut.tmp");
    InprocTestWrite(TempFolder + QStringLiteral("abc.tmp"), QStringLiteral("\r\n%1\r\n\r\n\r\n0\r\n").arg(dump));

    EXPECT_EQ(Call(InprocTestLoaded().Dump, "abc.tmp", 12), 0u);
    EXPECT_EQ(InprocTestRead(TempFolder + QStringLiteral("abc.tmp_out")), InprocTestNothingDumped);
    EXPECT_FALSE(QFileInfo::exists(dump));

    // An old dump never passes for a new one.
    InprocTestWrite(dump, QStringLiteral("stary zrzut"));
    EXPECT_EQ(Call(InprocTestLoaded().Dump, "abc.tmp", 2), 0u);
    EXPECT_EQ(InprocTestRead(TempFolder + QStringLiteral("abc.tmp_out")),
              QStringLiteral("0.00000000\r\n0.00000000\r\n0.00000000\r\n1\r\n"));
    const QString text = InprocTestRead(dump);
    EXPECT_FALSE(text.contains(QStringLiteral("stary zrzut")));
    // The three elements of the drawing, each closed.
    EXPECT_EQ(text.count(QStringLiteral("EndElement\r\n")), 3) << text.toStdString();
}

// Extended data by handle: the strings land on the elements under the session's application id;
// a missing list file is an escaped error with no "_out" file.
TEST_F(CorvaneInprocLibTest, SetXdataStoresStringsByHandle)
{
    UseUstnHost(QStringLiteral("cadhost/ustndump/small.dxf"));
    const QStringList hosted = Host->EntityHandles();
    ASSERT_GE(hosted.size(), 2);
    QString ids;
    for (int i = 0; i < 2; ++i)
        ids += QString::number(hosted.at(i).toLongLong(nullptr, 16)) + QStringLiteral("\r\n");
    InprocTestWrite(TempFolder + QStringLiteral("h.tmp"), ids);
    InprocTestWrite(TempFolder + QStringLiteral("s.tmp"), QStringLiteral("NR=1 OPIS=Łąka\r\nNR=2\r\n"));
    InprocTestWrite(TempFolder + QStringLiteral("x.tmp"),
                    QStringLiteral("\r\n%1h.tmp\r\n%1s.tmp\r\n").arg(TempFolder));
    EXPECT_EQ(Call(InprocTestLoaded().SetXdata, "x.tmp"), 0u);
    EXPECT_EQ(InprocTestRead(TempFolder + QStringLiteral("x.tmp_out")), QStringLiteral("1\r\n"));
    const std::optional<TCadHostXData> first = Host->EntityXData(hosted.at(0), QStringLiteral("ARVEX"));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->Values.contains(QVariant(QStringLiteral("NR=1 OPIS=Łąka")))) << Host->Trace().join(u'\n').toStdString();

    QFile::remove(TempFolder + QStringLiteral("x.tmp_out"));
    QFile::remove(TempFolder + QStringLiteral("s.tmp"));
    EXPECT_EQ(Call(InprocTestLoaded().SetXdata, "x.tmp"), CvnDllFuncUnexpected);
    EXPECT_FALSE(QFileInfo::exists(TempFolder + QStringLiteral("x.tmp_out")));
}

// Names that reach outside the temporary folder are refused before any work; a missing parameter
// file is an escaped error too.
TEST_F(CorvaneInprocLibTest, NamesOutsideTheTemporaryFolderAreRefused)
{
    UseUstnHost();
    const QString outside = TempFolder + QStringLiteral("../poza.tmp");
    InprocTestWrite(outside, QStringLiteral("\r\n%1zrzut.tmp\r\n\r\n\r\n0\r\n").arg(TempFolder));
    const struct {
        const char *Name;
        QByteArray File;
    } names[] = {{"a parent", "../poza.tmp"}, {"a folder", "sub/x"}, {"a backslash", "..\\poza.tmp"},
                 {"the folder itself", "."}, {"the parent folder", ".."}, {"empty", ""}, {"missing", "brak.tmp"}};
    for (const auto &c : names) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Call(InprocTestLoaded().Dump, c.File), CvnDllFuncUnexpected);
        EXPECT_EQ(Call(InprocTestLoaded().Merge, c.File), CvnDllFuncUnexpected);
        EXPECT_EQ(Call(InprocTestLoaded().SetXdata, c.File), CvnDllFuncUnexpected);
    }
    EXPECT_FALSE(QFileInfo::exists(outside + QStringLiteral("_out")));

    // A handle list or dump named outside the folder, or naming the folder or its parent, is
    // refused too.
    const QString outsideFiles[] = {TempFolder + QStringLiteral("../d.dump"), TempFolder + QStringLiteral(".."),
                                    TempFolder + QStringLiteral("."), QStringLiteral("..")};
    for (const QString &file : outsideFiles) {
        SCOPED_TRACE(file.toStdString());
        InprocTestWrite(TempFolder + QStringLiteral("d.tmp"), QStringLiteral("\r\n%1\r\n\r\n\r\n0\r\n").arg(file));
        EXPECT_EQ(Call(InprocTestLoaded().Dump, "d.tmp"), CvnDllFuncUnexpected);
        EXPECT_FALSE(QFileInfo::exists(TempFolder + QStringLiteral("d.tmp_out")));
    }
    EXPECT_TRUE(QFileInfo(TempFolder).isDir());
    const QString outsideLists[] = {QStringLiteral("/etc/uchwyty"), TempFolder + QStringLiteral(".."), QStringLiteral("..")};
    for (const QString &file : outsideLists) {
        SCOPED_TRACE(file.toStdString());
        InprocTestWrite(TempFolder + QStringLiteral("m.tmp"),
                        MergeParameters(InprocTestData(QStringLiteral("cadlink/ustnmerge/merge.dxf")), file));
        EXPECT_EQ(Call(InprocTestLoaded().Merge, "m.tmp"), CvnDllFuncUnexpected);
        EXPECT_FALSE(QFileInfo::exists(TempFolder + InprocTestEndFile));
    }
}

// A link planted under a result's name is replaced by the result, never written through.
TEST_F(CorvaneInprocLibTest, ResultReplacesALinkInsteadOfFollowingIt)
{
    UseUstnHost();
    const QString victim = TempFolder + QStringLiteral("../ofiara.txt");
    InprocTestWrite(victim, QStringLiteral("nie ruszac"));
    ASSERT_TRUE(QFile::link(victim, TempFolder + QStringLiteral("abc.tmp_out")));
    InprocTestWrite(TempFolder + QStringLiteral("abc.tmp"), QStringLiteral("\r\n%1zrzut.tmp\r\n\r\n\r\n0\r\n").arg(TempFolder));
    EXPECT_EQ(Call(InprocTestLoaded().Dump, "abc.tmp", 12), 0u);
    EXPECT_EQ(InprocTestRead(victim), QStringLiteral("nie ruszac"));
    const QFileInfo out(TempFolder + QStringLiteral("abc.tmp_out"));
    EXPECT_FALSE(out.isSymLink());
    EXPECT_EQ(InprocTestRead(out.filePath()), InprocTestNothingDumped);

    // A folder under the result's name is refused.
    ASSERT_TRUE(QDir().mkpath(TempFolder + QStringLiteral("dir.tmp_out")));
    InprocTestWrite(TempFolder + QStringLiteral("dir.tmp"), QStringLiteral("\r\n%1zrzut.tmp\r\n\r\n\r\n0\r\n").arg(TempFolder));
    EXPECT_EQ(Call(InprocTestLoaded().Dump, "dir.tmp", 12), CvnDllFuncUnexpected);
}

// The merge's end file and handle list the same: a link planted under either name is replaced by
// the file, its target keeps what it held; the end file also when the merge fails.
TEST_F(CorvaneInprocLibTest, MergeResultsReplaceALinkInsteadOfFollowingIt)
{
    const QString handles = TempFolder + QStringLiteral("uchwyty.tmp");
    const QString endFile = TempFolder + InprocTestEndFile;
    const struct {
        const char *Name;
        QString Linked;
        const char *Dxf;
        QString Written; // what the file under the link's name holds afterwards
    } cases[] = {
        {"the end file", endFile, "merge.dxf", QStringLiteral("_\r\n")},
        {"the end file of a failed merge", endFile, "broken.dxf", QStringLiteral("0\r\n")},
        {"the handle list", handles, "merge.dxf", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        UseUstnHost();
        QFile::remove(handles);
        QFile::remove(endFile);
        const QString victim = TempFolder + QStringLiteral("../ofiara.txt");
        InprocTestWrite(victim, QStringLiteral("nie ruszac"));
        ASSERT_TRUE(QFile::link(victim, c.Linked));
        InprocTestWrite(TempFolder + QStringLiteral("merge.par"),
                        MergeParameters(InprocTestData(QStringLiteral("cadlink/ustnmerge/") + QLatin1String(c.Dxf)), handles));
        EXPECT_EQ(Call(InprocTestLoaded().Merge, "merge.par"), 0u);
        EXPECT_EQ(InprocTestRead(victim), QStringLiteral("nie ruszac"));
        const QFileInfo written(c.Linked);
        EXPECT_FALSE(written.isSymLink());
        EXPECT_TRUE(written.isFile());
        if (c.Written.isNull()) {
            // Every merged element's id, one a line.
            const QStringList ids = InprocTestRead(c.Linked).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
            EXPECT_EQ(ids.size(), 6) << InprocTestRead(c.Linked).toStdString();
            EXPECT_EQ(InprocTestRead(endFile), QStringLiteral("_\r\n"));
        } else {
            EXPECT_EQ(InprocTestRead(c.Linked), c.Written);
        }
        QFile::remove(victim);
    }
}

// The CAD host's server loads the library by its absolute path and calls the export with the
// host; the link's own merge reaches it through the server.
TEST_F(CorvaneInprocLibTest, HostServerLoadsTheLibrary)
{
    UseUstnHost();
    const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
    const QString folder = TempFolder + QStringLiteral("program");
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::link(QStringLiteral(CARTHIS_INPROC_LIBRARY), folder + QLatin1Char('/') + CorvaneInprocLibFileName));
    const QString base = folder + QStringLiteral("/CorvaneInprocLib1.1");
    const QVariant serverObject = OleVariant(CreateObjectInCadHost(*Host, CvnServerProgId));
    const QString handles = TempFolder + QStringLiteral("uchwyty.tmp");
    InprocTestWrite(TempFolder + QStringLiteral("merge.par"),
                    MergeParameters(InprocTestData(QStringLiteral("cadlink/ustnmerge/merge.dxf")), handles));
    OleCall(serverObject, QStringLiteral("RunCvnDllFunc"),
            {OleVariant(Host->Application()), 8.11, cadUstn, base, QStringLiteral("cvnMergePreparedDxfProc"),
             QStringLiteral("merge.par")});
    ASSERT_EQ(server->LibraryCalls().size(), 1u);
    EXPECT_TRUE(server->LibraryCalls().back().Loaded);
    EXPECT_EQ(server->LibraryCalls().back().ResultCode, 0u);
    EXPECT_EQ(InprocTestRead(TempFolder + InprocTestEndFile), QStringLiteral("_\r\n"));
    EXPECT_EQ(InprocTestRead(handles).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 6);

    // A name reaching out of the folder never gets to the library.
    EXPECT_THROW(OleCall(serverObject, QStringLiteral("RunCvnDllFunc"),
                         {OleVariant(Host->Application()), 8.11, cadUstn, base, QStringLiteral("cvnDumpProc"),
                          QStringLiteral("../x")}),
                 EOleError);
    EXPECT_EQ(server->LibraryCalls().size(), 1u);

    // The library answers an escaped error with its code.
    OleCall(serverObject, QStringLiteral("RunCvnDllFunc"),
            {OleVariant(Host->Application()), 8.11, cadUstn, base, QStringLiteral("cvnDumpProc"), QStringLiteral("brak.tmp")});
    EXPECT_EQ(server->LibraryCalls().back().ResultCode, CvnDllFuncUnexpected);
}

// The library keeps its copies of the CAD link, the common library and the platform to itself:
// it exports the three entry points only, its other functions are not found through its handle,
// and loaded locally (by this test and by the server) not even the exports reach the process's
// global scope, where they could stand in for the program's own.
TEST_F(CorvaneInprocLibTest, OnlyTheThreeExportsAreVisible)
{
    const QString library = QStringLiteral(CARTHIS_INPROC_LIBRARY);
    const std::set<std::string> exports = {"cvnDumpProc", "cvnMergePreparedDxfProc", "cvnSetXdataStringsProc"};
    EXPECT_EQ(InprocTestElfSymbols(library, SHT_DYNSYM), exports);

    // Functions of the static copies inside: named in the library's own symbol table (so the
    // names are right), yet never found through the loaded handle.
    const std::set<std::string> linked = InprocTestElfSymbols(library, SHT_SYMTAB);
    void *handle = InprocTestLoaded().Handle;
    for (const char *inside : {"_Z11InitCadLinkv", "_Z10GetTempDirv", "_Z14SetHostSessioniP17IAutomationObjectd",
                               "_Z23CorvaneMergePreparedDxfP17IAutomationObjectdiPKc"}) {
        SCOPED_TRACE(inside);
        EXPECT_TRUE(linked.count(inside));
        EXPECT_EQ(::dlsym(handle, inside), nullptr);
    }

    // The server loads the same file again and calls it; the exports stay local all the same.
    UseUstnHost();
    const std::shared_ptr<TCadHostServer> server = OfferCadHostServer();
    const QString folder = TempFolder + QStringLiteral("program");
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::link(library, folder + QLatin1Char('/') + CorvaneInprocLibFileName));
    const QVariant serverObject = OleVariant(CreateObjectInCadHost(*Host, CvnServerProgId));
    OleCall(serverObject, QStringLiteral("RunCvnDllFunc"),
            {OleVariant(Host->Application()), 8.11, cadUstn, folder + QStringLiteral("/CorvaneInprocLib1.1"),
             QStringLiteral("cvnDumpProc"), QStringLiteral("brak.tmp")});
    ASSERT_EQ(server->LibraryCalls().size(), 1u);
    EXPECT_TRUE(server->LibraryCalls().back().Loaded);
    for (const std::string &name : exports) {
        SCOPED_TRACE(name);
        EXPECT_NE(::dlsym(handle, name.c_str()), nullptr);
        EXPECT_EQ(::dlsym(RTLD_DEFAULT, name.c_str()), nullptr);
    }
}
