/*
 * Runs the PTP/IP packet flow of one stream on top of a shared registry of connections. An
 * InitCommandRequest opens and numbers a new connection; an InitEventRequest stream looks that
 * number up and becomes the connection's event channel. A PtpIpConnection holds its responder's
 * events in a backlog until an event writer is attached, and the command stream flushes them after
 * each operation. A command stream buffers one host-to-camera data phase at a time before running
 * its operation. The destructor undoes the role: an event stream detaches, and a command stream
 * closes its event channel and leaves the registry.
 */
#include "tools/camera-sim/PtpIpStream.hpp"

#include "plugins/ptp-ip/wire/PtpCodes.hpp"

namespace camsim {

using namespace ptpip;

namespace {
// Host-to-camera data phases are small (settings, the host description).
constexpr std::size_t kMaxDataOut = 1 << 20;
} // namespace

void PtpIpConnection::attachEventChannel(PacketWriter* writer, std::function<void()> close) {
    {
        std::lock_guard lock(mutex_);
        eventWriter_ = writer;
        closeEvent_ = std::move(close);
    }
    // Flushing at once sends the events that were queued before the event channel arrived.
    flushEvents();
}

void PtpIpConnection::detachEventChannel(PacketWriter* writer) {
    std::lock_guard lock(mutex_);
    // Only the writer that is currently attached can detach itself, so a stale stream cannot clear
    // a newer one.
    if (eventWriter_ == writer) {
        eventWriter_ = nullptr;
        closeEvent_ = nullptr;
    }
}

void PtpIpConnection::flushEvents() {
    std::lock_guard lock(mutex_);
    for (auto& e : responder_->takeEvents()) backlog_.push_back(std::move(e));
    if (!eventWriter_) return;
    // Writes happen under the mutex and stop at the first failure. The backlog is cleared either
    // way, so the events after a failed write are not kept.
    for (const auto& e : backlog_)
        if (!eventWriter_->write(encode(e))) break;
    backlog_.clear();
}

void PtpIpConnection::closeEventChannel() {
    std::function<void()> close;
    {
        std::lock_guard lock(mutex_);
        close = closeEvent_;
    }
    // The close function is copied and then called after the lock is released, so the callback can
    // run without holding the connection's mutex.
    if (close) close();
}

std::pair<std::uint32_t, std::shared_ptr<PtpIpConnection>> PtpIpConnectionRegistry::open() {
    auto connection = std::make_shared<PtpIpConnection>(factory_());
    std::lock_guard lock(mutex_);
    // Numbers start at 1 and go up by one per connection, so 0 is not handed out until the counter
    // wraps.
    const std::uint32_t number = nextNumber_++;
    connections_[number] = connection;
    return {number, connection};
}

std::shared_ptr<PtpIpConnection> PtpIpConnectionRegistry::find(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(number);
    return it == connections_.end() ? nullptr : it->second;
}

void PtpIpConnectionRegistry::close(std::uint32_t number) {
    std::lock_guard lock(mutex_);
    connections_.erase(number);
}

PtpIpStream::PtpIpStream(PtpIpConnectionRegistry& registry, PacketWriter& out, std::u16string cameraName,
                         std::function<void()> closeSelf)
    : registry_(registry), out_(out), cameraName_(std::move(cameraName)), closeSelf_(std::move(closeSelf)) {}

PtpIpStream::~PtpIpStream() {
    if (!connection_) return;
    if (role_ == Role::Event) {
        connection_->detachEventChannel(&out_);
    } else if (role_ == Role::Command) {
        // The event channel of a closed command channel has nothing more to carry.
        connection_->closeEventChannel();
        registry_.close(number_);
    }
}

bool PtpIpStream::onBytes(std::span<const std::uint8_t> bytes) {
    if (!assembler_.feed(bytes)) return false;
    while (auto packet = assembler_.next())
        if (!onPacket(*packet)) return false;
    return true;
}

bool PtpIpStream::onPacket(const RawPacket& packet) {
    // Probes are answered in any role, before the role is checked.
    if (packet.type == PacketType::ProbeRequest) return out_.write(encodeProbeResponse());
    switch (role_) {
    case Role::Unknown:
        if (packet.type == PacketType::InitCommandRequest) {
            if (!decodeInitCommandRequest(packet.payload)) {
                out_.write(encode(InitFail{initfail::Unspecified}));
                return false;
            }
            auto [number, connection] = registry_.open();
            number_ = number;
            connection_ = std::move(connection);
            role_ = Role::Command;
            InitCommandAck ack;
            ack.connectionNumber = number_;
            // The GUID is fixed: each byte is 0xA0 plus its index, so 0xA0, 0xA1, and so on.
            for (std::size_t i = 0; i < ack.guid.size(); ++i) ack.guid[i] = static_cast<std::uint8_t>(0xA0 + i);
            ack.friendlyName = cameraName_;
            ack.protocolVersion = kPtpIpProtocolVersion;
            return out_.write(encode(ack));
        }
        if (packet.type == PacketType::InitEventRequest) {
            auto request = decodeInitEventRequest(packet.payload);
            // A request that cannot be decoded and a number the registry does not know are both
            // answered with RejectedInitiator.
            auto connection = request ? registry_.find(request->connectionNumber) : nullptr;
            if (!connection) {
                out_.write(encode(InitFail{initfail::RejectedInitiator}));
                return false;
            }
            connection_ = std::move(connection);
            role_ = Role::Event;
            // The ack is written before the stream attaches, so no queued event can reach the host
            // ahead of it.
            if (!out_.write(encodeInitEventAck())) return false;
            connection_->attachEventChannel(&out_, closeSelf_);
            return true;
        }
        out_.write(encode(InitFail{initfail::Unspecified}));
        return false;
    case Role::Event:
        return true; // the host sends nothing else on its event channel
    case Role::Command:
        return onCommandPacket(packet);
    }
    return false;
}

bool PtpIpStream::onCommandPacket(const RawPacket& packet) {
    switch (packet.type) {
    case PacketType::OperationRequest: {
        auto request = decodeOperationRequest(packet.payload);
        // An undecodable request, or a second request while one still waits for its data, closes
        // the stream.
        if (!request || pendingOut_) return false;
        if (request->dataPhase == dataphase::Out) {
            pendingOut_ = std::move(*request);
            dataOut_.clear();
            return true;
        }
        return run(*request, {});
    }
    case PacketType::StartData: {
        auto start = decodeStartData(packet.payload);
        // StartData is only checked, never stored. A declared total above 1 MiB, or a transaction
        // that does not match, closes the stream.
        return start && pendingOut_ && start->transactionId == pendingOut_->transactionId &&
               start->totalLength <= kMaxDataOut;
    }
    case PacketType::Data:
    case PacketType::EndData: {
        auto piece = decodeDataPiece(packet.payload);
        if (!piece || !pendingOut_ || piece->transactionId != pendingOut_->transactionId) return false;
        // The running total is capped on its own, whatever StartData declared. Pieces adding up to
        // 1 MiB plus one byte close the stream.
        if (dataOut_.size() + piece->payload.size() > kMaxDataOut) return false;
        dataOut_.insert(dataOut_.end(), piece->payload.begin(), piece->payload.end());
        if (packet.type == PacketType::Data) return true;
        OperationRequest request = std::move(*pendingOut_);
        // The pending request is cleared before running, so the next OperationRequest is accepted.
        pendingOut_.reset();
        return run(request, dataOut_);
    }
    case PacketType::Cancel:
        return true; // operations run to their end before the next packet is read
    default:
        return false;
    }
}

bool PtpIpStream::run(const OperationRequest& request, std::span<const std::uint8_t> dataOut) {
    const bool ok = connection_->responder().handle(request, dataOut, out_);
    // Events that the operation queued go out on the event channel right after its response.
    connection_->flushEvents();
    return ok;
}

} // namespace camsim
