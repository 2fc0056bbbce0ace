// Program-level choices, reached from the System page: the analyzer model
// (through the analyzer selector), demo mode, the SCPI network setup, the
// plug-ins, the language and a performance test that is always disabled.
// A demo-mode switch takes effect through a restart.

#pragma once

#include "BaseFormUnit.h"

class TMiscSettingsFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TMiscSettingsFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    TPanel *pnModel, *pnModelValue;
    TPanel *pnDemoMode, *pnDemoModeValue;
    TLbButton *btNetworkSetup;
    TLbButton *btPerfTest;
    TLbButton *btPlugins;
    TLbButton *btLanguage;
    TLbButton *btOk;

    void pnModelMouseDown();
    void pnDemoModeMouseDown();
    void btNetworkSetupMouseDown();
    void btPerfTestMouseDown() {}
    void btPluginsMouseDown();
    void btLanguageMouseDown();
    void btOkMouseDown();

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
