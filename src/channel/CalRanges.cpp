#include "CalRanges.h"

#include "ChannelRules.h"

int TCalRange::FindInterval(double f) const
{
    const int n = Count();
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

void TCalRange::InterpolateOnePortTerms(double f, TComplex &er, TComplex &ed, TComplex &es) const
{
    er = {1, 0};
    ed = {0, 0};
    es = {0, 0};
    if (CalKind(0) == 0 || Count() == 0)
        return;
    if (Count() == 1) {
        er = Point(0)->ER[0];
        ed = Point(0)->ED[0];
        es = Point(0)->ES[0];
        return;
    }
    const int i = FindInterval(f);
    const TCalPoint *a = Point(i);
    const TCalPoint *b = Point(i + 1);
    const double t = SameValue(a->Frequency, b->Frequency)
                         ? 0
                         : (f - a->Frequency) / (b->Frequency - a->Frequency);
    er = InterpolateComplexPolar(a->ER[0], b->ER[0], t);
    ed = InterpolateComplexPolar(a->ED[0], b->ED[0], t);
    es = InterpolateComplexPolar(a->ES[0], b->ES[0], t);
}
