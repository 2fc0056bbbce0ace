// The factory test of model index 0: protocol "MORAV T20" with 14 steps.

#pragma once

#include "FactoryTestForm.h"

class TFactoryTestT20 : public TFactoryTestForm
{
    Q_OBJECT
public:
    explicit TFactoryTestT20(QWidget *parent = nullptr);

    static const TFactoryTestDesign &DesignData();
};

extern TFactoryTestT20 *FactoryTestT20;
