// The pages as the main window sees them: its units also hold the model's
// events, whose event type has the name the dialog framework gives its own,
// so the framework's header stays out of them and these two calls stand in.

#pragma once

#include <QString>

class QWidget;

// Tells every open page of the class to re-read the model (the framework's
// own call, declared again here).
int RefreshPages(const QString &className);
// Translates the texts of every page owner holds.
void TranslateOwnedPages(QWidget *owner);
