// The user calibration by remote control: a one-port calibration on the
// demo instrument against the closed form of the error model, standards
// measured and written, error terms written and read, the calibration
// stream and the factory images as byte lists (with the reply and message
// limits), and the port checks of every command family.

#include "CorrectionHost.h"
#include "Crc32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace
{

// Writes the bytes as the comma-separated decimal list that the byte-image commands take: the
// bytes 0x00 and 0xFF become "0,255".
std::string ByteText(const QByteArray &bytes)
{
    std::string text;
    // At most three digits and a comma per byte, so the large images are built without
    // reallocating.
    text.reserve(static_cast<std::size_t>(bytes.size()) * 4);
    for (char b : bytes) {
        if (!text.empty())
            text += ',';
        // Without the cast a byte above 127 could come out negative where char is signed: 0xFF as
        // -1.
        text += std::to_string(static_cast<unsigned char>(b));
    }
    return text;
}

// The reverse of ByteText for a reply, whose closing newline is dropped first. An empty reply
// gives no bytes; an item that is not a number makes std::stoi throw and so fails the test.
QByteArray Bytes(std::string reply)
{
    if (!reply.empty() && reply.back() == '\n')
        reply.pop_back();
    QByteArray out;
    std::size_t at = 0;
    while (at < reply.size()) {
        std::size_t end = reply.find(',', at);
        if (end == std::string::npos)
            end = reply.size();
        out.append(static_cast<char>(std::stoi(reply.substr(at, end - at))));
        // After the last item this lies past the end of the text, which ends the loop.
        at = end + 1;
    }
    return out;
}

// The calibration as its stream bytes. The tests compare two of these to show that a refused
// command changed nothing at all.
QByteArray StreamOf(TCalibr &cal)
{
    QByteArray s;
    cal.WriteToStream(s);
    return s;
}

// The chosen error terms of point i, and what the error model makes of a
// standard's actual reflection g with them.
struct TTerms {
    TComplex ED, ER, ES;
};
// Every point gets its own terms, so values stored at the wrong point are found. At i = 10 the
// magnitudes are 0.03, 0.8 and 0.07.
TTerms TermsAt(int i)
{
    return {Polar(0.02 + 0.001 * i, 30.0 + 7 * i), Polar(0.9 - 0.01 * i, -20.0 - 11 * i),
            Polar(0.05 + 0.002 * i, 100.0 + 5 * i)};
}
// With g = 0 the result is ED alone, with g = 1 it is ED + ER / (1 - ES), and with g = -1 it is ED
// - ER / (1 + ES). Three different standards thus determine the three terms.
TComplex Measured(const TTerms &t, TComplex g)
{
    return t.ED + t.ER * g / (TComplex{1, 0} - t.ES * g);
}

// Lays out n complex values as 2n numbers, real part before imaginary part, in the order the data
// commands use.
std::vector<double> Pairs(int n, const std::function<TComplex(int)> &value)
{
    std::vector<double> out;
    for (int i = 0; i < n; ++i) {
        const TComplex v = value(i);
        out.push_back(v.Re);
        out.push_back(v.Im);
    }
    return out;
}

void ExpectRelative(const std::vector<double> &got, const std::vector<double> &want, double tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k + 1 < got.size(); k += 2) {
        // Both parts are judged by the magnitude of the wanted value, so a small part of a large
        // value does not need its own precision. For 0.3 and 0.4 with a tolerance of 1e-9 each may
        // be off by 5e-10. A wanted zero must be met exactly.
        const double scale = std::hypot(want[k], want[k + 1]);
        EXPECT_NEAR(got[k], want[k], tol * scale) << k;
        EXPECT_NEAR(got[k + 1], want[k + 1], tol * scale) << k;
    }
}

