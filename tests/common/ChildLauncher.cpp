/*
 * Turns a TChildSetup into the switches of the launcher program and starts the launcher in place
 * of the wanted program, whose name and arguments follow the switches.
 */
#include "ChildLauncher.h"

#include <QFile>
#include <unistd.h>

void StartChild(QProcess &process, const QString &program, const QStringList &arguments,
                const TChildSetup &setup)
{
    QStringList launch = {QStringLiteral("--parent"), QString::number(::getpid())};
    if (setup.AsOrdinaryUser && ::geteuid() == 0)
        launch << QStringLiteral("--user") << QString::number(OrdinaryUser);
    // A pair {1, 4096} is passed as "--limit 1:4096"; the launcher splits it at the colon.
    for (const auto &[resource, value] : setup.Limits)
        launch << QStringLiteral("--limit") << QStringLiteral("%1:%2").arg(resource).arg(value);
    for (const int s : setup.Ignored)
        launch << QStringLiteral("--ignore") << QString::number(s);
    for (const int s : setup.Blocked)
        launch << QStringLiteral("--block") << QString::number(s);
    for (const int capability : setup.DroppedCapabilities)
        launch << QStringLiteral("--drop-capability") << QString::number(capability);
    for (const int fd : setup.Closed)
        launch << QStringLiteral("--close") << QString::number(fd);
    // The launcher reads switches only up to "--", so a program argument such as "--user" stays
    // the program's own.
    launch << QStringLiteral("--") << program << arguments;
    process.start(QStringLiteral(VORM_TEST_LAUNCHER), launch);
}
