// The automation and DDE stand-ins: nothing answers unless this process registered it.
#include "AutomationRuntime.h"
#include "DdeClient.h"

#include <gtest/gtest.h>

TEST(AutomationRuntime, NothingRunsOrIsRegisteredUnlessThisProcessRegistersIt)
{
    // Registrations belong to the process and outlive a test, so the test starts from none and the
    // three failures below hold whatever ran before.
    ClearAutomationRegistrations();
    EXPECT_THROW(GetActiveOleObject(QStringLiteral("AutoCAD.Application")), EOleError);
    EXPECT_FALSE(IsOleClassRegistered(QStringLiteral("AutoCAD.Application")));
    EXPECT_THROW(CreateOleObject(QStringLiteral("AutoCAD.Application")), EOleError);

    auto app = std::make_shared<TAutomationObject>();
    RegisterActiveObject(QStringLiteral("AutoCAD.Application"), app);
    // The shared pointers compare equal only if the lookup hands back the registered object
    // itself, not a copy.
    EXPECT_EQ(GetActiveOleObject(QStringLiteral("autocad.application")), app) << "ProgIDs ignore case";
    // Registering null takes the entry away: the next lookup throws just as it did before anything
    // was registered.
    RegisterActiveObject(QStringLiteral("AutoCAD.Application"), nullptr);
    EXPECT_THROW(GetActiveOleObject(QStringLiteral("AutoCAD.Application")), EOleError);

    int created = 0;
    // The factory counts its runs through a reference to the local created, so it must not stay
    // registered once this test returns; the clearing at the end sees to that.
    RegisterOleClass(QStringLiteral("TurboCAD.Application"), [&] {
        ++created;
        return std::make_shared<TAutomationObject>();
    });
    EXPECT_TRUE(IsOleClassRegistered(QStringLiteral("TURBOCAD.APPLICATION")));
    // Both results live until the comparison is done, so a second object cannot reuse the address
    // of the first. Different pointers therefore mean one factory run for each call, which the
    // count of 2 confirms.
    EXPECT_NE(CreateOleObject(QStringLiteral("TurboCAD.Application")), CreateOleObject(QStringLiteral("TurboCAD.Application")));
    EXPECT_EQ(created, 2);
    // A class may be registered and still give no object. The null is turned into EOleError, so a
    // caller of CreateOleObject need not test the result.
    RegisterOleClass(QStringLiteral("Empty.Application"), [] { return TAutomationRef(); });
    EXPECT_THROW(CreateOleObject(QStringLiteral("Empty.Application")), EOleError);
    ClearAutomationRegistrations();
    EXPECT_FALSE(IsOleClassRegistered(QStringLiteral("TurboCAD.Application")));
}

TEST(AutomationRuntime, MembersByNameWithOutArgumentsAndObjectsInVariants)
{
    auto utility = std::make_shared<TAutomationObject>();
    auto doc = std::make_shared<TAutomationObject>();
    // Value returns something further members can be added to, so calls chain. The first member
    // holds another object wrapped in a variant, the second a plain string.
    doc->Value(QStringLiteral("Utility"), OleVariant(utility)).Value(QStringLiteral("Name"), QStringLiteral("mapa.dwg"));
    // The handler gets the argument list by reference, and what it writes there is how out
    // arguments travel back to the caller.
    doc->Method(QStringLiteral("DrawingBoundingBox"), [](QVariantList &aArgs) {
        if (aArgs.size() != 6)
            throw EOleError(QStringLiteral("Wrong number of arguments"));
        for (int i = 0; i < 6; ++i)
            aArgs[i] = 10.5 * i;
        return QVariant(true);
    });
    const QVariant docVariant = OleVariant(doc);
    EXPECT_TRUE(VarIsOleObject(docVariant));
    EXPECT_EQ(OleObject(OleGet(docVariant, QStringLiteral("utility"))), utility);
    // Six empty variants are passed because the handler counts the arguments before it fills them.
    // Afterwards element i holds 10.5 * i, so the last one is 10.5 * 5 = 52.5.
    QVariantList box(6);
    EXPECT_TRUE(OleCallOut(docVariant, QStringLiteral("DrawingBoundingBox"), box).toBool());
    EXPECT_EQ(box.at(5).toDouble(), 52.5);
    // Two arguments fail the handler's own count, and its EOleError comes through OleCall
    // unchanged.
    EXPECT_THROW(OleCall(docVariant, QStringLiteral("DrawingBoundingBox"), {1, 2}), EOleError);
    EXPECT_THROW(OleGet(docVariant, QStringLiteral("ModelSpace")), EOleError);
    // Setting a property does not add one: a name the object was never given throws on writing as
    // it does on reading.
    EXPECT_THROW(doc->SetProperty(QStringLiteral("ModelSpace"), 1), EOleError);
    // The write goes to doc in lower case and is read back through docVariant, so the variant
    // refers to the same object and the other spelling reaches the same member.
    doc->SetProperty(QStringLiteral("name"), QStringLiteral("inny.dwg"));
    EXPECT_EQ(OleGet(docVariant, QStringLiteral("Name")).toString(), QStringLiteral("inny.dwg"));
    // A variant without an object is no object to call.
    EXPECT_FALSE(VarIsOleObject(QVariant(QStringLiteral("AutoCAD"))));
    EXPECT_THROW(OleGet(QVariant(), QStringLiteral("Name")), EOleError);
    EXPECT_FALSE(VarIsOleObject(OleVariant(nullptr)));
}

TEST(DdeClient, OnlyServicesOfThisProcessAnswer)
{
    ClearDdeServers();
    TDdeClientConv conv;
    // With no server registered the link is refused, and the same conversation then answers with
    // false or an empty string instead of throwing.
    EXPECT_FALSE(conv.SetLink(QStringLiteral("Ustn"), QStringLiteral("keyin")));
    EXPECT_FALSE(conv.ExecuteMacro(QStringLiteral("update all"), false));
    EXPECT_TRUE(conv.RequestData(QStringLiteral("version")).isEmpty());

    QStringList commands;
    // A server is a pair of callbacks, one for commands and one for data items. The first keeps a
    // reference to the local commands, so the servers are cleared before the test ends.
    RegisterDdeServer(QStringLiteral("Ustn"), QStringLiteral("keyin"),
                      {[&](const QString &aCommand) {
                           // The throw comes before the append, so the failed command leaves no
                           // trace in commands and the list checked below has a single entry.
                           if (aCommand == QLatin1String("crash"))
                               throw std::runtime_error("conversation broke");
                           commands << aCommand;
                           return true;
                       },
                       [](const QString &aItem) { return aItem == QLatin1String("version") ? QStringLiteral("08.11") : QString(); }});
    EXPECT_TRUE(conv.SetLink(QStringLiteral("USTN"), QStringLiteral("KEYIN")));
    EXPECT_TRUE(conv.ExecuteMacro(QStringLiteral("update all"), true));
    EXPECT_FALSE(conv.ExecuteMacro(QStringLiteral("crash"), true)) << "a broken conversation never raises";
    // The link outlives the failed command: data can still be requested without linking again.
    EXPECT_EQ(conv.RequestData(QStringLiteral("version")), QStringLiteral("08.11"));
    EXPECT_EQ(commands, QStringList{QStringLiteral("update all")});
    // The server is still registered here, so the refusals that follow come from the closed link
    // alone.
    conv.CloseLink();
    EXPECT_FALSE(conv.Linked());
    EXPECT_FALSE(conv.ExecuteMacro(QStringLiteral("update all"), false));
    ClearDdeServers();
}
