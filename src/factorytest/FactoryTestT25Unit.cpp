/*
 * Builds the protocol rows and settings of the T25 form, and the part of them that the TD25
 * shares. T25FamilyRows joins common blocks of rows with the caller's rows for steps 11 and 12,
 * T25FamilyDesign wraps them in a TFactoryTestDesign, and DesignData keeps one such object for the
 * form's constructor. The rows and the stepRow numbers are written separately but describe one
 * table, so adding or removing a row shifts the numbers of the steps after it.
 */
#include "FactoryTestT25Unit.h"

#include <utility>

TFactoryTestT25 *FactoryTestT25 = nullptr;

namespace
{

// The blocks are joined in printing order. The middle field of a row is the step number on a
// step's title row and 0 on the rows that belong to the step above it.
std::vector<TProtocolRow> T25FamilyRows(const char *lowPowerS11Noise,
                                        const std::vector<TProtocolRow> &steps11And12)
{
    return JoinRows({
        ProtocolOpeningRows(),
        {
            {"Каналы, высокая мощность", 0, "6,5 дБ"},
            {"Каналы, низкая мощность", 0, "6,5 дБ"},
            {"S11, высокая мощность", 0, "9,0 дБ"},
            {"S11, низкая мощность", 0, "9,0 дБ"},
            {"Проверка уровня сигналов в каналах приемника", 0, ""},
            {"СКО каналов:", 4, "Не более"},
            {"Канал A, ПЧ - 1кГц, высокая мощность, 1 - 6000 МГц", 0, "0,003 дБ"},
            {"Канал R, ПЧ - 1кГц, высокая мощность, 1 - 6000 МГц", 0, "0,004 дБ"},
            {"СКО S11:", 0, ""},
            {"ПЧ - 1кГц, высокая мощность 1 - 6000 МГц", 0, "0,002 дБ"},
            {"ПЧ - 30кГц, высокая мощность 1 - 6000 МГц", 0, "0,009 дБ"},
            {"ПЧ - 0.1кГц, низкая мощность, 1 - 6000 МГц", 0, lowPowerS11Noise},
            {"Температурная стабильность S11", 5, "Не более"},
            {"1 - 2000 МГц", 0, "0,004 дБ/°С"},
            {"1 - 6000 МГц", 0, "0,015 дБ/°С"},
        },
        SettlingAndMechanicsRows("75 мкс", "0,005 дБ", "0,020 дБ"),
        {
            {"Уровень выходной мощности", 10, ""},
            {"1 - 50 МГц", 0, "Не менее -1 дБм"},
            {"", 0, "Не более +5 дБм"},
            {"50 - 5000 МГц", 0, "Не менее -15 дБм"},
            {"", 0, "Не более -6 дБм"},
            {"5000 - 6000 МГц", 0, "Не менее xx дБм"},
            {"", 0, "Не более xx дБм"},
        },
        steps11And12,
        {
            {"Проверка режима standby", 13, "Не более"},
            {"Изменение S11, 1 - 6000 МГц", 0, "0,01 дБ"},
        },
        IfChannelRows(14),
    });
}

} // namespace

// Kept outside the unnamed namespace because the TD25's unit calls it as well.
TFactoryTestDesign T25FamilyDesign(const char *className, const char *designation,
                                   const char *lowPowerS11Noise,
                                   const std::vector<TProtocolRow> &steps11And12,
                                   std::vector<int> stepRow, const char *noiseCaption)
{
    // The values are matched to the fields by position, so they must follow the field order of
    // TFactoryTestDesign.
    return TFactoryTestDesign{
        className,
        designation,
        T25FamilyRows(lowPowerS11Noise, steps11And12),
        std::move(stepRow),
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14},
        {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14},
        false,
        "01.01.2014",
        false,
        300,
        noiseCaption,
    };
}

const TFactoryTestDesign &TFactoryTestT25::DesignData()
{
    // The number at index n - 1 of the last list is the zero-based title row of step n. Step 11
    // takes rows 34 and 35; step 12 has a title and eight limits in rows 36 to 44, which puts step
    // 13 at 45.
    static const TFactoryTestDesign design = T25FamilyDesign(
        "TFactoryTestT25", "T25", "0,010 дБ",
        {
            {"Динамический диапазон измерений", 11, "Не менее"},
            {"ПЧ - 100 Гц, 1 - 6000 МГц", 0, "107 дБ"},
            {"Проверка установки аттенюаторов", 12, ""},
            {"0.25 дБ, 1 - 6000 МГц", 0, "мин -0.15  макс  -0.25"},
            {"0.5 дБ,  1 - 6000 МГц", 0, "мин -0.3   макс  -0.45"},
            {" 1 дБ,   1 - 6000 МГц", 0, "мин -0.6   макс  -0.9"},
            {" 2 дБ,   1 - 6000 МГц", 0, "мин -1.4   макс  -1.8"},
            {" 4 дБ,   1 - 6000 МГц", 0, "мин -3.2   макс  -3.6"},
            {" 8 дБ,   1 - 6000 МГц", 0, "мин -7.1   макс  -7.8"},
            {"16 дБ,  1 - 6000 МГц", 0, "мин -15.0 макс -15.6"},
            {"10 дБ,  1 - 6000 МГц", 0, "мин -9.5   макс  -8.0"},
        },
        {0, 1, 3, 9, 16, 19, 21, 23, 25, 27, 34, 36, 45, 47}, "Измерение диапазона");
    return design;
}

TFactoryTestT25::TFactoryTestT25(QWidget *parent) : TFactoryTestForm(DesignData(), parent) {}
