#pragma once

#include <memory>
#include <span>

#include "platform/Types.h"

namespace qz {

// A connection to the local service that runs a command line on other cluster nodes. It must end
// before the COM apartment in which it was made.
class RemoteCommandService {
public:
    [[nodiscard]] Status Connect();
    void Release() { m_service.reset(); }

    // Blocks until every node has run the command; `results` has one element for each node.
    // Throws QzError if the call cannot be made.
    [[nodiscard]] Status PerformOperationOnNodes(WideView command, std::span<const WideString> nodes,
                                                 std::span<std::uint32_t> results) const;

private:
    std::shared_ptr<void> m_service;
};

}  // namespace qz
