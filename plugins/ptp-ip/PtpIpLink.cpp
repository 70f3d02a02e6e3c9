/*
 * Runs one I/O thread that connects over SSH, checks the server's host key fingerprint before
 * sending the password, opens two direct-tcpip channels (command and event) and performs the
 * PTP-IP init handshakes on them. It then loops: writing queued outgoing bytes, reading the
 * command stream through commandFramer_ (which calls back onPacket, onDataHead and onDataBytes)
 * and the event stream through eventAssembler_. Callers' transact() queues a Job under mutex_,
 * wakes the thread through an eventfd and waits on changed_. The thread runs one transaction at a
 * time. After a successful read it may queue a read-ahead into its own buffer, which a later
 * matching transact() takes over. open() must succeed before transact() is served, and close()
 * stops and joins the thread.
 */
#include "plugins/ptp-ip/PtpIpLink.hpp"

#include "plugins/ptp-ip/HostKeyFingerprint.hpp"
#include "plugins/ptp-ip/wire/PtpCodes.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

namespace ptpip::plugin {

namespace E = DZSDK::DzErrorCode;

namespace {

// Size of readBuffer_, the scratch buffer for every read that does not go straight into a caller's
// sink.
constexpr std::size_t kReadChunk = 256 * 1024;
// Per pass and channel, so a flooding event channel cannot starve the data;
// as large as a content request (PtpIpDeviceConnection::kWirePieceBytes):
// smaller passes made the whole link slower.
constexpr std::size_t kReadBudget = 4 * 1024 * 1024;
// A single deadline, shared by draining a running read-ahead and by waiting for the CloseSession
// answer in closeGracefully.
constexpr auto kCloseSessionWait = std::chrono::milliseconds(1000);
// While a transaction waits for the camera, a command-channel read may block
// this long: libssh then gathers the stream in its own loop instead of this
// thread going round its whole loop for every few kilobytes. Events, cancels
// and new requests wait at most this long (no request is queued while one
// runs).
constexpr int kAnswerWaitMs = 10;

// An undecodable InitFail payload and every reason other than Busy and RejectedInitiator both give
// Connect_FailUnspecified.
DzError initFailError(std::span<const std::uint8_t> payload) {
    const auto fail = decodeInitFail(payload);
    if (!fail)
        return E::Connect_FailUnspecified;
    switch (fail->reason) {
    case initfail::Busy: return E::Connect_FailBusy;
    case initfail::RejectedInitiator: return E::Connect_FailRejected;
    default: return E::Connect_FailUnspecified;
    }
}

} // namespace

// If eventfd fails, wakeFd_ is negative; wake() and waitIo() then skip it, so the thread notices
// new work only when a poll timeout runs out.
PtpIpLink::PtpIpLink(LinkSettings settings, EventDispatcher& events)
    : settings_(std::move(settings)), events_(events), readBuffer_(kReadChunk) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// close() joins the I/O thread before the eventfd is closed, so the thread never polls or writes a
// closed descriptor.
PtpIpLink::~PtpIpLink() {
    close();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

std::string PtpIpLink::presentedFingerprint() const {
    std::lock_guard lock(mutex_);
    return presented_;
}

// True only after a successful setup, and only until the link breaks or is cancelled.
bool PtpIpLink::usable() const {
    std::lock_guard lock(mutex_);
    return ready_ && !broken_ && !cancelled_.load();
}

// Starts the I/O thread and blocks until run() has published the setup result. While the thread
// object is still joinable, a second call is refused without starting anything.
DzError PtpIpLink::open() {
    {
        std::lock_guard lock(mutex_);
        if (thread_.joinable())
            return E::Connect_SessionAlreadyOpened;
    }
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return setupDone_; });
    return setupError_;
}

// Taking and releasing mutex_ after setting the flag means a waiter is either yet to test its
// predicate (and sees the flag) or is already waiting (and gets the notify), so no wakeup is lost.
// wake() cuts short a poll so the setup loops see stopRequested().
void PtpIpLink::cancel() {
    cancelled_.store(true);
    {
        std::lock_guard lock(mutex_);
    }
    changed_.notify_all();
    wake();
}

// stopping_ ends mainLoop at its next pass. The join is skipped on the I/O thread itself, because
// a thread cannot join itself.
void PtpIpLink::close() {
    stopping_.store(true);
    wake();
    changed_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

// Adds to the eventfd counter. Several wakes before one poll collapse into a single readable
// state.
void PtpIpLink::wake() {
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    }
}

