#include "CalRanges.h"

#include "ChannelRules.h"
#include "Range.h"

TCalRange::TCalRange(TFObject *owner, int kind0, const TRange &source, int kind1)
    : TCalRange(owner, kind0, kind1)
{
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

TCalTerms TCalRange::Terms(double f, bool withPort1) const
{
    TCalTerms terms;
    const bool port0 = CalKind(0) != 0;
    const bool port1 = withPort1 && CalKind(1) != 0;
    if (Count() == 0 || (!port0 && !port1))
        return terms;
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
    const TCalTerms terms = Terms(f, false);
    er = terms.ER;
    ed = terms.ED;
    es = terms.ES;
}

TFixtRange::TFixtRange(TFObject *owner, const TRange &source) : TFContainer(owner)
{
    for (int i = 0; i < source.PointCount(); ++i)
        TFObject::Create<TFixtPoint>(this, source.Point(i)->Frequency);
}
