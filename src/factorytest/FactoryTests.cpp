/*
 * Creates and frees the factory-test forms behind the global pointers and maps a model index to
 * one of them. The creation also installs the hook that opens the service page, which is tied to
 * the same parent and so goes away together with the forms.
 */
#include "FactoryTests.h"

#include "FactoryTestT20Unit.h"
#include "FactoryTestT25Unit.h"
#include "FactoryTestT50Unit.h"
#include "FactoryTestT55Unit.h"
#include "FactoryTestT70Unit.h"
#include "FactoryTestTD25Unit.h"
#include "MainHooks.h"
#include "ServiceUnit.h"

void CreateFactoryTests(QWidget *parent)
{
    FactoryTestT25 = new TFactoryTestT25(parent);
    FactoryTestTD25 = new TFactoryTestTD25(parent);
    FactoryTestT50 = new TFactoryTestT50(parent);
    FactoryTestT55 = new TFactoryTestT55(parent);
    FactoryTestT20 = new TFactoryTestT20(parent);
    FactoryTestT70 = new TFactoryTestT70(parent);
    ServicePageOpenHook = [parent] {
        TServiceFrm page(parent);
        page.ShowModal();
    };
}

// Must run before parent is destroyed, or the pointers would outlive the forms it owns. The hook
// goes first, then the forms in reverse order of creation.
void DestroyFactoryTests()
{
    ServicePageOpenHook = nullptr;
    delete FactoryTestT70;
    FactoryTestT70 = nullptr;
    delete FactoryTestT20;
    FactoryTestT20 = nullptr;
    delete FactoryTestT55;
    FactoryTestT55 = nullptr;
    delete FactoryTestT50;
    FactoryTestT50 = nullptr;
    delete FactoryTestTD25;
    FactoryTestTD25 = nullptr;
    delete FactoryTestT25;
    FactoryTestT25 = nullptr;
}

TFactoryTestForm *FactoryTestForModel(int modelIndex)
{
    switch (modelIndex) {
    case 0:
        return FactoryTestT20;
    case 1:
        return FactoryTestT50;
    case 5:
        return FactoryTestTD25;
    case 6:
    case 7:
        return FactoryTestT25;
    case 8:
    case 9:
        return FactoryTestT70;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
        return FactoryTestT55;
    // Indexes such as 2 to 4 and 10 end here, so callers must check for null.
    default:
        return nullptr;
    }
}
