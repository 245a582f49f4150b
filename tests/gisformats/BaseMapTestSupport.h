// Helpers of the base-map tests: the process-wide model version and dictionaries set for one
// test and restored after it.
#pragma once

#include "GmlAttributeHelpers.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace basemaptest {

/// Sets the model version (and, when asked, loads the test dictionaries) for one test; restores
/// the initial state (model version 2, no dictionaries, easting first) when it goes.
class TBaseMapState
{
public:
    explicit TBaseMapState(int aVersion, bool aWithDictionaries = true)
    {
        SetBaseMapModelVersion(aVersion);
        BaseMapGeoCS = false;
        if (aWithDictionaries)
            EXPECT_TRUE(LoadDictionaries(DictionaryPath()));
        else
            FreeDictionaries();
    }
    ~TBaseMapState()
    {
        SetBaseMapModelVersion(2);
        BaseMapGeoCS = false;
        FreeDictionaries();
    }
    TBaseMapState(const TBaseMapState &) = delete;
    TBaseMapState &operator=(const TBaseMapState &) = delete;

    static QString DictionaryPath() { return testsupport::DataPath(QStringLiteral("gisformats/basemap/dictionaries.csv")); }
};

} // namespace basemaptest
