#include "platform/RemoteCommand.h"

#include <algorithm>

#include "platform/posix/Services.h"

namespace qz {

Status RemoteCommandService::Connect() {
    const Status status = QzPosixServices()->ConnectToNodes();
    if (status == kOk) {
        m_service.reset(QzPosixServices(), [](PosixServices*) {});
    }
    return status;
}

Status RemoteCommandService::PerformOperationOnNodes(WideView command, std::span<const WideString> nodes,
                                                     std::span<std::uint32_t> results) const {
    if (!m_service) {
        throw QzError(kNullPointer);
    }
    const Status status = static_cast<PosixServices*>(m_service.get())->RunOnNodes(command, nodes);
    std::ranges::fill(results, status);
    return status;
}

}  // namespace qz
