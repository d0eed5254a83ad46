/*
 * Plays the browser's end of the bridge in tests: it connects to the server's socket, announces
 * itself, and answers requests from an in-memory list of windows that the test can change. A
 * background thread reads framed JSON requests and replies, while the test's thread may send
 * events and readings over the same socket. One mutex guards the windows, switches and request
 * log, and another keeps outgoing frames whole. Connect first; quit, which the destructor also
 * calls, ends the thread before the socket is closed.
 */
#include "support/BridgeTestPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "bridge/wire/Frame.h"

namespace pim {

using nlohmann::json;

BridgeTestPeer::BridgeTestPeer(std::string socketPath) : socketPath_(std::move(socketPath)) {}

BridgeTestPeer::~BridgeTestPeer() {
    quit();
}

bool BridgeTestPeer::connect() {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated even if it is
    // cut to fit.
    std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
    if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return false;
    }
    // Sent before the thread starts, so this introduction is the first frame on the connection,
    // ahead of any reply.
    write({{"type", "host"}, {"version", 1}, {"origin", "chrome-extension://test/"}, {"addon", ""}});
    thread_ = std::thread([this] { run(); });
    return true;
}

void BridgeTestPeer::quit() {
    // The order matters: the flag and the shutdown end the thread's loop, the join waits for it,
    // and only then is the descriptor closed, so the thread never polls a closed or reused number.
    // A second call finds nothing left to do.
    stopping_ = true;
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void BridgeTestPeer::sendEvent(const json& event) {
    write(event);
}

std::vector<std::string> BridgeTestPeer::requestsSnapshot() {
    std::lock_guard lock(mutex);
    return requests;
}

size_t BridgeTestPeer::takeRequestCount() {
    std::lock_guard lock(mutex);
    // Counts the requests since the previous call: with 5 logged and 3 already counted it returns
    // 2, and a further call returns 0.
    const size_t count = requests.size() - counted_;
    counted_ = requests.size();
    return count;
}

bool BridgeTestPeer::write(const json& message) {
    std::string frame;
    bridge::appendFrame(frame, message.dump());
    // Replies come from the reader thread and events from the test's thread; without the lock
    // their bytes could mix within a frame. MSG_NOSIGNAL turns a closed peer into a false result
    // instead of a SIGPIPE, and a partial send counts as failure too.
    std::lock_guard lock(writeMutex_);
    return ::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) == ssize_t(frame.size());
}

void BridgeTestPeer::pushReading(std::optional<std::int64_t> after) {
    // Without an explicit value, `after` is the highest request id answered so far: after replies
    // to 3 and 5 it is 5. The sequence number comes from the counter that "front" replies also
    // use.
    json reading{{"type", "reading"}, {"after", after.value_or(answered_.load())}, {"seq", ++readings_}};
    {
        std::lock_guard lock(mutex);
        reading["windowCount"] = windows.size();
        reading["window"] = windows.empty() ? json() : describe(windows.front());
    }
    write(reading);
}

// Reads the windows without locking, so callers hold `mutex`.
json BridgeTestPeer::describe(const Window& window) {
    json tabs = json::array();
    for (size_t i = 0; i < window.tabs.size(); ++i) {
        const Tab& tab = window.tabs[i];
        tabs.push_back({{"id", tab.id},
                        {"index", i},
                        {"url", tab.url},
                        {"title", tab.title},
                        {"active", i == window.active}});
    }
    return {{"id", window.id},
            {"focused", window.focused},
            {"incognito", window.incognito},
            {"left", window.left},
            {"top", window.top},
            {"width", window.width},
            {"height", window.height},
            {"tabs", tabs}};
}

