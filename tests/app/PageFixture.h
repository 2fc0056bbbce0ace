// The running program with the file browser and the questions answered by
// the test: the browser hands out BrowserAnswer (empty: cancelled) and
// records its caption and file kind; every message box is recorded and
// answered with Answer.

#pragma once

#include "ProgramFixture.h"

#include "BaseFormUnit.h"
#include "ButtonPanel.h"
#include "DialogSeams.h"
#include "DigitalKeyboardUnit.h"
#include "LbButton.h"
#include "MainHooks.h"
#include "PageRows.h"
#include "Panel.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

// The file browser answered by the test: it hands out answer (empty:
// cancelled) and records its caption and file kind in calls.
inline void InstallBrowserStandIn(const QString &answer,
                                  std::vector<std::pair<QString, int>> &calls)
{
    DriveListExecuteHook = [&answer, &calls](const QString &caption, int kind, QString &fileName) {
        calls.push_back({caption, kind});
        fileName = answer;
        return !answer.isEmpty();
    };
}

// Answers every keypad shown modally from now on with text typed and Apply,
// keeping the caption of the last one in title; other dialogs end at once.
// SetModalRunHandler({}) ends it.
inline void TypeIntoKeypads(const QString &text, QString &title)
{
    SetModalRunHandler([text, &title](QDialog &d) {
        if (auto *keypad = qobject_cast<TDigitalKeyboardFrm *>(&d)) {
            title = keypad->TopPanel->Caption();
            keypad->CommonEdit->setText(text);
            Press(keypad->btApply);
        }
        return d.result();
    });
}

// The width of a page thirty "H" wide, with a gap each side.
inline int PageWidthOf(const TBaseForm &page)
{
    return page.TextWidth(QString(30, QLatin1Char('H'))) + 2 * PageGap();
}

// The height of a page of the given rows of buttons, with a gap around each.
inline int PageHeightOf(int rows)
{
    return (rows + 1) * PageGap() + rows * PageButtonHeight();
}

class TPageTest : public TProgramTest
{
protected:
    void SetUp() override
    {
        TProgramTest::SetUp();
        ASSERT_TRUE(PumpUntil([this] { return Form->IsCloseAllowed(); }, 5000));
        InstallBrowserStandIn(BrowserAnswer, BrowserCalls);
        SetMessageBoxHandler([this](const TMessageBoxRequest &request) {
            Boxes.push_back(request);
            return request.Buttons == mbOk ? idOk : Answer;
        });
    }
    void TearDown() override
    {
        DriveListExecuteHook = nullptr;
        SetModalRunHandler(nullptr);
        TProgramTest::TearDown();
    }

    static QByteArray ReadAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void WriteAll(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // The picture of a page, into the build folder.
    static void Picture(QWidget &page, const char *name)
    {
        page.show();
        QCoreApplication::processEvents();
        const QString file = QStringLiteral(VORM_PICTURE_DIR "/") + QLatin1String(name);
        EXPECT_TRUE(page.grab().save(file)) << name;
    }

    // Presses and releases the mouse over button index of a soft-key bar.
    static void PressSoftKey(TButtonPanel &bar, int index)
    {
        bar.PaintBox->grab();
        const TRect &r = bar.Button(index).Bounds;
        ASSERT_FALSE(r.IsEmpty()) << index;
        const int x = (r.Left + r.Right) / 2;
        const int y = (r.Top + r.Bottom) / 2;
        bar.PaintBoxMouseDown(Qt::LeftButton, x, y);
        bar.PaintBoxMouseUp(Qt::LeftButton, x, y);
    }

    QString BrowserAnswer;
    std::vector<std::pair<QString, int>> BrowserCalls;
    TMessageAnswer Answer = idYes;
};
