// Correction polynomials of the 1965 zones and the S-JTSK/05 correction; see Corrections1965.h.
//
// Data file format (UTF-8 text, one statement a line, "#" starts a comment line):
//
//   format carthis-poly1965 1
//   set zone 1 direction 0 degree 16 status complete|incomplete
//   scale 3.16701285208058e-06
//   centre 5517488.50603 4598889.1111          (N0 E0 of the input)
//   output 5517488.53158 4598889.14168         (N0' E0' added to the sums)
//   A 0: c(0,0) c(0,1) ... c(0,n)              (row i holds j = 0 .. n - i; "-" is unknown)
//   ...
//   B n: c(n,0)
//   end
//
// Numbers are written with "." as the decimal separator.
#include "Corrections1965.h"

#include "CoordsData.h"
#include "Lang.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>

#include <charconv>
#include <cmath>

namespace {

// Compared with the raw line before trimming, so overlong comment lines are refused too.
constexpr int MaxLineLength = 1 << 16; // a row of 17 numbers is far shorter

// A number in the invariant format: optional sign, digits with an optional ".", optional exponent.
bool ParseNumber(QStringView aToken, long double &aValue)
{
    if (aToken.isEmpty() || aToken.size() > 64)
        return false;
    std::string s;
    s.reserve(aToken.size());
    for (const QChar c : aToken) {
        const char16_t u = c.unicode();
        // This set of characters keeps out "inf", "nan" and hexadecimal forms, and makes the cast
        // to char below lossless.
        if (!((u >= '0' && u <= '9') || u == '.' || u == '-' || u == '+' || u == 'e' || u == 'E'))
            return false;
        s.push_back(static_cast<char>(u));
    }
    const char *first = s.data(), *last = s.data() + s.size();
    // std::from_chars does not accept a leading plus, so it is skipped here.
    if (*first == '+')
        ++first;
    long double value = 0;
    // from_chars ignores the locale, so "." stays the separator everywhere. Comparing end with
    // last refuses a token that is a number only at its start, such as "1.5-2".
    const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec != std::errc() || end != last || !std::isfinite(value))
        return false;
    aValue = value;
    return true;
}

// aValue is overwritten with 0 when the conversion fails, so callers must look at the result
// before using the value.
bool ParseInt(QStringView aToken, int &aValue)
{
    bool ok = false;
    aValue = aToken.toInt(&ok);
    return ok;
}

struct TParser
{
    QString Source;
    int LineNo = 0;
    QString Error;

    // Returns false in every case, so a parsing function can record the error and leave with a
    // single return statement. The text reads like "name:12: reason".
    bool Fail(const QString &aReason)
    {
        Error = QStringLiteral("%1:%2: %3").arg(Source).arg(LineNo).arg(aReason);
        return false;
    }
};

// Reads the "set" header: zone, direction, degree and status, in this order.
bool ParseSetHeader(TParser &P, const QList<QStringView> &t, TPoly1965Set &aSet, bool &aMarkedComplete)
{
    int zone = 0, direction = 0, degree = 0;
    // The keyword and four name-value pairs make nine tokens. The size is tested first because the
    // other conditions index into the list.
    if (t.size() != 9 || t[1] != u"zone" || t[3] != u"direction" || t[5] != u"degree" || t[7] != u"status")
        return P.Fail(QStringLiteral("expected \"set zone Z direction D degree N status complete|incomplete\""));
    if (!ParseInt(t[2], zone) || zone < 1 || zone > 5)
        return P.Fail(QStringLiteral("zone must be 1 to 5"));
    if (!ParseInt(t[4], direction) || (direction != 0 && direction != 1))
        return P.Fail(QStringLiteral("direction must be 0 or 1"));
    if (!ParseInt(t[6], degree) || degree < 1 || degree > TPoly1965Set::MaxDegree)
        return P.Fail(QStringLiteral("degree must be 1 to %1").arg(TPoly1965Set::MaxDegree));
    if (t[8] != u"complete" && t[8] != u"incomplete")
        return P.Fail(QStringLiteral("status must be \"complete\" or \"incomplete\""));
    // The set is written only after every field has passed, so a refused header leaves aSet as it
    // was.
    aSet.Zone = zone;
    aSet.Direction = direction == 1;
    aSet.Degree = degree;
    aMarkedComplete = t[8] == u"complete";
    return true;
}

} // namespace

