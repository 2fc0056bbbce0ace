// The factory calibration image on a scanner whose instrument is an
// in-memory EEPROM: every layout written and read back, the layout checked
// byte by byte against the published one (with zlib's CRC), what the
// reader refuses, the writer's size limits and page verification, and the
// blocks behind the image.

#include "FactoryImage.h"
#include "CalibrFilling.h"
#include "CalibratorFixture.h"
#include "DialogSeams.h"
#include "SynthezLX55.h"
#include "SynthezT80.h"

#include <QBuffer>
#include <cstring>
#include <zlib.h>

namespace
{

// Writes factory calibration images into an in-memory EEPROM and reads them back with a second
// calibrator. The fake scanner keeps the memory across calibrators, records page writes and waits,
// and can damage one page, so the tests can check the stored bytes as well as the results. The VCO
// tables and LO windows live in the global synthesizer boards, not in the calibrator, so a
// read-back must recreate the boards first or it would compare the tables with themselves. Message
// boxes are caught by a handler and collected as text.
struct TEepromScanner : TRecordingScanner {
    using TRecordingScanner::TRecordingScanner;

    bool IsConnected() const override { return Connected; }
    std::int32_t ReadDeviceMemory(std::uint32_t address, std::int32_t count, void *buffer) override
    {
        if (!Connected || count < 0 || address >= Memory.size())
            return 0;
        // A read that crosses the end is cut short and returns the number of bytes delivered, so
        // the caller has to look at the count.
        const std::size_t n = std::min<std::size_t>(std::size_t(count), Memory.size() - address);
        std::memcpy(buffer, Memory.data() + address, n);
        return std::int32_t(n);
    }
    void WriteDeviceMemory(std::uint32_t address, std::int32_t count, const void *data) override
    {
        if (!Connected || address >= Memory.size())
            return;
        PagesWritten.push_back(address);
        const std::size_t n = std::min<std::size_t>(std::size_t(count), Memory.size() - address);
        std::memcpy(Memory.data() + address, data, n);
        // A worn cell: the page does not keep what was written.
        if (std::int64_t(address) == FailingPage)
            Memory[address] ^= 0x01;
    }
    void WaitAfterMemoryWrite(int ms) override { Waits.push_back(ms); }
    std::int32_t BoardVersion() const override { return Board; }
    void SetBoardVersion(std::int32_t version) override
    {
        Board = version;
        Log.push_back("SetBoardVersion " + std::to_string(version));
    }
    std::uint32_t SerialNumber() const override { return Serial; }

    std::uint32_t U32(std::int64_t address) const
    {
        // Copied byte by byte because header fields lie at unaligned addresses such as start + 1.
        std::uint32_t v;
        std::memcpy(&v, Memory.data() + address, 4);
        return v;
    }
    void PutU32(std::int64_t address, std::uint32_t v) { std::memcpy(&Memory[address], &v, 4); }
    std::uint32_t ZlibCrc(std::int64_t from, std::int64_t to) const
    {
        return std::uint32_t(crc32(0, Memory.data() + from, uInt(to - from)));
    }
    bool Erased(std::int64_t from, std::int64_t to) const
    {
        return std::all_of(Memory.begin() + from, Memory.begin() + to,
                           [](std::uint8_t b) { return b == 0xFF; });
    }

