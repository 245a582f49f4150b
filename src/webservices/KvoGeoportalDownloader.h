// Client of the national parcel-location service: the parcel that contains a point, as
// attributes, outline and holes, in the 1992 system (easting X, northing Y). Every parcel
// obtained stays in a cache for the rest of the run, so a point inside a known parcel (and not
// in one of its holes) is answered without a request. One lookup blocks; the other downloads on a
// background task and answers once, later, on the main thread.
#pragma once

#include "ParcelRings.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>

/// \brief The parcel client and its cache (class of class operations; no instances).
class TKvoGeoportalDownloader
{
public:
    TKvoGeoportalDownloader() = delete;

    /// \brief One parcel decoded from the service's reply.
    class TParcelInfo
    {
    public:
        /// \brief From the request URL (for the names of its result fields) and the reply text
        /// after its status line. Without a decodable geometry everything stays empty.
        TParcelInfo(const QString &aURLService, QStringView aData);
        /// \brief The same from the reply's UTF-8 bytes.
        TParcelInfo(const QString &aURLService, QByteArrayView aData);
        TParcelInfo(const TParcelInfo &) = delete;
        TParcelInfo &operator=(const TParcelInfo &) = delete;

        TPointList fPoints;                     ///< the outer ring as sent (closing vertex kept)
        QStringList fOther;                     ///< "name=value", empty values left out
        std::unique_ptr<TPointLists> fEnclaves; ///< the holes; absent for a single ring

        /// \brief Whether a ring was decoded.
        bool HasGeometry() const { return fPoints.Count() > 0; }
        /// \brief Inside the outline and in none of the holes.
        bool Contains(double aX, double aY) const { return fRings.Contains(aX, aY); }

    private:
        void Init(const QString &aURLService, QByteArrayView aData);
        TParcelRings fRings;
    };

    /// \brief Attributes, outline and holes (null when none) of the parcel; they belong to the
    /// cache, the receiver copies what it keeps.
    using TOnResult = std::function<void(const QStringList &aAttributes, const TPointList &aOutline,
                                         const TPointLists *aHoles)>;
    /// \brief The code, then the parcel's data (all null without a parcel).
    using TOnAsyncResult = std::function<void(int aCode, const QStringList *aAttributes, const TPointList *aOutline,
                                              const TPointLists *aHoles)>;

    /// Result codes of the lookups.
    static constexpr int ResultOK = 0;
    static constexpr int ResultDownloadFailed = -1;
    static constexpr int ResultBadAnswer = -2;
    static constexpr int ResultCanceled = -3;

    /// \brief Blocks for the download; 0 with aOnResult called (when given), -1 when the
    /// download failed, -2 when the service answered anything but a decodable parcel.
    /// An empty aURLService means the default request for (x, y).
    static int GetParcelAtPoint(double x, double y, const QString &aURLService, const TOnResult &aOnResult);
    /// \brief Returns at once; aOnResult (required) is called exactly once, later, on the main
    /// thread, also when the cache answers.
    static void GetParcelAtPointAsync(double x, double y, const QString &aURLService, TOnAsyncResult aOnResult);

    /// \brief The default request for a point (2 decimals, point as separator).
    static QString DefaultRequest(double x, double y);
    /// \brief The service's base address (a setting; the public service by default).
    static QString ServiceBaseUrl();
    static void SetServiceBaseUrl(const QString &aUrl);
    /// \brief The public service's base address.
    static QString DefaultServiceBaseUrl();
    /// \brief Reads the base address from the settings file, section "Geoportal", key "ULDK": an
    /// http or https address with a host and no query; a missing or malformed value gives the
    /// public service. A path is kept and ends with "/".
    static QString ReadServiceBaseUrlSetting();

    /// \brief Downloads and decodes one request into aInfo; the code as above. The temporary
    /// file is gone when it returns. Callable from any thread.
    static int DownloadParcelInfo(const QString &aURL, std::unique_ptr<TParcelInfo> &aInfo);
    /// \brief Reads a reply body: -2 unless it is status "0" with a decodable parcel.
    static int ParseReply(const QString &aURL, const QByteArray &aBody, std::unique_ptr<TParcelInfo> &aInfo);

    /// \brief The value of "name=value" in a parcel's attribute lines; empty when absent.
    static QString ParcelAttribute(const QStringList &aAttributes, const QString &aName);
    /// \brief The extended-data string a drawn parcel outline carries: its code, identifier and
    /// label, then the names of its units and its number, where the service gave them.
    static QString ParcelXDataString(const QStringList &aAttributes);

    /// \brief Index of the first cached parcel containing the point; -1 when none.
    static int FindCachedParcelIndex(double x, double y);
    static int CachedParcelCount();
    /// \brief Forgets every cached parcel (tests; a new session).
    static void ClearCache();
};
