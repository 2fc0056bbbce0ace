// The settings behind the correction: calibration kits and their standards
// in the kit editor's units, the system impedance, a channel's port
// extensions and the automatic port extension's settings, and the cable
// settings of a channel window with the cable list.

#include "CorrectionHost.h"

#include <gtest/gtest.h>

// Each row gives the number sent, the field it lands in and the value expected there. C0 and L0
// are scaled by 1e-15 and 1e-12 (12.5 becomes 1.25e-14, 40 becomes 4e-11) and the higher terms by
// smaller powers of ten, while delay, loss, impedance, frequencies and the ratio are stored as
// sent.
TEST(CalKitCommands, StandardParametersCrossInTheEditorsUnits)
{
    TCorrectionHost host;
    TScpiSession s(host);
    const struct {
        const char *Name;
        double Wire;
        // A pointer to member lets one loop check fields that differ only in name and scale.
        double TCalStdValues::*Field;
        double Stored;
    } cases[] = {
        {"C0", 12.5, &TCalStdValues::C0, 1.25e-14},
        {"C1", -3, &TCalStdValues::C1, -3e-27},
        {"C2", 7, &TCalStdValues::C2, 7e-36},
        {"C3", 2, &TCalStdValues::C3, 2e-45},
        {"L0", 40, &TCalStdValues::L0, 4e-11},
        {"L1", 5, &TCalStdValues::L1, 5e-24},
        {"L2", 6, &TCalStdValues::L2, 6e-33},
        {"L3", 8, &TCalStdValues::L3, 8e-42},
        {"DEL", 3.5e-11, &TCalStdValues::OffsetDelay, 3.5e-11},
        {"LOSS", 1.2e9, &TCalStdValues::OffsetLoss, 1.2e9},
        {"Z0", 75, &TCalStdValues::OffsetZ0, 75},
        {"FMIN", 6.557e9, &TCalStdValues::Fmin, 6.557e9},
        {"FMAX", 1.3e10, &TCalStdValues::Fmax, 1.3e10},
        {"HWR", 0.25, &TCalStdValues::HWRatio, 0.25},
    };
    for (int stan = 1; stan <= 4; ++stan) {
        // The STAN suffix counts from 1 and Std() from 0. The reference is to the live standard of
        // the active kit, so it shows each command's effect at once.
        const TCalStd &standard = *host.Objects.Kits().Kits->ActiveKit()->Std(stan - 1);
        for (const auto &c : cases) {
            std::string header = "SENS2:CORR:COLL:CKIT:STAN";
            header += std::to_string(stan);
            header += ":";
            header += c.Name;
            char value[40];
            // Seventeen significant digits carry a double through text unchanged, so the query can
            // be compared with the exact number sent.
            std::snprintf(value, sizeof value, "%.17g", c.Wire);
            s.Send(header + " " + value);
            // The tolerance is relative because the stored values go down to about 1e-45, where a
            // fixed one would accept anything. The fabs keeps it positive for the negative C1.
            EXPECT_NEAR(standard.*c.Field, c.Stored, 1e-12 * std::fabs(c.Stored)) << header;
            EXPECT_EQ(s.Send(header + "?"), ScpiReal(c.Wire) + "\n") << header;
        }
    }
    EXPECT_EQ(s.Errors(), NoErrors);
    // The offset impedance and the system impedance are kept in their range.
    s.Send("SENS1:CORR:COLL:CKIT:STAN3:Z0 0;:SENS:CORR:IMP 0");
    EXPECT_EQ(s.Send("SENS1:CORR:COLL:CKIT:STAN3:Z0?;:SENS:CORR:IMP?"),
              ScpiReal(0.001) + ";" + ScpiReal(0.001) + "\n");

    // Two different refusals from one message: the suffix 5 is past the four standards, and
    // channel 3 is past the host's two channels. The first error does not stop the second command.
    s.Send("SENS1:CORR:COLL:CKIT:STAN5:C0 1;:SENS3:CORR:COLL:CKIT:LAB \"x\"");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-114,\"Header suffix out of range\"",
                                                    "201,\"Invalid channel index\""}));
}

