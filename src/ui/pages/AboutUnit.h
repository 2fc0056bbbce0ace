// The About dialog: the analyzer's description as title, the program
// version, the hardware revision, the serial number and the project's web
// and mail links, which open in the desktop's browser or mail program.

#pragma once

#include "BaseFormUnit.h"

#include <QUrl>
#include <functional>

// The project's addresses, each shown with a leading space.
extern const char *const AboutWebAddress;
extern const char *const AboutMailAddress;

// Opens a link in the desktop's program for it (QDesktopServices::openUrl);
// tests replace it.
extern std::function<void(const QUrl &url)> OpenUrlHook;
// The pause after a link has been handed to the desktop; tests replace it.
extern std::function<void(int ms)> AboutSleep;

class TAboutFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    TLbButton *btOk;
    TPanel *pnSoftware, *pnSoftwareValue;
    TPanel *pnHardware, *pnHardwareValue;
    TPanel *pnSerial, *pnSerialValue;
    TPanel *pnWWW, *pnWWWValue;
    TPanel *pnEmail, *pnEmailValue;

    void btOkMouseDown();
    void pnWWWValueMouseDown();
    void pnEmailValueMouseDown();

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};
