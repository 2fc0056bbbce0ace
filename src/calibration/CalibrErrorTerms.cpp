// The error-term computation from collected standards, and the application
// of error terms a remote program computed itself.

#include "CalKitsDM.h"
#include "Calibr.h"
#include "CalibratorDM.h"
#include "CalibratorScanner.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace
{

using TRow3 = std::array<TComplex, 3>;

TComplex Det3(const TRow3 &a, const TRow3 &b, const TRow3 &c)
{
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
           a[2] * (b[0] * c[1] - b[1] * c[0]);
}

// The 3 x 3 system m·x = r by Cramer's rule; a zero determinant gives NaN in
// every element (the division rule of the complex type).
std::array<TComplex, 3> SolveCramer(const TRow3 (&m)[3], const TRow3 &r)
{
    const TComplex det = Det3(m[0], m[1], m[2]);
    std::array<TComplex, 3> x;
    for (int j = 0; j < 3; ++j) {
        TRow3 rows[3] = {m[0], m[1], m[2]};
        for (int k = 0; k < 3; ++k)
            rows[k][static_cast<std::size_t>(j)] = r[static_cast<std::size_t>(k)];
        x[static_cast<std::size_t>(j)] = Det3(rows[0], rows[1], rows[2]) / det;
    }
    return x;
}

// The three-term solution from a short, an open and a load with known
// actual values: unknowns ED, ER − ED·ES and ES.
void FullOnePort(TComplex s, TComplex o, TComplex l, TComplex gs, TComplex go, TComplex gl,
                 TCalPoint &p)
{
    const TRow3 m[3] = {
        {TComplex{1, 0}, gs, s * gs}, {TComplex{1, 0}, go, o * go}, {TComplex{1, 0}, gl, l * gl}};
    const auto x = SolveCramer(m, {s, o, l});
    p.SetTerm0(0, x[1] + x[0] * x[2]);
    p.SetTerm1(0, x[0]);
    p.SetTerm2(0, x[2]);
}

const TCalKit *ActiveKit()
{
    return CalKitsModule && CalKitsModule->Kits ? CalKitsModule->Kits->ActiveKit() : nullptr;
}

// Actual standard values of the active kit at f (MHz); a store without a
// kit gives the ideal short, open and load.
TComplex KitShort(const TCalKit *kit, double f)
{
    return kit ? kit->ShortResponseAt(false, f * 1e6) : TComplex{-1, 0};
}
TComplex KitOpen(const TCalKit *kit, double f)
{
    return kit ? kit->OpenResponseAt(false, f * 1e6) : TComplex{1, 0};
}
TComplex KitLoad(const TCalKit *kit, double f)
{
    return kit ? kit->LoadResponseAt(false, f * 1e6) : TComplex{0, 0};
}

// Two measured standards closer than this share of the larger magnitude
// among the standards of the point leave the error terms to the noise. In a
// sound set two standards lie about |ER|·|Γi − Γj| apart (|ER| or more for a
// short, an open and a load) while the largest reads about |ED| + |ER|, so
// the share is near |ER| / (|ED| + |ER|): it falls to 1 % only when the
// reflection tracking lies 40 dB below the directivity error, as behind a
// bridge of 20 dB directivity and a cable of 30 dB loss each way. A set with
// a few dB of loss keeps a share of 0.3 and more; the same standard measured
// three times differs only by the trace noise, far below 1 %.
constexpr double AlikeShare = 0.01;

const char *const StandardsTooAlikeText =
    "The measured standards are too alike: check the connections and the kit";

// Whether no two of the values lie apart by more than AlikeShare of the
// largest magnitude among them.
bool AnyTwoAlike(std::initializer_list<TComplex> values)
{
    double scale = 0;
    for (const TComplex &v : values)
        scale = std::max(scale, ComplexAbs(v));
    for (auto a = values.begin(); a != values.end(); ++a)
        for (auto b = a + 1; b != values.end(); ++b)
            if (ComplexAbs(*a - *b) <= AlikeShare * scale)
                return true;
    return false;
}

// Why the active kit cannot give the actual values of the standards the
// type solves with: a value or data line of one of them that its file held
// but the program could not read, or a response that is not a number at a
// frequency of the calibration. Empty when it can. A calibration on such a
// kit would correct with no numbers, or with the ideal standard in place of
// the user's.
QString KitRefusal(int type, bool withLoad, const std::vector<double> &frequencies)
{
    const TCalKit *kit = ActiveKit();
    if (!kit)
        return QString();
    const QString refused = kit->RefusedFileInForce();
    if (!refused.isEmpty())
        return refused;
    if (!kit->UnreadLines.isEmpty())
        return QStringLiteral(
                   "The calibration kit \"%1\" was read from a file that is not whole: %2")
            .arg(kit->Name, kit->UnreadLines);
    std::vector<int> used;
    if (type == 3 || type == 4 || type == 6)
        used.push_back(ksShort);
    if (type == 2 || type == 4 || type == 6)
        used.push_back(ksOpen);
    if (type == 4 || ((type == 2 || type == 3) && withLoad))
        used.push_back(ksLoad);
    static const char *const Roles[] = {"Short", "Open", "Load"};
    for (const int slot : used) {
        const QString role = QLatin1String(Roles[slot]);
        const QString unread = kit->StillUnread(slot);
        // Named with its file, as the lines of a file read in part are.
        if (!unread.isEmpty())
            return QStringLiteral("The calibration kit \"%1\" holds a value of its %2 that cannot "
                                  "be read: %3")
                .arg(kit->Name, role,
                     kit->SourceFile.isEmpty() ? unread
                                               : kit->SourceFile + QStringLiteral(": ") + unread);
        for (const double f : frequencies) {
            const TComplex g = slot == ksShort  ? KitShort(kit, f)
                               : slot == ksOpen ? KitOpen(kit, f)
                                                : KitLoad(kit, f);
            if (!std::isfinite(g.Re) || !std::isfinite(g.Im))
                return QStringLiteral("The calibration kit \"%1\" gives its %2 no value at %3 MHz")
                    .arg(kit->Name, role, QString::number(f, 'g', 12));
        }
    }
    return QString();
}

} // namespace