TEST(CalKitCommands, KitsTypesAndLabels)
{
    TCorrectionHost host;
    TScpiSession s(host);
    TCalKits &kits = *host.Objects.Kits().Kits;

    // NONE sets no type: it is refused, and the standard keeps its own.
    s.Send("SENS1:CORR:COLL:CKIT:STAN3:TYPE NONE;:SENS1:CORR:COLL:CKIT:STAN2:MEDI WAVE");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"216,\"Invalid standard type specifier\""}));
    EXPECT_EQ(s.Send("SENS1:CORR:COLL:CKIT:STAN3:TYPE?;:SENS1:CORR:COLL:CKIT:STAN2:MEDI?;"
                     ":SENS1:CORR:COLL:CKIT:STAN1:TYPE?"),
              "LOAD;WAVE;SHORt\n");
    EXPECT_EQ(kits.ActiveKit()->Std(ksLoad)->StdType, stLoad);
    s.Send("SENS1:CORR:COLL:CKIT:STAN3:TYPE THRU");
    EXPECT_EQ(kits.ActiveKit()->Std(ksLoad)->StdType, stThru);
    // The order lists still name standard 3 for the load after its type became THRU, so changing a
    // type does not reassign standards.
    EXPECT_EQ(s.Send("SENS1:CORR:COLL:CKIT:ORD:THRU? 1,2;SHOR? 1;OPEN? 1;LOAD? 1"), "4;1;2;3\n");

    // Labels: the standard's replaced without a change event; an empty one
    // is no answer.
    kits.ActiveKit()->Std(ksThru)->Name.clear();
    EXPECT_EQ(s.Send("SENS1:CORR:COLL:CKIT:STAN4:LAB?"), "");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"403,\"Query ignored\""}));
    int events = 0;
    // The counter is attached only here, so it counts just the label commands: none for the
    // standard's label, one for the kit's.
    host.Objects.Kits().OnChange = [&](void *) { ++events; };
    s.Send("SENS1:CORR:COLL:CKIT:STAN4:LAB \"Flush thru\"");
    EXPECT_EQ(events, 0);
    EXPECT_EQ(s.Send("SENS1:CORR:COLL:CKIT:STAN4:LAB?"), "Flush thru\n");
    s.Send("SENS1:CORR:COLL:CKIT:LAB \"Bench kit\"");
    EXPECT_EQ(events, 1);
    EXPECT_EQ(s.Send("SENS1:CORR:COLL:CKIT:LAB?"), "Bench kit\n");
    // The reset has something to undo: the kit was renamed above and its load turned into a thru.
    s.Send("SENS1:CORR:COLL:CKIT:RES");
    EXPECT_EQ(kits.ActiveKit()->Name, kits.ActiveKit()->DefaultName);
    EXPECT_EQ(kits.ActiveKit()->Std(ksLoad)->StdType,
              kits.ActiveKit()->Std(ksLoad)->Default.StdType);

    // Selecting: a kit with a name is chosen and brings its load's
    // impedance; no kit and a kit without a name are refused.
    kits.Kit(1)->Std(ksLoad)->SetOffsetZ0(75);
    // Kit numbers count from 1 on the wire, so 2 selects Kit(1), whose load was just given 75.
    s.Send("SENS1:CORR:COLL:CKIT 2");
    EXPECT_EQ(s.Send("SENS1:CORR:COLL:CKIT?;:SENS:CORR:IMP?"),
              std::string("2;") + ScpiReal(75) + "\n");
    kits.Kit(5)->Name.clear();
    // Number 6 is Kit(5), whose name was just cleared. Reading the errors empties the list, so
    // every pass expects exactly one.
    for (const char *n : {"0", "6", "1000"}) {
        s.Send(std::string("SENS1:CORR:COLL:CKIT ") + n);
        EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-222,\"Data out of range\""})) << n;
    }
    // The refused numbers leave kit 2 selected. It was chosen through channel 1 and is read
    // through channel 2, as the kit is shared by the channels.
    EXPECT_EQ(s.Send("SENS2:CORR:COLL:CKIT?"), "2\n");
    EXPECT_EQ(s.Errors(), NoErrors);
}

TEST(ExtensionCommands, DelaysAndTheSelectedPortsLosses)
{
    TCorrectionHost host;
    TScpiSession s(host);
    TRange &r = *host.GetRange(0);

    // A header after a semicolon continues from the previous one's parent, here SENS1:CORR, so EXT
    // has to be repeated.
    s.Send("SENS1:CORR:EXT ON;EXT:PORT2:TIME 1E-10");
    EXPECT_TRUE(r.PortExtensionsEnabled);
    EXPECT_EQ(r.PortExtension(1), 1e-10);
    EXPECT_EQ(r.PortExtension(0), 0.0);
    s.Send("SENS1:CORR:EXT:PORT1:FREQ2 2E9;LOSS1 0.5;INCL2 ON;LDC 0.25");
    // Frequencies are sent in Hz and kept in MHz, so 2E9 is stored as 2000. The digit in FREQ2
    // picks the field, and the array index is the port.
    EXPECT_EQ(r.ExtFreq2[0], 2000.0);
    EXPECT_EQ(r.ExtLoss1[0], 0.5);
    EXPECT_TRUE(r.ExtLoss2Enabled[0]);
    EXPECT_EQ(r.ExtLossAtDC[0], 0.25);
    EXPECT_EQ(s.Send("SENS1:CORR:EXT:PORT1:FREQ2?;LOSS1?;INCL2?;LDC?;:SENS1:CORR:EXT:PORT2:TIME?"),
              ScpiReal(2e9) + ";" + ScpiReal(0.5) + ";1;" + ScpiReal(0.25) + ";" + ScpiReal(1e-10) +
                  "\n");

    // The loss commands act on the selected extension port, whatever the
    // port suffix says.
    r.ExtSelectPort = 1;
    s.Send("SENS1:CORR:EXT:PORT1:LOSS1 0.75;FREQ1 3E9");
    EXPECT_EQ(r.ExtLoss1[1], 0.75);
    EXPECT_EQ(r.ExtFreq1[1], 3000.0);
    EXPECT_EQ(r.ExtLoss1[0], 0.5);

    // A bad loss number and a bad port number give different errors, and neither command writes a
    // value.
    s.Send("SENS1:CORR:EXT:PORT1:LOSS3 1;:SENS1:CORR:EXT:PORT3:LOSS1 1");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-222,\"Data out of range\"",
                                                    "-114,\"Header suffix out of range\""}));
    EXPECT_EQ(r.ExtLoss1[1], 0.75);
}

