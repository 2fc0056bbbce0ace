#include "FixtParam.h"

int TFixtParam::ValidCount() const
{
    const std::size_t n = Frequencies.size();
    if (S11.size() != n || S21.size() != n || S12.size() != n || S22.size() != n)
        return 0;
    return static_cast<int>(n);
}