// Waits up to timeoutMs for the socket (readable, and writable if asked) or a wake, then empties
// the eventfd so the next poll can block again. The poll result is ignored because every caller
// re-checks its own state afterwards.
void PtpIpLink::waitIo(int timeoutMs, bool wantWrite) {
    pollfd fds[2];
    nfds_t count = 0;
    const int socket = ssh_.fd();
    if (socket >= 0)
        fds[count++] = pollfd{socket, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0};
    if (wakeFd_ >= 0)
        fds[count++] = pollfd{wakeFd_, POLLIN, 0};
    ::poll(fds, count, timeoutMs);
    if (wakeFd_ >= 0) {
        std::uint64_t drained = 0;
        [[maybe_unused]] const auto got = ::read(wakeFd_, &drained, sizeof drained);
    }
}

// The I/O thread body. The setup result is published under mutex_ before the notify that releases
// open(). On failure broken_ is set with that error, so transact() reports the setup error.
// Channels are freed here on every path, after mainLoop and the graceful close on success.
void PtpIpLink::run() {
    const DzError rc = establish();
    {
        std::lock_guard lock(mutex_);
        setupDone_ = true;
        setupError_ = rc;
        ready_ = rc == E::None;
        if (!ready_) {
            broken_ = true;
            brokenError_ = rc;
        }
    }
    changed_.notify_all();
    if (rc == E::None) {
        mainLoop();
        closeGracefully();
    }
    if (event_ != nullptr) {
        ssh_channel_free(event_);
        event_ = nullptr;
    }
    if (command_ != nullptr) {
        ssh_channel_free(command_);
        command_ = nullptr;
    }
    ssh_.disconnect();
}

DzError PtpIpLink::establish() {
    // One deadline covers every setup step, so with a 10 s connectTimeout a slow SSH connect
    // leaves less time for the init handshakes.
    const auto deadline = Clock::now() + settings_.connectTimeout;
    const SshLink::CancelCheck stop = [this] { return stopRequested(); };

    DzError rc = ssh_.connect(settings_.host, settings_.sshPort, deadline, stop);
    if (rc != E::None)
        return rc;
    // presented_ is stored before the trust check, so presentedFingerprint() can report a key that
    // was refused.
    std::string presented;
    rc = ssh_.hostKeyFingerprint(presented);
    if (rc != E::None)
        return rc;
    {
        std::lock_guard lock(mutex_);
        presented_ = presented;
    }
    // Trust is decided before the password leaves this computer.
    if (!fingerprintsMatch(settings_.trustedFingerprint, presented))
        return E::Connect_SSH_ServerAuthenticationFailed;
    rc = ssh_.authenticate(settings_.user, settings_.password, deadline, stop);
    // The password is needed once; it does not stay in memory for the
    // life of the connection.
    std::fill(settings_.password.begin(), settings_.password.end(), '\0');
    settings_.password.clear();
    if (rc != E::None)
        return rc;

    // The command channel comes first: the event channel's InitEventRequest needs the connection
    // number from InitCommandAck.
    rc = ssh_.openDirectTcpip(settings_.ptpPort, deadline, stop, command_);
    if (rc != E::None)
        return rc;
    rc = writeAll(command_, encode(InitCommandRequest{settings_.guid, settings_.friendlyName, kPtpIpProtocolVersion}),
                  deadline);
    if (rc != E::None)
        return rc;
    RawPacket packet;
    rc = awaitPacket(command_, commandAssembler_, packet, deadline);
    if (rc != E::None)
        return rc;
    // Only InitFail maps to a specific reason; any other packet type, or an undecodable ack, gives
    // Connect_ConnectIP.
    if (packet.type == PacketType::InitFail)
        return initFailError(packet.payload);
    const auto ack = packet.type == PacketType::InitCommandAck ? decodeInitCommandAck(packet.payload) : std::nullopt;
    if (!ack)
        return E::Connect_ConnectIP;
    // From here the command channel is cut by commandFramer_; a camera has
    // nothing to say on it before the first request.
    if (commandAssembler_.pendingBytes() != 0 || commandAssembler_.next())
        return E::Connect_ConnectIP;

    rc = ssh_.openDirectTcpip(settings_.ptpPort, deadline, stop, event_);
    if (rc != E::None)
        return rc;
    rc = writeAll(event_, encode(InitEventRequest{ack->connectionNumber}), deadline);
    if (rc != E::None)
        return rc;
    rc = awaitPacket(event_, eventAssembler_, packet, deadline);
    if (rc != E::None)
        return rc;
    if (packet.type == PacketType::InitFail)
        return initFailError(packet.payload);
    if (packet.type != PacketType::InitEventAck)
        return E::Connect_ConnectIP;
    // Seeds the receive-timeout clock that mainLoop checks.
    lastReceive_ = Clock::now();
    return E::None;
}

