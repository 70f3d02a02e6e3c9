/*
 * Declares a set of static file-system helpers that take XpStringT<char> paths and hold no
 * instance data, so the calls share no state and need no particular call order. Results come back
 * either as bool or as an XpResult code, and batches of paths travel as XpPathList, a std::vector
 * of XpStringT<char>. The copy, move, concatenate and recursive-removal calls take an
 * IXpFileOpProgressObserver pointer, and some of them take a viaFinder flag. CopyFile is
 * overloaded to take either a source path or an XpSharedPtr<XpAbstractFile>.
 */
#pragma once

#include <vector>

#include "camera-sdk/portability/IXpFileOpProgressObserver.hpp"
#include "camera-sdk/portability/XpAbstractFile.hpp"
#include "camera-sdk/portability/XpErrors.hpp"
#include "camera-sdk/portability/XpSharedPtr.hpp"
#include "camera-sdk/portability/XpString.hpp"

using XpPathList = std::vector<XpStringT<char>>;

// One-call file-system operations. Every failure is a result code; boolean
// tests answer false when the item cannot be examined.
class XpFileOperation {
public:
    static bool IsFileAvailable(const XpStringT<char>& path);
    static bool IsDirAvailable(const XpStringT<char>& path);
    // Unlike the two tests above, this one takes a second parameter, the bool pointer isDir,
    // beside the path.
    static bool IsPathAvailable(const XpStringT<char>& path, bool* isDir);

    static XpResult MakeDir(const XpStringT<char>& path);
    // Makes every missing folder of an absolute path. The last folder's own
    // result is returned, so an existing folder gives 0x810A.
    static XpResult MakeDirRecursively(const XpStringT<char>& path);
    static XpResult CreateNewFile(const XpStringT<char>& path);
    static bool IsEnableReadWrite(const XpStringT<char>& path);
    static bool IsDirWritable(const XpStringT<char>& dir);

    // RenameFile takes raw const char* paths where its neighbours take XpStringT<char>, so a
    // caller holding an XpStringT must pass its buffer.
    static XpResult RenameFile(const char* from, const char* to);
    static XpResult removeFile(const XpStringT<char>& path);
    static XpResult removeDir(const XpStringT<char>& path);
    static XpResult removeFileWithoutUI(const XpStringT<char>& path, bool toTrash);
    // Moves the item into the user's trash ($XDG_DATA_HOME/Trash).
    static XpResult removeFileToRecycleBin(const XpStringT<char>& path);
    // Takes a whole XpPathList with one toTrash flag that is shared by every path in the list.
    static XpResult removeFiles(const XpPathList& paths, bool toTrash);

    static bool IsReadOnly(const XpStringT<char>& path);
    static bool IsHidden(const XpStringT<char>& path);
    static bool IsProtected(const XpStringT<char>& path);
    static bool IsFileLocked(const XpStringT<char>& path);
    static bool IsFileReadable(const XpStringT<char>& path);
    static bool IsFileCanModify(const XpStringT<char>& path);
    static bool IsDirReadable(const XpStringT<char>& path);
    static bool IsFileAvailableNoExt(const XpStringT<char>& path);
    static XpResult SetReadOnly(const XpStringT<char>& path, bool readOnly);
    static XpResult SetHidden(const XpStringT<char>& path, bool hidden);

    // Creates prefix + zero-padded counter + infix + suffix in dir; the path, or empty.
    static XpStringT<char> CreateTempFile(const XpStringT<char>& dir, const char* prefix, int digits,
                                          const char* infix, const char* suffix);

    static XpResult copyFileWithoutUI(const XpStringT<char>& from, const XpStringT<char>& to,
                                      IXpFileOpProgressObserver* observer);
    static XpResult moveFileWithoutUI(const XpStringT<char>& from, const XpStringT<char>& to,
                                      IXpFileOpProgressObserver* observer);
    // CopyFile and MoveFile carry a viaFinder flag that copyFileWithoutUI and moveFileWithoutUI
    // lack; both kinds take the observer.
    static XpResult CopyFile(const XpStringT<char>& from, const XpStringT<char>& to, bool viaFinder,
                             IXpFileOpProgressObserver* observer);
    static XpResult MoveFile(const XpStringT<char>& from, const XpStringT<char>& to, bool viaFinder,
                             IXpFileOpProgressObserver* observer);
    static XpResult CopyFiles(const XpPathList& list, const XpStringT<char>& dir, bool viaFinder,
                              IXpFileOpProgressObserver* observer);
    static XpResult MoveFiles(const XpPathList& list, const XpStringT<char>& dir, bool viaFinder,
                              IXpFileOpProgressObserver* observer);
    static XpResult CopyFileSafely(const XpStringT<char>& from, const XpStringT<char>& to, bool viaFinder,
                                   IXpFileOpProgressObserver* observer);
    // The source here is an XpSharedPtr<XpAbstractFile> instead of a path, so it is not tied to a
    // named file.
    static XpResult CopyFile(XpSharedPtr<XpAbstractFile> src, const XpStringT<char>& to,
                             IXpFileOpProgressObserver* observer);
    // Differs from the overload above by taking a dir, a rename flag and an XpStringT<char>
    // pointer, madePath, in place of a destination path.
    static XpResult CopyFile(XpSharedPtr<XpAbstractFile> src, const XpStringT<char>& dir, bool rename,
                             IXpFileOpProgressObserver* observer, XpStringT<char>* madePath);
    static XpResult ConcatenateFiles(const XpPathList& list, const XpStringT<char>& to,
                                     IXpFileOpProgressObserver* observer);
    // The total is returned as long long, so sums of large files are not limited to 32 bits.
    static long long getTotalSize(const XpPathList& list);
    // RemoveDir and removeDir differ only in case: this one adds a recursive flag and an observer
    // to the path.
    static XpResult RemoveDir(const XpStringT<char>& path, bool recursive, IXpFileOpProgressObserver* observer);

    // File-manager-driven copy and move; there is no file manager to drive here.
    static XpResult copyFiles(const XpPathList& list, const XpStringT<char>& dir);
    static XpResult moveFiles(const XpPathList& list, const XpStringT<char>& dir);
    // Takes separate source and destination lists plus a move flag, where copyFiles and moveFiles
    // take a single destination dir.
    static XpResult copyMoveFiles(const XpPathList& from, const XpPathList& to, bool move);
};
