/*
 * Answers one connection's PTP operations from a Card, a CameraProfile, the shared CameraState and
 * the configured Faults. handle calls dispatch, which returns a response code and parameters; for
 * data operations it first writes the data phase itself through sendData or sendBody. handle then
 * sends the OperationResponse unless a write has already failed. Session state, the power-button
 * press and contents-transfer mode belong to each responder. Events wait in a queue until
 * takeEvents hands them over. Faults can hold OpenSession, answer busy, corrupt datasets, flood
 * events or refuse transfer mode.
 */
#include "tools/camera-sim/PtpResponder.hpp"

#include "plugins/ptp-ip/wire/ByteWriter.hpp"
#include "plugins/ptp-ip/wire/PtpCodes.hpp"
#include "plugins/ptp-ip/wire/PtpDatasets.hpp"
#include "tools/camera-sim/ThumbnailJpeg.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace camsim {

using namespace ptpip;

namespace {

// Holds the caller until `file` exists, for two minutes at most: a held
// answer that nobody releases must not keep the camera's thread for ever.
void waitForOpenSessionGate(const std::filesystem::path& file) {
    // steady_clock keeps the limit independent of wall-clock changes. An error from exists counts
    // as "not there yet", so polling goes on every 5 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::error_code error;
    while (!std::filesystem::exists(file, error) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// All three share the all-ones value; each is only compared in its own parameter position.
constexpr std::uint32_t kAllStorages = 0xFFFFFFFF;
constexpr std::uint32_t kRootParent = 0xFFFFFFFF;
constexpr std::uint32_t kAllProperties = 0xFFFFFFFF;

std::u16string u16(const std::string& s) { return latin1ToUtf16(s); }

// Accepts the all-storages value, 0, and the card's single storage id.
bool storageMatches(std::uint32_t storage) { return storage == kAllStorages || storage == kStorageId || storage == 0; }

std::uint64_t littleEndian(std::span<const std::uint8_t> bytes) {
    std::uint64_t v = 0;
    // Reads at most the first 8 bytes, least significant first. {0x02, 0x00} gives 2, and an empty
    // data phase gives 0.
    for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) v |= std::uint64_t{bytes[i]} << (8 * i);
    return v;
}

std::string folderDate(const std::string& folderName) {
    std::string digits;
    for (char c : folderName)
        if (c >= '0' && c <= '9') digits.push_back(c);
    // Only a name with exactly eight digits, anywhere in it, yields a date with a zero time.
    // "100ABCDE" has three digits and yields an empty string.
    if (digits.size() != 8) return {};
    return digits + "T000000";
}

} // namespace

PtpResponder::PtpResponder(const Card& card, const CameraProfile& profile, CameraState& state, const Faults& faults)
    : card_(card), profile_(profile), state_(state), faults_(faults), readAhead_(card) {}

std::vector<Event> PtpResponder::takeEvents() {
    // Copies the events out in the order they were queued and empties the queue, so each event is
    // handed over once.
    std::vector<Event> out(events_.begin(), events_.end());
    events_.clear();
    return out;
}

void PtpResponder::queue(std::uint16_t code, std::vector<std::uint32_t> params) {
    events_.push_back(Event{code, 0xFFFFFFFF, std::move(params)});
}

bool PtpResponder::handle(const OperationRequest& request, std::span<const std::uint8_t> dataOut, PacketWriter& out) {
    bool linkOk = true;
    // dispatch may already have written a data phase. If any write failed, no response is
    // attempted, and false tells the stream to close.
    Answer answer = dispatch(request, dataOut, out, linkOk);
    if (!linkOk) return false;
    return out.write(encode(OperationResponse{answer.code, request.transactionId, std::move(answer.params)}));
}

bool PtpResponder::sendData(std::uint32_t transaction, std::span<const std::uint8_t> data, PacketWriter& out) {
    if (!out.write(encode(StartData{transaction, data.size()}))) return false;
    // Full pieces go out as Data packets, and the rest always goes out as one EndData, which may
    // be empty. Two and a half pieces give Data, Data, EndData of half a piece; exactly two pieces
    // give Data, then a full EndData; no data gives an empty EndData.
    while (data.size() > kDataPieceSize) {
        const auto head = encodeDataHead(PacketType::Data, transaction, kDataPieceSize);
        if (!out.write(head) || !out.write(data.first(kDataPieceSize))) return false;
        data = data.subspan(kDataPieceSize);
    }
    const auto head = encodeDataHead(PacketType::EndData, transaction, static_cast<std::uint32_t>(data.size()));
    return out.write(head) && out.write(data);
}

bool PtpResponder::sendBody(std::uint32_t transaction, const CardFile& file, std::uint64_t offset, std::uint64_t length,
                            PacketWriter& out) {
    // StartData declares the requested length, and exactly that many bytes follow, zero-filled
    // where the file falls short.
    if (!out.write(encode(StartData{transaction, length}))) return false;
    // pieceSize is the smaller of length and kDataPieceSize. A zero length gives zero-sized
    // pieces, so the loop sends a single empty EndData.
    const std::size_t pieceSize = static_cast<std::size_t>(std::min<std::uint64_t>(length, kDataPieceSize));
    const auto pieceAt = [&](std::uint64_t done) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(length - done, pieceSize));
    };
    // Reads the piece that starts `done` bytes in; a file on disk that shrank
    // while we serve it reads as zeros from there.
    const auto readPiece = [this, &file, offset, &pieceAt](std::vector<std::uint8_t>& buffer, std::uint64_t done) {
        buffer.resize(pieceAt(done));
        const std::size_t got = buffer.empty() ? 0 : card_.read(file, offset + done, buffer);
        // Whatever card_.read did not supply is zero-filled, so every piece has its full planned
        // size.
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), 0);
    };
    // The next piece is read (or generated) while this one is being sent, so
    // that a real camera's pace, not our own reading, sets the link's speed.
    if (!readAhead_.take(file, offset, pieceAt(0), sending_)) readPiece(sending_, 0);
    std::uint64_t done = 0;
    for (;;) {
        const std::size_t n = sending_.size();
        // The piece is the last when it reaches length. For a length of 2.5 pieces they run P, P,
        // P/2, and the third one is the last.
        const bool last = done + n == length;
        if (!last) {
            // The read-ahead for the next piece starts before this piece is written, so the
            // reading overlaps the sending.
            readAhead_.start(file, offset + done + n, pieceAt(done + n));
        } else if (const std::uint64_t end = offset + length; !file.path && end < file.bodySize) {
            // Hosts read a file front to back: the start of the range after
            // this one is likely asked for next. Only generated bodies, which
            // never change, are read this far ahead.
            readAhead_.start(file, end, static_cast<std::size_t>(std::min<std::uint64_t>(kDataPieceSize, file.bodySize - end)));
        }
        const auto head = encodeDataHead(last ? PacketType::EndData : PacketType::Data, transaction, static_cast<std::uint32_t>(n));
        // Any failed write ends the transfer at once; the caller then sends no response.
        if (!out.write(head) || !out.write(sending_)) return false;
        if (last) return true;
        done += n;
        // done moves past the piece just sent before the next piece is taken or read.
        if (!readAhead_.take(file, offset + done, pieceAt(done), sending_)) readPiece(sending_, done);
    }
}