    // One megabyte of 0xFF. It reaches beyond 0xF7FC0, so a directory that runs one byte over that
    // address still has memory for its checksum and is refused for its place alone.
    std::vector<std::uint8_t> Memory = std::vector<std::uint8_t>(0x100000, 0xFF);
    bool Connected = true;
    // With -1 no page fails: the comparison is made in 64 bits, where no 32-bit address can equal
    // it.
    std::int64_t FailingPage = -1;
    std::vector<std::uint32_t> PagesWritten;
    std::vector<int> Waits;
    std::int32_t Board = 4;
    std::uint32_t Serial = 0x01020304;
};

template <class TItem> void FillTable(TPowerTable<TItem> &table, int n, double f0 = 100.0)
{
    for (int i = 0; i < n; ++i) {
        TItem item;
        auto *bytes = reinterpret_cast<std::uint8_t *>(&item);
        // Fills the whole item, padding included, with a pattern of index and position: item 1
        // gets 31, 32, 33 and so on. The frequency is then overwritten with an ascending value.
        // The tests compare items as raw bytes, so this suits only item types that may be written
        // that way.
        for (std::size_t k = 0; k < sizeof item; ++k)
            bytes[k] = std::uint8_t(i * 31 + k);
        item.Frequency = f0 + 10.0 * i;
        table.Append(item);
    }
}

template <class TItem> QByteArray Bytes(const TPowerTable<TItem> &table)
{
    return QByteArray(reinterpret_cast<const char *>(table.Items().data()),
                      qsizetype(table.Items().size() * sizeof(TItem)));
}

// Every entry calibrated, with DAC codes no default table has.
void Complete(TVCO_CAL &table, int salt)
{
    for (int n = 0; n < VcoCoreCount; ++n)
        for (int i = 0; i < table.GetEntryCount(n); ++i) {
            double f = 0;
            table.GetEntry(n, i, f);
            table.SetCalibrated(n, true, f);
            // The salt keeps the tables apart: with 200 for RF and 300 for LO, a table read into
            // the wrong place would show.
            table.SetDacCode(n, std::uint16_t(salt + i), f);
        }
}

QByteArray Stored(const TVCO_CAL &table)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    EXPECT_TRUE(table.SaveToStream(buffer));
    return buffer.data();
}

QByteArray CalStream(TCalibr &cal)
{
    QByteArray stream;
    cal.WriteToStream(stream);
    return stream;
}

class TFactoryImageTest : public TCalibratorTest
{
protected:
    TFactoryImageTest()
    {
        // Replies idOk at once, so a save that reports an error does not wait for a user. The
        // handler captures this and is therefore removed in the destructor.
        SetMessageBoxHandler([this](const TMessageBoxRequest &request) {
            Messages.push_back(request.Caption + QLatin1Char('|') + request.Text);
            return idOk;
        });
    }
    ~TFactoryImageTest() override { SetMessageBoxHandler(nullptr); }

    // A fresh calibrator on the model, reaching the EEPROM.
    TCalibrator &On(int model)
    {
        TCalibrator &c = Make(model);
        c.SetScanner(&Eeprom);
        return c;
    }
    // Fresh boards: default VCO tables and windows.
    void ResetBoards()
    {
        DestroySynthBoards();
        CreateSynthBoards();
    }

    TEepromScanner Eeprom{Log};
    std::vector<QString> Messages;
};

const QString TooLarge = QStringLiteral("Error|Data size is larger than EEPROM!");

// Start is the address of the image and Stream1 that of its first stream, which is Start + 37 + 8
// * Streams: 4096 + 37 + 16 = 4149 for two streams, 0 + 37 + 24 = 61 for three. Low and If tell
// whether the low calibration and the IF factors come back; Wait is the pause expected after page
// writes.
struct TLayoutCase {
    int Model;
    std::int64_t Start, Stream1;
    int Streams;
    bool Low, If;
    int Wait;
};

