// The scanner's settings in the state file (sparse writing, defaults, the
// limits applied to what a file holds, the models that cannot take some
// settings) and the remote keywords (prefixes, case, the refusals with their
// messages and codes, and the jacks shared between settings).

#include "Exceptions.h"
#include "FastIni.h"
#include "SweepFixture.h"

#include <cmath>
#include <functional>

namespace
{

// The two sections of the state file that the settings are split between. Tests that claim exact
// contents must look at both, since a key written to the wrong section would otherwise go unseen.
const QString Sm = QStringLiteral("ScannerModule");
const QString Na = QStringLiteral("Network analyzer");

// Returns the keys in the order the ini lists them, so comparing the result with a list checks the
// order as well as the contents. A section that was not written gives an empty list.
QStringList KeysOf(const TFastIni &ini, const QString &section)
{
    QStringList keys;
    ini.ReadSection(section, keys);
    return keys;
}

// Renders the settings through an ini of their own, as bytes to compare. Writing is sparse, so a
// setting at its default adds nothing and two snapshots are equal when the same values stand out
// from the defaults.
QByteArray Saved(const TScanner &scanner)
{
    TFastIni ini{QString()};
    scanner.SaveSettings(ini);
    return ini.Render();
}

// True when every saved setting stands at its default. It looks for sections, not keys, so even an
// empty section header counts as something written.
bool SavesNothing(const TScanner &scanner)
{
    TFastIni ini{QString()};
    scanner.SaveSettings(ini);
    QStringList sections;
    ini.ReadSections(sections);
    return sections.isEmpty();
}

// Passes the text through the ini parser, so number and line handling take part in the test.
// Settings the text does not name return to their defaults, which makes an empty text a full
// reset.
void LoadText(TScanner &scanner, const QByteArray &text)
{
    TFastIni ini{QString()};
    ini.Load(text);
    scanner.LoadSettings(ini);
}

// The load half starts from values that differ from the defaults. A load that skipped absent keys
// instead of resetting them would leave those values standing and fail.
TEST(ScannerSettings, DefaultsWriteNothingAndAMissingSectionLoadsDefaults)
{
    TSweepModel m(0);
    TFastIni ini{QString()};
    m.Scanner->SaveSettings(ini);
    QStringList sections;
    ini.ReadSections(sections);
    EXPECT_TRUE(sections.isEmpty());

    TScanner &s = *m.Scanner;
    s.TriggerMode = TriggerHold;
    s.DutyCycle = 10;
    s.TemperatureLimit = 40;
    s.Hysteresis = 1;
    s.Address = "10.0.0.1";
    s.Port = 5000;
    s.RFOff = true;
    // Covers two kinds of absence at once: the ScannerModule section is not there at all, while
    // the other section is there but has no RFOff key.
    LoadText(s, "[Network analyzer]\r\nSweepTimeMethod=1\r\n");
    EXPECT_EQ(s.TriggerMode, TriggerContinuous);
    EXPECT_EQ(s.DutyCycle, 50.0);
    EXPECT_EQ(s.TemperatureLimit, 60.0);
    EXPECT_EQ(s.Hysteresis, 0.2);
    EXPECT_EQ(s.Address, "127.0.0.1");
    EXPECT_EQ(s.Port, 1024);
    EXPECT_FALSE(s.RFOff);
    // The one key in the text must still arrive; without this check a load that only reset
    // everything would pass.
    EXPECT_EQ(s.SweepTimeMethod, 1);
}

// Each row goes through change, save, reset and reload on a model of its own, so a key that
// appears can only come from that row's change.
TEST(ScannerSettings, EachChangedSettingWritesExactlyItsKeyAndLoadsBack)
{
    struct TCase {
        QString Section, Key;
        std::function<void(TScanner &)> Change;
    };
    // Every value here has to differ from the setting's default, because a default is not written
    // and the row would then find no key. A new saved setting needs a row here and a place in the
    // ordered lists of the next test.
    const TCase cases[] = {
        {Sm, "LowPower", [](TScanner &s) { s.LowPower = true; }},
        {Sm, "TriggerMode", [](TScanner &s) { s.TriggerMode = TriggerHold; }},
        {Sm, "TriggerSource", [](TScanner &s) { s.TriggerSource = TriggerBus; }},
        {Sm, "TriggerEvent", [](TScanner &s) { s.TriggerEvent = 3; }},
        {Sm, "TriggerInPolarity", [](TScanner &s) { s.TriggerInPolarity = 2; }},
        {Sm, "TriggerInPosition", [](TScanner &s) { s.TriggerInPosition = 1; }},
        {Sm, "TriggerDelay", [](TScanner &s) { s.TriggerDelay = 0.5; }},
        {Sm, "TriggerOutEnable", [](TScanner &s) { s.TriggerOutEnable = true; }},
        {Sm, "TriggerOutPolarity", [](TScanner &s) { s.TriggerOutPolarity = 1; }},
        {Sm, "TriggerOutPosition", [](TScanner &s) { s.TriggerOutPosition = 5; }},
        {Sm, "ReferenceSource", [](TScanner &s) { s.ReferenceSource = 1; }},
        {Sm, "ReferenceOutEnable", [](TScanner &s) { s.ReferenceOutEnable = true; }},
        {Na, "RFOff", [](TScanner &s) { s.RFOff = true; }},
        {Na, "BypassRipple", [](TScanner &s) { s.BypassRipple = true; }},
        {Sm, "Address", [](TScanner &s) { s.Address = "192.168.1.7"; }},
        {Sm, "Port", [](TScanner &s) { s.Port = 1025; }},
        {Sm, "IsServer", [](TScanner &s) { s.IsServer = true; }},
        {Na, "DysplaySweepTime", [](TScanner &s) { s.DysplaySweepTime = true; }},
        {Na, "SweepTimeMethod", [](TScanner &s) { s.SweepTimeMethod = 1; }},
        {Sm, "DutyCycle", [](TScanner &s) { s.DutyCycle = 25.5; }},
        {Sm, "TemperatureLimit", [](TScanner &s) { s.TemperatureLimit = 55.0; }},
        {Sm, "Hysteresis", [](TScanner &s) { s.Hysteresis = 0.5; }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Key.toStdString());
        TSweepModel m(0); // a model that takes every setting
        c.Change(*m.Scanner);
        TFastIni ini{QString()};
        m.Scanner->SaveSettings(ini);
        // The section that must stay empty for this row, for example the Network analyzer section
        // when the row changes DutyCycle.
        const QString other = c.Section == Sm ? Na : Sm;
        EXPECT_EQ(KeysOf(ini, c.Section), QStringList{c.Key});
        EXPECT_TRUE(KeysOf(ini, other).isEmpty());

        // Back to the defaults, then the stored value again.
        LoadText(*m.Scanner, {});
        // Proves the reset took the change back. Otherwise the comparison below could succeed on
        // the value still in the scanner, even if LoadSettings did nothing.
        EXPECT_TRUE(SavesNothing(*m.Scanner));
        m.Scanner->LoadSettings(ini);
        // Comparing rendered text checks the reloaded value and its written form together, and
        // also that loading it disturbed no other setting.
        EXPECT_EQ(Saved(*m.Scanner), ini.Render());
    }
}

// With every setting away from its default, all keys are written, so the full order of each
// section can be compared. The reload then shows that no setting overwrites another.
TEST(ScannerSettings, AllSettingsRoundTripInTheFilesOrder)
{
    TSweepModel m(0);
    TScanner &s = *m.Scanner;
    s.LowPower = true;
    s.TriggerMode = TriggerSingle;
    s.TriggerSource = TriggerExt;
    s.TriggerEvent = -4;
    s.TriggerInPolarity = 1;
    s.TriggerInPosition = 1;
    // Short enough to survive the rounding that loading applies to the delay; a value with more
    // digits would come back changed.
    s.TriggerDelay = 1.2346e-3;
    s.TriggerOutEnable = true;
    s.TriggerOutPolarity = 1;
    s.TriggerOutPosition = 3;
    s.ReferenceSource = 1;
    s.ReferenceOutEnable = true;
    s.RFOff = true;
    s.BypassRipple = true;
    s.Address = "host.example";
    s.Port = 4000;
    s.IsServer = true;
    s.DysplaySweepTime = true;
    s.SweepTimeMethod = 1;
    s.DutyCycle = 12.5;
    s.TemperatureLimit = 71.25;
    s.Hysteresis = 0.75;
    TFastIni ini{QString()};
    s.SaveSettings(ini);
    // RFOff and its section mates are not in this list although they are set between these
    // settings above: the order holds within a section, not across the two.
    EXPECT_EQ(KeysOf(ini, Sm),
              (QStringList{"LowPower", "TriggerMode", "TriggerSource", "TriggerEvent",
                           "TriggerInPolarity", "TriggerInPosition", "TriggerDelay",
                           "TriggerOutEnable", "TriggerOutPolarity", "TriggerOutPosition",
                           "ReferenceSource", "ReferenceOutEnable", "Address", "Port", "IsServer",
                           "DutyCycle", "TemperatureLimit", "Hysteresis"}));
    EXPECT_EQ(KeysOf(ini, Na),
              (QStringList{"RFOff", "BypassRipple", "DysplaySweepTime", "SweepTimeMethod"}));

    // One sweep model at a time: the fixture owns process-wide objects.
    TScanner &t = s;
    // Here t is the same scanner as s, so it still holds everything assigned above. Without this
    // reset the field checks below would pass with no load at all.
    LoadText(t, {});
    // Fatal, because the checks after the load mean nothing unless the scanner really starts from
    // the defaults.
    ASSERT_TRUE(SavesNothing(t));
    t.LoadSettings(ini);
    EXPECT_TRUE(t.LowPower);
    EXPECT_EQ(t.TriggerMode, TriggerSingle);
    EXPECT_EQ(t.TriggerSource, TriggerExt);
    EXPECT_EQ(t.TriggerEvent, -4);
    EXPECT_EQ(t.TriggerInPolarity, 1);
    EXPECT_EQ(t.TriggerInPosition, 1);
    // The delay has no exact binary form and gets a tolerance. The other fractions, 12.5, 71.25
    // and 0.75, are exact in binary and can be compared for equality.
    EXPECT_NEAR(t.TriggerDelay, 1.2346e-3, 1e-15);
    EXPECT_TRUE(t.TriggerOutEnable);
    EXPECT_EQ(t.TriggerOutPolarity, 1);
    EXPECT_EQ(t.TriggerOutPosition, 3);
    EXPECT_EQ(t.ReferenceSource, 1);
    EXPECT_TRUE(t.ReferenceOutEnable);
    EXPECT_TRUE(t.RFOff);
    EXPECT_TRUE(t.BypassRipple);
    EXPECT_EQ(t.Address, "host.example");
    EXPECT_EQ(t.Port, 4000);
    EXPECT_TRUE(t.IsServer);
    EXPECT_TRUE(t.DysplaySweepTime);
    EXPECT_EQ(t.SweepTimeMethod, 1);
    EXPECT_EQ(t.DutyCycle, 12.5);
    EXPECT_EQ(t.TemperatureLimit, 71.25);
    EXPECT_EQ(t.Hysteresis, 0.75);
}

// Two rules meet here: a finite number outside a setting's range moves to the nearest limit, while
// text that is not a usable number gives the default.
TEST(ScannerSettings, ValuesFromAFileAreLimitedAndNonNumbersFallBack)
{
    struct TCase {
        const char *Line;
        // Reads the field as a double so that flags, integers and fractions share one table; the
        // conversion from bool or a 32-bit integer loses nothing.
        std::function<double(const TScanner &)> Field;
        double Expected;
    };
    const auto delay = [](const TScanner &s) { return s.TriggerDelay; };
    const auto duty = [](const TScanner &s) { return s.DutyCycle; };
    const auto mode = [](const TScanner &s) { return double(s.TriggerMode); };
    // DutyCycle shows both rules: 250 is cut to the limit 100, but inf gives the default 50 and
    // not the limit. An overflowing 1e999 counts as no number too. Integers are not rounded or
    // truncated: 1.5 and a value beyond 32 bits both give the default mode. A decimal comma is
    // accepted, and the delay is rounded, so 1,23456789e-3 loads as 1.2346e-3.
    const TCase cases[] = {
        {"TriggerDelay=150", delay, 100.0},
        {"TriggerDelay=-2", delay, 0.0},
        {"TriggerDelay=1,23456789e-3", delay, 1.2346e-3},
        {"TriggerDelay=nan", delay, 0.0},
        {"DutyCycle=0.5", duty, 1.0},
        {"DutyCycle=250", duty, 100.0},
        {"DutyCycle=inf", duty, 50.0},
        {"DutyCycle=fifty", duty, 50.0},
        {"Hysteresis=-3", [](const TScanner &s) { return s.Hysteresis; }, 0.0},
        {"TemperatureLimit=1e999", [](const TScanner &s) { return s.TemperatureLimit; }, 60.0},
        {"TriggerMode=abc", mode, 2.0},
        {"TriggerMode=1.5", mode, 2.0},
        {"TriggerMode=99999999999", mode, 2.0},
        {"Port=", [](const TScanner &s) { return double(s.Port); }, 1024.0},
        {"LowPower=yes", [](const TScanner &s) { return double(s.LowPower); }, 0.0},
        // Outside the keyword maps but no danger to the sweep: kept as
        // stored, the getters then give an empty keyword.
        {"TriggerSource=7", [](const TScanner &s) { return double(s.TriggerSource); }, 7.0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Line);
        TSweepModel m(0);
        LoadText(*m.Scanner, QByteArray("[ScannerModule]\r\n") + c.Line + "\r\n");
        // A NaN that reached the field would fail here as well, since no comparison with NaN
        // holds.
        EXPECT_NEAR(c.Field(*m.Scanner), c.Expected, 1e-15);
    }
    TSweepModel m(0);
    LoadText(*m.Scanner, "[ScannerModule]\r\nTriggerSource=7\r\n");
    // The getter must cope with a number that no keyword stands for, because loading lets it
    // through.
    EXPECT_EQ(m.Scanner->GetTriggerSourceText(), "");
}

// The two settings are limited independently: models 6 and 9 lose low power but keep the ripple
// bypass, while models 2 and 10 lose both.
TEST(ScannerSettings, ModelsWithoutLowPowerOrRippleBypassLoadThemOff)
{
    struct TCase {
        int Model;
        bool LowPower, BypassRipple;
    };
    const TCase cases[] = {{0, true, true},    {1, true, true},  {2, false, false},
                           {5, true, true},    {6, false, true}, {9, false, true},
                           {10, false, false}, {11, true, true}, {17, true, true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Model);
        TSweepModel m(c.Model);
        // The file asks for both settings on every model, so a false below can only come from the
        // model's own limit, not from the default.
        LoadText(*m.Scanner, "[ScannerModule]\r\nLowPower=1\r\n"
                             "[Network analyzer]\r\nBypassRipple=1\r\n");
        EXPECT_EQ(m.Scanner->LowPower, c.LowPower);
        EXPECT_EQ(m.Scanner->BypassRipple, c.BypassRipple);
    }
}

// Loading has to bring the instrument's jacks in line with the new settings, yet must not raise
// the events that a change by keyword raises.
TEST(ScannerSettings, LoadingResendsTheJacksButNeitherNotifiesNorRestarts)
{
    TSweepModel m(7);
    TScanner &s = *m.Scanner;
    std::string events;
    s.OnSettingsChanged = [&](void *) { events += "Settings "; };
    s.OnBeforeStart = [&](void *) { events += "BeforeStart "; };
    // TriggerMode=0 differs from the default, so the load really changes something and the silence
    // checked at the end is not that of an idle call.
    LoadText(s, "[ScannerModule]\r\nReferenceSource=1\r\nTriggerMode=0\r\n");
    EXPECT_TRUE(m.Link.Sent.empty()); // disconnected: nothing goes out

    // Set by hand instead of through the connection sequence, so the link's log holds nothing but
    // what the next load sends.
    s.Connected = true;
    s.Standby = false;
    // The reference source is already 1 from the first load, and its packet is expected all the
    // same: the jacks are sent again whether or not their values changed.
    LoadText(s, "[ScannerModule]\r\nReferenceSource=1\r\nTriggerOutEnable=1\r\n");
    // The order is part of the check, reference before trigger. A failure stops the test here, as
    // the lines below index into the log.
    ASSERT_EQ(Kinds(m.Link.Sent),
              (std::vector<std::uint16_t>{PacketReferenceConfig, PacketTriggerConfig}));
    EXPECT_EQ(m.Link.Sent[0].Bytes[2], 1); // external reference
    EXPECT_EQ(m.Link.Sent[1].Bytes[2], 1); // trigger output on
    EXPECT_EQ(events, "");
    // A resync would mean that the running sweep was interrupted.
    EXPECT_EQ(m.Link.Resyncs, 0);
}

// ------------------------------------------------------------- keywords

using TTextSetter = void (TScanner::*)(const QString &);

// A keyword is accepted in its short form or written out further, in either case: "asam" and
// "AsAmple" both give 2. Something shorter, such as "ASA", is refused in the next test.
TEST(ScannerKeywords, AcceptedTextsSetTheirValue)
{
    // Pointers to members let a row name both the setter to call and the field it should change,
    // so a setter that writes to the wrong field fails.
    struct TCase {
        int Model;
        TTextSetter Set;
        const char *Text;
        std::int32_t TScanner::*Field;
        std::int32_t Expected;
    };
    // The input and output positions number the same words differently: BSAM is 1 for the output
    // but 0 for the input, and BSET the other way round, so the two maps cannot be merged. The
    // model matters for EXT as a trigger source and LOW as an input polarity, which some models
    // refuse.
    const TCase cases[] = {
        {0, &TScanner::SetTriggerSourceText, "bus", &TScanner::TriggerSource, TriggerBus},
        {0, &TScanner::SetTriggerSourceText, "INTernal", &TScanner::TriggerSource, TriggerInt},
        {1, &TScanner::SetTriggerSourceText, "EXTernal", &TScanner::TriggerSource, TriggerExt},
        {3, &TScanner::SetTriggerSourceText, "ext", &TScanner::TriggerSource, TriggerExt},
        {5, &TScanner::SetTriggerSourceText, "EXT", &TScanner::TriggerSource, TriggerExt},
        {11, &TScanner::SetTriggerSourceText, "Ext", &TScanner::TriggerSource, TriggerExt},
        {17, &TScanner::SetTriggerSourceText, "EXT", &TScanner::TriggerSource, TriggerExt},
        {0, &TScanner::SetTriggerOutPositionText, "asam", &TScanner::TriggerOutPosition, 2},
        {0, &TScanner::SetTriggerOutPositionText, "AsAmple", &TScanner::TriggerOutPosition, 2},
        {0, &TScanner::SetTriggerOutPositionText, "BSAM", &TScanner::TriggerOutPosition, 1},
        {0, &TScanner::SetTriggerOutPositionText, "bset", &TScanner::TriggerOutPosition, 0},
        {0, &TScanner::SetTriggerOutPositionText, "RTRG", &TScanner::TriggerOutPosition, 3},
        {0, &TScanner::SetTriggerOutPositionText, "eswp", &TScanner::TriggerOutPosition, 4},
        {0, &TScanner::SetTriggerOutPositionText, "MEASure", &TScanner::TriggerOutPosition, 5},
        {0, &TScanner::SetTriggerOutPolarityText, "neg", &TScanner::TriggerOutPolarity, 0},
        {0, &TScanner::SetTriggerOutPolarityText, "POSitive", &TScanner::TriggerOutPolarity, 1},
        {0, &TScanner::SetTriggerInPolarityText, "NEGative", &TScanner::TriggerInPolarity, 0},
        {0, &TScanner::SetTriggerInPolarityText, "pos", &TScanner::TriggerInPolarity, 1},
        {11, &TScanner::SetTriggerInPolarityText, "low", &TScanner::TriggerInPolarity, 2},
        {12, &TScanner::SetTriggerInPolarityText, "LOW", &TScanner::TriggerInPolarity, 2},
        {15, &TScanner::SetTriggerInPolarityText, "LOW", &TScanner::TriggerInPolarity, 2},
        {0, &TScanner::SetTriggerInPositionText, "BSAM", &TScanner::TriggerInPosition, 0},
        {0, &TScanner::SetTriggerInPositionText, "bSeT", &TScanner::TriggerInPosition, 1},
        {0, &TScanner::SetReferenceSourceText, "EXTernal", &TScanner::ReferenceSource, 1},
        {0, &TScanner::SetReferenceSourceText, "int", &TScanner::ReferenceSource, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.Model) + " " + c.Text);
        TSweepModel m(c.Model);
        m.Scanner->*c.Field = -1; // differs from every keyword's value
        (m.Scanner->*c.Set)(c.Text);
        EXPECT_EQ(m.Scanner->*c.Field, c.Expected);
    }
}

