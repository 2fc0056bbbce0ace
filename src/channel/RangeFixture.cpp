// The channel's own corrections of one point's corrected matrix: port
// extension, impedance conversion, embedding and de-embedding, with the
// settings that drive them and the loading of the fixture networks. The
// point path calls the three Apply steps in this order after copying the
// measured matrix.

#include "Range.h"

#include "ChannelRules.h"
#include "ChannelServices.h"
#include "Exceptions.h"
#include "FileFailure.h"
#include "HomeFolder.h"

#include <cmath>

namespace
{

constexpr double TwoPi = 6.283185307179586;

bool ValidPort(int port)
{
    return port == 0 || port == 1;
}

void CheckExtensionPort(int port)
{
    if (!ValidPort(port))
        throw EAbort(QStringLiteral("Execution error"), 200);
}

// 10^x with the exponent held inside what a double can carry.
double PowerOfTen(double x)
{
    if (x < -308)
        return 0;
    if (x >= 308)
        return 1e308;
    return std::pow(10.0, x);
}

TMatrix2x2 CorrectedMatrix(const TFPoint *p)
{
    return {{p->Corrected[0][0], p->Corrected[0][1], p->Corrected[1][0], p->Corrected[1][1]}};
}

const TMatrix2x2 Identity{{{1, 0}, {0, 0}, {0, 0}, {1, 0}}};

} // namespace

void BuildFixtureRange(const TRange &channel, TOwned<TFixtRange> &slot, const TFixtParam &data)
{
    slot.reset(TFObject::Create<TFixtRange>(nullptr, channel));
    for (int i = 0; i < slot->Count(); ++i) {
        TFixtPoint *g = slot->Point(i);
        data.Interpolate(g->Frequency, g->S11, g->S21, g->S12, g->S22);
    }
}

// ---------------------------------------------------------------------------
// Per-point operations

bool TRange::HasExtensionLoss(int port) const
{
    if (!ValidPort(port))
        return false;
    const auto k = static_cast<std::size_t>(port);
    return std::fabs(ExtLossAtDC[k]) > 1e-12 ||
           (ExtLoss1Enabled[k] && ExtFreq1[k] > 0 && std::fabs(ExtLoss1[k]) > 1e-12) ||
           (ExtLoss2Enabled[k] && ExtFreq2[k] > 0 && std::fabs(ExtLoss2[k]) > 1e-12);
}

bool TRange::ExtensionLoss(int port, int i, double &g) const
{
    if (!HasExtensionLoss(port) || i < 0 || i >= PointCount())
        return false;
    const auto k = static_cast<std::size_t>(port);
    const double f = Point(i)->Frequency;
    double l1 = ExtLoss1[k], f1 = ExtFreq1[k], l2 = ExtLoss2[k], f2 = ExtFreq2[k];
    const double dc = ExtLossAtDC[k];
    const bool use1 = ExtLoss1Enabled[k] && f1 > 0;
    const bool use2 = ExtLoss2Enabled[k] && f2 > 0;
    double loss;
    if (use1 && use2 && !SameValue(f1, f2) && std::fabs(l2) > 1e-12) {
        // A power law through both (frequency, loss) pairs.
        if (f1 > f2) {
            std::swap(l1, l2);
            std::swap(f1, f2);
        }
        const double ratioL = std::fabs(l1 / l2);
        const double ratioF = f1 / f2;
        const double a = ratioL > 1e-300 ? std::log10(ratioL) : -300;
        const double b = ratioF > 1e-300 ? std::log10(ratioF) : -300;
        const double n = a / b;
        double p;
        if (n < -308)
            p = 0;
        else if (n >= 308)
            p = std::pow(f / f1, 308.0);
        else
            p = std::pow(f / f1, n);
        loss = p * l1 + dc;
        if (std::fabs(loss) > 100)
            loss = l1 > 0 ? 100 : -100;
    } else if (use1) {
        // Skin-effect loss grows with the square root of frequency.
        loss = std::pow(f / f1, 0.5) * l1 + dc;
    } else if (use2) {
        loss = std::pow(f / f2, 0.5) * l2 + dc;
    } else {
        loss = dc;
    }
    g = PowerOfTen(loss / 20);
    return true;
}

