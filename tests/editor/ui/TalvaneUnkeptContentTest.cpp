// A drawing with content the editor does not keep: announced once on opening, asked about
// before a save writes a file without it, and the drawing's own linetype scale.
#include "TalvaneTestSupport.h"

#include "CadModelDxfReader.h"
#include "StdDialogs.h"
#include "TalvaneDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <deque>
#include <limits>
#include <string>

namespace {

using talvanetest::TalvaneFixture;

/// Answers the message boxes one after another (Cancel when no answer is left) and keeps
/// their texts.
struct TTalvaneAnswers
{
    QStringList Texts;
    std::deque<int> Answers;
    TMessageDialogHook Previous;

    TTalvaneAnswers()
    {
        Previous = SetMessageDialogHook([this](const QString &aMsg, TMsgDlgType, TMsgDlgButtons, qint64) {
            Texts << aMsg;
            if (Answers.empty())
                return int(mrCancel);
            const int answer = Answers.front();
            Answers.pop_front();
            return answer;
        });
    }
    ~TTalvaneAnswers() { SetMessageDialogHook(Previous); }
};

// A line, two dimensions and a leader: the editor keeps the line only.
const char *const TalvaneWithDimensions = "0\nSECTION\n2\nENTITIES\n"
                                          "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n100\n21\n50\n31\n0\n"
                                          "0\nDIMENSION\n8\n0\n10\n1\n20\n1\n"
                                          "0\nLEADER\n8\n0\n"
                                          "0\nDIMENSION\n8\n0\n10\n5\n20\n5\n"
                                          "0\nENDSEC\n0\nEOF\n";
const char *const TalvanePlain = "0\nSECTION\n2\nENTITIES\n"
                                 "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n100\n21\n50\n31\n0\n"
                                 "0\nENDSEC\n0\nEOF\n";

class TalvaneUnkeptContent : public TalvaneFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        TalvaneFixture::SetUp();
    }

    QString Write(const QString &aName, const QByteArray &aData)
    {
        const QString path = Dir.filePath(aName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aData);
        return path;
    }

    static QByteArray Bytes(const QString &aPath)
    {
        QFile f(aPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir Dir;
};

const QString TalvaneAnnounced =
    QStringLiteral("Rysunek zawiera obiekty, których edytor nie przechowuje: DIMENSION 2, LEADER 1");
const QString TalvaneQuestion = QStringLiteral("Zapis usunie z pliku: DIMENSION 2, LEADER 1");

TEST_F(TalvaneUnkeptContent, OpeningSaysOnceWhatCannotBeKept)
{
    const QString withDimensions = Write(QStringLiteral("wymiary.dxf"), TalvaneWithDimensions);
    const QString plain = Write(QStringLiteral("linia.dxf"), TalvanePlain);
    TTalvaneAnswers answers;
    ASSERT_TRUE(Frm->OpenDrawing(withDimensions));
    EXPECT_EQ(answers.Texts, QStringList{TalvaneAnnounced}) << "one message box, kind and count";
    EXPECT_EQ(Frm->StatusPrompt->text(), TalvaneAnnounced);
    EXPECT_EQ(Frm->UnkeptContent(), QStringLiteral("DIMENSION 2, LEADER 1"));
    EXPECT_EQ(Space()->Get_Count(), 1);

    // A drawing with nothing passed over opens silently, and its save asks nothing.
    ASSERT_TRUE(Frm->OpenDrawing(plain));
    EXPECT_EQ(answers.Texts.size(), 1);
    EXPECT_TRUE(Frm->UnkeptContent().isEmpty());
    AddLine({{0, 0, 0}, {10, 10, 0}});
    EXPECT_TRUE(Frm->SaveChangedDrawing());
    EXPECT_EQ(answers.Texts.size(), 1);
    // So does a new drawing after the one with dimensions.
    ASSERT_TRUE(Frm->OpenDrawing(withDimensions));
    Frm->NewDrawing();
    EXPECT_TRUE(Frm->UnkeptContent().isEmpty());
}

TEST_F(TalvaneUnkeptContent, SaveAsksBeforeWritingAFileWithoutIt)
{
    const QString path = Write(QStringLiteral("wymiary.dxf"), TalvaneWithDimensions);
    const QByteArray original = Bytes(path);
    TTalvaneAnswers answers;
    ASSERT_TRUE(Frm->OpenDrawing(path));
    AddLine({{0, 0, 0}, {10, 10, 0}});

    // "No": nothing written, the drawing still unsaved and bound to its file.
    answers.Texts.clear();
    answers.Answers = {mrNo};
    EXPECT_FALSE(Frm->SaveChangedDrawing());
    ASSERT_EQ(answers.Texts.size(), 1);
    EXPECT_TRUE(answers.Texts[0].startsWith(TalvaneQuestion)) << qPrintable(answers.Texts[0]);
    EXPECT_EQ(Bytes(path), original);
    EXPECT_TRUE(Frm->HasUnsavedChanges());
    EXPECT_EQ(Frm->FilePath(), path);

    // Under a new name too: the file is not created and the drawing keeps its own.
    const QString other = Dir.filePath(QStringLiteral("kopia.dxf"));
    answers.Answers = {mrNo};
    EXPECT_FALSE(Frm->SaveDrawingAs(other));
    EXPECT_EQ(answers.Texts.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_EQ(Frm->FilePath(), path);

    // The close question's "Yes" reaches the same question; its "No" keeps the window open.
    answers.Answers = {mrYes, mrNo};
    EXPECT_FALSE(Frm->CheckSaveDrawingBeforeClose());
    ASSERT_EQ(answers.Texts.size(), 4);
    EXPECT_TRUE(answers.Texts[3].startsWith(TalvaneQuestion));
    EXPECT_EQ(Bytes(path), original);

    // "Yes" writes; the file no longer holds what the editor could not keep.
    answers.Answers = {mrYes};
    EXPECT_TRUE(Frm->SaveChangedDrawing());
    EXPECT_EQ(answers.Texts.size(), 5);
    EXPECT_FALSE(Frm->HasUnsavedChanges());
    EXPECT_FALSE(Bytes(path).contains("DIMENSION"));
    EXPECT_TRUE(Bytes(path).contains("LINE"));

    // Later saves of that file do not ask again.
    AddLine({{20, 0, 0}, {30, 10, 0}});
    EXPECT_TRUE(Frm->SaveChangedDrawing());
    EXPECT_EQ(answers.Texts.size(), 5);

    // Another file is asked about once, then written without a question.
    answers.Answers = {mrYes};
    EXPECT_TRUE(Frm->SaveDrawingAs(other));
    ASSERT_EQ(answers.Texts.size(), 6);
    EXPECT_TRUE(answers.Texts[5].startsWith(TalvaneQuestion));
    EXPECT_TRUE(QFileInfo::exists(other));
    AddLine({{40, 0, 0}, {50, 10, 0}});
    EXPECT_TRUE(Frm->SaveChangedDrawing());
    EXPECT_EQ(answers.Texts.size(), 6);
}

/// Runs of background pixels between ink along a row of the image, from x0 to x1.
int TalvaneGapsAlong(const QImage &aImage, int aRow, int x0, int x1)
{
    const QColor background = aImage.pixelColor(0, 0);
    int gaps = 0;
    bool ink = false;
    for (int x = x0; x <= x1; ++x) {
        const bool here = aImage.pixelColor(x, aRow) != background;
        if (ink && !here)
            ++gaps;
        ink = here;
    }
    return gaps;
}

TEST_F(TalvaneUnkeptContent, DashesFollowTheDrawingsLinetypeScale)
{
    // DASHED: dash 10, gap 5 drawing units; the line is 600 units long, a unit a pixel.
    const std::string tables = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLTYPE\n70\n1\n"
                               "0\nLTYPE\n2\nDASHED\n70\n0\n3\n__ __\n72\n65\n73\n2\n40\n15\n49\n10\n49\n-5\n"
                               "0\nENDTAB\n0\nENDSEC\n";
    const std::string entities = "0\nSECTION\n2\nENTITIES\n"
                                 "0\nLINE\n8\n0\n6\nDASHED\n10\n100\n20\n300\n30\n0\n11\n700\n21\n300\n31\n0\n"
                                 "0\nENDSEC\n0\nEOF\n";
    const QString path = Write(QStringLiteral("kreski.dxf"), QByteArray::fromStdString(tables + entities));
    const auto gaps = [&] {
        Frm->StopRedraw();
        Frm->View().SetScale(1.0);
        Frm->View().SetCenter({W / 2.0, H / 2.0, 0});
        Frm->Redraw(false);
        const QImage picture = Frm->GrabView();
        return TalvaneGapsAlong(picture, Pix(0, 300).y(), Pix(100, 0).x() + 1, Pix(700, 0).x() - 1);
    };

    // A drawing that says its linetype scale is 2: dashes twice as long, half as many gaps.
    const auto read = TTalvaneDocument::Create();
    TCadModelDxfReader(std::static_pointer_cast<ICadModelDocument>(read)).ReadDXF(path);
    read->SetVariable(QStringLiteral("LTSCALE"), 2.0);
    Frm->SetDocument(read);
    EXPECT_EQ(Frm->Drawer->GlobalLinetypeScale, 2.0);
    const int scaled = gaps();
    uitest::SaveArtifact(Frm.get(), QStringLiteral("TalvaneLinetypeScale2"));
    EXPECT_GE(scaled, 19);
    EXPECT_LE(scaled, 21);

    // A document without one (a new drawing, a feature's) leaves the scale in force.
    Frm->NewDrawing();
    EXPECT_EQ(Frm->Drawer->GlobalLinetypeScale, 2.0);

    // A file without $LTSCALE opens at 1: 40 repetitions of the pattern.
    ASSERT_TRUE(Frm->OpenDrawing(path));
    EXPECT_EQ(Frm->Drawer->GlobalLinetypeScale, 1.0);
    const int plain = gaps();
    uitest::SaveArtifact(Frm.get(), QStringLiteral("TalvaneLinetypeScale1"));
    EXPECT_GE(plain, 39);
    EXPECT_LE(plain, 41);

    // A file that says $LTSCALE 2 opens at 2 and draws the dashes of the scaled document above.
    const std::string header = "0\nSECTION\n2\nHEADER\n9\n$LTSCALE\n40\n2.0\n0\nENDSEC\n";
    const QString scaledFile =
        Write(QStringLiteral("kreski2.dxf"), QByteArray::fromStdString(header + tables + entities));
    ASSERT_TRUE(Frm->OpenDrawing(scaledFile));
    EXPECT_EQ(Frm->Drawer->GlobalLinetypeScale, 2.0);
    EXPECT_EQ(gaps(), scaled);
    ASSERT_TRUE(Frm->OpenDrawing(path));
    EXPECT_EQ(Frm->Drawer->GlobalLinetypeScale, 1.0);

    // A scale that is no positive number counts as none: the one in force stays.
    const auto withScale = [](const QVariant &aScale) {
        const auto document = TTalvaneDocument::Create();
        document->SetVariable(QStringLiteral("LTSCALE"), aScale);
        return document;
    };
    for (const QVariant &bad : {QVariant(0.0), QVariant(-3.0), QVariant(QStringLiteral("abc")),
                                QVariant(std::numeric_limits<double>::infinity())}) {
        Frm->SetDocument(withScale(3.0));
        ASSERT_EQ(Frm->Drawer->GlobalLinetypeScale, 3.0);
        Frm->SetDocument(withScale(bad));
        EXPECT_EQ(Frm->Drawer->GlobalLinetypeScale, 3.0) << qPrintable(bad.toString());
    }
    Frm->SetDocument(withScale(QStringLiteral("0.5")));
    EXPECT_EQ(Frm->Drawer->GlobalLinetypeScale, 0.5);
}

} // namespace
