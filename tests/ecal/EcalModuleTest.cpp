/*
 * Drives the calibration module object, Cal, against a simulated module that is plugged into and
 * unplugged from a fake device layer. Connecting yields a shared module state, whose logs of
 * switch words and memory writes show what was really sent. Waiting, timers, the clock, message
 * boxes and the host display are replaced by hooks, so the tests run without real delays or
 * dialogs. A change of module needs a fixed order: unplug, search so that Cal notices the loss,
 * then connect the next one.
 */
#include "CalKitsDM.h"
#include "DialogSeams.h"
#include "Exceptions.h"
#include "FakeModule.h"

#include <gtest/gtest.h>

namespace
{

using TSwitchLog = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

class TFakeHost : public TECalHost
{
public:
    void ShowECalState(bool error, const QString &) override
    {
        Visible = true;
        Warning = error;
    }
    void HideECalState() override
    {
        Visible = false;
        ++Hides;
    }
    // A warning counts only while it is visible, so hiding the display also ends the warning
    // without clearing the flag.
    bool ECalStateShowsWarning() const override { return Visible && Warning; }
    bool AnalyzerConnected() const override { return Analyzer; }

    bool Visible = false, Warning = false, Analyzer = true;
    int Hides = 0;
};

class EcalModuleTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        // The global points into this fixture object, so TearDown has to clear it before Host is
        // destroyed.
        ECalHost = &Host;
    }
    void TearDown() override
    {
        ECalHost = nullptr;
        // Handlers set by a test capture its local variables by reference and must not stay
        // installed after it ends.
        SetMessageBoxHandler(nullptr);
        ModuleFixture::TearDown();
    }
    std::shared_ptr<TModuleState> ConnectModel(int model)
    {
        TModuleImage image(model);
        image.Header("QM123456");
        return Connect(image);
    }
    // The module leaves; another one of the given model takes its place.
    std::shared_ptr<TModuleState> Replace(int model)
    {
        Layer.Unplug(Module);
        // The search makes Cal notice the loss before the next module arrives.
        Cal->StartSearch();
        return ConnectModel(model);
    }
    template <typename F> void ExpectParameterError(F f)
    {
        try {
            f();
            // Reached only when the call returns normally, so a missing exception fails the test
            // instead of passing unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const EAbort &e) {
            EXPECT_EQ(e.Code(), 220);
            EXPECT_EQ(e.Message(), "Parameter error");
        }
    }

    TFakeHost Host;
};

TEST_F(EcalModuleTest, StateTablesPerModel)
{
    ConnectModel(7);
    EXPECT_FALSE(Cal->IsStateValid(2));
    EXPECT_EQ(Cal->LoadState(0), 4);
    EXPECT_EQ(Cal->LoadState(1), 5);
    // The result is 2 although state 2 was just reported as not valid, so a returned state number
    // still needs checking with IsStateValid.
    EXPECT_EQ(Cal->LoadState(2), 2); // 9 and 10 are missing too
    EXPECT_EQ(Cal->Load2State(0), 7);
    EXPECT_EQ(Cal->Open2State(1), 8);
    Replace(18);
    // State numbers are specific to the model: the load on port 0 is state 4 on model 7, 21 on
    // model 18 and 2 on model 16.
    EXPECT_EQ(Cal->LoadState(0), 21);
    EXPECT_EQ(Cal->LoadState(1), 20);
    EXPECT_EQ(Cal->Load2State(0), 24);
    EXPECT_EQ(Cal->Load2State(1), 25);
    EXPECT_TRUE(Cal->IsStateValid(25));
    EXPECT_FALSE(Cal->IsStateValid(7));
    Replace(3);
    EXPECT_EQ(Cal->Open2State(0), 16);
    EXPECT_EQ(Cal->Open2State(1), 17);
    EXPECT_EQ(Cal->LoadState(1), 5);
    Replace(22);
    EXPECT_EQ(Cal->Open2State(0), 18);
    Replace(16);
    EXPECT_FALSE(Cal->IsStateValid(4));
    EXPECT_TRUE(Cal->IsStateValid(3));
    EXPECT_EQ(Cal->LoadState(0), 2);
    Replace(5);
    EXPECT_FALSE(Cal->IsStateValid(7));
    EXPECT_TRUE(Cal->IsStateValid(8));
    EXPECT_TRUE(Cal->IsStateValid(15));
    EXPECT_FALSE(Cal->IsStateValid(16));
    Replace(40);
    EXPECT_FALSE(Cal->IsStateValid(0));
    for (int port : {-1, 4}) {
        ExpectParameterError([&] { Cal->LoadState(port); });
        ExpectParameterError([&] { Cal->Load2State(port); });
        ExpectParameterError([&] { Cal->Open2State(port); });
    }
}

