// The channel's status line along the bottom of the plot (stimulus, sweep
// type, points, IF bandwidth, power, averaging, correction), the channel
// title centred at the top, and in frequency-offset mode the source (Tx)
// and receiver (Rx) frequencies just above the status line.
//
// The texts are built before the panes are drawn and drawn after them.
// Every drawn item leaves its rectangle for the mouse; an item not drawn
// by a paint (no text, or no room) leaves a zero rectangle, so that it
// neither hints nor takes a click where it is not to be seen.

#include "DeviceLimits.h"
#include "DrawingPlaneFrame.h"
#include "LanguageDM.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "PlotText.h"
#include "Range.h"
#include "RangeViewFrame.h"
#include "ScannerDM.h"
#include "ScannerUnit.h"
#include "TraceServices.h"
#include "UnitsDM.h"
#include "ViewPropertiesDM.h"

#include <algorithm>
#include <vector>

namespace
{
QString FormatWith(const TMeasureUnits *units, double value)
{
    static const TMeasureUnits none;
    return TUnits::FormatValue(0, units ? *units : none, value);
}
// A frequency held in MHz.
QString Frequency(double mhz)
{
    return FormatWith(Units ? &Units->FrequencyUnits : nullptr, mhz * 1e6);
}

// The output power with ", typ." outside the range the model guarantees
// (the bounds themselves are inside it).
QString PowerText(double dbm, double high, double low)
{
    QString text = FormatWith(Units ? &Units->DBmUnits : nullptr, dbm);
    if (dbm > high || dbm < low)
        text += Translate(QStringLiteral(", typ."));
    return text;
}

struct TTextLabel {
    int Width = 0;
    const QString *Text = nullptr;
    TDrawingPlane::TStatusZone *Zone = nullptr;
};

int TotalLabelWidth(const std::vector<TTextLabel> &labels, int gap)
{
    int total = gap;
    for (const TTextLabel &label : labels)
        total += gap + label.Width;
    return total;
}
} // namespace

