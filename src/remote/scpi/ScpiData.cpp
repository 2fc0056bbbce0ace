// The data beneath the traces (each point's corrected or raw S11, the two
// receiver readings, the measured power, runs of points, what arrived since
// the last look), the command packets of a channel's scan item, and the raw
// capture channel of the models that carry one.

#include "ScpiHandlers.h"

#include "DeviceLimits.h"
#include "Exceptions.h"
#include "ProgramGlobals.h"
#include "Range.h"
#include "SAChannel.h"
#include "ScannerUnit.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace ScpiHandlers;

namespace
{

using TH = TScpiHandler;

bool Select(TDeviceFunctions &c, const TScpiRow &row, const TScpiCommand &command)
{
    return c.SelectSuffixes(row, command.Suffixes);
}

// Two reals per point: the selector's value (0 S11, 1 A, 2 R, 3 power).
void PointValues(const TRange &r, int selector, bool corrected, std::size_t first,
                 std::size_t count, std::vector<double> &out)
{
    // Point k fills out[2k] and out[2k + 1], so 201 points give 402 reals. The callers keep first
    // + count within the range's point count.
    out.resize(2 * count);
    double *o = out.data();
    for (std::size_t k = 0; k < count; ++k) {
        const TFPoint *p = r.Point(static_cast<int>(first + k));
        TComplex v;
        switch (selector) {
        case 0:
            // The corrected flag matters for S11 alone; the receiver readings and the power are
            // the same in both kinds of query.
            v = corrected ? p->Corrected[0][0] : p->Ratio;
            break;
        case 1:
            v = p->ReceiverA;
            break;
        case 2:
            v = p->ReceiverB;
            break;
        default:
            // Power has no imaginary part; the zero keeps the layout at two reals per point for
            // every selector.
            v = {p->MeasuredPower, 0};
            break;
        }
        *o++ = v.Re;
        *o++ = v.Im;
    }
}

// Throws instead of returning null, so the capture commands can work on a reference without
// testing it one by one.
TSAChannel &Capture(const TDeviceFunctions &c)
{
    TSAChannel *sa = c.Host().GetSAChannel();
    if (!sa)
        throw EAbort(QStringLiteral("SA option not supported"), ScpiCode::Execution);
    return *sa;
}

// Chooses between the fixed answers of SaIfQ and SaSamplingQ only. Whether a capture channel is
// there is decided by Capture.
bool ModelWithCapture()
{
    const int m = ConnectedModelIndex();
    return m == 16 || m == 17;
}

// The capture record answers once a complete record is there or the wait
// time has run out; the wait suspends the connection (it never nests an
// event loop) and a timer looks again while it lasts.
void AwaitRecord(TDeviceFunctions &c, TSAChannel &sa, std::int32_t waitMs,
                 std::function<void()> answer)
{
    // A zero or negative wait answers at once, even with no record there; the answer functions
    // handle that case themselves.
    if (waitMs <= 0 || sa.HasCompleteRecord()) {
        answer();
        return;
    }
    using Clock = std::chrono::steady_clock;
    // The steady clock keeps the wait its full length even if the computer's date or time is set
    // meanwhile.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    // Remembered so that a changed clear count ends the wait early instead of letting it run on to
    // the deadline.
    const std::uint64_t clears = sa.ClearCount();
    // The condition below captures this pointer without using it: that keeps the timer alive for
    // as long as the condition itself is held.
    std::shared_ptr<QTimer> timer = PollWait(c, 5);
    c.Suspend(
        [&sa, deadline, clears, timer] {
            // Time running out is an ordinary end of the wait, not an error: the answer then runs
            // and may find no record. The closing flag keeps a long wait from holding up the
            // program's exit.
            return sa.HasCompleteRecord() || Clock::now() >= deadline ||
                   sa.ClearCount() != clears || ProgramClosing.load();
        },
        [answer = std::move(answer)](bool aborted) {
            // An aborted wait must leave the reply alone, so no record is taken for it either.
            if (!aborted)
                answer();
        });
}

constexpr std::size_t TextBudget = 11; // sign and ten digits per value

// "SA:DATA?": the record count in eight digits, then per record its point
// index and the pairs of 16-bit values, all separated by commas.
void AnswerRecordsText(TDeviceFunctions &c, TSAChannel &sa)
{
    // The caller owns each record it takes, so one taken here is gone from memory once this
    // function drops it.
    std::unique_ptr<TAdcRecord> record = sa.TakeRecord(0);
    if (!record) {
        c.AppendInt(0);
        return;
    }
    std::size_t room = c.ReplyRoom();
    // Nine characters are the fixed head: eight digits of the count and a comma.
    if (room < 9) {
        c.ReportError(ScpiCode::QueryTruncated);
        return;
    }
    // The count is known only after the loop, so spaces hold its place and are overwritten at the
    // end.
    std::string text(9, ' ');
    int records = 0;
    // Length of the text up to the last whole record. It starts at the head, so a cut in the very
    // first record leaves the head alone and the reply becomes 00000000.
    std::size_t lastComplete = text.size();
    char item[32];
    while (record) {
        bool cut = false;
        if (text.size() + TextBudget > room) {
            cut = true;
        } else {
            // snprintf returns the length without the terminating null, so exactly the digits and
            // the comma are appended.
            text.append(item, static_cast<std::size_t>(
                                  std::snprintf(item, sizeof item, "%d,", record->PointIndex)));
            for (std::uint32_t w : record->Samples) {
                if (text.size() + TextBudget > room) {
                    cut = true;
                    break;
                }
                // The low half goes first and both halves are signed: the word 0xFFFF0001 is
                // written as "1,-1,".
                const auto low = static_cast<std::int16_t>(w & 0xFFFF);
                const auto high = static_cast<std::int16_t>(w >> 16);
                text.append(item, static_cast<std::size_t>(
                                      std::snprintf(item, sizeof item, "%d,%d,", low, high)));
            }
        }
        if (cut) {
            // A cut record is dropped whole: the client gets the complete
            // records before it and a count that matches them.
            c.ReportError(ScpiCode::QueryTruncated);
            text.resize(lastComplete);
            break;
        }
        ++records;
        lastComplete = text.size();
        // Estimates the next record from the size of this one, so it has to be computed before the
        // reset. With 100 samples it is 101 * 11 = 1111 characters. When less room is left, the
        // next record is not taken and the reply ends without a truncation error.
        const std::size_t need = (record->Samples.size() + 1) * TextBudget;
        record.reset();
        if (room - text.size() >= need)
            record = sa.TakeRecord(0);
    }
    // Three records give "00000003,". Only the nine characters are copied, since the terminating
    // null would overwrite the first record's index.
    std::snprintf(item, sizeof item, "%08d,", records);
    std::memcpy(text.data(), item, 9);
    // Removes the comma after the last value, or the head's own comma when no record was kept.
    if (text.back() == ',')
        text.pop_back();
    c.AppendRawItem(text);
}

// "SA:DATA:BINary?": a definite-length block of records, each its point
// index and its sample words, little-endian.
void AnswerRecordsBlock(TDeviceFunctions &c, TSAChannel &sa)
{
    std::unique_ptr<TAdcRecord> record = sa.TakeRecord(0);
    char head[16];
    if (!record) {
        // An empty definite-length block: the 8 says that eight length digits follow, here all
        // zero.
        std::snprintf(head, sizeof head, "#8%08d", 0);
        c.AppendRawItem(head);
        return;
    }
    const std::size_t room = c.ReplyRoom();
    // The head "#8" with its eight digits takes ten characters. Having at least that much room
    // also keeps the unsigned subtraction room - block.size() below from wrapping.
    if (room <= 9) {
        c.ReportError(ScpiCode::QueryTruncated);
        return;
    }
    // The first record fixes the size for the whole block, because no record carries its own
    // length. With 100 sample words each record takes 4 + 400 = 404 bytes.
    const std::size_t words = record->Samples.size();
    const std::size_t length = 4 + 4 * words;
    std::string block(10, ' ');
    std::size_t records = 0;
    while (record) {
        // A record of another size would make the block impossible to divide. Nothing has been
        // added to the reply yet, so the exception leaves no partial block behind.
        if (record->Samples.size() != words)
            throw EAbort(QStringLiteral("Execution error"), ScpiCode::Execution);
        // Only the first record can fail here, as later ones are taken only when they fit. The
        // error is then followed by a block of length zero.
        if (room - block.size() < length) {
            c.ReportError(ScpiCode::QueryTruncated);
            break;
        }
        unsigned char index[4];
        // Shifting the unsigned value puts the low byte first on any machine: index 258 becomes
        // the bytes 2, 1, 0, 0.
        const auto pi = static_cast<std::uint32_t>(record->PointIndex);
        for (int k = 0; k < 4; ++k)
            index[k] = static_cast<unsigned char>(pi >> (8 * k));
        block.append(reinterpret_cast<const char *>(index), 4);
        const std::size_t at = block.size();
        block.resize(at + 4 * words);
        for (std::size_t k = 0; k < words; ++k) {
            const std::uint32_t w = record->Samples[k];
            for (int b = 0; b < 4; ++b)
                block[at + 4 * k + static_cast<std::size_t>(b)] = static_cast<char>(w >> (8 * b));
        }
        // Counted only once all its bytes are in the block, as the length in the head is worked
        // out from this number.
        ++records;
        record.reset();
        // A record that would not fit is not taken, and the block simply ends with the records it
        // has.
        if (room - block.size() >= length)
            record = sa.TakeRecord(0);
    }
    // The length counts the bytes after the head: three records of 404 bytes give "#800001212".
    // The ten characters replace the spaces reserved at the start.
    std::snprintf(head, sizeof head, "#8%08zu", length * records);
    std::memcpy(block.data(), head, 10);
    c.AppendRawItem(block);
}

} // namespace

