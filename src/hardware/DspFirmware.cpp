/*
 * Turns a firmware image, text with one hex byte per line, into bytes and sends them to the device
 * in order. The whole image is parsed and its size checked before the first request, so a
 * malformed one sends nothing. ChooseFirmwareName supplies the name by which DownloadDspFirmware
 * opens the image.
 */
#include "DspFirmware.h"

#include "AbstractUsbIO.h"
#include "DeviceDM.h"
#include "ResourceFile.h"

#include <vector>

namespace {

// "0x" and one or two hex digits, as the images write each byte.
bool ParseByteLine(const QByteArray &line, unsigned char &byte)
{
    if (line.size() < 3 || line.size() > 4 || line[0] != '0' || (line[1] != 'x' && line[1] != 'X'))
        return false;
    bool ok = false;
    const int value = line.mid(2).toInt(&ok, 16);
    // toInt accepts a sign, so "0x-1" would parse as -1; the test for negative values refuses it.
    if (!ok || value < 0)
        return false;
    byte = static_cast<unsigned char>(value & 0xFF);
    return true;
}

} // namespace

bool DownloadDspFirmwareImage(TAbstractUSBIO &io, std::int32_t handle, TResourceFile &image)
{
    std::vector<unsigned char> bytes;
    image.Rewind();
    QByteArray line;
    while (image.ReadLineA(line) > 0) {
        unsigned char byte;
        if (!ParseByteLine(line, byte))
            return false;
        bytes.push_back(byte);
    }
    // Every image is below 64 KiB, so each chunk offset fits the value field.
    if (bytes.empty() || bytes.size() > 0xFFFF)
        return false;
    constexpr std::size_t Chunk = 1024;
    for (std::size_t offset = 0; offset < bytes.size(); offset += Chunk) {
        // The last chunk may be short: 2500 bytes go out as 1024, 1024 and 452 at offsets 0, 1024
        // and 2048.
        const auto length = static_cast<std::uint16_t>(std::min(Chunk, bytes.size() - offset));
        if (!io.VendorRequest(handle, 8, static_cast<std::uint16_t>(offset), length, false,
                              bytes.data() + offset, length))
            return false;
    }
    return true;
}

bool DownloadDspFirmware(TAbstractUSBIO &io, std::int32_t handle, const QString &imageName)
{
    TResourceFile image(imageName.toLatin1().constData());
    return DownloadDspFirmwareImage(io, handle, image);
}

QString ChooseFirmwareName(int modelIndex, std::uint16_t vendorId, std::uint16_t productId)
{
    // Tested before the product id, so this vendor gets the partner image even when bit 15 is set.
    if (vendorId == 0x36BF)
        return TDevice::GetPartnerFirmwareName(modelIndex);
    if (productId & 0x8000)
        return TDevice::GetUniversalFirmwareName(modelIndex);
    return TDevice::GetFirmwareName(modelIndex);
}
