// The SENSe:CORRection:COLLect branch: a channel's user calibration step by
// step. The method is chosen, the standards are measured or written, and
// SAVE computes the error terms. Reflection standards belong to port 1; the
// thru is kept as port 2's data (receiver port 2, source port 1).
//
// Standard data travels as real and imaginary part, one after the other,
// one pair per channel point.

#include "AutoCalls.h"
#include "AutoMeasure.h"
#include "AutoStimulus.h"
#include "Calibr.h"
#include "CalibratorDM.h"
#include "Exceptions.h"
#include "Matlabhelper.h"
#include "Range.h"
#include "T20LibClasses.h"

namespace
{

// The standard numbers of the calibration object.
enum : int { StdThru = 0, StdShort = 1, StdOpen = 2, StdLoad = 3, StdThruMatch = 6 };

void CheckThru(std::int32_t receiver, std::int32_t source)
{
    if (receiver != 2 || source != 1)
        RaiseAutoError(222);
}

TAutoValue StandardDataToVariant(const TSxData &data)
{
    std::vector<double> pairs(2 * data.size());
    for (std::size_t k = 0; k < data.size(); ++k) {
        pairs[2 * k] = data[k].Re;
        pairs[2 * k + 1] = data[k].Im;
    }
    return TAutoValue::Reals(std::move(pairs));
}

// Pairs the client's numbers into complex values; a last odd number is
// dropped.
void VariantToComplexVector(const TAutoValue &value, std::vector<TComplex> &values)
{
    std::vector<double> numbers;
    VariantToDoubleVector(value, numbers);
    values.resize(numbers.size() / 2);
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = {numbers[2 * k], numbers[2 * k + 1]};
}

// Stores a standard of the channel from the client's pairs: one per point
// of the channel, else 222 and nothing stored.
void WriteStandard(int channel, int standard, int slot, const TAutoValue &value)
{
    std::vector<TComplex> values;
    VariantToComplexVector(value, values);
    const TRange &range = ChannelRange(channel);
    TCalibr &cal = ChannelCalibration(channel);
    if (values.size() != static_cast<std::size_t>(range.PointCount()) ||
        !cal.SetStandardData(standard, slot, values, range))
        RaiseAutoError(222);
}

TAutoValue ReadStandard(int channel, int standard, int slot)
{
    return StandardDataToVariant(ChannelCalibration(channel).Standards[standard][slot]);
}

// Measures a reflection standard at port 1 from the event loop; the call
// fails with 200 when nothing was measured.
void Acquire(int channel, std::int32_t port, int standard)
{
    CheckPort1(port);
    ChannelCalibration(channel);
    if (!Calibrator)
        RaiseAutoError(200);
    MeasureFromEventLoop([channel, standard] {
        return Calibrator && Calibrator->Calibrate(channel, standard, true);
    });
}

} // namespace

void CheckPort1(std::int32_t port)
{
    if (port != 1)
        RaiseAutoError(222);
}

void SetPort1Method(int channel, std::int32_t port, int method)
{
    CheckPort1(port);
    ChannelCalibration(channel).SetCoefficientMethod(0, method);
}

// ---- COLLect ----

void TSCPI_SENSe_CORRection_COLLectImpl::CLEar()
{
    ChannelCalibration(Channel()).ClearStandards();
}

// A method that computes nothing (none chosen, standards missing, a method
// without a computation, standards that measured alike) fails and keeps the
// calibration in force, the measured standards and the method for another
// try.
void TSCPI_SENSe_CORRection_COLLectImpl::SAVE()
{
    TCalibr &cal = ChannelCalibration(Channel());
    const int port = cal.SelectedPort == 1 ? 1 : 0;
    QString refusal;
    if (!cal.ComputeErrorTerms(cal.Method[port], false, &refusal)) {
        if (!refusal.isEmpty())
            throw EAbort(refusal, 200);
        RaiseAutoError(200);
    }
    cal.SetCoefficientMethod(port, 0);
}

// ---- ACQuire ----

void TSCPI_SENSe_CORRection_COLLect_ACQuireImpl::put_LOAD(std::int32_t value)
{
    Acquire(Channel(), value, StdLoad);
}

