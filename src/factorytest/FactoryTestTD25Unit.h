// The factory test of model index 5: protocol "TD25" with 14 steps.

#pragma once

#include "FactoryTestForm.h"

class TFactoryTestTD25 : public TFactoryTestForm
{
    Q_OBJECT
public:
    explicit TFactoryTestTD25(QWidget *parent = nullptr);

    static const TFactoryTestDesign &DesignData();
};

extern TFactoryTestTD25 *FactoryTestTD25;
