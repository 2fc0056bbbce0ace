// The hardware set-up of one sweep point: the register fields of the
// synthesizers that make its stimulus and its heterodyne, as the board
// objects compute them, and a few selections. Filled once per point when the
// point list is built, stored in the point, and packed unchanged into the
// command packets. Each model family fills only its own members; every other
// member stays zero.

#pragma once

#include "Lmx2594unit.h"
#include "Rffc507x.h"
#include "Stw81200.h"

#include <cstdint>
#include <type_traits>

struct TPointSetup {
    Rffc507xFields SignalRffc{};     // RFFC507x families
    Rffc507xFields HeterodyneRffc{}; // RFFC507x families and LX55
    Rffc507xFields OffsetRffc{};     // TD10 family only
    Stw81200Fields SignalStw{};
    Stw81200Fields HeterodyneStw{};
    Lmx2594Fields SignalLmx{};
    Lmx2594Fields HeterodyneLmx{}; // T80 only
    // 1 when a TD15 point's offset synthesizer was moved off a listed spur.
    std::uint8_t SpurFlag = 0;
    std::uint8_t AuxFlag = 0;
    // The IF the point is measured with: 0 normal, 1 alternative, 2 third.
    std::int32_t IfSelect = 0;
    // 0 the board's default reference, 2 the alternate one.
    std::int32_t RefSelect = 0;

    // A record with every member zero, as the families start from.
    static TPointSetup Zeroed();
    // The same in place, for a record already in a point list.
    static void Zero(TPointSetup &s);
};

static_assert(std::is_trivially_copyable_v<TPointSetup>);
