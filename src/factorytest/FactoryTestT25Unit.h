// The factory test of model indexes 6 and 7: protocol "T25" with 14 steps.

#pragma once

#include "FactoryTestForm.h"

class TFactoryTestT25 : public TFactoryTestForm
{
    Q_OBJECT
public:
    explicit TFactoryTestT25(QWidget *parent = nullptr);

    static const TFactoryTestDesign &DesignData();
};

extern TFactoryTestT25 *FactoryTestT25;
