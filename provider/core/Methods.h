// What the bodies of console methods share.
#pragma once

#include "framework/QzPropertySet.h"
#include "provider/core/MessageCatalog.h"

namespace qz {

// Runs a step that may fail without ending the operation; a failure is traced under `name`.
template <std::invocable Step>
bool TryNamed(const char* name, Step&& step) {
    const bool succeeded = TryQuietly(std::forward<Step>(step));
    if (!succeeded) {
        TraceError("QZOV:Caught Exception on %s", name);
    }
    return succeeded;
}

// An input that is absent counts as false, 0 or empty. So does one of another type, after a trace.
template <class T>
T OptionalInput(const CQzPropertySet& input, const char* name, const char* getter) {
    T value{};
    TryNamed(getter, [&] { input.GetProp(name, value, true); });
    return value;
}

// How an operation went, apart from whether its change reached the policy file. A failed save does
// not stop the operation or undo it, but the console is told.
struct Outcome {
    Status status = kOk;
    bool saved = true;

    // Takes the answer of a nested request apart again.
    static Outcome OfAnswer(Status answer) { return answer == kUnknownError ? Outcome{kOk, false} : Outcome{answer}; }
    Status Answer() const { return status == kOk && !saved ? kUnknownError : status; }
};

inline Status AnswerForSave(bool saved) {
    return Outcome{kOk, saved}.Answer();
}

}  // namespace qz
