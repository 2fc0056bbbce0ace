/*
 * Edits the fixture simulation of the active channel's range: three switches, an impedance and two
 * network files. Presses go to the range returned by PageRange, and UpdateValues reads the outcome
 * back from it. Actions that may read a network file run inside RunFileAction, which reports a
 * failure. Keypad and file browser can outlast the channel they were opened for, so the range is
 * looked up again when their result arrives. Index 0 stands for port 1 throughout.
 */
#include "FixtureSimUnit.h"

#include "DialogStyle.h"
#include "DriveListUnit.h"
#include "HomeFolder.h"
#include "LanguageDM.h"
#include "LbButton.h"
#include "Main.h"
#include "MainHooks.h"
#include "PageControls.h"
#include "PageSupport.h"
#include "Panel.h"
#include "Range.h"

namespace
{

// The file browser's kind for fixture networks (".s2p" in "FixtureSim").
constexpr int FixtureSimFileKind = 12;

// The name as it is stored, folder and all: two files of one name in two
// folders are told apart.
QString FileText(const QString &fileName)
{
    // An empty name shows as " -", the same text the constructor starts with.
    return QLatin1Char(' ') + (fileName.isEmpty() ? QStringLiteral("-") : fileName);
}

// The browser (or whoever answers for it); false when cancelled.
bool BrowseNetworkFile(QString &fileName)
{
    const QString caption = QStringLiteral("Load Touchstone File");
    // A hook that is set replaces the browser altogether, and no dialog is created. On either path
    // an accepted but empty name counts as cancelled, so a caller that gets true has a name to
    // work with.
    if (DriveListExecuteHook)
        return DriveListExecuteHook(caption, FixtureSimFileKind, fileName) && !fileName.isEmpty();
    TDriveListFrm browser(MainFrm, caption, fileName, FixtureSimFileKind);
    return browser.ShowModal() == 1 && !fileName.isEmpty();
}

} // namespace

TFixtureSimFrm::TFixtureSimFrm(QWidget *owner) : TBaseForm(owner)
{
    setObjectName(QStringLiteral("FixtureSimFrm"));
    btOk = MakePageButton(this, QStringLiteral("btOk"), QStringLiteral("Ok"),
                          [this] { btOkMouseDown(); });
    // The captions given here are only starting values. UpdateValues replaces the value texts when
    // there is a range; without one, " OFF" and " 50 Ohm" stay. The empty handlers are filled by
    // the two loops below.
    MakeValuePair(this, pnPortZConversion, pnPortZConversionValue,
                  QStringLiteral("pnPortZConversion"), QStringLiteral("pnPortZConversionValue"),
                  QStringLiteral(" Port ZConversion"), QStringLiteral(" OFF"), {});
    MakeValuePair(this, pnPortZ0, pnPortZ0Value, QStringLiteral("pnPortZ0"),
                  QStringLiteral("pnPortZ0Value"), QStringLiteral(" Port Z0"),
                  QStringLiteral(" 50 Ohm"), {});
    MakeValuePair(this, pnDeEmbedding, pnDeEmbeddingValue, QStringLiteral("pnDeEmbedding"),
                  QStringLiteral("pnDeEmbeddingValue"), QStringLiteral(" De-Embedding"),
                  QStringLiteral(" OFF"), {});
    MakeValuePair(this, pnDESparam, pnDESparamValue, QStringLiteral("pnDESparam"),
                  QStringLiteral("pnDESparamValue"), QStringLiteral(" S-parameters File"),
                  QStringLiteral(" -"), [this] { pnDESparamValueMouseDown(); });
    MakeValuePair(this, pnEmbedding, pnEmbeddingValue, QStringLiteral("pnEmbedding"),
                  QStringLiteral("pnEmbeddingValue"), QStringLiteral(" Embedding"),
                  QStringLiteral(" OFF"), {});
    MakeValuePair(this, pnESparam, pnESparamValue, QStringLiteral("pnESparam"),
                  QStringLiteral("pnESparamValue"), QStringLiteral(" S-parameters File"),
                  QStringLiteral(" -"), [this] { pnESparamValueMouseDown(); });
    // Label and value panel share one handler, which tells the rows apart by the sender. A new
    // switch must be added both here and in pnMouseDown, or its press does nothing.
    for (TPanel *panel : {pnPortZConversion, pnPortZConversionValue, pnDeEmbedding,
                          pnDeEmbeddingValue, pnEmbedding, pnEmbeddingValue})
        panel->OnMouseDown = [this](QObject *sender, TMouseButton, TShiftState, int, int) {
            pnMouseDown(sender);
        };
    for (TPanel *panel : {pnPortZ0, pnPortZ0Value})
        panel->OnMouseDown = [this](QObject *sender, TMouseButton, TShiftState, int, int) {
            pnExtMouseDown(sender);
        };

    TranslateTexts();
    UpdateValues();
    ArrangeControls();
}

void TFixtureSimFrm::TranslateTexts()
{
    TopPanel->SetCaption(Translate(QStringLiteral("Fixture Simulator")));
    const std::pair<TPanel *, const char *> captions[] = {{pnPortZConversion, "Port ZConversion"},
                                                          {pnPortZ0, "Port Z0"},
                                                          {pnDeEmbedding, "De-Embedding"},
                                                          {pnDESparam, "S-parameters File"},
                                                          {pnEmbedding, "Embedding"},
                                                          {pnESparam, "S-parameters File"}};
    for (const auto &[panel, text] : captions)
        panel->SetCaption(QLatin1Char(' ') + Translate(QLatin1String(text)));
    btOk->SetCaption(Translate(QStringLiteral("Ok")));
}

