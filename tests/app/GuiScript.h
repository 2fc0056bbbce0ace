// Drives the running program's windows the way a user does, through the real
// modal loops: a page opened from a page runs its own event loop inside the
// press that opened it, so the script acts from timer ticks, which reach it
// whatever loop is running. Each step waits until its window is there, then
// acts; a step that waits too long fails the script, which then closes every
// open page so that the loops unwind and the test can go on.

#pragma once

#include "BaseFormUnit.h"
#include "EventPump.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

class TGuiScript
{
public:
    struct TStep {
        QString What;
        // True when the step can act now.
        std::function<bool()> Ready;
        // The action; it may open a modal page and so return only much later.
        std::function<void()> Act;
    };

    void Add(const QString &what, std::function<bool()> ready, std::function<void()> act = {})
    {
        FSteps.push_back({what, std::move(ready), std::move(act)});
    }

    // Runs the steps from the event loop; true when every step ran. A step
    // that cannot act within waitMs fails the script.
    bool Run(int waitMs = 15000)
    {
        FWaitMs = waitMs;
        FNext = 0;
        FFailed.clear();
        FFinished = false;
        FWaiting.start();
        Schedule();
        // Generous: a hung script unwinds itself after one step's wait.
        PumpUntil([this] { return FFinished; }, waitMs * 4 + 10000);
        return FFinished && FFailed.isEmpty();
    }

    // The step that did not come about, empty when all ran.
    QString Failed() const { return FFailed; }

    // The visible page of a class that is not being closed.
    static TBaseForm *Shown(const QString &className)
    {
        for (TBaseForm *page : FindPages(className))
            if (page->isVisible() && !page->IsReleased())
                return page;
        return nullptr;
    }
    // A shown control (button or panel) of a shown page, by its name.
    static QWidget *Control(const QString &className, const QString &name)
    {
        TBaseForm *page = Shown(className);
        if (!page)
            return nullptr;
        auto *control = page->findChild<QWidget *>(name);
        return control && control->isVisible() ? control : nullptr;
    }
    // The controls act on the press; the release goes to the control only
    // while it still exists.
    static void Press(QWidget *control)
    {
        if (!control)
            return;
        QPointer<QWidget> alive(control);
        QTest::mousePress(control, Qt::LeftButton, {}, QPoint(2, 2));
        if (alive)
            QTest::mouseRelease(alive, Qt::LeftButton, {}, QPoint(2, 2));
    }
    static void Key(QWidget *page, int qtKey)
    {
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QApplication::sendEvent(page, &press);
    }

private:
    void Schedule()
    {
        QTimer::singleShot(5, &FContext, [this] { Tick(); });
    }

    void Tick()
    {
        if (FFinished)
            return;
        // The next tick is due before acting: the action may not return
        // until a modal page it opens has closed.
        Schedule();
        if (!FFailed.isEmpty()) {
            Unwind();
            return;
        }
        if (FNext >= FSteps.size()) {
            FFinished = true;
            return;
        }
        const TStep &step = FSteps[FNext];
        if (!step.Ready()) {
            if (FWaiting.elapsed() > FWaitMs) {
                FFailed = step.What;
                for (TBaseForm *page : OpenPages())
                    FFailed +=
                        QStringLiteral(" [%1%2%3]")
                            .arg(QLatin1String(page->metaObject()->className()),
                                 page->isVisible() ? QStringLiteral(" shown") : QString(),
                                 page->IsShownModal() ? QStringLiteral(" modal") : QString());
            }
            return;
        }
        ++FNext;
        FWaiting.restart();
        if (step.Act)
            step.Act();
    }

    // Ends every modal run still open, innermost first, then finishes.
    void Unwind()
    {
        const QList<TBaseForm *> pages = OpenPages();
        for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
            TBaseForm *page = *it;
            if (page->IsShownModal()) {
                page->Busy = false;
                page->done(2);
                return;
            }
        }
        for (TBaseForm *page : pages)
            if (page->isVisible())
                page->hide();
        FFinished = true;
    }

    // Ticks still due when the script ends die with it.
    QObject FContext;
    std::vector<TStep> FSteps;
    std::size_t FNext = 0;
    int FWaitMs = 15000;
    QString FFailed;
    bool FFinished = false;
    QElapsedTimer FWaiting;
};