void TRange::ApplyPortExtension(int i)
{
    if (!PortExtensionsEnabled || i < 0 || i >= PointCount())
        return;
    TFPoint *p = Point(i);
    TComplex r[2];
    double g[2];
    for (int k = 0; k < 2; ++k) {
        const double delay = Extension[static_cast<std::size_t>(k)];
        r[k] = {1, 0};
        if (std::fabs(delay) > 1e-15) {
            const double theta = TwoPi * p->Frequency * 1e6 * delay;
            r[k] = {std::cos(theta), std::sin(theta)};
        }
        g[k] = 1;
        ExtensionLoss(k, i, g[k]);
    }
    // A reflection passes its port's extension out and back, a transmission
    // passes each port's extension once.
    p->Corrected[0][0] = p->Corrected[0][0] * r[0] * r[0] * g[0] * g[0];
    p->Corrected[1][0] = p->Corrected[1][0] * r[0] * r[1] * g[0] * g[1];
    p->Corrected[0][1] = p->Corrected[0][1] * r[0] * r[1] * g[0] * g[1];
    p->Corrected[1][1] = p->Corrected[1][1] * r[1] * r[1] * g[1] * g[1];
}

void TRange::ApplyImpedanceConversion(int i)
{
    if (ZConvActive != 1 || i < 0 || i >= PointCount())
        return;
    TFPoint *p = Point(i);
    const double z0 = SystemZ0();
    // Renormalisation of the power waves from z0 to each port's impedance,
    // both real: S' = inv(A) (S - R) inv(I - R S) A.
    TMatrix2x2 r = Identity, a = Identity;
    for (int k = 0; k < 2; ++k) {
        const double z = ZConvValue[static_cast<std::size_t>(k)];
        r.E[k * 3] = {(z - z0) / (z + z0), 0};
        a.E[k * 3] = {2 * std::sqrt(z0 * z) / (z0 + z), 0};
    }
    const TMatrix2x2 s = CorrectedMatrix(p);
    TMatrix2x2 diff, rs, denom, result, invA;
    SubtractMatrix2x2(s, r, diff);
    MultiplyMatrix2x2(r, s, rs);
    SubtractMatrix2x2(Identity, rs, denom);
    InvertMatrix2x2(denom, denom);
    InvertMatrix2x2(a, invA);
    MultiplyMatrix2x2(invA, diff, result);
    MultiplyMatrix2x2(result, denom, result);
    MultiplyMatrix2x2(result, a, result);
    p->Corrected[0][0] = result.E[0];
    p->Corrected[1][0] = result.E[2];
    p->Corrected[0][1] = result.E[1];
    p->Corrected[1][1] = result.E[3];
}

namespace
{

// The port's grid, built at the first point that needs it; null while the
// port has no valid network. A grid left from another point list is built
// anew so that point indexes always match.
const TFixtRange *NetworkGrid(const TRange &range, TOwned<TFixtRange> &slot,
                              const std::unique_ptr<TFixtParam> &data)
{
    if (slot && slot->Count() != range.PointCount())
        slot.reset();
    if (!slot && data && data->ValidCount() > 0)
        BuildFixtureRange(range, slot, *data);
    return slot.get();
}

// T of the network at grid point i: the file's matrix row by row.
TMatrix2x2 NetworkT(const TFixtRange &grid, int i)
{
    const TFixtPoint *n = grid.Point(i);
    const TMatrix2x2 s{{n->S11, n->S12, n->S21, n->S22}};
    TMatrix2x2 t;
    SParamsToTParams(s, t);
    return t;
}

// The point's corrected matrix with the port-0 factor to its left and the
// port-1 factor to its right, in cascade form.
void CascadeCorrected(TFPoint *p, const TMatrix2x2 &left, const TMatrix2x2 &right)
{
    TMatrix2x2 t, s;
    SParamsToTParams(CorrectedMatrix(p), t);
    MultiplyMatrix2x2(left, t, t);
    MultiplyMatrix2x2(t, right, t);
    TParamsToSParams(t, s);
    p->Corrected[0][0] = s.E[0];
    p->Corrected[1][0] = s.E[2];
    p->Corrected[0][1] = s.E[1];
    p->Corrected[1][1] = s.E[3];
}

} // namespace

