#include "Range.h"

void TRange::BuildPointList() {}