// Used only during setup. Packets already assembled are returned before more is read. Between
// reads it stops on channel error, EOF or close, a cancel or stop, or the deadline, and waits
// about 10 ms in waitIo between attempts.
DzError PtpIpLink::awaitPacket(ssh_channel channel, PacketAssembler& assembler, RawPacket& packet,
                               Clock::time_point deadline) {
    for (;;) {
        if (auto next = assembler.next()) {
            packet = std::move(*next);
            return E::None;
        }
        if (assembler.failed())
            return E::Connect_ConnectIP;
        const int n = ssh_channel_read_nonblocking(channel, readBuffer_.data(),
                                                   static_cast<std::uint32_t>(readBuffer_.size()), 0);
        if (n > 0) {
            assembler.feed(std::span<const std::uint8_t>(readBuffer_.data(), static_cast<std::size_t>(n)));
            continue;
        }
        if (n == SSH_ERROR || ssh_channel_is_eof(channel) != 0 || ssh_channel_is_closed(channel) != 0)
            return E::Connect_ConnectIP;
        if (stopRequested())
            return E::Connect_Cancel;
        if (Clock::now() >= deadline)
            return E::Connect_TimeOut;
        waitIo(10, false);
    }
}

// ssh_channel_write may take only part of the bytes, so the loop advances offset and, between
// partial writes, checks stop and deadline and waits for the socket to become writable.
DzError PtpIpLink::writeAll(ssh_channel channel, const std::vector<std::uint8_t>& bytes, Clock::time_point deadline) {
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        const int n = ssh_channel_write(channel, bytes.data() + offset, static_cast<std::uint32_t>(bytes.size() - offset));
        if (n == SSH_ERROR)
            return E::Connect_Disconnected;
        offset += static_cast<std::size_t>(n);
        if (offset < bytes.size()) {
            if (stopRequested())
                return E::Connect_Cancel;
            if (Clock::now() >= deadline)
                return E::Connect_TimeOut;
            waitIo(10, true);
        }
    }
    return E::None;
}

// Each pass starts the next queued job under mutex_ only if none is current (one transaction at a
// time). It then flushes both outgoing buffers and reads both channels; the first error breaks the
// link and ends the loop.
void PtpIpLink::mainLoop() {
    for (;;) {
        std::shared_ptr<Job> toStart;
        {
            std::lock_guard lock(mutex_);
            if (stopping_.load() || broken_)
                return;
            if (!current_ && !queue_.empty()) {
                current_ = queue_.front();
                queue_.pop_front();
                toStart = current_;
            }
        }
        // Outside the lock: beginJob only touches commandOut_ and the transaction counter, which
        // belong to this thread.
        if (toStart)
            beginJob(toStart);

        DzError error = E::None;
        bool progress = flush(command_, commandOut_, commandOutOffset_, error);
        if (error == E::None)
            progress = flush(event_, eventOut_, eventOutOffset_, error) || progress;
        if (error == E::None)
            progress = pumpCommand(error) || progress;
        if (error == E::None)
            progress = pumpEvents(error) || progress;
        if (error == E::None && !ssh_.connected())
            error = E::Connect_Disconnected;
        if (error != E::None) {
            breakLink(error);
            return;
        }
        bool waiting = false;
        {
            std::lock_guard lock(mutex_);
            waiting = current_ != nullptr;
        }
        // The receive timeout counts only while a job is current. For example, with receiveTimeout
        // at 5 s and no byte since beginJob or the last read, the link breaks with
        // Connect_TimeOut.
        if (waiting && Clock::now() - lastReceive_ > settings_.receiveTimeout) {
            breakLink(E::Connect_TimeOut);
            return;
        }
        if (!progress) {
            // libssh may hold received bytes that the socket no longer shows
            // as readable, so a transaction in progress polls often; an idle
            // link sleeps until the socket or a new request wakes it.
            const bool pendingOut = commandOutOffset_ < commandOut_.size() || eventOutOffset_ < eventOut_.size();
            // Polls every 1 ms while a job runs or bytes wait to be written; otherwise up to 200
            // ms, until socket activity or wake().
            waitIo(waiting || pendingOut ? 1 : 200, pendingOut);
        }
    }
}