TEST_F(EcalModuleTest, SwitchingSendsTheWordsAndWaitsTheSettlingTime)
{
    auto m = ConnectModel(11); // 2000 ms
    // Connecting may already have fired change events, so the test counts from here.
    const int changes = Changes;
    EXPECT_TRUE(Cal->SelectState(3));
    EXPECT_EQ(Cal->CurrentState(), 3);
    EXPECT_EQ(Changes, changes + 1);
    // SelectState takes no time argument and waits the settling time of the model, here 2000 ms.
    EXPECT_EQ(Waits, std::vector<int>{2000});
    EXPECT_TRUE(Cal->SwitchState(3, 500)); // the current state: nothing sent
    EXPECT_TRUE(Cal->SwitchState(8, 0));
    EXPECT_FALSE(Cal->SwitchState(9, 0)); // not on this model
    EXPECT_EQ(Cal->CurrentState(), 8);
    Look([&] {
        // These three entries are the whole log: neither the repeated state 3 nor the refused
        // state 9 added to it.
        EXPECT_EQ(m->Switches, (TSwitchLog{{0x0009, 0x0009}, {0x0040, 0}, {0x1200, 0x1200}}));
        return 0;
    });
}

TEST_F(EcalModuleTest, StateIsResentAfterReconnection)
{
    auto m = ConnectModel(12);
    ASSERT_TRUE(Cal->SwitchState(4, 0));
    Layer.Unplug(Module);
    Cal->StartSearch();
    EXPECT_FALSE(Cal->IsConnected());
    EXPECT_FALSE(Cal->SwitchState(5, 0)); // no module: nothing changes
    EXPECT_EQ(Cal->CurrentState(), 4);
    // Asking for the state that is already current succeeds even without a module, whereas a
    // different state is refused and leaves the current one alone.
    EXPECT_TRUE(Cal->SwitchState(4, 0));
    // Emptying the log here makes sure that what is found later was sent by the reconnection
    // itself. The comma expression gives Look a value to return.
    Look([&] { return m->Switches.clear(), 0; });
    Layer.Plug(Module);
    Cal->StartSearch();
    ASSERT_TRUE(Cal->IsConnected());
    Look([&] {
        EXPECT_EQ(m->Switches, (TSwitchLog{{0x000C, 0x0009}}));
        EXPECT_EQ(m->Request7, 2);
        return 0;
    });
}

TEST_F(EcalModuleTest, LosingTheModuleRemovesItsKit)
{
    QTemporaryDir home;
    // Set before the kits module is created, so that user data resolves to the temporary directory
    // and not to the real home.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    TCalKitsModule kits;
    kits.DataModuleCreate();
    CalKitsModule = &kits;
    ConnectModel(12);
    kits.Kits->AddModuleKit(QStringLiteral("Automatic Calibration Module"), 50);
    ASSERT_NE(kits.Kits->ModuleKit, nullptr);
    Layer.Unplug(Module);
    Cal->StartSearch();
    EXPECT_EQ(kits.Kits->ModuleKit, nullptr);
    // The kits object is local to this test, so the global must not outlive it.
    CalKitsModule = nullptr;
}

TEST_F(EcalModuleTest, PortPathsAreClampedToTheModel)
{
    ConnectModel(12);
    Cal->SetPortPath(0, 3);
    // The path is clamped to the highest one of this model, so 3 becomes 1; a wrong port number,
    // by contrast, raises an error.
    EXPECT_EQ(Cal->GetPortPath(0), 1);
    ExpectParameterError([&] { Cal->SetPortPath(2, 0); });
    ExpectParameterError([&] { Cal->GetPortPath(-1); });
    Replace(4);
    Cal->SetPortPath(0, 3);
    Cal->SetPortPath(1, 2);
    Replace(9); // another 4-port model keeps them
    EXPECT_EQ(Cal->GetPortPath(0), 3);
    EXPECT_EQ(Cal->GetPortPath(1), 2);
    // Moving to a model with fewer ports clamps the stored paths again: 3 and 2 both become 1.
    Replace(12);
    EXPECT_EQ(Cal->GetPortPath(0), 1);
    EXPECT_EQ(Cal->GetPortPath(1), 1);
}

