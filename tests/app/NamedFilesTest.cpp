// The built program and the names remote clients give its files: each name
// means exactly one file, whatever its kind, and the answer says what was
// done to it. A name that is not UTF-8, or whose last part names a folder,
// is refused and touches nothing; a name ending in a dot is the file of
// that very name; a store never replaces a file the user made read-only,
// another user's file, a folder or a FIFO. Over SCPI the program runs as
// the ordinary user, as its users run it, where a file's mode counts; over
// the bus a python3-dbus client sends the same names.

#include "FreePort.h"
#include "LoopbackClient.h"
#include "PrivateBus.h"
#include "ProgramProcess.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTemporaryDir>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Every entry below a folder by its raw bytes (names that are not UTF-8
// too): a regular file by its bytes, anything else by its kind.
void SnapshotInto(const std::string &folder, const std::string &prefix,
                  std::map<std::string, std::string> &into)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + '/' + name;
        struct stat st = {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            into[prefix + name + '/'] = "(folder)";
            SnapshotInto(path, prefix + name + '/', into);
        } else if (S_ISREG(st.st_mode)) {
            std::string bytes;
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            char buffer[65536];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                bytes.append(buffer, static_cast<std::size_t>(n));
            if (fd >= 0)
                ::close(fd);
            into[prefix + name] = bytes + "|mode " + std::to_string(st.st_mode & 07777) +
                                  "|owner " + std::to_string(st.st_uid);
        } else {
            into[prefix + name] = "(not a regular file)";
        }
    }
    ::closedir(dir);
}

// The home folder's files, but the settings the program may write at any
// time.
std::map<std::string, std::string> HomeFiles(const QString &home)
{
    std::map<std::string, std::string> files;
    SnapshotInto(QFile::encodeName(home).toStdString(), {}, files);
    for (auto it = files.begin(); it != files.end();)
        it = it->first.rfind("System/", 0) == 0 ? files.erase(it) : std::next(it);
    return files;
}

// The names whose entries differ between two snapshots.
std::set<std::string> Changed(const std::map<std::string, std::string> &before,
                              const std::map<std::string, std::string> &after)
{
    std::set<std::string> changed;
    for (const auto &[name, bytes] : before) {
        const auto it = after.find(name);
        if (it == after.end() || it->second != bytes)
            changed.insert(name);
    }
    for (const auto &[name, bytes] : after)
        if (!before.count(name))
            changed.insert(name);
    return changed;
}

std::string Shown(const std::set<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += " [" + name + "]";
    return text;
}

void LayFile(const QString &path, const QByteArray &bytes, int mode = 0644)
{
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray local = QFile::encodeName(path);
    const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << local.constData();
    ASSERT_EQ(::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())), bytes.size());
    ::close(fd);
    ASSERT_EQ(::chmod(local.constData(), static_cast<mode_t>(mode)), 0);
}

// The files every run starts with: the user's notes "State/m" beside the
// state "State/m.cfg", files named "t." and "i.", a state kept under a
// Latin-1 name, a reference state made read-only, a FIFO and a folder where
// a state would go.
void LayNamedFiles(const QString &home)
{
    LayFile(home + QStringLiteral("State/m"), "the user's notes\n");
    LayFile(home + QStringLiteral("State/m.cfg"), "[MainForm]\r\n");
    LayFile(home + QStringLiteral("Touchstone/t."), "the user's t.\n");
    LayFile(home + QStringLiteral("Image/i."), "the user's i.\n");
    LayFile(home + QStringLiteral("State/ref.cfg"), "[MainForm]\r\n", 0444);
    const QByteArray latin = QFile::encodeName(home + QStringLiteral("State/keep")) + "\xe4.cfg";
    const int fd = ::open(latin.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "[MainForm]\r\n", 12), 12);
    ::close(fd);
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(home + QStringLiteral("State/fifo.cfg")).constData(), 0644), 0);
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("State/dir.cfg")));
    for (const char *folder : {"CSV", "CalKit", "Limit", "Segment"})
        ASSERT_TRUE(QDir().mkpath(home + QLatin1String(folder)));
}