// An ideal kit through the standard commands: no reactance, no offset.
void MakeIdealKit(TScpiSession &s)
{
    // Standards 1, 2 and 3 become short, open and load, the same numbers under which the
    // calibration keeps their measurements.
    for (int k = 1; k <= 3; ++k) {
        std::string stan = "SENS1:CORR:COLL:CKIT:STAN";
        stan += std::to_string(k);
        stan += ":";
        for (const char *p : {"C0", "C1", "C2", "C3", "L0", "L1", "L2", "L3", "DEL", "LOSS"})
            s.Send(stan + p + " 0");
        s.Send(stan + "Z0 50");
    }
    s.Send("SENS1:CORR:COLL:CKIT:STAN1:TYPE SHOR;:SENS1:CORR:COLL:CKIT:STAN2:TYPE OPEN;"
           ":SENS1:CORR:COLL:CKIT:STAN3:TYPE LOAD");
    // The same 50 as each standard's Z0. With nothing else in the kit, the open, short and load
    // then reflect exactly 1, -1 and 0, which the closed form assumes.
    s.Send("SENS:CORR:IMP 50");
}

// Large enough that the stream has a record 3, in which the one-port test changes a byte.
constexpr int DemoPoints = 21;

} // namespace

// Works backwards from known terms: the test computes what each ideal standard would read, hands
// these readings over as measurements, and expects the calibration to find the terms again.
TEST(CorrectionCommands, OnePortCalibrationGivesTheChosenErrorTerms)
{
    TCalibrationDemo demo(DemoPoints);
    ASSERT_TRUE(demo.Module->IsConnected());
    TScpiSession s(demo);
    MakeIdealKit(s);
    ASSERT_EQ(s.Errors(), NoErrors);

    s.Send("SENS1:CORR:COLL:METH:SOLT1 1");
    EXPECT_EQ(s.Send("SENS1:CORR:COLL:METH:TYPE?"), "SOLT1\n");
    // Writes one standard's computed readings for port 1 and reads them back at once, so that a
    // fault in the transfer is told apart from one in the calculation.
    const auto data = [&](const char *standard, TComplex g) {
        const std::vector<double> list =
            Pairs(DemoPoints, [&](int i) { return Measured(TermsAt(i), g); });
        s.Send(std::string("SENS1:CORR:COLL:DATA:") + standard + " 1," + Join(list));
        ExpectRelative(Reals(s.Send(std::string("SENS1:CORR:COLL:DATA:") + standard + "? 1")), list,
                       1e-9);
    };
    data("OPEN", {1, 0});
    data("SHOR", {-1, 0});
    data("LOAD", {0, 0});
    s.Send("SENS1:CORR:COLL:SAVE");
    ASSERT_EQ(s.Errors(), NoErrors);
    // Saving ends the collection: the chosen method is gone, and the result shows in CorrType,
    // whose index 0 is port 1.
    EXPECT_EQ(s.Send("SENS1:CORR:COLL:METH:TYPE?"), "NONE\n");
    EXPECT_EQ(demo.Calibration().CorrType[0], 4);

    // Pointers to members pair each term's name in the command with its field in TTerms, so one
    // loop checks all three.
    const std::pair<const char *, TComplex TTerms::*> names[] = {
        {"ER", &TTerms::ER}, {"ED", &TTerms::ED}, {"ES", &TTerms::ES}};
    for (const auto &name : names) {
        const auto term = name.second;
        ExpectRelative(Reals(s.Send(std::string("SENS1:CORR:COEF? ") + name.first + ",1,1")),
                       Pairs(DemoPoints, [&](int i) { return TermsAt(i).*term; }), 1e-9);
    }

    // The stream written back leaves the calibration as it was; one changed
    // byte fails the checksum and changes nothing.
    const QByteArray before = StreamOf(demo.Calibration());
    const std::string image = s.Send("SENS1:CORR:DATA? 0");
    // The queried list must be byte for byte what WriteToStream gives, or the comparisons below
    // would prove nothing about the command.
    ASSERT_EQ(Bytes(image), before);
    s.Send(std::string("SENS1:CORR:DATA 0,") + ByteText(Bytes(image)));
    EXPECT_EQ(s.Errors(), NoErrors);
    EXPECT_EQ(StreamOf(demo.Calibration()), before);
    // Byte 40 lies in the header. The other is 82 + 408 + 9 = 499: behind the 82-byte header and
    // three records of 136 bytes, at offset 9 of record 3.
    for (qsizetype at : {qsizetype(40), qsizetype(82 + 136 * 3 + 9)}) {
        QByteArray changed = before;
        // Flipping a bit makes certain that the byte differs from what it was.
        changed[at] = static_cast<char>(changed[at] ^ 0x10);
        s.Send(std::string("SENS1:CORR:DATA 0,") + ByteText(changed));
        EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-220,\"Parameter error\""})) << at;
        EXPECT_EQ(StreamOf(demo.Calibration()), before) << at;
    }
}