void TSCPI_SENSe_CORRection_COLLect_ACQuireImpl::put_OPEN(std::int32_t value)
{
    Acquire(Channel(), value, StdOpen);
}

void TSCPI_SENSe_CORRection_COLLect_ACQuireImpl::put_SHORt(std::int32_t value)
{
    Acquire(Channel(), value, StdShort);
}

// ---- METHod ----

// Only (2, 1) exists: the standards measured at port 1 give its full
// one-port.
void TSCPI_SENSe_CORRection_COLLect_METHodImpl::put_ERESponse(const TAutoValue &value)
{
    SetEnhancedResponse(Channel(), value, false);
}

void TSCPI_SENSe_CORRection_COLLect_METHodImpl::put_SOLT1(std::int32_t value)
{
    SetPort1Method(Channel(), value, 4);
}

QString TSCPI_SENSe_CORRection_COLLect_METHodImpl::get_TYPE()
{
    const TCalibr &cal = ChannelCalibration(Channel());
    return MethodKeyword(cal.Method[cal.SelectedPort == 1 ? 1 : 0]);
}

void TSCPI_SENSe_CORRection_COLLect_METHod_RESPonseImpl::put_OPEN(std::int32_t value)
{
    SetPort1Method(Channel(), value, 2);
}

void TSCPI_SENSe_CORRection_COLLect_METHod_RESPonseImpl::put_SHORt(std::int32_t value)
{
    SetPort1Method(Channel(), value, 3);
}

// ---- DATA ----

TAutoValue TSCPI_SENSe_CORRection_COLLect_DATAImpl::get_LOAD(std::int32_t Pt)
{
    CheckPort1(Pt);
    return ReadStandard(Channel(), StdLoad, 0);
}

void TSCPI_SENSe_CORRection_COLLect_DATAImpl::put_LOAD(std::int32_t Pt, const TAutoValue &value)
{
    CheckPort1(Pt);
    WriteStandard(Channel(), StdLoad, 0, value);
}

TAutoValue TSCPI_SENSe_CORRection_COLLect_DATAImpl::get_OPEN(std::int32_t Pt)
{
    CheckPort1(Pt);
    return ReadStandard(Channel(), StdOpen, 0);
}

void TSCPI_SENSe_CORRection_COLLect_DATAImpl::put_OPEN(std::int32_t Pt, const TAutoValue &value)
{
    CheckPort1(Pt);
    WriteStandard(Channel(), StdOpen, 0, value);
}

TAutoValue TSCPI_SENSe_CORRection_COLLect_DATAImpl::get_SHORt(std::int32_t Pt)
{
    CheckPort1(Pt);
    return ReadStandard(Channel(), StdShort, 0);
}

void TSCPI_SENSe_CORRection_COLLect_DATAImpl::put_SHORt(std::int32_t Pt, const TAutoValue &value)
{
    CheckPort1(Pt);
    WriteStandard(Channel(), StdShort, 0, value);
}

TAutoValue TSCPI_SENSe_CORRection_COLLect_DATA_THRUImpl::get_MATCh(std::int32_t Rpt,
                                                                   std::int32_t Spt)
{
    CheckThru(Rpt, Spt);
    return ReadStandard(Channel(), StdThruMatch, 1);
}

void TSCPI_SENSe_CORRection_COLLect_DATA_THRUImpl::put_MATCh(std::int32_t Rpt, std::int32_t Spt,
                                                             const TAutoValue &value)
{
    CheckThru(Rpt, Spt);
    WriteStandard(Channel(), StdThruMatch, 1, value);
}

TAutoValue TSCPI_SENSe_CORRection_COLLect_DATA_THRUImpl::get_TRANsmission(std::int32_t Rpt,
                                                                          std::int32_t Spt)
{
    CheckThru(Rpt, Spt);
    return ReadStandard(Channel(), StdThru, 1);
}

void TSCPI_SENSe_CORRection_COLLect_DATA_THRUImpl::put_TRANsmission(std::int32_t Rpt,
                                                                    std::int32_t Spt,
                                                                    const TAutoValue &value)
{
    CheckThru(Rpt, Spt);
    WriteStandard(Channel(), StdThru, 1, value);
}