// A file of another user's in the user's State folder, where root runs the
// test.
const QString RootsState = QStringLiteral("State/roots.cfg");

// The demo home under data with the named files, and where root runs the
// test, "State/roots.cfg" of the user owner.
void LayNamedHome(const QString &data, uid_t owner)
{
    LayDemoHome(data);
    const QString home = data + QStringLiteral("/VORM/");
    LayNamedFiles(home);
    if (::geteuid() != 0)
        return;
    LayFile(home + RootsState, "[MainForm]\r\n", 0644);
    ASSERT_EQ(::chown(QFile::encodeName(home + RootsState).constData(), owner, owner), 0);
}

const std::string NoError = "0,\"No error\"";

std::string NotAFileName(const std::string &name)
{
    return "-256,\"File name not found;" + name + ": not a file name\"";
}

std::string StoreFailed(const std::string &file, const std::string &reason)
{
    return "-200,\"Execution error;" + file + ": " + reason + "\"";
}

} // namespace

TEST(NamedFiles, EachNameMeansOneFileOverScpi)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayNamedHome(data.path(), 0);
    const QString home = data.path() + QStringLiteral("/VORM/");
    GiveToOrdinaryUser(data.path(), {home + RootsState});
    const bool root = ::geteuid() == 0;

    const std::string replacement = "\xEF\xBF\xBD";
    // A command, the answer of "SYST:ERR?" after it, and the files it
    // changes, all others staying as they were.
    struct TCase {
        std::string Command, Error;
        std::set<std::string> Files;
    };
    std::vector<TCase> table = {
        // Names that are not UTF-8: refused, each stays its own.
        {"MMEM:STOR:STAT \"Mess\xe4\"", NotAFileName("Mess" + replacement), {}},
        {"MMEM:STOR:STAT \"Mess\xf6\"", NotAFileName("Mess" + replacement), {}},
        {"MMEM:LOAD:STAT \"Mess\xe4\"", NotAFileName("Mess" + replacement), {}},
        {"MMEM:DEL \"State/keep\xfc.cfg\"", NotAFileName("State/keep" + replacement + ".cfg"), {}},
        {"MMEM:STOR:FDAT \"Mess\xe4\"", NotAFileName("Mess" + replacement), {}},
        {"MMEM:STOR:SNP \"Mess\xe4\"", NotAFileName("Mess" + replacement), {}},
        // Names whose last part names a folder: no file of any kind.
        {"MMEM:STOR:STAT \"x/\"", NotAFileName("x/"), {}},
        {"MMEM:STOR:STAT \"State/m/\"", NotAFileName("State/m/"), {}},
        {"MMEM:STOR:STAT \"State/m/.\"", NotAFileName("State/m/."), {}},
        {"MMEM:LOAD:STAT \"State/m/\"", NotAFileName("State/m/"), {}},
        {"MMEM:DEL \"State/m/\"", NotAFileName("State/m/"), {}},
        {"MMEM:STOR:CKIT1 \"kd/\"", NotAFileName("kd/"), {}},
        {"MMEM:STOR:LIM \"kd/\"", NotAFileName("kd/"), {}},
        {"MMEM:STOR:RLIM \"kd/\"", NotAFileName("kd/"), {}},
        {"MMEM:STOR:SEGM \"kd/\"", NotAFileName("kd/"), {}},
        {"MMEM:STOR:SNP \"kd/\"", NotAFileName("kd/"), {}},
        {"MMEM:STOR:IMAG \"kd/\"", NotAFileName("kd/"), {}},
        {"MMEM:STOR:FDAT \"kd/\"", NotAFileName("kd/"), {}},
        // A name ending in a dot is the file of that very name, there or
        // not.
        {"MMEM:STOR:SNP \"t2.\"", NoError, {"Touchstone/t2."}},
        {"MMEM:STOR:SNP \"t.\"", NoError, {"Touchstone/t."}},
        {"MMEM:STOR:IMAG \"i.\"", NoError, {"Image/i."}},
        {"MMEM:STOR:IMAG \"i2.\"", NoError, {"Image/i2."}},
        {"MMEM:STOR:FDAT \"c.\"", NoError, {"CSV/c."}},
        {"MMEM:STOR:LIM \"l.\"", NoError, {"Limit/l."}},
        {"MMEM:STOR:SEGM \"s.\"", NoError, {"Segment/s."}},
        {"MMEM:STOR:CKIT1 \"k.\"", NoError, {"CalKit/k."}},
        // What a store may not replace.
        {"MMEM:STOR:STAT \"ref\"", StoreFailed("State/ref.cfg", "Permission denied"), {}},
        {"MMEM:COPY \"State/m.cfg\",\"State/ref.cfg\"",
         StoreFailed("State/ref.cfg", "Permission denied"),
         {}},
        {"MMEM:STOR:STAT \"fifo\"", StoreFailed("State/fifo.cfg", "Not a regular file"), {}},
        {"MMEM:STOR:STAT \"dir\"", StoreFailed("State/dir.cfg", "Is a directory"), {}},
        // The same path, with a name that may be written.
        {"MMEM:STOR:STAT \"mine\"", NoError, {"State/mine.cfg"}},
        {"MMEM:STOR:STAT \"Mess\xc3\xa4\"", NoError, {"State/Mess\xc3\xa4.cfg"}},
    };
    if (root)
        table.push_back({"MMEM:STOR:STAT \"roots\"",
                         StoreFailed(RootsState.toStdString(), "Permission denied"),
                         {}});

    const std::uint16_t port = FreePort();
    TProgramProcess program(data.path(), {QStringLiteral("-EnableSocket:%1").arg(port)},
                            OrdinaryUserSetup());
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
    TLoopbackClient client(port);
    client.WaitMs = 60000;
    ASSERT_TRUE(client.Connected);
    client.Send("*CLS\n");
    ASSERT_EQ(client.Query("SYST:ERR?\n"), NoError + "\n");
    for (const TCase &c : table) {
        SCOPED_TRACE(c.Command);
        const auto before = HomeFiles(home);
        client.Send(c.Command + "\n");
        EXPECT_EQ(client.Query("SYST:ERR?\n"), c.Error + "\n");
        EXPECT_EQ(Shown(Changed(before, HomeFiles(home))), Shown(c.Files));
    }
    // A state refused under a Latin-1 name was never one file with
    // another: the recall of the UTF-8 name finds the start stored with it.
    client.Send("SENS1:FREQ:STAR 1.1e9;:MMEM:STOR:STAT \"Mess\xc3\xa4\"\n");
    client.Send("SENS1:FREQ:STAR 1.2e9;:MMEM:STOR:STAT \"Mess\xf6\"\n");
    EXPECT_EQ(client.Query("SYST:ERR?\n"), NotAFileName("Mess" + replacement) + "\n");
    client.Send("MMEM:LOAD:STAT \"Mess\xc3\xa4\"\n");
    const std::string start = client.Query("SENS1:FREQ:STAR?\n");
    EXPECT_DOUBLE_EQ(std::atof(start.c_str()), 1.1e9) << start;
    EXPECT_EQ(client.Query("SYST:ERR?\n"), NoError + "\n");
    client.Close();
    EXPECT_EQ(program.End(SIGTERM, 60), 0) << program.Log.toStdString();
}