void TDrawingPlane::BuildStatusTexts()
{
    TStatusTexts &s = StatusTexts;
    const TRange &r = *Range;
    s.Correction = View->GetCorrection().GetCorrectionShortText();
    s.PowerCorrection = IsUserPowerCalibrationAvailable()
                            ? View->GetCorrection().GetPowerCorrectionShortText()
                            : QString();
    if (r.FOMState)
        s.Offset = {QStringLiteral("Tx:"),
                    QStringLiteral("Rx:"),
                    CommonWord(cwStart),
                    CommonWord(cwStop),
                    Frequency(r.OffsetFrequency(0, r.MinFrequency)),
                    Frequency(r.OffsetFrequency(0, r.MaxFrequency)),
                    Frequency(r.OffsetFrequency(1, r.MinFrequency)),
                    Frequency(r.OffsetFrequency(1, r.MaxFrequency))};

    switch (r.SweepMode) {
    case SweepLin:
        s.SweepType = CommonWord(cwLin);
        break;
    case SweepLog:
        s.SweepType = CommonWord(cwLog);
        break;
    case SweepCal:
        s.SweepType = QStringLiteral("Cal");
        break;
    case SweepSegm:
        s.SweepType = CommonWord(cwSegm);
        break;
    default:
        s.SweepType.clear();
        break;
    }
    const QString ifbw = FormatWith(Units ? &Units->FrequencyUnits : nullptr, r.CommonIFBW);
    if (r.SweepMode == SweepSegm) {
        s.StartLabel = CommonWord(cwStart);
        s.StopLabel = CommonWord(cwStop);
        // An empty table (which a loaded state should never hold) shows
        // the channel's own ends instead of reading a segment that is not
        // there.
        const int n = r.SegmentCount();
        s.StartValue = Frequency(n > 0 ? r.SegmentStart(0) : r.MinFrequency);
        s.StopValue = Frequency(n > 0 ? r.SegmentStop(n - 1) : r.MaxFrequency);
        s.Points = QString::number(r.TotalSegmentPoints());
        s.IFBW = r.SegmentListIFBW ? QString() : ifbw;
    } else {
        const bool centre = r.FreqCenterPriority;
        s.StartLabel = CommonWord(centre ? cwCenter : cwStart);
        s.StopLabel = CommonWord(centre ? cwSpan : cwStop);
        s.StartValue = Frequency(centre ? (r.MinFrequency + r.MaxFrequency) / 2 : r.MinFrequency);
        s.StopValue = Frequency(centre ? r.MaxFrequency - r.MinFrequency : r.MaxFrequency);
        s.Points = QString::number(r.NPoints);
        s.IFBW = ifbw;
    }

    // A transformed active trace shows time (or distance): its window, not
    // the channel's frequencies, is what the chart spans.
    if (const TMeasurement *t = TimeDomainTrace()) {
        const bool centre = t->TimeCenterPriority;
        s.StartLabel = CommonWord(centre ? cwCenter : cwStart);
        s.StopLabel = CommonWord(centre ? cwSpan : cwStop);
        s.StartValue = t->FormatStimulusText(0, centre ? t->GetTransformCenterInUnits()
                                                       : t->GetTransformStartInUnits());
        s.StopValue = t->FormatStimulusText(0, centre ? t->GetTransformSpanInUnits()
                                                      : t->GetTransformStopInUnits());
    }
    s.ChannelNumber = QString::number(r.ChannelNumber);
    s.Channel = Translate(QStringLiteral("Ch")) + s.ChannelNumber;

    const TScanner *scanner = ScannerModule ? ScannerModule->Scanner : nullptr;
    if (scanner && scanner->RFOff) {
        s.Power = CommonWord(cwRFOff);
    } else if (r.SweepMode == SweepSegm && r.SegmentListPower) {
        s.Power.clear();
    } else {
        switch (ConnectedModelIndex()) {
        case 2:
        case 10:
            s.Power.clear();
            break;
        case 6:
        case 7:
            s.Power = PowerText(r.OutputPower, -3, -35);
            break;
        case 8:
        case 9:
            s.Power = PowerText(r.OutputPower, 3, -15);
            break;
        case 16:
            s.Power = PowerText(r.OutputPower, 0, -20);
            break;
        case 17:
            s.Power = PowerText(r.OutputPower, 0, -25);
            break;
        default:
            s.Power = CommonWord(scanner && scanner->LowPower ? cwLow : cwHigh);
            break;
        }
    }
    s.Averaging = r.AverageEnabled ? QString::number(r.AverageCount) + QLatin1Char('/') +
                                         QString::number(r.AverageFactor)
                                   : QString();
}