TEST_F(TFactoryImageTest, EveryLayoutIsWrittenAsPublishedAndReadBackWhole)
{
    const TLayoutCase cases[] = {
        {0, 4096, 4149, 2, true, false, 10},  {4, 0, 61, 3, true, false, 10},
        {8, 0, 61, 3, true, true, 10},        {6, 0, 53, 2, false, false, 10},
        {7, 0, 53, 2, false, true, 10},       {5, 0, 53, 2, true, false, 20},
        {11, 4096, 4157, 3, true, false, 20}, {16, 4096, 4149, 2, false, true, 50},
    };
    for (const TLayoutCase &t : cases) {
        SCOPED_TRACE("model " + std::to_string(t.Model));
        Eeprom.Memory.assign(Eeprom.Memory.size(), 0xFF);
        Eeprom.Waits.clear();
        Eeprom.Board = 4;
        ResetBoards();
        TCalibrator &c = On(t.Model);
        Fill(*c.FactoryCalibr, 5, 3);
        c.FactoryCalibr->Temperature = 23.5;
        Fill(*c.FactoryCalibrLow, 7, 3);
        FillTable(c.TD70PowerTable, 3);
        FillTable(c.T70PowerTable, 3);
        FillTable(c.TD25PowerTable, 3);
        FillTable(c.T25v2PowerTable, 3);
        FillTable(c.T55PowerTable, 4);
        FillTable(c.T80PowerTable, 2);
        c.PowerCalTemperature = 21.25;
        c.PowerCalDateText = QStringLiteral("05/06/2026 07:08");
        c.IfCalFactor1 = {0.5, -0.25};
        c.IfCalFactor2 = {1.5, 0.75};
        Complete(*SynthLX55->VcoCal, 100);
        SynthLX55->LoVcoWindows.Windows[3] = {5100.5, 5333.25};
        // Setting Windows directly does not renew the CRC kept with them, so this has to happen
        // before the windows are saved.
        SynthLX55->LoVcoWindows.UpdateCrc();
        SynthLX55->LoVcoWindowsLoaded = true;
        Complete(*SynthT80->RfVcoCal, 200);
        Complete(*SynthT80->LoVcoCal, 300);

        // The expected bytes are copied before the save, because the fresh boards and the second
        // calibrator replace their sources later on.
        const QByteArray cal = CalStream(*c.FactoryCalibr);
        const QByteArray low = CalStream(*c.FactoryCalibrLow);
        QBuffer power;
        power.open(QIODevice::WriteOnly);
        c.WritePowerTable(power);
        const QByteArray t55 = Bytes(c.T55PowerTable), t80 = Bytes(c.T80PowerTable);
        const QByteArray lx55Vco = Stored(*SynthLX55->VcoCal), rfVco = Stored(*SynthT80->RfVcoCal),
                         loVco = Stored(*SynthT80->LoVcoCal);
        const QByteArray windows = SynthLX55->LoVcoWindows.ToStored();

        ASSERT_TRUE(c.SaveFactoryCalibration());
        EXPECT_TRUE(Messages.empty());
        ASSERT_FALSE(Eeprom.Waits.empty());
        EXPECT_EQ(std::count(Eeprom.Waits.begin(), Eeprom.Waits.end(), t.Wait),
                  std::ptrdiff_t(Eeprom.Waits.size()));

        // The image as published: header, directory, streams back to back,
        // zlib's CRC of it all behind the last stream.
        const std::int64_t s = t.Start;
        EXPECT_EQ(Eeprom.Memory[s], 0x55);
        EXPECT_EQ(Eeprom.U32(s + 1), 4u);
        EXPECT_EQ(Eeprom.U32(s + 5), 0x01020304u);
        double temperature;
        std::memcpy(&temperature, &Eeprom.Memory[s + 9], 8);
        EXPECT_EQ(temperature, 23.5);
        // The 20-byte field holds 16 characters and four zeros; the explicit length keeps the
        // zeros in the comparison.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(&Eeprom.Memory[s + 17]), 20),
                  QByteArray("04/03/2026 05:06\0\0\0\0", 20));
        EXPECT_EQ(Eeprom.U32(s + 37), std::uint32_t(t.Stream1));
        // Walks the directory: each offset must equal the end of the stream before it, so end
        // finally points to the checksum, which covers everything from the start of the image up
        // to itself.
        std::int64_t end = t.Stream1;
        for (int k = 0; k < t.Streams; ++k) {
            EXPECT_EQ(Eeprom.U32(s + 37 + 8 * k), std::uint32_t(end)) << "stream " << k + 1;
            end += Eeprom.U32(s + 41 + 8 * k);
        }
        EXPECT_EQ(Eeprom.U32(end), Eeprom.ZlibCrc(s, end));
        EXPECT_EQ(Eeprom.U32(s + 41), std::uint32_t(cal.size()));

        // Read back into an empty calibrator and fresh boards.
        ResetBoards();
        TCalibrator &r = On(t.Model);
        // Differs from the stored 4, so the value afterwards shows whether the reader set it:
        // images at 4096 restore 4, those at 0 leave 1.
        Eeprom.Board = 1;
        std::vector<std::string> events;
        r.OnChange = [&](void *) { events.push_back("Change"); };
        r.OnFactoryLoaded = [&](void *) { events.push_back("Loaded"); };
        r.LoadFactoryCalibration();
        // A change comes first, the loaded event second to last and another change last; further
        // events in between are allowed.
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front(), "Change");
        EXPECT_EQ(events[events.size() - 2], "Loaded");
        EXPECT_EQ(events.back(), "Change");

        EXPECT_EQ(r.FactoryTemperature, 23.5);
        EXPECT_EQ(r.FactoryDateText, QStringLiteral("04/03/2026 05:06"));
        EXPECT_EQ(CalStream(*r.FactoryCalibr), cal);
        if (t.Low)
            EXPECT_EQ(CalStream(*r.FactoryCalibrLow), low);
        else
            EXPECT_TRUE(r.IsFactoryCalibrationEmpty(1));
        EXPECT_EQ(Eeprom.Board, t.Start == 4096 ? 4 : 1);
        if (t.Model == 4 || t.Model == 6 || t.Model == 7 || t.Model == 8) {
            QBuffer back;
            back.open(QIODevice::WriteOnly);
            r.WritePowerTable(back);
            EXPECT_EQ(back.data(), power.data());
            EXPECT_EQ(r.PowerCalTemperature, 21.25);
        }
        if (t.If) {
            EXPECT_EQ(r.IfCalFactor1, std::complex<double>(0.5, -0.25));
            EXPECT_EQ(r.IfCalFactor2, std::complex<double>(1.5, 0.75));
        } else {
            EXPECT_EQ(r.IfCalFactor1, std::complex<double>());
            EXPECT_EQ(r.IfCalFactor2, std::complex<double>());
        }
        if (t.Model == 11) {
            EXPECT_EQ(Bytes(r.T55PowerTable), t55);
            EXPECT_EQ(Stored(*SynthLX55->VcoCal), lx55Vco);
            EXPECT_TRUE(SynthLX55->LoVcoWindowsLoaded);
            EXPECT_EQ(SynthLX55->LoVcoWindows.ToStored(), windows);
            EXPECT_TRUE(SynthLX55->VcoSavingEnabled);
            // VCO block one byte after the checksum, windows one byte after it.
            EXPECT_EQ(Eeprom.Memory[end + 5], 0xAA);
            // Four checksum bytes and one more byte lie between end and the block, hence the 5.
            // The length field at byte 2 of the block is four less than the size of the whole
            // block.
            EXPECT_EQ(Eeprom.U32(end + 7) + 4, std::uint32_t(lx55Vco.size()));
            EXPECT_EQ(Eeprom.Memory[end + 5 + lx55Vco.size() + 1], 0xBB);
        }
        if (t.Model == 16) {
            EXPECT_EQ(Bytes(r.T80PowerTable), t80);
            EXPECT_EQ(Stored(*SynthT80->RfVcoCal), rfVco);
            EXPECT_EQ(Stored(*SynthT80->LoVcoCal), loVco);
        }
    }
}

