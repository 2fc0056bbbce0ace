// The on-screen text keyboard: edits one caller's text on a full keyboard
// with an English (QWERTY) and a Russian layout, for touch screens. A
// hardware keyboard types into its field as usual, Cyrillic included.
// The caller's text changes only on Ok.

#pragma once

#include "BaseFormUnit.h"

#include <QVector>

class TEdit;
class TLbButton;
class TPanel;

class TVirtualKeyboardFrm : public TBaseForm
{
    Q_OBJECT
public:
    // text must outlive the keyboard; it is written on Ok only.
    TVirtualKeyboardFrm(QWidget *owner, QString &text);

    void TranslateTexts() override;
    void ArrangeControls() override;

    bool LowerCase() const { return FLowerCase; }
    // The layout in front: true for the Russian one.
    bool RussianInFront() const { return pnRu->isVisible() && !pnEn->isVisible(); }

    TPanel *pnEdit;
    TEdit *CommonEdit;
    QWidget *pnEn, *pnRu;
    TLbButton *btBackSpaceEn, *btBackSpaceRu, *btDelEn, *btDelRu, *btCapsEn, *btCapsRu;
    TLbButton *btLangEn, *btLangRu, *btBlankEn, *btBlankRu;
    TLbButton *btLeftEn, *btRightEn, *btLeftRu, *btRightRu, *btAnd;
    TLbButton *btCancel, *btApply;
    // Every key of a layout (special keys included), in creation order.
    QVector<TLbButton *> KeysEn, KeysRu;

    // The key of a layout at its place (row * 100 + column), or null.
    TLbButton *KeyAt(bool russian, int tag) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TLbButton *MakeKey(QWidget *panel, const QString &name, const QString &caption, int tag);
    void BuildLayout(QWidget *panel, bool russian);
    void FormShow();
    void btMouseDown(QObject *sender);
    void btCapsMouseDown();
    void BringToFront(bool russian);
    void btApplyMouseDown();
    void btCancelMouseDown();
    bool IsCaseFixed(const TLbButton *key) const;

    QString *FText;
    bool FLowerCase = false;
};