PtpResponder::Answer PtpResponder::dispatch(const OperationRequest& r, std::span<const std::uint8_t> dataOut,
                                            PacketWriter& out, bool& linkOk) {
    // A parameter the request did not carry reads as 0.
    auto param = [&r](std::size_t i) -> std::uint32_t { return i < r.params.size() ? r.params[i] : 0; };
    auto data = [&](std::span<const std::uint8_t> bytes) -> Answer {
        // The answer is OK even if the send failed; handle sees linkOk false and drops it.
        linkOk = sendData(r.transactionId, bytes, out);
        return {rc::OK, {}};
    };

    // Answered before the session check, so hosts can query the device before OpenSession.
    if (r.code == op::GetDeviceInfo) return data(maybeMalformed(MalformedDataset::DeviceInfo, deviceInfo()));
    if (r.code == op::OpenSession) {
        if (sessionOpen_) return {rc::SessionAlreadyOpen, {}};
        // A session id of 0 is refused.
        if (param(0) == 0) return {rc::InvalidParameter, {}};
        // The hold blocks this connection's thread inside the operation, before the session counts
        // as open.
        if (faults_.holdOpenSessionUntil) waitForOpenSessionGate(*faults_.holdOpenSessionUntil);
        sessionOpen_ = true;
        return {rc::OK, {}};
    }
    // Every operation below needs an open session.
    if (!sessionOpen_) return {rc::SessionNotOpen, {}};

    const bool cardRequest = r.code == op::GetObjectHandles || r.code == op::GetObjectPropList ||
                             r.code == op::GetObjectPropValue || r.code == op::GetPartialObject64 ||
                             r.code == op::GetThumbnailOrScreennail;
    // The busy answer is taken only for these five card operations; session, storage and
    // device-property operations ignore it.
    if (cardRequest && state_.takeBusyAnswer()) return {rc::DeviceBusy, {}};

    switch (r.code) {
    case op::CloseSession:
        sessionOpen_ = false;
        return {rc::OK, {}};
    case op::GetStorageIDs: {
        const std::uint32_t ids[] = {kStorageId};
        return data(encodeU32Array(ids));
    }
    case op::GetStorageInfo: {
        if (param(0) != kStorageId) return {rc::InvalidStorageID, {}};
        StorageInfo s;
        // Capacity is a fixed 128 GiB. Free space drops to 0 when the reported file sizes add up
        // to more than that.
        s.maxCapacity = 128ULL << 30;
        std::uint64_t used = 0;
        for (const auto& f : card_.files()) used += f.reportedSize;
        s.freeSpaceInBytes = s.maxCapacity > used ? s.maxCapacity - used : 0;
        s.storageDescription = u"Memory Card";
        s.volumeLabel = u"CARD1";
        return data(encodeStorageInfo(s));
    }
    case op::GetNumObjects:
    case op::GetObjectHandles: {
        if (!storageMatches(param(0))) return {rc::InvalidStorageID, {}};
        bool parentValid = true;
        // Parameter 1 is the format filter and parameter 2 the parent, as objectHandles expects
        // them.
        auto handles = objectHandles(param(1), param(2), parentValid);
        if (!parentValid) return {rc::InvalidParentObject, {}};
        // GetNumObjects uses the same lookup but returns the count as a response parameter instead
        // of a data phase.
        if (r.code == op::GetNumObjects) return {rc::OK, {static_cast<std::uint32_t>(handles.size())}};
        return data(maybeMalformed(MalformedDataset::Handles, encodeU32Array(handles)));
    }
    case op::GetObjectInfo: {
        auto info = objectInfo(param(0));
        if (info.empty()) return {rc::InvalidObjectHandle, {}};
        return data(info);
    }
    case op::GetObject: {
        const CardFile* f = card_.file(param(0));
        if (!f) return {rc::InvalidObjectHandle, {}};
        // A camera cannot send bytes it does not have, whatever size it claims.
        linkOk = sendBody(r.transactionId, *f, 0, f->bodySize, out);
        return {rc::OK, {}};
    }
    case op::GetPartialObject:
    case op::GetPartialObject64: {
        const CardFile* f = card_.file(param(0));
        if (!f) return {rc::InvalidObjectHandle, {}};
        const bool wide = r.code == op::GetPartialObject64;
        // The 64-bit form takes the offset from parameter 1 (low half) and parameter 2 (high
        // half), and the maximum from parameter 3. Parameters 0x10 and 0x1 give offset
        // 0x100000010.
        const std::uint64_t offset = wide ? (std::uint64_t{param(2)} << 32 | param(1)) : param(1);
        const std::uint64_t max = wide ? param(3) : param(2);
        // The length is clamped to the body. With a body of 1000, offset 900 and maximum 500, 100
        // bytes are sent. An offset at or past the end sends 0 bytes.
        const std::uint64_t length = offset >= f->bodySize ? 0 : std::min(max, f->bodySize - offset);
        linkOk = sendBody(r.transactionId, *f, offset, length, out);
        // The length never exceeds the maximum, which is a 32-bit parameter, so the cast keeps it
        // whole.
        return {rc::OK, {static_cast<std::uint32_t>(length)}};
    }
    case op::GetThumb:
    case op::GetThumbnailOrScreennail: {
        // Both thumbnail operations send the same JPEG for every valid file. Only
        // GetThumbnailOrScreennail checks a kind parameter.
        if (!card_.file(param(0))) return {rc::InvalidObjectHandle, {}};
        if (r.code == op::GetThumbnailOrScreennail && param(1) != kThumbnailKind && param(1) != kScreennailKind)
            return {rc::InvalidParameter, {}};
        return data(thumbnailJpeg());
    }
    case op::GetObjectPropValue: {
        std::uint16_t code = rc::OK;
        auto value = propValue(param(0), param(1), code);
        if (code != rc::OK) return {code, {}};
        return data(maybeMalformed(MalformedDataset::PropValue, std::move(value)));
    }
    case op::GetObjectPropList: {
        std::uint16_t code = rc::OK;
        auto list = folderPropList(param(0), param(1), param(2), code);
        if (code != rc::OK) return {code, {}};
        return data(maybeMalformed(MalformedDataset::FolderList, std::move(list)));
    }
    case op::GetDevicePropDesc:
    case op::GetDevicePropValue: {
        // Only property 0x5001 is answered, and its current value is the battery percent narrowed
        // to one byte.
        if (param(0) != 0x5001) return {rc::DevicePropNotSupported, {}};
        ByteWriter w;
        const auto level = static_cast<std::uint8_t>(state_.batteryPercent());
        // A value request gets only the level byte; a description request gets the code, the UInt8
        // type and the bytes that follow.
        if (r.code == op::GetDevicePropValue) {
            w.u8(level);
        } else {
            w.u16(0x5001);
            w.u16(dt::UInt8);
            w.u8(0);
            w.u8(100);
            w.u8(level);
            w.u8(1);
            w.u8(0);
            w.u8(100);
            w.u8(1);
        }
        return data(w.data());
    }
    case op::GetExtDeviceInfo:
        return data(maybeMalformed(MalformedDataset::ExtDeviceInfo, extDeviceInfo()));
    case op::GetAllDevicePropData:
        return data(maybeMalformed(MalformedDataset::Properties, properties()));
    case op::SetDeviceProperty:
    case op::SetRemoteSdkInfo:
        return {rc::OK, {}};
    case op::ControlDevice: {
        const std::uint64_t value = littleEndian(dataOut);
        // Power-off takes two steps: a press, then any other value. Another value without an
        // earlier press is just answered OK.
        if (param(0) == ctrl::PowerOff) {
            if (value == ctrl::kPress) {
                powerButtonPressed_ = true;
            } else if (powerButtonPressed_) {
                // The camera switches off once the button comes back up; the
                // answer still goes out first.
                linkOk = out.write(encode(OperationResponse{rc::OK, r.transactionId, {}}));
                state_.powerOff();
                linkOk = false;
                return {rc::OK, {}};
            }
        }
        return {rc::OK, {}};
    }
    case op::SetContentsTransferMode: {
        const std::uint32_t mode = param(0);
        // With the busy fault, a request for mode 1 leaves the mode unchanged and only queues an
        // answer event carrying 1.
        if (mode == 1 && faults_.transferModeBusy) {
            queue(ev::ContentsTransferModeAnswer, {1});
            return {rc::OK, {}};
        }
        // Any mode other than 1 turns transfer mode off and queues StoreRemoved.
        contentsTransferMode_ = mode == 1;
        queue(contentsTransferMode_ ? ev::StoreAdded : ev::StoreRemoved, {kStorageId});
        if (contentsTransferMode_)
            for (std::uint32_t i = 0; i < faults_.eventFlood; ++i) queue(ev::DevicePropChanged, {});
        return {rc::OK, {}};
    }
    default:
        return {rc::OperationNotSupported, {}};
    }
}