bool TPoly1965Tables::LoadFromFile(const QString &aFileName, QString &aError)
{
    // Set before the file is opened, so that after a failed open Status() reports FileError and
    // not Missing.
    FFileName = aFileName;
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // Sets from an earlier load are dropped as well; a failed load never leaves old
        // coefficients in use.
        FSets.clear();
        FLoadFailed = true;
        FLoadError = aError = QStringLiteral("%1: %2").arg(aFileName, file.errorString());
        return false;
    }
    // The largest complete file is some 150 kB; anything far beyond is no table of ours.
    if (file.size() > 16 * 1024 * 1024) {
        FSets.clear();
        FLoadFailed = true;
        FLoadError = aError = QStringLiteral("%1: file too large").arg(aFileName);
        return false;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(file.readAll());
    const bool ok = LoadFromText(text, aFileName, aError);
    FFileName = aFileName;
    return ok;
}

// Parses line by line with two state flags: formatSeen, then inSet between "set" and "end".
// Finished sets gather in a local list that reaches FSets only after the whole text has passed, so
// one bad line rejects everything. A text with just the format line loads successfully with no
// sets, and Status() then gives Missing for each zone.
bool TPoly1965Tables::LoadFromText(const QString &aText, const QString &aSourceName, QString &aError)
{
    FSets.clear();
    FFileName = aSourceName;
    FLoadError.clear();
    FLoadFailed = false;

    TParser P;
    P.Source = aSourceName;
    std::vector<TPoly1965Set> sets;
    bool formatSeen = false;
    bool inSet = false;
    bool markedComplete = false, anyUnknown = false, haveScale = false, haveCentre = false, haveOutput = false;
    // First index 0 is table A and 1 is table B; the second index is the row. It serves to find
    // both repeated and missing rows.
    bool rowSeen[2][TPoly1965Set::MaxDegree + 1] = {};
    TPoly1965Set current;

    // Puts the current line number into the message and stores it both in the object and in
    // aError, so every refusal leaves the same state behind.
    auto fail = [&](const QString &aReason) {
        P.Fail(aReason);
        FLoadFailed = true;
        FLoadError = aError = P.Error;
        return false;
    };

    const QList<QStringView> lines = QStringView(aText).split(u'\n');
    for (QStringView raw : lines) {
        // Counted before blank and comment lines are skipped, so reported numbers match the file
        // as an editor shows it.
        ++P.LineNo;
        if (raw.size() > MaxLineLength)
            return fail(QStringLiteral("line too long"));
        // Trimming also removes the carriage return that Windows line endings leave after the
        // split on the newline.
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QList<QStringView> t = line.split(u' ', Qt::SkipEmptyParts);
        const QStringView key = t[0];
        if (!formatSeen) {
            if (key != u"format" || t.size() != 3 || t[1] != u"carthis-poly1965" || t[2] != u"1")
                return fail(QStringLiteral("expected \"format carthis-poly1965 1\" first"));
            formatSeen = true;
            continue;
        }
        if (key == u"set") {
            if (inSet)
                return fail(QStringLiteral("\"end\" missing before a new set"));
            current = TPoly1965Set();
            // ParseSetHeader has already put its message into P.Error, so the failure state is
            // copied from there; going through fail() would need a new reason.
            if (!ParseSetHeader(P, t, current, markedComplete)) {
                FLoadFailed = true;
                FLoadError = aError = P.Error;
                return false;
            }
            // Comparing with finished sets is enough, since a set cannot open inside another.
            // Find() relies on each zone and direction occurring once.
            for (const TPoly1965Set &s : sets)
                if (s.Zone == current.Zone && s.Direction == current.Direction)
                    return fail(QStringLiteral("zone %1 direction %2 given twice").arg(current.Zone).arg(int(current.Direction)));
            inSet = true;
            anyUnknown = haveScale = haveCentre = haveOutput = false;
            // Clears both tables as one flat run over the full MaxDegree size, so rows seen in a
            // previous set of higher degree cannot count for this one.
            std::fill(&rowSeen[0][0], &rowSeen[0][0] + sizeof(rowSeen) / sizeof(bool), false);
            continue;
        }
        if (!inSet)
            return fail(QStringLiteral("\"%1\" outside a set").arg(key.toString()));
        if (key == u"scale" || key == u"centre" || key == u"output") {
            // The token count includes the keyword: two for "scale", three for "centre" and
            // "output".
            const int want = key == u"scale" ? 2 : 3;
            long double v1 = 0, v2 = 0;
            if (t.size() != want || !ParseNumber(t[1], v1) || (want == 3 && !ParseNumber(t[2], v2)))
                return fail(QStringLiteral("\"%1\" takes %2 number(s)").arg(key.toString()).arg(want - 1));
            if (key == u"scale") {
                if (v1 <= 0)
                    return fail(QStringLiteral("the scale must be positive"));
                current.Scale = v1;
                haveScale = true;
            } else if (key == u"centre") {
                current.N0 = v1;
                current.E0 = v2;
                haveCentre = true;
            } else {
                current.N0Out = v1;
                current.E0Out = v2;
                haveOutput = true;
            }
            continue;
        }
        if (key == u"A" || key == u"B") {
            const int table = key == u"A" ? 0 : 1;
            int row = -1;
            // The row label must carry its colon: "3:" is chopped to "3" and parsed. Limiting the
            // row to the degree also keeps the indexing of rowSeen and the coefficient table in
            // range.
            if (t.size() < 2 || !t[1].endsWith(u':') || !ParseInt(t[1].chopped(1), row) || row < 0 || row > current.Degree)
                return fail(QStringLiteral("expected \"%1 i:\" with i from 0 to %2").arg(key.toString()).arg(current.Degree));
            if (rowSeen[table][row])
                return fail(QStringLiteral("row %1 %2 given twice").arg(key.toString()).arg(row));
            // Rows shrink because i + j may not exceed the degree: at degree 16, row 0 holds 17
            // values and row 16 just one.
            const int count = current.Degree - row + 1;
            if (t.size() - 2 != count)
                return fail(QStringLiteral("row %1 %2 needs %3 values").arg(key.toString()).arg(row).arg(count));
            auto &target = table == 0 ? current.A : current.B;
            for (int j = 0; j < count; ++j) {
                const QStringView token = t[2 + j];
                // An unknown coefficient is not an error by itself. It leaves the entry at its
                // initial value and is remembered, so that "end" can refuse a set marked complete.
                if (token == u"-") {
                    anyUnknown = true;
                    continue;
                }
                long double v = 0;
                if (!ParseNumber(token, v))
                    return fail(QStringLiteral("\"%1\" is not a number").arg(token.toString()));
                target[row][j] = v;
            }
            rowSeen[table][row] = true;
            continue;
        }
        if (key == u"end") {
            // Completeness of the set can be judged only here, because its statements may come in
            // any order after the header.
            if (!haveScale || !haveCentre || !haveOutput)
                return fail(QStringLiteral("set without scale, centre or output"));
            for (int table = 0; table < 2; ++table)
                for (int row = 0; row <= current.Degree; ++row)
                    if (!rowSeen[table][row])
                        return fail(QStringLiteral("row %1 %2 missing").arg(table == 0 ? u'A' : u'B').arg(row));
            if (markedComplete && anyUnknown)
                return fail(QStringLiteral("a set marked complete has unknown coefficients"));
            // A set marked incomplete stays so even when all its coefficients are numbers; the
            // status in the header decides.
            current.Complete = markedComplete && !anyUnknown;
            sets.push_back(current);
            inSet = false;
            continue;
        }
        return fail(QStringLiteral("unknown statement \"%1\"").arg(key.toString()));
    }
    // Reached by an empty text or one holding only comments, where the loop never met a statement.
    if (!formatSeen)
        return fail(QStringLiteral("no \"format\" line"));
    if (inSet)
        return fail(QStringLiteral("\"end\" missing at the end of the file"));
    FSets = std::move(sets);
    aError.clear();
    return true;
}