// Takes the other way to a calibration: no standards are involved, the client writes the finished
// terms and saves them.
TEST(CorrectionCommands, WrittenErrorTermsReadBackAfterSaving)
{
    TCorrectionHost host(11);
    TScpiSession s(host);
    const std::pair<const char *, std::function<TComplex(int)>> terms[] = {
        {"ER", [](int i) { return TermsAt(i).ER; }},
        {"ED", [](int i) { return TermsAt(i).ED; }},
        {"ES", [](int i) { return TermsAt(i).ES; }}};
    // The method comes first, then its three terms, and the save makes them the calibration. The
    // error queue is read only once at the end because none of these steps may report anything.
    s.Send("SENS1:CORR:COEF:METH:SOLT1 1");
    for (const auto &[name, value] : terms)
        s.Send(std::string("SENS1:CORR:COEF ") + name + ",1,1," + Join(Pairs(11, value)));
    s.Send("SENS1:CORR:COEF:SAVE");
    ASSERT_EQ(s.Errors(), NoErrors);
    for (const auto &[name, value] : terms)
        ExpectRelative(Reals(s.Send(std::string("SENS1:CORR:COEF? ") + name + ",1,1")),
                       Pairs(11, value), 1e-9);
    // The trace's correction type names the computed one.
    EXPECT_EQ(s.Send("SENS1:CORR:TYPE1?"), "SOLT1,1,1\n");
    // With the correction off, the trace reports NONE though the calibration was not cleared.
    s.Send("SENS1:CORR:STAT OFF");
    EXPECT_EQ(s.Send("SENS2:CORR:STAT?;:SENS1:CORR:TYPE1?"), "0;NONE,1,1\n");
    // A refused query sends nothing back, so the client learns the reason only from the error
    // queue.
    EXPECT_EQ(s.Send("SENS1:CORR:TYPE2?"), "");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"202,\"Invalid trace index\""}));
}

