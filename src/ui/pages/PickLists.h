// The pick lists by class name, for the main window's openers.

#pragma once

#include <QString>

class QWidget;
class TPickListFrm;

// A new list of that class owned by owner, or none for an unknown name.
TPickListFrm *CreatePickList(const QString &className, QWidget *owner);
// Lets the main window open the lists (modeless, released on close).
void InstallPickLists();
