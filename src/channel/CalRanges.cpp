/*
 * Builds tables of calibration points and works out their complex error terms at arbitrary
 * frequencies. A look-up picks an interval with FindInterval, turns the frequency into a fraction
 * t and blends the two end points in polar form. ResampleOnePortOnto fills a whole target table by
 * the same rule, copying or reusing work where the result stays the same.
 */
#include "CalRanges.h"

#include "ChannelRules.h"
#include "Range.h"

#include <limits>

TCalRange::TCalRange(TFObject *owner, int kind0, const TRange &source, int kind1)
    : TCalRange(owner, kind0, kind1)
{
    // Source order is kept unchecked, yet FindInterval's bisection relies on rising frequencies.
    for (int i = 0; i < source.PointCount(); ++i)
        TFObject::Create<TCalPoint>(this, source.Point(i)->Frequency);
}

TCalRange::TCalRange(TFObject *owner, int kind0, const std::vector<double> &frequencies, int kind1)
    : TCalRange(owner, kind0, kind1)
{
    for (double f : frequencies)
        TFObject::Create<TCalPoint>(this, f);
}

TOwned<TCalRange>
TCalRange::CreateFromFrequencies(int kind0, const std::vector<double> &frequencies, int kind1)
{
    return TOwned<TCalRange>(TFObject::Create<TCalRange>(nullptr, kind0, frequencies, kind1));
}

QString TCalRange::CalKindName(int port) const
{
    static const char *const names[] = {"", "RT", "RO", "RS", "F1", "OP"};
    const int kind = CalKind(port);
    return kind >= 0 && kind <= 5 ? QLatin1String(names[kind]) : QString();
}

// Returns the lower index of the interval for f. A frequency equal to an inner point belongs to
// the interval below it: with 10, 20, 30, 40 and f = 20 the result is 0, with f = 25 it is 1.
// Frequencies outside the table take the end interval, so the caller's t leaves 0..1. Below two
// points the result is 0 and has no upper neighbour.
int TCalRange::FindInterval(double f) const
{
    const int n = Count();
    if (n < 2)
        return 0;
    if (f < Point(0)->Frequency)
        return 0;
    if (f > Point(n - 1)->Frequency)
        return n - 2;
    int lo = 0;
    int hi = n - 1;
    while (hi - lo >= 2) {
        const int m = (lo + hi) / 2;
        if (f > Point(m)->Frequency)
            lo = m;
        else
            hi = m;
    }
    return lo == n - 1 ? n - 2 : lo;
}

// Port 0 supplies ER, ED and ES, port 1 ET and Spare; a port of kind 0 leaves its fields at their
// defaults.
TCalTerms TCalRange::Terms(double f, bool withPort1) const
{
    TCalTerms terms;
    const bool port0 = CalKind(0) != 0;
    const bool port1 = withPort1 && CalKind(1) != 0;
    if (Count() == 0 || (!port0 && !port1))
        return terms;
    // A single point has no interval, so its terms serve every frequency.
    if (Count() == 1) {
        const TCalPoint *p = Point(0);
        if (port0) {
            terms.ER = p->ER[0];
            terms.ED = p->ED[0];
            terms.ES = p->ES[0];
        }
        if (port1) {
            terms.ET = p->ET[1];
            terms.Spare = p->Spare[1];
        }
        return terms;
    }
    const int i = FindInterval(f);
    const TCalPoint *a = Point(i);
    const TCalPoint *b = Point(i + 1);
    // Equal end frequencies would divide by zero; t = 0 takes the lower point.
    const double t = SameValue(a->Frequency, b->Frequency)
                         ? 0
                         : (f - a->Frequency) / (b->Frequency - a->Frequency);
    if (port0) {
        terms.ER = InterpolateComplexPolar(a->ER[0], b->ER[0], t);
        terms.ED = InterpolateComplexPolar(a->ED[0], b->ED[0], t);
        terms.ES = InterpolateComplexPolar(a->ES[0], b->ES[0], t);
    }
    if (port1) {
        terms.ET = InterpolateComplexPolar(a->ET[1], b->ET[1], t);
        terms.Spare = InterpolateComplexPolar(a->Spare[1], b->Spare[1], t);
    }
    return terms;
}

TCalTerms TCalRange::InterpolateTerms(double f) const
{
    return Terms(f, true);
}

void TCalRange::InterpolateOnePortTerms(double f, TComplex &er, TComplex &ed, TComplex &es) const
{
    // All three outputs are overwritten, with default terms when port 0 has kind 0 or the table is
    // empty.
    const TCalTerms terms = Terms(f, false);
    er = terms.ER;
    ed = terms.ED;
    es = terms.ES;
}