void TCalibr::FinishComputation()
{
    if (!Calibrator)
        return;
    Calibrator->SetUserCorrectionDisabled(false);
    if (TCalibratorScanner *scanner = Calibrator->GetScanner())
        scanner->RestartAveraging();
}

bool TCalibr::StandardsTooAlike(int type, bool normalizeOnly) const
{
    // The module's weighted solution discounts alike standards itself.
    if (normalizeOnly || (type == 4 && ModuleStandards))
        return false;
    const TSxData &S = Standards[1][0];
    const TSxData &O = Standards[2][0];
    const TSxData &L = Standards[3][0];
    // A response calibration solves from one standard unless a confirmed
    // load comes with it.
    const bool responseLoad = HasStandardData(3, 0) && IsStandardMeasured(3, 0);
    std::size_t n = Frequencies.size();
    switch (type) {
    case 2:
    case 3:
        if (!responseLoad)
            return false;
        n = std::min({n, (type == 2 ? O : S).size(), L.size()});
        break;
    case 4:
        n = std::min({n, S.size(), O.size(), L.size()});
        break;
    case 6:
        n = std::min({n, S.size(), O.size()});
        break;
    default:
        return false;
    }
    std::size_t alike = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool same = type == 2   ? AnyTwoAlike({O[i], L[i]})
                          : type == 3 ? AnyTwoAlike({S[i], L[i]})
                          : type == 6 ? AnyTwoAlike({S[i], O[i]})
                                      : AnyTwoAlike({S[i], O[i], L[i]});
        alike += same ? 1 : 0;
    }
    // A kit's offset open and short may meet in phase at a few frequencies
    // and measure alike there by nature: only a set alike at most of its
    // points is refused.
    return n > 0 && 2 * alike > n;
}

