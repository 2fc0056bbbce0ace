#include "ScannerDM.h"

#include "ScannerUnit.h"

TScannerModule *ScannerModule = nullptr;

void TScannerModule::DataModuleCreate(void *)
{
    if (!Scanner)
        Scanner = TFObject::Create<TScanner>(nullptr);
}

void TScannerModule::DataModuleDestroy(void *)
{
    TFObject::Destroy(Scanner);
    Scanner = nullptr;
}
