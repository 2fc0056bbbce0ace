// The calibration module's commands on a module without a device: port
// paths, characterization sets and the orientation switch read back, and
// analyzer ports outside 1..2 refused before the module is asked.

#include "Ecalunit.h"
#include "ScpiFixture.h"

#include <gtest/gtest.h>

namespace
{

// Publishes its own module through the global ECal while it lives and clears the pointer at the
// end, so a later test finds no module. Copying is deleted because a copy's destructor would null
// the pointer while the first scope still needs it. Declare it before the session, so that it is
// destroyed after it.
struct TModuleScope {
    TModuleScope() { ECal = &Module; }
    ~TModuleScope() { ECal = nullptr; }
    TModuleScope(const TModuleScope &) = delete;
    TModuleScope &operator=(const TModuleScope &) = delete;
    TECal Module;
};

const std::vector<std::string> ParameterError{"-220,\"Parameter error\""};

} // namespace

TEST(ECalCommands, SettingsReadBack)
{
    TModuleScope scope;
    TFakeHost host;
    TScpiSession s(host);
    // The rows share one session and depend on their order: the SOLT2 row reads back the CHAR2
    // that the UCH row set. A path set to 0 for port 2 reads back as 1.
    const TReadBack cases[] = {
        {"SENS:CORR:COLL:ECAL:PATH 1,2", "SENS:CORR:COLL:ECAL:PATH? 1", "2\n"},
        {"SENS:CORR:COLL:ECAL:PATH 2,0", "SENS:CORR:COLL:ECAL:PATH? 2", "1\n"},
        {"SENS:CORR:COLL:ECAL:UCH CHAR2", "SENS:CORR:COLL:ECAL:UCH?", "CHAR2\n"},
        {"SENS:CORR:COLL:ECAL:ORI:STAT OFF", "SENS:CORR:COLL:ECAL:ORI:STAT?", "0\n"},
        {"SENS:CORR:COLL:ECAL:UTHR:STAT ON", "SENS:CORR:COLL:ECAL:UTHR:STAT?", "0\n"},
        {"SENS1:CORR:COLL:ECAL:SOLT2 1,2", "SENS:CORR:COLL:ECAL:UCH?", "CHAR2\n"},
    };
    ExpectReadBack(s, cases);
    const std::pair<const char *, std::vector<std::string>> refused[] = {
        {"SENS:CORR:COLL:ECAL:PATH? 3", ParameterError},
        {"SENS:CORR:COLL:ECAL:PATH 0,1", ParameterError},
        {"SENS:CORR:COLL:ECAL:UCH CHAR4", ParameterError},
        {"SYST:COMM:ECAL:IMP 3,OPEN", ParameterError},
        {"SYST:COMM:ECAL:IMP? 0", ParameterError},
        {"SYST:COMM:ECAL:THRU 1,3", ParameterError},
        {"SENS5:CORR:COLL:ECAL:SOLT1 1", {"201,\"Invalid channel index\""}},
        // Without a device the calibration cannot run.
        {"SENS1:CORR:COLL:ECAL:SOLT1 1", {"-200,\"Execution error\""}},
        {"SENS:CORR:COLL:ECAL:ORI:EXEC", {"-200,\"Execution error\""}},
        {"SENS1:CORR:COLL:ECAL:CHEC:EXEC", {"-200,\"Execution error\""}},
    };
    // Errors() is compared as a whole list, so a second error, or one left over from the row
    // before, fails the row.
    for (const auto &[command, errors] : refused) {
        s.Send(command);
        EXPECT_EQ(s.Errors(), errors) << command;
    }
    // The refused CHAR4 and PATH 0,1 must have left the earlier settings alone.
    EXPECT_EQ(s.Send("SENS:CORR:COLL:ECAL:UCH?"), "CHAR2\n");
    EXPECT_EQ(s.Send("SENS:CORR:COLL:ECAL:PATH? 1"), "2\n");
}

TEST(ECalCommands, WithoutAModule)
{
    TFakeHost host;
    TScpiSession s(host);
    for (const char *command : {"SENS:CORR:COLL:ECAL:INF?", "SYST:COMM:ECAL:TEMP:SENS?",
                                "SENS:CORR:COLL:ECAL:PATH? 1"}) {
        // An unanswered query gives no reply at all, not even an empty line.
        EXPECT_EQ(s.Send(command), "") << command;
        EXPECT_EQ(s.Errors(), (std::vector<std::string>{"-200,\"Execution error\""})) << command;
    }
}
