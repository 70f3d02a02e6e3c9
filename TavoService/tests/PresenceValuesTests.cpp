/*
 * Unit tests for the presence value types. They cover PresencePolicy's default schedule,
 * absent-interval backoff, miss and thorough-check rules, equality and hashing; PresenceState's
 * raw strings and JSON coding; CameraPresence's initial value and equality; and PresenceEvent's
 * cases. Each test builds values directly and compares them with literal expectations, with no
 * threads or fakes.
 */
#include "TavoRuntime/JSONCoding.hpp"
#include "TavoService/CameraPresence.hpp"
#include "TavoService/PresenceEvent.hpp"
#include "TavoService/PresencePolicy.hpp"
#include "TavoService/PresenceSignal.hpp"
#include "TavoService/PresenceState.hpp"

#include "TavoRuntime/DecodingError.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

namespace tavo {
namespace {

using namespace std::chrono_literals;

// Shared endpoint for seen observations; the intervals under test do not depend on it.
const CameraEndpoint kEndpoint = CameraEndpoint::network("192.168.1.20", 15740);

// Pins every default, so a change to the production schedule must be made here as well.
TEST(PresencePolicyTests, DefaultsAreTheProductionSchedule) {
    const PresencePolicy policy;
    EXPECT_EQ(policy.readyInterval, 15s);
    EXPECT_EQ(policy.onNetworkInterval, 20s);
    EXPECT_EQ(policy.absentInitialInterval, 30s);
    EXPECT_EQ(policy.absentMaximumInterval, 300s);
    EXPECT_EQ(policy.absentBackoffFactor, 2.0);
    EXPECT_EQ(policy.missesBeforeAbsent, 2);
    EXPECT_EQ(policy.thoroughAfterMisses, 3);
    EXPECT_EQ(policy.thoroughMinimumSpacing, 300s);
}

TEST(PresencePolicyTests, AbsentIntervalBacksOffFromTheThirdMissUpToTheMaximum) {
    const PresencePolicy policy;
    const struct {
        std::int64_t misses;
        Microseconds interval;
    } cases[] = {{0, 30s}, {1, 30s}, {2, 30s}, {3, 60s}, {4, 120s}, {5, 240s}, {6, 300s}, {1000, 300s}};
    for (const auto& c : cases) {
        // The streamed miss count names the failing case.
        EXPECT_EQ(policy.interval(PresenceObservation::notSeen(), c.misses), c.interval) << c.misses << " misses";
    }
}

TEST(PresencePolicyTests, SeenIntervalsIgnoreTheMissCount) {
    const PresencePolicy policy;
    // Seen intervals depend only on the kind of observation, even with a large miss count.
    EXPECT_EQ(policy.interval(PresenceObservation::ready(kEndpoint), 5), 15s);
    EXPECT_EQ(policy.interval(PresenceObservation::onNetwork(kEndpoint), 0), 20s);
    EXPECT_EQ(policy.interval(PresenceObservation::onNetwork(kEndpoint), 1000), 20s);
}

TEST(PresencePolicyTests, FactorOneAndAShortMaximumBoundTheBackoff) {
    PresencePolicy flat;
    flat.absentBackoffFactor = 1.0;
    // Factor 1 keeps every miss count at the initial 30 s.
    for (std::int64_t misses : {0, 3, 50}) EXPECT_EQ(flat.interval(PresenceObservation::notSeen(), misses), 30s);

    PresencePolicy capped;
    capped.absentMaximumInterval = 10s;
    // A maximum below the initial interval wins even at zero misses.
    for (std::int64_t misses : {0, 3, 50}) EXPECT_EQ(capped.interval(PresenceObservation::notSeen(), misses), 10s);

    PresencePolicy fractional;
    fractional.absentInitialInterval = 1500ms;
    // 1.5 s doubled at the third miss gives 3 s, so the initial interval is not rounded to whole
    // seconds before scaling.
    EXPECT_EQ(fractional.interval(PresenceObservation::notSeen(), 3), 3s);
}

// A seen state is kept only while misses stay below missesBeforeAbsent (2 by default). unknown and
// notSeen are never kept, whatever the count.
TEST(PresencePolicyTests, MissRuleKeepsOnlyASeenStateBelowTheLimit) {
    const PresencePolicy policy;
    EXPECT_TRUE(policy.keepsState(PresenceState::ready, 1));
    EXPECT_TRUE(policy.keepsState(PresenceState::onNetwork, 1));
    EXPECT_FALSE(policy.keepsState(PresenceState::ready, 2));
    EXPECT_FALSE(policy.keepsState(PresenceState::onNetwork, 2));
    EXPECT_FALSE(policy.keepsState(PresenceState::unknown, 0));
    EXPECT_FALSE(policy.keepsState(PresenceState::notSeen, 1));
}

TEST(PresencePolicyTests, ThoroughRuleNeedsMissesAndSpacing) {
    const PresencePolicy policy;
    // At least 3 misses are needed. nullopt spacing, with no earlier thorough check, passes. 1 µs
    // under 300 s is refused while exactly 300 s passes, so the spacing is compared inclusively.
    EXPECT_FALSE(policy.allowsThoroughCheck(2, std::nullopt));
    EXPECT_TRUE(policy.allowsThoroughCheck(3, std::nullopt));
    EXPECT_FALSE(policy.allowsThoroughCheck(3, Microseconds(299s)));
    EXPECT_FALSE(policy.allowsThoroughCheck(3, Microseconds(300s) - Microseconds(1)));
    EXPECT_TRUE(policy.allowsThoroughCheck(3, Microseconds(300s)));
    EXPECT_TRUE(policy.allowsThoroughCheck(40, Microseconds(301s)));
}

TEST(PresencePolicyTests, EqualityAndHashCoverEveryField) {
    const PresencePolicy base;
    EXPECT_EQ(base, PresencePolicy{});
    EXPECT_EQ(std::hash<PresencePolicy>{}(base), std::hash<PresencePolicy>{}(PresencePolicy{}));
    // Each edit moves exactly one field off its default. The loop requires both inequality and a
    // different hash for these particular values.
    const std::function<void(PresencePolicy&)> edits[] = {
        [](PresencePolicy& p) { p.readyInterval = 16s; },
        [](PresencePolicy& p) { p.onNetworkInterval = 21s; },
        [](PresencePolicy& p) { p.absentInitialInterval = 31s; },
        [](PresencePolicy& p) { p.absentMaximumInterval = 301s; },
        [](PresencePolicy& p) { p.absentBackoffFactor = 2.5; },
        [](PresencePolicy& p) { p.missesBeforeAbsent = 3; },
        [](PresencePolicy& p) { p.thoroughAfterMisses = 4; },
        [](PresencePolicy& p) { p.thoroughMinimumSpacing = 301s; },
    };
    for (const auto& edit : edits) {
        PresencePolicy other = base;
        edit(other);
        EXPECT_NE(other, base);
        EXPECT_NE(std::hash<PresencePolicy>{}(other), std::hash<PresencePolicy>{}(base));
    }
}

// Matching is exact and case-sensitive: "Ready" and the empty string are rejected, and each of the
// four states round-trips through its raw value.
TEST(PresenceStateTests, RawValuesAreExact) {
    EXPECT_EQ(presenceStateFromRawValue("onNetwork"), PresenceState::onNetwork);
    EXPECT_EQ(presenceStateFromRawValue("notSeen"), PresenceState::notSeen);
    EXPECT_EQ(presenceStateFromRawValue("Ready"), std::nullopt);
    EXPECT_EQ(presenceStateFromRawValue(""), std::nullopt);
    for (auto state : {PresenceState::unknown, PresenceState::notSeen, PresenceState::onNetwork, PresenceState::ready}) {
        EXPECT_EQ(presenceStateFromRawValue(rawValue(state)), state);
    }
}

// A state codes as a bare JSON string; an unknown raw value makes decode throw DecodingError.
TEST(PresenceStateTests, CodesAsItsRawValueAlone) {
    EXPECT_EQ(Encoder().encode(PresenceState::ready), Json("ready"));
    const Json good = "notSeen";
    const CodingOptions options;
    EXPECT_EQ(Decoder(good, {}, options).decode<PresenceState>(), PresenceState::notSeen);
    const Json bad = "absent";
    EXPECT_THROW((void)Decoder(bad, {}, options).decode<PresenceState>(), DecodingError);
}

// A default CameraPresence has no dates, no endpoint and zero misses.
TEST(CameraPresenceTests, StartsUnknownWithNothingKnown) {
    const CameraPresence presence;
    EXPECT_EQ(presence.state, PresenceState::unknown);
    EXPECT_FALSE(presence.endpoint);
    EXPECT_FALSE(presence.checkedAt);
    EXPECT_FALSE(presence.lastSeenAt);
    EXPECT_FALSE(presence.lastReadyAt);
    EXPECT_EQ(presence.consecutiveMisses, 0);
}

// Each optional field takes part in equality: clearing lastReadyAt or endpoint makes otherwise
// equal values differ, and the hash changes too.
TEST(CameraPresenceTests, AnAbsentDateEqualsOnlyAnAbsentOne) {
    const Date date(std::chrono::seconds(1'741'356'309));
    CameraPresence a{PresenceState::ready, kEndpoint, date, date, date, 0};
    CameraPresence b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<CameraPresence>{}(a), std::hash<CameraPresence>{}(b));
    b.lastReadyAt.reset();
    EXPECT_NE(a, b);
    EXPECT_NE(std::hash<CameraPresence>{}(a), std::hash<CameraPresence>{}(b));
    b = a;
    b.endpoint.reset();
    EXPECT_NE(a, b);
}

// The changed flag of an observed event takes part in equality, as does isRunning of
// monitoringChanged.
TEST(PresenceEventTests, CasesCarryTheirPayloads) {
    const UUID id = UUID::random();
    const auto observed = PresenceEvent::observed(id, CameraPresence{}, true);
    ASSERT_EQ(observed.caseOf(), PresenceEvent::Case::observed);
    EXPECT_EQ(observed.getIf<PresenceEvent::Observed>()->cameraID, id);
    EXPECT_TRUE(observed.getIf<PresenceEvent::Observed>()->changed);
    EXPECT_EQ(PresenceEvent::monitoringChanged(true), PresenceEvent::monitoringChanged(true));
    EXPECT_NE(PresenceEvent::monitoringChanged(true), PresenceEvent::monitoringChanged(false));
    EXPECT_NE(observed, PresenceEvent::observed(id, CameraPresence{}, false));
}

}  // namespace
}  // namespace tavo