bool TCalibr::ComputeErrorTerms(int type, bool normalizeOnly, QString *refusal)
{
    const bool s = HasStandardData(1, 0);
    const bool o = HasStandardData(2, 0);
    const bool l = HasStandardData(3, 0);
    bool qualifies = false;
    switch (type) {
    case 2:
        qualifies = o;
        break;
    case 3:
        qualifies = s;
        break;
    case 4:
        qualifies = s && o && l;
        break;
    case 6:
        qualifies = s && o;
        break;
    default:
        break;
    }
    // Checked before anything changes: a save that cannot compute keeps the
    // calibration in force and the standards for another try.
    if (!qualifies)
        return false;
    // The module's standards are characterized by its own kit, a
    // normalization by none.
    if (!normalizeOnly && !(type == 4 && ModuleStandards)) {
        const bool withLoad = l && IsStandardMeasured(3, 0);
        const QString kitRefusal = KitRefusal(type, withLoad, Frequencies);
        if (!kitRefusal.isEmpty()) {
            if (refusal)
                *refusal = kitRefusal;
            return false;
        }
    }
    if (StandardsTooAlike(type, normalizeOnly)) {
        if (refusal)
            *refusal = QString::fromLatin1(StandardsTooAlikeText);
        return false;
    }

    if (type == 2 || type == 3) {
        // A response calibration uses one reflection standard; the other one
        // and a load that was not confirmed are dropped.
        const int other = type == 2 ? 1 : 2;
        if (HasStandardData(other, 0)) {
            Standards[other][0].clear();
            Present[other][0] = false;
        }
        if (!IsStandardMeasured(3, 0) && l) {
            Standards[3][0].clear();
            Present[3][0] = false;
        }
    }
    TakeStandardsStamp();
    CalRange.reset();
    CorrType[0] = type;
    ComputePoints(normalizeOnly);
    if (const TCalKit *kit = ActiveKit())
        KitLabel = kit->Name;
    ClearStandards();
    FinishComputation();
    return true;
}

void TCalibr::ComputePoints(bool normalizeOnly)
{
    CalRange = TCalRange::CreateFromFrequencies(CorrType[0], Frequencies, CorrType[1]);
    const int type = CorrType[0];
    if (type == 4 && ModuleStandards) {
        ComputeModulePoints();
        return;
    }
    const TCalKit *kit = ActiveKit();
    const TSxData &S = Standards[1][0];
    const TSxData &O = Standards[2][0];
    const TSxData &L = Standards[3][0];
    const bool withLoad = HasStandardData(3, 0);
    // Points beyond the shortest standard used keep their identity terms.
    std::size_t n = Frequencies.size();
    if (type == 2 || type == 4 || type == 6)
        n = std::min(n, O.size());
    if (type == 3 || type == 4 || type == 6)
        n = std::min(n, S.size());
    if (type == 4 || ((type == 2 || type == 3) && withLoad && !normalizeOnly))
        n = std::min(n, L.size());

    for (std::size_t i = 0; i < n; ++i) {
        const double f = Frequencies[i];
        TCalPoint &p = *CalRange->Point(static_cast<int>(i));
        switch (type) {
        case 2:
        case 3: {
            const TComplex m = type == 2 ? O[i] : S[i];
            if (normalizeOnly) {
                p.SetTerm0(0, m);
                break;
            }
            const TComplex g = type == 2 ? KitOpen(kit, f) : KitShort(kit, f);
            if (!withLoad) {
                p.SetTerm0(0, m / g);
                break;
            }
            const TComplex gl = KitLoad(kit, f);
            const TComplex ed = (L[i] * g - m * gl) / (g - gl);
            p.SetTerm1(0, ed);
            p.SetTerm0(0, (m - ed) / g);
            break;
        }
        case 6: {
            const TComplex gs = KitShort(kit, f);
            const TComplex go = KitOpen(kit, f);
            const TComplex d = gs * go * (O[i] - S[i]);
            p.SetTerm0(0, S[i] * O[i] * (go - gs) / d);
            p.SetTerm1(0, {0, 0});
            p.SetTerm2(0, (gs * O[i] - go * S[i]) / d);
            break;
        }
        case 4:
            FullOnePort(S[i], O[i], L[i], KitShort(kit, f), KitOpen(kit, f), KitLoad(kit, f), p);
            break;
        default:
            break;
        }
    }
}

