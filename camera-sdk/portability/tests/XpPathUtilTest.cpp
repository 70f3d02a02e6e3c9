/*
 * Tests the XpPathUtil helpers as pure string operations on slash-separated paths, plus GetPath,
 * which resolves well-known folders from environment variables. ScopedEnv sets or removes a
 * variable for one block and restores the earlier state on exit. Each GetPath block therefore sees
 * only the variables it sets, and later tests inherit nothing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "camera-sdk/portability/XpPathUtil.hpp"
#include "camera-sdk/portability/tests/TempDir.hpp"

namespace {

std::string str(const XpString& s) { return s.GetBuffer(); }

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // Records whether the variable existed, and its text, before changing it. A null value removes
    // the variable instead of setting it.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value != nullptr) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Restores the exact earlier state, removing the variable if it had been absent.
    ~ScopedEnv() {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1);
        else unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

} // namespace

TEST(XpPathUtil, Concatenate) {
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    };
    // Exactly one slash joins the parts when either side has one. An empty first part drops the
    // second part's leading slash, and only one leading slash is removed from the second part, as
    // "//b" shows.
    const Case cases[] = {
        {"a", "b", "a/b"},   {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"a/", "/b", "a/b"},
        {"", "/b", "b"},     {"a", "", "a/"},    {"/", "x", "/x"},   {"a", "//b", "a//b"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(XpPathUtil::Concatenate(c.a, c.b)), c.joined) << c.a << " + " << c.b;
}

TEST(XpPathUtil, SplitPath) {
    struct Case {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    // The directory keeps its trailing slash, and the extension starts at the last dot of the
    // final component. A trailing slash is dropped before splitting, so "/x/y/" gives the name
    // "y".
    const Case cases[] = {
        {"/x/y/photo.JPG", "/x/y/", "photo", ".JPG"},
        {"a/b.c/d", "a/b.c/", "d", ""},
        {"file.tar.gz", "", "file.tar", ".gz"},
        {".bashrc", "", "", ".bashrc"},
        {"/x/y/", "/x/", "y", ""},
        {"/", "/", "", ""},  // too short to lose its slash
        {"name", "", "name", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        XpString dir, name, ext;
        XpPathUtil::SplitPath(c.path, &dir, &name, &ext);
        EXPECT_EQ(str(dir), c.dir) << c.path;
        EXPECT_EQ(str(name), c.name) << c.path;
        EXPECT_EQ(str(ext), c.ext) << c.path;
    }
    XpPathUtil::SplitPath("a/b", nullptr, nullptr, nullptr);  // every output may be left out
}

TEST(XpPathUtil, ComponentsOfAPath) {
    EXPECT_EQ(str(XpPathUtil::GetFileExt("dir.d/file")), "");
    EXPECT_EQ(str(XpPathUtil::GetFileExt("file.tar.gz")), ".gz");
    EXPECT_EQ(str(XpPathUtil::GetFileExt(".profile")), ".profile");
    EXPECT_EQ(str(XpPathUtil::GetFileName("/x/y/photo.JPG")), "photo");
    EXPECT_EQ(str(XpPathUtil::GetFileDir("/x/y/photo.JPG")), "/x/y/");
    EXPECT_EQ(str(XpPathUtil::GetFileFullName("/x/y/")), "y");
    // Repeated trailing slashes are all dropped.
    EXPECT_EQ(str(XpPathUtil::GetFileFullName("/x/y//")), "y");
    EXPECT_EQ(str(XpPathUtil::GetFileFullName("/x/y/photo.JPG")), "photo.JPG");
    EXPECT_EQ(str(XpPathUtil::GetFileFullName("plain")), "plain");
}

TEST(XpPathUtil, TailDelimiters) {
    XpString path("a/b/");
    XpPathUtil::CutTailPathDelimiter(path);
    EXPECT_EQ(str(path), "a/b");
    XpPathUtil::CutTailPathDelimiter(path);
    EXPECT_EQ(str(path), "a/b");
    XpPathUtil::AppendTailPathDelimiter(path);
    XpPathUtil::AppendTailPathDelimiter(path);
    EXPECT_EQ(str(path), "a/b/");
    XpString empty("");
    XpPathUtil::AppendTailPathDelimiter(empty);
    EXPECT_EQ(str(empty), "/");
}

TEST(XpPathUtil, GetRootPath) {
    struct Case {
        const char* path;
        const char* root;
    };
    // A relative path's root is its first component plus a slash, and a single component has no
    // root. A double-backslash prefix keeps the server and share, but not a third component.
    const Case cases[] = {
        {"/usr/lib", "/"},
        {"./here", ""},
        {"rel/path", "rel/"},
        {"rel", ""},
        {"\\\\", ""},
        {"\\\\server", "\\\\server"},
        {"\\\\server/share/dir", "\\\\server/share"},
        {"\\\\server/share", "\\\\server/share"},
        {"\\\\/x", "\\\\/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(XpPathUtil::GetRootPath(c.path)), c.root) << c.path;
}

TEST(XpPathUtil, WellKnownFolders) {
    TempDir dir;
    {
        const ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").c_str());
        // An absolute XDG_CONFIG_HOME is used as it is, and passing true also creates the folder.
        EXPECT_EQ(str(XpPathUtil::GetPath(XpPathUtil::Preferences, false)), dir / "config");
        EXPECT_EQ(str(XpPathUtil::GetPath(XpPathUtil::Preferences, true)), dir / "config");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "config"));
    }
    {
        const ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        const ScopedEnv home("HOME", dir.path().c_str());
        // Without that variable, the preferences folder is ".config" under HOME, and the value 7
        // also resolves to HOME.
        EXPECT_EQ(str(XpPathUtil::GetPath(XpPathUtil::Preferences, false)), dir / ".config");
        EXPECT_EQ(str(XpPathUtil::GetPath(XpPathUtil::Home, false)), dir.path());
        EXPECT_EQ(str(XpPathUtil::GetPath(7, false)), dir.path());
    }
    {
        const ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");  // ignored: not absolute
        const ScopedEnv home("HOME", dir.path().c_str());
        EXPECT_EQ(str(XpPathUtil::GetPath(XpPathUtil::Preferences, false)), dir / ".config");
    }
    {
        // The trailing slash on TMPDIR is removed from the result, and passing true creates the
        // folder.
        const ScopedEnv tmp("TMPDIR", (dir / "tmp/").c_str());
        EXPECT_EQ(str(XpPathUtil::GetPath(XpPathUtil::Temporary, true)), dir / "tmp");
        EXPECT_TRUE(std::filesystem::is_directory(dir / "tmp"));
    }
}
