#include "RegularFile.h"
#include "Exceptions.h"
#include "FastIni.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

// Only regular files are read; everything else is refused at once (a FIFO
// without a writer must not hold the open), in the system's words.
TEST(RegularFileRead, RefusesAllButRegularFilesWithoutWaiting)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
    }
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    ASSERT_TRUE(QFile::link(fifo, dir.filePath(QStringLiteral("to-fifo"))));

    struct TCase {
        QString Path;
        qint64 Max;
        int Code;
        QByteArray Bytes;
        const char *Reason;
    };
    const TCase cases[] = {
        {file, -1, 0, "0123456789", ""},
        {file, 4, 0, "01234", ""}, // one more than asked: the caller sees it is longer
        {dir.filePath(QStringLiteral("missing")), -1, ENOENT, "", "No such file or directory"},
        {dir.filePath(QStringLiteral("folder")), -1, EISDIR, "", "Is a directory"},
        {fifo, -1, NotRegularFileError, "", "Not a regular file"},
        {dir.filePath(QStringLiteral("to-fifo")), -1, NotRegularFileError, "",
         "Not a regular file"},
        {QStringLiteral("/dev/null"), -1, NotRegularFileError, "", "Not a regular file"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        QByteArray bytes = "stale";
        const int code = ReadRegularFile(c.Path, bytes, c.Max);
        EXPECT_EQ(code, c.Code);
        EXPECT_EQ(bytes, c.Bytes);
        if (code) {
            EXPECT_EQ(RegularFileErrorText(code), QLatin1String(c.Reason));
        }
        QFile opened;
        EXPECT_EQ(OpenRegularFile(c.Path, opened), c.Code);
        EXPECT_EQ(opened.isOpen(), c.Code == 0);
    }

    // A settings file in a FIFO's place is refused by name and reason; a
    // missing one reads as empty.
    try {
        TFastIni ini(fifo);
        ADD_FAILURE() << "a FIFO was read";
    } catch (const EFOpenError &e) {
        EXPECT_TRUE(e.Message().contains(fifo) &&
                    e.Message().contains(QStringLiteral("Not a regular file")))
            << e.Message().toStdString();
    }
    EXPECT_NO_THROW(TFastIni(dir.filePath(QStringLiteral("missing.ini"))));
}