TEST(ExtensionCommands, AutomaticExtensionSettingsAreTheProgramsOwn)
{
    TCorrectionHost host;
    TScpiSession s(host);
    // The global pointer is set while the host is constructed, so the host must come first.
    TCalibrator &c = *Calibrator;
    // Set through channel 2 and read back through channel 1, which shows that one set of values
    // serves both.
    s.Send("SENS2:CORR:EXT:AUTO:CONF USPN;STAR 1.5E9;STOP 2.5E9;LOSS ON;DCOF ON");
    EXPECT_EQ(c.AutoExtMethod, 1);
    EXPECT_EQ(c.AutoExtUserStart, 1500.0);
    EXPECT_EQ(c.AutoExtUserStop, 2500.0);
    EXPECT_TRUE(c.AutoExtIncludeLoss);
    EXPECT_TRUE(c.AutoExtAdjMismatch);
    EXPECT_EQ(s.Send("SENS1:CORR:EXT:AUTO:CONF?;STAR?;STOP?;LOSS?;DCOF?"),
              std::string("USPN;") + ScpiReal(1.5e9) + ";" + ScpiReal(2.5e9) + ";1;1\n");
    s.Send("SENS1:CORR:EXT:AUTO:CONF AMKR");
    EXPECT_EQ(s.Send("SENS1:CORR:EXT:AUTO:CONF?"), "AMKR\n");
    // The channel number is still checked, although the settings do not belong to a channel.
    s.Send("SENS3:CORR:EXT:AUTO:SAVE");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"201,\"Invalid channel index\""}));
}

TEST(CableCommands, TheListAndTheWindowsSettings)
{
    TCorrectionHost host;
    TScpiSession s(host);
    // Index 1 is the window that SENS2 addresses; the reference follows its settings through the
    // whole test.
    const TScpiHost::TCable &cable = host.CableOf(1);
    EXPECT_EQ(s.Send("SENS:CABL:COUN?"), "14\n");

    // Entry 2 is index 1 in the list. Selecting it copies the name, velocity factor, loss and loss
    // frequency into the window.
    s.Send("SENS2:CABL:SEL 2");
    EXPECT_EQ(cable.Type, Cables->Name(1).toStdString());
    EXPECT_EQ(cable.VelocityFactor, Cables->VelocityFactor(1));
    EXPECT_EQ(cable.Loss, Cables->Loss(1));
    EXPECT_EQ(cable.LossFrequency, Cables->Frequency(1));
    EXPECT_EQ(s.Send("SENS2:CORR:TRAN:TIME:RVEL?"), ScpiReal(Cables->VelocityFactor(1)) + "\n");

    // With 14 cables, 15 is the first number past the end; the refusal keeps the earlier choice.
    s.Send("SENS2:CABL:SEL 15");
    EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-222,\"Data out of range\""}));
    EXPECT_EQ(cable.VelocityFactor, Cables->VelocityFactor(1));

    // The loss switch is turned on first to show that selecting 0 resets the other four settings
    // but leaves the switch alone.
    host.CableOf(1).LossEnabled = true;
    s.Send("SENS2:CABL:SEL 0");
    EXPECT_EQ(cable.Type, "");
    EXPECT_EQ(cable.VelocityFactor, 1.0);
    EXPECT_EQ(cable.Loss, 0.0);
    EXPECT_EQ(cable.LossFrequency, 1000.0);
    EXPECT_TRUE(cable.LossEnabled);

    s.Send("SENS2:CORR:TRAN:TIME:FREQ 2E9;LOSS 0.3;RVEL 0.66;STAT OFF");
    EXPECT_EQ(cable.LossFrequency, 2000.0);
    EXPECT_EQ(s.Send("SENS2:CORR:TRAN:TIME:FREQ?;LOSS?;RVEL?;STAT?"),
              ScpiReal(2e9) + ";" + ScpiReal(0.3) + ";" + ScpiReal(0.66) + ";0\n");
    EXPECT_EQ(s.Errors(), NoErrors);
}