std::vector<std::uint8_t> PtpResponder::deviceInfo() const {
    DeviceInfo d;
    d.standardVersion = 100;
    d.vendorExtensionId = kVendorExtensionId;
    d.vendorExtensionVersion = kVendorExtensionVersion;
    d.vendorExtensionDesc = u"Vuva PTP Extensions";
    // Lists exactly the operations that dispatch answers with a case of its own.
    d.operationsSupported = {
        op::GetDeviceInfo, op::OpenSession, op::CloseSession, op::GetStorageIDs, op::GetStorageInfo,
        op::GetNumObjects, op::GetObjectHandles, op::GetObjectInfo, op::GetObject, op::GetThumb,
        op::GetDevicePropDesc, op::GetDevicePropValue, op::GetPartialObject, op::GetObjectPropValue,
        op::GetObjectPropList, op::GetPartialObject64, op::GetExtDeviceInfo, op::SetDeviceProperty,
        op::ControlDevice, op::GetAllDevicePropData, op::SetContentsTransferMode, op::SetRemoteSdkInfo,
        op::GetThumbnailOrScreennail,
    };
    // Lists exactly the event codes that queue() is called with in this file.
    d.eventsSupported = {ev::StoreAdded, ev::StoreRemoved, ev::DevicePropChanged, ev::ContentsTransferModeAnswer};
    d.devicePropertiesSupported = {0x5001};
    d.imageFormats = {fmt::ExifJpeg, fmt::Raw, fmt::Heif, fmt::Mpeg4};
    d.manufacturer = u16(profile_.manufacturer);
    d.model = u16(profile_.model);
    d.deviceVersion = u16(profile_.softwareVersion);
    d.serialNumber = u16(profile_.serialNumber);
    return encodeDeviceInfo(d);
}

