// The pages the soft keys open by class name, besides the pick lists.

#pragma once

#include <QString>

class QWidget;
class TBaseForm;

// A new page of the class name owned by owner, or null when there is no
// such page.
TBaseForm *CreateSettingsPage(const QString &className, QWidget *owner);
