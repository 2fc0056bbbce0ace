/*
 * Stacks a caption, the bare file name and a gauge in one column; the caller moves the gauge
 * through SetProgress, and empty overrides switch off the ways the base page ends itself.
 */
#include "BackupUnit.h"

#include "Panel.h"
#include "ProgramGlobals.h"
#include "ViewPropertiesDM.h"

#include <QFileInfo>
#include <QProgressBar>

TBackupFrm::TBackupFrm(QWidget *owner, const QString &caption, const QString &fileName)
    : TBaseForm(owner), FCaption(caption)
{
    Font.PixelHeight = 15;
    pnMessage = new TPanel(this);
    pnMessage->setObjectName(QStringLiteral("pnMessage"));
    pnMessage->Tag = 1;
    pnMessage->SetCaption(QStringLiteral("Message"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    TranslateTexts();
    pnMessage->SetCaption(QFileInfo(fileName).fileName());
    if (!InvisibleMode)
        show();
    ArrangeControls();
}

void TBackupFrm::TranslateTexts()
{
    TopPanel->SetCaption(FCaption);
}

void TBackupFrm::UpdateValues()
{
    TBaseForm::UpdateValues();
}

void TBackupFrm::ArrangeControls()
{
    // The base sets CanvasFont, which TextWidth measures with below, so it must run first.
    TBaseForm::ArrangeControls();
    const int g = ViewProperties ? ViewProperties->Gap : 6;
    const int b = ViewProperties ? ViewProperties->ButtonHeight : 30;
    const int w = 3 * g + 2 * TextWidth(QStringLiteral("HHHHHHHHHH"));
    // With gap 6 and button height 30 the height is 114: rows at 6, 42 and 78, each 30 high, and a
    // gap below.
    resize(w, 3 * b + 4 * g);
    TopPanel->setGeometry(g, g, w - 2 * g, b);
    pnMessage->setGeometry(g, b + 2 * g, w - 2 * g, b);
    ProgressBar->setGeometry(g, 3 * g + 2 * b, w - 2 * g, b);
}

void TBackupFrm::SetProgress(int position, int maximum)
{
    // The range goes first because QProgressBar ignores a value beyond its maximum: 500 of 800
    // would be lost against the initial 100.
    if (maximum != ProgressBar->maximum())
        ProgressBar->setMaximum(maximum);
    ProgressBar->setValue(position);
}

void TBackupFrm::FormDeactivate() {}

void TBackupFrm::EscapeButtonClick() {}
