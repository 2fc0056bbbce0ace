/*
 * Holds the global services pointer and the default save folder.
 */
#include "MainFormServices.h"

#include "HomeFolder.h"

TMainFormServices *MainFormServices = nullptr;

QString TMainFormServices::GetSavePath(int) const
{
    return GetHomeDirectory();
}