// Tells whether interpolating at these frequencies would just return each point's own terms. The
// grid 10, 20, 20 fails: FindInterval(20) gives 0, so the third point would receive the second's
// terms.
bool TCalRange::IsOwnGrid(int count, const std::function<double(int)> &at) const
{
    if (count != Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const double f = Point(i)->Frequency;
        if (at(i) != f)
            return false;
        // On a strictly rising grid a point's frequency ends the interval
        // below it (t = 1), and so gets the point's own terms; a repeated or
        // falling frequency takes another point's terms.
        if (i > 0 && (!(f > Point(i - 1)->Frequency) || SameValue(Point(i - 1)->Frequency, f)))
            return false;
    }
    return true;
}

namespace
{

// Port 0's three terms at one point of a table, in the form the polar
// interpolation takes them.
struct TPolarTerms {
    TPolarEnd ER, ED, ES;
};

TPolarTerms PolarTerms(const TCalPoint &p)
{
    return {PolarEnd(p.ER[0]), PolarEnd(p.ED[0]), PolarEnd(p.ES[0])};
}

} // namespace

// Fills port 0's terms in target, leaving its frequencies and port 1 terms alone. A null at means
// target's own frequencies; otherwise at must hold target.Count() values.
void TCalRange::ResampleOnePortOnto(TCalRange &target, const double *at) const
{
    const int n = Count();
    const auto frequencyOf = [&target, at](int j) {
        return at ? at[j] : target.Point(j)->Frequency;
    };
    // Kind 0 is excluded because interpolation then yields default terms, not the stored ones.
    if (CalKind(0) != 0 && IsOwnGrid(target.Count(), frequencyOf)) {
        for (int i = 0; i < n; ++i) {
            const TCalPoint *p = Point(i);
            TCalPoint *q = target.Point(i);
            q->ER[0] = p->ER[0];
            q->ED[0] = p->ED[0];
            q->ES[0] = p->ES[0];
        }
        return;
    }
    if (CalKind(0) == 0 || n < 2) {
        for (int j = 0; j < target.Count(); ++j) {
            TCalPoint *q = target.Point(j);
            InterpolateOnePortTerms(frequencyOf(j), q->ER[0], q->ED[0], q->ES[0]);
        }
        return;
    }
    // Walking forward matches the bisection only on a table that does not descend.
    bool rising = true;
    for (int i = 1; i < n && rising; ++i)
        rising = Point(i)->Frequency >= Point(i - 1)->Frequency;
    // The interval's ends in polar form, taken once per interval rather than
    // once per target point.
    int interval = -1;
    TPolarTerms a, b;
    // Minus infinity lets the first target start the walk at interval 0.
    double last = -std::numeric_limits<double>::infinity();
    int i = 0;
    for (int j = 0; j < target.Count(); ++j) {
        TCalPoint *q = target.Point(j);
        const double f = frequencyOf(j);
        // The strict comparison in the walk keeps FindInterval's rule for equal frequencies, and
        // the n − 2 limit keeps i + 1 valid. A target that steps back is bisected, which also
        // resets i for later walking.
        if (rising && f >= last) {
            // FindInterval's answer rises with f: walk on from the last one.
            while (i < n - 2 && Point(i + 1)->Frequency < f)
                ++i;
        } else {
            i = FindInterval(f);
        }
        last = f;
        if (i != interval) {
            // Moving up one interval makes the old upper end the new lower end, so a must be set
            // before b is replaced.
            a = interval >= 0 && i == interval + 1 ? b : PolarTerms(*Point(i));
            b = PolarTerms(*Point(i + 1));
            interval = i;
        }
        const double fa = Point(i)->Frequency;
        const double fb = Point(i + 1)->Frequency;
        const double t = SameValue(fa, fb) ? 0 : (f - fa) / (fb - fa);
        q->ER[0] = InterpolatePolarEnds(a.ER, b.ER, t);
        q->ED[0] = InterpolatePolarEnds(a.ED, b.ED, t);
        q->ES[0] = InterpolatePolarEnds(a.ES, b.ES, t);
    }
}

TFixtRange::TFixtRange(TFObject *owner, const TRange &source) : TFContainer(owner)
{
    for (int i = 0; i < source.PointCount(); ++i)
        TFObject::Create<TFixtPoint>(this, source.Point(i)->Frequency);
}