void TDrawingPlane::DrawStatusLine(TCanvas &canvas)
{
    const TViewProperties &look = Look();
    canvas.Font.Name = look.GetFontName();
    canvas.Font.Size = look.GetFontSize();
    canvas.Font.Style = 0;
    canvas.Font.Color = look.GetFontColor();
    canvas.Brush.Style = TBrushStyle::Clear;
    for (TStatusZone *zone :
         {&ChannelRect, &CaptionBlockRect, &StartLabelRect, &StartValueRect, &StopLabelRect,
          &StopValueRect, &SweepTypeRect, &PointsRect, &IFBWRect, &PowerRect, &AveragingRect,
          &CorrectionRect, &PowerCorrectionRect})
        zone->Rect = TPlotRect{};

    const int cw = CharWidth;
    const int xl = PlotRect.Left + 2 * cw + 1, xr = PlotRect.Right - 2 * cw - 1;
    const int a = xr - xl;

    if (View->ShowCaption) {
        const int n = View->GetCaptionLineCount();
        int m = 0;
        for (int i = 0; i < n; ++i)
            m = std::max(m, static_cast<int>(View->GetCaptionLine(i).size()));
        m = std::min(m, a / cw);
        if (m >= 1) {
            CaptionBlockRect.Rect = TPlotRect{a / 2 + xl - (m * cw) / 2, 1,
                                              a / 2 + xl + (m * cw) / 2, n * LineHeight + 1};
            for (int i = 0; i < n; ++i) {
                const QString line = View->GetCaptionLine(i).left(m);
                DrawTextItem(canvas, a / 2 + xl - PlotTextWidth(canvas, line) / 2,
                             i * LineHeight + 1, line);
            }
        } else {
            CaptionBlockRect.Rect = TPlotRect{xl, 1, xr, LineHeight + 1};
        }
    }

    const TStatusTexts &s = StatusTexts;
    const int y = height() - LineHeight;
    const int sl = PlotTextWidth(canvas, s.StartLabel), sv = PlotTextWidth(canvas, s.StartValue);
    const int tl = PlotTextWidth(canvas, s.StopLabel), tv = PlotTextWidth(canvas, s.StopValue);
    // The channel number leads the line, as the window's name. Where the
    // start and stop values would not both fit after it, it is the bare
    // number, and in a narrower window still the line uses the margins too.
    QString channel = s.Channel;
    int bl = xl, br = xr;
    const auto fitsBoth = [&] {
        return br - bl - PlotTextWidth(canvas, channel) - cw >= sv + tv + cw;
    };
    if (!fitsBoth())
        channel = s.ChannelNumber;
    if (!fitsBoth()) {
        bl = PlotRect.Left + 1;
        br = PlotRect.Right - 1;
    }
    ChannelRect.Rect = DrawTextItem(canvas, bl, y, channel);
    // Start and stop never run into each other: in a narrow window their
    // labels go first, then the stop value; the middle items only come
    // when both labels are there.
    const int left = ChannelRect.Rect.Right + cw;
    const int room = br - left;
    const bool named = sl + sv + tl + tv + 3 * cw <= room;
    const bool stop = named || sv + tv + cw <= room;
    int x0 = left;
    if (named) {
        StartLabelRect.Rect = DrawTextItem(canvas, left, y, s.StartLabel);
        x0 = StartLabelRect.Rect.Right + cw;
    }
    if (sv <= room) {
        StartValueRect.Rect = DrawTextItem(canvas, x0, y, s.StartValue);
        x0 = StartValueRect.Rect.Right + cw;
    }
    int end = br + cw;
    if (stop) {
        StopValueRect.Rect = DrawTextItem(canvas, br - tv, y, s.StopValue);
        end = StopValueRect.Rect.Left;
    }
    if (named) {
        StopLabelRect.Rect = DrawTextItem(canvas, end - cw - tl, y, s.StopLabel);
        end = StopLabelRect.Rect.Left;
    }
    const int w = named ? end - cw - x0 : 0;

    std::vector<TTextLabel> labels;
    const std::pair<const QString *, TStatusZone *> items[] = {
        {&s.Correction, &CorrectionRect},
        {&s.PowerCorrection, &PowerCorrectionRect},
        {&s.SweepType, &SweepTypeRect},
        {&s.Points, &PointsRect},
        {&s.IFBW, &IFBWRect},
        {&s.Power, &PowerRect},
        {&s.Averaging, &AveragingRect}};
    for (const auto &[text, zone] : items) {
        const int width = PlotTextWidth(canvas, *text);
        if (width > 0)
            labels.push_back(TTextLabel{width, text, zone});
    }
    // What does not fit goes from the end: averaging first, correction
    // last.
    while (!labels.empty() && TotalLabelWidth(labels, cw) > w)
        labels.pop_back();
    const int gap = (w - TotalLabelWidth(labels, 0)) / (static_cast<int>(labels.size()) + 1);
    int x = x0;
    for (const TTextLabel &label : labels) {
        x += gap;
        label.Zone->Rect = DrawTextItem(canvas, x, y, *label.Text);
        x += label.Width;
    }

    if (Range->FOMState) {
        const int y1 = PlotRect.Bottom + 1, y2 = y1 + LineHeight;
        const auto &o = s.Offset;
        const QChar sp(QLatin1Char(' '));
        // As on the bottom line, the start and stop words give way before
        // the two ends of a line run into each other.
        const auto line = [&](int top, const QString &port, const QString &from,
                              const QString &to) {
            QString first = port + sp + o[2] + sp + from, last = o[3] + sp + to;
            if (PlotTextWidth(canvas, first) + PlotTextWidth(canvas, last) + cw > a) {
                first = port + sp + from;
                last = to;
            }
            DrawTextItem(canvas, xl, top, first);
            if (PlotTextWidth(canvas, first) + PlotTextWidth(canvas, last) + cw <= a)
                DrawTextItem(canvas, xr - PlotTextWidth(canvas, last), top, last);
        };
        line(y1, o[0], o[4], o[5]);
        line(y2, o[1], o[6], o[7]);
    }
}
