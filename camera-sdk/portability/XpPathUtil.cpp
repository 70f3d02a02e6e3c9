/*
 * Provides string helpers for slash-separated paths and lookup of standard folders from the
 * environment. The split helpers work from the last slash and the last dot, so a dot inside a
 * folder name never counts as an extension. GetPath picks the temporary, preferences or home
 * folder, trims trailing slashes and creates the folder when asked, answering empty when the
 * folder cannot be found or made.
 */
#include "camera-sdk/portability/XpPathUtil.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "camera-sdk/portability/XpFileOperation.hpp"

namespace {

bool endsWithSlash(const XpStringT<char>& s) { return s.Length() > 0 && s[s.Length() - 1] == '/'; }

XpStringT<char> environmentFolder(const char* variable) {
    const char* value = std::getenv(variable);
    // Relative values are to be ignored, as the base-directory rules say.
    if (value == nullptr || value[0] != '/') return XpStringT<char>("");
    return XpStringT<char>(value);
}

XpStringT<char> homeFolder() {
    XpStringT<char> home = environmentFolder("HOME");
    if (!home.IsEmpty()) return home;
    // When HOME is unset or relative, the password-database entry of the current user supplies the
    // folder.
    const passwd* entry = getpwuid(getuid());
    return XpStringT<char>(entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "");
}

XpStringT<char> withoutTrailingSlash(XpStringT<char> path) {
    while (path.Length() > 1 && endsWithSlash(path)) path = path.Left(path.Length() - 1);
    return path;
}

// Makes the folder when asked to and it is missing; empty when that fails.
XpStringT<char> ensureFolder(const XpStringT<char>& folder, bool create) {
    if (folder.IsEmpty()) return folder;
    if (!create || XpFileOperation::IsDirAvailable(folder)) return folder;
    const XpResult made = XpFileOperation::MakeDirRecursively(folder);
    // A failed make is ignored when the folder is present afterwards.
    if (made != 0 && !XpFileOperation::IsDirAvailable(folder)) return XpStringT<char>("");
    return folder;
}

} // namespace

XpStringT<char> XpPathUtil::Concatenate(const XpStringT<char>& a, const XpStringT<char>& b) {
    // Joins with exactly one slash: "a" and "/b" give "a/b", as do "a/" and "/b". An empty a adds
    // no slash.
    XpStringT<char> result(a.GetBuffer());
    if (!a.IsEmpty() && !endsWithSlash(a)) result.Append("/");
    result.Append(b.Length() > 0 && b[0] == '/' ? b.GetBuffer() + 1 : b.GetBuffer());
    return result;
}

XpStringT<char> XpPathUtil::GetFileExt(const XpStringT<char>& path) {
    const int slash = path.ReverseFind('/');
    const int dot = path.ReverseFind('.');
    // A dot before the last slash belongs to a folder, so "/x.d/f" has no extension. The result
    // keeps the dot, as in ".txt".
    if (dot < 0 || dot < slash) return XpStringT<char>("");
    return XpStringT<char>(path.GetBuffer() + dot);
}

void XpPathUtil::SplitPath(const XpStringT<char>& path, XpStringT<char>* dir, XpStringT<char>* name,
                           XpStringT<char>* ext) {
    XpStringT<char> working(path.GetBuffer());
    // Drops one trailing slash so that "/a/b/" splits like "/a/b".
    if (working.Length() >= 2 && endsWithSlash(working)) working = working.Left(working.Length() - 1);
    const int s = working.ReverseFind('/');
    const int d = working.ReverseFind('.');
    const int nameStart = s + 1;
    int e = d;
    // For "/a.b/c" the dot is at 2 and the slash at 4, so there is no extension.
    if (s != -1 && d != -1 && d < s) e = -1;
    if (e != -1 && e < nameStart) e = -1;  // a dot in the folder part never starts the extension
    // The folder keeps its trailing slash: "/a/b.txt" gives "/a/", "b" and ".txt".
    if (dir != nullptr) *dir = s == -1 ? XpStringT<char>("") : working.Left(s + 1);
    if (name != nullptr) {
        XpStringT<char> rest(working.GetBuffer() + nameStart);
        *name = e == -1 ? rest : rest.Left(e - nameStart);
    }
    if (ext != nullptr) *ext = e == -1 ? XpStringT<char>("") : XpStringT<char>(working.GetBuffer() + e);
}

