#include "TraceServices.h"

TTraceServices *TraceServices = nullptr;
