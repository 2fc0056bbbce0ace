/*
 * Has the pages directly under a window retranslate themselves; deeper ones are skipped.
 */
#include "MainPages.h"

#include "BaseFormUnit.h"

void TranslateOwnedPages(QWidget *owner)
{
    for (TBaseForm *page : owner->findChildren<TBaseForm *>(QString(), Qt::FindDirectChildrenOnly))
        page->TranslateTexts();
}
