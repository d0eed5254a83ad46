// pim-browser-host: started by the browser through native messaging, relays
// frames between its stdin/stdout and Pim's socket. It reads nothing itself
// beyond checking that each frame from Pim is a JSON object the browser takes.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "bridge/wire/Frame.h"
#include "bridge/wire/SocketPath.h"

namespace {

using pim::bridge::FrameReader;
using Clock = std::chrono::steady_clock;

constexpr auto kRetry = std::chrono::seconds(1);
// Past this much unsent data in one direction the other side is not read,
// so a stalled reader slows the writer instead of growing the buffer.
constexpr std::size_t kBacklog = 4 * pim::bridge::kMaxFrame;
// Stands in for a frame from the browser that was too large to pass on.
constexpr std::string_view kOversized = R"({"type":"oversized"})";

std::string lastComplaint;

void complain(const std::string& text) {
    // Once per change of reason: the host retries every second.
    if (text != lastComplaint) {
        std::fprintf(stderr, "pim-browser-host: %s\n", text.c_str());
        lastComplaint = text;
    }
}

// Empty when the path is safe to use: it exists, has the wanted type and belongs to us.
std::string ownership(const std::string& path, mode_t type) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return "missing";
    }
    if ((st.st_mode & S_IFMT) != type) {
        return path + " has the wrong type";
    }
    if (st.st_uid != ::geteuid()) {
        return path + " belongs to another user";
    }
    if (type == S_IFDIR && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return path + " is writable by others";
    }
    return {};
}

// A connected socket to Pim, or -1.
int connectToPim() {
    const std::string runtime = pim::bridge::runtimeFolderFromEnvironment();
    if (runtime.empty()) {
        complain("XDG_RUNTIME_DIR is not set");
        return -1;
    }
    const std::string folder = pim::bridge::socketFolder(runtime);
    const std::string path = pim::bridge::socketPath(runtime);
    for (const auto& [item, type] : {std::pair{folder, mode_t{S_IFDIR}}, std::pair{path, mode_t{S_IFSOCK}}}) {
        const std::string problem = ownership(item, type);
        if (problem == "missing") {
            complain("waiting for Pim");
            return -1;
        }
        if (!problem.empty()) {
            complain("refusing the socket: " + problem);
            return -1;
        }
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        complain("socket path too long");
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        complain("waiting for Pim");
        return -1;
    }
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        ::close(fd);
        complain("refusing the socket: Pim's end runs as another user");
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    complain("connected");
    return fd;
}

// Writes what it can of `pending` without blocking; false when the other end is gone.
bool flush(int fd, std::string& pending, bool isSocket) {
    while (!pending.empty()) {
        const ssize_t n = isSocket ? ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL)
                                   : ::write(fd, pending.data(), pending.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        pending.erase(0, static_cast<std::size_t>(n));
    }
    return true;
}

