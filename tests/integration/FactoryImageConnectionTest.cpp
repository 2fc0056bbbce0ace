// The factory image at connection, on the sweep tests' recording instrument
// given an EEPROM: the calibrator writes an image through the scanner's
// memory requests; at the next connection the scanner takes its serial
// number from the image header, the calibrator reads the image, and a
// channel's points come out corrected by its terms. Without an image the
// same points stay raw.

#include "Calibr.h"
#include "CalibratorChannelServices.h"
#include "CalibratorDM.h"
#include "CalibratorScannerAdapter.h"
#include "CalibratorSweepServices.h"
#include "ChannelServices.h"
#include "SettleAtOnce.h"
#include "SweepFixture.h"

#include <complex>

TEST(FactoryImageAtConnection, AnImageInTheInstrumentCorrectsTheChannels)
{
    const auto sleep = DeviceRequestSleep;
    DeviceRequestSleep = [](int) {};
    const TSettleAtOnce settle;
    const std::complex<double> er(0.9, 0.1), ed(0.05, -0.02), es(0.1, 0.05);
    for (bool withImage : {true, false}) {
        SCOPED_TRACE(withImage ? "image" : "erased");
        TSweepModel m(4);
        m.Dev().DemoMode = false;
        m.Link.Memory.assign(0x100000, 0xFF);
        TCalibrator calibrator;
        Calibrator = &calibrator;
        TCalibratorScannerAdapter adapter(*m.Scanner);
        calibrator.SetScanner(&adapter);
        TCalibratorSweepServices sweep(calibrator);
        SweepServices = &sweep;
        TCalibratorChannelServices channel(calibrator);
        ChannelServices = &channel;

        if (withImage) {
            TCalibr &f = *calibrator.FactoryCalibr;
            // A full one-port calibration: all three terms apply.
            f.CorrType[0] = 4;
            f.CalRange = TCalRange::CreateFromFrequencies(4, {1.0, 10000.0, 20000.0}, 0);
            for (int i = 0; i < 3; ++i) {
                TCalPoint &p = *f.CalRange->Point(i);
                p.SetTerm0(0, {er.real(), er.imag()});
                p.SetTerm1(0, {ed.real(), ed.imag()});
                p.SetTerm2(0, {es.real(), es.imag()});
            }
            f.Header.SweepMode = 3;
            f.Header.Points = 3;
            m.Scanner->Connected = true;
            m.Scanner->SerialNumber = 777;
            ASSERT_TRUE(calibrator.SaveFactoryCalibration());
            m.Scanner->Connected = false;
            m.Scanner->SerialNumber = 0;
            calibrator.ClearFactoryCalibration();
        }

        TRange *range = TFObject::Create<TRange>(m.Scanner);
        range->SetStartFrequency(100);
        range->SetStopFrequency(300);
        range->SetPointCount(3);
        range->SetActive(true);
        m.Scanner->OnLinkConnected(nullptr);
        ASSERT_TRUE(m.Scanner->Connected);
        EXPECT_EQ(m.Scanner->SerialNumber, withImage ? 777u : 0u);
        EXPECT_EQ(calibrator.IsFactoryCalibrationEmpty(0), !withImage);

        m.Scanner->StartItem(0);
        m.Scanner->State = ScanWait;
        ASSERT_EQ(m.Scanner->DecodeReply(PointReply(1, 0.3f, 0.4f)), 1);
        const TComplex got = range->Point(1)->Ratio;
        const std::complex<double> raw(0.3f, 0.4f);
        const std::complex<double> want = withImage ? (raw - ed) / (er + es * (raw - ed)) : raw;
        EXPECT_NEAR(got.Re, want.real(), 1e-6);
        EXPECT_NEAR(got.Im, want.imag(), 1e-6);

        ChannelServices = nullptr;
        Calibrator = nullptr;
    }
    DeviceRequestSleep = sleep;
}