void TFixtureSimFrm::UpdateValues()
{
    if (const TRange *range = PageRange()) {
        pnPortZConversionValue->SetCaption(OnOffText(range->ZConvEnabled));
        // Six significant digits without trailing zeros: 50.0 shows as "50" and 75.25 as "75.25",
        // while 1234567 turns into "1.23457e+06".
        pnPortZ0Value->SetCaption(QLatin1Char(' ') +
                                  QString::number(range->ZConversionValue(0), 'g', 6) +
                                  QLatin1Char(' ') + Translate(QStringLiteral("Ohm")));
        pnDeEmbeddingValue->SetCaption(OnOffText(range->DeembEnabled[0]));
        pnDESparamValue->SetCaption(FileText(range->DeembFile[0]));
        pnEmbeddingValue->SetCaption(OnOffText(range->EmbEnabled[0]));
        pnESparamValue->SetCaption(FileText(range->EmbFile[0]));
    }
    // The base refresh runs even when there is no range.
    TBaseForm::UpdateValues();
}

void TFixtureSimFrm::ArrangeControls()
{
    TBaseForm::ArrangeControls();
    // The 8 is the number of rows and must match the last PageCell below.
    const int w = SizePage(*this, 8);
    TopPanel->setGeometry(PageCell(w, 1).ToQRect());
    LayoutLabelValuePanels(pnPortZConversion, pnPortZConversionValue, PageCell(w, 2));
    LayoutLabelValuePanels(pnPortZ0, pnPortZ0Value, PageCell(w, 3));
    LayoutLabelValuePanels(pnDeEmbedding, pnDeEmbeddingValue, PageCell(w, 4));
    LayoutLabelValuePanels(pnDESparam, pnDESparamValue, PageCell(w, 5));
    LayoutLabelValuePanels(pnEmbedding, pnEmbeddingValue, PageCell(w, 6));
    LayoutLabelValuePanels(pnESparam, pnESparamValue, PageCell(w, 7));
    btOk->setGeometry(PageCell(w, 8).ToQRect());
}

void TFixtureSimFrm::FormKeyDown(int &key, TShiftState)
{
    if (key == vkReturn || key == vkEscape || key == vkCancel) {
        key = 0;
        btOkMouseDown();
    }
}

// Flips the switch whose label or value panel was pressed. The new state is the opposite of what
// the range holds, not of what the panel shows.
void TFixtureSimFrm::pnMouseDown(QObject *sender)
{
    TRange *range = PageRange();
    if (!sender || !range)
        return;
    if (sender == pnPortZConversion || sender == pnPortZConversionValue)
        range->SetZConversionEnabled(!range->ZConvEnabled);
    // A network kept by name only is read as it is switched on; a file that
    // gives none is named in the error box.
    else if (sender == pnDeEmbedding || sender == pnDeEmbeddingValue)
        RunFileAction([&] { range->SetDeembeddingEnabled(0, !range->DeembEnabled[0]); });
    else if (sender == pnEmbedding || sender == pnEmbeddingValue)
        RunFileAction([&] { range->SetEmbeddingEnabled(0, !range->EmbEnabled[0]); });
    // Reading the range back shows the state it really ended in, also after a file action that
    // failed.
    UpdateValues();
}

void TFixtureSimFrm::pnExtMouseDown(QObject *sender)
{
    if (sender != pnPortZ0 && sender != pnPortZ0Value)
        return;
    // Both callbacks fetch the range when they are called and capture nothing, so a value typed
    // after a channel change goes to the channel active by then. Without a range the keypad starts
    // at 50 and the typed value is dropped.
    RunPageKeypad(
        *this, QStringLiteral("Port Z0"), 0, 5,
        [](double v) {
            if (TRange *range = PageRange())
                range->SetZConversionValue(0, v);
        },
        [] { return PageRange() ? PageRange()->ZConversionValue(0) : 50.0; });
    UpdateValues();
}

// Lets the user choose a network file for one side and loads it. The order is: take the present
// name, hide the page, browse, show the page, load, refresh. The flag picks the embedding side
// when true and de-embedding when false.
void TFixtureSimFrm::LoadFile(bool embedding)
{
    const TRange *range = PageRange();
    if (!range)
        return;
    // The browser starts from the file in force. This is a copy, so browsing and cancelling leave
    // the range's own name alone.
    QString fileName = embedding ? range->EmbFile[0] : range->DeembFile[0];
    // A name with a folder opens the browser in that folder of the home,
    // wherever the program was started from.
    const QString extension = QStringLiteral(".s2p");
    // A bare name skips the lookup because it has no slash; a name that cannot be resolved goes to
    // the browser unchanged.
    if (QString path; fileName.contains(QLatin1Char('/')) &&
                      ResolveHomeName(fileName, GetFixtureSimFolder(false), &extension, path))
        fileName = path;
    // Busy stays set from before the page is hidden until the load is over, error box included. No
    // return lies between here and the reset; one added later would have to clear it too.
    Busy = true;
    hide();
    // After a cancel, FileOfName below still runs but its result is ignored, and no range is
    // fetched, so nothing is loaded.
    const bool chosen = BrowseNetworkFile(fileName);
    show();
    // A bare name means the network file of that name.
    if (const QString file = FileOfName(fileName, QStringLiteral(".s2p"));
        chosen && !file.isEmpty())
        fileName = file;
    // The channel may have changed while the browser was open. A file that
    // gives no network is named in the error box, over the page, and the
    // network in force stays.
    if (TRange *now = chosen ? PageRange() : nullptr)
        RunFileAction([&] {
            if (embedding)
                now->LoadEmbeddingFile(0, fileName);
            else
                now->LoadDeembeddingFile(0, fileName);
        });
    Busy = false;
    // Runs after a cancel or a failed load as well, so the panels show the files the range holds.
    UpdateValues();
}
