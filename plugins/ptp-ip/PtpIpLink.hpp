#pragma once
// The camera link of one connection: an SSH session with two direct-tcpip
// channels to the camera's PTP/IP port (command/data and event), owned by one
// I/O thread. Callers post transactions and wait for them with a deadline;
// cancel() wakes every wait. Camera events go to the EventDispatcher; a link
// that breaks after it was established is reported there as the core's
// "network lost" event.

#include "plugins/ptp-ip/CommandStreamFramer.hpp"
#include "plugins/ptp-ip/DataSink.hpp"
#include "plugins/ptp-ip/EventDispatcher.hpp"
#include "plugins/ptp-ip/SshLink.hpp"
#include "plugins/ptp-ip/wire/PacketAssembler.hpp"
#include "plugins/ptp-ip/wire/PtpIpPackets.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ptpip::plugin {

// The event code the core reads as "network lost".
inline constexpr std::uint16_t kLinkLostEvent = 0xFFF6;

struct LinkSettings {
    std::string host;
    std::uint16_t sshPort = 22;
    std::uint16_t ptpPort = 15740;
    std::string user;
    std::string password;
    std::string trustedFingerprint;
    Guid guid{};
    std::u16string friendlyName;
    // From the start of open() to a usable PTP/IP link.
    std::chrono::milliseconds connectTimeout{15000};
    // A transaction in progress that receives nothing for this long means a
    // stalled camera; the link is dropped.
    std::chrono::milliseconds receiveTimeout{30000};
    // Content reads ask for their next range ahead only while one wire
    // request takes at most this long: any other request waits behind a
    // read-ahead, and on a slow link (where reading ahead gains nothing)
    // property polls must not be held back a whole piece.
    std::chrono::milliseconds readAheadPieceTime{50};
};

// A request the link may send on its own as soon as the one it follows is
// answered, while the caller is still busy with that answer.
struct ReadAheadRequest {
    std::uint16_t code = 0;
    std::vector<std::uint32_t> params;
    std::size_t dataSize = 0; // the most its data phase may bring
};

struct TransactionRequest {
    std::uint16_t code = 0;
    std::vector<std::uint32_t> params;
    std::optional<std::vector<std::uint8_t>> dataOut;
    DataSink* sink = nullptr; // data phase from the camera; null drops it
    // Sent next when this one is answered OK with `readAheadAfter` bytes of
    // data, so that a caller reading a body front to back finds its next
    // range already on the way. A later transact() with the same code and
    // parameters takes it over; one with the same code and other parameters
    // drops it (its bytes are discarded); other requests wait behind it.
    std::optional<ReadAheadRequest> readAhead;
    std::uint64_t readAheadAfter = 0;
};

struct TransactionResult {
    DzError transportError = 0; // 0 when the camera answered
    std::uint16_t responseCode = 0;
    std::vector<std::uint32_t> params;
};

class PtpIpLink : private CommandStreamFramer::Handler {
public:
    PtpIpLink(LinkSettings settings, EventDispatcher& events);
    ~PtpIpLink();
    PtpIpLink(const PtpIpLink&) = delete;
    PtpIpLink& operator=(const PtpIpLink&) = delete;

    // SSH connect, host-key trust, login, channels and the PTP/IP handshake.
    // Blocks until the link is usable or has failed; 0 or an SDK code.
    DzError open();
    // The fingerprint the camera presented during open(), empty before.
    std::string presentedFingerprint() const;

    TransactionResult transact(const TransactionRequest& request, std::chrono::milliseconds maxWait);

