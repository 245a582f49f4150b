// Whole files of the DXF writer: the sample document in each complex-entity mode compared with
// the reviewed golden files, and read by independent readers (GDAL's DXF driver; ezdxf's
// strict reader and audit through python3).
//
// DXF_GOLDEN_UPDATE=1 rewrites the golden files (review the difference before committing).
#include "CadModelDxfWriter.h"
#include "DxfSampleDocument.h"
#include "DxfTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

using namespace dxftest;

namespace {

using TOp = TCadModelDxfWriter::TComplexEntityOperation;

struct TMode
{
    TOp Op;
    const char *Name;
};

const TMode cModes[] = {{TOp::coDrop, "drop"},
                        {TOp::coDropAndLink, "droplink"},
                        {TOp::coCreateGroup, "group"},
                        {TOp::coLinkAndCreateGroup, "linkgroup"},
                        {TOp::coCreateBlock, "block"}};

QString WriteSample(const QTemporaryDir &aDir, const TMode &aMode, bool aMicroStation = false)
{
    auto doc = SampleDocument();
    TCadModelDxfWriter w(std::static_pointer_cast<ICadModelDocument>(doc));
    w.ComplexEntityOperation = aMode.Op;
    w.dxfMicroStationMode = aMicroStation;
    const QString path =
        aDir.filePath(QStringLiteral("sample_%1%2.dxf").arg(QLatin1String(aMode.Name), aMicroStation ? "_ms" : ""));
    EXPECT_TRUE(w.WriteFile(path)) << path.toStdString();
    return path;
}

struct TGdalDatasetCloser
{
    void operator()(GDALDataset *aDs) const { GDALClose(aDs); }
};

/// The "\U+XXXX" escapes of a DXF text decoded.
QString UnescapeDxf(const char *aText)
{
    QString s = QString::fromUtf8(aText ? aText : "");
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.mid(i, 3) == QLatin1String("\\U+") && i + 7 <= s.size()) {
            bool ok = false;
            const ushort code = s.mid(i + 3, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

} // namespace

TEST(DxfWriterFiles, SampleDocumentMatchesGoldenFiles)
{
    QTemporaryDir dir;
    const bool update = qEnvironmentVariableIsSet("DXF_GOLDEN_UPDATE");
    for (const TMode &mode : cModes) {
        for (bool ms : {false, true}) {
            if (ms && mode.Op != TOp::coDropAndLink)
                continue;
            const QString path = WriteSample(dir, mode, ms);
            const QString golden = testsupport::DataPath(
                QStringLiteral("cadmodel/dxf/%1").arg(QFileInfo(path).fileName()));
            const QByteArray actual = ReadAll(path);
            if (update) {
                QFile out(golden);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                out.write(actual);
                continue;
            }
            const QByteArray expected = ReadAll(golden);
            if (actual == expected)
                continue;
            // Show the first line that differs.
            const QList<QByteArray> a = Lines(actual), e = Lines(expected);
            for (qsizetype i = 0; i < std::min(a.size(), e.size()); ++i) {
                if (a[i] != e[i]) {
                    ADD_FAILURE() << mode.Name << (ms ? " (MicroStation)" : "") << ": line " << i + 1 << " is \""
                                  << a[i].toStdString() << "\", expected \"" << e[i].toStdString() << "\"";
                    break;
                }
            }
            EXPECT_EQ(a.size(), e.size()) << mode.Name;
        }
    }
}

TEST(DxfWriterFiles, GdalReadsEveryMode)
{
    GDALAllRegister();
    QTemporaryDir dir;
    for (const TMode &mode : cModes) {
        const QString path = WriteSample(dir, mode);
        CPLErrorReset();
        std::unique_ptr<GDALDataset, TGdalDatasetCloser> ds(
            GDALDataset::Open(path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
        ASSERT_TRUE(ds) << mode.Name << ": " << CPLGetLastErrorMsg();
        ASSERT_EQ(ds->GetLayerCount(), 1);
        OGRLayer *layer = ds->GetLayer(0);
        QStringList handles;
        bool polishText = false, polishLayer = false;
        for (auto &f : *layer) {
            handles << QString::fromUtf8(f->GetFieldAsString("EntityHandle"));
            // GDAL hands the "\U+" escapes on as they are; decoded they are the model's texts.
            if (UnescapeDxf(f->GetFieldAsString("Text")) == QStringLiteral("Zażółć gęślą jaźń"))
                polishText = true;
            if (UnescapeDxf(f->GetFieldAsString("Layer")) == QStringLiteral("Drogi_żwirowe"))
                polishLayer = true;
            EXPECT_TRUE((f->GetGeometryRef() && !f->GetGeometryRef()->IsEmpty()) || f->GetFieldAsString("Text")[0])
                << mode.Name << " " << f->GetFieldAsString("EntityHandle");
        }
        EXPECT_EQ(CPLGetLastErrorType(), CE_None) << mode.Name << ": " << CPLGetLastErrorMsg();
        // Every model-space object: 21 entities, the leaders of the text and of an attribute,
        // the two attributes and the second member of the complex.
        EXPECT_EQ(handles.size(), 24) << mode.Name << " " << handles.join(u' ').toStdString();
        handles.removeDuplicates();
        EXPECT_EQ(handles.size(), 24) << mode.Name;
        EXPECT_TRUE(polishText) << mode.Name;
        EXPECT_TRUE(polishLayer) << mode.Name;
    }
}

TEST(DxfWriterFiles, EzdxfReadsAndAuditsEveryMode)
{
    const QString python = PythonWithEzdxf();
    if (python.isEmpty())
        GTEST_SKIP() << "python3 with ezdxf (Debian package python3-ezdxf) is not installed";
    QTemporaryDir dir;
    QStringList args{testsupport::DataPath(QStringLiteral("cadmodel/dxf/check_ezdxf.py"))};
    for (const TMode &mode : cModes)
        args << WriteSample(dir, mode);
    args << WriteSample(dir, cModes[1], true);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(python, args);
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString output = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("ERROR"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Drogi_żwirowe"))) << output.toStdString();
    std::cout << output.toStdString();
}
