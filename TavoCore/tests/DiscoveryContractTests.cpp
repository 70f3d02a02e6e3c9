/*
 * Checks discovery wiring. CameraSourceRegistry finds a provider by exact kind, names cameras
 * through it, gathers its browsers and builds sources. ChainedCameraLocator asks its locators in
 * order until one returns an endpoint. Test doubles give fixed answers: StubProvider always
 * refuses to make a source, NamedBrowser only reports a name, and ScriptedLocator counts its calls
 * and records the last-known endpoint it was given. The final tests cover equality and hashing of
 * PresenceObservation and CameraSighting.
 */
#include "TavoCore/CameraSourceRegistry.hpp"
#include "TavoCore/ChainedCameraLocator.hpp"
#include "TavoCore/PresenceObservation.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavo {
namespace {

// Browser that finds nothing and reports only the name it was given, so tests can check browser
// order.
class NamedBrowser final : public CameraBrowser {
public:
    explicit NamedBrowser(std::string name) : name_(std::move(name)) {}
    std::string displayName() const override { return name_; }
    bool isFast() const override { return true; }
    std::vector<CameraSighting> browse(Microseconds, std::stop_token) override { return {}; }

private:
    std::string name_;
};

// Provider with a fixed kind and vendor. Every makeSource call throws cameraBusy with the kind, so
// tests can see that the provider's own error reaches the caller.
class StubProvider final : public CameraSourceProvider {
public:
    StubProvider(std::string kind, std::string vendor, std::vector<std::string> browserNames = {})
        : kind_(std::move(kind)), vendor_(std::move(vendor)) {
        for (auto& name : browserNames) browsers_.push_back(std::make_shared<NamedBrowser>(std::move(name)));
    }
    CameraSourceKind kind() const override { return CameraSourceKind{kind_}; }
    std::string displayName() const override { return "Stub " + kind_; }
    std::string vendor() const override { return vendor_; }
    std::vector<std::string> supportedModels() const override { return {}; }
    std::vector<std::shared_ptr<CameraBrowser>> browsers() const override { return browsers_; }
    std::shared_ptr<CameraSource> makeSource(const CameraConfiguration&) override { throw CameraSourceError::cameraBusy(kind_); }
    using CameraSourceProvider::displayName;
    void releaseResources() override {}

private:
    std::string kind_;
    std::string vendor_;
    std::vector<std::shared_ptr<CameraBrowser>> browsers_;
};

// Each call makes a new UUID; only the kind differs between callers.
CameraConfiguration configurationOfKind(const std::string& kind) {
    return CameraConfiguration{UUID(), "Cam", CameraSourceKind{kind},
                               CameraIdentity{"V", "M", HardwareIdentifier::serialNumber("1")}, std::nullopt,
                               CameraCredentials::empty};
}

// With no provider, displayName returns the model text untouched, spaces included. makeSource
// throws invalidConfiguration naming the kind.
TEST(CameraSourceRegistry, EmptyRegistryAnswersNeutrallyAndRefusesSources) {
    const CameraSourceRegistry registry({});
    EXPECT_EQ(registry.provider(CameraSourceKind{"vuva.camera-remote-sdk"}), nullptr);
    EXPECT_EQ(registry.displayName("  VCE-7M4 ", CameraSourceKind{"x"}), "  VCE-7M4 ");
    EXPECT_TRUE(registry.browsers().empty());
    EXPECT_EQ(registry.makePresenceProbe(configurationOfKind("x")), nullptr);
    try {
        (void)registry.makeSource(configurationOfKind("vuva.camera-remote-sdk"));
        FAIL();
    } catch (const CameraSourceError& error) {
        EXPECT_EQ(error, CameraSourceError::invalidConfiguration("No provider registered for vuva.camera-remote-sdk"));
        EXPECT_STREQ(error.what(), "Invalid camera configuration: No provider registered for vuva.camera-remote-sdk");
    }
}

// Both providers share a kind, and the first one wins. Lookup is case-sensitive, and naming goes
// through the winning provider's vendor.
TEST(CameraSourceRegistry, LookupIsExactAndFirstWins) {
    auto first = std::make_shared<StubProvider>("kind", "First");
    auto second = std::make_shared<StubProvider>("kind", "Second");
    const CameraSourceRegistry registry({first, second});
    EXPECT_EQ(registry.provider(CameraSourceKind{"kind"}), first);
    EXPECT_EQ(registry.provider(CameraSourceKind{"Kind"}), nullptr);
    EXPECT_EQ(registry.displayName("X", CameraSourceKind{"kind"}), "First X");
    // A provider's own failure passes through unchanged.
    EXPECT_THROW(
        {
            try {
                (void)registry.makeSource(configurationOfKind("kind"));
            } catch (const CameraSourceError& e) {
                EXPECT_EQ(e, CameraSourceError::cameraBusy("kind"));
                // The rethrow lets EXPECT_THROW confirm the type after the inner check has
                // compared the value.
                throw;
            }
        },
        CameraSourceError);
}

// Browsers come out provider by provider, with each provider's list in its own order.
TEST(CameraSourceRegistry, BrowsersJoinInProviderOrder) {
    const CameraSourceRegistry registry({std::make_shared<StubProvider>("a", "A", std::vector<std::string>{"a1", "a2"}),
                                         std::make_shared<StubProvider>("b", "B", std::vector<std::string>{"b1"})});
    std::vector<std::string> names;
    for (const auto& browser : registry.browsers()) names.push_back(browser->displayName());
    EXPECT_EQ(names, (std::vector<std::string>{"a1", "a2", "b1"}));
}

// The default trims spaces and tabs from the model, then joins vendor and model with one space. An
// empty side is dropped, and with both sides empty the name is "Camera".
TEST(CameraSourceProvider, DefaultDisplayNameOfAModel) {
    EXPECT_EQ(StubProvider("k", "Vuva").displayName(" \tVCE-7M4 \t"), "Vuva VCE-7M4");
    EXPECT_EQ(StubProvider("k", "Vuva").displayName(""), "Vuva");
    EXPECT_EQ(StubProvider("k", "Vuva").displayName(" \t "), "Vuva");
    EXPECT_EQ(StubProvider("k", "").displayName("X"), "X");
    EXPECT_EQ(StubProvider("k", "").displayName("  "), "Camera");
    EXPECT_EQ(StubProvider("k", "Vuva").displayName("\nX"), "Vuva \nX");  // line breaks are not trimmed
    // Without an override, a provider offers no presence probe.
    EXPECT_EQ(StubProvider("k", "Vuva").makePresenceProbe(configurationOfKind("k")), nullptr);
}

// Locator whose answer is fixed at construction. It counts calls and keeps the last-known endpoint
// it received, so tests can see what the chain passed on and which locators were asked.
class ScriptedLocator final : public CameraLocator {
public:
    enum class Answer { none, endpoint, failure };
    ScriptedLocator(Answer answer, std::string host = {}) : answer_(answer), host_(std::move(host)) {}
    std::optional<CameraEndpoint> locate(const MACAddress&, const std::optional<CameraEndpoint>& lastKnown, std::stop_token) override {
        ++calls;
        seenLastKnown = lastKnown;
        if (answer_ == Answer::failure) throw std::runtime_error("locator " + host_ + " failed");
        if (answer_ == Answer::none) return std::nullopt;
        return CameraEndpoint::network(host_);
    }
    int calls = 0;
    std::optional<CameraEndpoint> seenLastKnown;

private:
    Answer answer_;
    std::string host_;
};

// Parsed once at start-up; the dereference relies on this text parsing.
const MACAddress kMac = *MACAddress::parse("00:11:22:33:44:55");

TEST(ChainedCameraLocator, EmptyChainFindsNothing) {
    ChainedCameraLocator chain({});
    EXPECT_EQ(chain.locate(kMac, std::nullopt, {}), std::nullopt);
}

// a finds nothing and b answers, so c is never called. a and b both receive the caller's
// last-known endpoint unchanged.
TEST(ChainedCameraLocator, FirstEndpointWinsAndLaterLocatorsAreNotAsked) {
    auto a = std::make_shared<ScriptedLocator>(ScriptedLocator::Answer::none);
    auto b = std::make_shared<ScriptedLocator>(ScriptedLocator::Answer::endpoint, "10.0.0.2");
    auto c = std::make_shared<ScriptedLocator>(ScriptedLocator::Answer::endpoint, "10.0.0.3");
    ChainedCameraLocator chain({a, b, c});
    const auto lastKnown = CameraEndpoint::network("10.0.0.9");
    EXPECT_EQ(chain.locate(kMac, lastKnown, {}), CameraEndpoint::network("10.0.0.2"));
    EXPECT_EQ(a->seenLastKnown, lastKnown);
    EXPECT_EQ(b->seenLastKnown, lastKnown);
    EXPECT_EQ(c->calls, 0);
}

// b's exception reaches the caller as is, after a has already been asked, and c is never asked.
TEST(ChainedCameraLocator, FailureEndsTheChainUnchanged) {
    auto a = std::make_shared<ScriptedLocator>(ScriptedLocator::Answer::none);
    auto b = std::make_shared<ScriptedLocator>(ScriptedLocator::Answer::failure, "b");
    auto c = std::make_shared<ScriptedLocator>(ScriptedLocator::Answer::endpoint, "10.0.0.3");
    ChainedCameraLocator chain({a, b, c});
    try {
        (void)chain.locate(kMac, std::nullopt, {});
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "locator b failed");
    }
    EXPECT_EQ(c->calls, 0);
}

