// States saved and recalled through the running main window as a user does
// it: from the Files soft key's State page or from the top bar, through the
// program's own file browser and its text keyboard, the name typed or a row
// of the list picked. Each save or recall is a script of its own, which
// ends with every page closed again; what the browser listed is kept for
// the test to check.

#pragma once

#include "GuiScript.h"

#include "ButtonPanel.h"
#include "DigitalKeyboardUnit.h"
#include "DriveListUnit.h"
#include "LbButton.h"
#include "LeftPanelFrame.h"
#include "Main.h"
#include "Panel.h"
#include "TopPanelFrame.h"
#include "VirtualKeyboardUnit.h"
#include "emiSGrid.h"

#include <QDir>
#include <QStringList>
#include <string>

// Where the save or the recall starts.
enum class TStatePath { StatePage, TopBar };

class TStateScript
{
public:
    TStateScript(TMainFrm *form, QString pictureDir) : FForm(form), FPictures(std::move(pictureDir))
    {
    }

    // Saves under typed, the name typed on the browser's keyboard; true when
    // every window came and went as it should (else Failed() says where).
    bool Save(TStatePath path, const QString &typed, const QString &picture = {})
    {
        TGuiScript script;
        Open(script, path, QStringLiteral("btSaveState"), 1);
        Type(script, typed);
        Ok(script, picture);
        Close(script, path);
        return Run(script);
    }

    // Opens Recall State, keeps the rows listed in listed, then picks the
    // row shown, or, when shown is empty, types typed on the keyboard; Ok.
    bool Recall(TStatePath path, const QString &shown, QStringList &listed,
                const QString &picture = {}, const QString &typed = {})
    {
        TGuiScript script;
        Open(script, path, QStringLiteral("btRecallState"), 0);
        listed.clear();
        script.Add(
            QStringLiteral("Recall State lists ") + shown, [] { return Browser() != nullptr; },
            [shown, &listed] {
                TDriveListFrm *browser = Browser();
                for (int i = browser->FolderRowCount(); i < browser->sgList->RowCount(); ++i)
                    if (!browser->sgList->Cell(0, i).isEmpty())
                        listed << browser->sgList->Cell(0, i);
                const int row = shown.isEmpty() ? -1 : static_cast<int>(listed.indexOf(shown));
                if (row >= 0) {
                    browser->sgList->SetRow(browser->FolderRowCount() + row);
                    browser->sgListClick();
                }
            });
        if (!typed.isEmpty())
            Type(script, typed);
        Ok(script, picture);
        Close(script, path);
        return Run(script);
    }

    // The step that did not come about in the last run.
    std::string Failed() const { return FFailed.toStdString(); }

    static TDriveListFrm *Browser()
    {
        return static_cast<TDriveListFrm *>(TGuiScript::Shown(QStringLiteral("TDriveListFrm")));
    }

private:
    bool Run(TGuiScript &script)
    {
        const bool done = script.Run();
        FFailed =
            done ? QString() : script.Failed() + QStringLiteral(" (or the script ran out of time)");
        return done;
    }

    static bool Idle()
    {
        for (TBaseForm *page : OpenPages())
            if (page->isVisible() && !page->IsReleased())
                return false;
        return true;
    }

    static void PressKey(TButtonPanel &bar, int index)
    {
        bar.PaintBox->grab();
        const TRect &r = bar.Button(index).Bounds;
        const int x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
        bar.PaintBoxMouseDown(Qt::LeftButton, x, y);
        bar.PaintBoxMouseUp(Qt::LeftButton, x, y);
    }

    // Files soft key > State > the button; or the top bar's key.
    void Open(TGuiScript &script, TStatePath path, const QString &button, int topKey)
    {
        TMainFrm *form = FForm;
        if (path == TStatePath::TopBar) {
            script.Add(
                QStringLiteral("main window idle for the top bar"), [] { return Idle(); },
                [form, topKey] { PressKey(*form->TopPanel(), topKey); });
            return;
        }
        script.Add(
            QStringLiteral("main window idle for the Files key"), [] { return Idle(); },
            [form] { PressKey(*form->LeftPanel(), 4); });
        script.Add(
            QStringLiteral("Files page shows"),
            [] {
                return TGuiScript::Control(QStringLiteral("TSaveFilesFrm"),
                                           QStringLiteral("btState"));
            },
            [] {
                TGuiScript::Press(TGuiScript::Control(QStringLiteral("TSaveFilesFrm"),
                                                      QStringLiteral("btState")));
            });
        script.Add(
            QStringLiteral("State page shows"),
            [button] { return TGuiScript::Control(QStringLiteral("TSaveStateFrm"), button); },
            [button] {
                TGuiScript::Press(TGuiScript::Control(QStringLiteral("TSaveStateFrm"), button));
            });
    }

    static void Type(TGuiScript &script, const QString &typed)
    {
        script.Add(
            QStringLiteral("browser shows for typing ") + typed,
            [] { return Browser() != nullptr; }, [] { TGuiScript::Press(Browser()->pnFileValue); });
        script.Add(
            QStringLiteral("keyboard shows for ") + typed,
            [] { return TGuiScript::Shown(QStringLiteral("TVirtualKeyboardFrm")) != nullptr; },
            [typed] {
                auto *keyboard = static_cast<TVirtualKeyboardFrm *>(
                    TGuiScript::Shown(QStringLiteral("TVirtualKeyboardFrm")));
                keyboard->CommonEdit->setText(typed);
                TGuiScript::Press(keyboard->btApply);
            });
    }

    // Ok on the browser, once it shows alone again; its picture first.
    void Ok(TGuiScript &script, const QString &picture) const
    {
        const QString file = picture.isEmpty() ? QString() : FPictures + QLatin1Char('/') + picture;
        script.Add(
            QStringLiteral("browser back for Ok"),
            [] { return Browser() && !TGuiScript::Shown(QStringLiteral("TVirtualKeyboardFrm")); },
            [file] {
                TDriveListFrm *browser = Browser();
                if (!file.isEmpty()) {
                    QDir().mkpath(QFileInfo(file).path());
                    EXPECT_TRUE(browser->grab().save(file)) << file.toStdString();
                }
                TGuiScript::Press(browser->btOk);
            });
    }

    // Back from the State and Files pages with Escape.
    static void Close(TGuiScript &script, TStatePath path)
    {
        if (path == TStatePath::TopBar) {
            script.Add(QStringLiteral("browser closed"), [] { return Idle(); });
            return;
        }
        for (const char *page : {"TSaveStateFrm", "TSaveFilesFrm"}) {
            const QString name = QLatin1String(page);
            script.Add(
                name + QStringLiteral(" back after the browser"),
                [name] { return TGuiScript::Shown(name) && !Browser(); },
                [name] { TGuiScript::Key(TGuiScript::Shown(name), Qt::Key_Escape); });
        }
        script.Add(QStringLiteral("pages closed"), [] { return Idle(); });
    }

    TMainFrm *FForm;
    QString FPictures;
    QString FFailed;
};