namespace
{

// The same names over the bus: the client compares the home folder's files
// before and after each call.
const char *NamedFilesBusScript = R"(
import os
HOME = os.fsencode(sys.argv[2])
ROOT = '/org/vorm/VORM/SCPI/'

def at(path, iface):
    return dbus.Interface(bus.get_object(NAME, ROOT + path), 'org.vorm.VORM.' + iface)

def files():
    found = {}
    for folder, dirs, names in os.walk(HOME):
        for name in dirs + names:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, HOME)
            if rel.startswith(b'System'):
                continue
            st = os.lstat(path)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, 'rb') as f:
                    found[rel] = (f.read(), st.st_mode, st.st_uid)
            else:
                found[rel] = st.st_mode
    return found

store = at('MMEMory/STORe', 'ISCPI_MMEMory_STORe')
load = at('MMEMory/LOAD', 'ISCPI_MMEMory_LOAD')
mmem = at('MMEMory', 'ISCPI_MMEMory')
snp = at('MMEMory/STORe/SNP', 'ISCPI_MMEMory_STORe_SNP')

def notname(name):
    return 'File name not found;%s: not a file name' % name

def failed(file, reason):
    return 'Execution error;%s: %s' % (file, reason)

cases = [
    (store.put_STATe, 'x/', notname('x/'), []),
    (store.put_STATe, 'State/m/', notname('State/m/'), []),
    (store.put_STATe, 'State/m/.', notname('State/m/.'), []),
    (load.put_STATe, 'State/m/', notname('State/m/'), []),
    (mmem.DELete, 'State/m/', notname('State/m/'), []),
    (lambda n: store.put_CKIT(1, n), 'kd/', notname('kd/'), []),
    (store.put_LIMit, 'kd/', notname('kd/'), []),
    (store.put_RLIMit, 'kd/', notname('kd/'), []),
    (store.put_SEGMent, 'kd/', notname('kd/'), []),
    (snp.put_DATA, 'kd/', notname('kd/'), []),
    (store.put_IMAGe, 'kd/', notname('kd/'), []),
    (store.put_FDATa, 'kd/', notname('kd/'), []),
    (snp.put_DATA, 't2.', None, ['Touchstone/t2.']),
    (snp.put_DATA, 't.', None, ['Touchstone/t.']),
    (store.put_IMAGe, 'i.', None, ['Image/i.']),
    (store.put_IMAGe, 'i2.', None, ['Image/i2.']),
    (store.put_STATe, 'ref', failed('State/ref.cfg', 'Permission denied'), []),
    (store.put_STATe, 'fifo', failed('State/fifo.cfg', 'Not a regular file'), []),
    (store.put_STATe, 'dir', failed('State/dir.cfg', 'Is a directory'), []),
    (store.put_STATe, 'mine', None, ['State/mine.cfg']),
]
if len(sys.argv) > 3:
    cases.append((store.put_STATe, 'roots', failed('State/roots.cfg', 'Permission denied'), []))