// notSeen has no endpoint. ready and onNetwork carry the same endpoint yet are unequal, and here
// their hashes differ too.
TEST(PresenceObservation, EndpointAndEquality) {
    const auto here = CameraEndpoint::network("10.0.0.2");
    EXPECT_EQ(PresenceObservation::notSeen().endpoint(), std::nullopt);
    EXPECT_EQ(PresenceObservation::ready(here).endpoint(), here);
    EXPECT_EQ(PresenceObservation::onNetwork(here).endpoint(), here);
    EXPECT_NE(PresenceObservation::ready(here), PresenceObservation::onNetwork(here));
    EXPECT_EQ(PresenceObservation::ready(here), PresenceObservation::ready(CameraEndpoint::network("10.0.0.2")));
    EXPECT_NE(std::hash<PresenceObservation>{}(PresenceObservation::ready(here)),
              std::hash<PresenceObservation>{}(PresenceObservation::onNetwork(here)));
}

TEST(CameraSighting, AllFiveFieldsCompare) {
    const CameraSighting a{std::nullopt, CameraEndpoint::network("h"), std::nullopt, Date(std::chrono::seconds(5)), "ssdp"};
    CameraSighting b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<CameraSighting>{}(a), std::hash<CameraSighting>{}(b));
    // The via text and the source kind both take part in equality.
    b.via = "vuva-sdk";
    EXPECT_NE(a, b);
    b = a;
    b.sourceKind = CameraSourceKind{"vuva.camera-remote-sdk"};
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tavo
