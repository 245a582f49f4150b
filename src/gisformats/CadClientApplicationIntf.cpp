/*
 * Keeps one shared host object in a function-local static, built on first use, so registering also
 * works during static initialisation.
 */
#include "CadClientApplicationIntf.h"

namespace {
std::shared_ptr<ICadClientApplication> &RegisteredClientApplication()
{
    static std::shared_ptr<ICadClientApplication> app;
    return app;
}
} // namespace

void SetCadClientApplication(std::shared_ptr<ICadClientApplication> app)
{
    RegisteredClientApplication() = std::move(app);
}

std::shared_ptr<ICadClientApplication> GetCadClientApplication()
{
    return RegisteredClientApplication();
}
