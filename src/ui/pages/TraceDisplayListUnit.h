// What the active trace shows: data, memory, both or nothing; the memory
// rows only while the trace has a memory trace.

#pragma once

#include "PickListBase.h"

class TTraceDisplayListFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TTraceDisplayListFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    int Shown() const override;
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;

private:
    bool HasMemory() const;
};
