// The "Channels" page: the active channel, the maximized channel, the
// channel layout, and the way to the channel memories A to D.

#pragma once

#include "BaseFormUnit.h"

class TPanel;

class TChannelListFrm : public TBaseForm
{
    Q_OBJECT
public:
    explicit TChannelListFrm(QWidget *owner);

    void TranslateTexts() override;
    void UpdateValues() override;
    void ArrangeControls() override;

    void pnActiveChannelMouseDown();
    void pnMaximizeChannelMouseDown();
    void btLayoutMouseDown(int layout);
    void btSaveChannelMouseDown();
    void btRecallChannelMouseDown();
    void btOkMouseDown() { CloseDialog(1); }

    TPanel *pnActiveChannel, *pnActiveChannelValue;
    TPanel *pnMaximizeChannel, *pnMaximizeChannelValue;
    TLbButton *bt1, *bt2, *bt22, *bt3, *bt4, *bt44;
    TLbButton *btSaveChannel, *btRecallChannel, *btOk;

protected:
    void FormKeyDown(int &key, TShiftState shift) override;
};

// The glyph of channel layout: the window rectangles of the layout drawn
// into a size x size image.
QImage ChannelLayoutGlyph(int layout, int size);
