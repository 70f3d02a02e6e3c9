#pragma once

#include "camera-sdk/portability/XpString.hpp"

// Arithmetic on UTF-8 POSIX paths ("/" is the only separator). Nothing here
// resolves "..", symbolic links or "~".
class XpPathUtil {
public:
    enum pathtype { Temporary = 0, Preferences = 1, Home = 2 };

    // a, "/" unless a is empty or already ends with one, then b without a leading "/".
    static XpStringT<char> Concatenate(const XpStringT<char>& a, const XpStringT<char>& b);
    // The extension of the last component, dot included; empty when there is none.
    static XpStringT<char> GetFileExt(const XpStringT<char>& path);
    static void SplitPath(const XpStringT<char>& path, XpStringT<char>* dir, XpStringT<char>* name,
                          XpStringT<char>* ext);
    // The folder part, ending with "/".
    static XpStringT<char> GetFileDir(const XpStringT<char>& path);
    // The last component without its extension.
    static XpStringT<char> GetFileName(const XpStringT<char>& path);
    // The last component with its extension; trailing slashes are ignored.
    static XpStringT<char> GetFileFullName(const XpStringT<char>& path);
    static void CutTailPathDelimiter(XpStringT<char>& path);
    static void AppendTailPathDelimiter(XpStringT<char>& path);
    // 0: the temporary folder; 1: the Preferences folder ($XDG_CONFIG_HOME, else ~/.config);
    // any other value: the home folder. Empty when the folder cannot be had.
    static XpStringT<char> GetPath(int type, bool create);
    static XpStringT<char> GetRootPath(const XpStringT<char>& path);
};