std::vector<std::uint8_t> PtpResponder::extDeviceInfo() const {
    ExtDeviceInfo e;
    e.version = kExtDeviceInfoVersion;
    e.propertyCodes = {prop::BatteryRemain, prop::BatteryLevel, prop::SoftwareVersion, prop::SnapshotInfo,
                       prop::RemoteControlRestriction};
    e.controlCodes = {ctrl::S1Button, ctrl::S2Button, ctrl::PowerOff};
    return encodeExtDeviceInfo(e);
}

std::vector<std::uint8_t> PtpResponder::properties() const {
    // The five records match, in order, the property codes that extDeviceInfo announces.
    std::vector<PropertyRecord> records;
    PropertyRecord remain;
    remain.code = prop::BatteryRemain;
    remain.dataType = dt::Int16;
    // The form is set before the atomic read of the battery: past that read gcc no
    // longer knows which alternative the variant holds and warns of an uninitialised one.
    remain.form = PropertyRecord::Range{0, 100, 1};
    remain.currentValue = static_cast<std::uint64_t>(state_.batteryPercent());
    records.push_back(remain);

    PropertyRecord level;
    level.code = prop::BatteryLevel;
    level.dataType = dt::UInt8;
    level.currentValue = state_.batteryLevelCode();
    // The battery level is one enumerated code from 1 to 10, taken from the shared state.
    level.form = PropertyRecord::Enumeration{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}};
    records.push_back(level);

    PropertyRecord version;
    version.code = prop::SoftwareVersion;
    version.dataType = dt::String;
    version.currentText = u16(profile_.softwareVersion);
    // The software version is a string property with no form.
    records.push_back(version);

    PropertyRecord snapshot;
    snapshot.code = prop::SnapshotInfo;
    snapshot.dataType = dt::UInt16;
    snapshot.form = PropertyRecord::Range{0, 0x7FFF, 1};
    // The last two records set only their code, type and form.
    records.push_back(snapshot);

    PropertyRecord restriction;
    restriction.code = prop::RemoteControlRestriction;
    restriction.dataType = dt::UInt8;
    restriction.form = PropertyRecord::Enumeration{{0, 1}, {}};
    records.push_back(restriction);
    return encodePropertyDataset(records);
}

