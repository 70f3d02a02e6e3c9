#pragma once

#include "camera-sdk/portability/XpString.hpp"

// Progress of copy, move, concatenation and folder removal. The operations set
// the fields, then call NotifyProgress, which returns true to cancel.
class IXpFileOpProgressObserver {
public:
    virtual ~IXpFileOpProgressObserver() = default;
    virtual bool NotifyProgress(double percent) = 0;

    XpStringT<char> m_srcPath;
    XpStringT<char> m_dstPath;
    double m_percent = 0.0;
    long long m_itemIndex = 0;
    long long m_itemCount = 0;
};
