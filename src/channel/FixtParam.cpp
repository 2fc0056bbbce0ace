#include "FixtParam.h"

#include "Exceptions.h"
#include "HomeFolder.h"
#include "RegularFile.h"
#include "Touchstone.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>

namespace
{

// The value of v at frequency f on the segment [i - 1, i] of frequencies; v
// is known to be as long as frequencies.
TComplex InterpolateOn(const std::vector<double> &frequencies, const std::vector<TComplex> &v,
                       std::size_t i, double f)
{
    const double f0 = frequencies[i - 1];
    const double f1 = frequencies[i];
    if (std::fabs(f1 - f0) <= 1e-15)
        return v[i - 1];
    return InterpolateComplexPolar(v[i - 1], v[i], (f - f0) / (f1 - f0));
}

// The segment [i - 1, i] for f: the first i in 1..n-2 with f < F[i], else
// n - 1, so points outside the list extrapolate from the end segments. A
// binary search finds the same segment as stepping up from i = 1 on an
// ascending list, without walking a long list for every point of a sweep.
std::size_t FindSegment(const std::vector<double> &frequencies, double f)
{
    const auto last = frequencies.end() - 1;
    return static_cast<std::size_t>(std::upper_bound(frequencies.begin() + 1, last, f) -
                                    frequencies.begin());
}

} // namespace

void TFixtParam::Clear()
{
    Frequencies.clear();
    S11.clear();
    S21.clear();
    S12.clear();
    S22.clear();
}

int TFixtParam::ValidCount() const
{
    const std::size_t n = Frequencies.size();
    if (n < 2)
        return 0;
    if (TwoPort) {
        if (S11.size() != n || S21.size() != n || S12.size() != n || S22.size() != n)
            return 0;
    } else if (S11.size() != n && S22.size() != n) {
        return 0;
    }
    return static_cast<int>(n);
}

bool TFixtParam::LoadOnePort(const QString &fileName)
{
    return Load(fileName, false);
}

bool TFixtParam::LoadTwoPort(const QString &fileName)
{
    return Load(fileName, true);
}

bool TFixtParam::LoadNetwork(const QString &name)
{
    const QString extension = QStringLiteral(".s2p");
    QString path;
    FLastLoadFile = name;
    FLastLoadOpenError = ENOENT;
    try {
        if (!ResolveHomeName(name, GetFixtureSimFolder(false), &extension, path)) {
            FLastLoadError = FileOfName(name, extension).isEmpty()
                                 ? QStringLiteral("not a file name")
                                 : QStringLiteral("not a file name inside the home folder");
            return false;
        }
    } catch (const Exception &e) {
        FLastLoadError = e.Message();
        return false;
    }
    return ReadFile(path, 2);
}

bool TFixtParam::Load(const QString &fileName, bool twoPort)
{
    FLastLoadFile = fileName;
    FLastLoadOpenError = 0;
    QString path;
    try {
        path = MakeFixtureSimFileName(fileName, false);
    } catch (const Exception &e) {
        FLastLoadError = e.Message();
        return false;
    }
    return ReadFile(path, twoPort ? 2 : 1);
}

bool TFixtParam::LoadFile(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    int ports = 0;
    if (suffix.compare(QLatin1String("s1p"), Qt::CaseInsensitive) == 0)
        ports = 1;
    else if (suffix.compare(QLatin1String("s2p"), Qt::CaseInsensitive) == 0)
        ports = 2;
    return ReadFile(path, ports);
}

bool TFixtParam::ReadFile(const QString &path, int ports)
{
    // The file is read into a separate set first: a rejected file must not
    // cost the network that was loaded before it.
    FLastLoadFile = path;
    FLastLoadOpenError = 0;
    QByteArray bytes;
    if (const int code = ReadRegularFile(path, bytes)) {
        FLastLoadOpenError = code;
        FLastLoadError = RegularFileErrorText(code);
        return false;
    }
    TTouchstoneData data;
    QString error;
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!(ports == 0 ? ReadTouchstoneTextOfEitherKind(text, data, error)
                     : ReadTouchstoneText(text, ports == 2, data, error))) {
        FLastLoadError = error;
        return false;
    }
    FLastLoadError.clear();
    TwoPort = data.TwoPort;
    Frequencies = std::move(data.Frequencies);
    S11 = std::move(data.S[0]);
    S21 = std::move(data.S[1]);
    S12 = std::move(data.S[2]);
    S22 = std::move(data.S[3]);
    return true;
}

void TFixtParam::AssignOnePort(const std::vector<double> &frequenciesHz,
                               const std::vector<TComplex> &values, bool port2)
{
    std::vector<TComplex> &target = port2 ? S22 : S11;
    Frequencies.clear();
    S21.clear();
    S12.clear();
    target.clear();
    TwoPort = false;
    if (frequenciesHz.size() < 2 || values.size() != frequenciesHz.size())
        return;
    Frequencies.reserve(frequenciesHz.size());
    for (double f : frequenciesHz)
        Frequencies.push_back(f * 1e-6);
    target = values;
}

void TFixtParam::AssignTwoPort(const std::vector<double> &frequenciesHz,
                               const std::vector<TComplex> &s11, const std::vector<TComplex> &s21,
                               const std::vector<TComplex> &s12, const std::vector<TComplex> &s22)
{
    Clear();
    TwoPort = true;
    const std::size_t n = frequenciesHz.size();
    if (n < 2 || s11.size() != n || s21.size() != n || s12.size() != n || s22.size() != n)
        return;
    Frequencies.reserve(n);
    for (double f : frequenciesHz)
        Frequencies.push_back(f * 1e-6);
    S11 = s11;
    S21 = s21;
    S12 = s12;
    S22 = s22;
}

void TFixtParam::Interpolate(double frequency, TComplex &s11, TComplex &s21, TComplex &s12,
                             TComplex &s22) const
{
    const std::size_t n = Frequencies.size();
    if (n < 2)
        return;
    const std::size_t i = FindSegment(Frequencies, frequency);
    // A vector that does not cover every frequency (the S11 of a set assigned
    // to port 2 keeps older content) has no value to give here.
    if (S11.size() == n)
        s11 = InterpolateOn(Frequencies, S11, i, frequency);
    if (!TwoPort) {
        s21 = s12 = s22 = {0, 0};
        return;
    }
    if (S21.size() == n)
        s21 = InterpolateOn(Frequencies, S21, i, frequency);
    if (S12.size() == n)
        s12 = InterpolateOn(Frequencies, S12, i, frequency);
    if (S22.size() == n)
        s22 = InterpolateOn(Frequencies, S22, i, frequency);
}

void TFixtParam::InterpolateReflection(double frequency, TComplex &value, bool port2) const
{
    const std::size_t n = Frequencies.size();
    if (n < 2)
        return;
    const std::vector<TComplex> &v = port2 && !S22.empty() ? S22 : S11;
    if (v.size() != n)
        return;
    value = InterpolateOn(Frequencies, v, FindSegment(Frequencies, frequency), frequency);
}
