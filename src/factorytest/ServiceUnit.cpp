#include "ServiceUnit.h"

#include "DeviceDM.h"
#include "FactoryTestForm.h"
#include "FactoryTests.h"
#include "FileQuestions.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Panel.h"
#include "SettingsPageKit.h"

#include <QFileInfo>

namespace
{

constexpr int PerformanceTestFileKind = 5;

TFactoryTestForm *ConnectedModelForm()
{
    return Device ? FactoryTestForModel(Device->ModelIndex) : nullptr;
}

} // namespace

TServiceFrm::TServiceFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("TServiceFrm"));
    btCreateReport = MakeGreyPageButton(this, QStringLiteral("btCreateReport"),
                                        [this] { btCreateReportMouseDown(); });
    btOpenReport = MakeGreyPageButton(this, QStringLiteral("btOpenReport"),
                                      [this] { btOpenReportMouseDown(); });
    btClose = MakeGreyPageButton(this, QStringLiteral("btClose"), [this] { CloseDialog(1); });
    TranslateTexts();
    ArrangeControls();
}

void TServiceFrm::TranslateTexts()
{
    setWindowTitle(Translate(QStringLiteral("Service")));
    if (TopPanel)
        TopPanel->SetCaption(Translate(QStringLiteral("Service")));
    btCreateReport->SetCaption(Translate(QStringLiteral("Create Factory Report")));
    btOpenReport->SetCaption(Translate(QStringLiteral("Open Factory Report")));
    btClose->SetCaption(Translate(QStringLiteral("Close")));
}

void TServiceFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int top = TopPanel ? TopPanel->height() : 0;
    btCreateReport->setGeometry(10, top + 10, 240, 36);
    btOpenReport->setGeometry(10, top + 52, 240, 36);
    btClose->setGeometry(10, top + 104, 240, 36);
    resize(260, top + 150);
}

void TServiceFrm::btCreateReportMouseDown()
{
    SetAside(true);
    if (TFactoryTestForm *form = ConnectedModelForm())
        form->CreateReport();
    SetAside(false);
}

void TServiceFrm::btOpenReportMouseDown()
{
    SetAside(true);
    QString fileName;
    if (BrowseFile(Translate(QStringLiteral("Open Factory Report")), PerformanceTestFileKind,
                   fileName) &&
        QFileInfo(fileName).isFile()) {
        if (TFactoryTestForm *form = ConnectedModelForm())
            form->OpenReport(fileName);
    }
    SetAside(false);
}
