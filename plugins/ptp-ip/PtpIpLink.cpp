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

constexpr std::size_t kReadChunk = 256 * 1024;
// Per pass and channel, so a flooding event channel cannot starve the data.
constexpr std::size_t kReadBudget = 1024 * 1024;
constexpr auto kCloseSessionWait = std::chrono::milliseconds(1000);

std::uint32_t readU32(std::span<const std::uint8_t> bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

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

PtpIpLink::PtpIpLink(LinkSettings settings, EventDispatcher& events)
    : settings_(std::move(settings)), events_(events), readBuffer_(kReadChunk) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

PtpIpLink::~PtpIpLink() {
    close();
    if (wakeFd_ >= 0)
        ::close(wakeFd_);
}

std::string PtpIpLink::presentedFingerprint() const {
    std::lock_guard lock(mutex_);
    return presented_;
}

bool PtpIpLink::usable() const {
    std::lock_guard lock(mutex_);
    return ready_ && !broken_ && !cancelled_.load();
}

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

void PtpIpLink::cancel() {
    cancelled_.store(true);
    {
        std::lock_guard lock(mutex_);
    }
    changed_.notify_all();
    wake();
}

void PtpIpLink::close() {
    stopping_.store(true);
    wake();
    changed_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void PtpIpLink::wake() {
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd_, &one, sizeof one);
    }
}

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
    const auto deadline = Clock::now() + settings_.connectTimeout;
    const SshLink::CancelCheck stop = [this] { return stopRequested(); };

    DzError rc = ssh_.connect(settings_.host, settings_.sshPort, deadline, stop);
    if (rc != E::None)
        return rc;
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
    if (packet.type == PacketType::InitFail)
        return initFailError(packet.payload);
    const auto ack = packet.type == PacketType::InitCommandAck ? decodeInitCommandAck(packet.payload) : std::nullopt;
    if (!ack)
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
    lastReceive_ = Clock::now();
    return E::None;
}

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
        if (toStart)
            beginJob(toStart);

        DzError error = E::None;
        bool progress = flush(command_, commandOut_, commandOutOffset_, error);
        if (error == E::None)
            progress = flush(event_, eventOut_, eventOutOffset_, error) || progress;
        if (error == E::None)
            progress = pump(command_, commandAssembler_, true, error) || progress;
        if (error == E::None)
            progress = pump(event_, eventAssembler_, false, error) || progress;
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
        if (waiting && Clock::now() - lastReceive_ > settings_.receiveTimeout) {
            breakLink(E::Connect_TimeOut);
            return;
        }
        if (!progress) {
            // libssh may hold received bytes that the socket no longer shows
            // as readable, so a transaction in progress polls often; an idle
            // link sleeps until the socket or a new request wakes it.
            const bool pendingOut = commandOutOffset_ < commandOut_.size() || eventOutOffset_ < eventOut_.size();
            waitIo(waiting || pendingOut ? 1 : 200, pendingOut);
        }
    }
}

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

bool PtpIpLink::pump(ssh_channel channel, PacketAssembler& assembler, bool commandChannel, DzError& error) {
    bool progress = false;
    std::size_t budget = kReadBudget;
    while (budget > 0) {
        const int n = ssh_channel_read_nonblocking(channel, readBuffer_.data(),
                                                   static_cast<std::uint32_t>(std::min(readBuffer_.size(), budget)), 0);
        if (n == SSH_ERROR) {
            error = E::Connect_Disconnected;
            return progress;
        }
        if (n <= 0)
            break;
        progress = true;
        budget -= std::min<std::size_t>(budget, static_cast<std::size_t>(n));
        if (commandChannel)
            lastReceive_ = Clock::now();
        if (!assembler.feed(std::span<const std::uint8_t>(readBuffer_.data(), static_cast<std::size_t>(n)))) {
            error = E::Connect_Disconnected;
            return progress;
        }
        while (auto packet = assembler.next()) {
            const DzError rc = commandChannel ? handleCommandPacket(*packet) : handleEventPacket(*packet);
            if (rc != E::None) {
                error = rc;
                return progress;
            }
        }
        if (commandChannel && assembler.pendingBytes() > 0)
            noteArriving(assembler.pendingBytes());
    }
    if (ssh_channel_is_eof(channel) != 0 || ssh_channel_is_closed(channel) != 0)
        error = E::Connect_Disconnected;
    return progress;
}