void TRange::ApplyFixture(int i)
{
    if (i < 0 || i >= PointCount())
        return;
    if (EmbActive != 1 || DeembActive != 1) {
        ApplyEmbedding(i);
        ApplyDeembedding(i);
        return;
    }
    // Both functions at once: one cascade. On each port the de-embedding
    // factor sits next to the device, so the outer fixture is embedded
    // around what is left once the measured fixture is taken off.
    TMatrix2x2 factor[2] = {Identity, Identity};
    for (int k = 0; k < 2; ++k) {
        const auto port = static_cast<std::size_t>(k);
        TMatrix2x2 emb = Identity, deemb = Identity;
        if (EmbEnabled[port])
            if (const TFixtRange *g = NetworkGrid(*this, EmbGrid[port], EmbData[port]))
                emb = NetworkT(*g, i);
        if (DeembEnabled[port])
            if (const TFixtRange *g = NetworkGrid(*this, DeembGrid[port], DeembData[port]))
                InvertMatrix2x2(NetworkT(*g, i), deemb);
        if (k == 0)
            MultiplyMatrix2x2(emb, deemb, factor[k]);
        else
            MultiplyMatrix2x2(deemb, emb, factor[k]);
    }
    CascadeCorrected(Point(i), factor[0], factor[1]);
}

void TRange::ApplyEmbedding(int i)
{
    if (EmbActive != 1 || i < 0 || i >= PointCount())
        return;
    TMatrix2x2 factor[2] = {Identity, Identity};
    for (std::size_t k = 0; k < 2; ++k)
        if (EmbEnabled[k])
            if (const TFixtRange *g = NetworkGrid(*this, EmbGrid[k], EmbData[k]))
                factor[k] = NetworkT(*g, i);
    CascadeCorrected(Point(i), factor[0], factor[1]);
}

void TRange::ApplyDeembedding(int i)
{
    if (DeembActive != 1 || i < 0 || i >= PointCount())
        return;
    TMatrix2x2 factor[2] = {Identity, Identity};
    for (std::size_t k = 0; k < 2; ++k)
        if (DeembEnabled[k])
            if (const TFixtRange *g = NetworkGrid(*this, DeembGrid[k], DeembData[k]))
                InvertMatrix2x2(NetworkT(*g, i), factor[k]);
    CascadeCorrected(Point(i), factor[0], factor[1]);
}

// ---------------------------------------------------------------------------
// Queries

bool TRange::IsPortExtensionActive(int port) const
{
    if (!PortExtensionsEnabled || !ValidPort(port))
        return false;
    return std::fabs(Extension[static_cast<std::size_t>(port)]) > 1e-15 || HasExtensionLoss(port);
}

double TRange::ZConversionValue(int port) const
{
    return ValidPort(port) ? ZConvValue[static_cast<std::size_t>(port)] : 0;
}

double TRange::PortExtension(int port) const
{
    CheckExtensionPort(port);
    return Extension[static_cast<std::size_t>(port)];
}

#define SELECTED_GETTER(type, name, field, none)                                                   \
    type TRange::name() const                                                                      \
    {                                                                                              \
        return ValidPort(ExtSelectPort) ? field[static_cast<std::size_t>(ExtSelectPort)] : none;   \
    }
SELECTED_GETTER(bool, SelectedExtLoss1Enabled, ExtLoss1Enabled, false)
SELECTED_GETTER(double, SelectedExtLoss1, ExtLoss1, 0)
SELECTED_GETTER(double, SelectedExtFreq1, ExtFreq1, 0)
SELECTED_GETTER(bool, SelectedExtLoss2Enabled, ExtLoss2Enabled, false)
SELECTED_GETTER(double, SelectedExtLoss2, ExtLoss2, 0)
SELECTED_GETTER(double, SelectedExtFreq2, ExtFreq2, 0)
SELECTED_GETTER(double, SelectedExtLossAtDC, ExtLossAtDC, 0)
#undef SELECTED_GETTER

