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

// The TD25 prints the T25's protocol but for the limit of the S11 noise at
// low power and for its own noise and attenuator steps (11 and 12), which
// move the first rows of the later steps; its form is the T25's otherwise.
TFactoryTestDesign T25FamilyDesign(const char *className, const char *designation,
                                   const char *lowPowerS11Noise,
                                   const std::vector<TProtocolRow> &steps11And12,
                                   std::vector<int> stepRow, const char *noiseCaption);