// Remote callers see both the message and the code, so each is compared exactly. A refusal must
// also leave the whole saved state as it was.
TEST(ScannerKeywords, UnknownTextsAbortWithMessageAndCodeAndChangeNothing)
{
    struct TCase {
        int Model;
        TTextSetter Set;
        const char *Text;
        const char *Message;
        int Code;
    };
    const char *source = "Invalid trigger source specifier";
    const char *position = "Invalid trigger position specifier";
    const char *polarity = "Invalid trigger polarity specifier";
    const char *illegal = "Illegal parameter value";
    // The empty text needs its own rows: it is a prefix of every keyword, so a comparison made in
    // the wrong direction would accept it. Other rows use words that are valid elsewhere, such as
    // ASAM for the input position or EXT on models that do not take it.
    const TCase cases[] = {
        {0, &TScanner::SetTriggerSourceText, "EXT", source, 205},
        {2, &TScanner::SetTriggerSourceText, "ext", source, 205},
        {4, &TScanner::SetTriggerSourceText, "EXT", source, 205},
        {10, &TScanner::SetTriggerSourceText, "EXT", source, 205},
        {1, &TScanner::SetTriggerSourceText, "IN", source, 205},
        {1, &TScanner::SetTriggerSourceText, "", source, 205},
        {0, &TScanner::SetTriggerOutPositionText, "ASA", position, 253},
        {0, &TScanner::SetTriggerOutPositionText, "XSAM", position, 253},
        {0, &TScanner::SetTriggerOutPolarityText, "LOW", polarity, 205},
        {0, &TScanner::SetTriggerInPolarityText, "LOW", polarity, 205},
        {10, &TScanner::SetTriggerInPolarityText, "LOW", polarity, 205},
        {16, &TScanner::SetTriggerInPolarityText, "LOW", polarity, 205},
        {12, &TScanner::SetTriggerInPolarityText, "HIGH", polarity, 205},
        {0, &TScanner::SetTriggerInPositionText, "ASAM", position, 253},
        {0, &TScanner::SetReferenceSourceText, "BUS", illegal, 224},
        {0, &TScanner::SetPowerLevelText, "MEDium", illegal, 224},
        {0, &TScanner::SetPowerLevelText, "", illegal, 224},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.Model) + " " + c.Text);
        TSweepModel m(c.Model);
        // Both fields are moved away from 0, so a setter that stored 0 for a text it did not find
        // would change the snapshot.
        m.Scanner->TriggerOutPosition = 4;
        m.Scanner->TriggerInPolarity = 1;
        // Taken after the two assignments and before the call. It spans all saved settings, so a
        // side effect on a different setting is caught too.
        const QByteArray before = Saved(*m.Scanner);
        try {
            (m.Scanner->*c.Set)(c.Text);
            // Reached only when the setter returns normally; without it a text that was wrongly
            // accepted would pass unless it changed a saved value.
            ADD_FAILURE() << "no abort";
        } catch (const EAbort &e) {
            EXPECT_EQ(e.Message(), c.Message);
            EXPECT_EQ(e.Code(), c.Code);
        }
        EXPECT_EQ(Saved(*m.Scanner), before);
    }
}

