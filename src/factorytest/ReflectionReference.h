// What the reflection steps of the factory forms share: the sweep they set
// on the active channel and the response calibration to an Open on port 1.

#pragma once

// One update of the active channel: start and stop (MHz), points, IF
// bandwidth (Hz), linear sweep.
void SetLinearSweep(double start, double stop, int points, int ifBandwidth);

// Measures the Open on port 1 of the active channel (one sweep under the
// "Calibration" wait window) and, when it was measured, makes a response
// calibration from it with ideal standards, which switches the channel's
// correction on. False when the operator cancelled or nothing was computed;
// the channel then keeps its previous correction.
bool OpenResponseCalibration();
