// The command line of the program and the two conversions of its main file.

#include "Numbers.h"
#include "Program.h"
#include "ProgramGlobals.h"

#include <QStringList>
#include <gtest/gtest.h>

// Each row is parsed in the same process and its outcome read from globals, so the rows also check
// that a parse drops what the one before it set: after "-Conf=16 /NoSleep" the "-Conf=17" row
// expects 0 and false again.
TEST(ProgramStart, SwitchesAreFoundAnywhereInTheirOwnCase)
{
    struct TCase {
        QStringList Line;
        bool Register, Invisible, NoSleep, NoCheck, MessageOff;
        int Conf;
        // 0 stands for no serial number, so "SerialNumber:0" must leave SerialNumberSwitchSet
        // false as well.
        unsigned long Serial;
    };
    const QString vorm = QStringLiteral("/opt/VORM");
    const TCase cases[] = {
        {{vorm}, false, false, false, false, false, 0, 0},
        {{vorm, "-Conf=16", "/NoSleep"}, false, false, true, false, false, 16, 0},
        {{vorm, "-Conf=17"}, false, false, false, false, false, 0, 0},
        {{vorm, "-Conf=0"}, false, false, false, false, false, 0, 0},
        {{vorm, "-Conf=-3"}, false, false, false, false, false, 0, 0},
        {{vorm, "SerialNumber:0"}, false, false, false, false, false, 0, 0},
        {{vorm, "SerialNumber:1234", "/NoCheck"}, false, false, false, true, false, 0, 1234},
        // Inside the program's path, and inside another argument.
        {{"/tmp/InvisibleMode/VORM"}, false, true, false, false, false, 0, 0},
        {{vorm, "x/restartmessage:offy"}, false, false, false, false, true, 0, 0},
        // Other letter case is another word, except for the registration.
        {{vorm, "invisiblemode", "/nosleep"}, false, false, false, false, false, 0, 0},
        {{vorm, "/regserver"}, true, false, false, false, false, 0, 0},
        {{vorm, "-UnRegServer"}, true, false, false, false, false, 0, 0},
        {{vorm, "REGSERVER"}, false, false, false, false, false, 0, 0},
        {{vorm, "/REGSERVERX"}, false, false, false, false, false, 0, 0},
    };
    for (const TCase &c : cases) {
        // Cleared by hand before each parse, so a row expecting false does not depend on the
        // parser undoing the true left by the InvisibleMode path row.
        InvisibleMode = false;
        const bool reg = ParseCommandLine(c.Line);
        const std::string line = c.Line.join(' ').toStdString();
        EXPECT_EQ(reg, c.Register) << line;
        EXPECT_EQ(InvisibleMode, c.Invisible) << line;
        EXPECT_EQ(NoSleepSwitch, c.NoSleep) << line;
        EXPECT_EQ(NoCheckSwitch, c.NoCheck) << line;
        EXPECT_EQ(RestartMessageOff, c.MessageOff) << line;
        EXPECT_EQ(ConfigurationNumber, c.Conf) << line;
        EXPECT_EQ(SerialNumberSwitch, c.Serial) << line;
        EXPECT_EQ(SerialNumberSwitchSet, c.Serial != 0) << line;
    }
    // The switches outlive this test, so a bare command line is parsed last to leave them unset
    // for whatever runs next.
    InvisibleMode = false;
    ParseCommandLine({QStringLiteral("VORM")});
}

TEST(ProgramStart, SocketSwitchGivesThePortOrLeavesTheSettings)
{
    const QString vorm = QStringLiteral("/opt/VORM");
    // A result of 0 means the switch gives no port, which is why an explicit "EnableSocket:0" and
    // the out-of-range 70000 give the same answer as no switch at all.
    const std::pair<QStringList, int> cases[] = {
        {{vorm}, 0},
        {{vorm, "EnableSocket:6000"}, 6000},
        // Not a number: the default port, switched on all the same.
        {{vorm, "EnableSocket:abc"}, DefaultSocketPort},
        {{vorm, "EnableSocket:"}, DefaultSocketPort},
        // Outside 1..65535: the stored settings stay.
        {{vorm, "EnableSocket:0"}, 0},
        {{vorm, "EnableSocket:70000"}, 0},
        {{vorm, "EnableSocket:-5"}, 0},
    };
    for (const auto &[line, port] : cases)
        EXPECT_EQ(ParseEnableSocketSwitch(line), port) << line.join(' ').toStdString();
}

TEST(ProgramStart, DelayAndLength)
{
    // The first argument divides by its square root: 299792458 m/s * 1e-9 s / sqrt(1) =
    // 0.299792458 m.
    EXPECT_DOUBLE_EQ(DelayToLength(1.0, 1e-9), 0.299792458);
    // The inverse multiplies by the root: 0.299792458 / 299792458 * sqrt(4) = 2e-9 s.
    EXPECT_DOUBLE_EQ(LengthToDelay(4.0, 0.299792458), 2e-9);
    // Zero is not rejected; the floating-point division by it gives infinity.
    EXPECT_TRUE(std::isinf(DelayToLength(0.0, 1e-9)));
}
