// The factory test of model indexes 11 to 15: protocol "MORAV T55 (T51)" with 13 steps.

#pragma once

#include "FactoryTestForm.h"

class TFactoryTestT55 : public TFactoryTestForm
{
    Q_OBJECT
public:
    explicit TFactoryTestT55(QWidget *parent = nullptr);

    static const TFactoryTestDesign &DesignData();
};

extern TFactoryTestT55 *FactoryTestT55;