// Returns true only if some bytes were written. The buffer is cleared once fully sent, so it does
// not grow across jobs. An SSH error reports Connect_Disconnected through error.
bool PtpIpLink::flush(ssh_channel channel, std::vector<std::uint8_t>& pending, std::size_t& offset, DzError& error) {
    if (offset >= pending.size())
        return false;
    const int n = ssh_channel_write(channel, pending.data() + offset, static_cast<std::uint32_t>(pending.size() - offset));
    if (n == SSH_ERROR) {
        error = E::Connect_Disconnected;
        return false;
    }
    offset += static_cast<std::size_t>(n);
    if (offset >= pending.size()) {
        pending.clear();
        offset = 0;
    }
    return n > 0;
}

// Reads at most kReadBudget bytes per pass. Inside a data payload with a sink that has room, bytes
// go straight into the sink and the framer is only told how many were taken. Otherwise they go
// through readBuffer_ into commandFramer_, which calls back into this object.
bool PtpIpLink::pumpCommand(DzError& error) {
    bool progress = false;
    std::size_t budget = kReadBudget;
    while (budget > 0) {
        // Content bytes go straight from the channel into the caller's buffer.
        const bool answerDue = currentJob() != nullptr;
        std::optional<int> read =
            commandFramer_.payloadLeft() > 0 ? readPayloadInPlace(budget, answerDue) : std::nullopt;
        const bool inPlace = read.has_value();
        if (!inPlace)
            read = readCommand(readBuffer_.data(), std::min(readBuffer_.size(), budget), answerDue);
        const int n = *read;
        if (n == SSH_ERROR) {
            error = E::Connect_Disconnected;
            return progress;
        }
        // Zero or negative (other than SSH_ERROR) means nothing arrived in time, which ends this
        // pass.
        if (n <= 0)
            break;
        progress = true;
        // The min keeps the unsigned budget from wrapping. For example, a 1 MiB read leaves 3 MiB
        // of the 4 MiB budget.
        budget -= std::min<std::size_t>(budget, static_cast<std::size_t>(n));
        lastReceive_ = Clock::now();
        if (inPlace)
            continue;
        const DzError rc =
            commandFramer_.feed(std::span<const std::uint8_t>(readBuffer_.data(), static_cast<std::size_t>(n)), *this);
        if (rc != E::None) {
            error = rc;
            return progress;
        }
    }
    // EOF and close are checked only after reading, so bytes sent before the end are still
    // delivered.
    if (ssh_channel_is_eof(command_) != 0 || ssh_channel_is_closed(command_) != 0)
        error = E::Connect_Disconnected;
    return progress;
}

// The count is capped so it fits the int that the read returns. While a job awaits its answer the
// read may block for kAnswerWaitMs; otherwise it returns at once.
int PtpIpLink::readCommand(void* into, std::size_t count, bool answerDue) {
    const auto wanted = static_cast<std::uint32_t>(std::min<std::size_t>(count, 0x7FFFFFFFu));
    if (answerDue)
        return ssh_channel_read_timeout(command_, into, wanted, 0, kAnswerWaitMs);
    return ssh_channel_read_nonblocking(command_, into, wanted, 0);
}

std::optional<int> PtpIpLink::readPayloadInPlace(std::size_t budget, bool answerDue) {
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(mutex_);
        job = current_;
    }
    if (!job)
        return std::nullopt;
    // Held across the read so that a caller giving up cannot free the buffer under it.
    std::lock_guard sinkLock(job->sinkMutex);
    if (job->request.sink == nullptr)
        return std::nullopt;
    const std::span<std::uint8_t> room = job->request.sink->room();
    if (room.empty())
        return std::nullopt;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>({room.size(), commandFramer_.payloadLeft(), budget}));
    // A read-ahead nobody has taken over yet is read without waiting, so the
    // lock is free for the caller that comes to take it over.
    const bool unclaimed = job->request.sink == job->ownSink.get();
    const int n = readCommand(room.data(), wanted, answerDue && !unclaimed);
    if (n > 0) {
        // The sink and the framer are advanced by the same count, so both stay at the same point
        // in the payload.
        job->request.sink->wrote(static_cast<std::size_t>(n));
        commandFramer_.payloadTaken(static_cast<std::size_t>(n));
    }
    return n;
}

