// Remote modules in the tests: the identification word and the samples a
// module gives while it sends it, a host that also keeps the channel layout
// and the remote-module mode, and a fixture with its own home folder.

#pragma once

#include "Ecalunit.h"
#include "FastIni.h"
#include "HomeFolder.h"
#include "Numbers.h"
#include "ProcedureFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <random>
#include <vector>

inline std::uint64_t MakeWord(std::uint32_t serial, std::uint16_t stateMs, std::int8_t temperature)
{
    std::uint8_t b[8] = {std::uint8_t(serial),       std::uint8_t(serial >> 8),
                         std::uint8_t(serial >> 16), std::uint8_t(serial >> 24),
                         std::uint8_t(stateMs),      std::uint8_t(stateMs >> 8),
                         std::uint8_t(temperature),  0};
    b[7] = RemoteChecksum(b, 7);
    std::uint64_t word = 0;
    for (int i = 7; i >= 0; --i)
        word = (word << 8) | b[i];
    return word;
}

// The samples a remote module gives: a quiet lead-in, a preamble of even
// periods, the word's 64 periods (a 1 has the shorter active part), then a
// tail that stays active (orientation 1) or turns idle after one period
// (orientation 0). Periods vary between minPeriod and maxPeriod.
struct TPattern {
    std::uint64_t Word = 0;
    int Preamble = 12;
    int MinPeriod = 100, MaxPeriod = 100;
    TComplex Active{0.6, 0.1}, Idle{0.2, 0.05};
    bool TailActive = true;
    unsigned Seed = 7;

    std::vector<TComplex> Build() const
    {
        std::mt19937 random(Seed);
        std::uniform_int_distribution<int> periods(MinPeriod, MaxPeriod);
        std::vector<TComplex> v;
        auto run = [&](TComplex level, int n) { v.insert(v.end(), std::size_t(n), level); };
        run(Idle, 37);
        for (int i = 0; i < Preamble; ++i) {
            const int p = periods(random);
            run(Active, p - p / 2); // never shorter than the idle part: a 0
            run(Idle, p / 2);
        }
        for (int i = 0; i < 64; ++i) {
            const int p = periods(random);
            const int active = (Word >> i) & 1 ? p / 3 : 2 * p / 3;
            run(Active, active);
            run(Idle, p - active);
        }
        if (TailActive) {
            run(Active, 400);
        } else {
            run(Active, 50);
            run(Idle, 350);
        }
        return v;
    }
};

// A host that also keeps the channel layout and the remote-module mode.
class TRemoteHost : public TProcedureHost
{
public:
    int ChannelLayout() const override { return Layout; }
    void SetChannelLayout(int layout) override { Layout = layout; }
    void SetRemoteModuleMode(bool on) override { FullMatrix = on; }
    void SetBackupProgress(int done, int total) override { Progress.emplace_back(done, total); }
    int Layout = 0;
    bool FullMatrix = false;
    std::vector<std::pair<int, int>> Progress;
};

class EcalRemoteTest : public EcalProcedureTest
{
protected:
    void SetUp() override
    {
        EcalProcedureTest::SetUp();
        qputenv("XDG_DATA_HOME", FHome.path().toUtf8());
        Host.Cal = Cal.get();
        ECalHost = &Remote;
        Remote.Cal = Cal.get();
        Revision = 0x0200;
    }

    // A module of the model with a numbered image: every 4-byte word holds
    // its own address.
    std::shared_ptr<TModuleState> ConnectNumbered(int model, const char *serial)
    {
        TModuleImage image(model);
        for (std::uint32_t a = 0; a + 4 <= image.Bytes.size(); a += 4)
            image.PutI32(a, std::int32_t(a));
        image.Header(serial);
        return Connect(image);
    }
    static QByteArray ReadAll(const QString &name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QString BackupName(const char *serial)
    {
        return MakeHomeFileName(QStringLiteral("Backup"), QString::fromLatin1(serial),
                                QStringLiteral(".qkm"), false);
    }
    static QStringList ListSections()
    {
        TFastIni list(MakeHomeFileName(QStringLiteral("Backup"), QStringLiteral("QKMList"),
                                       QStringLiteral(".dat"), false));
        QStringList sections;
        list.ReadSections(sections);
        return sections;
    }
    static std::uint32_t WordAt(const QByteArray &bytes, std::uint32_t offset)
    {
        return ReadU32(reinterpret_cast<const std::uint8_t *>(bytes.constData()) + offset);
    }

    // Registers a module of the model whose factory set holds ValueOf(b, k).
    void Register(int model, const char *serial, double start = 1e6, double stop = 2e9)
    {
        TModuleImage image(model);
        image.Header(serial);
        image.SetHeader(0, start, stop, 9, 23.0);
        for (int b = 0; b < 20; ++b) {
            std::vector<TComplex> values;
            for (int k = 0; k < 9; ++k)
                values.push_back(ValueOf(b, k));
            image.Block(0, b, values);
        }
        Connect(image);
        Cal->EnableRemoteMode();
        ASSERT_TRUE(Cal->RemoteMode);
        Layer.Unplug(Module);
        Cal->StartSearch();
    }

    QTemporaryDir FHome;
    TRemoteHost Remote;
};