// The getters must give a short keyword for each known value and an empty text, not an abort, for
// the others. The reference source is the exception: everything tried except 1 reads as INT.
TEST(ScannerKeywords, GettersNameTheValueAndNothingOutsideTheMap)
{
    struct TCase {
        // Assigns the field directly, since no keyword setter would store the values outside the
        // map that some rows need.
        std::function<void(TScanner &)> Set;
        std::function<QString(const TScanner &)> Get;
        const char *Expected;
    };
    const auto source = [](const TScanner &s) { return s.GetTriggerSourceText(); };
    const auto outPos = [](const TScanner &s) { return s.GetTriggerOutPositionText(); };
    const auto outPol = [](const TScanner &s) { return s.GetTriggerOutPolarityText(); };
    const auto inPol = [](const TScanner &s) { return s.GetTriggerInPolarityText(); };
    const auto inPos = [](const TScanner &s) { return s.GetTriggerInPositionText(); };
    const auto ref = [](const TScanner &s) { return s.GetReferenceSourceText(); };
    const auto level = [](const TScanner &s) { return s.GetPowerLevelText(); };
    const auto state = [](const TScanner &s) { return s.GetStateText(); };
    // The power level is put together from two flags, and RFOff wins: with RFOff and LowPower both
    // set the answer is ROFF, and HIGH is what remains when neither is set.
    const TCase cases[] = {
        {[](TScanner &s) { s.TriggerSource = 0; }, source, "INT"},
        {[](TScanner &s) { s.TriggerSource = 1; }, source, "EXT"},
        {[](TScanner &s) { s.TriggerSource = 2; }, source, "BUS"},
        {[](TScanner &s) { s.TriggerSource = -1; }, source, ""},
        {[](TScanner &s) { s.TriggerOutPosition = 0; }, outPos, "BSET"},
        {[](TScanner &s) { s.TriggerOutPosition = 1; }, outPos, "BSAM"},
        {[](TScanner &s) { s.TriggerOutPosition = 2; }, outPos, "ASAM"},
        {[](TScanner &s) { s.TriggerOutPosition = 3; }, outPos, "RTRG"},
        {[](TScanner &s) { s.TriggerOutPosition = 4; }, outPos, "ESWP"},
        {[](TScanner &s) { s.TriggerOutPosition = 5; }, outPos, "MEAS"},
        {[](TScanner &s) { s.TriggerOutPosition = 6; }, outPos, ""},
        {[](TScanner &s) { s.TriggerOutPolarity = 1; }, outPol, "POS"},
        {[](TScanner &s) { s.TriggerOutPolarity = 2; }, outPol, ""},
        {[](TScanner &s) { s.TriggerInPolarity = 0; }, inPol, "NEG"},
        {[](TScanner &s) { s.TriggerInPolarity = 2; }, inPol, "LOW"},
        {[](TScanner &s) { s.TriggerInPolarity = 3; }, inPol, ""},
        {[](TScanner &s) { s.TriggerInPosition = 0; }, inPos, "BSAM"},
        {[](TScanner &s) { s.TriggerInPosition = 1; }, inPos, "BSET"},
        {[](TScanner &s) { s.TriggerInPosition = 2; }, inPos, ""},
        {[](TScanner &s) { s.ReferenceSource = 1; }, ref, "EXT"},
        {[](TScanner &s) { s.ReferenceSource = 0; }, ref, "INT"},
        {[](TScanner &s) { s.ReferenceSource = 5; }, ref, "INT"},
        {[](TScanner &s) { s.RFOff = true, s.LowPower = true; }, level, "ROFF"},
        {[](TScanner &s) { s.LowPower = true; }, level, "LOW"},
        {[](TScanner &) {}, level, "HIGH"},
        {[](TScanner &s) { s.State = ScanHold; }, state, "HOLD"},
        {[](TScanner &s) { s.State = ScanWait; }, state, "WAIT"},
        {[](TScanner &s) { s.State = ScanMeas; }, state, "MEAS"},
        {[](TScanner &s) { s.State = 3; }, state, ""},
    };
    int row = 0;
    for (const TCase &c : cases) {
        // The row number is the only label a failure gets, as several rows expect the same text.
        SCOPED_TRACE(row++);
        TSweepModel m(0);
        c.Set(*m.Scanner);
        EXPECT_EQ(c.Get(*m.Scanner), c.Expected);
    }
}

