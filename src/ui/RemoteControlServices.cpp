/*
 * Reads the pointer afresh on each call, else shares one default object.
 */
#include "RemoteControlServices.h"

TRemoteControlServices *RemoteControlServices = nullptr;

TRemoteControlServices &RemoteControl()
{
    static TRemoteControlServices defaults;
    return RemoteControlServices ? *RemoteControlServices : defaults;
}