// Reads the event channel without blocking. An assembler that rejects bytes, or a packet
// handleEventPacket refuses, breaks the link.
bool PtpIpLink::pumpEvents(DzError& error) {
    bool progress = false;
    std::size_t budget = kReadBudget;
    while (budget > 0) {
        const int n = ssh_channel_read_nonblocking(event_, readBuffer_.data(),
                                                   static_cast<std::uint32_t>(std::min(readBuffer_.size(), budget)), 0);
        if (n == SSH_ERROR) {
            error = E::Connect_Disconnected;
            return progress;
        }
        if (n <= 0)
            break;
        progress = true;
        budget -= std::min<std::size_t>(budget, static_cast<std::size_t>(n));
        if (!eventAssembler_.feed(std::span<const std::uint8_t>(readBuffer_.data(), static_cast<std::size_t>(n)))) {
            error = E::Connect_Disconnected;
            return progress;
        }
        while (auto packet = eventAssembler_.next()) {
            const DzError rc = handleEventPacket(*packet);
            if (rc != E::None) {
                error = rc;
                return progress;
            }
        }
    }
    if (ssh_channel_is_eof(event_) != 0 || ssh_channel_is_closed(event_) != 0)
        error = E::Connect_Disconnected;
    return progress;
}

// Once the counter reaches 0xFFFFFFFF it restarts at 1; for example, after id 0xFFFFFFFE comes id
// 1.
void PtpIpLink::beginJob(const std::shared_ptr<Job>& job) {
    const std::uint32_t tid = nextTransactionId_++;
    if (nextTransactionId_ == 0xFFFFFFFFu)
        nextTransactionId_ = 1;
    job->transactionId = tid;
    OperationRequest request;
    request.code = job->request.code;
    request.transactionId = tid;
    request.params = job->request.params;
    // Parameters beyond kMaxOperationParams are dropped.
    if (request.params.size() > kMaxOperationParams)
        request.params.resize(kMaxOperationParams);
    // For a data-out request, the operation request, StartData with the total length and EndData
    // carrying every byte are queued together into commandOut_.
    request.dataPhase = job->request.dataOut ? dataphase::Out : dataphase::NoDataOrIn;
    auto append = [&](const std::vector<std::uint8_t>& bytes) { commandOut_.insert(commandOut_.end(), bytes.begin(), bytes.end()); };
    append(encode(request));
    if (job->request.dataOut) {
        const auto& data = *job->request.dataOut;
        append(encode(StartData{tid, data.size()}));
        append(encodeEndData(tid, data));
    }
    // Restarts the receive clock, so time a job spent queued does not count towards its timeout.
    lastReceive_ = Clock::now();
}

std::shared_ptr<PtpIpLink::Job> PtpIpLink::currentJob() const {
    std::lock_guard lock(mutex_);
    return current_;
}

// Framer callback for whole non-payload packets. A StartData or OperationResponse must carry the
// current job's transaction id; any mismatch breaks the link. Probes are answered on the same
// channel.
DzError PtpIpLink::onPacket(const RawPacket& packet) {
    const std::shared_ptr<Job> job = currentJob();
    switch (packet.type) {
    case PacketType::StartData: {
        const auto start = decodeStartData(packet.payload);
        if (!start || !job || start->transactionId != job->transactionId)
            return E::Connect_Disconnected;
        std::lock_guard sinkLock(job->sinkMutex);
        if (job->request.sink != nullptr)
            job->request.sink->begin(start->totalLength);
        return E::None;
    }
    case PacketType::OperationResponse: {
        const auto response = decodeOperationResponse(packet.payload);
        if (!response || !job || response->transactionId != job->transactionId)
            return E::Connect_Disconnected;
        completeCurrent(TransactionResult{E::None, response->code, response->params});
        return E::None;
    }
    case PacketType::ProbeRequest: {
        const auto probe = encodeProbeResponse();
        commandOut_.insert(commandOut_.end(), probe.begin(), probe.end());
        return E::None;
    }
    default:
        // Anything else on the command channel means the two ends no longer
        // agree on the stream.
        return E::Connect_Disconnected;
    }
}

