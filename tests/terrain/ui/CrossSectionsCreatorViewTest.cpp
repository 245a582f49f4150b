// The cross-section wizard's dialog: enabled states, layer lists kept across refills, the search
// range handed over and refused when it is not a positive number, and a picture of the form.
#include "CrossSectionsCreatorView.h"

#include "CadLinkTestSupport.h"
#include "CadModelImpl.h"
#include "CadModelImplDocument.h"
#include "CadModelImplNew.h"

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

// One dialog runs through its states in turn, so each part starts from what the part before left.
// UpdateEnabledState is called by hand after a change, so the checks do not depend on a signal
// having refreshed the form.
TEST(CrossSectionsCreatorView, EnabledStatesFollowTheChoices)
{
    // Declared before the view, so it is destroyed after it; the view keeps a bare pointer to it.
    TGeoTableCollection tables;
    TfrmCrossSectionsCreatorView view;
    view.GeoTables = &tables;
    EXPECT_EQ(view.EditPointSearchRange->text(), QStringLiteral("2,00"));
    // Ticked first, so the refresh has to clear the tick as well as disable the box.
    view.CheckBoxUseGeoTable->setChecked(true);
    view.UpdateEnabledState();
    // No point in the tables: the option cannot be chosen and the range is off.
    EXPECT_FALSE(view.CheckBoxUseGeoTable->isEnabled());
    EXPECT_FALSE(view.CheckBoxUseGeoTable->isChecked());
    EXPECT_FALSE(view.EditPointSearchRange->isEnabled());
    // -1 is what MaxDist gives while the point tables are not in use, whatever the field holds,
    // here "2,00".
    EXPECT_DOUBLE_EQ(view.MaxDist(), -1);

    auto entry = std::make_unique<TGeoTableEntry>();
    // The point goes in before the entry is moved into the collection, because the pointer is
    // empty afterwards.
    entry->Table->AddPoint(QStringLiteral("1"), QString(), 1.0, 2.0, 3.0);
    tables.Add(std::move(entry));
    view.UpdateEnabledState();
    ASSERT_TRUE(view.CheckBoxUseGeoTable->isEnabled());
    // The first refresh cleared the tick, so it is set again here.
    view.CheckBoxUseGeoTable->setChecked(true);
    // The decimal comma is part of the case: "3,5" has to be read as 3.5.
    view.EditPointSearchRange->setText(QStringLiteral("3,5"));
    view.UpdateEnabledState();
    EXPECT_TRUE(view.EditPointSearchRange->isEnabled());
    EXPECT_DOUBLE_EQ(view.MaxDist(), 3.5);

    // The four combinations show that the two layer choices do not affect each other. With {true,
    // false}, for instance, the first list and its match button are on while the second pair is
    // off.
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

// The choice is kept by name, not by position. In the second fill "Teren" moves from index 1 to 2
// and "Woda" from 3 to 0, so a kept index would show "0" in the first list and point past the end
// in the second.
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
    // With no items there is nothing to fall back to, and -1 is Qt's index for no choice.
    EXPECT_EQ(view.ComboBoxLayers->currentIndex(), -1);
}

