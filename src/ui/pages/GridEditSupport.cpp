/*
 * Maps a typed key to the character that starts a keypad entry, and builds the replace question
 * from separately translated pieces after the untranslated file name.
 */
#include "GridEditSupport.h"

#include "BaseFormUnit.h"
#include "LanguageDM.h"

bool TypedKeypadKey(int key, QChar &first)
{
    if (key >= '0' && key <= '9')
        first = QChar(key);
    else if (key == Qt::Key_Minus || key == 109 || key == 189)
        first = QLatin1Char('-');
    else if (key == Qt::Key_Period || key == Qt::Key_Comma || key == 110 || key == 188 ||
             key == 190)
        first = QLatin1Char('.');
    else
        return false;
    // The false path above leaves first untouched, so callers must test the result before using
    // it.
    return true;
}

bool ConfirmReplaceFile(const QString &name)
{
    return ConfirmYesNo(name + Translate(QStringLiteral(" already exist.")) +
                        QStringLiteral("\n\r") +
                        Translate(QStringLiteral("Do you want to replace it?")));
}
