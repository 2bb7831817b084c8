// The COM servers that Wine lacks: CDO and the remote command service.
#pragma once

#include <windows.h>

#include <ole2.h>

#include "simulator/server/Server.h"

namespace qz::sim {

// Answers REGDB_E_CLASSNOTREG for a class that is not simulated.
HRESULT CreateSimulatedObject(Server& server, const CLSID& classId, DWORD context, const IID& interfaceId,
                              void** object);
int SimulatedObjectsAlive();

}  // namespace qz::sim
