// The settings pages the soft keys open, by class name.

#pragma once

#include <QString>

class QWidget;
class TBaseForm;

// Lets the main window open the pages (modeless, released when they close
// or the user presses in another window); a page of that class already open comes to the
// front instead of a second one. The pages it runs modally are made anew
// each time and freed when they close.
void InstallSettingsPages();