XpStringT<char> XpPathUtil::GetFileDir(const XpStringT<char>& path) {
    XpStringT<char> dir;
    SplitPath(path, &dir, nullptr, nullptr);
    return dir;
}

XpStringT<char> XpPathUtil::GetFileName(const XpStringT<char>& path) {
    XpStringT<char> name;
    SplitPath(path, nullptr, &name, nullptr);
    return name;
}

XpStringT<char> XpPathUtil::GetFileFullName(const XpStringT<char>& path) {
    XpStringT<char> working(path.GetBuffer());
    while (endsWithSlash(working)) working = working.Left(working.Length() - 1);
    const int slash = working.ReverseFind('/');
    return XpStringT<char>(working.GetBuffer() + slash + 1);
}

void XpPathUtil::CutTailPathDelimiter(XpStringT<char>& path) {
    // Drops only one slash, so "a//" becomes "a/".
    if (endsWithSlash(path)) path = path.Left(path.Length() - 1);
}

void XpPathUtil::AppendTailPathDelimiter(XpStringT<char>& path) {
    if (!endsWithSlash(path)) path.Append("/");
}

XpStringT<char> XpPathUtil::GetPath(int type, bool create) {
    if (type == Temporary) {
        XpStringT<char> temporary = environmentFolder("TMPDIR");
        if (temporary.IsEmpty()) temporary = "/tmp";
        return ensureFolder(withoutTrailingSlash(temporary), create);
    }
    if (type == Preferences) {
        XpStringT<char> config = environmentFolder("XDG_CONFIG_HOME");
        if (config.IsEmpty()) {
            const XpStringT<char> home = homeFolder();
            if (home.IsEmpty()) return home;
            // Uses the home folder's ".config" when XDG_CONFIG_HOME is unset or relative.
            config = Concatenate(home, ".config");
        }
        return ensureFolder(withoutTrailingSlash(config), create);
    }
    // Any other type gives the home folder.
    return ensureFolder(withoutTrailingSlash(homeFolder()), create);
}

XpStringT<char> XpPathUtil::GetRootPath(const XpStringT<char>& path) {
    const int length = path.Length();
    // A leading double backslash marks a network path, whose root is the server and share:
    // "\\srv/share/x" gives "\\srv/share".
    if (length >= 2 && path[0] == '\\' && path[1] == '\\') {
        if (length < 3) return XpStringT<char>("");
        XpStringT<char> result("\\\\");
        const XpStringT<char> rest(path.GetBuffer() + 2);
        const int serverEnd = rest.Find('/', 0);
        // With no slash after the server, or a slash right after the backslashes, the whole rest
        // is returned.
        if (serverEnd <= 0) {
            result.Append(rest);
            return result;
        }
        result.Append(rest.Left(serverEnd));
        result.Append("/");
        const XpStringT<char> afterServer(rest.GetBuffer() + serverEnd + 1);
        const int shareEnd = afterServer.Find('/', 0);
        result.Append(shareEnd < 0 ? afterServer : afterServer.Left(shareEnd));
        return result;
    }
    if (length > 0 && path[0] == '/') return XpStringT<char>("/");
    // A relative path that starts with a dot has no root.
    if (length > 0 && path[0] == '.') return XpStringT<char>("");
    const int slash = path.Find('/', 0);
    // Otherwise the first part together with its slash is the root, so "c:/x" gives "c:/". A path
    // with no slash gives empty.
    if (slash <= 0) return XpStringT<char>("");
    return path.Left(slash + 1);
}
