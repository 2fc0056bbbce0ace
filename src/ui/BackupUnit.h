// The small progress window shown while the contents of a calibration
// module are copied to a file: a caption, the file name and a gauge. The
// caller creates it, updates it and frees it when done.

#pragma once

#include "BaseFormUnit.h"

class QProgressBar;

class TBackupFrm : public TBaseForm
{
    Q_OBJECT
public:
    // Shown modeless at once, unless the program runs invisibly.
    TBackupFrm(QWidget *owner, const QString &caption, const QString &fileName);

    void SetProgress(int position, int maximum);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    TPanel *pnMessage;
    QProgressBar *ProgressBar;

protected:
    // The caller owns the window and frees it: neither Escape nor a click
    // elsewhere may free it under the caller's hands.
    void FormDeactivate() override;
    void EscapeButtonClick() override;

private:
    QString FCaption;
};