// A level keyword can change two settings, and each change raises its own notice and restart. The
// log shows the order in which they take effect.
TEST(ScannerKeywords, PowerLevelSwitchesRfOnBeforeTheLevel)
{
    TSweepModel m(0);
    TScanner &s = *m.Scanner;
    s.Connected = true;
    s.Standby = false;
    std::string events;
    s.OnSettingsChanged = [&](void *) {
        // Records both flags as they are at the moment of the notice, which exposes the state
        // between the two steps.
        events += std::string(s.RFOff ? "off" : "on") + (s.LowPower ? "/low " : "/high ");
    };
    s.OnBeforeStart = [&](void *) { events += "start "; };

    // A plain assignment raises no event: the log expected below starts with the setter's first
    // step.
    s.RFOff = true;
    s.SetPowerLevelText("low");
    // RF comes on while the level is still high, and only then does the level drop to low. Setting
    // the level first would log off/low as the first entry.
    EXPECT_EQ(events, "on/high start on/low start ");
    EXPECT_EQ(s.GetPowerLevelText(), "LOW");

    events.clear();
    s.SetPowerLevelText("ROFF");
    EXPECT_TRUE(s.RFOff);
    EXPECT_TRUE(s.LowPower); // the level stays for when RF comes back
    // A single notice, because ROFF changes only the RF flag.
    EXPECT_EQ(events, "off/low start ");

    events.clear();
    s.SetPowerLevelText("High");
    // The low level kept through ROFF shows in the first step: RF returns at low, then the level
    // goes to high.
    EXPECT_EQ(events, "on/low start on/high start ");
}

