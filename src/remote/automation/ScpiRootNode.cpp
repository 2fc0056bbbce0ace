// The root node of the tree: the sweep abort. Its getters are generated.

#include "AutoHost.h"
#include "ScannerUnit.h"
#include "T20LibClasses.h"

// "ABORt": stop the sweep; a continuous sweep starts again from the first
// item, a single one falls back to Hold.
void TSCPIImpl::ABORt()
{
    TScanner &scanner = AutomationScannerRef();
    scanner.Stop();
    if (scanner.TriggerMode == TriggerContinuous)
        scanner.Start(0);
    else if (scanner.TriggerMode == TriggerSingle)
        scanner.SetTriggerMode(TriggerHold);
}
