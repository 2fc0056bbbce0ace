// The page on which the user picks the program's language: up to seven
// language files of the Lang folder, English, or the built-in (Russian)
// table. Only the languages there are get a button. A new choice takes
// effect through a restart, which the page offers at once.

#pragma once

#include "BaseFormUnit.h"

class TLangsFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TLangsFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    TLbButton *bt[7];
    TLbButton *btEnglish;
    TLbButton *btDefault;
    TLbButton *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;

private:
    void btOkMouseDown();
    void btMouseDown(QObject *sender);
    void btDefaultMouseDown();
    void btEnglishMouseDown();
    // The number of language files that have a button.
    int FileLanguageCount() const;
    // Asks, applies the choice and restarts; select saves the choice.
    void SwitchLanguage(void (*select)(int), int index);
};
