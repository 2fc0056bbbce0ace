// The sub-class of one standard kind that the calibration-kit converter
// uses: one row per candidate, named as the converter names it.

#pragma once

#include "PickListBase.h"

// What the list needs of the kit converter. Kinds: 0 Open, 1 Short,
// 2 Load, 3 Thru.
class TSubClassCandidates
{
public:
    virtual ~TSubClassCandidates() = default;
    virtual int CandidateCount(int kind) const = 0;
    virtual QString SubClassName(int kind, int index) const = 0;
    // The chosen candidate of the kind, or -1.
    virtual int Chosen(int kind) const = 0;
    virtual void Select(int kind, int index) = 0;
};

class TSubClsListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    // Kind and converter are the caller's; the converter outlives the list.
    TSubClsListFrm(QWidget *owner, int kind, TSubClassCandidates *converter);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;

private:
    int FKind;
    TSubClassCandidates *FConverter;
};