std::vector<std::uint8_t> PtpResponder::objectInfo(std::uint32_t handle) const {
    ObjectInfo o;
    o.storageId = kStorageId;
    // Handles are looked up as folders first; a folder reports no size, no thumbnail and parent 0.
    if (const CardFolder* folder = card_.folder(handle)) {
        o.objectFormat = fmt::Association;
        o.associationType = 1; // generic folder
        o.parentObject = 0;
        o.filename = u16(folder->name);
        // The dates come from the folder name and are empty unless the name holds exactly eight
        // digits.
        o.captureDate = u16(folderDate(folder->name));
        o.modificationDate = o.captureDate;
        return encodeObjectInfo(o);
    }
    const CardFile* f = card_.file(handle);
    // An empty result means an unknown handle; dispatch turns it into InvalidObjectHandle.
    if (!f) return {};
    o.objectFormat = f->format;
    // The size is clamped to 32 bits, so a file larger than 4 GiB reports 0xFFFFFFFF. The full
    // size is available through the ObjectSize property.
    o.objectCompressedSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(f->reportedSize, 0xFFFFFFFF));
    o.thumbFormat = fmt::ExifJpeg;
    // The thumbnail size comes from the same JPEG that the thumbnail operations send.
    o.thumbCompressedSize = static_cast<std::uint32_t>(thumbnailJpeg().size());
    o.thumbPixWidth = 160;
    o.thumbPixHeight = 120;
    o.imagePixWidth = f->width;
    o.imagePixHeight = f->height;
    // Mpeg4 files report bit depth 0; every other format reports 24.
    o.imageBitDepth = f->format == fmt::Mpeg4 ? 0 : 24;
    o.parentObject = f->folderHandle;
    o.filename = u16(f->name);
    o.captureDate = u16(f->captureDate);
    o.modificationDate = o.captureDate;
    return encodeObjectInfo(o);
}

