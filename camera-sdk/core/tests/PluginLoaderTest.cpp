/*
 * Tests how the plug-in loader picks files and turns them into handles. Candidate names are first
 * checked on their own. Then PluginBundle places test plug-ins and junk files in the plug-in
 * folder, and LoadAllPlugins or LoadPluginByConnectionType runs on them. TestPluginControl
 * counters record each plug-in's init and release calls. They show which plug-ins were opened,
 * which were dropped at once, and that a kept one is released only when its last handle goes.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "camera-sdk/core/LjSDKPluginLoader.hpp"
#include "camera-sdk/core/tests/TestSupport.hpp"
#include "camera-sdk/include/DZSDK/DzError.hpp"

namespace {

using namespace DZSDK;

TEST(PluginLoader, CandidateNamesIgnoreCaseOfPrefixAndExtension) {
  struct Case {
    const char* name;
    bool candidate;
  };
  // A candidate starts with dodIz in any case and ends in exactly .so in any case. A leading x, a
  // missing dot, .so.bak, .sox, .dylib and no extension are all rejected.
  for (const Case c : {Case{"dodIzNet.SO", true}, Case{"DODIZ_x.so", true}, Case{"dodiz.so.bak", false},
                       Case{"README", false}, Case{"dodIz_PTP_IP.so", true}, Case{"dodI.so", false},
                       Case{"xdodIz.so", false}, Case{"dodIz.dylib", false}, Case{"dodIz", false},
                       Case{"dodIzso", false}, Case{"dodIz.sox", false}}) {
    EXPECT_EQ(LjSDKPluginLoader::IsCandidateFileName(c.name), c.candidate) << c.name;
  }
}

TEST(PluginLoader, CandidatesOfTheFolderInNameOrder) {
  dzsdk_test::PluginBundle bundle;
  // Junk files are enough here: candidates are found by name, whatever the contents.
  bundle.addJunk("dodIzB.so");
  bundle.addJunk("dodIzA.SO");
  bundle.addJunk("README");
  // Holds the prefix but does not start with it, so it is left out.
  bundle.addJunk("libusb-dodIz.so");
  bundle.addJunk("dodIzC.so.bak");
  // A directory with a candidate name is skipped; only files count.
  std::filesystem::create_directory(bundle.folder() / "dodIzFolder.so");
  const auto candidates = LjSDKPluginLoader::FindCandidateFiles();
  ASSERT_EQ(candidates.size(), 2U);
  // Results come in name order, so A precedes B whatever the case of their extension.
  EXPECT_EQ(std::filesystem::path(candidates[0]).filename(), "dodIzA.SO");
  EXPECT_EQ(std::filesystem::path(candidates[1]).filename(), "dodIzB.so");
}

TEST(PluginLoader, EmptyOrMissingFolderHasNoCandidate) {
  LjSDKPluginLoader loader;
  PluginHandleList list;
  {
    dzsdk_test::PluginBundle bundle;
    // An empty folder gives Adaptor_Create from LoadAllPlugins and Connect_HandlePlugin from the
    // by-type search, which leaves the handle null.
    EXPECT_EQ(loader.LoadAllPlugins(list), DzErrorCode::Adaptor_Create);
    std::shared_ptr<LjSDKPluginHandle> handle;
    EXPECT_EQ(loader.LoadPluginByConnectionType("IP", handle), DzErrorCode::Connect_HandlePlugin);
    EXPECT_EQ(handle, nullptr);
  }
  // Points the loader at a folder that does not exist, which gives the same error; the empty
  // string clears the override again.
  LjSDKPluginLoader::SetPluginFolderOverride("/nonexistent/dodIz-test-folder");
  EXPECT_EQ(loader.LoadAllPlugins(list), DzErrorCode::Adaptor_Create);
  LjSDKPluginLoader::SetPluginFolderOverride("");
  EXPECT_TRUE(list.empty());
}

TEST(PluginLoader, LoadAllKeepsValidPluginsAndDropsTheRest) {
  dzsdk_test::PluginBundle bundle;
  // The junk file sorts first and cannot be loaded, yet LoadAllPlugins goes on past it.
  bundle.addJunk("dodIzA_broken.so");
  TestPluginControl* empty = bundle.add(PLUGIN_PATH_DODIZTESTEMPTYTYPE, "dodIzB_empty.so");
  TestPluginControl* ip = bundle.add(PLUGIN_PATH_DODIZTESTIP, "dodIzC_ip.so");
  ASSERT_TRUE(empty && ip);
  {
    PluginHandleList list;
    EXPECT_EQ(LjSDKPluginLoader().LoadAllPlugins(list), DzErrorCode::None);
    // Only the IP plug-in stays: the junk one did not load, and the empty-type one was dropped.
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0]->GetConnectionType(), "IP");
    EXPECT_NE(list[0]->GetConnectFunc(), nullptr);
    // The plug-in without a usable type was opened and closed again at once.
    EXPECT_EQ(empty->initCalls, 1);
    EXPECT_EQ(empty->releaseCalls, 1);
    EXPECT_EQ(ip->initCalls, 1);
    EXPECT_EQ(ip->releaseCalls, 0);
  }
  EXPECT_EQ(ip->releaseCalls, 1) << "the last reference unloads the plug-in";
}

TEST(PluginLoader, ByTypeStopsAtTheFirstUnusableCandidate) {
  dzsdk_test::PluginBundle bundle;
  bundle.addJunk("dodIzA.so");
  TestPluginControl* ip = bundle.add(PLUGIN_PATH_DODIZTESTIP, "dodIzB.so");
  std::shared_ptr<LjSDKPluginHandle> handle;
  // Unlike LoadAllPlugins, the by-type search gives up at the first candidate that fails to load.
  EXPECT_EQ(LjSDKPluginLoader().LoadPluginByConnectionType("IP", handle), DzErrorCode::Connect_HandlePlugin);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(ip->initCalls, 0) << "the search ended before B";

  PluginHandleList list;
  // The same folder through LoadAllPlugins still yields B, since that path skips the junk file.
  EXPECT_EQ(LjSDKPluginLoader().LoadAllPlugins(list), DzErrorCode::None);
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0]->GetConnectionType(), "IP");
}

TEST(PluginLoader, ByTypeSkipsOtherTypesAndComparesWithoutCase) {
  dzsdk_test::PluginBundle bundle;
  TestPluginControl* usb = bundle.add(PLUGIN_PATH_DODIZTESTUSB, "dodIzA_usb.so");
  TestPluginControl* ip = bundle.add(PLUGIN_PATH_DODIZTESTIP, "dodIzB_ip.so");
  std::shared_ptr<LjSDKPluginHandle> handle;
  // The type is compared without case: ip finds the plug-in that reports IP.
  ASSERT_EQ(LjSDKPluginLoader().LoadPluginByConnectionType("ip", handle), DzErrorCode::None);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->GetConnectionType(), "IP");
  // The USB plug-in sorts first, so it is opened and initialised, then released once its type does
  // not match.
  EXPECT_EQ(usb->initCalls, 1);
  EXPECT_EQ(usb->releaseCalls, 1) << "a plug-in of another type is dropped";
  // Dropping the only handle unloads the IP plug-in and runs its release once.
  handle.reset();
  EXPECT_EQ(ip->releaseCalls, 1);

  std::shared_ptr<LjSDKPluginHandle> none;
  // With no plug-in of the asked type, the search ends in Connect_HandlePlugin.
  EXPECT_EQ(LjSDKPluginLoader().LoadPluginByConnectionType("Bluetooth", none), DzErrorCode::Connect_HandlePlugin);
}

TEST(PluginLoader, PluginWithoutInitOrReleaseLoadsAndUnloads) {
  dzsdk_test::PluginBundle bundle;
  TestPluginControl* noInit = bundle.add(PLUGIN_PATH_DODIZTESTNOINIT, "dodIzNoInit.so");
  ASSERT_NE(noInit, nullptr);
  PluginHandleList list;
  EXPECT_EQ(LjSDKPluginLoader().LoadAllPlugins(list), DzErrorCode::None);
  ASSERT_EQ(list.size(), 1U);
  // A plug-in lacking these entry points still counts as valid; the getters just return null.
  EXPECT_EQ(list[0]->GetInitFunc(), nullptr);
  EXPECT_EQ(list[0]->GetReleaseFunc(), nullptr);
  // Clearing the list unloads it even though there is no release function to call.
  list.clear();
}

TEST(PluginLoader, HandleOfAFileThatDidNotOpenLooksNothingUp) {
  // A handle built on a null library pointer, standing for a file that did not open.
  LjSDKPluginHandle handle(nullptr);
  EXPECT_FALSE(handle.IsOpen());
  // A lookup on a null handle would find the core's own "Init" and "Connect".
  EXPECT_EQ(handle.GetInitFunc(), nullptr);
  EXPECT_EQ(handle.GetConnectFunc(), nullptr);
  EXPECT_EQ(handle.GetGetConnectionTypeNameFunc(), nullptr);
  // Such a handle never passes validation.
  EXPECT_FALSE(LjSDKPluginLoader::isValidPlugin(handle));
}

TEST(PluginLoader, NotLoadableFileGivesAnUnopenedHandle) {
  dzsdk_test::PluginBundle bundle;
  bundle.addJunk("dodIzJunk.so");
  // OpenPlugin returns a handle object even when loading fails; the failure shows only through
  // IsOpen.
  auto handle = LjSDKPluginLoader::OpenPlugin((bundle.folder() / "dodIzJunk.so").string());
  ASSERT_NE(handle, nullptr);
  EXPECT_FALSE(handle->IsOpen());
  EXPECT_FALSE(LjSDKPluginLoader::isValidPlugin(*handle));
}

}  // namespace
