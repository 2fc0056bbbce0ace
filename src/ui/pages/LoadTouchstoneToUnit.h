// Where a recalled Touchstone file goes.

#pragma once

#include "PickListBase.h"

// A pick list page that supplies its own rows and handles reading and writing the choice itself.
class TLoadTouchstoneToFrm : public TPickListFrm
{
    Q_OBJECT
public:
    explicit TLoadTouchstoneToFrm(QWidget *owner);
    QVector<TPickRow> Rows() const override;

protected:
    bool ReadValue(int &value) const override;
    void WriteValue(int value) override;
};
