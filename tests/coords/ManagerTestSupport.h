// A scratch installation of the catalogue for the projections manager and its dialogs: the
// shipped catalogue and countries file in the all-users folder, a fresh global manager, the
// language "Polski" and hooks that record what the manager says and answer its questions.
#pragma once

#include "AppShellServices.h"
#include "CatalogueTestSupport.h"
#include "ProjectionsManager.h"

#include "../common/ScratchEnvironment.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace cataloguetest {

class TScratchCatalogue
{
public:
    explicit TScratchCatalogue(const QString &aLanguage = QStringLiteral("Polski"))
    {
        DoneGlobalProjectionsManager();
        SetCurrentLanguageName(aLanguage);
        EXPECT_TRUE(QDir().mkpath(TProjectionsManager::SharedFolder()));
        EXPECT_TRUE(QFile::copy(ShippedCatalogue(), SharedFile()));
        EXPECT_TRUE(QDir().mkpath(QFileInfo(GetCountriesFileName()).path()));
        EXPECT_TRUE(QFile::copy(ShippedCountries(), GetCountriesFileName()));
        TProjectionsUserHooks hooks;
        hooks.ShowError = [this](const QString &aText) { Errors << aText; };
        hooks.ShowMessage = [this](const QString &aText) { Messages << aText; };
        hooks.AskYesNo = [this](const QString &aText) {
            Questions << aText;
            return Answer;
        };
        SetProjectionsUserHooks(hooks);
    }
    ~TScratchCatalogue()
    {
        SetProjectionsUserHooks({});
        DoneGlobalProjectionsManager();
        SetCurrentLanguageName(QString());
    }

    static QString SharedFile() { return TProjectionsManager::SharedFolder() + QStringLiteral("/Projections.csv"); }
    static QString UserFile() { return TProjectionsManager::UserFolder() + QStringLiteral("/Projections.csv"); }
    static TProjectionsManager &Manager() { return GlobalProjectionsManager(); }

    TScratchEnvironment Scratch;
    QStringList Errors, Messages, Questions;
    bool Answer = false;
};

} // namespace cataloguetest