TEST(CrossSectionsCreatorView, SearchRangeThatIsNotPositiveIsRefused)
{
    // Set before accept is called, so that the warnings are recorded in Messages instead of being
    // shown. The application is global, so it is taken out again at the end.
    auto app = std::make_shared<cadlinktest::TRecordingClientApplication>();
    SetCadClientApplication(app);
    TGeoTableCollection tables;
    auto entry = std::make_unique<TGeoTableEntry>();
    entry->Table->AddPoint(QStringLiteral("1"), QString(), 1.0, 2.0, 3.0);
    tables.Add(std::move(entry));
    TfrmCrossSectionsCreatorView view;
    view.GeoTables = &tables;
    // The tables already hold a point, so this refresh leaves the box enabled before it is ticked.
    view.UpdateEnabledState();
    view.CheckBoxUseGeoTable->setChecked(true);
    // Zero, a negative number and text that is no number each have to be refused.
    for (const char *typed : {"0", "-2", "abc"})
    {
        // A refusal leaves the result alone, so it is put to Rejected first; Accepted could then
        // come only from this round's accept.
        view.setResult(QDialog::Rejected);
        view.EditPointSearchRange->setText(QString::fromLatin1(typed));
        view.accept();
        EXPECT_EQ(view.result(), QDialog::Rejected) << typed;
    }
    // One warning for each refused text. It is an ASSERT because Messages[0] is read next.
    ASSERT_EQ(app->Messages.size(), 3u);
    // The expected start comes from the form's own label, so the check follows a change in its
    // wording.
    EXPECT_TRUE(app->Messages[0].Msg.startsWith(view.LabelPointSearchRange->text())) << app->Messages[0].Msg.toStdString();
    EXPECT_EQ(app->Messages[0].DlgType, TMsgDlgType::mtWarning);
    // Without the point tables the range is not read at all.
    view.CheckBoxUseGeoTable->setChecked(false);
    // The field still holds "abc" from the last round, so being accepted shows that the text was
    // not looked at.
    view.accept();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    view.CheckBoxUseGeoTable->setChecked(true);
    view.EditPointSearchRange->setText(QStringLiteral("0,5"));
    // The accept above left Accepted behind; without this reset the next check would pass on the
    // old value.
    view.setResult(QDialog::Rejected);
    view.accept();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    // Still three: neither of the accepted runs added a warning.
    EXPECT_EQ(app->Messages.size(), 3u);
    SetCadClientApplication(nullptr);
}

TEST(CrossSectionsCreatorView, TemplateButtonOpensAnExistingTemplateOnly)
{
    QString opened;
    // The callback writes to a local by reference, so it is replaced by an empty one before the
    // test returns.
    SetCrossSectionTemplateEditor([&](const QString &path, TGeoTableCollection *) { opened = path; });
    TfrmCrossSectionsCreatorView view;
    view.EditTemplatePath->setText(QStringLiteral("/nonexistent/StandardPL.prt"));
    view.BitBtn1Click();
    EXPECT_TRUE(opened.isEmpty());
    // A points file serves as the template, since the test checks just that the file exists and
    // that its path is passed on unchanged.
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
    // The picture is saved only when the variable names a folder that exists or can be made.
    // Without it the test still checks that the form can be drawn.
    if (!artifacts.isEmpty() && QDir().mkpath(artifacts))
        picture.save(QDir(artifacts).filePath(QStringLiteral("CrossSectionsCreatorView.png")));
}

namespace
{

// Takes the place of the section window. It copies the arguments of each call, so a test can
// examine them after the wizard has returned.
struct TWizardTestHost : ICrossSectionWizardHost
{
    QString TemplateFilePath() override { return QStringLiteral("/szablony/StandardPL.prt"); }
    void CreateMultipleCrossSections(TAbstractGeoTable *aGeoTable, const TCrossSectionWizardArgs &aArgs) override
    {
        Calls.push_back(aArgs);
        GeoTable = aGeoTable;
    }
    std::vector<TCrossSectionWizardArgs> Calls;
    // The table from the last call, not owned; it belongs to the test's collection.
    TAbstractGeoTable *GeoTable = nullptr;
};

// Installs the application, the host and the modal hook for one test and takes them out in reverse
// order. The hook holds this object's address, so the scope has to stay in place, uncopied, while
// the wizard runs.
struct TWizardTestScope
{
    std::shared_ptr<cadlinktest::TRecordingClientApplication> App =
        std::make_shared<cadlinktest::TRecordingClientApplication>();
    std::shared_ptr<TWizardTestHost> Host = std::make_shared<TWizardTestHost>();
    int Shown = 0;
    // Cancels unless a test puts in another answer. The hook reads this member on each call, so it
    // can be changed between two runs of the wizard.
    std::function<int(TfrmCrossSectionsCreatorView &)> Answer = [](TfrmCrossSectionsCreatorView &) {
        return int(QDialog::Rejected);
    };
    TWizardTestScope()
    {
        SetCadClientApplication(App);
        SetCrossSectionWizardHost(Host);
        // Answers in place of the modal dialog: the returned number is the dialog's result, and
        // Shown counts the openings.
        SetCrossSectionsCreatorModalHook([this](TfrmCrossSectionsCreatorView &v) {
            ++Shown;
            return Answer(v);
        });
    }
    ~TWizardTestScope()
    {
        SetCrossSectionsCreatorModalHook({});
        SetCrossSectionWizardHost(nullptr);
        SetCadClientApplication(nullptr);
    }
};

} // namespace