TEST_F(TFactoryImageTest, AnEmptyCalibrationIsStoredAsCalibrationFailure)
{
    TCalibrator &c = On(0);
    c.FactoryCalibr->Temperature = 30;
    // The temperature of 30 is not kept when there are no points: 0.0 and the failure text are
    // stored in the header instead.
    ASSERT_TRUE(c.SaveFactoryCalibration());
    double temperature = 1;
    std::memcpy(&temperature, &Eeprom.Memory[4096 + 9], 8);
    EXPECT_EQ(temperature, 0.0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(&Eeprom.Memory[4096 + 17]), 20),
              QByteArray("Calibration Failure\0", 20));

    TCalibrator &r = On(0);
    r.LoadFactoryCalibration();
    EXPECT_EQ(r.FactoryDateText, QStringLiteral("Calibration Failure"));
    EXPECT_TRUE(r.IsFactoryCalibrationEmpty(0));
    EXPECT_EQ(Log.back(), "SetBoardVersion 4"); // the checksum held
}

// Hand-made directories over erased streams: the reader takes the date text
// once the directory is accepted and sets the board version once the
// checksum matches.
struct TDirectoryCase {
    const char *What;
    int Model;
    std::uint8_t Magic;
    std::int64_t Offset1;
    std::vector<std::int64_t> Sizes;
    std::int64_t Gap; // between stream 1 and 2
    bool ChecksumRight;
    bool Accepted;
};

