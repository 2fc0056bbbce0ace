// Bringing an instrument out of its boot state: its signal processor gets
// its program (the model's DSP firmware image) by vendor request 8, in
// chunks of 1024 bytes, and the instrument then enumerates again with its
// running ids.
//
// The images are resources of the program, one byte per line as "0xHH".
// This build carries no images: a download whose image is missing reports
// failure, so a device in its boot state cannot be brought up.

#pragma once

#include <QString>
#include <cstdint>

class TAbstractUSBIO;
class TResourceFile;

// Sends the named image; true when every chunk was accepted. False when
// there is no such image, when a line is not "0x" and hex digits, or at the
// first refused chunk (later chunks are not sent). Sends only request 8;
// never opens or closes the device.
bool DownloadDspFirmware(TAbstractUSBIO &io, std::int32_t handle, const QString &imageName);
// The same for an image already at hand.
bool DownloadDspFirmwareImage(TAbstractUSBIO &io, std::int32_t handle, TResourceFile &image);

// The image for a device of a model in its boot state, by the ids it shows:
// vendor 0x36BF takes the partner image, a product id with bit 15 set the
// universal one, anything else the standard one.
QString ChooseFirmwareName(int modelIndex, std::uint16_t vendorId, std::uint16_t productId);
