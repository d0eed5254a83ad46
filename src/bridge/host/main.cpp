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

#include "bridge/wire/Frame.h"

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
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        complain("XDG_RUNTIME_DIR is not set");
        return -1;
    }
    const std::string folder = std::string(runtime) + "/pim";
    const std::string path = folder + "/bridge.sock";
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

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string origin = argc > 1 ? argv[1] : "";
    const std::string addon = argc > 2 ? argv[2] : "";
    std::string hostFrame;
    pim::bridge::appendFrame(
        hostFrame,
        nlohmann::json{{"type", "host"}, {"version", 1}, {"origin", origin}, {"addon", addon}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace));

    for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    FrameReader fromBrowser;
    FrameReader fromPim;
    std::string toBrowser;
    std::string toPim;
    int pim = -1;
    auto nextTry = Clock::now();

    auto dropPim = [&] {
        if (pim >= 0) {
            ::close(pim);
            pim = -1;
        }
        fromPim = FrameReader();
        toPim.clear();
        nextTry = Clock::now() + kRetry;
    };

    for (;;) {
        if (pim < 0 && Clock::now() >= nextTry) {
            pim = connectToPim();
            if (pim >= 0) {
                toPim = hostFrame;
            } else {
                nextTry = Clock::now() + kRetry;
            }
        }

        pollfd fds[3] = {};
        fds[0] = {STDIN_FILENO, static_cast<short>(toPim.size() < kBacklog ? POLLIN : 0), 0};
        fds[1] = {STDOUT_FILENO, static_cast<short>(toBrowser.empty() ? 0 : POLLOUT), 0};
        fds[2] = {pim, 0, 0};
        if (pim >= 0) {
            fds[2].events = static_cast<short>((toBrowser.size() < kBacklog ? POLLIN : 0) |
                                               (toPim.empty() ? 0 : POLLOUT));
        }
        int timeout = -1;
        if (pim < 0) {
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextTry - Clock::now()).count();
            timeout = static_cast<int>(std::max<long long>(0, wait) + 1);
        }
        if (::poll(fds, 3, timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 1;
        }

        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!readSome(STDIN_FILENO, fromBrowser)) {
                return 0;  // The browser closed our input: it is done with us.
            }
            std::string payload;
            for (;;) {
                const auto status = fromBrowser.next(payload);
                if (status == FrameReader::Status::incomplete) {
                    break;
                }
                if (pim < 0) {  // Without Pim there is nobody to tell.
                    continue;
                }
                if (status == FrameReader::Status::tooLarge) {
                    // Its bytes are dropped as they come; Pim learns at once that the answer
                    // it waits for will not arrive, and the connection stays.
                    complain("skipped an oversized frame from the browser");
                    pim::bridge::appendFrame(toPim, kOversized);
                    continue;
                }
                pim::bridge::appendFrame(toPim, payload);
            }
        }
        if (fds[1].revents & (POLLERR | POLLHUP)) {
            return 0;
        }
        if ((fds[1].revents & POLLOUT) && !flush(STDOUT_FILENO, toBrowser, false)) {
            return 0;
        }

        if (pim >= 0 && fds[2].revents != 0) {
            bool alive = true;
            if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
                alive = readSome(pim, fromPim);
                std::string payload;
                for (;;) {
                    const auto status = fromPim.next(payload);
                    if (status == FrameReader::Status::tooLarge) {
                        complain("oversized frame from Pim");
                        alive = false;
                        break;
                    }
                    if (status != FrameReader::Status::frame) {
                        break;
                    }
                    // The browser ends the whole port on a frame it cannot read, so such frames stop here.
                    if (pim::bridge::isWellFormedMessage(payload)) {
                        pim::bridge::appendFrame(toBrowser, payload);
                    } else {
                        complain("dropped a frame from Pim that is no well-formed JSON object");
                    }
                }
            }
            if (alive && (fds[2].revents & POLLOUT)) {
                alive = flush(pim, toPim, true);
            }
            if (!alive) {
                dropPim();
            }
        }
    }
}
