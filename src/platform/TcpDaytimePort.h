#pragma once

#include "platform/DaytimePort.h"

// Daytime connections over QTcpSocket.
class TcpDaytimePort : public DaytimePort {
public:
    std::unique_ptr<DaytimeSocket> open(Handlers handlers) override;
};