TEST_F(TFactoryImageTest, TheReaderRefusesWhatNoWriterWrites)
{
    const std::int64_t top = 0xF7FC0;
    // A calibration stream needs at least 82 bytes and the last stream on layouts B and C at least
    // 36, so 81 and 35 are refused. On layout A the last stream may end at 0x40000. On the others
    // the checksum must also end by 0xF7FC0: with top - 4 the streams stop four bytes before it,
    // with top - 3 the checksum enters the identity block by one byte.
    const TDirectoryCase cases[] = {
        {"sound", 0, 0x55, 4149, {82, 82}, 0, true, true},
        {"offset 4150", 0, 0x55, 4150, {82, 82}, 0, true, false},
        {"magic", 0, 0x54, 4149, {82, 82}, 0, true, false},
        {"gap between streams", 0, 0x55, 4149, {82, 82}, 1, true, false},
        {"stream 1 short", 0, 0x55, 4149, {81, 82}, 0, true, false},
        {"stream 2 short", 0, 0x55, 4149, {82, 81}, 0, true, false},
        {"size wraps in 32 bits", 0, 0x55, 4149, {82, 0xFFFFFFFFll}, 0, true, false},
        {"checksum", 0, 0x55, 4149, {82, 82}, 0, false, true},
        {"A ends at its limit", 0, 0x55, 4149, {82, 0x40000 - 4149 - 82}, 0, true, true},
        {"A one byte beyond", 0, 0x55, 4149, {82, 0x40000 - 4149 - 81}, 0, true, false},
        {"E ends at the identity block",
         11,
         0x55,
         4157,
         {82, 82, top - 4 - 4157 - 164},
         0,
         true,
         true},
        {"E one byte into it", 11, 0x55, 4157, {82, 82, top - 3 - 4157 - 164}, 0, true, false},
        {"F at the identity block", 16, 0x55, 4149, {82, top - 4 - 4149 - 82}, 0, true, true},
        {"F one byte into it", 16, 0x55, 4149, {82, top - 3 - 4149 - 82}, 0, true, false},
        {"B ends at the identity block", 4, 0x55, 61, {82, 82, top - 4 - 61 - 164}, 0, true, true},
        {"B one byte into it", 4, 0x55, 61, {82, 82, top - 3 - 61 - 164}, 0, true, false},
        {"B stream 3 short", 4, 0x55, 61, {82, 82, 35}, 0, true, false},
        {"C stream 2 of 36", 6, 0x55, 53, {82, 36}, 0, true, true},
        {"C stream 2 short", 6, 0x55, 53, {82, 35}, 0, true, false},
        {"D one byte into the identity block",
         5,
         0x55,
         53,
         {82, top - 3 - 53 - 82},
         0,
         true,
         false},
        {"offset 53 on layout B", 4, 0x55, 53, {82, 82, 36}, 0, true, false},
    };
    for (const TDirectoryCase &t : cases) {
        SCOPED_TRACE(t.What);
        Eeprom.Memory.assign(Eeprom.Memory.size(), 0xFF);
        Log.clear();
        const std::int64_t start = t.Offset1 >= 4096 ? 4096 : 0;
        Eeprom.Memory[start] = t.Magic;
        // 7 is not the scanner's own 4, so a log entry with 7 can come only from this image.
        Eeprom.PutU32(start + 1, 7);
        std::memcpy(&Eeprom.Memory[start + 17], "DATE\0", 5);
        std::int64_t offset = t.Offset1, end = 0;
        for (std::size_t k = 0; k < t.Sizes.size(); ++k) {
            Eeprom.PutU32(start + 37 + 8 * k, std::uint32_t(offset));
            // Only the low 32 bits are stored. For the size 0xFFFFFFFF a reader adding in 32 bits
            // would get 4149 + 82 - 1 = 4230 as the end, a plausible address, so the sum has to be
            // formed in a wider type.
            Eeprom.PutU32(start + 41 + 8 * k, std::uint32_t(t.Sizes[k]));
            end = offset + t.Sizes[k];
            offset = end + (k == 0 ? t.Gap : 0);
        }
        // Sizes that lead beyond the memory get no checksum, since there is nowhere to put it;
        // those cases must fail on the directory. Adding 1 makes a checksum that cannot match.
        if (end + 4 <= std::int64_t(Eeprom.Memory.size()) && end > start)
            Eeprom.PutU32(end, Eeprom.ZlibCrc(start, end) + (t.ChecksumRight ? 0 : 1));

        TCalibrator &c = On(t.Model);
        c.LoadFactoryCalibration();
        // The date comes from an accepted directory even when the checksum is wrong, while the
        // board version below needs both, and an image at 4096. Together they tell at which step
        // the reader stopped.
        EXPECT_EQ(c.FactoryDateText, t.Accepted ? QStringLiteral("DATE") : QString());
        const bool boardSet = std::find(Log.begin(), Log.end(), "SetBoardVersion 7") != Log.end();
        EXPECT_EQ(boardSet, t.Accepted && t.ChecksumRight && start == 4096);
        // The streams are still 0xFF, so even an accepted image yields no calibration.
        EXPECT_TRUE(c.IsFactoryCalibrationEmpty(0));
    }
}