// Reads what is there; false at end of stream or on an error.
bool readSome(int fd, FrameReader& reader) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            reader.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
            return true;
        }
        if (n == 0) {
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

// The frame that opens every connection to Pim: who started the host, for which add-on.
std::string hostFrame(const std::string& origin, const std::string& addon) {
    std::string frame;
    pim::bridge::appendFrame(
        frame, nlohmann::json{{"type", "host"}, {"version", 1}, {"origin", origin}, {"addon", addon}}.dump(
                   -1, ' ', false, nlohmann::json::error_handler_t::replace));
    return frame;
}

// Relays between the browser (stdin, stdout) and Pim's socket until the browser is
// done; Pim may come and go meanwhile, and is tried again every second.
class Relay {
  public:
    explicit Relay(std::string hostFrame) : hostFrame_(std::move(hostFrame)) {}

    // The exit status: 0 when the browser is done with us, 1 when polling fails.
    int run() {
        for (;;) {
            connectWhenDue();
            pollfd fds[3] = {};
            watch(fds);
            if (::poll(fds, 3, pollTimeout()) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return 1;
            }
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !readBrowser()) {
                return 0;  // The browser closed our input: it is done with us.
            }
            if (fds[1].revents & (POLLERR | POLLHUP)) {
                return 0;
            }
            if ((fds[1].revents & POLLOUT) && !flush(STDOUT_FILENO, toBrowser_, false)) {
                return 0;
            }
            if (pim_ >= 0 && fds[2].revents != 0) {
                servePim(fds[2].revents);
            }
        }
    }

  private:
    void connectWhenDue() {
        if (pim_ >= 0 || Clock::now() < nextTry_) {
            return;
        }
        pim_ = connectToPim();
        if (pim_ >= 0) {
            toPim_ = hostFrame_;
        } else {
            nextTry_ = Clock::now() + kRetry;
        }
    }

    // What to wait for: a side is not read while the other has a full backlog.
    void watch(pollfd (&fds)[3]) const {
        fds[0] = {STDIN_FILENO, static_cast<short>(toPim_.size() < kBacklog ? POLLIN : 0), 0};
        fds[1] = {STDOUT_FILENO, static_cast<short>(toBrowser_.empty() ? 0 : POLLOUT), 0};
        fds[2] = {pim_, 0, 0};
        if (pim_ >= 0) {
            fds[2].events = static_cast<short>((toBrowser_.size() < kBacklog ? POLLIN : 0) |
                                               (toPim_.empty() ? 0 : POLLOUT));
        }
    }

    // Forever while connected; until the next try otherwise.
    int pollTimeout() const {
        if (pim_ >= 0) {
            return -1;
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextTry_ - Clock::now()).count();
        return static_cast<int>(std::max<long long>(0, wait) + 1);
    }

    // Queues the browser's frames for Pim; false when the browser closed our input.
    bool readBrowser() {
        if (!readSome(STDIN_FILENO, fromBrowser_)) {
            return false;
        }
        std::string payload;
        for (;;) {
            const auto status = fromBrowser_.next(payload);
            if (status == FrameReader::Status::incomplete) {
                break;
            }
            if (pim_ < 0) {  // Without Pim there is nobody to tell.
                continue;
            }
            if (status == FrameReader::Status::tooLarge) {
                // Its bytes are dropped as they come; Pim learns at once that the answer
                // it waits for will not arrive, and the connection stays.
                complain("skipped an oversized frame from the browser");
                pim::bridge::appendFrame(toPim_, kOversized);
                continue;
            }
            pim::bridge::appendFrame(toPim_, payload);
        }
        return true;
    }

    // Reads from and writes to Pim as `revents` allows; the connection is dropped
    // when Pim is gone or misbehaves.
    void servePim(short revents) {
        bool alive = true;
        if (revents & (POLLIN | POLLHUP | POLLERR)) {
            alive = readSome(pim_, fromPim_);
            alive = passPimFrames() && alive;
        }
        if (alive && (revents & POLLOUT)) {
            alive = flush(pim_, toPim_, true);
        }
        if (!alive) {
            dropPim();
        }
    }

    // Queues Pim's frames for the browser; false on a frame too large to pass on.
    bool passPimFrames() {
        std::string payload;
        for (;;) {
            const auto status = fromPim_.next(payload);
            if (status == FrameReader::Status::tooLarge) {
                complain("oversized frame from Pim");
                return false;
            }
            if (status != FrameReader::Status::frame) {
                return true;
            }
            // The browser ends the whole port on a frame it cannot read, so such frames stop here.
            if (pim::bridge::isWellFormedMessage(payload)) {
                pim::bridge::appendFrame(toBrowser_, payload);
            } else {
                complain("dropped a frame from Pim that is no well-formed JSON object");
            }
        }
    }

    void dropPim() {
        if (pim_ >= 0) {
            ::close(pim_);
            pim_ = -1;
        }
        fromPim_ = FrameReader();
        toPim_.clear();
        nextTry_ = Clock::now() + kRetry;
    }

    const std::string hostFrame_;
    FrameReader fromBrowser_;
    FrameReader fromPim_;
    std::string toBrowser_;
    std::string toPim_;
    int pim_ = -1;
    Clock::time_point nextTry_ = Clock::now();
};

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string origin = argc > 1 ? argv[1] : "";
    const std::string addon = argc > 2 ? argv[2] : "";
    for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    return Relay(hostFrame(origin, addon)).run();
}
