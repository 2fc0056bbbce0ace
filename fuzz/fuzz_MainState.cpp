// A state file comes from the user's disk (or a remote client's name for
// one): whatever it holds, recalling it must leave the main window with a
// layout that exists, as many shown windows as that layout has, an active
// window among them, options inside their ranges and a finite system
// impedance, and no recall still marked as running. A state refused as not
// whole changes nothing.

#include "CalKitsDM.h"
#include "DemoUSBIO.h"
#include "Main.h"
#include "Program.h"
#include "ProgramGlobals.h"
#include "RangeViewFrame.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

namespace
{

struct TFuzzProgram {
    TFuzzProgram()
    {
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", Home.path().toUtf8());
        DemoSleep = [](int) {};
        Program = new TProgram;
        // The channel windows exist after the first tick of the event loop.
        while (!MainFrm->IsCreated())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        File = Home.path() + QStringLiteral("/state.cfg");
    }

    bool Offscreen = qputenv("QT_QPA_PLATFORM", "offscreen");
    int Argc = 1;
    char Name[8] = "fuzz";
    char *Argv[2] = {Name, nullptr};
    QApplication App{Argc, Argv};
    QTemporaryDir Home;
    TProgram *Program = nullptr;
    // The program's state as a store writes it.
    QByteArray Snapshot() const
    {
        const QString snapshot = Home.path() + QStringLiteral("/snapshot.cfg");
        MainFrm->SaveState(snapshot);
        QFile f(snapshot);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString File;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static TFuzzProgram program;
    QFile f(program.File);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(reinterpret_cast<const char *>(data), qsizetype(size));
    f.close();
    TMainFrm &form = *MainFrm;
    const QByteArray before = program.Snapshot();
    try {
        form.RecallState(program.File);
    } catch (const EStateNotWhole &) {
        // Refused whole: nothing of the program changed.
        if (program.Snapshot() != before)
            std::abort();
    } catch (const std::exception &) {
        // Reported to the caller; the checks below hold all the same.
    }
    const int layout = form.GetChannelLayout();
    const int count = form.GetChannelCount();
    const int active = form.GetActiveViewIndex();
    if (layout < 0 || layout > 5 || count != TMainFrm::LayoutWindows(layout) || active < 0 ||
        active >= count || form.SaveType < 0 || form.SaveType > 3 || form.TouchType < 0 ||
        form.TouchType > 1 || form.TouchUnit < 0 || form.TouchUnit > 3 || form.TouchFormat < 0 ||
        form.TouchFormat > 2 || form.PrintColor < 0 || form.PrintColor > 2 ||
        !std::isfinite(CalKitsModule->SystemZ0) || form.IsRecallingState())
        std::abort();
    return 0;
}
