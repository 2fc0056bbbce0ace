// The outside oracle of the tests: Debian's python3 with numpy (and
// scikit-rf where a test needs it).

#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

inline const QString OraclePython = QStringLiteral("/usr/bin/python3");

// True when python3 imports the given modules ("numpy, skrf").
inline bool PythonImports(const QString &modules)
{
    if (!QFile::exists(OraclePython))
        return false;
    QProcess p;
    p.start(OraclePython, {QStringLiteral("-c"), QStringLiteral("import ") + modules});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
