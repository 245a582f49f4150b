// What python3-ezdxf finds in a drawing the program's import commands saved (gui_import_ezdxf.py):
// its sorted entity lines (kind, layer, geometry, texts, attributes) and its layer names. Tests of
// the import into the built-in editor and into a CAD host compare drawings through it.
#pragma once

#include "../cadmodel/DxfTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

namespace carthistest {

/// \brief The script's answer for aDxf ("entities", "layers"); a reading error fails the test.
/// With aElementIds the links name elements by MicroStation's element ids, as a MicroStation host
/// keeps them.
inline QJsonObject GuiImportSeen(const QString &aDxf, bool aElementIds = false)
{
    QFile script(testsupport::DataPath(QStringLiteral("carthis/gui_import_ezdxf.py")));
    if (!script.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "gui_import_ezdxf.py is missing";
        return {};
    }
    const QJsonObject seen = dxftest::EzdxfScript(QString::fromUtf8(script.readAll()),
                                                  {testsupport::DataPath(QStringLiteral("cadlink/transfer")), aDxf,
                                                   aElementIds ? QStringLiteral("ids") : QString()});
    EXPECT_TRUE(seen.value(QStringLiteral("errors")).toArray().isEmpty()) << aDxf.toStdString();
    return seen;
}

} // namespace carthistest