// ---------------------------------------------------------------------------
// Setters

void TRange::SetPortExtensionsEnabled(bool on)
{
    if (on == PortExtensionsEnabled)
        return;
    PortExtensionsEnabled = on;
    AverageCount = 0;
    FireEvent(OnChange, this);
    RecomputeCorrectedData();
}

void TRange::SetPortExtension(int port, double seconds)
{
    CheckExtensionPort(port);
    double &stored = Extension[static_cast<std::size_t>(port)];
    if (std::fabs(seconds - stored) <= 1e-15)
        return;
    stored = seconds;
    FireEvent(OnChange, this);
    if (PortExtensionsEnabled)
        RecomputeCorrectedData();
}

namespace
{

// The common end of the loss setters: the value of the selected port.
template <class T, class Same>
bool StoreSelected(std::array<T, 2> &field, std::int32_t port, T value, Same same)
{
    if (!ValidPort(port))
        return false;
    T &stored = field[static_cast<std::size_t>(port)];
    if (same(stored, value))
        return false;
    stored = value;
    return true;
}

bool SameFlag(bool a, bool b)
{
    return a == b;
}

} // namespace

#define SELECTED_SETTER(type, name, field, same)                                                   \
    void TRange::name(type value)                                                                  \
    {                                                                                              \
        if (!StoreSelected(field, ExtSelectPort, value, same))                                     \
            return;                                                                                \
        FireEvent(OnChange, this);                                                                 \
        if (PortExtensionsEnabled)                                                                 \
            RecomputeCorrectedData();                                                              \
    }
SELECTED_SETTER(bool, SetExtLoss1Enabled, ExtLoss1Enabled, SameFlag)
SELECTED_SETTER(bool, SetExtLoss2Enabled, ExtLoss2Enabled, SameFlag)
SELECTED_SETTER(double, SetExtLoss1, ExtLoss1, SameValue)
SELECTED_SETTER(double, SetExtLoss2, ExtLoss2, SameValue)
SELECTED_SETTER(double, SetExtLossAtDC, ExtLossAtDC, SameValue)
SELECTED_SETTER(double, SetExtFreq1, ExtFreq1, SameValue)
SELECTED_SETTER(double, SetExtFreq2, ExtFreq2, SameValue)
#undef SELECTED_SETTER

void TRange::SetZConversionEnabled(bool on)
{
    if (on == ZConvEnabled)
        return;
    ZConvEnabled = on;
    UpdateFixtureFlags();
    RecomputeCorrectedData();
}

void TRange::SetZConversionValue(int port, double ohm)
{
    // A value that is not a number has no place in the matrix algebra.
    if (!ValidPort(port) || std::isnan(ohm))
        return;
    ohm = EnsureRange(ohm, 0.001, 10000);
    double &stored = ZConvValue[static_cast<std::size_t>(port)];
    if (SameValue(stored, ohm))
        return;
    stored = ohm;
    if (ZConvEnabled) {
        UpdateFixtureFlags();
        RecomputeCorrectedData();
    }
}

void TRange::SetDeembeddingEnabled(int port, bool on)
{
    if (!ValidPort(port))
        return;
    const auto k = static_cast<std::size_t>(port);
    // A network a recalled state kept by name only (it was off, its file
    // gone) is read when it is switched on, or refused naming its file.
    if (on && !DeembEnabled[k] && !DeembFile[k].isEmpty() &&
        (!DeembData[k] || DeembData[k]->ValidCount() == 0)) {
        LoadPortNetwork(port, true, DeembFile[k], true);
        return;
    }
    if (!DeembData[k] || DeembData[k]->ValidCount() == 0)
        on = false;
    if (on == DeembEnabled[k])
        return;
    DeembEnabled[k] = on;
    UpdateFixtureFlags();
    RecomputeCorrectedData();
}