// A known keyword that clashes with the use of a jack is ignored without an abort, unlike an
// unknown text, so the caller can tell only by reading the value back.
TEST(ScannerKeywords, SharedJacksRefuseSilently)
{
    // The first fields describe the jacks before the call; the setter, its text and the field it
    // should or should not change follow.
    struct TCase {
        int Model;
        std::int32_t Source;
        bool TriggerOut;
        std::int32_t Reference;
        bool ReferenceOut;
        TTextSetter Set;
        const char *Text;
        std::int32_t TScanner::*Field;
        std::int32_t Expected;
    };
    const auto src = &TScanner::SetTriggerSourceText;
    const auto refSet = &TScanner::SetReferenceSourceText;
    const auto source = &TScanner::TriggerSource;
    const auto reference = &TScanner::ReferenceSource;
    // Rows come in contrasting pairs. Model 7 holds on to EXT while its trigger output is on, but
    // takes INT once it is off. Model 13 refuses to enter EXT with the output on, yet may leave
    // it. Models 1 and 3 accept EXT under the same load, as nothing is shared there.
    const TCase cases[] = {
        // The trigger output shares its jack with the trigger input.
        {7, TriggerExt, true, 0, false, src, "INT", source, TriggerExt},
        {7, TriggerExt, true, 0, false, src, "BUS", source, TriggerExt},
        {7, TriggerExt, false, 0, false, src, "INT", source, TriggerInt},
        {17, TriggerInt, true, 0, false, src, "EXT", source, TriggerInt},
        {13, TriggerBus, true, 0, false, src, "EXT", source, TriggerBus},
        {13, TriggerExt, true, 0, false, src, "INT", source, TriggerInt},
        {1, TriggerInt, true, 0, false, src, "EXT", source, TriggerExt},
        // The reference input is busy with the reference output (or the
        // trigger output); going back to internal is always allowed.
        {8, TriggerInt, false, 0, true, refSet, "EXT", reference, 0},
        {8, TriggerExt, true, 0, false, refSet, "EXT", reference, 0},
        {14, TriggerInt, false, 0, true, refSet, "EXT", reference, 0},
        {14, TriggerInt, false, 1, true, refSet, "INT", reference, 0},
        {3, TriggerInt, false, 0, true, refSet, "EXT", reference, 1},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.Model) + " " + c.Text);
        TSweepModel m(c.Model);
        TScanner &s = *m.Scanner;
        // The fields are written directly because some starting states cannot be reached through
        // the setters: model 13 with an external trigger and its output on is the very state
        // refused at the end of this test.
        s.TriggerSource = c.Source;
        s.TriggerOutEnable = c.TriggerOut;
        s.ReferenceSource = c.Reference;
        s.ReferenceOutEnable = c.ReferenceOut;
        EXPECT_NO_THROW((s.*c.Set)(c.Text));
        EXPECT_EQ(s.*c.Field, c.Expected);
    }

    // Model 13 with an external trigger: the output would need the input's
    // jack, and the page learns which.
    TSweepModel m(13);
    // Accepted here because the trigger output is still off on a new model; the clash arises only
    // when the output is asked for afterwards.
    m.Scanner->SetTriggerSourceText("EXT");
    QString jack;
    // The check reports a clash that would arise, before the output is enabled, and fills in the
    // jack's name for the message.
    EXPECT_TRUE(m.Scanner->CheckTriggerOutConflict(jack));
    EXPECT_EQ(jack, "TRIG IN");
    m.Scanner->SetTriggerOutEnable(true);
    // The setter applies the same rule by itself: the request is dropped without an abort, even if
    // the caller did not check first.
    EXPECT_FALSE(m.Scanner->TriggerOutEnable);
}

} // namespace
