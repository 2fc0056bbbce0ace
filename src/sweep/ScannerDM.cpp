/*
 * Creates the single scanner object and passes the service calls on to it, answering with fixed
 * defaults (serial 0, a text of eight zeros, board version 1) while there is none. Creation
 * publishes the module through ScannerServices once the scanner exists. Destruction withdraws it
 * first, then ends a live connection and frees the scanner.
 */
#include "ScannerDM.h"

#include "ScannerUnit.h"

TScannerModule *ScannerModule = nullptr;

void TScannerModule::DataModuleCreate(void *)
{
    if (!Scanner)
        Scanner = TFObject::Create<TScanner>(nullptr);
    ScannerServices = this;
}

void TScannerModule::DataModuleDestroy(void *)
{
    // A registration that another module has put in its place since then is left alone.
    if (ScannerServices == this)
        ScannerServices = nullptr;
    // Disconnecting first tells the program the instrument is gone while the
    // scanner still exists.
    if (Scanner && Scanner->Connected)
        Scanner->Disconnect();
    TFObject::Destroy(Scanner);
    Scanner = nullptr;
}

bool TScannerModule::IsConnected() const
{
    return Scanner && Scanner->Connected;
}

std::uint32_t TScannerModule::DeviceSerial() const
{
    return Scanner ? Scanner->SerialNumber : 0;
}

QString TScannerModule::GetDeviceSerialText() const
{
    return Scanner ? Scanner->GetDeviceSerialText() : QString("00000000");
}

int TScannerModule::BoardVersion() const
{
    return Scanner ? Scanner->BoardVersion : 1;
}

void TScannerModule::Connect()
{
    if (Scanner)
        Scanner->Connect();
}

void TScannerModule::Disconnect()
{
    if (Scanner)
        Scanner->Disconnect();
}

void TScannerModule::Abort()
{
    if (Scanner)
        Scanner->Abort();
}

void TScannerModule::SetDeviceStandby(bool standby)
{
    if (Scanner)
        Scanner->SetDeviceStandby(standby);
}
