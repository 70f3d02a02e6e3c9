/*
 * Copies one SDK details record into a plain DZSDKContent value, bounding the fixed-size date
 * field and dropping any text that is not valid UTF-8.
 */
#include "VuvaCameraRemote/DZSDKContent.hpp"

#include "TavoRuntime/UnicodeText.hpp"
#include "VuvaCameraRemote/DZSDKCameraDescription.hpp"

#include "camera-sdk/include/DZSDK/DzMtpContentsInfo.hpp"

#include <cstring>

namespace tavo {

DZSDKContent DZSDKContent::fromInfo(const DZSDK::DzMtpContentsInfo& info) {
    // The date field is fixed-size and need not be terminated.
    const char* date = info.GetCreationDate();
    // strnlen stops at the field's size when no terminator is found, so the read stays within the
    // record.
    std::string dateString(date, ::strnlen(date, DZSDK::DzMtpContentsInfo::kCreationDateSize));
    if (!isValidUTF8(dateString)) dateString.clear();
    return {info.GetContentHandle(), info.GetParentFolderHandle(), info.GetContentSize(),
            DZSDKStringFromUTF8(info.GetFileName()), std::move(dateString), info.GetWidth(), info.GetHeight()};
}

}  // namespace tavo