// Follows one calibration through a series of commands. Later checks rely on the state the earlier
// ones left, so their order matters.
TEST(CorrectionCommands, TermRecordsFollowTheListAndThePortRules)
{
    TCorrectionHost host(201);
    TScpiSession s(host);
    TCalibr &cal = *host.GetCalibration(0);
    // Ten pairs on 201 points: ten records at the first ten frequencies.
    s.Send(std::string("SENS1:CORR:COEF ES,1,1,") + Join(Pairs(10, [](int i) {
               return TComplex{0.1 * i, 0};
           })));
    // The list's length sets the number of records, not the channel's 201 points, and each record
    // takes the frequency of the point with the same index.
    ASSERT_EQ(cal.Coefficients.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(cal.Coefficients[static_cast<std::size_t>(i)].Frequency,
                  host.GetRange(0)->Point(i)->Frequency);
    // This is 0.1 * 3 in double arithmetic. The exact comparison shows that the number survives
    // its way through the command text without loss.
    EXPECT_EQ(cal.Coefficients[3].Terms[2][0].Re, 0.30000000000000004);
    EXPECT_TRUE(cal.CoefficientSupplied[csES]);
    // EX is accepted with its flag only, and always reads zero.
    // The records follow every list: EX with two pairs leaves two.
    s.Send("SENS1:CORR:COEF EX,2,1,1,2,3,4");
    EXPECT_TRUE(cal.CoefficientSupplied[csEX]);
    EXPECT_EQ(cal.Coefficients.size(), 2u);
    // The reply covers the channel and not the records: 201 pairs are 402 numbers, though only two
    // records exist.
    EXPECT_EQ(Reals(s.Send("SENS1:CORR:COEF? EX,2,1")), std::vector<double>(402, 0.0));
    EXPECT_EQ(s.Errors(), NoErrors);

    // Port rules (220), ports outside 1..2 (222); nothing is written.
    const struct {
        const char *Command;
        const char *Error;
    } refused[] = {
        {"SENS1:CORR:COEF ER,1,2,1,2", "-220,\"Parameter error\""},
        {"SENS1:CORR:COEF ET,1,1,1,2", "-220,\"Parameter error\""},
        {"SENS1:CORR:COEF ED,3,3,1,2", "-222,\"Data out of range\""},
        {"SENS1:CORR:COEF ET,2,0,1,2", "-222,\"Data out of range\""},
        {"SENS1:CORR:COEF:METH:THRU 1,2", "-222,\"Data out of range\""},
        {"SENS1:CORR:COLL:METH:ERES 2,2", "-220,\"Parameter error\""},
        {"SENS1:CORR:COLL:METH:ERES 1,2", "-222,\"Data out of range\""},
        {"SENS1:CORR:COLL:METH:ERES 2,3", "-222,\"Data out of range\""},
        {"SENS1:CORR:COLL:METH:SOLT1 2", "-222,\"Data out of range\""},
        {"SENS1:CORR:COLL:DATA:THRU:TRAN 1,2,1,2", "-222,\"Data out of range\""},
        {"SENS3:CORR:COLL:METH:SOLT1 1", "201,\"Invalid channel index\""},
    };
    // The queue is emptied after each command, so an error is charged to the command that caused
    // it.
    for (const auto &r : refused) {
        s.Send(r.Command);
        EXPECT_EQ(s.Errors(), (std::vector<std::string>{r.Error})) << r.Command;
    }
    // The two records left by the EX list and the unset methods show that none of the refused
    // commands got partway.
    EXPECT_EQ(cal.Coefficients.size(), 2u);
    EXPECT_EQ(cal.Method[0], 0);
    EXPECT_EQ(cal.Method[1], 0);

    // The thru commands select port 2.
    s.Send("SENS1:CORR:COEF:METH:THRU 2,1");
    // Ports count from 1 in the commands and from 0 here, so 1 is port 2.
    EXPECT_EQ(cal.SelectedPort, 1);
    EXPECT_EQ(cal.Method[1], 1);
    // In the collecting branch the same pair of ports selects a one-port calibration of port 1.
    s.Send("SENS1:CORR:COLL:METH:ERES 2,1");
    EXPECT_EQ(s.Send("SENS1:CORR:COLL:METH:TYPE?"), "SOLT1\n");
    EXPECT_EQ(cal.SelectedPort, 0);
    // Written terms make it a one-path two-port of both ports.
    s.Send("SENS1:CORR:COEF:METH:ERES 2,1");
    EXPECT_EQ(cal.Method[0], 5);
    EXPECT_EQ(cal.Method[1], 5);
    EXPECT_EQ(cal.SelectedPort, 1);
    EXPECT_EQ(s.Send("SENS1:CORR:COLL:METH:TYPE?"), "1PATH\n");
    EXPECT_EQ(s.Errors(), NoErrors);
}

TEST(CorrectionCommands, StandardDataNeedsOneValuePerPoint)
{
    TCorrectionHost host(11);
    TScpiSession s(host);
    TCalibr &cal = *host.GetCalibration(0);
    const std::vector<double> list = Pairs(11, [](int i) { return Polar(0.5, 10.0 * i); });
    // Leaves off the last pair, so ten values arrive for eleven points. The list is refused whole
    // and nothing is stored for the load.
    s.Send("SENS1:CORR:COLL:DATA:LOAD 1," +
           Join(std::vector<double>(list.begin(), list.end() - 2)));
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-222,\"Data out of range\""}));
    EXPECT_FALSE(cal.HasStandardData(3, 0));
    s.Send(std::string("SENS1:CORR:COLL:DATA:LOAD 1,") + Join(list));
    EXPECT_TRUE(cal.IsStandardMeasured(3, 0));
    // The expected reply is built with the program's own number formatting and compared as text,
    // so the format is checked along with the values.
    std::string want;
    for (double v : list) {
        if (!want.empty())
            want += ',';
        want += ScpiReal(v);
    }
    EXPECT_EQ(s.Send("SENS1:CORR:COLL:DATA:LOAD? 1"), want + "\n");
    // The thru match goes to port 2's slot.
    s.Send(std::string("SENS1:CORR:COLL:DATA:THRU:MATC 2,1,") + Join(list));
    // Standard 6 at index 1: the first port named in the command decides the slot.
    EXPECT_TRUE(cal.HasStandardData(6, 1));
    EXPECT_EQ(s.Errors(), NoErrors);

    // Nothing measured yet, nothing to answer; the isolation vocabulary
    // answers nothing either.
    for (const char *query : {"SENS1:CORR:COLL:DATA:SHOR? 1", "SENS1:CORR:COLL:DATA:ISOL? 2,1",
                              "SENS1:CORR:EXT:AUTO:PORT1?"}) {
        EXPECT_EQ(s.Send(query), "") << query;
        EXPECT_EQ(s.Errors(), (std::vector<std::string>{"403,\"Query ignored\""})) << query;
    }
    // The isolation and port extension commands are accepted without an error, even though their
    // queries above are ignored.
    s.Send("SENS1:CORR:COLL:DATA:ISOL 2,1,1,2;:SENS1:CORR:EXT:AUTO:PORT1 ON;"
           ":SENS1:CORR:COLL:THRU 2,1;:SENS1:CORR:COLL:METH:SOLT2 1,2");
    EXPECT_EQ(s.Errors(), NoErrors);

    // Clearing the standards keeps nothing measured.
    s.Send("SENS1:CORR:COLL:CLE");
    // The load was written successfully above, so this can only come from the clearing.
    EXPECT_FALSE(cal.IsStandardMeasured(3, 0));
}

