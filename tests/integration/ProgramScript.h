// Runs a python3-dbus script against the built program: a session bus of
// its own (dbus-run-session), a temporary home in demo mode, the program's
// path and the home as the script's arguments. The script prints "done" when
// every check passed. What the run printed (the bus daemon's and so the
// started program's standard error too) goes to log when given.

#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

inline void RunProgramScript(const char *script, QString *log = nullptr)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("gdbus")).isEmpty())
        GTEST_SKIP() << "dbus-run-session or gdbus missing";
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString home = data.path() + QStringLiteral("/VORM/");
    QDir().mkpath(home + QStringLiteral("System"));
    QFile setup(home + QStringLiteral("System/Setup.dat"));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    setup.write("[Common]\r\nDemoMode=1\r\n");
    setup.close();

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), data.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("dbus-run-session"),
              {QStringLiteral("--"), QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"),
               QString::fromLatin1(script), QStringLiteral(VORM_EXE), data.path()});
    ASSERT_TRUE(run.waitForStarted(10000));
    const bool ended = run.waitForFinished(400000);
    if (!ended) {
        run.kill();
        run.waitForFinished();
    }
    const QString output = QString::fromUtf8(run.readAll());
    if (log)
        *log = output;
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\ndone"))) << output.toStdString();
}
