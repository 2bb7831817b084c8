// The decisions that are plain functions of values.
#include "framework/Text.h"
#include "platform/Library.h"
#include "policies/cache/SystemCacheControl.h"
#include "policies/capacity/VolumeQueries.h"
#include "policies/reactions/GrowthPlan.h"
#include "provider/core/VolumeKey.h"
#include "tests/support/RuntimeTest.h"

namespace qz::test {
namespace {

constexpr std::uint64_t kMax = UINT64_MAX;
constexpr std::uint64_t kGb = 1ULL << 30;
// 2,097,152 sectors. The usage figures below are in bytes, while the step and the limit are in
// sectors.
constexpr std::uint64_t kGbInSectors = kGb / 512;

TEST(DecisionTest, GrowthNeverShrinksAndNeverWraps) {
    // Capacity, present size and used space, in that order: 9 of 10 GB is exactly the 90 percent
    // threshold.
    constexpr VolumeUsage kFull{10 * kGb, 10 * kGb, 9 * kGb};
    const struct {
        const char* what;
        VolumeUsage usage;
        // Threshold in percent, step and limit. A limit of 0 means none, as the first case shows.
        GrowthLimits limits;
        // The size wanted, whether the limit applied, and the size to grow to, where 0 means leave
        // the volume alone. A limit of 22,020,096 sectors is 10.5 GB, so the wanted 11 GB is cut
        // to that. The stale alert wants 10 + 1 = 11 GB, but the volume already has 12, so nothing
        // is done.
        GrowthPlan plan;
    } cases[] = {
        {"at the threshold", kFull, {90, kGbInSectors, 0}, {11'811'160'064, false, 11'811'160'064}},
        {"just below it", {10 * kGb, 10 * kGb, 9'556'302'234}, {90, kGbInSectors, 1}, {}},
        {"held to the limit", kFull, {90, kGbInSectors, 22'020'096}, {11 * kGb, true, 11'274'289'152}},
        {"exactly the limit", kFull, {90, kGbInSectors, 11 * kGbInSectors}, {11 * kGb, true, 11 * kGb}},
        {"limit at the present size", kFull, {90, kGbInSectors, 10 * kGbInSectors}, {11 * kGb, true, 0}},
        {"limit below it", kFull, {90, kGbInSectors, kGbInSectors}, {11 * kGb, true, 0}},
        {"nothing to grow by", kFull, {90, 0, 0}, {10 * kGb, false, 0}},
        {"stale alert", {10 * kGb, 12 * kGb, 11 * kGb}, {90, kGbInSectors, 0}, {11 * kGb, false, 0}},
        {"no capacity", {0, kGb, kGb}, {90, kGbInSectors, 0}, {}},
        {"step too large to count", kFull, {90, 1ULL << 55, 0}, {kMax, false, kMax}},
        {"limit too large to count", kFull, {90, kGbInSectors, (1ULL << 55) + 1}, {11 * kGb, false, 11 * kGb}},
        {"used space times 100 too large",
         {1ULL << 62, 1ULL << 62, 1ULL << 62},
         {90, 1, 0},
         {(1ULL << 62) + 512, false, (1ULL << 62) + 512}},
        {"unknown threshold", {1, 1, kMax}, {kUnknownThreshold, 1, 0}, {}},
    };
    // 9,556,302,234 bytes is the first whole number above 89 percent of 10 GB, so a percentage
    // rounded up would reach 90 too early. A step of 2^55 sectors is 2^64 bytes and is held at
    // kMax instead of wrapping to 0.
    for (const auto& [what, usage, limits, plan] : cases) {
        EXPECT_EQ(PlanGrowth(usage, limits), plan) << what;
    }
    // Part of a block counts as a whole one. For kMax the usual way of adding 511 before dividing
    // would wrap and give 0 instead of 2^55.
    EXPECT_THAT((std::array{SizeToBlocks(4096, 4096), SizeToBlocks(4097, 4096), SizeToBlocks(kMax, 512)}),
                ElementsAre(1, 2, 1ULL << 55));
}

TEST(DecisionTest, TheGrowthQueryClampsAndDoesNotWrap) {
    using enum GrowthVerdict;
    // 1000 + 100 is exactly the maximum of 1100, which still fits; one less in the next line does
    // not.
    EXPECT_EQ(JudgeGrowth(1000, 100, 1050, 1100), Fits);
    EXPECT_EQ(JudgeGrowth(1000, 100, 1050, 1099), StepTooLarge);
    // The step fits, as 900 + 100 is below 1040, but the limit of 1050 is above it.
    EXPECT_EQ(JudgeGrowth(900, 100, 1050, 1040), LimitTooLarge);
    // The plain sum would wrap to 989 and seem to fit under 1100.
    EXPECT_EQ(JudgeGrowth(1000, kMax - 10, 0, 1100), StepTooLarge);
    // The leading number counts and its fraction is dropped. Negative, missing and NaN values
    // become 0, and values too large become kMax.
    const std::pair<WideView, std::uint64_t> maxima[] = {
        {u"1.5e3", 1500}, {u" 12.9 sectors", 12}, {u"-5", 0}, {u"nan", 0}, {u"", 0}, {u"1e30", kMax}, {u"inf", kMax}};
    for (const auto& [text, value] : maxima) {
        EXPECT_EQ(ParseMaximumSize(text), value);
    }
}

TEST(DecisionTest, TheCacheLeaves500MbAndItsSizeDoesNotWrap) {
    // 2048 MB of cache plus the 500 MB left free is exactly 2548 MB. One byte less of memory is
    // refused.
    EXPECT_TRUE(FitsInMemory(2048, 2548ULL << 20));
    EXPECT_FALSE(FitsInMemory(2048, (2548ULL << 20) - 1));
    EXPECT_FALSE(FitsInMemory(0, 499ULL << 20));
    // 2^44 MB is 2^64 bytes, which would wrap to 0 and seem to fit.
    EXPECT_FALSE(FitsInMemory(1ULL << 44));
    // Here adding the 500 would itself wrap to 0.
    EXPECT_FALSE(FitsInMemory(kMax - 499));
}

TEST(DecisionTest, AVolumeKeyMatchesItselfFirstAndThenItsFolders) {
    // The empty key is there to show that it matches nothing, not even an empty name.
    const std::vector<WideString> keys = {u"", u"Volume1", u"E:", u"E:\\mnt"};
    const auto find = [&](WideView wanted) { return FindByVolumeKey(keys, wanted, std::identity()).value_or(u"none"); };
    EXPECT_EQ(find(u"E:\\mnt"), u"E:\\mnt");
    // There is no key for this folder, so the search goes up to E:.
    EXPECT_EQ(find(u"E:\\other"), u"E:");
    // Volume1 is a prefix of this name but not a folder above it, as no backslash follows.
    EXPECT_EQ(find(u"Volume10"), u"none");
    EXPECT_EQ(find(u"volume1"), u"none");
    // The part before the backslash is empty and must not match the empty key.
    EXPECT_EQ(find(u"\\x"), u"none");
    EXPECT_EQ(find(u""), u"none");
}

TEST(DecisionTest, StoredNumbersAreReadAsFarAsTheyGo) {
    // Leading space is skipped, and reading stops at the first character that is not a digit.
    EXPECT_EQ(ParseDecimal<std::uint32_t>(u" 7 days"), 7U);
    // Too large a number is held at the type's maximum; it does not wrap to 0.
    EXPECT_EQ(ParseDecimal<std::uint32_t>(u"4294967296"), UINT32_MAX);
    EXPECT_EQ(ParseDecimal<std::uint64_t>(u"18446744073709551615"), kMax);
    EXPECT_EQ(ParseDecimal<std::int32_t>(u"-2147483648"), INT32_MIN);
    // A minus sign gives no value for an unsigned type, where a wrapped result would be kMax.
    EXPECT_EQ(ParseDecimal<std::uint64_t>(u"-1"), std::nullopt);
    EXPECT_EQ(ParseDecimal<std::uint32_t>(u"abc"), std::nullopt);
}

TEST(DecisionTest, AnExportedNameGivesItsQualifiedNameUnderEitherDecoration) {
    // In ?f@A@1X@2@YAXXZ, f is name 0, A is 1 and X is 2; a digit repeats a name without taking a
    // new number. The scopes are read as A, A, X, X from the inside out, so the result is
    // X::X::A::A::f.
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"_ZN17QzSnapScheduleLib7GetDataEPNS_14SNAPDATAHANDLEEPPKNS_10NodeRecordE", "QzSnapScheduleLib::GetData"},
        {"_ZN1A1B1fEv", "A::B::f"},
        {"_Z1fv", "f"},
        {"?GetClusterNodeList@SnapScheduleHelper@QzSnapScheduleLib@@SAJHPEB_WPEA_WPEAPEAUSNAPDATAHANDLE@2@PEAW4"
         "QzSnapSchdClusType@2@PEA_N@Z",
         "QzSnapScheduleLib::SnapScheduleHelper::GetClusterNodeList"},
        {"?f@@YAXXZ", "f"},
        {"?f@A@@CAXXZ", "A::f"},
        {"?f@A@@KAXXZ", "A::f"},
        // A digit stands for the name of that number among those spelled out, the function's own first.
        {"?f@A@1@YAXXZ", "A::A::f"},
        {"?f@0@YAXXZ", "f::f"},
        {"?f@a@b@1@YAXXZ", "a::b::a::f"},
        {"?f@A@1X@2@YAXXZ", "X::X::A::A::f"},
        {"?f@A@A@B@2@YAXXZ", "B::B::A::A::f"},
        {"?f@a@b@c@d@e@g@h@i@j@k@9@YAXXZ", "j::k::j::i::h::g::e::d::c::b::a::f"},
        {"?f@A@1X@3@YAXXZ", std::nullopt},
        {"?f@A@2@YAXXZ", std::nullopt},
        // Data, and member functions that need an object.
        {"_ZN1A1fE", std::nullopt},
        {"_ZNK1A1fEv", std::nullopt},
        {"_ZNV1A1fEv", std::nullopt},
        {"_ZNR1A1fEv", std::nullopt},
        {"?f@A@@2HA", std::nullopt},
        {"?f@@3HA", std::nullopt},
        {"?f@A@@QEAAXXZ", std::nullopt},
        {"?f@A@@AEAAXXZ", std::nullopt},
        {"?f@A@@UEAAXXZ", std::nullopt},
        {"?f@A@@$4PPPPPPPM@A@EAAXXZ", std::nullopt},
        {"?f@A@@S", std::nullopt},
        // A C name, one cut short, and what a plain function's name cannot be.
        {"GetData", std::nullopt},
        {"_ZN1A", std::nullopt},
        {"_ZN9TooLong", std::nullopt},
        {"_ZNSt1fEv", std::nullopt},
        {"_ZN1AC1Ev", std::nullopt},
        {"_ZN1A1fIiEEvv", std::nullopt},
        {"_Z1f", std::nullopt},
        {"_ZL1fv", std::nullopt},
        {"??0A@@QEAA@XZ", std::nullopt},
        {"?$f@H@A@@YAXXZ", std::nullopt},
        {"?f@A", std::nullopt},
        {"?@@YAXXZ", std::nullopt},
        {"?f-g@@YAXXZ", std::nullopt},
    };
    for (const auto& [exported, name] : cases) {
        EXPECT_EQ(QualifiedNameOf(exported), name) << exported;
    }
}

}  // namespace
}  // namespace qz::test
