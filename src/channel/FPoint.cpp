/*
 * Creates calibration points with zero power and IF bandwidth, at identity terms.
 */
#include "FPoint.h"

TCalPoint::TCalPoint(TFObject *owner, double frequency) : TBasePoint(owner, frequency, 0.0, 0) {}
