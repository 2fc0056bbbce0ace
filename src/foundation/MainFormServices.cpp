#include "MainFormServices.h"

TMainFormServices *MainFormServices = nullptr;
