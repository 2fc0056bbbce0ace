/*
 * Keeps a table of named functions, filled by registrar objects, and runs one of them in a second
 * process. RunChild starts the running executable again with the mode's name in its environment;
 * there RunChildModeFromEnvironment looks the name up and returns the function's result.
 */
#include "ChildProcess.h"
#include "ChildLauncher.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <map>
#include <string>

namespace
{
std::map<std::string, TChildMain> &Modes()
{
    // Made on first use, so a registrar built before main in another source file finds it ready.
    static std::map<std::string, TChildMain> modes;
    return modes;
}
} // namespace

TChildModeRegistrar::TChildModeRegistrar(const char *name, TChildMain main)
{
    Modes()[name] = main;
}

int RunChildModeFromEnvironment()
{
    const QByteArray mode = qgetenv("VORM_TEST_CHILD");
    if (mode.isEmpty())
        return -1;
    auto it = Modes().find(mode.toStdString());
    // A name nobody registered gives 99, apart from the -1 of no mode.
    return it == Modes().end() ? 99 : it->second();
}

int RunChild(const char *mode, const QStringList &arguments, int timeoutMs)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORM_TEST_CHILD"), QString::fromLatin1(mode));
    // A child that runs tests of its own runs all of them, whichever part of
    // the suite its parent is.
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    StartChild(child, QCoreApplication::applicationFilePath(), arguments);
    // After a time-out the child still runs; QProcess's destructor kills it.
    if (!child.waitForFinished(timeoutMs) || child.exitStatus() != QProcess::NormalExit)
        return -1;
    return child.exitCode();
}