// A good calibration is made first, so that the failing save has something it could damage.
TEST(CorrectionCommands, SaveWithoutItsStandardsFailsAndKeepsTheCalibration)
{
    TCorrectionHost host(11);
    TScpiSession s(host);
    TCalibr &cal = *host.GetCalibration(0);
    const std::vector<double> open = Pairs(11, [](int i) { return Polar(0.8, 5.0 * i); });
    // A response calibration with the open alone, which needs no other standard and is stored as
    // type 2.
    s.Send(std::string("SENS1:CORR:COLL:METH:OPEN 1;:SENS1:CORR:COLL:DATA:OPEN 1,") + Join(open));
    s.Send("SENS1:CORR:COLL:SAVE");
    ASSERT_EQ(s.Errors(), NoErrors);
    ASSERT_EQ(cal.CorrType[0], 2);
    const QByteArray before = StreamOf(cal);

    // SOLT1 without a short and a load: nothing is computed.
    s.Send(std::string("SENS1:CORR:COLL:METH:SOLT1 1;:SENS1:CORR:COLL:DATA:OPEN 1,") + Join(open));
    s.Send("SENS1:CORR:COLL:SAVE");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-200,\"Execution error\""}));
    EXPECT_EQ(StreamOf(cal), before);
    // Unlike after a successful save, the method stays chosen, so the client can supply what is
    // lacking and save again.
    EXPECT_EQ(s.Send("SENS1:CORR:COLL:METH:TYPE?"), "SOLT1\n");

    // The refused vocabulary refuses every time.
    for (int k = 0; k < 2; ++k) {
        // Sent twice to show that the first refusal does not change how the next one is answered.
        s.Send("SENS1:CORR:OFFS:CLE");
        EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-200,\"Execution error\""}));
    }
    s.Send("SENS1:CORR:CLE");
    // Clearing detaches the calibration from the channel on both sides. The object itself remains,
    // so cal may still be used here.
    EXPECT_EQ(cal.GetCalRange(), nullptr);
    EXPECT_EQ(host.GetRange(0)->UserCalibration.get(), nullptr);
}

