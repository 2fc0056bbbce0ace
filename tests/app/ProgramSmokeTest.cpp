// The built program on its own: demo mode in a temporary home, an automatic
// state of layout 4 that saves calibration and data, every shown channel
// swept, SIGTERM, exit status 0, the state written back with the layout and
// each channel's data, and a second start that recalls it. Also pictures of
// the main window in layouts 0 and 4, left in the build folder to look at.

#include "ProgramFixture.h"

#include "FastIni.h"
#include "ProgramProcess.h"

TEST(VormProgram, SweepsInDemoEndsOnSigtermAndRecallsItsState)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayDemoHome(data.path());
    const QString home = data.path() + QStringLiteral("/VORM/");
    QDir().mkpath(home + QStringLiteral("State"));
    const QString autosave = home + QStringLiteral("State/Autosave.cfg");
    QFile state(autosave);
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("[Network analyzer]\r\nChannelLayout=4\r\nChannelCount=4\r\nSaveType=3\r\n");
    state.close();

    // The first run sweeps; the second recalls the data the first saved and
    // holds it on the screen, so it only connects.
    for (int run = 0; run < 2; ++run) {
        const QString milestone =
            run == 0 ? QStringLiteral("sweep done") : QStringLiteral("connected");
        TProgramProcess program(data.path());
        ASSERT_TRUE(program.Started);
        EXPECT_TRUE(program.WaitFor(milestone, 2 - run)) << program.Log.toStdString();
        EXPECT_EQ(program.End(), 0) << program.Log.toStdString();
        const QString &log = program.Log;
        if (run == 1) {
            EXPECT_EQ(log.count(QStringLiteral("sweep done")), 0) << log.toStdString();
        }
        EXPECT_TRUE(log.contains(QStringLiteral("shutdown done"))) << log.toStdString();
        TFastIni ini(autosave);
        const QString s = QStringLiteral("Network analyzer");
        EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("ChannelLayout"), 0), 4) << "run " << run;
        EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("SaveType"), 1), 3) << "run " << run;
        for (int i = 0; i < 4; ++i) {
            const QString section = QStringLiteral("RangeView%1").arg(i);
            EXPECT_EQ(ini.ReadInteger(section, QStringLiteral("RangeDataVersion"), 0), 2)
                << "run " << run << " window " << i;
            EXPECT_GT(ini.ReadString(section, QStringLiteral("RangeData"), {}).size(), 100)
                << "run " << run << " window " << i;
        }
    }
}

using MainWindowPictures = TProgramTest;

TEST_F(MainWindowPictures, LayoutsZeroAndFour)
{
    Form->resize(1280, 720);
    for (int layout : {0, 4}) {
        Form->SetChannelLayout(layout);
        ASSERT_TRUE(WaitForSweeps(2));
        Form->ClockTimer();
        for (int i = 0; i < Form->GetChannelCount(); ++i)
            Form->GetView(i)->InvalidatePlot();
        QCoreApplication::processEvents();
        const QImage image = Form->grab().toImage();
        EXPECT_EQ(image.size(), Form->size());
        const QString file =
            QStringLiteral(VORM_PICTURE_DIR "/MainWindow-layout%1.png").arg(layout);
        EXPECT_TRUE(image.save(file)) << file.toStdString();
    }
}

TEST(VormProgram, StartUpFailureEndsWithOne)
{
    // A file where the home folder's parent should be: the home folder
    // cannot be made, so start-up fails before any window exists.
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString blocked = data.path() + QStringLiteral("/file");
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), blocked);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), data.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + data.path() + QStringLiteral("/no-bus"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VORM_EXE), {});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString log = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << log.toStdString();
    EXPECT_EQ(p.exitCode(), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Error"))) << log.toStdString();
}
