// The per-point lists a channel owns besides its own points: a calibration's
// error terms on the channel grid, a fixture network resampled onto it, and
// the power-adjust table. Each is a container of point records.

#pragma once

#include "FPoint.h"
#include "FStorage.h"

#include <memory>

class TCalRange : public TFContainer
{
public:
    TCalRange(TFObject *owner, int kind0, int kind1) : TFContainer(owner), Kind{kind0, kind1} {}

    int Kind[2]; // the calibration kinds of port 0 and port 1
    TCalPoint *Point(int i) const { return static_cast<TCalPoint *>(Items(i)); }
    int CalKind(int port) const { return Kind[port == 1 ? 1 : 0]; }

    // Index of the lower point of the interval that holds f (MHz); needs at
    // least two points.
    int FindInterval(double f) const;
    // ER, ED and ES of port 0 at f (MHz), interpolated between the points
    // around f and extrapolated from the end intervals outside them; the
    // identity terms when port 0 has no calibration kind. With fewer than
    // two points there is no interval: a single point's terms hold at every
    // frequency, and no point at all gives the identity terms.
    void InterpolateOnePortTerms(double f, TComplex &er, TComplex &ed, TComplex &es) const;
};

class TFixtRange : public TFContainer
{
public:
    explicit TFixtRange(TFObject *owner) : TFContainer(owner) {}
    TFixtPoint *Point(int i) const { return static_cast<TFixtPoint *>(Items(i)); }
};

class TPowerAdjust : public TFContainer
{
public:
    explicit TPowerAdjust(TFObject *owner) : TFContainer(owner) {}

    bool HasData = false;
    TPowerAdjPoint *Point(int i) const { return static_cast<TPowerAdjPoint *>(Items(i)); }
};

// Owned objects of the object tree, freed the tree's way.
struct TFObjectDeleter {
    void operator()(TFObject *obj) const { TFObject::Destroy(obj); }
};
template <class T> using TOwned = std::unique_ptr<T, TFObjectDeleter>;