// Here every standard is present, but the readings do not determine the terms. The error model
// needs three different reflections, and three equal ones leave its equations without a unique
// solution.
TEST(CorrectionCommands, StandardsMeasuredAlikeAreRefusedAndKeepTheCalibration)
{
    TCalibrationDemo demo(DemoPoints);
    ASSERT_TRUE(demo.Module->IsConnected());
    TScpiSession s(demo);
    TCalibr &cal = demo.Calibration();
    const std::vector<double> open = Pairs(DemoPoints, [](int i) { return Polar(0.8, 5.0 * i); });
    s.Send(std::string("SENS1:CORR:COLL:METH:OPEN 1;:SENS1:CORR:COLL:DATA:OPEN 1,") + Join(open));
    s.Send("SENS1:CORR:COLL:SAVE");
    ASSERT_EQ(s.Errors(), NoErrors);
    ASSERT_EQ(cal.CorrType[0], 2);
    // The stream of the open-only calibration, which the failing save must leave as it is.
    const QByteArray before = StreamOf(cal);

    // The demo answers every standard with the same reflection, as an
    // analyzer does when the standard is not changed between measurements.
    s.Send("SENS1:CORR:COLL:METH:SOLT1 1");
    // Without DATA in the command the standard is really swept, and the three sweeps themselves
    // succeed. The fault appears only when the save computes the terms.
    for (const char *standard : {"OPEN", "SHOR", "LOAD"})
        s.Send(std::string("SENS1:CORR:COLL:") + standard + " 1");
    ASSERT_EQ(s.Errors(), NoErrors);
    s.Send("SENS1:CORR:COLL:SAVE");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-200,\"The measured standards are too "
                                                    "alike: check the connections and the kit\""}));
    EXPECT_EQ(StreamOf(cal), before);
    EXPECT_EQ(cal.CorrType[0], 2);
    // The method and the standards stay for another try.
    EXPECT_EQ(s.Send("SENS1:CORR:COLL:METH:TYPE?"), "SOLT1\n");
    for (int standard : {1, 2, 3})
        EXPECT_TRUE(cal.IsStandardMeasured(standard, 0)) << standard;
}

// Counts the waits for a sweep, which tells a command refused at once from one that started to
// measure.
TEST(CorrectionCommands, MeasuringReportsWhatWasNotMeasured)
{
    TCalibrationDemo demo(DemoPoints);
    ASSERT_TRUE(demo.Module->IsConnected());
    TScpiSession s(demo);
    TCalibr &cal = demo.Calibration();

    s.Send("SENS1:CORR:COLL:OPEN 2");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-222,\"Data out of range\""}));
    // Port 2 is refused before any sweep is waited for.
    EXPECT_EQ(demo.WaitHost->Waits, 0);

    s.Send("SENS1:CORR:COLL:OPEN 1");
    EXPECT_EQ(s.Errors(), NoErrors);
    EXPECT_EQ(demo.WaitHost->Waits, 1);
    EXPECT_TRUE(cal.IsStandardMeasured(2, 0));
    // One reading per channel point. The first index is the standard, 2 for the open, and the
    // second the port, counted from 0.
    EXPECT_EQ(cal.Standards[2][0].size(), static_cast<std::size_t>(DemoPoints));

    // A cancelled sweep, and another calibration sweep running: nothing is
    // measured, and the client is told.
    demo.WaitHost->Cancel = true;
    s.Send("SENS1:CORR:COLL:ACQ:SHOR 1");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-200,\"Execution error\""}));
    EXPECT_FALSE(cal.IsStandardMeasured(1, 0));
    // Measuring for the automatic port extension stops the same way on a cancelled sweep and keeps
    // no open.
    s.Send("SENS1:CORR:EXT:AUTO:MEAS OPEN");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-200,\"Execution error\""}));
    EXPECT_FALSE(Calibrator->HasAutoExtensionOpen());
    demo.WaitHost->Cancel = false;
    // Nothing is actually running: the state is set by hand to look like another calibration
    // sweep, and must return to 0 before the next measurement can work.
    Calibrator->CalSweepState = 1;
    s.Send("SENS1:CORR:COLL:LOAD 1");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-200,\"Execution error\""}));
    EXPECT_FALSE(cal.IsStandardMeasured(3, 0));
    Calibrator->CalSweepState = 0;

    // The same command that failed under the cancelled sweep now succeeds, so the refusals left
    // nothing behind that blocks measuring.
    s.Send("SENS1:CORR:EXT:AUTO:MEAS OPEN");
    EXPECT_EQ(s.Errors(), NoErrors);
    EXPECT_TRUE(Calibrator->HasAutoExtensionOpen());
}

