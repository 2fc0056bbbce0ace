// The pieces the settings pages share: caption and value panels, buttons,
// the keypad bindings and the modal runs of keypads, lists and sub-pages.
// Every binding reads and writes the active channel or trace at the time it
// runs; the pages keep no copies.

#pragma once

#include "BaseFormUnit.h"
#include "DigitalKeyboardUnit.h"
#include "PageRows.h"
#include "UnitsDM.h"

#include <QChar>
#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>
#include <memory>

class TLbButton;
class TPanel;
class QWidget;

// One keypad editor of a page: caption (English, translated when shown),
// unit family and the unit index the getter and setter work in.
struct TKeypadBinding {
    const char *Caption;
    int Family;
    int Unit;
    TKeypadGetter Get;
    TKeypadSetter Set;
};

// A pair of panels that share the press handler.
void MakePanelPair(QWidget *parent, const QString &name, TPanel *&caption, TPanel *&value,
                   std::function<void()> onDown);
// A modern push button without tab stop; a press calls onDown.
TLbButton *MakePlainPageButton(QWidget *parent, const QString &name, std::function<void()> onDown);

// " " + text: how caption and value panels show their texts.
QString PanelText(const QString &text);
// value (in the list's base unit) in the auto-scaled unit of the list.
QString UnitText(const TMeasureUnits TUnits::*list, double value);
// The look setting: keypads open only while it is on.
bool DigitalPanelInUse();

// The keypad of binding over page, modally, while the look setting allows
// it; afterRun runs after it closed (whether or not it opened). The page
// is busy meanwhile and stays visible.
void RunPageKeypad(TBaseForm *page, const TKeypadBinding &binding, QChar firstKey = QChar());
// A list or sub-page made by make (owned by the main window), shown
// modally over page and freed afterwards, also when an exception passes.
// hide: the page hides meanwhile and shows again after.
void RunPageDialog(TBaseForm *page, bool hide,
                   const std::function<std::unique_ptr<TBaseForm>(QWidget *owner)> &make);
// The owner of the dialogs a page opens: the main window when it exists.
QWidget *PageDialogOwner(TBaseForm *page);
// The binding with a setter that refreshes page after writing.
TKeypadBinding RefreshingBinding(TBaseForm *page, const TKeypadBinding &binding);

// A settings page: Ok, Enter, Escape and Ctrl+Break end it with 1 (a
// modeless page is released).
class TSettingsPage : public TBaseForm
{
    Q_OBJECT
public:
    using TBaseForm::TBaseForm;
    void btOkMouseDown() { CloseDialog(1); }

protected:
    // The base layout, then the page sized to the width of thirty "H"
    // characters (wider where a caption of halves needs it on a half row)
    // and rows button rows, with the caption bar in row 1; returns the width.
    int ArrangeRows(int rows, const QStringList &halves = {});
    // Caption/value pairs side by side in equal columns of one row.
    static void LayoutPairRow(int row, int width,
                              std::initializer_list<std::pair<TPanel *, TPanel *>> pairs);

    void FormKeyDown(int &key, TShiftState shift) override;
};
