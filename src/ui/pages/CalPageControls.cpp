/*
 * Builds page buttons alike: parented, named, modern in style and left out of Tab order.
 */
#include "CalPageControls.h"

#include "LbButton.h"
#include "Panel.h"

TLbButton *MakePageButton(QWidget *parent, const QString &name)
{
    auto *button = new TLbButton(parent);
    button->setObjectName(name);
    button->SetStyle(TLbButtonStyle::bsModern);
    button->SetTabStop(false);
    return button;
}
