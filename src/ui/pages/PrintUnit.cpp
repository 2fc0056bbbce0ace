/*
 * Runs the page for the options of saved screen images and starts the saving itself. The options
 * live in MainFrm: the toggles call its setters and UpdateValues reads its fields back, while the
 * colour is chosen in a separate pick list. The two save buttons work only once the main form
 * reports that it is created. One of them asks for a file name first, the other leaves everything
 * to the main form.
 */
#include "PrintUnit.h"

#include "DialogStyle.h"
#include "FileQuestions.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "PageControls.h"
#include "PageLayout.h"
#include "Panel.h"

#include <QFileInfo>
#include <algorithm>

TPrintFrm::TPrintFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("PrintFrm"));
    MakeLabelValue(this, pnPrintColor, pnPrintColorValue, QStringLiteral("pnPrintColor"),
                   [this] { pnPrintColorMouseDown(); });
    MakeLabelValue(this, pnInvertImage, pnInvertImageValue, QStringLiteral("pnInvertImage"),
                   [this] { pnInvertImageMouseDown(); });
    MakeLabelValue(this, pnPrintDate, pnPrintDateValue, QStringLiteral("pnPrintDate"),
                   [this] { pnPrintDateMouseDown(); });
    btPrintWithWord = MakePageButton(this, QStringLiteral("btPrintWithWord"), QString(),
                                     [this] { btPrintWithWordMouseDown(); });
    btSaveScreenShot = MakePageButton(this, QStringLiteral("btSaveScreenShot"), QString(),
                                      [this] { btSaveScreenShotMouseDown(); });
    btOk = MakePageButton(this, QStringLiteral("btOk"), QString(), [this] { btOkMouseDown(); });
    // The captions, values and positions are set on the panels made above, so these calls have to
    // stay at the end.
    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TPrintFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Print")));
    // A single ampersand is what the captions show for "&&".
    pnPrintColor->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Print Color")));
    pnInvertImage->SetCaption(QLatin1Char(' ') + Translate(QStringLiteral("Invert Image")));
    // The doubled ampersand belongs to the text that is looked up, so it is replaced only after
    // the translation.
    pnPrintDate->SetCaption(QLatin1Char(' ') +
                            Translate(QStringLiteral("Print Date && Time"))
                                .replace(QLatin1String("&&"), QLatin1String("&")));
    btPrintWithWord->SetCaption(Translate(QStringLiteral("Save Image")));
    btSaveScreenShot->SetCaption(Translate(QStringLiteral("Save Screen Shot")));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TPrintFrm::UpdateValues()
{
    // In the order of PrintColor's values 0 to 2, as in the rows of TPrintColorListFrm. The words
    // are the keys for Translate, so they keep the doubled ampersand until they have been
    // translated.
    static const char *const colors[] = {"Full Colors", "Gray Scale", "Black && White"};
    if (MainFrm) {
        // The clamp keeps a stray setting inside the array: -1 shows Full Colors and 5 shows Black
        // & White. Only the display is limited; PrintColor itself is not changed.
        pnPrintColorValue->SetCaption(
            QLatin1Char(' ') +
            Translate(QLatin1String(colors[std::clamp(MainFrm->PrintColor, 0, 2)]))
                .replace(QLatin1String("&&"), QLatin1String("&")));
        pnInvertImageValue->SetCaption(OnOffText(MainFrm->PrintInverted));
        pnPrintDateValue->SetCaption(OnOffText(MainFrm->PrintTime));
    }
    // Called with or without a main form; without one the three values keep their old captions.
    TBaseForm::UpdateValues();
}

void TPrintFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    const int width = PageWidth(*this);
    // Seven rows, one for each item placed below; another item needs this count raised too.
    resize(width, PageHeight(7));
    TopPanel->setGeometry(CellRect(1, width, 1, 1, 0).ToQRect());
    LayoutLabelValuePanels(pnPrintColor, pnPrintColorValue, CellRect(2, width, 1, 1, 0));
    LayoutLabelValuePanels(pnInvertImage, pnInvertImageValue, CellRect(3, width, 1, 1, 0));
    LayoutLabelValuePanels(pnPrintDate, pnPrintDateValue, CellRect(4, width, 1, 1, 0));
    btPrintWithWord->setGeometry(CellRect(5, width, 1, 1, 0).ToQRect());
    btSaveScreenShot->setGeometry(CellRect(6, width, 1, 1, 0).ToQRect());
    btOk->setGeometry(CellRect(7, width, 1, 1, 0).ToQRect());
}

void TPrintFrm::pnPrintColorMouseDown()
{
    // The list is named by a string that the compiler does not check, so renaming the class means
    // changing it here as well.
    RunPickList(this, QStringLiteral("TPrintColorListFrm"));
}

void TPrintFrm::pnInvertImageMouseDown()
{
    // Goes through the setter with the opposite of the current state, and the page is then
    // refreshed from the field.
    if (MainFrm)
        MainFrm->SetPrintInverted(!MainFrm->PrintInverted);
    UpdateValues();
}

void TPrintFrm::pnPrintDateMouseDown()
{
    if (MainFrm)
        MainFrm->SetPrintTime(!MainFrm->PrintTime);
    UpdateValues();
}

void TPrintFrm::btPrintWithWordMouseDown()
{
    if (!MainFrm || !MainFrm->IsCreated())
        return;
    // A local object, so it lasts through the file questions and the saving and ends on every way
    // out, the early return included.
    TPageAside aside(this, true);
    QString chosen;
    // When no file is chosen the method ends here and nothing is saved.
    if (!BrowseFile(QStringLiteral("Save Image"), ImageFileKind, chosen))
        return;
    QString name = InKindFolder(chosen, ImageFileKind);
    // The image is written only if this call agrees. Its last argument is the chosen name without
    // folders: for "shots/plot" it is "plot".
    if (CompleteAndConfirm(name, QStringLiteral(".png"), QFileInfo(chosen).fileName()))
        MainFrm->SaveScreenImage(name);
}

void TPrintFrm::btSaveScreenShotMouseDown()
{
    // No name is asked for here, so unlike the button above this one needs no file dialog.
    if (MainFrm && MainFrm->IsCreated())
        MainFrm->SaveScreenShot();
}
