#include "tools/camera-sim/SimOptions.hpp"

#include <gtest/gtest.h>

using namespace camsim;

TEST(SimOptions, ReadsPortsCardAndFaults) {
    // The --big-file value 5000000000 is above the 32-bit range, so it must survive as a 64-bit
    // count; "--plain-ptpip 0" gives a port of 0 as a value.
    const auto o = parseOptions({"--state", "/tmp/s", "--generate", "40", "--file-size", "100", "--big-file", "5000000000",
                                 "--ssh-port", "2222", "--plain-ptpip", "0", "--ssdp-port", "1901", "--busy", "3",
                                 "--malformed", "properties", "--drop-after-bytes", "1000", "--refuse-password",
                                 "--silent-while", "/tmp/s/hang", "--hold-open-session", "/tmp/s/go"});
    ASSERT_TRUE(o.generate);
    EXPECT_EQ(o.generate->count, 40u);
    EXPECT_EQ(o.generate->bigFile, 5000000000ULL);
    EXPECT_EQ(o.sshPort, 2222);
    // Port 0 is kept as a set value, unlike the --no-ssh case below, which leaves the optional
    // empty.
    EXPECT_EQ(o.plainPtpIpPort, 0);
    EXPECT_EQ(o.ssdpPort, 1901);
    EXPECT_EQ(o.faults.busyAnswers, 3u);
    // malformed is a set of datasets; the word "properties" selects MalformedDataset::Properties.
    EXPECT_TRUE(o.faults.malformed.contains(MalformedDataset::Properties));
    EXPECT_EQ(o.faults.dropAfterBytes, 1000u);
    EXPECT_TRUE(o.faults.refusePassword);
    EXPECT_EQ(o.faults.silentWhile, std::filesystem::path("/tmp/s/hang"));
    EXPECT_EQ(o.faults.holdOpenSessionUntil, std::filesystem::path("/tmp/s/go"));
    // No address was given, so the default loopback address applies.
    EXPECT_EQ(o.address, "127.0.0.1");

    // --card names an existing card in place of --generate, which satisfies the one-card rule.
    const auto noSsh = parseOptions({"--state", "s", "--card", "c", "--no-ssh"});
    EXPECT_FALSE(noSsh.sshPort);
    EXPECT_FALSE(noSsh.plainPtpIpPort);
}

TEST(SimOptions, RefusesWhatItCannotUse) {
    // Uncommented cases, in order: a non-numeric count, a port above 65535, a flag missing its
    // value, an unknown dataset name, --file-size with a named card, a battery level above 100, an
    // unknown flag, and a path flag with no path.
    const std::vector<std::vector<std::string>> bad{
        {"--generate", "3"},                                       // no state folder
        {"--state", "s"},                                          // no card
        {"--state", "s", "--card", "c", "--generate", "2"},        // two cards
        {"--state", "s", "--generate", "x"},
        {"--state", "s", "--generate", "2", "--ssh-port", "70000"},
        {"--state", "s", "--generate", "2", "--ssh-port"},
        {"--state", "s", "--generate", "2", "--malformed", "everything"},
        {"--state", "s", "--card", "c", "--file-size", "3"},
        {"--state", "s", "--generate", "2", "--battery", "101"},
        {"--state", "s", "--generate", "2", "--bogus"},
        {"--state", "s", "--generate", "2", "--hold-open-session"},
    };
    for (const auto& args : bad) {
        std::string joined;
        // The joined arguments are attached to a failing expectation so the offending list can be
        // identified.
        for (const auto& a : args) joined += a + " ";
        EXPECT_THROW(parseOptions(args), UsageError) << joined;
    }
    // With --export-card the run needs no state folder, unlike the first rejected list.
    EXPECT_NO_THROW(parseOptions({"--generate", "2", "--export-card", "out"}));
    // --help alone parses without a state folder or a card and only sets the help flag.
    EXPECT_TRUE(parseOptions({"--help"}).help);
}
