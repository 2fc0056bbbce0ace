/*
 * Gives the TD25 form its protocol by passing T25FamilyDesign another S11 noise limit, its own
 * steps 11 and 12 and the title rows that match them.
 */
#include "FactoryTestTD25Unit.h"

#include "FactoryTestT25Unit.h"

TFactoryTestTD25 *FactoryTestTD25 = nullptr;

const TFactoryTestDesign &TFactoryTestTD25::DesignData()
{
    // Steps 11 and 12 take two rows each here, so steps 13 and 14 start at rows 38 and 40.
    static const TFactoryTestDesign design =
        T25FamilyDesign("TFactoryTestTD25", "TD25", "0,070 дБ",
                        {
                            {"Уровень собственного шума", 11, "Не более"},
                            {"ПЧ - 100 Гц, 1 - 6000 МГц", 0, "-112 дБм"},
                            {"Проверка установки аттенюатора 10 дБ", 12, ""},
                            {"1 - 6000 МГц", 0, "мин -10 макс -8 дБ"},
                        },
                        {0, 1, 3, 9, 16, 19, 21, 23, 25, 27, 34, 36, 38, 40}, "Измерение шума");
    return design;
}

TFactoryTestTD25::TFactoryTestTD25(QWidget *parent) : TFactoryTestForm(DesignData(), parent) {}
