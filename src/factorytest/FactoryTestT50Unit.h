// The factory test of model index 1: protocol "MORAV T50" with 14 steps.

#pragma once

#include "FactoryTestForm.h"

class TFactoryTestT50 : public TFactoryTestForm
{
    Q_OBJECT
public:
    explicit TFactoryTestT50(QWidget *parent = nullptr);

    static const TFactoryTestDesign &DesignData();
};

extern TFactoryTestT50 *FactoryTestT50;