// An empty selection, no selection at all and a selection without lines are each refused with a
// warning, before the dialog opens or the host is called.
TEST(CrossSectionsCreatorView, WizardWarnsWithoutSelectedLines)
{
    TWizardTestScope scope;
    const auto doc = CmDocument::Create();
    const auto space = doc->Get_ModelSpace();
    const auto arc = space->AddArc({0, 0, 0}, 5, 0, 1);
    const auto text = space->AddText(QStringLiteral("opis"), {1, 1, 0}, 2);
    // Drawn but not selected, so the wizard would fail this test if it searched the whole drawing
    // for lines.
    const auto line = space->AddPolyline({{0, 0, 0}, {10, 0, 0}});

    const auto selection = NewCmObject<CmEntities>();
    EXPECT_FALSE(RunCrossSectionWizard(nullptr, selection, space, {}));
    EXPECT_FALSE(RunCrossSectionWizard(nullptr, nullptr, space, {}));
    selection->AddObj(arc, false);
    selection->AddObj(text, false);
    EXPECT_FALSE(RunCrossSectionWizard(nullptr, selection, space, {}));
    ASSERT_EQ(scope.App->Messages.size(), 3u);
    EXPECT_EQ(scope.App->Messages[0].Msg,
              QStringLiteral("Brak zaznaczonych elementów. Zaznacz linie przekrojów i spróbuj ponownie."));
    // A null selection gets the same message as an empty one.
    EXPECT_EQ(scope.App->Messages[1].Msg, scope.App->Messages[0].Msg);
    EXPECT_EQ(scope.App->Messages[2].Msg,
              QStringLiteral("Brak linii wśród zaznaczonych elementów. Zaznacz linie przekrojów i spróbuj ponownie."));
    EXPECT_EQ(scope.App->Messages[2].DlgType, TMsgDlgType::mtWarning);
    EXPECT_EQ(scope.Shown, 0);
    EXPECT_TRUE(scope.Host->Calls.empty());
}