// The pointer leads into FSets, so it is good only while this object lives and is not loaded
// again. Null means that no such set was loaded.
const TPoly1965Set *TPoly1965Tables::Find(int aZone, bool aDirection) const
{
    for (const TPoly1965Set &s : FSets)
        if (s.Zone == aZone && s.Direction == aDirection)
            return &s;
    return nullptr;
}

// A failed load outweighs any lookup: every zone then gets the same answer, FileError when a
// source name is known and Missing otherwise.
TPoly1965Status TPoly1965Tables::Status(int aZone, bool aDirection) const
{
    if (FLoadFailed)
        return FFileName.isEmpty() ? TPoly1965Status::Missing : TPoly1965Status::FileError;
    const TPoly1965Set *set = Find(aZone, aDirection);
    if (!set)
        return TPoly1965Status::Missing;
    return set->Complete ? TPoly1965Status::Available : TPoly1965Status::Incomplete;
}

QString Poly1965DataFile()
{
    return CoordsDataFile(QStringLiteral("poly1965.txt"));
}

namespace {

QMutex &TablesLock()
{
    static QMutex lock;
    return lock;
}

// A static inside a function is built at first use, which avoids depending on initialisation order
// between source files. The reference must be used only while TablesLock() is held.
std::shared_ptr<const TPoly1965Tables> &TablesHolder()
{
    static std::shared_ptr<const TPoly1965Tables> tables;
    return tables;
}

// The result is never null. Without a data file it is a freshly made object, and a load error
// stays recorded inside the tables, which is why the local error text can be dropped.
std::shared_ptr<const TPoly1965Tables> ReadTables()
{
    auto tables = std::make_shared<TPoly1965Tables>();
    const QString file = Poly1965DataFile();
    QString error;
    if (!file.isEmpty())
        tables->LoadFromFile(file, error);
    return tables;
}

} // namespace

