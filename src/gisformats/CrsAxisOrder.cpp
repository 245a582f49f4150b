// Axis order of a system from PROJ's database.
#include "CrsAxisOrder.h"

#include <proj.h>

#include <QHash>
#include <QRegularExpression>

#include <memory>
#include <mutex>

namespace {

struct TProjContextDeleter {
    void operator()(PJ_CONTEXT *c) const noexcept { proj_context_destroy(c); }
};
struct TProjObjectDeleter {
    void operator()(PJ *p) const noexcept { proj_destroy(p); }
};
using TProjContextPtr = std::unique_ptr<PJ_CONTEXT, TProjContextDeleter>;
using TProjObjectPtr = std::unique_ptr<PJ, TProjObjectDeleter>;

TCrsAxisOrder CrsAxisOrderFromProj(const QByteArray &aAuthorityCode)
{
    const TProjContextPtr context(proj_context_create());
    if (!context)
        return TCrsAxisOrder::Unknown;
    PJ_CONTEXT *ctx = context.get();
    // A code PROJ does not know is an ordinary answer here, not a message on standard error.
    proj_log_level(ctx, PJ_LOG_NONE);
    proj_context_set_enable_network(ctx, 0);
    TProjObjectPtr crs(proj_create(ctx, aAuthorityCode.constData()));
    if (!crs || !proj_is_crs(crs.get()))
        return TCrsAxisOrder::Unknown;
    if (proj_get_type(crs.get()) == PJ_TYPE_BOUND_CRS)
        crs.reset(proj_get_source_crs(ctx, crs.get()));
    if (crs && proj_get_type(crs.get()) == PJ_TYPE_COMPOUND_CRS)
        crs.reset(proj_crs_get_sub_crs(ctx, crs.get(), 0));
    if (!crs)
        return TCrsAxisOrder::Unknown;
    const TProjObjectPtr cs(proj_crs_get_coordinate_system(ctx, crs.get()));
    if (!cs || proj_cs_get_axis_count(ctx, cs.get()) < 2)
        return TCrsAxisOrder::Unknown;
    const char *direction = nullptr;
    if (!proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, &direction, nullptr, nullptr, nullptr, nullptr) ||
        !direction)
        return TCrsAxisOrder::Unknown;
    const QByteArray first = QByteArray(direction).toLower();
    if (first == "north" || first == "south")
        return TCrsAxisOrder::NorthingFirst;
    if (first == "east" || first == "west")
        return TCrsAxisOrder::EastingFirst;
    return TCrsAxisOrder::Unknown;
}

} // namespace

TCrsAxisOrder CrsAxisOrderOf(const QString &aAuthorityCode)
{
    // Only "AUTHORITY:code" goes to PROJ, never a definition or anything else a file may hold.
    static const QRegularExpression form(QStringLiteral("^([A-Za-z][A-Za-z0-9_-]{0,31}):([A-Za-z0-9._-]{1,32})$"));
    const QRegularExpressionMatch match = form.match(aAuthorityCode.trimmed());
    if (!match.hasMatch())
        return TCrsAxisOrder::Unknown;
    // The system as PROJ spells it: the authority in capitals, the code as written.
    const QString spelled = match.captured(1).toUpper() + u':' + match.captured(2);
    static std::mutex lock;
    static QHash<QString, TCrsAxisOrder> cache;
    std::lock_guard<std::mutex> guard(lock);
    const auto found = cache.constFind(spelled);
    if (found != cache.constEnd())
        return found.value();
    const TCrsAxisOrder order = CrsAxisOrderFromProj(spelled.toUtf8());
    // A program reads few systems; a stream of made-up codes does not grow the cache without end.
    if (cache.size() >= 4096)
        cache.clear();
    cache.insert(spelled, order);
    return order;
}