// A data packet for any transaction but the current one breaks the link.
DzError PtpIpLink::onDataHead(std::uint32_t transactionId) {
    const std::shared_ptr<Job> job = currentJob();
    if (!job || transactionId != job->transactionId)
        return E::Connect_Disconnected;
    return E::None;
}

// Framer-path payload bytes. With no job or no sink (a caller gave up, or a dropped read-ahead)
// they are discarded, which keeps the stream in step.
void PtpIpLink::onDataBytes(std::span<const std::uint8_t> bytes) {
    const std::shared_ptr<Job> job = currentJob();
    if (!job)
        return;
    std::lock_guard sinkLock(job->sinkMutex);
    if (job->request.sink != nullptr)
        job->request.sink->append(bytes);
}

// Events with missing parameters get 0 for them. A ProbeResponse is ignored, and any packet type
// not handled here breaks the link.
DzError PtpIpLink::handleEventPacket(const RawPacket& packet) {
    switch (packet.type) {
    case PacketType::Event: {
        const auto event = decodeEvent(packet.payload);
        if (!event)
            return E::None; // a malformed event is dropped, the link stays
        const auto param = [&](std::size_t i) { return i < event->params.size() ? event->params[i] : 0u; };
        events_.post(event->code, param(0), param(1), param(2));
        return E::None;
    }
    case PacketType::ProbeRequest: {
        const auto probe = encodeProbeResponse();
        eventOut_.insert(eventOut_.end(), probe.begin(), probe.end());
        return E::None;
    }
    case PacketType::ProbeResponse:
        return E::None;
    default:
        return E::Connect_Disconnected;
    }
}

// A follow-up is sent only after an OK response whose sink did not overflow and received exactly
// readAheadAfter bytes. For example, with readAheadAfter of 4 MiB, a full 4 MiB piece asks for the
// next one; a 3 MiB piece (a short read) does not.
std::optional<ReadAheadRequest> PtpIpLink::followUp(Job& job, const TransactionResult& result) {
    if (result.transportError != E::None || result.responseCode != rc::OK)
        return std::nullopt;
    std::lock_guard sinkLock(job.sinkMutex);
    const DataSink* sink = job.request.sink;
    if (!job.request.readAhead || sink == nullptr || sink->overflowed() || sink->received() != job.request.readAheadAfter)
        return std::nullopt;
    return job.request.readAhead;
}

void PtpIpLink::completeCurrent(TransactionResult result) {
    {
        std::lock_guard lock(mutex_);
        if (!current_)
            return;
        // Decided under the lock, so that a caller taking the job over
        // either gets its follow-up sent from here or sends it itself.
        const auto next = followUp(*current_, result);
        current_->result = std::move(result);
        current_->done = true;
        current_.reset();
        // At most one read-ahead exists at a time, and none is started once a stop or cancel is
        // requested.
        if (next && !readAhead_ && !stopRequested())
            queueReadAhead(*next);
    }
    changed_.notify_all();
}

// Called with mutex_ held. readAhead_ keeps the job findable by takeOverReadAhead whether it is
// still queued, running or already answered.
void PtpIpLink::queueReadAhead(const ReadAheadRequest& next) {
    auto job = std::make_shared<Job>();
    job->request.code = next.code;
    job->request.params = next.params;
    // One buffer serves every read-ahead in turn: no allocation per piece.
    job->ownBuffer = std::move(spareBuffer_);
    job->ownBuffer.resize(next.dataSize);
    job->ownSink = std::make_unique<BufferSink>(job->ownBuffer.data(), job->ownBuffer.size());
    job->request.sink = job->ownSink.get();
    readAhead_ = job;
    queue_.push_back(std::move(job));
}