TEST_F(EcalModuleTest, SettingsFireTheEventOnlyOnChange)
{
    const int changes = Changes;
    Cal->SetCharacterization(7);
    EXPECT_EQ(Cal->Characterization(), 3);
    EXPECT_EQ(Cal->GetCharacterizationName(), "CHAR3");
    Cal->SetCharacterization(3);
    Cal->SetCharacterizationByName("CHAR1");
    EXPECT_EQ(Cal->Characterization(), 1);
    // Names are matched with regard to case, and an unknown name raises an error instead of being
    // clamped like the number 7 above.
    ExpectParameterError([&] { Cal->SetCharacterizationByName("char1"); });
    Cal->SetAutoOrientation(true);
    Cal->SetThermalCompensation(false);
    // Five setter calls succeed but only three events fire, because a call that leaves the value
    // unchanged, such as setting 3 again, is silent.
    EXPECT_EQ(Changes, changes + 3);
    EXPECT_EQ(TECal::GetCharacterizationTitle(0), "Factory");
    EXPECT_EQ(TECal::GetCharacterizationTitle(2), "User 2");
}

TEST_F(EcalModuleTest, ErasingWritesZerosOverTheUserSetOnly)
{
    TModuleImage image(12);
    image.Header("QM123456");
    auto m = Connect(image);
    std::uint32_t size = 0;
    const std::uint32_t base = ModelMemoryRegion(12, 2, size);
    std::vector<QString> asked;
    SetMessageBoxHandler([&](const TMessageBoxRequest &r) {
        asked.push_back(r.Text);
        EXPECT_EQ(r.Buttons, mbYesNo);
        EXPECT_EQ(r.DefaultAnswer, idNo);
        // The question is logged before this test, so the size is 1 at the first question, which
        // gets No; later ones get Yes.
        return asked.size() == 1 ? idNo : idYes;
    });
    Cal->EraseSelectedCharacterization(); // factory set: no question
    EXPECT_TRUE(asked.empty());
    Cal->SetCharacterization(2);
    Cal->EraseSelectedCharacterization(); // answered No
    EXPECT_TRUE(Look([&] { return m->Writes.empty(); }));
    Cal->EraseSelectedCharacterization();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "Are you sure you want to erase the characterization data: User 2?");
    Look([&] {
        std::uint32_t written = 0;
        for (auto [address, count] : m->Writes) {
            // Each write must start where the previous one ended, which rules out gaps, overlaps
            // and a changed order.
            EXPECT_EQ(address, base + written);
            // No write may cross a 4096-byte boundary: one starting 4000 bytes into a block can
            // hold at most 96 bytes.
            EXPECT_EQ((address % 4096) + count <= 4096, true);
            written += count;
        }
        // Only whole groups of 16 bytes are written; a size of 100 would give 96 bytes and leave
        // the last 4 untouched.
        EXPECT_EQ(written, 16 * (size / 16));
        EXPECT_EQ(std::count(m->Memory.begin() + base, m->Memory.begin() + base + written, 0),
                  std::ptrdiff_t(written));
        EXPECT_EQ(m->Memory[base + written], 0xFF); // the remainder of size / 16 stays
        // The byte just before the set belongs to its neighbour and must survive.
        EXPECT_EQ(m->Memory[base - 1], 0xFF);
        return 0;
    });
    Look([&] { return m->Writes.clear(), 0; });
    Cal->EraseCharacterization(0);
    EXPECT_TRUE(Look([&] { return m->Writes.empty(); }));
    Cal->EraseUserCharacterizations();
    const auto writes = Look([&] { return m->Writes; });
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.front().first, ModelMemoryRegion(12, 1, size));
    // The last write lies in set 3 or beyond its start, so the erasing does not stop after the
    // first user set.
    EXPECT_GE(writes.back().first, ModelMemoryRegion(12, 3, size));
    for (auto [address, count] : writes)
        EXPECT_GE(address, 0x100000u);
}

TEST_F(EcalModuleTest, WaitSettleEndsEarlyButOnlyAnAbortFails)
{
    Cal->WaitForInput = [this](int ms) {
        Waits.push_back(ms);
        return 1; // events keep coming
    };
    Host.Analyzer = false;
    // A disconnected analyzer ends the wait after one round but still counts as success; only the
    // abort request below returns false.
    EXPECT_TRUE(Cal->WaitSettle(2000));
    EXPECT_EQ(Waits.size(), 1u);
    Host.Analyzer = true;
    Cal->AbortRequested = true;
    EXPECT_FALSE(Cal->WaitSettle(2000));
    EXPECT_EQ(Waits.size(), 2u);
    Cal->AbortRequested = false;
    int calls = 0;
    double now = 0;
    Cal->Seconds = [&] { return now; };
    Cal->WaitForInput = [&](int ms) {
        Waits.push_back(ms);
        // The clock runs in seconds while waits are in milliseconds, so each round uses up 300 ms
        // of the 1000.
        now += 0.3;
        return ++calls < 10 ? 1 : 0;
    };
    Waits.clear();
    EXPECT_TRUE(Cal->WaitSettle(1000));
    // Each round asks only for the time left: 1000, 700, 400, 100. After the fourth, 1200 ms have
    // passed and the loop ends, although events are still arriving.
    EXPECT_EQ(Waits, (std::vector<int>{1000, 700, 400, 100}));
}

