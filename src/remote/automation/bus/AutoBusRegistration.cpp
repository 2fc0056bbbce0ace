/*
 * Works out where a configuration's session bus service file lies, writes it and removes it.
 * Registering and unregistering both take the path from AutomationServiceFile, so they agree only
 * while XDG_DATA_HOME and the home folder stay the same between the two calls. Failures that are
 * caught here come back as false with a text in error, which success leaves untouched.
 */
#include "AutoBusRegistration.h"

#include "AutoBusMapping.h"
#include "Exceptions.h"
#include "FileReplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace
{

QString DataHome()
{
    // A relative XDG_DATA_HOME counts as unset, otherwise the file's place would depend on the
    // working directory.
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return home;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// One word of the Exec line: the bus reads it as a shell would, so a word
// with anything but safe characters goes inside double quotes.
QString ExecWord(const QString &word)
{
    // An empty word is not plain, so it comes out as a pair of quotes instead of vanishing from
    // the line.
    bool plain = !word.isEmpty();
    for (QChar c : word)
        if (!(c.isLetterOrNumber() || QStringLiteral("/._-+=:,").contains(c)))
            plain = false;
    if (plain)
        return word;
    QString quoted = QStringLiteral("\"");
    for (QChar c : word) {
        // These four stay special inside double quotes: /opt/a $b becomes "/opt/a \$b".
        if (c == u'"' || c == u'\\' || c == u'$' || c == u'`')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

} // namespace

QString AutomationServiceFile(int configuration)
{
    return DataHome() + QStringLiteral("/dbus-1/services/") + AutoBus::ServiceName(configuration) +
           QStringLiteral(".service");
}

bool RegisterAutomationService(int configuration, const QString &program, QString &error)
{
    // A line break in the path would end the Exec line and begin another entry.
    if (!QDir::isAbsolutePath(program) || program.contains(u'\n')) {
        error = QStringLiteral("the program path \"%1\" is not absolute").arg(program);
        return false;
    }
    const QString file = AutomationServiceFile(configuration);
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        error = QStringLiteral("cannot create the folder of %1").arg(file);
        return false;
    }
    QString exec = ExecWord(program);
    // Configuration 2 of /opt/app gives "/opt/app -Conf=2 /Automation"; outside 1 to 16 the option
    // is left out.
    if (configuration >= 1 && configuration <= 16)
        exec += QStringLiteral(" -Conf=%1").arg(configuration);
    exec += QStringLiteral(" /Automation");
    const QByteArray text =
        "[D-BUS Service]\nName=" + AutoBus::ServiceName(configuration).toUtf8() +
        "\nExec=" + exec.toUtf8() + "\n";
    // Not QSaveFile: a buffered write that comes up short at commit would
    // still replace the old file.
    try {
        ReplaceFile(file, text);
    } catch (const EFCreateError &e) {
        error = e.Message();
        return false;
    }
    return true;
}

bool UnregisterAutomationService(int configuration, QString &error)
{
    const QString file = AutomationServiceFile(configuration);
    QFile f(file);
    if (!f.exists() || f.remove())
        return true;
    error = QStringLiteral("cannot remove %1: %2").arg(file, f.errorString());
    return false;
}
