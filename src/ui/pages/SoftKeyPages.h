// The settings pages by class name: the soft keys of the main window and
// the menus that lead to other pages open them through here, so that a
// page joins the program by its line in the table.

#pragma once

#include <QString>

class QWidget;
class TBaseForm;

// A new page of that class owned by owner, or none for a name the program
// has no page for.
TBaseForm *CreateSettingsPage(const QString &className, QWidget *owner);