// Sends the factory calibration and the power table out as byte lists and back in, and checks that
// a damaged image leaves the stored one alone.
TEST(CorrectionCommands, FactoryImagesRoundTripAndRefuseBrokenOnes)
{
    TCalibrationDemo demo(DemoPoints);
    TScpiSession s(demo);
    TCalibrator &calibrator = *Calibrator;

    s.Send("SYST:CORR OFF");
    EXPECT_EQ(s.Send("SYST:CORR?"), "0\n");
    // The flag has the opposite sense of the command: OFF sets it.
    EXPECT_TRUE(calibrator.FactoryCorrectionDisabled);
    s.Send("SYST:CORR ON;:SYST:CORR:REC OFF");
    EXPECT_EQ(s.Send("SYST:CORR?;:SYST:CORR:REC?"), "1;0\n");

    // No factory calibration: nothing to save, and the client is told.
    s.Send("SYST:CORR:SAVE");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-200,\"Execution error\""}));

    // A channel calibration's stream becomes the factory calibration.
    TCalibr &cal = demo.Calibration();
    // The channel and the factory calibration share one stream format, so a small open-only
    // calibration serves as the factory image.
    s.Send("SENS1:CORR:COLL:METH:OPEN 1;:SENS1:CORR:COLL:DATA:OPEN 1," +
           Join(Pairs(DemoPoints, [](int i) { return Polar(0.9, 3.0 * i); })));
    s.Send("SENS1:CORR:COLL:SAVE");
    const QByteArray image = StreamOf(cal);
    s.Send(std::string("SYST:CORR:FACT 0,") + ByteText(image));
    ASSERT_EQ(s.Errors(), NoErrors);
    EXPECT_EQ(StreamOf(*calibrator.GetFactoryCalibr()), image);
    EXPECT_EQ(Bytes(s.Send("SYST:CORR:FACT? 0")), image);
    QByteArray broken = image;
    broken[100] = static_cast<char>(broken[100] ^ 1); // a byte of the first record
    s.Send(std::string("SYST:CORR:FACT 0,") + ByteText(broken));
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-220,\"Parameter error\""}));
    EXPECT_EQ(StreamOf(*calibrator.GetFactoryCalibr()), image);
    // In demo mode nothing reaches an EEPROM.
    s.Send("SYST:CORR:SAVE");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-200,\"Execution error\""}));

    // The power table of model 4, two items.
    for (int k = 0; k < 2; ++k) {
        // The two items differ in every field, and their values are exact in binary: the last
        // level of the second is -43 * 0.5 - 1 = -22.5. Comparing them after the round trip
        // therefore needs no tolerance.
        TD70PowerItem item{};
        item.Frequency = 100.0 + 900 * k;
        item.RefLevel = -3.25 - k;
        item.RefReceiver = 12.5 + k;
        for (int j = 0; j < 44; ++j)
            item.Level[j] = -j * 0.5 - k;
        calibrator.TD70PowerTable.Append(item);
    }
    calibrator.PowerCalDateText = QStringLiteral("01.02.2026");
    const std::string table = s.Send("SYST:CORR:POW? 0");
    const QByteArray tableBytes = Bytes(table);
    // A header of 36 bytes, the two items as they lie in memory, and a checksum of 4 bytes.
    ASSERT_EQ(tableBytes.size(), 36 + 2 * qsizetype(sizeof(TD70PowerItem)) + 4);
    // Emptied first, so that whatever is read afterwards must come from the written image.
    calibrator.TD70PowerTable.Clear();
    s.Send(std::string("SYST:CORR:POW 0,") + ByteText(tableBytes));
    EXPECT_EQ(s.Errors(), NoErrors);
    // Comparing the whole reply also covers the header, not just the items.
    EXPECT_EQ(s.Send("SYST:CORR:POW? 0"), table);
    ASSERT_EQ(calibrator.TD70PowerTable.Count(), 2);
    EXPECT_EQ(calibrator.TD70PowerTable[1].RefReceiver, 13.5);

    // Another header version, with its checksum made right: refused.
    QByteArray version2 = tableBytes;
    // The first byte of the header holds the version.
    version2[0] = 2;
    // The checksum covers everything before its own last four bytes. It is made right again so
    // that the version alone can be the reason for the refusal.
    const std::uint32_t crc =
        Crc32(0, version2.constData(), static_cast<std::uint32_t>(version2.size() - 4));
    std::memcpy(version2.data() + version2.size() - 4, &crc, 4);
    calibrator.TD70PowerTable.Clear();
    s.Send(std::string("SYST:CORR:POW 0,") + ByteText(version2));
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-220,\"Parameter error\""}));
    // The table was empty before the command, so a count of zero shows that no item was taken
    // over.
    EXPECT_EQ(calibrator.TD70PowerTable.Count(), 0);
}

