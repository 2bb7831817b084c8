#pragma once

#include <map>
#include <mutex>

#include "simulator/runtime/Runtime.h"

namespace qz::sim {

// The names by which scripts know objects, and values in the form in which scripts write them.
class Directory {
public:
    explicit Directory(Runtime& runtime) : m_runtime(runtime) {}

    // Throws std::invalid_argument if the name is taken.
    QzObjId Create(const std::string& target, const std::string& type, const PropertyList& properties);
    void Delete(const std::string& target);

    std::optional<QzObjId> Find(const std::string& target) const;
    // Throws std::invalid_argument if there is none.
    QzObjId Require(const std::string& target) const;

    std::string NameOf(const QzObjId& id) const;
    std::string Describe(const Property& property) const;
    std::string Describe(const Value& value) const;

private:
    std::optional<QzObjId> FindByText(const char* type, const char* property, const std::string& text) const;
    std::string DescribeElement(const Value& value, std::size_t index) const;

    Runtime& m_runtime;
    mutable std::mutex m_mutex;
    std::map<std::string, QzObjId> m_ids;
};

}  // namespace qz::sim