std::vector<std::uint32_t> PtpResponder::objectHandles(std::uint32_t format, std::uint32_t parent, bool& parentValid) const {
    std::vector<std::uint32_t> out;
    auto addFolders = [&] {
        // A format of 0 matches any format. Folders are included only for 0 or Association.
        if (format == 0 || format == fmt::Association)
            for (const auto& folder : card_.folders()) out.push_back(folder.handle);
    };
    auto addFiles = [&](const std::vector<std::uint32_t>& handles) {
        for (auto h : handles)
            if (format == 0 || card_.file(h)->format == format) out.push_back(h);
    };
    // The all-ones parent lists only the folders. Parent 0 lists the folders and then every file
    // in every folder. A folder handle lists only that folder's files. Any other handle makes the
    // parent invalid.
    if (parent == kRootParent) {
        addFolders();
    } else if (parent == 0) {
        addFolders();
        for (const auto& folder : card_.folders()) addFiles(folder.files);
    } else if (const CardFolder* folder = card_.folder(parent)) {
        addFiles(folder->files);
    } else {
        parentValid = false;
    }
    return out;
}

std::vector<std::uint8_t> PtpResponder::folderPropList(std::uint32_t handle, std::uint32_t format, std::uint32_t property,
                                                       std::uint16_t& code) const {
    std::vector<std::uint32_t> objects;
    // Handle 0 or all-ones lists only the folders, and only if the format allows them, never
    // files. A known handle lists just itself, whatever the format.
    if (handle == 0 || handle == kRootParent) {
        if (format == 0 || format == fmt::Association)
            for (const auto& folder : card_.folders()) objects.push_back(folder.handle);
    } else if (card_.folder(handle) || card_.file(handle)) {
        objects.push_back(handle);
    } else {
        code = rc::InvalidObjectHandle;
        return {};
    }
    std::vector<std::uint16_t> properties;
    // The all-properties value gives three elements per object; three folders give nine elements.
    if (property == kAllProperties)
        properties = {objprop::ObjectFileName, objprop::ObjectSize, objprop::DateCreated};
    else if (property == objprop::ObjectFileName || property == objprop::ObjectSize || property == objprop::DateCreated)
        properties = {static_cast<std::uint16_t>(property)};
    else {
        code = rc::InvalidObjectPropCode;
        return {};
    }
    std::vector<ObjectPropElement> elements;
    for (auto h : objects) {
        for (auto p : properties) {
            ObjectPropElement e;
            e.handle = h;
            e.propertyCode = p;
            if (p == objprop::ObjectSize) {
                e.dataType = dt::UInt64;
                const CardFile* f = card_.file(h);
                // Folders report size 0.
                e.number = f ? f->reportedSize : 0;
            } else {
                e.dataType = dt::String;
                const CardFolder* folder = card_.folder(h);
                const CardFile* f = card_.file(h);
                // A folder's own name is preferred when the handle is a folder; otherwise the
                // file, which the checks above guarantee, supplies it.
                if (p == objprop::ObjectFileName) e.text = u16(folder ? folder->name : f->name);
                else e.text = u16(folder ? folderDate(folder->name) : f->captureDate);
            }
            elements.push_back(std::move(e));
        }
    }
    return encodeObjectPropList(elements);
}

