// The scroll box the factory-test forms place their tables in. With
// AutoScrollInViewEnabled off (as every test form has it) a child that
// takes the focus is not scrolled into view, so clicking a table does not
// make the page jump; with it on the box scrolls the focused child into
// view.

#pragma once

#include <QScrollArea>

class TScrollBox2 : public QScrollArea
{
    Q_OBJECT
public:
    explicit TScrollBox2(QWidget *parent = nullptr);
    ~TScrollBox2() override;

    bool AutoScrollInViewEnabled() const { return FAutoScrollInView; }
    // Stores and repaints.
    void SetAutoScrollInViewEnabled(bool on);

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void FocusChanged(QWidget *now);

    bool FAutoScrollInView = true;
    QMetaObject::Connection FFocusConnection;
};