// The selection gives the section lines, while terrain and water are found by layer in the drawing
// and are not selected. The wizard runs three times on the same data: cancelled, accepted with
// both layers, accepted with neither.
TEST(CrossSectionsCreatorView, WizardHandsTheStraightLinesAndLayerEntitiesToTheSectionWindow)
{
    TWizardTestScope scope;
    TGeoTableCollection tables;
    const auto doc = CmDocument::Create();
    const auto space = doc->Get_ModelSpace();
    const auto arc = space->AddArc({0, 0, 0}, 5, 0, 1);
    const auto line = space->AddPolyline({{0, 0, 0}, {10, 0, 0}});
    const auto terrain1 = space->Add3DPoly({{1, -1, 100}, {1, 1, 101}});
    const auto terrain2 = space->Add3DPoly({{2, -1, 100}, {2, 1, 101}});
    const auto water = space->Add3DPoly({{3, -1, 99}, {3, 1, 99}});
    terrain1->Set_LayerName(QStringLiteral("Teren"));
    terrain2->Set_LayerName(QStringLiteral("Teren"));
    water->Set_LayerName(QStringLiteral("Woda"));
    const auto selection = NewCmObject<CmEntities>();
    // The arc is selected along with the line to show that it is filtered out: two items go in and
    // LocationEntities holds one.
    selection->AddObj(arc, false);
    selection->AddObj(line, false);

    // Cancel: nothing is made.
    EXPECT_FALSE(RunCrossSectionWizard(&tables, selection, space, {"0", "Teren", "Woda"}));
    EXPECT_EQ(scope.Shown, 1);
    EXPECT_TRUE(scope.Host->Calls.empty());

    QString templateShown;
    // Plays the user: notes the template offered, then fills in the form and accepts.
    scope.Answer = [&](TfrmCrossSectionsCreatorView &v) {
        templateShown = v.EditTemplatePath->text();
        v.EditTemplatePath->setText(QStringLiteral("/moje/inny.prt"));
        v.CheckBoxUseDrawing->setChecked(true);
        v.ComboBoxLayers->setCurrentIndex(v.ComboBoxLayers->findText(QStringLiteral("Teren")));
        v.GroupBoxAdditionalSection->setChecked(true);
        v.ComboBoxLayers2->setCurrentIndex(v.ComboBoxLayers2->findText(QStringLiteral("Woda")));
        v.CheckBoxUseTalvane->setChecked(true);
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(RunCrossSectionWizard(&tables, selection, space, {"0", "Teren", "Woda"}));
    EXPECT_EQ(templateShown, QStringLiteral("/szablony/StandardPL.prt"));
    ASSERT_EQ(scope.Host->Calls.size(), 1u);
    // A reference into the host's vector. The next wizard run adds an element and may move the
    // storage, so it must not be read after that.
    const TCrossSectionWizardArgs &a = scope.Host->Calls[0];
    ASSERT_EQ(a.LocationEntities->Get_Count(), 1);
    EXPECT_EQ(a.LocationEntities->Item(0)->GetObject(), line->GetObject());
    ASSERT_TRUE(a.MainSectionData3dEntities);
    ASSERT_EQ(a.MainSectionData3dEntities->Get_Count(), 2);
    // Item counts from 0, so the second entity on "Teren" is the one drawn second.
    EXPECT_EQ(a.MainSectionData3dEntities->Item(1)->GetObject(), terrain2->GetObject());
    ASSERT_TRUE(a.AdditionalSectionData3dEntities);
    ASSERT_EQ(a.AdditionalSectionData3dEntities->Get_Count(), 1);
    EXPECT_EQ(a.TemplateFilePath, QStringLiteral("/moje/inny.prt"));
    // The collection holds no points, so the search range is off and -1 is handed over.
    EXPECT_DOUBLE_EQ(a.MaxDist, -1);
    EXPECT_TRUE(a.UseTalvane);
    EXPECT_EQ(scope.Host->GeoTable, &tables.Table());
    // The template goes back to the section window's, and the lists were not emptied.
    EXPECT_EQ(CrossSectionsCreatorView(&tables)->EditTemplatePath->text(), QStringLiteral("/szablony/StandardPL.prt"));
    // The arc, the line and the three 3D polylines are still there, with nothing added.
    EXPECT_EQ(space->Get_Count(), 5);

    // Without the drawing options no layer entities are handed over.
    scope.Answer = [](TfrmCrossSectionsCreatorView &v) {
        // Both options are switched off explicitly, so the result does not rest on what the
        // previous run left in the form.
        v.CheckBoxUseDrawing->setChecked(false);
        v.GroupBoxAdditionalSection->setChecked(false);
        return int(QDialog::Accepted);
    };
    EXPECT_TRUE(RunCrossSectionWizard(&tables, selection, space, {"0", "Teren", "Woda"}));
    ASSERT_EQ(scope.Host->Calls.size(), 2u);
    // An option that is off gives a null pointer, not an empty collection.
    EXPECT_FALSE(scope.Host->Calls[1].MainSectionData3dEntities);
    EXPECT_FALSE(scope.Host->Calls[1].AdditionalSectionData3dEntities);
}
