// Remote commands that calibrate a channel of the running program.

#pragma once

#include <string>

// The commands of a one-port calibration of channel 1 with kit 1 from a
// short, an open and a load written for each of the points.
inline std::string OnePortCalibration(int points)
{
    const auto standard = [points](const char *name, const char *value) {
        std::string text = std::string(":SENS1:CORR:COLL:DATA:") + name + " 1";
        for (int i = 0; i < points; ++i)
            text += std::string(",") + value;
        return text;
    };
    return "SENS1:CORR:COLL:CKIT 1;:SENS1:CORR:COLL:METH:SOLT1 1;" + standard("OPEN", "0.95,-0.1") +
           ";" + standard("SHOR", "-0.9,0.1") + ";" + standard("LOAD", "0.02,0.01") +
           ";:SENS1:CORR:COLL:SAVE\n";
}