void PtpIpLink::noteArriving(std::size_t pendingBytes) {
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(mutex_);
        job = current_;
    }
    if (!job)
        return;
    std::lock_guard sinkLock(job->sinkMutex);
    if (job->request.sink != nullptr)
        job->request.sink->arriving(pendingBytes);
}

void PtpIpLink::beginJob(const std::shared_ptr<Job>& job) {
    const std::uint32_t tid = nextTransactionId_++;
    if (nextTransactionId_ == 0xFFFFFFFFu)
        nextTransactionId_ = 1;
    job->transactionId = tid;
    OperationRequest request;
    request.code = job->request.code;
    request.transactionId = tid;
    request.params = job->request.params;
    if (request.params.size() > kMaxOperationParams)
        request.params.resize(kMaxOperationParams);
    request.dataPhase = job->request.dataOut ? dataphase::Out : dataphase::NoDataOrIn;
    auto append = [&](const std::vector<std::uint8_t>& bytes) { commandOut_.insert(commandOut_.end(), bytes.begin(), bytes.end()); };
    append(encode(request));
    if (job->request.dataOut) {
        const auto& data = *job->request.dataOut;
        append(encode(StartData{tid, data.size()}));
        append(encodeEndData(tid, data));
    }
    lastReceive_ = Clock::now();
}

DzError PtpIpLink::handleCommandPacket(const RawPacket& packet) {
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(mutex_);
        job = current_;
    }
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
    case PacketType::Data:
    case PacketType::EndData: {
        if (packet.payload.size() < 4 || !job || readU32(packet.payload) != job->transactionId)
            return E::Connect_Disconnected;
        std::lock_guard sinkLock(job->sinkMutex);
        if (job->request.sink != nullptr)
            job->request.sink->append(std::span<const std::uint8_t>(packet.payload).subspan(4));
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

void PtpIpLink::completeCurrent(TransactionResult result) {
    {
        std::lock_guard lock(mutex_);
        if (!current_)
            return;
        current_->result = std::move(result);
        current_->done = true;
        current_.reset();
    }
    changed_.notify_all();
}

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

void PtpIpLink::closeGracefully() {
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
    request.transactionId = nextTransactionId_++;
    const auto deadline = Clock::now() + kCloseSessionWait;
    if (writeAll(command_, encode(request), deadline) != E::None)
        return;
    // Wait briefly for the answer so the camera sees an orderly end.
    while (Clock::now() < deadline) {
        if (auto packet = commandAssembler_.next()) {
            if (packet->type == PacketType::OperationResponse)
                break;
            continue;
        }
        const int n = ssh_channel_read_nonblocking(command_, readBuffer_.data(),
                                                   static_cast<std::uint32_t>(readBuffer_.size()), 0);
        if (n > 0) {
            commandAssembler_.feed(std::span<const std::uint8_t>(readBuffer_.data(), static_cast<std::size_t>(n)));
            continue;
        }
        if (n == SSH_ERROR || ssh_channel_is_eof(command_) != 0)
            break;
        waitIo(10, false);
    }
    ssh_channel_send_eof(command_);
    ssh_channel_send_eof(event_);
}

TransactionResult PtpIpLink::transact(const TransactionRequest& request, std::chrono::milliseconds maxWait) {
    auto job = std::make_shared<Job>();
    job->request = request;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_.load())
            return TransactionResult{E::Generic_Abort, 0, {}};
        if (!ready_ || broken_)
            return TransactionResult{brokenError_ != 0 ? brokenError_ : E::Connect_Disconnected, 0, {}};
        queue_.push_back(job);
    }
    wake();
    std::unique_lock lock(mutex_);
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
    }
    return TransactionResult{wasCancelled ? E::Generic_Abort : E::Connect_TimeOut, 0, {}};
}

} // namespace ptpip::plugin
