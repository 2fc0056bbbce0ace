// What the page tests on the running program share: scripted answers for
// the modal runs (keypads, pick lists), the texts of value panels and the
// pictures of the pages.

#pragma once

#include "DialogSeams.h"
#include "DigitalKeyboardUnit.h"
#include "LanguageDM.h"
#include "MainHooks.h"
#include "Panel.h"
#include "PickListBase.h"
#include "emiSGrid.h"

#include <QDialog>
#include <QStringList>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

// Answers every modal run with answer (the dialog's own code when it
// returns -1); records the class names of what was run.
class TModalScript
{
public:
    explicit TModalScript(std::function<int(QDialog &)> answer)
    {
        SetModalRunHandler([this, answer](QDialog &dialog) {
            Runs << QString::fromLatin1(dialog.metaObject()->className());
            return answer(dialog);
        });
    }
    ~TModalScript() { SetModalRunHandler({}); }
    QStringList Runs;
};

// A keypad answer: the text typed and applied with Enter.
inline std::function<int(QDialog &)> Type(const QString &text)
{
    return [text](QDialog &dialog) {
        auto *pad = dynamic_cast<TDigitalKeyboardFrm *>(&dialog);
        if (!pad)
            return 2;
        pad->CommonEdit->setText(text);
        QTest::keyClick(pad->CommonEdit, Qt::Key_Return);
        return dialog.result();
    };
}

// A pick-list answer: the row chosen with Ok, or Cancel for row -1.
inline std::function<int(QDialog &)> Choose(int row)
{
    return [row](QDialog &dialog) {
        auto *list = dynamic_cast<TPickListFrm *>(&dialog);
        if (!list)
            return 2;
        if (row < 0) {
            list->btCancelMouseDown();
        } else {
            list->sgList->SetRow(row);
            list->btApplyMouseDown();
        }
        return dialog.result();
    };
}

inline QString Text(const TPanel *panel)
{
    return panel->Caption();
}

inline void Save(QWidget &page, const char *name)
{
    page.show();
    EXPECT_TRUE(page.grab().save(QStringLiteral(VORM_PICTURE_DIR "/") + QLatin1String(name) +
                                 QStringLiteral(".png")));
}