TEST_F(EcalModuleTest, StatusTimerHidesOnlyAWarning)
{
    Host.ShowECalState(true, "failed");
    Cal->StatusTimer();
    Host.ShowECalState(false, "working");
    Cal->StatusTimer();
    ASSERT_EQ(Timers.size(), 2u);
    EXPECT_EQ(Timers[0].first, 10000);
    // What counts is the display at the moment the timer fires: the first was started under a
    // warning, but a plain message is showing now, so it stays.
    Timers[0].second();
    EXPECT_EQ(Host.Hides, 0);
    Host.ShowECalState(true, "failed");
    Timers[1].second();
    EXPECT_EQ(Host.Hides, 1);
    EXPECT_FALSE(Host.Visible);
}

TEST_F(EcalModuleTest, InformationText)
{
    TModuleImage image(12);
    image.Header("QM123456");
    image.SetHeader(1, 1e6, 8e9, 201, 23.44);
    image.SetHeader(0, 1e6, 8e9, 201, 23.0);
    auto m = Connect(image);
    Look([&] {
        m->TemperatureBytes[0] = 0x80;
        // The second byte holds whole degrees and the first the fraction in 256ths: 25 + 128 / 256
        // = 25.5.
        m->TemperatureBytes[1] = 25;
        return 0;
    });
    Cal->SetCharacterization(1);
    EXPECT_EQ(Cal->GetInformation(), "QK315.2,QM123456,25.5 deg C,CHAR1,2026-01-02 10:20:30,"
                                     "1000000Hz,8000000000Hz,201,23.4 deg C,VNA1,Lab,Ann,"
                                     "Type-N50 -M-,3.5mm -F-,AdA,AdB");
    Cal->SetCharacterization(0); // the factory set of this model stops at 6.5 GHz
    EXPECT_EQ(Cal->GetInformation(), "QK315.2,QM123456,25.5 deg C,CHAR0,2026-01-02 10:20:30,"
                                     "1000000Hz,6500000000Hz,201,23 deg C,VNA1,Lab,Ann,"
                                     "Type-N50 -M-,3.5mm -F-,AdA,AdB");
    Look([&] { return m->TemperatureFails = true, 0; });
    Cal->SetCharacterization(2); // no header there
    // A failed temperature reading shows as 0, and a missing header leaves its fields empty but
    // keeps the commas, so positions stay fixed. The lone space is the separator between the empty
    // date and time.
    EXPECT_EQ(Cal->GetInformation(), "QK315.2,QM123456,0 deg C,CHAR2, ,,,,,,,,,,,");

    TModuleImage four(4);
    four.Header("QM000004");
    // Connector -1 means none and prints as an empty field. The fields for the third and fourth
    // ports follow the adapters of the first two, so the leading columns match those of a two-port
    // model.
    four.SetHeader(1, 3e5, 1e9, 11, -5.0, {0, -1, 12, 5});
    Layer.Unplug(Module);
    Cal->StartSearch();
    Connect(four);
    Cal->SetCharacterization(1);
    EXPECT_EQ(Cal->GetInformation(), "QK412.2,QM000004,25 deg C,CHAR1,2026-01-02 10:20:30,"
                                     "300000Hz,1000000000Hz,11,-5 deg C,VNA1,Lab,Ann,"
                                     "Type-N50 -M-,,AdA,AdB,APC-7,2.4mm -F-,AdC,AdD");

    Layer.Unplug(Module);
    Cal->StartSearch();
    try {
        Cal->GetInformation();
        ADD_FAILURE();
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Code(), 200);
        EXPECT_EQ(e.Message(), "Execution error");
    }
}

TEST(EcalInformation, FieldCountsAndUnknownModels)
{
    TCharacterizationHeader h;
    EXPECT_EQ(BuildInformationText(12, "X", 0, 0, h).count(','), 15);
    // Four ports add two connectors and two adapters, so 16 fields become 20. Code 23 has no name,
    // hence the leading comma.
    EXPECT_EQ(BuildInformationText(23, "X", 0, 0, h).count(','), 19);
    EXPECT_TRUE(BuildInformationText(23, "X", 0, 0, h).startsWith(",X,0 deg C,"));
    h.Connector[1] = 13;
    EXPECT_THROW(BuildInformationText(12, "X", 0, 0, h), EAbort);
}

} // namespace
