// Whether a message bus answers at all, asked without the bus library. The
// system queues a connection for a daemon that hangs (stopped, or stuck), and
// the library's connection then waits in the authentication without end, and
// in its first call for 25 s, on the thread Qt connects on: every later
// connection and the program's end would wait for it too. A probe of its own
// waits only as long as it is told.

#pragma once

#include <QByteArray>

// Whether the bus at the first address of a D-Bus address list that takes a
// connection leaves it unanswered for waitMs: it takes the connection but
// says nothing to the first word of an authentication. False when it
// answers, when no address takes a connection, and at the first address of a
// kind the probe does not know (only "unix:" ones are asked): the bus library
// then connects or fails as it would.
bool BusSilent(const QByteArray &addresses, int waitMs);

// The address list the bus library connects to for the session bus: the
// environment's, else the bus socket in the user's runtime folder where
// there is one; empty when the library would find or start one otherwise.
QByteArray SessionBusAddresses();
