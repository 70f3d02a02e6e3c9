/*
 * Declares the folder object whose enumeration keeps one directory stream open between StartEnum
 * and FinishEnum. Copying is deleted because that stream has a single owner.
 */
#pragma once

#include <memory>

#include "camera-sdk/portability/XpAbstractFile.hpp"

// One-level enumeration of a folder: sub-folders are listed, never entered.
class XpDir : public XpAbstractDir {
public:
    XpDir() = default;
    explicit XpDir(const XpStringT<char>& path);
    ~XpDir() override;

    XpDir(const XpDir&) = delete;
    XpDir& operator=(const XpDir&) = delete;

    XpResult StartEnum(int type, const XpStringT<char>& pattern) override;
    XpSharedPtr<XpAbstractFSObj> EnumNext() override;
    XpResult FinishEnum() override;
    XpResult GetDateTime(XpDateTime* created, XpDateTime* modified, XpDateTime* accessed) override;
    XpStringT<char> GetVisibleName() const override;
    bool IsReadOnly() const override;
    bool IsHidden() const override;

private:
    struct EnumState;
    // Null whenever no enumeration is running.
    std::unique_ptr<EnumState> m_state;
};
