// The channel's Touchstone writer: a channel's corrected points as an ".s1p"
// or ".s2p" file, for remote saving and for the sweep recorder.

#pragma once

#include <QString>

class TRange;

// twoPort 1 writes the four columns S11, S21, S12, S22; any other value one
// column. unit 0..3 (HZ, KHZ, MHZ, GHZ), format 0..2 (RI, MA, DB).
// onePortParameter names the single column and picks its data: 0 S11, 1 S21,
// 2 S12, 3 S22; any other code is taken as 0. An existing file is replaced
// in one step. Raises EFCreateError (naming the file and the system's
// reason) when the file cannot be written whole; the old file is then kept.
void SaveTouchstone(const TRange &range, const QString &fileName, int twoPort, int unit, int format,
                    int onePortParameter);

// The same with the header's identification and date given, so that the
// text does not depend on the device or the clock.
QByteArray TouchstoneText(const TRange &range, const QString &identification,
                          const QString &dateText, int twoPort, int unit, int format,
                          int onePortParameter);