// Only a request with the same operation code touches the read-ahead. Same code with other params,
// no sink or data out drops it: removed from the queue if unsent, otherwise left running with its
// sink cleared.
std::shared_ptr<PtpIpLink::Job> PtpIpLink::takeOverReadAhead(const TransactionRequest& request) {
    std::shared_ptr<Job> ahead;
    {
        std::lock_guard lock(mutex_);
        // Requests of other kinds wait behind it and leave it for its reader.
        if (!readAhead_ || readAhead_->request.code != request.code)
            return nullptr;
        ahead = std::move(readAhead_);
        readAhead_.reset();
        const bool same = ahead->request.params == request.params && request.sink != nullptr && !request.dataOut;
        if (!same) {
            // Not sent yet: it never will be.
            if (auto it = std::find(queue_.begin(), queue_.end(), ahead); it != queue_.end())
                queue_.erase(it);
        }
    }
    std::unique_lock sinkLock(ahead->sinkMutex);
    // Rechecked under the sink lock, with the extra rule that the job still writes to its own
    // buffer; otherwise it is treated as dropped.
    const bool same = ahead->request.params == request.params && request.sink != nullptr && !request.dataOut &&
                      ahead->request.sink == ahead->ownSink.get();
    if (same) {
        // What has come so far, then the rest straight into the caller's sink.
        const auto arrived = static_cast<std::size_t>(ahead->ownSink->received());
        if (arrived > 0)
            request.sink->append(std::span<const std::uint8_t>(ahead->ownBuffer.data(), arrived));
        if (ahead->ownSink->overflowed())
            request.sink->begin(~std::uint64_t{0});
        ahead->request.sink = request.sink;
        // The taken-over job carries the caller's own follow-up settings, so a front-to-back
        // reader keeps getting pieces read ahead.
        ahead->request.readAhead = request.readAhead;
        ahead->request.readAheadAfter = request.readAheadAfter;
    } else {
        // Dropped: whatever of it still comes is read and discarded.
        ahead->request.sink = nullptr;
    }
    ahead->ownSink.reset();
    std::vector<std::uint8_t> buffer = std::move(ahead->ownBuffer);
    ahead->ownBuffer.clear();
    // The sink lock is released before keepSpare takes mutex_, because elsewhere mutex_ is taken
    // before sinkMutex and the reverse order could deadlock.
    sinkLock.unlock();
    keepSpare(std::move(buffer));
    return same ? ahead : nullptr;
}

// Keeps whichever buffer has the larger capacity, so later read-aheads rarely need to allocate.
void PtpIpLink::keepSpare(std::vector<std::uint8_t> buffer) {
    std::lock_guard lock(mutex_);
    if (buffer.capacity() > spareBuffer_.capacity())
        spareBuffer_ = std::move(buffer);
}

std::size_t PtpIpLink::readAheadBytes() const {
    std::lock_guard lock(mutex_);
    if (!readAhead_)
        return 0;
    std::lock_guard sinkLock(readAhead_->sinkMutex);
    // The size of the read-ahead buffer (the requested piece size), however much of it has
    // arrived.
    return readAhead_->ownBuffer.size();
}

// At shutdown a running read-ahead has its sink cleared and is pumped until its answer arrives or
// the deadline passes, so CloseSession is not sent in the middle of its transaction.
void PtpIpLink::drainReadAhead(Clock::time_point deadline) {
    std::shared_ptr<Job> ahead;
    {
        std::lock_guard lock(mutex_);
        ahead = std::move(readAhead_);
        readAhead_.reset();
        if (!ahead || current_ != ahead)
            return; // none, or not sent: the queue is refused anyway
    }
    {
        std::lock_guard sinkLock(ahead->sinkMutex);
        ahead->request.sink = nullptr;
    }
    while (Clock::now() < deadline) {
        {
            std::lock_guard lock(mutex_);
            if (current_ != ahead)
                return;
        }
        DzError error = E::None;
        const bool progress = pumpCommand(error);
        if (error != E::None)
            return;
        if (!progress)
            waitIo(1, false);
    }
}

// Runs once. The current and queued jobs all fail with reason, and the link-lost event is posted
// only if setup had succeeded.
void PtpIpLink::breakLink(DzError reason) {
    bool report = false;
    {
        std::lock_guard lock(mutex_);
        if (broken_)
            return;
        broken_ = true;
        brokenError_ = reason;
        report = ready_;
        auto fail = [&](const std::shared_ptr<Job>& job) {
            job->result = TransactionResult{reason, 0, {}};
            job->done = true;
        };
        if (current_)
            fail(current_);
        current_.reset();
        for (const auto& job : queue_)
            fail(job);
        queue_.clear();
    }
    changed_.notify_all();
    if (report)
        events_.post(kLinkLostEvent, 0, 0, 0, true);
}

