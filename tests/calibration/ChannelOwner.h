// The container that owns a test's channels, as the main form does.

#pragma once

#include "FStorage.h"

class TChannelOwner : public TFContainer
{
public:
    explicit TChannelOwner(TFObject *owner) : TFContainer(owner) {}
};