    // Wakes every waiting call and refuses all later ones; also stops an
    // open() in progress.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // Ends the I/O thread; a healthy link closes its PTP session first.
    void close();
    bool usable() const;
    // Bytes held for a read-ahead nobody has taken over yet.
    std::size_t readAheadBytes() const;

private:
    struct Job {
        TransactionRequest request;
        std::uint32_t transactionId = 0;
        bool done = false;
        TransactionResult result;
        // Guards request.sink, request.readAhead, readAheadAfter and the
        // read-ahead's own buffer against the caller giving up or taking
        // over a read-ahead.
        std::mutex sinkMutex;
        // Where a read-ahead's data goes until a caller takes the job over.
        std::vector<std::uint8_t> ownBuffer;
        std::unique_ptr<BufferSink> ownSink;
    };

    void run();
    DzError establish();
    DzError awaitPacket(ssh_channel channel, PacketAssembler& assembler, RawPacket& packet, Clock::time_point deadline);
    DzError writeAll(ssh_channel channel, const std::vector<std::uint8_t>& bytes, Clock::time_point deadline);
    void mainLoop();
    bool flush(ssh_channel channel, std::vector<std::uint8_t>& pending, std::size_t& offset, DzError& error);
    bool pumpCommand(DzError& error);
    bool pumpEvents(DzError& error);
    // Reads the command channel; waits a little for bytes when a transaction
    // is running (answerDue), otherwise takes only what has arrived.
    int readCommand(void* into, std::size_t count, bool answerDue);
    std::optional<int> readPayloadInPlace(std::size_t budget, bool answerDue);
    std::shared_ptr<Job> currentJob() const;
    // The command channel's packets, cut by commandFramer_.
    DzError onPacket(const RawPacket& packet) override;
    DzError onDataHead(std::uint32_t transactionId) override;
    void onDataBytes(std::span<const std::uint8_t> bytes) override;
    DzError handleEventPacket(const RawPacket& packet);
    void beginJob(const std::shared_ptr<Job>& job);
    // Takes the read-ahead out of its slot when `request` may use it; the
    // job to wait for when it took it over, null otherwise. Locks mutex_.
    std::shared_ptr<Job> takeOverReadAhead(const TransactionRequest& request);
    // Keeps a read-ahead's buffer for the next one. Locks mutex_.
    void keepSpare(std::vector<std::uint8_t> buffer);
    // Queues a read-ahead; mutex_ must be held.
    void queueReadAhead(const ReadAheadRequest& next);
    // Lets an unclaimed read-ahead finish, so the session can be closed in order.
    void drainReadAhead(Clock::time_point deadline);
    void completeCurrent(TransactionResult result);
    // The read-ahead to send after `job` was answered with `result`, if any.
    static std::optional<ReadAheadRequest> followUp(Job& job, const TransactionResult& result);
    void breakLink(DzError reason);
    void closeGracefully();
    void waitIo(int timeoutMs, bool wantWrite);
    void wake();
    bool stopRequested() const { return cancelled_.load() || stopping_.load(); }

    LinkSettings settings_;
    EventDispatcher& events_;
    SshLink ssh_;
    ssh_channel command_ = nullptr;
    ssh_channel event_ = nullptr;
    PacketAssembler commandAssembler_; // the handshake only
    CommandStreamFramer commandFramer_;
    PacketAssembler eventAssembler_;
    std::vector<std::uint8_t> commandOut_;
    std::size_t commandOutOffset_ = 0;
    std::vector<std::uint8_t> eventOut_;
    std::size_t eventOutOffset_ = 0;
    std::vector<std::uint8_t> readBuffer_;
    std::uint32_t nextTransactionId_ = 0;
    Clock::time_point lastReceive_{};
    int wakeFd_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Job>> queue_;
    std::shared_ptr<Job> current_;
    std::shared_ptr<Job> readAhead_; // at most one, taken over or dropped by transact()
    std::vector<std::uint8_t> spareBuffer_; // the read-ahead buffer between two read-aheads
    bool setupDone_ = false;
    DzError setupError_ = 0;
    bool ready_ = false;
    bool broken_ = false;
    DzError brokenError_ = 0;
    std::string presented_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace ptpip::plugin
