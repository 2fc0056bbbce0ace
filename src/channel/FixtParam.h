// An S-parameter data set: a frequency list (MHz) and the S11, S21, S12,
// S22 vectors of a one- or two-port network, as read from a Touchstone file
// or handed over by another component, and resampled onto a sweep grid.

#pragma once

#include "ComplexMath.h"

#include <QString>
#include <vector>

class TFixtParam
{
public:
    std::vector<double> Frequencies; // MHz, in file order
    std::vector<TComplex> S11, S21, S12, S22;
    bool TwoPort = false;

    // Empties the frequencies and the four vectors; TwoPort stays.
    void Clear();

    // The number of frequencies when the set is complete (at least two
    // frequencies; two-port: all four vectors that long; one-port: S11 or
    // S22 that long), else 0.
    int ValidCount() const;

    // Read a Touchstone file (a bare name comes from the fixture-simulator
    // folder, a name without extension gets ".s2p"). A rejected file leaves
    // the set exactly as it was, TwoPort included; LastLoadError() then says
    // why (the system's words when the file could not be read, else what the
    // reader found wrong in it), LastLoadFile() which file that was, and
    // LastLoadOpenError() the system's code when it could not be read (0
    // when it was read). On success the set is replaced whole.
    bool LoadOnePort(const QString &fileName);
    bool LoadTwoPort(const QString &fileName);
    // A port's network, read as LoadTwoPort reads it, from the file its name
    // means in this home folder (ResolveHomeName: a bare name in the fixture
    // folder, a relative one below the home folder, an absolute one only
    // inside it). A name that names no file inside the home folder fails as
    // a file that cannot be opened, "not a file name inside the home folder".
    bool LoadNetwork(const QString &name);
    const QString &LastLoadError() const { return FLastLoadError; }
    const QString &LastLoadFile() const { return FLastLoadFile; }
    int LastLoadOpenError() const { return FLastLoadOpenError; }
    // Reads exactly the file at path, nothing added to its name: one-port or
    // two-port as its extension says (".s1p", ".s2p", any case), else as the
    // count of numbers on its first data line. Fails and reports as the
    // loaders above.
    bool LoadFile(const QString &path);

    // Frequencies in Hz. One-port: replaces the frequencies and S11 (or S22
    // with port2), empties S21 and S12 and keeps the other reflection vector.
    // Counts that do not match (or fewer than two frequencies) leave the
    // replaced vectors empty.
    void AssignOnePort(const std::vector<double> &frequenciesHz,
                       const std::vector<TComplex> &values, bool port2);
    void AssignTwoPort(const std::vector<double> &frequenciesHz, const std::vector<TComplex> &s11,
                       const std::vector<TComplex> &s21, const std::vector<TComplex> &s12,
                       const std::vector<TComplex> &s22);

    // The set resampled at frequency (MHz), extrapolated from the end
    // segments outside the covered range. One-port sets give 0 for S21, S12
    // and S22. With fewer than two frequencies, and for any vector shorter
    // than the frequency list, the result is left as it was.
    void Interpolate(double frequency, TComplex &s11, TComplex &s21, TComplex &s12,
                     TComplex &s22) const;
    // S22 when port2 is set and S22 is not empty, else S11.
    void InterpolateReflection(double frequency, TComplex &value, bool port2) const;

private:
    bool Load(const QString &fileName, bool twoPort);
    // ports 1 or 2, or 0 to take it from the file.
    bool ReadFile(const QString &path, int ports);
    QString FLastLoadError;
    QString FLastLoadFile;
    int FLastLoadOpenError = 0;
};
