// The VISA calls of the external power meters, behind one interface that
// works on Linux with or without a VISA library installed:
//
// - "TCPIP[n]::host::port::SOCKET" resources, and the names the alias table
//   maps to such sockets, are served by the layer itself: a TCP socket, lines
//   ending in "\n", the handle's time-out;
// - every other resource goes to the VISA library when TVisa binds;
// - without a library, "USB…::INSTR" resources go to the kernel's usbtmc
//   driver (the /dev/usbtmcN whose USB vendor, product and serial match);
// - anything else gets a VISA error status.
//
// Statuses follow VISA: 0 is success, anything else counts as failure for
// the callers. Handles are the layer's own; a library handle never reaches
// the caller, so one handle value can never mean two sessions.

#pragma once

#include "VisaFormat.h"
#include "VisaUnit.h"

#include <QString>
#include <map>
#include <string>
#include <vector>

constexpr ViStatus VI_SUCCESS = 0;
constexpr ViStatus VI_ERROR_SYSTEM_ERROR = ViStatus(0xBFFF0000);
constexpr ViStatus VI_ERROR_INV_OBJECT = ViStatus(0xBFFF000E);
constexpr ViStatus VI_ERROR_RSRC_NFOUND = ViStatus(0xBFFF0011);
constexpr ViStatus VI_ERROR_TMO = ViStatus(0xBFFF0015);
constexpr ViStatus VI_ERROR_IO = ViStatus(0xBFFF003E);
constexpr ViStatus VI_ERROR_INV_FMT = ViStatus(0xBFFF003F);
constexpr ViStatus VI_ERROR_NSUP_OPER = ViStatus(0xBFFF0067);
constexpr ViStatus VI_ERROR_CONN_LOST = ViStatus(0xBFFF00A6);
constexpr ViAttr VI_ATTR_TMO_VALUE = 0x3FFF001A;
constexpr ViUInt16 VI_READ_BUF_DISCARD = 4;
constexpr ViUInt16 VI_GPIB_REN_ADDRESS_GTL = 6;

// VISA's resource patterns: '?' any one character, '*' and '+' zero or more
// and one or more of what precedes them; letters match either case.
bool VisaPatternMatch(const std::string &pattern, const std::string &name);

class TVisaLayer
{
public:
    TVisaLayer() = default;
    ~TVisaLayer();
    TVisaLayer(const TVisaLayer &) = delete;
    TVisaLayer &operator=(const TVisaLayer &) = delete;

    // Resource names (any case) served by a socket resource instead, for
    // instruments reached through a LAN gateway. Empty in the program.
    std::map<std::string, std::string> Aliases;
    void AddAlias(const std::string &name, const std::string &socketResource);
    // Where the usbtmc devices are listed (each "usbtmcN/device/.." holds
    // idVendor, idProduct and serial) and where their device files are.
    QString UsbtmcClassFolder = QStringLiteral("/sys/class/usbmisc");
    QString UsbtmcDeviceFolder = QStringLiteral("/dev");
    // Multiplies every time-out of the layer's own backends.
    double TimeoutScale = 1.0;
    // Whether the VISA library may be used (when it binds).
    bool UseLibrary = true;

    ViStatus OpenDefaultRM(ViSession *rm);
    ViStatus Open(ViSession rm, const std::string &name, ViAccessMode mode, ViUInt32 openTimeout,
                  ViSession *vi);
    // Closing a resource manager closes every session opened through it.
    ViStatus Close(ViObject vi);
    ViStatus FindRsrc(ViSession rm, const std::string &expr, ViFindList *list, ViUInt32 *count,
                      std::string &first);
    ViStatus FindNext(ViFindList list, std::string &next);
    // Sends exactly these bytes.
    ViStatus Write(ViSession vi, const std::string &bytes);
    // At most max bytes, up to and including the first line feed.
    ViStatus Read(ViSession vi, ViUInt32 max, std::string &out);
    ViStatus SetAttribute(ViObject vi, ViAttr attribute, ViAttrState value);
    ViStatus Flush(ViSession vi, ViUInt16 mask);
    ViStatus Clear(ViSession vi);
    ViStatus GpibControlREN(ViSession vi, ViUInt16 mode);
    // Formatted I/O with the directives of VisaFormat.h.
    ViStatus Printf(ViSession vi, const std::string &format,
                    const std::vector<double> &values = {});
    ViStatus Queryf(ViSession vi, const std::string &query, const std::string &format,
                    std::vector<TVisaValue> &values);

    // The usbtmc device file of a "USB…::INSTR" resource; empty when none
    // matches or the name is not one.
    QString UsbtmcDevicePath(const std::string &resource) const;
    // The resource names of the usbtmc devices present.
    std::vector<std::string> UsbtmcResources() const;

private:
    enum class TKind { Rm, FindList, Socket, Usbtmc, Library };
    struct TSession {
        TKind Kind = TKind::Rm;
        ViSession Rm = 0;    // the layer's resource manager it was opened through
        ViSession Inner = 0; // the library's handle
        int Fd = -1;
        ViUInt32 Timeout = 2000;
        std::string Pending; // received, not yet read
        std::vector<std::string> Found;
        std::size_t Next = 0;
    };

    TSession *Find(ViObject vi, TKind kind);
    TSession *FindIo(ViSession vi);
    ViSession Add(TSession session);
    void Release(TSession &session);
    int ScaledTimeout(const TSession &session) const;
    ViStatus SendAll(TSession &session, const std::string &bytes);
    // More bytes into Pending.
    ViStatus Receive(TSession &session);
    ViStatus ReadLine(TSession &session, std::string &line);
    ViStatus OpenSocket(const std::string &resource, TSession &session);
    TVisa *Library() const;

    std::map<ViSession, TSession> FSessions;
    ViSession FNextHandle = 1;
};
