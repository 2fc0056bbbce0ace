// Settings, state, language and kit files come from users and other
// programs: loading them must never crash, every typed read must cope with
// whatever text is there, and a saved store must load back to itself.

#include "FastIni.h"
#include "LanguageDM.h"

#include <QBuffer>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TFastIni ini{QString()};
    ini.Load(bytes);

    QStringList sections, lines;
    ini.ReadSections(sections);
    for (const QString &section : sections) {
        ini.ReadSection(section, lines);
        for (const QString &key : lines) {
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadFloat(section, key, 0);
            (void)ini.ReadDateTime(section, key, QDateTime());
            QByteArray buffer;
            QBuffer stream(&buffer);
            stream.open(QIODevice::ReadWrite);
            if (ini.ReadBinaryStream(section, key, stream) > ini.ReadString(section, key, {}).size())
                std::abort(); // never more bytes than the hexadecimal text holds
        }
        ini.ReadSectionValues(section, lines);
        QString key, translation;
        for (const QString &line : lines)
            TLangModule::SplitEntry(line, key, translation);
    }

    const QByteArray first = ini.Render();
    TFastIni again{QString()};
    again.Load(first);
    if (again.Render() != first)
        std::abort();
    return 0;
}