// Builds the reply and applies "close" and "open" to the windows at once. The caller holds
// `mutex`.
json BridgeTestPeer::answer(const json& request) {
    const std::string type = request.value("type", "");
    json reply{{"id", request["id"]}, {"ok", true}};
    if (type == "hello") {
        reply.update({{"type", "hello"}, {"product", "Chromium"}, {"version", "1"}, {"extension", "1"}});
        if (pushes && request.value("push", false)) {
            reply["push"] = true;
        }
    } else if (type == "front") {
        // With no windows the count is 0 and the window is null, in the same form as a pushed
        // reading.
        reply["windowCount"] = windows.size();
        reply["window"] = windows.empty() ? json() : describe(windows.front());
        reply["seq"] = ++readings_;
    } else if (type == "window") {
        reply["window"] = json();
        for (const Window& window : windows) {
            if (window.id == request.value("window", std::int64_t(-1))) {
                reply["window"] = describe(window);
            }
        }
    } else if (type == "close") {
        // Stays "changed" unless window id, tab id and address all match, so a tab that has moved
        // on to another address is not closed.
        reply["result"] = "changed";
        for (Window& window : windows) {
            if (window.id != request.value("window", std::int64_t(-1))) {
                continue;
            }
            for (size_t i = 0; i < window.tabs.size(); ++i) {
                if (window.tabs[i].id == request.value("tab", std::int64_t(-1)) &&
                    window.tabs[i].url == request.value("url", "")) {
                    window.tabs.erase(window.tabs.begin() + std::ptrdiff_t(i));
                    // Keeps the index in range: closing the last of three tabs while it is active
                    // moves it from 2 to 1.
                    window.active = window.tabs.empty() ? 0 : std::min(window.active, window.tabs.size() - 1);
                    reply["result"] = "requested";
                }
            }
        }
    } else if (type == "open") {
        const std::string url = request.value("url", "");
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
            return {{"id", request["id"]}, {"ok", false}, {"error", "refused"}};
        }
        if (windows.empty()) {
            windows.push_back(Window{.id = 900, .tabs = {}});
        }
        // The id follows from the tab count before the addition: a window with two tabs gets 9002.
        // The new tab then becomes the active one.
        windows.front().tabs.push_back(
            Tab{.id = 9000 + std::int64_t(windows.front().tabs.size()), .url = url, .title = ""});
        windows.front().active = windows.front().tabs.size() - 1;
    } else {
        return {{"id", request["id"]}, {"ok", false}, {"error", "unknown request"}};
    }
    return reply;
}

void BridgeTestPeer::run() {
    bridge::FrameReader reader;
    char bytes[65536];
    while (!stopping_) {
        pollfd ready{fd_, POLLIN, 0};
        // The 50 ms limit lets the loop notice the stop flag even when nothing arrives.
        if (::poll(&ready, 1, 50) <= 0) {
            continue;
        }
        const ssize_t n = ::recv(fd_, bytes, sizeof bytes, 0);
        if (n <= 0) {
            return;
        }
        reader.feed(std::string_view(bytes, size_t(n)));
        std::string payload;
        // One read may hold several frames or only part of one; the reader keeps the rest for the
        // next round.
        while (reader.next(payload) == bridge::FrameReader::Status::frame) {
            // Parsing without exceptions gives a discarded value for bad JSON, which the next test
            // skips.
            const json request = json::parse(payload, nullptr, false);
            if (!request.is_object()) {
                continue;
            }
            int delay = 0;
            bool answering = true;
            json reply;
            std::string raw;
            {
                // Answered from the windows as they are when the request arrives.
                std::lock_guard lock(mutex);
                requests.push_back(request.value("type", ""));
                // "hello" is exempt from this and the other misbehaviours, so the connection can
                // be set up before the fault is played.
                if (quitOnRequest && request.value("type", "") != "hello") {
                    ::shutdown(fd_, SHUT_RDWR);
                    return;
                }
                delay = delayMilliseconds;
                answering = answers || request.value("type", "") == "hello";
                // Runs even when no reply will be sent, so an unanswered "close" still removes its
                // tab.
                reply = answer(request);
                if (rawReply && request.value("type", "") != "hello") {
                    raw = rawReply(request);
                }
            }
            // Waits with the lock released, so the test can change the windows meanwhile; the
            // reply already holds the earlier state.
            if (delay > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            }
            if (!answering) {
                continue;
            }
            // Raw bytes go out without a frame around them and leave the highest answered id as it
            // was.
            if (!raw.empty()) {
                std::lock_guard lock(writeMutex_);
                (void)::send(fd_, raw.data(), raw.size(), MSG_NOSIGNAL);
                continue;
            }
            write(reply);
            if (request.contains("id") && request["id"].is_number_integer()) {
                // Raised only after the reply was written, and never lowered by a smaller id.
                answered_ = std::max(answered_.load(), request["id"].get<std::int64_t>());
            }
        }
    }
}

}  // namespace pim