// The largest message and reply hold a byte image of roughly 40000 points:
// one well below that goes both ways, one above is cut (404) when asked
// for and too long (110) when written.
TEST(CorrectionCommands, ByteImagesStopAtTheBufferLimit)
{
    // The channel has only 11 points. The images bring their own point count, so their size does
    // not depend on the channel.
    TCorrectionHost host(11, 1);
    TScpiSession s(host);
    TCalibr &cal = *host.GetCalibration(0);
    std::mt19937_64 random(55);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    // Builds a stream by hand from header, n records and checksum, without a calibration of that
    // size having to be measured. With 136 bytes per record, 30000 points give about 4 million
    // bytes and 45000 about 6 million.
    const auto imageOf = [&](int n) {
        TCalHeader header{};
        // Copies the sixteen characters without a terminating zero.
        std::memcpy(header.Date, "01/02/2026 10:00", 16);
        header.Points = n;
        header.RecordCount = n;
        header.SweepMode = 3;
        // The type that the one-port test finds after saving SOLT1.
        header.CorrType[0] = 4;
        QByteArray stream(reinterpret_cast<const char *>(&header), sizeof header);
        for (int i = 0; i < n; ++i) {
            ExItems rec;
            rec.Frequency = 1.0 + i;
            for (auto &term : rec.Terms)
                for (TComplex &z : term)
                    z = {value(random), value(random)};
            stream.append(reinterpret_cast<const char *>(&rec), sizeof rec);
        }
        // Computed over header and records together before it is appended, so it does not cover
        // itself.
        const std::uint32_t crc =
            Crc32(0, stream.constData(), static_cast<std::uint32_t>(stream.size()));
        stream.append(reinterpret_cast<const char *>(&crc), 4);
        return stream;
    };

    const QByteArray fits = imageOf(30000);
    const std::string command = std::string("SENS1:CORR:DATA 0,") + ByteText(fits);
    // Makes sure that the command really is below the limit; otherwise the test would not check
    // what it is meant to.
    ASSERT_LT(command.size(), TDeviceFunctions::BufferLimit);
    s.Send(command);
    ASSERT_EQ(s.Errors(), NoErrors);
    EXPECT_EQ(StreamOf(cal), fits);
    EXPECT_EQ(Bytes(s.Send("SENS1:CORR:DATA? 0")), fits);

    const QByteArray large = imageOf(45000);
    // Loaded directly, because a command carrying this image would itself be too long. Only the
    // reply is under test here.
    ASSERT_TRUE(cal.ReadFromStream(large));
    s.Send("SENS1:CORR:DATA? 0");
    // std::atoi stops at the comma, so only the error number is compared and not its text.
    const auto numberOf = [](const std::string &e) { return std::atoi(e.c_str()); };
    std::vector<std::string> errors = s.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(numberOf(errors[0]), TranslateScpiError(ScpiCode::QueryTruncated).Number);
    // Both images in one command, so that its length is well beyond the limit whatever digits the
    // random bytes have.
    const std::string tooLong =
        std::string("SENS1:CORR:DATA 0,") + ByteText(fits) + "," + ByteText(large);
    ASSERT_GT(tooLong.size(), TDeviceFunctions::BufferLimit);
    s.Send(tooLong);
    errors = s.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(numberOf(errors[0]), TranslateScpiError(ScpiCode::HeaderError).Number);
    // The overlong command was not carried out even in part: the calibration is still the one
    // loaded directly.
    EXPECT_EQ(StreamOf(cal), large);
}