// Reads the file at the first call, under the lock, so simultaneous first callers share one read.
// A failed read is kept too and not tried again until ReloadPoly1965Tables(). Callers receive
// shared ownership, so tables in use survive a reload.
std::shared_ptr<const TPoly1965Tables> Poly1965Tables()
{
    QMutexLocker locker(&TablesLock());
    auto &tables = TablesHolder();
    if (!tables)
        tables = ReadTables();
    return tables;
}

void ReloadPoly1965Tables()
{
    // Read before taking the lock, so other threads can go on using the old tables while the file
    // is being parsed.
    auto tables = ReadTables();
    QMutexLocker locker(&TablesLock());
    TablesHolder() = std::move(tables);
}

// Sums A[i][j]·u^i·v^j for the northing and the same with B for the easting, starting from the
// output centre. At degree 1 the northing is N0Out + A[0][0] + A[0][1]·v + A[1][0]·u. An
// incomplete set hands the input back unchanged with false.
bool EvaluatePoly1965Set(const TPoly1965Set &aSet, long double N, long double E, long double &N2, long double &E2)
{
    if (!aSet.Complete) {
        N2 = N;
        E2 = E;
        return false;
    }
    // Centring and scaling keep the high powers small: with a scale of 3.16701285208058e-06, a
    // point 100 km from the centre gives about 0.317 instead of 100000.
    const long double u = aSet.Scale * (N - aSet.N0);
    const long double v = aSet.Scale * (E - aSet.E0);
    long double n = aSet.N0Out, e = aSet.E0Out;
    long double U = 1;
    for (int i = 0; i <= aSet.Degree; ++i) {
        long double V = 1;
        // V restarts at 1 for each row and grows by one factor of v a step, so no power is
        // computed anew. The limit matches the shortening rows of the file.
        for (int j = 0; j <= aSet.Degree - i; ++j) {
            const long double uv = U * V;
            n += uv * aSet.A[i][j];
            e += uv * aSet.B[i][j];
            V *= v;
        }
        U *= u;
    }
    N2 = n;
    E2 = e;
    return true;
}

bool Evaluate1965Polynomial(long double N, long double E, int Zone, bool Direction, long double &N2, long double &E2)
{
    // Holding the shared pointer in a local keeps the set found below alive, even if another
    // thread reloads the tables during the evaluation.
    const auto tables = Poly1965Tables();
    const TPoly1965Set *set = tables->Find(Zone, Direction);
    if (!set) {
        N2 = N;
        E2 = E;
        return false;
    }
    return EvaluatePoly1965Set(*set, N, E, N2, E2);
}

