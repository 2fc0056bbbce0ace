// Sweep values come from the instrument and the time-domain settings from
// state files: whatever they hold (NaN, infinities, huge or tiny numbers,
// any point count and shape), the transform, the gate and the Kaiser
// window must end, stay inside their arrays and keep the sweep's length.

#include "DeviceDM.h"
#include "FStorage.h"
#include "Fft.h"
#include "Kaiserwindowunit.h"
#include "MeasureList.h"
#include "Measurement.h"
#include "Range.h"
#include "SynthBoards.h"
#include "TraceServices.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

class TFuzzWindow : public TChannelWindowServices
{
public:
    TRange *GetRange() const override { return Range; }
    bool CableLossEnabled() const override { return LossOn; }
    double CableLoss() const override { return Loss; }
    TRange *Range = nullptr;
    bool LossOn = false;
    double Loss = 0;
};

// Reads the input front to back; past its end every value is 0.
class TReader
{
public:
    TReader(const unsigned char *data, std::size_t size) : FData(data), FSize(size) {}
    double Double()
    {
        double v = 0;
        Take(&v, sizeof v);
        return v;
    }
    unsigned Byte()
    {
        unsigned char b = 0;
        Take(&b, 1);
        return b;
    }

private:
    void Take(void *out, std::size_t n)
    {
        if (FPos + n <= FSize)
            std::memcpy(out, FData + FPos, n);
        FPos += n;
    }
    const unsigned char *FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

struct TFuzzChannel {
    TFuzzChannel()
    {
        Dev.ModelIndex = 12;
        Dev.MaxPoints = 2001;
        Device = &Dev;
        CreateSynthBoards();
        Range = TFObject::Create<TRange>(nullptr);
        Range->SetPointCount(64);
        Window.Range = Range;
        List = TFObject::Create<TMeasureList>(nullptr, &Window);
        List->AddMeasurement(MeasS11, 0);
    }

    TDevice Dev;
    TRange *Range = nullptr;
    TFuzzWindow Window;
    TMeasureList *List = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static TFuzzChannel channel;
    TMeasurement &trace = *channel.List->GetItem(0);
    TReader in(data, size);

    // The settings as a state file may hold them (codes in their tables).
    trace.ResponseType = static_cast<int>(in.Byte() % 4); // 3: an unknown type
    trace.GatingType = static_cast<int>(in.Byte() % 2);
    trace.GatingShape = static_cast<int>(in.Byte() % 4);
    trace.ReflectionType = static_cast<int>(in.Byte() % 2);
    trace.Beta = in.Double();
    trace.TransformStart = in.Double();
    trace.TransformStop = in.Double();
    trace.GatingStart = in.Double();
    trace.GatingStop = in.Double();
    channel.Window.LossOn = (in.Byte() & 1) != 0;
    channel.Window.Loss = in.Double();

    // The sweep: up to 300 points, any values.
    const std::size_t n = in.Byte() + in.Byte() % 45;
    std::vector<TComplex> sweep(n);
    for (TComplex &z : sweep)
        z = {in.Double(), in.Double()};

    std::vector<TComplex> gated(n);
    trace.GateSweep(sweep, gated);
    if (gated.size() != n)
        std::abort();
    std::vector<TComplex> response = gated;
    trace.TransformSweep(response, response);
    if (response.size() != n)
        std::abort();

    // The kernel with any W, A and s, and output sizes other than the input's.
    std::vector<TComplex> out(in.Byte());
    const TComplex w{in.Double(), in.Double()};
    const TComplex a{in.Double(), in.Double()};
    trace.TimeDomainTransform(sweep, out, w, a, in.Double());

    // A window of any shape, and the FFT at any order it accepts.
    TKaiserWindow window;
    window.Prepare(static_cast<int>(in.Byte()) - 2, in.Double());
    const int m = static_cast<int>(in.Byte() % 12) - 1;
    std::vector<TComplex> block(m >= 1 ? std::size_t{1} << m : 1);
    for (std::size_t i = 0; i < block.size() && i < n; ++i)
        block[i] = sweep[i];
    Fft(block.data(), m, (in.Byte() & 1) != 0);
    return 0;
}
