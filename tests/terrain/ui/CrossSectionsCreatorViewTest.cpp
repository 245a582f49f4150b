// The cross-section wizard's dialog: enabled states, layer lists kept across refills, the search
// range handed over and refused when it is not a positive number, and a picture of the form.
#include "CrossSectionsCreatorView.h"

#include "CadLinkTestSupport.h"

#include "common/GeoTableCollection.h"
#include "common/ui/ValueEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(CrossSectionsCreatorView, EnabledStatesFollowTheChoices)
{
    TGeoTableCollection tables;
    TfrmCrossSectionsCreatorView view;
    view.GeoTables = &tables;
    EXPECT_EQ(view.EditPointSearchRange->text(), QStringLiteral("2,00"));
    view.CheckBoxUseGeoTable->setChecked(true);
    view.UpdateEnabledState();
    // No point in the tables: the option cannot be chosen and the range is off.
    EXPECT_FALSE(view.CheckBoxUseGeoTable->isEnabled());
    EXPECT_FALSE(view.CheckBoxUseGeoTable->isChecked());
    EXPECT_FALSE(view.EditPointSearchRange->isEnabled());
    EXPECT_DOUBLE_EQ(view.MaxDist(), -1);

    auto entry = std::make_unique<TGeoTableEntry>();
    entry->Table->AddPoint(QStringLiteral("1"), QString(), 1.0, 2.0, 3.0);
    tables.Add(std::move(entry));
    view.UpdateEnabledState();
    ASSERT_TRUE(view.CheckBoxUseGeoTable->isEnabled());
    view.CheckBoxUseGeoTable->setChecked(true);
    view.EditPointSearchRange->setText(QStringLiteral("3,5"));
    view.UpdateEnabledState();
    EXPECT_TRUE(view.EditPointSearchRange->isEnabled());
    EXPECT_DOUBLE_EQ(view.MaxDist(), 3.5);

    struct Case
    {
        bool Drawing, Extra;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case &c : cases)
    {
        view.CheckBoxUseDrawing->setChecked(c.Drawing);
        view.GroupBoxAdditionalSection->setChecked(c.Extra);
        view.UpdateEnabledState();
        EXPECT_EQ(view.ComboBoxLayers->isEnabled(), c.Drawing);
        EXPECT_EQ(view.ButtonMatchLayer->isEnabled(), c.Drawing);
        EXPECT_EQ(view.LabelLayer->isEnabled(), c.Drawing);
        EXPECT_EQ(view.ComboBoxLayers2->isEnabled(), c.Extra);
        EXPECT_EQ(view.ButtonMatchLayer2->isEnabled(), c.Extra);
    }
}

TEST(CrossSectionsCreatorView, LayerListsKeepTheirChoiceAcrossRefills)
{
    TfrmCrossSectionsCreatorView view;
    view.SetLayerNames({"0", "Teren", "Skarpy", "Woda"});
    view.ComboBoxLayers->setCurrentIndex(1);
    view.ComboBoxLayers2->setCurrentIndex(3);
    view.SetLayerNames({"Woda", "0", "Teren"});
    EXPECT_EQ(view.ComboBoxLayers->currentText(), QStringLiteral("Teren"));
    EXPECT_EQ(view.ComboBoxLayers2->currentText(), QStringLiteral("Woda"));
    // A name that is gone falls back to the first item.
    view.SetLayerNames({"0", "Drogi"});
    EXPECT_EQ(view.ComboBoxLayers->currentIndex(), 0);
    EXPECT_EQ(view.ComboBoxLayers2->currentIndex(), 0);
    view.SetLayerNames({});
    EXPECT_EQ(view.ComboBoxLayers->currentIndex(), -1);
}

TEST(CrossSectionsCreatorView, SearchRangeThatIsNotPositiveIsRefused)
{
    auto app = std::make_shared<cadlinktest::TRecordingClientApplication>();
    SetCadClientApplication(app);
    TGeoTableCollection tables;
    auto entry = std::make_unique<TGeoTableEntry>();
    entry->Table->AddPoint(QStringLiteral("1"), QString(), 1.0, 2.0, 3.0);
    tables.Add(std::move(entry));
    TfrmCrossSectionsCreatorView view;
    view.GeoTables = &tables;
    view.UpdateEnabledState();
    view.CheckBoxUseGeoTable->setChecked(true);
    for (const char *typed : {"0", "-2", "abc"})
    {
        view.setResult(QDialog::Rejected);
        view.EditPointSearchRange->setText(QString::fromLatin1(typed));
        view.accept();
        EXPECT_EQ(view.result(), QDialog::Rejected) << typed;
    }
    ASSERT_EQ(app->Messages.size(), 3u);
    EXPECT_TRUE(app->Messages[0].Msg.startsWith(view.LabelPointSearchRange->text())) << app->Messages[0].Msg.toStdString();
    EXPECT_EQ(app->Messages[0].DlgType, TMsgDlgType::mtWarning);
    // Without the point tables the range is not read at all.
    view.CheckBoxUseGeoTable->setChecked(false);
    view.accept();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    view.CheckBoxUseGeoTable->setChecked(true);
    view.EditPointSearchRange->setText(QStringLiteral("0,5"));
    view.setResult(QDialog::Rejected);
    view.accept();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_EQ(app->Messages.size(), 3u);
    SetCadClientApplication(nullptr);
}

TEST(CrossSectionsCreatorView, TemplateButtonOpensAnExistingTemplateOnly)
{
    QString opened;
    SetCrossSectionTemplateEditor([&](const QString &path, TGeoTableCollection *) { opened = path; });
    TfrmCrossSectionsCreatorView view;
    view.EditTemplatePath->setText(QStringLiteral("/nonexistent/StandardPL.prt"));
    view.BitBtn1Click();
    EXPECT_TRUE(opened.isEmpty());
    const QString existing = QStringLiteral(CARTHIS_TEST_DATA "/terrain/section_weighting/points.csv");
    view.EditTemplatePath->setText(existing);
    view.BitBtn1Click();
    EXPECT_EQ(opened, existing);
    SetCrossSectionTemplateEditor({});

    view.SetLayerNames({"0", "Teren"});
    view.show();
    const QImage picture = view.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    const QString artifacts = qEnvironmentVariable("CARTHIS_TEST_ARTIFACTS");
    if (!artifacts.isEmpty() && QDir().mkpath(artifacts))
        picture.save(QDir(artifacts).filePath(QStringLiteral("CrossSectionsCreatorView.png")));
}
