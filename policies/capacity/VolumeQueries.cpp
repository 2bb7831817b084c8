/*
 * Puts questions about one volume to the volume manager through Invoke, which takes one property
 * set and fills another. The growth query finds the volume by the name in its request, reads the
 * planned settings, fetches the largest possible size as text, parses it and judges the plan
 * against it. Reading the monitoring settings reports a failure as a status, whereas a failed
 * growth query becomes a verdict.
 */
#include "policies/capacity/VolumeQueries.h"

#include <cstdlib>

#include "platform/Unicode.h"
#include "policies/capacity/QzPolicyManagerVolumeCapacityPolicy.h"
#include "provider/core/Lookups.h"
#include "provider/core/Methods.h"

namespace qz {
namespace {

constexpr QzGuid kCapacityMonitoring = MakeGuid("93B228B0-2B64-11D3-B74B-00105A24BFBF");
constexpr std::uint32_t kMonitoringSettingsMinor = 526;

// Nothing if the volume manager's answer has no maximum in it.
std::optional<GrowthVerdict> QueryGrowth(const CQzObject& volume, const CapacitySettings& planned) {
    std::uint64_t size = 0;
    // A size that cannot be read stays 0 and does not stop the query, so a null volume still gets
    // as far as Invoke.
    TryNamed("size", [&] { volume.GetProp("size", size); });
    const CQzTempPropertySet input;
    const CQzTempPropertySet answer;
    if (!planned.disks.empty()) {
        input.AddProp("disks", planned.disks);
    }
    TraceInfo("QzOV::Polmon:CP: - Doing QueryMax operation on '%S'", volume.DisplayName());
    if (const Status status = volume.Invoke(kVolumeOperations, 0, kQueryMaximumMinor, input, answer); status != kOk) {
        TraceError("QzOV::Polmon:CP: - Failed, Error: %x", status);
        return GrowthVerdict::StepTooLarge;
    }
    TraceInfo("QzOV::Polmon:CP: - Worked");
    const auto outputs = answer.GetOr<std::vector<WideString>>("outputs");
    if (outputs.empty()) {
        return std::nullopt;
    }
    return JudgeGrowth(size, planned.growthSize, planned.upperLimit, ParseMaximumSize(outputs.front()));
}

}  // namespace

std::uint64_t ParseMaximumSize(WideView text) {
    const double value = std::strtod(ToUtf8(text.substr(0, 99)).c_str(), nullptr);
    // This test comes before the cast because converting a double of 2^64 or more to a 64-bit
    // integer is undefined. Infinity is caught here too. NaN fails both comparisons and ends as 0,
    // as do negative values and text without a number, while "1.5e3" gives 1500.
    if (value >= 0x1p64) {
        return UINT64_MAX;
    }
    return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

GrowthVerdict JudgeGrowth(std::uint64_t size, std::uint64_t growthSize, std::uint64_t upperLimit,
                          std::uint64_t maximum) {
    // Testing the size first keeps the subtraction from wrapping, and subtracting avoids a sum
    // that could overflow. With size 60 and maximum 100, a step of 50 exceeds the 40 left and is
    // StepTooLarge. A step of 30 passes, and then a limit of 120 is LimitTooLarge, while 100 or 0
    // Fits.
    if (size > maximum || growthSize > maximum - size) {
        return GrowthVerdict::StepTooLarge;
    }
    return upperLimit > maximum ? GrowthVerdict::LimitTooLarge : GrowthVerdict::Fits;
}

Status CQzPolicyManagerVolumeCapacityPolicy::VolumeCapacityPolicyQueryvolumeautogrow(const CQzControlRequest& request) {
    TraceInfo(
        "QZOV::VAZURI::CP: Called method "
        "CQzPolicyManagerVolumeCapacityPolicy::VolumeCapacityPolicyQueryvolumeautogrow(*)");
    WideString name;
    if (!request.input.TryGetProp("VolumeId", name)) {
        TraceError("QZOV::VAZURI::CP: Get volume id input parameters FAILED. %S", name);
        return kInvalidArgument;
    }
    // An unknown volume is asked as the null object, and so comes out as a failed query.
    CQzObject volume;
    if (WideString guid; GetVolumeGUIDFromName(name, guid) == kOk) {
        volume = FindObjectByKey(kVolumeType, "VOLUME GUID", guid).value_or(volume);
    }
    CapacitySettings planned;
    ReadInputs(request.input, std::array{Setting::GrowthSize, Setting::UpperLimit, Setting::Disks}, planned);
    // The status is kOk even when the query failed or the plan does not fit, so callers must read
    // "Results", and must expect it to be absent when the answer held no maximum.
    if (const std::optional<GrowthVerdict> verdict = QueryGrowth(volume, planned)) {
        request.output.AddProp("Results", static_cast<std::uint32_t>(*verdict));
    }
    TraceInfo("QZOV::VAZURI::CP: Leave VolumeCapacityPolicyQueryvolumeautogrow(%d)\n", kOk);
    return kOk;
}

Status QueryMonitoring(const CQzObject& volume, const CQzPropertySet& answer) {
    return volume.Invoke(kCapacityMonitoring, 0, kMonitoringSettingsMinor, CQzTempPropertySet(), answer);
}

Status GetVMCapmonProperties(const CQzObject& volume, VolumeMonitoring& monitoring) {
    TraceInfo("QZOV::VAZURI::CP: Enter GetVMCapmonProperties");
    // A switch that cannot be read keeps what the caller assumed; intervals are 0 unless told.
    monitoring.pollInterval = 0;
    monitoring.triggerInterval = 0;
    const CQzTempPropertySet answer;
    const Status status = QueryMonitoring(volume, answer);
    if (status != kOk) {
        TraceInfo("QzDt:RCO: get VM capmon properties failed");
    } else {
        // Each property is read on its own, so a missing one does not keep the others from being
        // read.
        const auto read = [&](const char* name, auto& value) { TryNamed(name, [&] { answer.GetProp(name, value); }); };
        read("poll interval in secs", monitoring.pollInterval);
        read("trigger interval in secs", monitoring.triggerInterval);
        read("enable", monitoring.enabled);
        TraceError(
            "QZOV::VAZURI::CP: \n             pollInterval=%d,\n             triggerInterval=%d\n             "
            "enabled=%d\n",
            monitoring.pollInterval, monitoring.triggerInterval, monitoring.enabled);
    }
    TraceError("QZOV::VAZURI::CP: Leaving GetVMCapmonProperties");
    return status;
}

}  // namespace qz
