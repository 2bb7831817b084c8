/*
 * Builds the option text of a command by appending to one line: the volume's address, the enable
 * switch, then the settings that are given or differ from their defaults. Free text reaches the
 * line through Argument, or through Name where it stands alone, and both throw on characters they
 * do not accept. Disk names are checked and quoted one by one before their finished list is added.
 */
#include "policies/reactions/ClusterCommand.h"

#include <algorithm>

#include "framework/Text.h"

namespace qz {
namespace {

// Line breaks and tabs are refused with the other control characters, 0 to 0x1F and 0x7F to 0x9F.
// A plain blank passes, since Argument encloses such a value in quotation marks.
bool IsUnsafe(char16_t character) {
    const bool control = character < 0x20 || (character >= 0x7F && character <= 0x9F);
    return control || WideView(u"\"&|<>^%").find(character) != WideView::npos;
}

[[noreturn]] void Refuse(const WideString& value) {
    TraceError("VAZURI: The value (%S) cannot be passed on a command line.", value);
    throw QzError(kInvalidArgument);
}

WideString Argument(const WideString& value) {
    if (std::ranges::any_of(value, IsUnsafe)) {
        Refuse(value);
    }
    if (value.find(u' ') == WideString::npos) {
        return value;
    }
    // Backslashes before the closing quotation mark are doubled, or the last would escape it.
    const std::size_t backslashes = value.size() - (value.find_last_not_of(u'\\') + 1);
    // For the four characters a, blank, b and backslash, the last one that is no backslash has
    // index 2, so 4 - 3 = 1 backslash is added and two stand before the quotation mark. The search
    // cannot come back empty, because the value holds a blank here.
    return u'"' + value + WideString(backslashes, u'\\') + u'"';
}

// A name stands alone on the line, so it must not read as an option: neither "-x" nor "key=value".
WideString Name(const WideString& name) {
    if (name.starts_with(u'-') || name.find(u'=') != WideString::npos) {
        Refuse(name);
    }
    return Argument(name);
}

// Whose command it is, for the trace of how the volume is named.
struct Builder {
    TraceLevel level;
    const char* name;
};

class Options {
public:
    // An empty disk group or name is left out together with its blank. The enable option is
    // written either way, so the command also states that a policy is off.
    Options(const VolumeAddress& volume, bool enabled, const Builder& builder) {
        const bool byGuid = !volume.guid.empty();
        Trace(builder.level, "VAZURI: %s: %s(%S) found.", builder.name, byGuid ? "volguid" : "volDevName",
              byGuid ? volume.guid : volume.name);
        if (byGuid) {
            Text(u" -R volguid=", volume.guid);
        } else {
            m_line += volume.diskGroup.empty() ? u"" : u" -g " + Name(volume.diskGroup);
            m_line += volume.name.empty() ? u"" : u" " + Name(volume.name);
        }
        m_line += enabled ? u" enable=yes" : u" enable=no";
    }

    void Flag(WideView option, bool given) { m_line += given ? option : u""; }
    void Failover(std::int32_t clusterState) { Flag(u" -a POLICYFAILOVER", clusterState > kNotClustered); }
    void Text(const WideString& option, const WideString& value) {
        m_line += value.empty() ? u"" : option + Argument(value);
    }
    // With a usual value of 20, a poll interval of 20 adds nothing and one of 30 adds "
    // pollinginterval=30".
    void Number(const WideString& option, std::uint32_t value, std::uint32_t usual) {
        m_line += value == usual ? u"" : option + ToDecimal(value);
    }
    void Sectors(const WideString& option, std::uint64_t count, TraceFormat<std::uint64_t, WideString> trace) {
        if (count != 0) {
            const WideString text = ToDecimal(count) + u'S';
            TraceDebug(trace, count, text);
            m_line += option + text;
        }
    }
    // Removing the blanks keeps the list one unquoted argument: "a, b" becomes "a,b". If mail is
    // on, the option is written even for an empty list.
    void Recipients(const WideString& list, bool given) {
        m_line += given ? u" email=" + Argument(ReplaceAll(list, u" ", u"")) : u"";
    }
    // The list goes in as it is, because quoting it whole would turn several disks into one
    // argument. It must therefore come from DiskList, which puts each entry through Name.
    void Disks(const WideString& list) {
        if (!list.empty()) {
            TraceDebug("VAZURI:UpdateAutoGrowPolicyOnClusterNodes: wDiskstr=[%S]", list);
            m_line += u' ' + list;
        }
    }

    const WideString& Line() const { return m_line; }

private:
    WideString m_line;
};

// Blank-separated, as the command takes them.
WideString DiskList(std::span<const WideString> names) {
    WideString list;
    for (const WideString& name : names) {
        // Comparing addresses finds the first element even if a name occurs twice. A name with a
        // blank gets its own quotation marks, so d1 and d 2 give: d1 "d 2".
        list += (&name == names.data() ? u"" : u" ") + Name(name);
        TraceDebug("VAZURI: diskstr=[%s], dmname=[%s]", ToNarrowString(list), ToNarrowString(name));
    }
    return list;
}

}  // namespace

WideString MonitoringOptions(const VolumeAddress& volume, const MonitoringSettings& settings) {
    // A default-made object supplies the values to compare with, so changing a default in
    // MonitoringSettings also changes what is left out here.
    const MonitoringSettings usual;
    Options options(volume, settings.enabled, {TraceLevel::Info, "UpdateCapMonPolicyOnClusterNodes"});
    options.Number(u" pollinginterval=", settings.pollInterval, usual.pollInterval);
    options.Number(u" messageinterval=", settings.messageInterval, usual.messageInterval);
    options.Number(u" critical=", settings.errorThreshold, usual.errorThreshold);
    options.Number(u" warning=", settings.warningThreshold, usual.warningThreshold);
    options.Recipients(settings.mailAddress, settings.mailEnabled);
    options.Failover(settings.clusterState);
    return options.Line();
}

WideString GrowthOptions(const VolumeAddress& volume, const CapacitySettings& settings,
                         std::span<const WideString> diskNames) {
    const WideString disks = DiskList(diskNames);
    Options options(volume, settings.growth, {TraceLevel::Debug, "UpdateAutoGrowPolicyOnClusterNodes"});
    options.Failover(settings.clusterState);
    options.Sectors(u" growby=", settings.growthSize,
                    "VAZURI:UpdateAutoGrowPolicyOnClusterNodes: growthby=%I64u, buff=%S");
    options.Sectors(u" maxvolumesize=", settings.upperLimit,
                    "VAZURI:UpdateAutoGrowPolicyOnClusterNodes: AutogrowUpperLimit=%I64u, buff=%S");
    options.Flag(u" -o NOTRACKALIGN", settings.noTrackAlignment);
    options.Flag(u" -t ONLYTPDISK", settings.thinDisksOnly);
    options.Text(u" mirror=", settings.mirrorPriority);
    options.Text(u" stripe=", settings.stripePriority);
    options.Text(u" wantmirror=", settings.wantMirror);
    options.Text(u" wantstripe=", settings.wantStripe);
    options.Recipients(settings.growthRecipients, settings.growthMail);
    options.Disks(disks);
    return options.Line();
}

}  // namespace qz
