// Whether a message bus answers in time, asked before Qt connects to it. The
// bus library gives parts of a connection no bound: a daemon that hangs
// (stopped, or stuck) after it took the connection, after the first word of
// the authentication or after all of it, holds the connection for as long,
// on the thread Qt connects on; every later connection and the program's
// end would wait for it too. A connection of the probe's own, made on a
// thread of its own, is given up once its time is over.

#pragma once

#include <QByteArray>

#include <functional>

// Whether a connection to the bus at a D-Bus address list, made as the bus
// library makes it (every kind of address it knows, the authentication, and
// the bus's answer to the first call), took longer than waitMs. False when
// it was made in time, or failed in time: the library's own connection then
// fails as it would, saying why. False too for an empty list. The wait also
// ends, as silent, once giveUp says so.
bool BusSilent(const QByteArray &addresses, int waitMs, const std::function<bool()> &giveUp = {});

// The address list the bus library connects to for the session bus: the
// environment's, else the socket "bus" of the user's own in the user's
// runtime folder where there is one, else the one the library finds or
// starts through the display ("autolaunch:").
QByteArray SessionBusAddresses();