void TCalibr::ComputeModulePoints()
{
    // Measured standard, and the module kit's slot that characterizes it,
    // in row order.
    static constexpr int Rows[5][2] = {
        {1, ksShort}, {2, ksOpen}, {4, ksOpen2}, {3, ksLoad}, {5, ksLoad2}};
    const TCalKit *kit = ActiveKit();
    const TFixtParam *actual[5];
    const TSxData *measured[5];
    int rows = 0;
    std::size_t n = Frequencies.size();
    for (const auto &r : Rows) {
        const TSxData &m = Standards[r[0]][0];
        // A slot the kit lacks or a data set without values is a standard
        // without data.
        if (m.empty() || !kit || kit->Count() <= r[1] || kit->Std(r[1])->Data.ValidCount() == 0)
            continue;
        measured[rows] = &m;
        actual[rows] = &kit->Std(r[1])->Data;
        n = std::min(n, m.size());
        ++rows;
    }
    if (rows < 4)
        return;

    for (std::size_t i = 0; i < n; ++i) {
        const double f = Frequencies[i];
        TComplex m[5], a[5][3];
        double w[5];
        for (int k = 0; k < rows; ++k) {
            TComplex g, s21, s12, s22;
            actual[k]->Interpolate(f, g, s21, s12, s22);
            m[k] = (*measured[k])[i];
            a[k][0] = {1, 0};
            a[k][1] = m[k] * g;
            a[k][2] = -g;
        }
        for (int k = 0; k < rows; ++k) {
            double sum = 0;
            for (int j = 0; j < rows; ++j)
                sum += ComplexAbs(m[k] - m[j]);
            const double mag = ComplexAbs(m[k]);
            w[k] = sum / (0.001 * (1 + mag * mag));
        }
        // Normal equations Aᴴ·W·A·x = Aᴴ·W·b.
        TRow3 ata[3]{};
        TRow3 atb{};
        for (int k = 0; k < rows; ++k)
            for (int r = 0; r < 3; ++r) {
                const TComplex t = Conjugate(a[k][r]) * w[k];
                for (int c = 0; c < 3; ++c)
                    ata[r][static_cast<std::size_t>(c)] =
                        ata[r][static_cast<std::size_t>(c)] + t * a[k][c];
                atb[static_cast<std::size_t>(r)] = atb[static_cast<std::size_t>(r)] + t * m[k];
            }
        const auto x = SolveCramer(ata, atb);
        TCalPoint &p = *CalRange->Point(static_cast<int>(i));
        p.SetTerm1(0, x[0]);
        p.SetTerm2(0, x[1]);
        p.SetTerm0(0, x[0] * x[1] - x[2]);
    }
}

