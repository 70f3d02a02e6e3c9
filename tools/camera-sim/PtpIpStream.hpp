#pragma once
// One PTP/IP byte stream of the simulated camera (an SSH channel or a TCP
// connection). Its first packet decides its role: InitCommandRequest opens a
// new PTP/IP connection with its own responder, InitEventRequest attaches the
// stream as the event channel of the connection with that number. Command
// streams then run operations, including host-to-camera data phases.

#include "plugins/ptp-ip/wire/PacketAssembler.hpp"
#include "tools/camera-sim/PtpResponder.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace camsim {

// A PTP/IP connection: command channel, responder, and its event channel.
class PtpIpConnection {
public:
    explicit PtpIpConnection(std::unique_ptr<PtpResponder> responder) : responder_(std::move(responder)) {}

    PtpResponder& responder() { return *responder_; }
    void attachEventChannel(PacketWriter* writer, std::function<void()> close);
    void detachEventChannel(PacketWriter* writer);
    // Sends the responder's queued events when the event channel is there.
    void flushEvents();
    void closeEventChannel();

private:
    std::mutex mutex_;
    std::unique_ptr<PtpResponder> responder_;
    PacketWriter* eventWriter_ = nullptr;
    std::function<void()> closeEvent_;
    std::vector<ptpip::Event> backlog_;
};

class PtpIpConnectionRegistry {
public:
    using ResponderFactory = std::function<std::unique_ptr<PtpResponder>()>;
    explicit PtpIpConnectionRegistry(ResponderFactory factory) : factory_(std::move(factory)) {}

    std::pair<std::uint32_t, std::shared_ptr<PtpIpConnection>> open();
    std::shared_ptr<PtpIpConnection> find(std::uint32_t number);
    void close(std::uint32_t number);

private:
    std::mutex mutex_;
    ResponderFactory factory_;
    std::uint32_t nextNumber_ = 1;
    std::map<std::uint32_t, std::shared_ptr<PtpIpConnection>> connections_;
};

class PtpIpStream {
public:
    // out: this stream's own writer; cameraName: the name in InitCommandAck.
    PtpIpStream(PtpIpConnectionRegistry& registry, PacketWriter& out, std::u16string cameraName,
                std::function<void()> closeSelf);
    ~PtpIpStream();
    PtpIpStream(const PtpIpStream&) = delete;
    PtpIpStream& operator=(const PtpIpStream&) = delete;

    // Handles received bytes; false when the stream must be closed.
    bool onBytes(std::span<const std::uint8_t> bytes);

private:
    enum class Role { Unknown, Command, Event };

    bool onPacket(const ptpip::RawPacket& packet);
    bool onCommandPacket(const ptpip::RawPacket& packet);
    bool run(const ptpip::OperationRequest& request, std::span<const std::uint8_t> dataOut);

    PtpIpConnectionRegistry& registry_;
    PacketWriter& out_;
    std::u16string cameraName_;
    std::function<void()> closeSelf_;
    ptpip::PacketAssembler assembler_;
    Role role_ = Role::Unknown;
    std::uint32_t number_ = 0;
    std::shared_ptr<PtpIpConnection> connection_;
    std::optional<ptpip::OperationRequest> pendingOut_; // waiting for its data phase
    std::vector<std::uint8_t> dataOut_;
};

} // namespace camsim