TEST_F(TFactoryImageTest, WriterLimitsStopBelowTheIdentityBlock)
{
    struct TLimit {
        int Model;
        // A length, not an address: for images that start at 4096 it is the limit minus 4096, so
        // 0x40000 - 4096 = 258048 bytes on layout A.
        std::int64_t LargestImage;
    };
    // Layout A keeps its 256 KB; B to F end at the identity block.
    for (const TLimit &t :
         {TLimit{0, 0x40000 - 4096}, TLimit{4, 0xF7FC0}, TLimit{6, 0xF7FC0}, TLimit{5, 0xF7FC0},
          TLimit{11, 0xF7FC0 - 4096}, TLimit{16, 0xF7FC0 - 4096}}) {
        const TFactoryImageLayout &layout = *FactoryImageLayoutOf(t.Model);
        EXPECT_TRUE(FactoryImageFits(layout, t.LargestImage)) << t.Model;
        EXPECT_FALSE(FactoryImageFits(layout, t.LargestImage + 1)) << t.Model;
    }

    // Too large: the message, and not a byte written.
    TCalibrator &c = On(0);
    Fill(*c.FactoryCalibr, 1000, 3);
    Fill(*c.FactoryCalibrLow, 1000, 3);
    EXPECT_FALSE(c.SaveFactoryCalibration());
    EXPECT_EQ(Messages, std::vector<QString>{TooLarge});
    // The size is checked before the first page goes out, so a refused save leaves the old
    // contents in place.
    EXPECT_TRUE(Eeprom.PagesWritten.empty());
}

TEST_F(TFactoryImageTest, AFailedPageIsReportedByItsAddressAndEndsTheWriting)
{
    struct TFailure {
        int Model;
        std::int64_t Page;
        const char *Text;
    };
    // The message shows at least four hex digits, so page 0 reads 0x0000 while 0x10000 keeps its
    // five.
    for (const TFailure &t : {TFailure{0, 0x5000, "Error|Failed Address: 0x5000"},
                              TFailure{0, 0x10000, "Error|Failed Address: 0x10000"},
                              TFailure{8, 0, "Error|Failed Address: 0x0000"}}) {
        SCOPED_TRACE(t.Text);
        Messages.clear();
        Eeprom.PagesWritten.clear();
        Eeprom.Memory.assign(Eeprom.Memory.size(), 0xFF);
        Eeprom.FailingPage = t.Page;
        TCalibrator &c = On(t.Model);
        Fill(*c.FactoryCalibr, 300, 3);
        Fill(*c.FactoryCalibrLow, 300, 3);
        c.IfCalFactor1 = c.IfCalFactor2 = {1, 1};
        EXPECT_FALSE(c.SaveFactoryCalibration());
        EXPECT_EQ(Messages, std::vector<QString>{QString::fromLatin1(t.Text)});
        ASSERT_FALSE(Eeprom.PagesWritten.empty());
        // Nothing may follow the failing page, so the writer has to notice the difference before
        // it goes on.
        EXPECT_EQ(Eeprom.PagesWritten.back(), std::uint32_t(t.Page));
    }
}

