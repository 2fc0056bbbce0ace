// The factory calibration image: the writer serialises the streams of the
// model's layout, checks the size, writes the image page by page with a
// read-back of every page, then the trailing blocks; the reader empties the
// factory data, takes a sound image only, then the trailing blocks.

#include "CalibratorDM.h"

#include "AnsiText.h"
#include "Calibr.h"
#include "CalibratorScanner.h"
#include "Crc32.h"
#include "DeviceDM.h"
#include "DialogSeams.h"
#include "FactoryImage.h"
#include "LanguageDM.h"
#include "PowerTableSearch.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"

#include <QBuffer>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace
{

// With no Device at all the answer is false, so a missing device is not treated as demo mode;
// saving and loading are then held back by MemoryConnected instead.
bool DemoMode()
{
    return Device && Device->DemoMode;
}

void ShowError(const QString &text)
{
    TMessageBoxRequest box;
    box.Text = text;
    box.Caption = Translate(QStringLiteral("Error"));
    box.Buttons = mbOk;
    box.Icon = miError;
    ShowMessageBox(box);
}

void ShowTooLarge()
{
    ShowError(Translate(QStringLiteral("Data size is larger than EEPROM!")));
}

// Whether a block of size bytes at address stays below the identity block;
// shows the message when it does not.
bool BlockFits(std::int64_t address, std::int64_t size)
{
    // The end address is exclusive, so a block whose last byte lies directly below
    // FactoryImageTopAddress still fits.
    if (address + size <= FactoryImageTopAddress)
        return true;
    ShowTooLarge();
    return false;
}

// The stored form of a complete VCO table; empty for a missing or
// incomplete table or one that does not save.
QByteArray VcoBlockOf(const TVCO_CAL *table)
{
    // Callers take an empty result as "nothing to store": they skip the block, leave the write
    // address where it is and report no failure.
    if (!table || !table->IsComplete())
        return {};
    QBuffer buffer;
    if (!buffer.open(QIODevice::ReadWrite) || !table->SaveToStream(buffer))
        return {};
    return buffer.data();
}

// The result tells whether the table really took the block; ReadImageTrailer uses it to decide on
// VcoSavingEnabled.
bool LoadVcoBlock(TVCO_CAL *table, const QByteArray &block)
{
    if (!table)
        return false;
    QBuffer buffer;
    buffer.setData(block);
    return buffer.open(QIODevice::ReadOnly) && table->LoadFromStream(buffer);
}

// The six header bytes are the marker at 0, a 1 at byte 1 and the little-endian payload size at
// bytes 2 to 5; the windows follow from byte 6. The reader skips the same VcoBlockHeaderSize bytes
// to reach them.
QByteArray VcoWindowsBlock(const TT55LoVcoSetup &windows)
{
    QByteArray block(qsizetype(VcoBlockHeaderSize), '\0');
    block[0] = char(VcoWindowsBlockMarker);
    block[1] = 1;
    qToLittleEndian<std::int32_t>(TT55LoVcoSetup::StoredSize, block.data() + 2);
    block.append(windows.ToStored());
    return block;
}

// The items are stored exactly as they lie in memory, so any change to the fields, padding or size
// of TItem changes the image format, and AppendItems must copy back into the same layout.
template <class TItem> QByteArray ItemBytes(const TPowerTable<TItem> &table)
{
    return QByteArray(reinterpret_cast<const char *>(table.Items().data()),
                      qsizetype(table.Items().size() * sizeof(TItem)));
}

// Whole items only; a partial item at the end is dropped.
template <class TItem> void AppendItems(TPowerTable<TItem> &table, const QByteArray &bytes)
{
    std::vector<TItem> items(std::size_t(bytes.size()) / sizeof(TItem));
    // An empty vector may return a null data pointer, which must not be passed to memcpy.
    if (!items.empty())
        std::memcpy(items.data(), bytes.constData(), items.size() * sizeof(TItem));
    // Items are added behind whatever the table already holds, so the caller has to empty the
    // table first.
    for (const TItem &item : items)
        table.Append(item);
}

// Gives at least four hex digits: 256 becomes "0100". A longer address keeps all its digits,
// because the padding does not cut.
QString PageAddressText(std::int64_t address)
{
    return QString::number(address, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

bool TCalibrator::MemoryConnected() const
{
    return FScanner && FScanner->IsConnected();
}

// False covers demo mode, a model without a layout and a failed write. Outside demo mode the
// closing events fire even after a failure, so listeners must not take them as a sign of success.
bool TCalibrator::SaveFactoryCalibration()
{
    if (DemoMode())
        return false;
    FireEvent(OnChange, this);
    const TFactoryImageLayout *layout = FactoryImageLayoutOf(ModelIndex());
    const bool written = layout && WriteImage(*layout);
    FireEvent(OnChange, this);
    FireEvent(OnFactoryLoaded, this);
    return written;
}

// Nothing is returned: a refused image shows up as emptied factory data, and the events fire in
// that case too. For a model without a layout ReadImage does not run, so the old data stays.
void TCalibrator::LoadFactoryCalibration()
{
    if (DemoMode())
        return;
    FireEvent(OnChange, this);
    if (const TFactoryImageLayout *layout = FactoryImageLayoutOf(ModelIndex()))
        ReadImage(*layout);
    FireEvent(OnFactoryLoaded, this);
    FireEvent(OnChange, this);
}

// Writes with a fixed layout whatever the model, and without the demo check and the surrounding
// events of SaveFactoryCalibration. The layout is dereferenced unchecked, so the layout table must
// keep an entry for this index.
bool TCalibrator::WriteImageA()
{
    return WriteImage(*FactoryImageLayoutOf(0));
}

bool TCalibrator::WriteImageB()
{
    // Model 4 has its own layout and every other model falls to 8; ReadImageB must make the same
    // choice, or it would look for the image under a different layout.
    return WriteImage(*FactoryImageLayoutOf(ModelIndex() == 4 ? 4 : 8));
}

bool TCalibrator::WriteImageC()
{
    return WriteImage(*FactoryImageLayoutOf(ModelIndex() == 7 ? 7 : 6));
}

bool TCalibrator::WriteImageD()
{
    return WriteImage(*FactoryImageLayoutOf(5));
}

bool TCalibrator::WriteImageE()
{
    return WriteImage(*FactoryImageLayoutOf(11));
}

bool TCalibrator::WriteImageF()
{
    return WriteImage(*FactoryImageLayoutOf(16));
}

void TCalibrator::ReadImageA()
{
    ReadImage(*FactoryImageLayoutOf(0));
}

void TCalibrator::ReadImageB()
{
    ReadImage(*FactoryImageLayoutOf(ModelIndex() == 4 ? 4 : 8));
}

void TCalibrator::ReadImageC()
{
    ReadImage(*FactoryImageLayoutOf(ModelIndex() == 7 ? 7 : 6));
}

void TCalibrator::ReadImageD()
{
    ReadImage(*FactoryImageLayoutOf(5));
}

void TCalibrator::ReadImageE()
{
    ReadImage(*FactoryImageLayoutOf(11));
}

void TCalibrator::ReadImageF()
{
    ReadImage(*FactoryImageLayoutOf(16));
}

// Reads in chunks of at most one page, counted from address and not aligned to page boundaries:
// two and a half pages take two full requests and a half one. A count of 0 succeeds with an empty
// result. After a failed chunk the buffer keeps its full size with part of it unread, so callers
// must drop it on false.
bool TCalibrator::ReadMemory(std::int64_t address, std::int64_t count, QByteArray &out) const
{
    out.clear();
    // The range is checked before the scanner is used, so a rejected request reads nothing and
    // leaves out empty.
    if (!FScanner || address < 0 || count < 0 || address + count > FactoryImageTopAddress)
        return false;
    out.resize(qsizetype(count));
    for (std::int64_t done = 0; done < count;) {
        const std::int64_t n = std::min(FactoryImagePageSize, count - done);
        if (FScanner->ReadDeviceMemory(std::uint32_t(address + done), std::int32_t(n),
                                       out.data() + done) != n)
            return false;
        done += n;
    }
    return true;
}

// Callers must have checked the connection and the address range already; neither is tested here.
// An empty block succeeds without a write. On a mismatch the pages before it stay written.
bool TCalibrator::WriteVerifiedBlock(std::int64_t address, const QByteArray &bytes, int waitMs,
                                     bool changeEachPage)
{
    QByteArray back;
    for (std::int64_t done = 0; done < bytes.size();) {
        const std::int64_t n = std::min(FactoryImagePageSize, std::int64_t(bytes.size()) - done);
        const std::int64_t page = address + done;
        FScanner->WriteDeviceMemory(std::uint32_t(page), std::int32_t(n), bytes.constData() + done);
        // The wait has to stand between the write and the read-back, so that the comparison sees
        // the page after the memory has had its time to store it.
        FScanner->WaitAfterMemoryWrite(waitMs);
        // Zeroing the buffer for each page keeps the bytes of the previous read-back from being
        // compared as if they belonged to this page.
        back.fill('\0', qsizetype(n));
        if (FScanner->ReadDeviceMemory(std::uint32_t(page), std::int32_t(n), back.data()) != n ||
            std::memcmp(back.constData(), bytes.constData() + done, std::size_t(n)) != 0) {
            // The message names the start of the failing page, not the byte that differs.
            ShowError(QStringLiteral("Failed Address: 0x") + PageAddressText(page));
            return false;
        }
        if (changeEachPage)
            FireEvent(OnChange, this);
        done += n;
    }
    return true;
}

// All streams are serialised and measured before the first page is written, so an image that is
// too large leaves the memory untouched. A missing connection returns false without a message.
bool TCalibrator::WriteImage(const TFactoryImageLayout &layout)
{
    if (!MemoryConnected())
        return false;
    std::array<QByteArray, 3> streams;
    // The 4 is the checksum behind the last stream. Trailing blocks are not counted here; each of
    // them is checked by BlockFits when its turn comes.
    std::int64_t size = FactoryImageHeaderSize + layout.DirectorySize + 4;
    // Slot k holds the stream that the layout names at position k, and the reader walks the same
    // order. Slots beyond StreamCount stay empty.
    for (int k = 0; k < layout.StreamCount; ++k) {
        QByteArray &stream = streams[std::size_t(k)];
        switch (layout.Streams[std::size_t(k)]) {
        case TImageStream::Calibr:
            FactoryCalibr->WriteToStream(stream);
            break;
        case TImageStream::CalibrLow:
            FactoryCalibrLow->WriteToStream(stream);
            break;
        case TImageStream::PowerTable: {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            WritePowerTable(buffer);
            stream = buffer.data();
            break;
        }
        case TImageStream::T55Items:
            stream = ItemBytes(T55PowerTable);
            break;
        case TImageStream::T80Items:
            stream = ItemBytes(T80PowerTable);
            break;
        }
        size += stream.size();
    }
    if (!FactoryImageFits(layout, size)) {
        ShowTooLarge();
        return false;
    }

    // An empty factory calibration does not stop the writing: the image then carries temperature 0
    // and this text in place of the date.
    double temperature = 0;
    QByteArray date("Calibration Failure");
    if (!IsFactoryCalibrationEmpty(0)) {
        temperature = FactoryCalibr->Temperature;
        // The cut comes after the conversion, so the limit counts stored bytes and not characters.
        date = ToAnsiText(FactoryCalibr->DateText).left(qsizetype(FactoryImageDateSize));
    }
    const QByteArray image = BuildFactoryImage(
        layout, FScanner->BoardVersion(), FScanner->SerialNumber(), temperature, date, streams);
    // The first page that differs ends the writing: what follows would lie
    // behind an image the reader refuses anyway, and the caller learns of
    // the failure.
    if (!WriteVerifiedBlock(layout.Start, image, layout.PageWaitMs, true))
        return false;
    return WriteImageTrailer(layout, layout.Start + image.size());
}

// Having nothing to store counts as success; false means that a block did not fit or failed its
// read-back. The image and any earlier blocks are already in memory by then.
bool TCalibrator::WriteImageTrailer(const TFactoryImageLayout &layout, std::int64_t imageEnd)
{
    // One zero factor is enough to leave the whole record out.
    const bool factorsSet = !IsZeroIfFactor(IfCalFactor1) && !IsZeroIfFactor(IfCalFactor2);
    switch (layout.Trailer) {
    case TImageTrailer::None:
        return true;
    case TImageTrailer::IfRecord: {
        if (!factorsSet)
            return true;
        // Factor 2 goes before factor 1, matching the argument order of DecodeIfCalRecord in the
        // reader; swap both or neither.
        const QByteArray record = EncodeIfCalRecord(IfCalFactor2, IfCalFactor1);
        return BlockFits(imageEnd, record.size()) &&
               WriteVerifiedBlock(imageEnd, record, layout.PageWaitMs, false);
    }
    case TImageTrailer::Lx55Vco: {
        if (!SynthLX55)
            return true;
        // One byte after the image is left unwritten, and the reader skips it as well.
        std::int64_t at = imageEnd + 1;
        const QByteArray vco = VcoBlockOf(SynthLX55->VcoCal.get());
        if (!vco.isEmpty()) {
            if (!BlockFits(at, vco.size()) ||
                !WriteVerifiedBlock(at, vco, layout.PageWaitMs, false))
                return false;
            // The extra 1 keeps a gap byte between blocks: 300 bytes at 5005 end at 5304, and the
            // next block starts at 5306.
            at += vco.size() + 1;
        }
        // Without a VCO block the windows take its place at the first address, which is why the
        // reader accepts either marker there.
        if (SynthLX55->LoVcoWindowsLoaded) {
            const QByteArray windows = VcoWindowsBlock(SynthLX55->LoVcoWindows);
            if (!BlockFits(at, windows.size()) ||
                !WriteVerifiedBlock(at, windows, layout.PageWaitMs, false))
                return false;
        }
        return true;
    }
    case TImageTrailer::T80Vco: {
        // Both tables must be complete; otherwise nothing is stored, not even the factor record,
        // because the reader finds that record by stepping over the VCO blocks.
        if (!SynthT80 || !SynthT80->RfVcoCal || !SynthT80->RfVcoCal->IsComplete() ||
            !SynthT80->LoVcoCal || !SynthT80->LoVcoCal->IsComplete())
            return true;
        std::int64_t at = imageEnd + 1;
        const QByteArray rf = VcoBlockOf(SynthT80->RfVcoCal.get());
        if (!rf.isEmpty()) {
            if (!BlockFits(at, rf.size()) || !WriteVerifiedBlock(at, rf, layout.PageWaitMs, false))
                return false;
            at += rf.size() + 1;
        }
        const QByteArray lo = VcoBlockOf(SynthT80->LoVcoCal.get());
        if (!lo.isEmpty()) {
            if (!BlockFits(at, lo.size()) || !WriteVerifiedBlock(at, lo, layout.PageWaitMs, true))
                return false;
            at += lo.size() + 1;
        }
        if (factorsSet) {
            const QByteArray record = EncodeIfCalRecord(IfCalFactor2, IfCalFactor1);
            if (!BlockFits(at, record.size()) ||
                !WriteVerifiedBlock(at, record, layout.PageWaitMs, false))
                return false;
            FireEvent(OnChange, this);
        }
        return true;
    }
    }
    return true;
}

// Without a connection everything is kept. Once connected, the old factory data is emptied before
// the first read, so any later failure leaves empty data instead of values from an earlier image.
void TCalibrator::ReadImage(const TFactoryImageLayout &layout)
{
    if (!MemoryConnected())
        return;
    FactoryTemperature = 0;
    FactoryDateText.clear();
    // Both flags are switched off here and come back on only through the trailer, so an image
    // without those blocks cannot inherit them.
    if (layout.Trailer == TImageTrailer::Lx55Vco && SynthLX55) {
        SynthLX55->LoVcoWindowsLoaded = false;
        SynthLX55->VcoSavingEnabled = false;
    }
    ClearFactoryCalibration();
    if (layout.Trailer == TImageTrailer::Lx55Vco)
        T55PowerTable.Clear();
    if (layout.Trailer == TImageTrailer::T80Vco)
        T80PowerTable.Clear();

    QByteArray header, directoryBytes;
    // The directory has to come first, since it alone tells how long the image is.
    if (!ReadMemory(layout.Start, FactoryImageHeaderSize, header) ||
        !ReadMemory(layout.Start + FactoryImageHeaderSize, layout.DirectorySize, directoryBytes))
        return;
    TFactoryImageDirectory directory;
    // The offsets and sizes must pass this check before they are used below as read addresses and
    // slice bounds.
    if (!ParseFactoryImageDirectory(layout, header + directoryBytes, directory) ||
        !IsFactoryImageDirectoryValid(layout, directory))
        return;
    // Temperature and date are taken from the directory before the checksum is tested, so they
    // remain set when the streams are then refused.
    FactoryTemperature = directory.Temperature;
    FactoryDateText = FromAnsiText(directory.Date);

    // The checksum covers everything from layout.Start to the end of the last stream, header and
    // directory included. With a start of 4096 and an end of 5000, 904 bytes are summed and
    // compared with the little-endian value at 5000 to 5003.
    const std::int64_t end = directory.LastStreamEnd(layout);
    QByteArray image, stored;
    if (!ReadMemory(layout.Start, end - layout.Start, image) || !ReadMemory(end, 4, stored) ||
        Crc32(0, image.constData(), std::uint32_t(image.size())) !=
            qFromLittleEndian<std::uint32_t>(stored.constData()))
        return;

    // The layouts at 4096 carry the board version the instrument was
    // calibrated with; the others leave the scanner's default.
    if (layout.Start != 0)
        FScanner->SetBoardVersion(directory.BoardVersion);
    for (int k = 0; k < layout.StreamCount; ++k) {
        const std::size_t i = std::size_t(k);
        // Directory offsets are memory addresses, so the start is subtracted: offset 4200 in an
        // image at 4096 is position 104 in the buffer.
        const QByteArray bytes =
            image.mid(qsizetype(directory.Offset[i] - layout.Start), qsizetype(directory.Size[i]));
        switch (layout.Streams[i]) {
        case TImageStream::Calibr:
            FactoryCalibr->ReadFromStream(bytes);
            break;
        case TImageStream::CalibrLow:
            FactoryCalibrLow->ReadFromStream(bytes);
            break;
        case TImageStream::PowerTable: {
            QBuffer buffer;
            buffer.setData(bytes);
            if (buffer.open(QIODevice::ReadOnly))
                ReadPowerTable(buffer);
            break;
        }
        case TImageStream::T55Items:
            AppendItems(T55PowerTable, bytes);
            break;
        case TImageStream::T80Items:
            AppendItems(T80PowerTable, bytes);
            break;
        }
    }
    // The count test must come first, as index 515 needs at least 516 items. If the frequency
    // there does not match, the edge keeps its present value.
    if (layout.Trailer == TImageTrailer::Lx55Vco && SynthLX55 && T55PowerTable.Count() > 515 &&
        SameFrequency(TFrequencyEquality::Relative, T55PowerTable[515].Frequency, 4810.0))
        SynthLX55->MultiplierX3Edge = 5000.0;
    ReadImageTrailer(layout, end);
}

// Walks the same addresses as WriteImageTrailer, so a change of gap or order must be made in both.
// A missing or unsound block ends the reading silently, and what was loaded before it stays.
void TCalibrator::ReadImageTrailer(const TFactoryImageLayout &layout, std::int64_t lastStreamEnd)
{
    // A VCO block at address, its header already read: the whole block when
    // its stored length covers at least the header and it ends below the
    // identity block; false (block skipped, nothing after it read) otherwise.
    auto readVcoBlock = [this](std::int64_t address, const QByteArray &head, QByteArray &block) {
        // The length sits at bytes 2 to 5 and counts the header but not the four bytes after the
        // block: a length of 296 reads 300 bytes. Widening the unsigned value to 64 bits keeps a
        // huge length from turning negative or overflowing the range check.
        const std::int64_t length = qFromLittleEndian<std::uint32_t>(head.constData() + 2);
        return length >= VcoBlockHeaderSize && address + length + 4 <= FactoryImageTopAddress &&
               ReadMemory(address, length + 4, block);
    };
    // Six header bytes at address, when they lie below the identity block.
    auto readHead = [this](std::int64_t address, QByteArray &head) {
        return address + VcoBlockHeaderSize <= FactoryImageTopAddress &&
               ReadMemory(address, VcoBlockHeaderSize, head);
    };
    auto readIfRecord = [this](std::int64_t address) {
        QByteArray record;
        if (address + IfCalRecordSize <= FactoryImageTopAddress &&
            ReadMemory(address, IfCalRecordSize, record))
            DecodeIfCalRecord(record, IfCalFactor2, IfCalFactor1);
    };
    auto readWindows = [this](std::int64_t address) {
        // The reset comes before the read, so windows that cannot be read leave the reset state
        // and not those of an earlier image. Callers must have checked SynthLX55.
        SynthLX55->ResetVcoBoundaryWindows();
        QByteArray stored;
        const std::int64_t at = address + VcoBlockHeaderSize;
        if (at + TT55LoVcoSetup::StoredSize <= FactoryImageTopAddress &&
            ReadMemory(at, TT55LoVcoSetup::StoredSize, stored))
            SynthLX55->LoadLoVcoWindows(stored);
    };

    // If the last stream ends at 5000, the checksum fills 5000 to 5003, byte 5004 is the gap and
    // the first block starts at 5005.
    const std::int64_t first = lastStreamEnd + 5; // one byte after the checksum
    QByteArray head, block;
    switch (layout.Trailer) {
    case TImageTrailer::None:
        return;
    case TImageTrailer::IfRecord:
        // The factor record follows the checksum directly, without the gap byte used before VCO
        // blocks.
        readIfRecord(lastStreamEnd + 4);
        return;
    case TImageTrailer::Lx55Vco: {
        if (!SynthLX55 || !readHead(first, head))
            return;
        if (std::uint8_t(head[0]) == VcoWindowsBlockMarker) {
            readWindows(first);
            return;
        }
        if (std::uint8_t(head[0]) != VcoBlockMarker || !readVcoBlock(first, head, block))
            return;
        const bool loaded = LoadVcoBlock(SynthLX55->VcoCal.get(), block);
        const std::int64_t next = first + block.size() + 1;
        // Saving is enabled only when the VCO table loaded and a windows block follows it; a table
        // on its own leaves the flag off.
        if (readHead(next, head) && std::uint8_t(head[0]) == VcoWindowsBlockMarker) {
            readWindows(next);
            SynthLX55->VcoSavingEnabled = loaded;
        }
        return;
    }
    case TImageTrailer::T80Vco: {
        if (!SynthT80 || !readHead(first, head) || std::uint8_t(head[0]) != VcoBlockMarker ||
            !readVcoBlock(first, head, block))
            return;
        LoadVcoBlock(SynthT80->RfVcoCal.get(), block);
        std::int64_t next = first + block.size() + 1;
        // Without a second VCO marker, next stays put and the factor record is tried at this
        // address. With the marker but a bad length the position of the record is unknown, so
        // reading stops and the factors keep their values.
        if (readHead(next, head) && std::uint8_t(head[0]) == VcoBlockMarker) {
            if (!readVcoBlock(next, head, block))
                return;
            LoadVcoBlock(SynthT80->LoVcoCal.get(), block);
            next += block.size() + 1;
        }
        // Clearing first means that a record which cannot be read leaves both factors empty,
        // whereas the IfRecord case above leaves them as they were.
        IfCalFactor1 = {};
        IfCalFactor2 = {};
        readIfRecord(next);
        return;
    }
    }
}