// Runs one data command. Where a case has both parameters and suffixes, the parameters are read
// first, and a failure returns before anything is answered. Commands the outer switch does not
// list reach its default, which demands a capture channel before the inner switch looks at them.
void RunData(TDeviceFunctions &c, TScpiHandler h, const TScpiRow &row, const TScpiCommand &command)
{
    const ScpiParam &p0 = command.Params[0];
    switch (h) {
    case TH::CorrQ:
    case TH::RawQ: {
        int selector = 0;
        if (!ReadChoice(c, p0, selector) || !Select(c, row, command))
            return;
        const TRange &r = SelectedRange(c);
        // Work1 is scratch space shared by the commands; PointValues resizes it, so nothing from
        // an earlier command remains in the answer.
        PointValues(r, selector, h == TH::CorrQ, 0, static_cast<std::size_t>(r.PointCount()),
                    c.Work1);
        c.AppendDataBlock(c.Work1);
        break;
    }
    case TH::PartCorrQ:
    case TH::PartRawQ: {
        int selector = 0;
        std::uint32_t first = 0, number = 0;
        if (!ReadChoice(c, p0, selector) || !ReadUnsigned(c, command.Params[1], first) ||
            !ReadUnsigned(c, command.Params[2], number) || !Select(c, row, command))
            return;
        const TRange &r = SelectedRange(c);
        const auto points = static_cast<std::uint64_t>(r.PointCount());
        // Both numbers can be as large as 32 bits allow, so the sum is formed in 64 bits, where it
        // cannot wrap and pass for a short run.
        std::uint64_t from = first, count = number;
        // A run beyond the list answers its first two points instead (as
        // many as there are).
        if (from + count > points) {
            // With 201 points, first 200 and number 1 is still within the list, while 200 and 2
            // reaches 202 and answers points 0 and 1.
            from = 0;
            count = std::min<std::uint64_t>(2, points);
        }
        // Reached by a run of length zero within the list, or by a range without points.
        if (count == 0) {
            c.ReportError(ScpiCode::QueryIgnored);
            return;
        }
        PointValues(r, selector, h == TH::PartCorrQ, static_cast<std::size_t>(from),
                    static_cast<std::size_t>(count), c.Work1);
        c.AppendDataBlock(c.Work1);
        break;
    }
    case TH::UpdateQ: {
        if (!Select(c, row, command))
            return;
        TNewData info;
        SelectedRange(c).TakeNewPointsInfo(info);
        char text[48];
        // Three integers of up to 11 characters, two commas and the null need 36 characters, so 48
        // are enough.
        std::snprintf(text, sizeof text, "%d,%d,%d", info.FirstNewPoint, info.NewPointCount,
                      info.SweepComplete);
        c.AppendText(text);
        break;
    }
    case TH::DumpQ: {
        if (!Select(c, row, command))
            return;
        const TScanner &s = ScannerOf(c);
        // The channel number is the index into the scan list, so the size has to be tested before
        // the item is looked at.
        const auto index = static_cast<std::size_t>(c.Channel());
        // Only channels taking part in the sweep have an item.
        if (index >= s.ScanList.size() || s.ScanList[index].Commands.empty()) {
            c.ReportError(ScpiCode::QueryIgnored);
            return;
        }
        static const char digits[] = "0123456789ABCDEF";
        const std::vector<TCmdRequest> &packets = s.ScanList[index].Commands;
        std::string text;
        // Each byte takes six characters in the text. The reservation only saves reallocations;
        // longer packets make the string grow.
        text.reserve(packets.size() * 32 * 6);
        for (const TCmdRequest &packet : packets)
            for (std::uint8_t b : packet.Bytes) {
                // The high four bits pick the first digit and the low four the second: byte 0x3A
                // gives "0x3A, ".
                const char item[6] = {'0', 'x', digits[b >> 4], digits[b & 15], ',', ' '};
                text.append(item, 6);
            }
        // Drops the separator after the last byte. With no text the subtraction would wrap, so the
        // test for an empty command list above has to stay.
        text.resize(text.size() - 2);
        c.AppendString(text);
        break;
    }
    // ---- the capture channel (no suffix check) ----
    case TH::SaIfQ:
        // Answered before Capture is called, so a model without a capture channel gets a value
        // here and not an error.
        c.AppendReal(ModelWithCapture() ? 1000000.0 : 875000.0);
        break;
    case TH::SaSamplingQ:
        c.AppendReal(ModelWithCapture() ? 4000000.0 : 0.0);
        break;
    default: {
        TSAChannel &sa = Capture(c);
        TRange &r = *sa.Range();
        // Declared ahead of the inner switch because a case label may not jump over an
        // initialization in the same scope.
        bool on = false;
        std::int32_t n = 0;
        double v = 0;
        switch (h) {
        case TH::SaState:
            if (c.ReadBoolean(p0, on))
                sa.SetActive(on);
            break;
        case TH::SaStateQ:
            c.AppendBool(sa.IsActive());
            break;
        case TH::SaOn:
        case TH::SaOff:
            sa.SetActive(h == TH::SaOn);
            break;
        case TH::SaDataQ:
        case TH::SaDataBinaryQ:
            // The answer may run long after this function has returned. It therefore copies h and
            // refers only to c and sa, which must outlive the wait; the locals r, n, on and v must
            // not be captured by reference.
            if (c.ReadInteger(p0, n))
                AwaitRecord(c, sa, n, [&c, &sa, h] {
                    if (h == TH::SaDataQ)
                        AnswerRecordsText(c, sa);
                    else
                        AnswerRecordsBlock(c, sa);
                });
            break;
        case TH::SaReset:
            sa.ClearRecords();
            break;
        case TH::SaRecordSize:
            if (c.ReadInteger(p0, n))
                sa.SetRecordSize(n);
            break;
        case TH::SaRecordSizeQ:
            c.AppendUnsigned(static_cast<std::uint32_t>(sa.RecordSize()));
            break;
        case TH::SaReceiver:
            if (c.ReadInteger(p0, n))
                sa.SetReceiver(n);
            break;
        case TH::SaReceiverQ:
            c.AppendUnsigned(sa.Receiver());
            break;
        case TH::SaImageRejection:
            if (c.ReadInteger(p0, n))
                r.SetSASetting(n);
            break;
        case TH::SaImageRejectionQ:
            c.AppendUnsigned(static_cast<std::uint32_t>(r.SASetting));
            break;
        case TH::SaSweepType: {
            std::string word;
            if (c.ReadChoiceText(p0, word))
                r.SetSweepTypeByName(QString::fromStdString(word));
            break;
        }
        case TH::SaSweepTypeQ:
            AnswerText(c, r.SweepTypeName());
            break;
        case TH::SaPoints:
            if (c.ReadInteger(p0, n))
                r.SetPointCount(n);
            break;
        case TH::SaPointsQ:
            c.AppendUnsigned(static_cast<std::uint32_t>(r.NPoints));
            break;
        case TH::SaStart:
            // Frequencies are in hertz on the wire and in megahertz in the range: 1.5e9 is stored
            // as 1500. The queries multiply by 1e6 to turn them back.
            if (ReadNumber(c, p0, v))
                r.SetStartFrequency(v * 1e-6);
            break;
        case TH::SaStartQ:
            c.AppendReal(r.MinFrequency * 1e6);
            break;
        case TH::SaStop:
            if (ReadNumber(c, p0, v))
                r.SetStopFrequency(v * 1e-6);
            break;
        case TH::SaStopQ:
            c.AppendReal(r.MaxFrequency * 1e6);
            break;
        case TH::SaSegmentData: {
            // The list is read into the shared Work1, so its earlier contents are lost even when
            // the segments are then refused.
            std::vector<double> &list = c.Work1;
            if (!c.ReadRealList(p0, list))
                return;
            if (const int code = SetSegmentList(r, list, {1, true}))
                c.ReportError(code);
            break;
        }
        case TH::SaSegmentDataQ:
            // Passes the same {1, true} as the set command. The two have to change together, or a
            // list that was read could not be written back.
            GetSegmentList(r, c.Work1, {1, true});
            c.AppendDataBlock(c.Work1);
            break;
        case TH::SaPower:
            if (ReadNumber(c, p0, v))
                r.SetOutputPower(v);
            break;
        case TH::SaPowerQ:
            c.AppendReal(r.OutputPower);
            break;
        case TH::SaSourcePort:
            if (c.ReadInteger(p0, n))
                sa.ResetSourcePort();
            break;
        case TH::SaSourcePortQ:
            // The port is kept 0-based and answered 1-based.
            c.AppendUnsigned(static_cast<std::uint32_t>(sa.SourcePort + 1));
            break;
        case TH::SaFixedState:
            if (c.ReadBoolean(p0, on))
                sa.SetSourceFixedState(on);
            break;
        case TH::SaFixedStateQ:
            c.AppendBool(sa.SourceFixedState);
            break;
        case TH::SaFixedFrequency:
            if (ReadNumber(c, p0, v))
                sa.SetSourceFixedFrequency(v * 1e-6);
            break;
        case TH::SaFixedFrequencyQ:
            c.AppendReal(sa.SourceFixedFrequency * 1e6);
            break;
        case TH::SaFixedReceiver: {
            if (!c.ReadBoolean(p0, on))
                return;
            // Without a frequency the receiver stays at the stored
            // fixed-source frequency.
            double hz = sa.SourceFixedFrequency * 1e6;
            // The second parameter is optional, and hz already holds the stored frequency for when
            // it is absent. A value that cannot be read returns before ApplySourceSettings, so the
            // switch is never applied without its frequency.
            if (command.Params[1].Kind != KindAbsent && !ReadPlainReal(c, command.Params[1], hz))
                return;
            sa.ApplySourceSettings(on, hz * 1e-6);
            break;
        }
        case TH::SaPreset:
            sa.Preset();
            break;
        case TH::SaCoefficientQ: {
            // The TRECeiver suffix selects the receiver, 1 or 2 (114 else).
            if (!c.SelectSuffixes(row, command.Suffixes))
                return;
            // One real per point here, unlike the pairs of the other data queries, as only the
            // magnitude is answered.
            c.Work1.resize(static_cast<std::size_t>(r.PointCount()));
            for (int i = 0; i < r.PointCount(); ++i) {
                // PortOf2 depends on the suffix selection above, so that has to come first. A term
                // of 3 + 4i is answered as 5.
                const TComplex t = r.CorrectByCalTerm(c.PortOf2(), i);
                c.Work1[static_cast<std::size_t>(i)] = std::hypot(t.Re, t.Im);
            }
            c.AppendDataBlock(c.Work1);
            break;
        }
        default:
            // A command that neither switch knows ends here, but only when there is a capture
            // channel; otherwise Capture has already thrown its own error.
            c.ReportError(ScpiCode::Execution);
            break;
        }
        break;
    }
    }
}