TEST_F(TFactoryImageTest, TheIfRecordIsVerifiedToo)
{
    TCalibrator &c = On(8);
    Fill(*c.FactoryCalibr, 3, 3);
    c.IfCalFactor1 = {0.5, 0.5};
    c.IfCalFactor2 = {2, 0};
    ASSERT_TRUE(c.SaveFactoryCalibration());
    // Bytes 53 and 57 hold the offset and size of the third stream (37 + 2 * 8, and four more).
    // With the four checksum bytes added, this is where the IF record starts.
    const std::int64_t imageEnd = Eeprom.U32(53) + Eeprom.U32(57) + 4;
    EXPECT_EQ(Eeprom.PagesWritten.back(), std::uint32_t(imageEnd));

    // The image pages hold this time; the record's own page fails, gives the one message and turns
    // the result to false.
    Eeprom.FailingPage = imageEnd;
    EXPECT_FALSE(c.SaveFactoryCalibration());
    EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(TFactoryImageTest, BlocksBehindTheImage)
{
    // Layout F with an incomplete LO table: neither VCO block nor IF record,
    // and reading leaves the IF factors alone.
    {
        TCalibrator &c = On(16);
        Fill(*c.FactoryCalibr, 3, 3);
        c.IfCalFactor1 = c.IfCalFactor2 = {1, 2};
        // Only the RF table is completed. The incomplete LO table keeps both VCO blocks and the IF
        // record from being written, although the factors are set.
        Complete(*SynthT80->RfVcoCal, 5);
        ASSERT_TRUE(c.SaveFactoryCalibration());
        const std::int64_t imageEnd = Eeprom.U32(4096 + 45) + Eeprom.U32(4096 + 49) + 4;
        EXPECT_TRUE(Eeprom.Erased(imageEnd, imageEnd + 20000));
        TCalibrator &r = On(16);
        // Values other than those of the saving calibrator show that reading changed the factor
        // neither to the saved one nor to zero.
        r.IfCalFactor1 = {3, 4};
        r.LoadFactoryCalibration();
        EXPECT_FALSE(r.IsFactoryCalibrationEmpty(0));
        EXPECT_EQ(r.IfCalFactor1, std::complex<double>(3, 4));
    }
    // Layout E with windows but no VCO table: the windows come back, saving
    // stays off.
    {
        ResetBoards();
        Eeprom.Memory.assign(Eeprom.Memory.size(), 0xFF);
        TCalibrator &c = On(11);
        SynthLX55->LoVcoWindows.Windows[0] = {2000, 2100};
        SynthLX55->LoVcoWindows.UpdateCrc();
        SynthLX55->LoVcoWindowsLoaded = true;
        ASSERT_TRUE(c.SaveFactoryCalibration());
        const QByteArray windows = SynthLX55->LoVcoWindows.ToStored();
        ResetBoards();
        // Set beforehand so that the check below proves the reader switches it off.
        SynthLX55->VcoSavingEnabled = true;
        On(11).LoadFactoryCalibration();
        EXPECT_TRUE(SynthLX55->LoVcoWindowsLoaded);
        EXPECT_EQ(SynthLX55->LoVcoWindows.ToStored(), windows);
        EXPECT_FALSE(SynthLX55->VcoSavingEnabled);
    }
    // Layout C on model 6 has no IF record, written or read.
    {
        Eeprom.Memory.assign(Eeprom.Memory.size(), 0xFF);
        TCalibrator &c = On(6);
        c.IfCalFactor1 = c.IfCalFactor2 = {1, 2};
        ASSERT_TRUE(c.SaveFactoryCalibration());
        const std::int64_t imageEnd = Eeprom.U32(45) + Eeprom.U32(49) + 4;
        EXPECT_TRUE(Eeprom.Erased(imageEnd, imageEnd + 41));
        const QByteArray record = EncodeIfCalRecord({1, 2}, {1, 2});
        // A valid record put there by hand: model 6 must ignore it, so the refusal comes from the
        // model and not from missing bytes.
        std::memcpy(&Eeprom.Memory[imageEnd], record.constData(), 41);
        TCalibrator &r = On(6);
        r.LoadFactoryCalibration();
        EXPECT_EQ(r.IfCalFactor1, std::complex<double>());
        TCalibrator &r7 = On(7); // the same bytes on model 7 are a record
        r7.LoadFactoryCalibration();
        EXPECT_EQ(r7.IfCalFactor1, std::complex<double>(1, 2));
    }
}

TEST_F(TFactoryImageTest, StoredVcoLengthsThatCannotBeAreSkipped)
{
    TCalibrator &c = On(11);
    Complete(*SynthLX55->VcoCal, 100);
    SynthLX55->LoVcoWindowsLoaded = true;
    ASSERT_TRUE(c.SaveFactoryCalibration());
    // The end of the third stream plus four checksum bytes and one more byte: the start of the VCO
    // block.
    const std::int64_t first = Eeprom.U32(4096 + 53) + Eeprom.U32(4096 + 57) + 5;
    ASSERT_EQ(Eeprom.Memory[first], 0xAA);
    // The block takes length + 4 bytes. 0 and 5 are too short for a table. The third value makes
    // it end at first + (0xF7FC0 - first - 3) + 4 = 0xF7FC1, one byte into the identity block. The
    // last would wrap to a low address in 32-bit arithmetic.
    for (std::uint32_t length : {0u, 5u, 0xF7FC0u - std::uint32_t(first) - 3, 0xFFFFFFF0u}) {
        SCOPED_TRACE(length);
        Eeprom.PutU32(first + 2, length);
        ResetBoards();
        On(11).LoadFactoryCalibration();
        EXPECT_FALSE(SynthLX55->VcoCal->IsComplete());
        // The windows stand behind the VCO block, so without a usable length they are not found
        // either.
        EXPECT_FALSE(SynthLX55->LoVcoWindowsLoaded);
    }
}

TEST_F(TFactoryImageTest, AVcoBlockBeyondTheIdentityBlockIsNotWritten)
{
    // An LX55 table grows the image until its VCO block no longer fits.
    TCalibrator &c = On(11);
    // Comes to 23962 items, which leaves some 5000 bytes between the image and 0xF7FC0: room for
    // the image and its checksum, but too little for the complete VCO table.
    const std::int64_t items = (0xF7FC0 - 4096 - 9 - 52 - 4 - 2 * 86 - 5000) / 42;
    FillTable(c.T55PowerTable, int(items));
    Complete(*SynthLX55->VcoCal, 100);
    // The save fails only after the image is in place, so a false result does not mean that the
    // memory is unchanged.
    EXPECT_FALSE(c.SaveFactoryCalibration());
    EXPECT_EQ(Messages, std::vector<QString>{TooLarge});
    EXPECT_EQ(Eeprom.Memory[4096], 0x55); // the image itself went in
}

TEST_F(TFactoryImageTest, TheX3EdgeFollowsItem515)
{
    for (int count : {515, 516}) {
        ResetBoards();
        Eeprom.Memory.assign(Eeprom.Memory.size(), 0xFF);
        TCalibrator &c = On(12);
        // Starts at -340 so that item 515 is -340 + 5150 = 4810. With 515 items the last index is
        // 514, so that item does not exist and the edge is 4800.
        FillTable(c.T55PowerTable, count, 4810.0 - 5150.0);
        if (count > 515) {
            const double f = c.T55PowerTable[515].Frequency;
            ASSERT_EQ(f, 4810.0);
        }
        ASSERT_TRUE(c.SaveFactoryCalibration());
        On(12).LoadFactoryCalibration();
        EXPECT_EQ(SynthLX55->MultiplierX3Edge, count > 515 ? 5000.0 : 4800.0) << count;
    }
}

TEST_F(TFactoryImageTest, NothingHappensInDemoModeOrWithoutAnInstrument)
{
    TCalibrator &c = On(0);
    Fill(*c.FactoryCalibr, 3, 3);
    c.FactoryDateText = QStringLiteral("kept");
    int events = 0;
    c.OnChange = [&](void *) { ++events; };
    // Two separate conditions are tried: demo mode with a connected scanner, then a lost
    // connection without demo mode. Either alone must keep calibration, date text and memory as
    // they were.
    Device->DemoMode = true;
    EXPECT_FALSE(c.SaveFactoryCalibration());
    c.LoadFactoryCalibration();
    EXPECT_EQ(events, 0);
    Device->DemoMode = false;
    Eeprom.Connected = false;
    EXPECT_FALSE(c.SaveFactoryCalibration());
    c.LoadFactoryCalibration();
    EXPECT_EQ(c.FactoryDateText, QStringLiteral("kept"));
    EXPECT_FALSE(c.IsFactoryCalibrationEmpty(0));
    EXPECT_TRUE(Eeprom.PagesWritten.empty());
    EXPECT_TRUE(Messages.empty());
}

} // namespace