// Order: drain the read-ahead, refuse queued jobs, mark the link broken so transact() refuses new
// calls, then send CloseSession only if no transaction is left unanswered.
void PtpIpLink::closeGracefully() {
    const auto deadline = Clock::now() + kCloseSessionWait;
    drainReadAhead(deadline);
    bool healthy = false;
    {
        std::lock_guard lock(mutex_);
        healthy = ready_ && !broken_ && !current_;
        // Calls still queued are refused; nobody will serve them now.
        for (const auto& job : queue_) {
            job->result = TransactionResult{E::Connect_Disconnected, 0, {}};
            job->done = true;
        }
        queue_.clear();
        broken_ = true;
        if (brokenError_ == 0)
            brokenError_ = E::Connect_Disconnected;
    }
    changed_.notify_all();
    if (!healthy)
        return;
    OperationRequest request;
    request.code = op::CloseSession;
    // Sent directly rather than through the job queue, so it takes the next id without beginJob's
    // wrap step.
    request.transactionId = nextTransactionId_++;
    if (writeAll(command_, encode(request), deadline) != E::None)
        return;
    // Wait briefly for the answer so the camera sees an orderly end.
    class ResponseWatch final : public CommandStreamFramer::Handler {
    public:
        bool answered = false;
        DzError onPacket(const RawPacket& packet) override {
            answered = answered || packet.type == PacketType::OperationResponse;
            return E::None;
        }
        DzError onDataHead(std::uint32_t) override { return E::None; }
        void onDataBytes(std::span<const std::uint8_t>) override {}
    } watch;
    // ResponseWatch consumes the framer's callbacks, so the CloseSession answer and any leftover
    // data reach no job.
    while (!watch.answered && Clock::now() < deadline) {
        const int n = ssh_channel_read_nonblocking(command_, readBuffer_.data(),
                                                   static_cast<std::uint32_t>(readBuffer_.size()), 0);
        if (n > 0) {
            if (commandFramer_.feed(std::span<const std::uint8_t>(readBuffer_.data(), static_cast<std::size_t>(n)), watch) !=
                E::None)
                break;
            continue;
        }
        if (n == SSH_ERROR || ssh_channel_is_eof(command_) != 0)
            break;
        waitIo(10, false);
    }
    ssh_channel_send_eof(command_);
    ssh_channel_send_eof(event_);
}

// Caller side. It refuses when cancelled or broken, then either takes over a matching read-ahead
// or queues a new job. It wakes the I/O thread and waits up to maxWait for done, cancel or stop.
TransactionResult PtpIpLink::transact(const TransactionRequest& request, std::chrono::milliseconds maxWait) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_.load())
            return TransactionResult{E::Generic_Abort, 0, {}};
        if (!ready_ || broken_)
            return TransactionResult{brokenError_ != 0 ? brokenError_ : E::Connect_Disconnected, 0, {}};
    }
    std::shared_ptr<Job> job = takeOverReadAhead(request);
    {
        std::lock_guard lock(mutex_);
        if (job) {
            // Answered before it was taken over: its follow-up is sent from here.
            if (job->done && !readAhead_ && !stopRequested())
                if (const auto next = followUp(*job, job->result))
                    queueReadAhead(*next);
        } else {
            if (cancelled_.load())
                return TransactionResult{E::Generic_Abort, 0, {}};
            if (!ready_ || broken_)
                return TransactionResult{brokenError_ != 0 ? brokenError_ : E::Connect_Disconnected, 0, {}};
            job = std::make_shared<Job>();
            job->request = request;
            queue_.push_back(job);
        }
    }
    wake();
    std::unique_lock lock(mutex_);
    // With a zero maxWait, a job not yet done is given up at once.
    changed_.wait_for(lock, maxWait, [&] { return job->done || cancelled_.load() || stopping_.load(); });
    if (job->done)
        return job->result;
    // Giving up: a queued job is withdrawn; a running one finishes on the I/O
    // thread without its sink, so the stream stays in step with the camera.
    if (auto it = std::find(queue_.begin(), queue_.end(), job); it != queue_.end())
        queue_.erase(it);
    const bool wasCancelled = cancelled_.load() || stopping_.load();
    lock.unlock();
    {
        std::lock_guard sinkLock(job->sinkMutex);
        job->request.sink = nullptr;
        job->request.readAhead.reset();
    }
    // Abort when the wait ended through cancel or stop; Connect_TimeOut when maxWait ran out.
    return TransactionResult{wasCancelled ? E::Generic_Abort : E::Connect_TimeOut, 0, {}};
}

} // namespace ptpip::plugin
