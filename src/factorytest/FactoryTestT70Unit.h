// The factory test of model indexes 8 and 9: protocol "T70" with 13 steps.

#pragma once

#include "FactoryTestForm.h"

class TFactoryTestT70 : public TFactoryTestForm
{
    Q_OBJECT
public:
    explicit TFactoryTestT70(QWidget *parent = nullptr);

    static const TFactoryTestDesign &DesignData();
};

extern TFactoryTestT70 *FactoryTestT70;
