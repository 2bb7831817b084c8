// The one way to QzTrace. Formats are constants, checked against their arguments when compiled:
// %S wide text, %s narrow text, %I64 and %ll 64-bit numbers, any other number 32-bit.
#pragma once

#include <concepts>
#include <span>
#include <type_traits>
#include <utility>

#include "platform/HostRuntime.h"

namespace qz {

// The %S that framework traces begin with.
inline constexpr char16_t kProviderName[] = u"QzPolicyManager";

enum class TraceLevel : std::uint32_t { Detail = 1, Debug = 2, Info = 4, Warning = 5, Error = 6 };

namespace trace_detail {

enum class Kind { Number32, Number64, Narrow, Wide };

template <class T>
consteval Kind KindOf() {
    if constexpr (std::integral<T>) {
        return sizeof(T) == 8 ? Kind::Number64 : Kind::Number32;
    } else if constexpr (std::convertible_to<T, std::string_view>) {
        return Kind::Narrow;
    } else {
        static_assert(std::convertible_to<T, WideView>, "only numbers and texts can be traced");
        return Kind::Wide;
    }
}

// Not constexpr, so that reaching it stops the compilation.
void FormatDisagreesWithArguments();

// Answers how many of the arguments the format uses.
consteval std::size_t CheckFormat(std::string_view format, std::span<const Kind> kinds) {
    std::size_t used = 0;
    for (std::size_t at = format.find('%'); at != format.npos; at = format.find('%', at + 1)) {
        const std::size_t start = format.find_first_not_of(" 0123456789", at + 1);
        at = format.find_first_of("%sSduxX", start);
        if (format.at(at) == '%') {
            continue;
        }
        const std::string_view size = format.substr(start, at - start);
        const Kind number = size == "I64" || size == "ll" ? Kind::Number64 : Kind::Number32;
        const Kind text = format[at] == 's' ? Kind::Narrow : Kind::Wide;
        const bool knownSize = number == Kind::Number64 || size.empty() || size == "l" || size == "I32";
        if (!knownSize || used == kinds.size() || kinds[used] != ((format[at] | 0x20) == 's' ? text : number)) {
            FormatDisagreesWithArguments();
        }
        ++used;
    }
    return used;
}

template <class... Args>
consteval std::size_t CheckFormat(std::string_view format) {
    return CheckFormat(format, std::array<Kind, sizeof...(Args)>{KindOf<std::decay_t<Args>>()...});
}

template <class T>
decltype(auto) Pass(const T& value) {
    if constexpr (requires { value.c_str(); }) {
        return value.c_str();
    } else {
        static_assert(std::is_scalar_v<std::decay_t<T>>, "a view has no terminator");
        return (value);
    }
}

}  // namespace trace_detail

template <class... Args>
struct CheckedFormat {
    consteval CheckedFormat(const char* format) : text(format) {
        if (trace_detail::CheckFormat<Args...>(format) != sizeof...(Args)) {
            trace_detail::FormatDisagreesWithArguments();
        }
    }
    const char* text;
};

template <class... Args>
using TraceFormat = CheckedFormat<std::type_identity_t<Args>...>;

template <class... Args>
void Trace(TraceLevel level, TraceFormat<Args...> format, const Args&... args) {
    QzTrace(static_cast<std::uint32_t>(level), format.text, trace_detail::Pass(args)...);
}

template <TraceLevel Level>
struct Tracer {
    template <class... Args>
    void operator()(TraceFormat<Args...> format, const Args&... args) const {
        Trace<Args...>(Level, format, args...);
    }
};

inline constexpr Tracer<TraceLevel::Detail> TraceDetail;
inline constexpr Tracer<TraceLevel::Debug> TraceDebug;
inline constexpr Tracer<TraceLevel::Info> TraceInfo;
inline constexpr Tracer<TraceLevel::Warning> TraceWarning;
inline constexpr Tracer<TraceLevel::Error> TraceError;

// A trace kept in a table, for code that serves several callers with their own texts. Its format
// may leave out arguments at the end; without a format it traces nothing.
template <class... Args>
class TraceLine {
public:
    constexpr TraceLine() = default;
    consteval TraceLine(TraceLevel level, const char* format) : m_level(level), m_format(format) {
        trace_detail::CheckFormat<Args...>(format);
    }

    explicit operator bool() const { return m_format != nullptr; }

    void operator()(const Args&... args) const {
        if (m_format != nullptr) {
            QzTrace(static_cast<std::uint32_t>(m_level), m_format, trace_detail::Pass(args)...);
        }
    }

private:
    TraceLevel m_level = TraceLevel::Info;
    const char* m_format = nullptr;
};

// Traces the leaving of an operation, and its entry if given, but not a leaving by exception.
class TraceScope : Pinned {
public:
    explicit TraceScope(TraceFormat<> leave) : m_leave(leave) {}
    TraceScope(TraceFormat<> enter, TraceFormat<> leave, TraceLevel level = TraceLevel::Info)
        : m_leave(leave), m_level(level) {
        Trace(level, enter);
    }
    ~TraceScope() {
        if (std::uncaught_exceptions() == m_exceptions) {
            Trace(m_level, m_leave);
        }
    }

private:
    TraceFormat<> m_leave;
    TraceLevel m_level = TraceLevel::Info;
    int m_exceptions = std::uncaught_exceptions();
};

// For a 64-bit value whose trace has a 32-bit conversion.
constexpr std::uint32_t Low32(std::uint64_t value) {
    return static_cast<std::uint32_t>(value);
}

// Runs a step that may fail without ending the operation, and answers whether it succeeded.
template <std::invocable Step>
bool TryQuietly(Step&& step) {
    try {
        std::forward<Step>(step)();
        return true;
    } catch (...) {
        return false;
    }
}

template <std::invocable Step>
bool TryOrTrace(TraceFormat<> failure, Step&& step) {
    const bool succeeded = TryQuietly(std::forward<Step>(step));
    if (!succeeded) {
        TraceError(failure);
    }
    return succeeded;
}

// Answers the step's status or the status that it throws; any other exception is traced and
// answered as `otherwise`.
template <std::invocable Step>
Status StatusOf(TraceFormat<> failure, Status otherwise, Step&& step) {
    try {
        return std::forward<Step>(step)();
    } catch (const QzError& error) {
        return error.Code();
    } catch (...) {
        TraceError(failure);
        return otherwise;
    }
}

// Traces and throws a status that is a failure.
template <class... Args>
void ThrowIfFailed(Status status, TraceFormat<Args...> failure, const Args&... args) {
    if (QZ_FAILED(status)) {
        Trace<Args...>(TraceLevel::Error, failure, args...);
        throw QzError(status);
    }
}

}  // namespace qz