void TCalibr::ComputeECalErrorTerms()
{
    TakeStandardsStamp();
    CalRange.reset();
    CorrType[0] = CorrType[1] = 0;
    if (HasStandardData(1, 0) && HasStandardData(2, 0) && HasStandardData(3, 0))
        CorrType[0] = 4;
    CalRange = TCalRange::CreateFromFrequencies(CorrType[0], Frequencies, CorrType[1]);
    if (ModuleStandards) {
        ComputeModulePoints();
    } else {
        const TCalKit *kit = ActiveKit();
        const TSxData &S = Standards[1][0];
        const TSxData &O = Standards[2][0];
        const TSxData &L = Standards[3][0];
        const std::size_t n = std::min({Frequencies.size(), S.size(), O.size(), L.size()});
        for (std::size_t i = 0; i < n; ++i) {
            const double f = Frequencies[i];
            FullOnePort(S[i], O[i], L[i], KitShort(kit, f), KitOpen(kit, f), KitLoad(kit, f),
                        *CalRange->Point(static_cast<int>(i)));
        }
    }
    ClearStandards();
}

void TCalibr::ApplyCoefficients()
{
    CalRange.reset();
    Frequencies.resize(Coefficients.size());
    for (std::size_t i = 0; i < Coefficients.size(); ++i)
        Frequencies[i] = Coefficients[i].Frequency;

    if (!Coefficients.empty()) {
        const auto &sup = CoefficientSupplied;
        const bool reflection3 = sup[csER] && sup[csED] && sup[csES];
        const int method = Method[SelectedPort == 1 ? 1 : 0];
        // A reflection type stays only while the buffer holds what its terms
        // are taken from; unwritten records are zero and a zero ER would turn
        // every corrected point into NaN.
        auto keepReflection = [&](int type) {
            const bool backed =
                ((type == 2 || type == 3) && sup[csER]) || (type == 4 && reflection3);
            return backed ? type : 0;
        };
        switch (method) {
        case 0:
            CorrType[0] = 0;
            break;
        case 1:
            CorrType[0] = keepReflection(CorrType[0]);
            CorrType[1] = sup[csET] ? 1 : 0;
            break;
        case 2:
        case 3:
        case 4:
            if (method == 4)
                CorrType[0] = reflection3 ? 4 : 0;
            else
                CorrType[0] = sup[csER] ? method : 0;
            if (CorrType[1] == 5)
                CorrType[1] = 0;
            break;
        case 5:
            CorrType[0] = reflection3 && sup[csET] ? 5 : 0;
            CorrType[1] = CorrType[0];
            break;
        default:
            CorrType[0] = keepReflection(CorrType[0]);
            break;
        }

        auto table = [&]() -> TCalRange & {
            if (!CalRange)
                CalRange = TCalRange::CreateFromFrequencies(CorrType[0], Frequencies, CorrType[1]);
            return *CalRange;
        };
        const int t0 = CorrType[0];
        if (t0 >= 2 && t0 <= 5) {
            TCalRange &cal = table();
            for (std::size_t i = 0; i < Coefficients.size(); ++i) {
                const ExItems &rec = Coefficients[i];
                TCalPoint &p = *cal.Point(static_cast<int>(i));
                p.SetTerm0(0, rec.Terms[0][0]);
                if (t0 <= 3) {
                    p.SetTerm1(0, sup[csED] ? rec.Terms[1][0] : TComplex{0, 0});
                    p.SetTerm2(0, {0, 0});
                } else {
                    p.SetTerm1(0, rec.Terms[1][0]);
                    p.SetTerm2(0, rec.Terms[2][0]);
                }
            }
        }
        const int t1 = CorrType[1];
        if (t1 == 1 || t1 == 5) {
            TCalRange &cal = table();
            for (std::size_t i = 0; i < Coefficients.size(); ++i)
                cal.Point(static_cast<int>(i))->SetTerm3(1, Coefficients[i].Terms[3][1]);
        } else if (t1 == 0 && CalRange) {
            for (int i = 0; i < CalRange->Count(); ++i)
                CalRange->Point(i)->SetTerm3(1, {1, 0});
        }
    }

    Coefficients.clear();
    CoefficientSupplied.fill(false);
    SetCoefficientMethod(1, 0);
    SetCoefficientMethod(0, 0);
    FireEvent(OnChange, this);
    FinishComputation();
}