std::vector<std::uint8_t> PtpResponder::propValue(std::uint32_t handle, std::uint32_t property, std::uint16_t& code) const {
    const CardFolder* folder = card_.folder(handle);
    const CardFile* f = card_.file(handle);
    // An unknown handle is checked before the property code, so it wins over an unknown property.
    if (!folder && !f) {
        code = rc::InvalidObjectHandle;
        return {};
    }
    switch (property) {
    case objprop::ObjectFileName:
        return encodePropValue(dt::String, 0, u16(folder ? folder->name : f->name));
    case objprop::ObjectSize:
        // Folders answer 0 for size, width and height.
        return encodePropValue(dt::UInt64, f ? f->reportedSize : 0);
    case objprop::DateCreated:
        return encodePropValue(dt::String, 0, u16(folder ? folderDate(folder->name) : f->captureDate));
    case objprop::Width:
        return encodePropValue(dt::UInt32, f ? f->width : 0);
    case objprop::Height:
        return encodePropValue(dt::UInt32, f ? f->height : 0);
    default:
        code = rc::InvalidObjectPropCode;
        return {};
    }
}

std::vector<std::uint8_t> PtpResponder::maybeMalformed(MalformedDataset kind, std::vector<std::uint8_t> data) const {
    // The data is returned unchanged unless this kind is configured; empty data is never altered.
    if (!faults_.malformed.contains(kind) || data.empty()) return data;
    // A count or length that promises far more than follows, and the dataset
    // cut in half: what a broken camera firmware might send.
    switch (kind) {
    case MalformedDataset::DeviceInfo:
        // Each kind overwrites its own fixed byte positions with 0xFF, and only when the data is
        // long enough for them.
        if (data.size() > 8) data[8] = 0xFF;
        break;
    case MalformedDataset::ExtDeviceInfo:
        if (data.size() >= 6) data[2] = data[3] = data[4] = data[5] = 0xFF;
        break;
    case MalformedDataset::PropValue:
        // Needs no length check, because empty data has already returned.
        data[0] = 0xFF;
        break;
    default:
        // Handles, folder lists and properties get their first four bytes set to 0xFF.
        if (data.size() >= 4) data[0] = data[1] = data[2] = data[3] = 0xFF;
        break;
    }
    // The result is then halved but keeps at least one byte: 10 bytes become 5, and 1 byte stays
    // 1.
    data.resize(std::max<std::size_t>(1, data.size() / 2));
    return data;
}

} // namespace camsim
