// The settings pages by class name, for the main window's openers.

#pragma once

#include <QString>

class QWidget;
class TBaseForm;

// A new page of that class owned by owner, or none for an unknown name.
TBaseForm *CreateSettingsPage(const QString &className, QWidget *owner);
