// The R&S NRP-Z power-sensor driver, bound when first needed so that the
// program runs without it. The external power meter uses it for its
// NRP-Z sensor type and calls TRsnrpz::Bind before every use.

#pragma once

#include "VisaUnit.h"

#include <QStringList>

using ViBoolean = ViUInt16;
using ViInt32 = std::int32_t;
using ViReal64 = double;

class TRsnrpz
{
public:
    TRsnrpz() = default;
    ~TRsnrpz();
    TRsnrpz(const TRsnrpz &) = delete;
    TRsnrpz &operator=(const TRsnrpz &) = delete;

    // True when the library and all ten entry points are there. A failed
    // attempt is repeated at the next call; a library that loaded but lacks
    // an entry point stays loaded.
    bool Bind();

    // The library files tried in turn. No such driver ships for Linux by
    // default, so the sensor type fails to connect until one is installed
    // under this name (or the list is changed).
    QStringList LibraryNames = {QStringLiteral("librsnrpz.so")};

    void *Module = nullptr;
    bool Bound = false;

    ViStatus (*rsnrpz_init)(ViRsrc resourceName, ViBoolean idQuery, ViBoolean resetDevice,
                            ViSession *handle) = nullptr;
    ViStatus (*rsnrpz_chan_info)(ViSession handle, ViInt32 channel, ViString infoType,
                                 ViInt32 bufferSize, ViChar info[]) = nullptr;
    ViStatus (*rsnrpz_avg_configureAvgAuto)(ViSession handle, ViInt32 channel,
                                            ViInt32 resolution) = nullptr;
    ViStatus (*rsnrpz_close)(ViSession handle) = nullptr;
    ViStatus (*rsnrpz_chan_setCorrectionFrequency)(ViSession handle, ViInt32 channel,
                                                   ViReal64 frequency) = nullptr;
    ViStatus (*rsnrpz_chans_initiate)(ViSession handle) = nullptr;
    ViStatus (*rsnrpz_chan_isMeasurementComplete)(ViSession handle, ViInt32 channel,
                                                  ViBoolean *complete) = nullptr;
    ViStatus (*rsnrpz_meass_fetchMeasurement)(ViSession handle, ViInt32 channel,
                                              ViReal64 *value) = nullptr;
    ViStatus (*rsnrpz_chans_zero)(ViSession handle) = nullptr;
    ViStatus (*rsnrpz_chans_isZeroingComplete)(ViSession handle, ViBoolean *complete) = nullptr;
};

extern TRsnrpz *Rsnrpz;