// Fourth-degree polynomials in coordinates reduced to the point (1089000, 654000). At that point
// all other terms vanish, leaving c1 = 0.02946529277 and c2 = 0.02515965696.
void SJTSK05Correction(long double X, long double Y, long double &c1, long double &c2)
{
    const long double x = X - 1089000.0L, y = Y - 654000.0L;
    const long double x2 = x * x, y2 = y * y, xy = x * y;
    const long double d2 = x2 - y2;
    // p3 and q3 are the real and imaginary parts of (x + iy)³. Below, p4 is the real part of the
    // fourth power and xyd a quarter of its imaginary part.
    const long double p3 = x * (x2 - 3 * y2), q3 = y * (3 * x2 - y2);
    const long double xyd = xy * d2;
    const long double p4 = x2 * x2 + y2 * y2 - 6 * x2 * y2;
    c1 = 0.02946529277L + 1.193845912e-7L * x + 4.668270147e-7L * y - 3.04747143e-12L * xy + 9.233980362e-12L * d2
         + 1.696780024e-18L * p3 - 4.408314235e-18L * q3 - 3.3324334072e-23L * xyd - 3.689471323e-24L * p4;
    c2 = 0.02515965696L + 1.193845912e-7L * y - 4.668270147e-7L * x + 1.8467960724e-11L * xy + 1.523735715e-12L * d2
         + 4.408314235e-18L * p3 + 1.696780024e-18L * q3 + 1.4757885292e-23L * xyd - 8.331083518e-24L * p4;
}

// Kinds 1 to 5 replace the point by the polynomial of that zone, while 6 and 7 add or subtract the
// S-JTSK/05 correction. N and E are changed in place, and stay untouched when false is returned.
bool ApplyKor65Correction(double &N, double &E, int Kind, bool Direction)
{
    if (Kind >= 1 && Kind <= 5) {
        long double n2, e2;
        if (!Evaluate1965Polynomial(N, E, Kind, Direction, n2, e2))
            return false;
        N = static_cast<double>(n2);
        E = static_cast<double>(e2);
        return true;
    }
    if (Kind == 6 || Kind == 7) {
        const long double sign = Kind == 6 ? 1 : -1;
        long double c1, c2;
        // The sign makes the values positive before the 5000000 offset is removed: N = 6089000
        // with Kind 6 and N = -6089000 with Kind 7 both give X = 1089000.
        SJTSK05Correction(sign * N - 5000000.0L, sign * E - 5000000.0L, c1, c2);
        // Kind 7 carries negated coordinates, so the correction changes sign with them.
        const long double s = (Direction ? 1 : -1) * sign;
        N = static_cast<double>(N + s * c1);
        E = static_cast<double>(E + s * c2);
    }
    // A Kind outside 1 to 7 also arrives here: the point is unchanged and the result is still
    // true, as no correction applies.
    return true;
}

QString Poly1965UnavailableMessage(int aZone, TPoly1965Status aStatus)
{
    QString reason;
    switch (aStatus) {
    case TPoly1965Status::Incomplete:
        reason = TranslateUserMsg(QStringLiteral("msgPoly1965Incomplete"),
                                  QStringLiteral("tabela współczynników w pliku danych jest niekompletna"));
        break;
    case TPoly1965Status::FileError:
        reason = TranslateUserMsg(QStringLiteral("msgPoly1965FileError"),
                                  QStringLiteral("plik z tabelami współczynników jest uszkodzony"));
        break;
    // Available shares the text for a missing file, so every status listed here yields a reason.
    case TPoly1965Status::Missing:
    case TPoly1965Status::Available:
        reason = TranslateUserMsg(QStringLiteral("msgPoly1965Missing"),
                                  QStringLiteral("brak pliku z tabelami współczynników"));
        break;
    }
    // The markers are filled in after the lookup, so any translated text must keep %1 for the zone
    // and %2 for the reason.
    return TranslateUserMsg(QStringLiteral("msgPoly1965Unavailable"),
                            QStringLiteral("Poprawki strefowe układu 1965 (strefa %1) są niedostępne: %2. "
                                           "Współrzędne przeliczono bez tych poprawek."))
        .arg(aZone)
        .arg(reason);
}
