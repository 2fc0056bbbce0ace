// The limit table of the active trace: segments with their stimulus and
// response ends and their type, and the limit table files.

#pragma once

#include "LimitTableEditor.h"

class TLimitEditFrm : public TLimitTableEditor
{
    Q_OBJECT
public:
    explicit TLimitEditFrm(QWidget *owner);

protected:
    int SegmentCount(const TMeasurement &trace) const override;
    void InsertSegment(TMeasurement &trace, int index) override;
    void DeleteSegment(TMeasurement &trace, int index) override;
    QStringList Cells(const TMeasurement &trace, int i) const override;
    void EditCell(int column, int i, QChar firstKey) override;
    void SaveFile(TMeasurement &trace, const QString &fileName) override;
    void LoadFile(TMeasurement &trace, const QString &fileName) override;
};
