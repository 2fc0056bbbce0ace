#include "ResourceFile.h"

#include "EmbeddedResource.h"

TResourceFile::TResourceFile(const char *name)
{
    if (const TEmbeddedResource *r = FindEmbeddedResource(name)) {
        FData = r->Data;
        FSize = static_cast<qsizetype>(r->Size);
    }
}

TResourceFile::TResourceFile(const unsigned char *data, qsizetype size)
    : FData(data), FSize(data ? size : 0)
{
}

void TResourceFile::Rewind()
{
    FPosA = 0;
    FPosW = 0;
}

int TResourceFile::ReadLineW(QString &line)
{
    const qsizetype units = FSize / 2;
    auto unit = [this](qsizetype i) { return char16_t(FData[2 * i] << 8 | FData[2 * i + 1]); };
    if (FPosW >= units)
        return 0;
    if (unit(FPosW) == 0xFEFF)
        ++FPosW;
    const qsizetype start = FPosW;
    while (FPosW < units && unit(FPosW) != '\r' && unit(FPosW) != '\n')
        ++FPosW;
    const qsizetype count = FPosW - start;
    while (FPosW < units && (unit(FPosW) == '\r' || unit(FPosW) == '\n'))
        ++FPosW;
    QString text(count, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        text[i] = QChar(unit(start + i));
    line = text;
    return static_cast<int>(count);
}

int TResourceFile::ReadLineA(QByteArray &line)
{
    if (FPosA >= FSize)
        return 0;
    const qsizetype start = FPosA;
    while (FPosA < FSize && FData[FPosA] != '\r' && FData[FPosA] != '\n')
        ++FPosA;
    const qsizetype count = FPosA - start;
    while (FPosA < FSize && (FData[FPosA] == '\r' || FData[FPosA] == '\n'))
        ++FPosA;
    line = QByteArray(reinterpret_cast<const char *>(FData + start), count);
    return static_cast<int>(count);
}
