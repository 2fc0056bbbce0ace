#include "CalPageControls.h"

#include "LbButton.h"
#include "Panel.h"

TPanel *MakePagePanel(QWidget *parent, const QString &name, int tag)
{
    auto *panel = new TPanel(parent);
    panel->setObjectName(name);
    panel->Tag = tag;
    return panel;
}

TLbButton *MakePageButton(QWidget *parent, const QString &name)
{
    auto *button = new TLbButton(parent);
    button->setObjectName(name);
    button->SetStyle(TLbButtonStyle::bsModern);
    button->SetTabStop(false);
    return button;
}