for put, name, error, changed in cases:
    before = files()
    what = '%s %r' % (getattr(put, '__name__', 'put'), name)
    try:
        put(name)
        check(error is None, '%s answered success' % what)
    except dbus.DBusException as e:
        check(error is not None and error in str(e), '%s: %s' % (what, e))
    after = files()
    diff = sorted(os.fsdecode(k) for k in set(before) | set(after) if before.get(k) != after.get(k))
    check(diff == changed, '%s changed %s' % (what, diff))
print('done')
)";

} // namespace

TEST(NamedFiles, EachNameMeansOneFileOverTheBus)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    LayNamedHome(data.path(), OrdinaryUser);
    const QString home = data.path() + QStringLiteral("/VORM/");
    const bool root = ::geteuid() == 0;
    TPrivateBus bus;
    ASSERT_TRUE(bus.Ok()) << "no dbus-daemon";
    TProgramProcess program(data.path(), {}, {}, bus.Address);
    ASSERT_TRUE(program.Started);
    ASSERT_TRUE(program.WaitFor(QStringLiteral("connected"))) << program.Log.toStdString();
    QDBusConnection watch = bus.Connect(QStringLiteral("namedwatch"));
    auto owned = [&] { return watch.interface()->isServiceRegistered(Service).value(); };
    for (int i = 0; i < 600 && !owned(); ++i)
        program.Logged(QStringLiteral("automation is off"), 100);
    ASSERT_TRUE(owned()) << program.Log.toStdString();

    QProcess client;
    client.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = {QStringLiteral("-c"),
                             QString::fromLatin1(BusClientPrelude) +
                                 QString::fromLatin1(NamedFilesBusScript),
                             bus.Address, home};
    if (root)
        arguments << QStringLiteral("roots");
    client.start(QStringLiteral("/usr/bin/python3"), arguments);
    ASSERT_TRUE(client.waitForStarted(10000));
    EXPECT_TRUE(client.waitForFinished(180000));
    const std::string log = client.readAll().toStdString();
    EXPECT_EQ(client.exitCode(), 0) << log;
    EXPECT_NE(log.find("\ndone"), std::string::npos) << log;
    EXPECT_EQ(program.End(SIGTERM, 60), 0) << program.Log.toStdString();
}
