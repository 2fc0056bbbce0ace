// The whole program in-process: a temporary home folder whose settings say
// demo mode, every program-wide object made by the real start-up, the main
// window shown off-screen and sweeping the emulated analyzer without its
// pacing, but not ahead of the main thread. Message boxes are collected
// instead of shown. Pages and remote control tests build on it.

#pragma once

#include "DemoPace.h"
#include "DemoUSBIO.h"
#include "DialogSeams.h"
#include "EventPump.h"
#include "LanguageDM.h"
#include "Main.h"
#include "ProcessLocks.h"
#include "Program.h"
#include "ProgramGlobals.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "SettleAtOnce.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

// A mouse press on a control, where the controls act on the press.
inline void Press(QWidget *control)
{
    QTest::mousePress(control, Qt::LeftButton, {}, QPoint(2, 2));
}

// A key press sent straight to a widget.
inline void PressKey(QWidget *widget, int qtKey)
{
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// The one-space-led translation the value panels show for a word.
inline QString Spaced(const char *english)
{
    return QLatin1Char(' ') + Translate(QString::fromUtf8(english));
}

class TProgramTest : public ::testing::Test
{
protected:
    // Lines of "System/Setup.dat" besides the demo switch, and files to lay
    // into the home folder before the start (relative name, content).
    virtual QString ExtraSettings() const { return {}; }
    virtual std::vector<std::pair<QString, QByteArray>> HomeFiles() const { return {}; }
    // A first start has no stored language and goes by the locale; the other
    // tests keep the Russian that a stored choice gives, whatever the locale
    // of the machine that runs them.
    virtual bool FirstStart() const { return false; }

    void SetUp() override
    {
        ASSERT_TRUE(Data.isValid());
        qputenv("XDG_DATA_HOME", Data.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", Data.path().toUtf8());
        Home = Data.path() + QStringLiteral("/VORM/");
        QDir().mkpath(Home + QStringLiteral("System"));
        QFile setup(Home + QStringLiteral("System/Setup.dat"));
        ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
        setup.write(("[Common]\r\nDemoMode=1\r\nModelIndex=4\r\n" + ExtraSettings()).toUtf8());
        setup.close();
        if (!FirstStart()) {
            QDir().mkpath(Home + QStringLiteral("Lang"));
            QFile choice(Home + QStringLiteral("Lang/Lang.ini"));
            ASSERT_TRUE(choice.open(QIODevice::WriteOnly));
            choice.write("[Language]\r\nActive=-1\r\n");
        }
        for (const auto &[name, bytes] : HomeFiles()) {
            QDir().mkpath(QFileInfo(Home + name).path());
            QFile f(Home + name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        SavedSleep = DemoSleep;
        SavedRequestSleep = DeviceRequestSleep;
        // The emulation paces nothing but the main thread's turn, and a test
        // may hold its sweep (at the latest at the end of the channel it
        // sweeps) until it lets go, so that what it does is taken before the
        // sweep ends, however slow the machine.
        DemoSleep = [this](int) {
            while (HoldSweep.load() && !ProgramClosing)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            WaitForTheMainThreadsTurn();
        };
        DeviceRequestSleep = [](int) {};
        DemoResetForTests();
        SetMessageBoxHandler([this](const TMessageBoxRequest &request) {
            Boxes.push_back(request);
            return request.DefaultAnswer;
        });
        InvisibleMode = false;
        RestartMessageOff = false;
        ProgramClosing = false;
        Start();
    }

    // Makes the program-wide objects and the main window; the home folder
    // stays as it is (a second start finds what the first one saved).
    void Start()
    {
        Program = std::make_unique<TProgram>();
        Form = Program->MainForm();
        ASSERT_NE(Form, nullptr);
        Form->ShutdownSleep = [](int) {};
        Form->Beep = [] {};
        ASSERT_TRUE(PumpUntil([this] { return Form->IsCreated(); }, 5000));
        Scanner = ScannerModule->Scanner;
    }

    // The program ends (shutdown and all) and starts again.
    void StartAgain()
    {
        Program.reset();
        ProgramClosing = false;
        Start();
    }

    void TearDown() override
    {
        HoldSweep = false;
        Program.reset();
        SetMessageBoxHandler({});
        DemoSleep = SavedSleep;
        DeviceRequestSleep = SavedRequestSleep;
        ProgramClosing = false;
    }

    // Waits until the analyzer is connected and the main window has seen
    // passes more completed sweeps (a pass sweeps every shown channel).
    bool WaitForSweeps(int passes = 1, int ms = 20000)
    {
        if (!PumpUntil([this] { return Form->IsReady(); }, ms))
            return false;
        const std::uint64_t start = Form->CompletedSweeps;
        return PumpUntil([&] { return Form->CompletedSweeps >= start + passes; }, ms);
    }

    QTemporaryDir Data;
    QString Home;
    std::unique_ptr<TProgram> Program;
    TMainFrm *Form = nullptr;
    TScanner *Scanner = nullptr;
    std::vector<TMessageBoxRequest> Boxes;
    // Holds the emulated sweep while set.
    std::atomic<bool> HoldSweep{false};
    std::function<void(int)> SavedSleep;
    std::function<void(int)> SavedRequestSleep;
    TSettleAtOnce Settle;
};