void TRange::SetEmbeddingEnabled(int port, bool on)
{
    if (!ValidPort(port))
        return;
    const auto k = static_cast<std::size_t>(port);
    if (on && !EmbEnabled[k] && !EmbFile[k].isEmpty() &&
        (!EmbData[k] || EmbData[k]->ValidCount() == 0)) {
        LoadPortNetwork(port, false, EmbFile[k], true);
        return;
    }
    if (!EmbData[k] || EmbData[k]->ValidCount() == 0)
        on = false;
    if (on == EmbEnabled[k])
        return;
    EmbEnabled[k] = on;
    UpdateFixtureFlags();
    RecomputeCorrectedData();
}

// ---------------------------------------------------------------------------
// Network files

namespace
{

// Reads a network into data and keeps fileName in step, for the settings
// reader. A file that cannot be read leaves no network behind: stale data
// from an earlier state must not stay in force under a name the state no
// longer holds. The file is the one the name means in this home; a path
// inside it is kept as the name inside it, so that a copied home reads its
// own files.
void ReadNetworkFile(TFixtParam &data, QString &storedName, const QString &fileName)
{
    const bool wasValid = data.ValidCount() > 0;
    if (!data.LoadNetwork(fileName))
        data.Clear();
    const bool valid = data.ValidCount() > 0;
    if (!wasValid && !valid)
        return;
    storedName = valid ? KeptNameInHome(fileName) : QString();
}

// The user's load of a port's network: the file is read whole before
// anything changes, so that a file that gives no network leaves the one in
// force, which is the user's work, as it was. Such a file is refused naming
// it and why: "File name not found" (256) when it cannot be opened, else
// Execution error (200) with what the reader found wrong. An empty name
// unloads the port. A name kept from a state is read as the recall reads
// it, only inside the home folder; the user's own choice as it always was.
// Either is kept as its name inside the home folder.
void LoadNetworkFile(TFixtParam &data, QString &storedName, bool &enabled, const QString &fileName,
                     bool kept)
{
    if (fileName.isEmpty()) {
        data.Clear();
        storedName.clear();
        enabled = false;
        return;
    }
    TFixtParam read;
    if (!(kept ? read.LoadNetwork(fileName) : read.LoadTwoPort(fileName)))
        throw EFileAbort(read.LastLoadFile(), read.LastLoadError(),
                         read.LastLoadOpenError() != 0 ? 256 : 200);
    data = std::move(read);
    storedName = KeptNameInHome(fileName);
    enabled = true;
}

} // namespace

void TRange::ReadDeembeddingFile(int port, const QString &fileName)
{
    if (!ValidPort(port))
        return;
    const auto k = static_cast<std::size_t>(port);
    DropDeembeddingGrid(port);
    if (!DeembData[k])
        DeembData[k] = std::make_unique<TFixtParam>();
    ReadNetworkFile(*DeembData[k], DeembFile[k], fileName);
}

void TRange::ReadEmbeddingFile(int port, const QString &fileName)
{
    if (!ValidPort(port))
        return;
    const auto k = static_cast<std::size_t>(port);
    DropEmbeddingGrid(port);
    if (!EmbData[k])
        EmbData[k] = std::make_unique<TFixtParam>();
    ReadNetworkFile(*EmbData[k], EmbFile[k], fileName);
}

void TRange::LoadDeembeddingFile(int port, const QString &fileName)
{
    LoadPortNetwork(port, true, fileName, false);
}

void TRange::LoadEmbeddingFile(int port, const QString &fileName)
{
    LoadPortNetwork(port, false, fileName, false);
}

void TRange::LoadPortNetwork(int port, bool deembedding, const QString &fileName, bool kept)
{
    if (!ValidPort(port))
        return;
    const auto k = static_cast<std::size_t>(port);
    std::unique_ptr<TFixtParam> &data = deembedding ? DeembData[k] : EmbData[k];
    if (!data)
        data = std::make_unique<TFixtParam>();
    // A copy: the name may be the port's own, which the load replaces.
    const QString name = fileName;
    LoadNetworkFile(*data, deembedding ? DeembFile[k] : EmbFile[k],
                    deembedding ? DeembEnabled[k] : EmbEnabled[k], name, kept);
    if (deembedding)
        DropDeembeddingGrid(port);
    else
        DropEmbeddingGrid(port);
    UpdateFixtureFlags();
    RecomputeCorrectedData();
    FireEvent(OnChange, this);
}
