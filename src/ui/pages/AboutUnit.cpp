/*
 * Builds the About page from label and value panels, fills them from the device and opens the two
 * links. The constructor creates the controls first, since translating, filling and arranging all
 * use them. A click on a link value reads the address back from the panel's caption and hands it
 * to OpenLink, which goes through two replaceable hooks.
 */
#include "AboutUnit.h"

#include "DeviceDM.h"
#include "DialogStyle.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Panel.h"
#include "ScannerServices.h"
#include "SettingsPageKit.h"

#include <QDesktopServices>
#include <QThread>

const char *const AboutWebAddress = "https://vorm.sourceforge.io";
const char *const AboutMailAddress = "vorm-support@users.sourceforge.net";

std::function<void(const QUrl &url)> OpenUrlHook = [](const QUrl &url) {
    QDesktopServices::openUrl(url);
};
std::function<void(int ms)> AboutSleep = [](int ms) { QThread::msleep(ms); };

namespace
{

void OpenLink(const QString &link)
{
    // Either hook may be empty, and its step is then skipped. The pause blocks the calling thread
    // for its 100 ms.
    if (OpenUrlHook)
        OpenUrlHook(QUrl(link, QUrl::StrictMode));
    if (AboutSleep)
        AboutSleep(100);
}

} // namespace

TAboutFrm::TAboutFrm(QWidget *owner) : TBaseForm(owner)
{
    btOk = MakeGreyPageButton(this, QStringLiteral("btOk"), [this] { btOkMouseDown(); });
    MakePanelPair(this, QStringLiteral("pnSoftware"), {}, pnSoftware, pnSoftwareValue);
    MakePanelPair(this, QStringLiteral("pnHardware"), {}, pnHardware, pnHardwareValue);
    MakePanelPair(this, QStringLiteral("pnSerial"), {}, pnSerial, pnSerialValue);
    MakePanelPair(
        this, QStringLiteral("pnWWW"), [this] { pnWWWValueMouseDown(); }, pnWWW, pnWWWValue);
    MakePanelPair(
        this, QStringLiteral("pnEmail"), [this] { pnEmailValueMouseDown(); }, pnEmail,
        pnEmailValue);

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TAboutFrm::TranslateTexts()
{
    pnSoftware->SetCaption(Spaced(Translate(QStringLiteral("Software Version"))));
    pnHardware->SetCaption(Spaced(Translate(QStringLiteral("Hardware Revision"))));
    pnSerial->SetCaption(Spaced(Translate(QStringLiteral("Serial Number"))));
    pnWWW->SetCaption(QStringLiteral(" WWW"));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

// Without a device the title, software version and serial number keep their former captions. The
// hardware revision is asked for only while connected; otherwise 1.0 is shown.
void TAboutFrm::UpdateValues()
{
    if (Device) {
        TopPanel->SetCaption(Device->GetDescription());
        pnSoftwareValue->SetCaption(Spaced(Device->GetFileVersionText()));
        const bool connected = ScannerServices && ScannerServices->IsConnected();
        pnHardwareValue->SetCaption(
            Spaced(connected ? Device->GetHardwareRevision() : QStringLiteral("1.0")));
        pnSerialValue->SetCaption(Spaced(Device->GetSerialText()));
    } else {
        pnHardwareValue->SetCaption(QStringLiteral(" 1.0"));
    }
    pnWWWValue->SetCaption(Spaced(QLatin1String(AboutWebAddress)));
    pnEmail->SetCaption(QStringLiteral(" e-mail"));
    pnEmailValue->SetCaption(Spaced(QLatin1String(AboutMailAddress)));
    TBaseForm::UpdateValues();
}

void TAboutFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int g = PageGap();
    const int b = PageButtonHeight();
    const int width = TextWidth(QString(30, QLatin1Char('H'))) + 2 * g;
    // Seven rows with eight gaps: the title, five pairs and the button. With b = 20 and g = 5 the
    // height is 180.
    resize(width, 8 * g + 7 * b);
    TopPanel->setGeometry(TRect(g, g, width - g, g + b).ToQRect());
    TPanel *const pairs[5][2] = {{pnSoftware, pnSoftwareValue},
                                 {pnHardware, pnHardwareValue},
                                 {pnSerial, pnSerialValue},
                                 {pnWWW, pnWWWValue},
                                 {pnEmail, pnEmailValue}};
    // Row 0 is the title, so the pairs start at 1. With b = 20 and g = 5, the first pair runs from
    // 30 to 50 and the button below the last one from 155 to 175.
    for (int k = 1; k <= 5; ++k)
        LayoutLabelValuePanels(pairs[k - 1][0], pairs[k - 1][1],
                               TRect(g, k * b + (k + 1) * g, width - g, (k + 1) * (g + b)));
    btOk->setGeometry(TRect(g, 6 * b + 7 * g, width - g, 7 * (g + b)).ToQRect());
}

void TAboutFrm::btOkMouseDown()
{
    CloseDialog(2);
}

void TAboutFrm::pnWWWValueMouseDown()
{
    // The caption carries a leading blank for looks, which strict URL parsing would not accept in
    // front of the scheme.
    OpenLink(pnWWWValue->Caption().trimmed());
}

void TAboutFrm::pnEmailValueMouseDown()
{
    OpenLink(QStringLiteral("mailto:") + pnEmailValue->Caption().trimmed());
}

// All three keys close the page just as the button does, with the same result. Setting the key to
// 0 tells the caller that it has been used.
void TAboutFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkCancel || key == vkReturn || key == vkEscape) {
        key = 0;
        btOkMouseDown();
    }
}
