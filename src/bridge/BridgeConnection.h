#pragma once

// The server's side of one host's connection, kept apart from the server itself;
// only BridgeServer.cpp includes it.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtDebug>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "bridge/BridgeBrowser.h"
#include "bridge/BridgeServer.h"
#include "bridge/wire/Frame.h"
#include "platform/core/JsonFields.h"

namespace pim {

// Orders the focus that connections report, newest highest, across all of them.
inline std::uint64_t bridgeFocusCounter = 0;

// One host's connection: frames in both directions, the greeting, and the round trips
// the browser scripts make.
class BridgeServer::Connection final : public BridgePeer, public std::enable_shared_from_this<Connection> {
    using Json = nlohmann::json;

  public:
    Connection(BridgeServer* server, int fd, std::optional<RunningApplication> browser)
        : server_(server), fd_(fd), browser_(std::move(browser)) {}

    ~Connection() override {
        delete probeTimer_;
        delete notifier_;
        ::close(fd_);
    }

    void start() {
        notifier_ = new QSocketNotifier(qintptr(fd_), QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, server_, [self = weak_from_this()] {
            if (auto connection = self.lock(); connection && connection->waiting_ == 0) {
                connection->drain();
            }
        });
    }

    std::optional<Json> request(Json message, double timeout) override {
        if (broken_ || !ready_ || stalled_) {
            return std::nullopt;
        }
        if (pushes_) {
            const auto type = message.find("type");
            if (type != message.end() && *type == "front") {
                // Whatever reached the socket already is taken in first, so the reading
                // is the latest the browser sent.
                drain();
                if (pushed_ && !broken_ && !stalled_) {
                    return pushed_;
                }
                std::optional<Json> reply = ask(std::move(message), timeout);
                if (reply && pushes_) {
                    // Newer than any reading pushed before it: it answers the next polls.
                    keepReading(*reply);
                }
                return reply;
            } else if (type == message.end() || *type != "window") {
                // This may change what a reading says: only readings the browser made
                // after handling it count.
                pushFloor_ = nextID_;
                pushed_.reset();
            }
        }
        return ask(std::move(message), timeout);
    }

    // A round trip to the browser, never answered from a pushed reading.
    std::optional<Json> ask(Json message, double timeout) {
        // A browser that stopped answering is not waited on again; the probes tell when it is back.
        if (broken_ || !ready_ || stalled_) {
            return std::nullopt;
        }
        // The connection may be dropped while this waits; keep it alive until the answer.
        const std::shared_ptr<Connection> keep = shared_from_this();
        const std::int64_t id = nextID_++;
        message["id"] = id;
        const QDeadlineTimer deadline(qint64(timeout * 1000.0));
        if (!send(message, deadline)) {
            return std::nullopt;
        }
        waiting_ = id;
        answer_.reset();
        const auto waitStart = std::chrono::steady_clock::now();
        while (!answer_ && !broken_) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0) {
                break;
            }
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, int(std::min<qint64>(left, 1000))) > 0) {
                drain();
            }
        }
        server_->answerWait_ +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - waitStart).count();
        waiting_ = 0;
        std::optional<Json> reply = std::move(answer_);
        answer_.reset();
        if (!reply) {
            if (!broken_) {
                stall(id);
            }
            return std::nullopt;
        }
        if (!json::isTrue(json::field(*reply, "ok"))) {
            return std::nullopt;
        }
        return reply;
    }

    void noteFocus(bool focused) override {
        focused_ = focused;
        focusKnown_ = true;
        if (focused) {
            focusOrder_ = ++bridgeFocusCounter;
        }
    }

    const std::optional<RunningApplication>& browser() const { return browser_; }
    bool ready() const { return ready_; }
    bool stalled() const { return stalled_; }
    // Ready, a known browser, and answering.
    bool connected() const { return ready_ && scriptable_ && !stalled_; }
    bool focused() const { return focused_; }
    // Whether the browser said anything about the focus yet.
    bool focusKnown() const { return focusKnown_; }
    std::uint64_t focusOrder() const { return focusOrder_; }
    const std::shared_ptr<BridgeBrowser>& scriptable() const { return scriptable_; }

  private:
    // Writes one whole frame; a peer that takes none of it before the deadline is dropped.
    bool send(const Json& message, QDeadlineTimer deadline = QDeadlineTimer(2000)) {
        std::string frame;
        if (broken_ ||
            !bridge::appendFrame(frame, message.dump(-1, ' ', false, Json::error_handler_t::replace))) {
            return false;
        }
        size_t written = 0;
        while (written < frame.size()) {
            const ssize_t n = ::send(fd_, frame.data() + written, frame.size() - written, MSG_NOSIGNAL);
            if (n > 0) {
                written += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            pollfd ready{fd_, POLLOUT, 0};
            const qint64 left = deadline.remainingTime();
            if (n < 0 && errno == EAGAIN && left > 0 && ::poll(&ready, 1, int(left)) > 0) {
                continue;
            }
            fail();
            return false;
        }
        return true;
    }

    void drain() {
        char bytes[64 * 1024];
        while (!broken_) {
            const ssize_t n = ::recv(fd_, bytes, sizeof bytes, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EAGAIN) {
                return;
            }
            if (n <= 0) {
                // The host went away.
                fail();
                return;
            }
            reader_.feed(std::string_view(bytes, size_t(n)));
            std::string payload;
            for (;;) {
                const bridge::FrameReader::Status status = reader_.next(payload);
                if (status == bridge::FrameReader::Status::incomplete) {
                    break;
                }
                if (status == bridge::FrameReader::Status::tooLarge) {
                    refuse("larger than a frame may be");
                    continue;
                }
                Json frame;
                if (const bridge::Unreadable problem = bridge::readMessage(payload, frame);
                    problem != bridge::Unreadable::none) {
                    refuse(bridge::describe(problem));
                    continue;
                }
                handle(frame);
                if (broken_) {
                    return;
                }
            }
        }
    }

    void handle(const Json& frame) {
        if (const Json* id = json::field(frame, "id")) {
            const std::optional<std::int64_t> number = json::asIntegerLiteral(id);
            if (!number) {
                return;
            }
            if (*number == waiting_) {
                answer_ = frame;
            } else if (*number == helloID_ && !ready_) {
                if (json::isTrue(json::field(frame, "ok"))) {
                    // An extension that does not say it pushes readings is asked each time.
                    pushes_ = json::isTrue(json::field(frame, "push"));
                    becomeReady();
                }
            } else if (stalled_ && *number >= stalledFrom_ && *number < nextID_) {
                restore();
            }
            // Anything else is a late answer to a request given up on.
            return;
        }
        const Json* type = json::field(frame, "type");
        if (!type || !type->is_string()) {
            return;
        }
        if (*type == "host" && helloID_ == 0) {
            // The extension speaks only after being greeted.
            helloID_ = nextID_++;
            send({{"id", helloID_}, {"type", "hello"}, {"push", true}});
        } else if (*type == "oversized") {
            // The host dropped a frame too large to pass on: most likely the answer awaited.
            refuse("larger than a frame may be");
        } else if (*type == "focus") {
            noteFocus(json::isTrue(json::field(frame, "focused")));
        } else if (*type == "reading") {
            takeReading(frame);
        }
    }

    // Keeps a reading the browser pushed, to answer the next `front` request, unless the
    // browser made it before handling the latest request that may change what it says.
    void takeReading(const Json& frame) {
        if (!pushes_) {
            return;
        }
        const std::optional<std::int64_t> after = json::asIntegerLiteral(json::field(frame, "after"));
        if (!after || *after < pushFloor_) {
            return;
        }
        keepReading(frame);
    }

    // Keeps a reading unless a later one (by the browser's numbering) is kept already.
    void keepReading(const Json& frame) {
        const Json* count = json::field(frame, "windowCount");
        const Json* window = json::field(frame, "window");
        const std::optional<std::int64_t> seq = json::asIntegerLiteral(json::field(frame, "seq"));
        if (!json::asIntegerLiteral(count) || !window || !(window->is_object() || window->is_null()) ||
            !seq) {
            // The browser could not say: ask it.
            pushed_.reset();
            return;
        }
        if (*seq <= latestReading_) {
            return;
        }
        latestReading_ = *seq;
        pushed_ = Json{{"ok", true}, {"windowCount", *count}, {"window", *window}};
    }

    // A frame that cannot be read fails the request waiting for an answer, at once; the
    // connection stays, as the next frame may well be fine.
    void refuse(const char* why) {
        qWarning("Tab bridge: dropped a frame from the browser: %s", why);
        // It may have been a pushed reading.
        pushed_.reset();
        if (waiting_ != 0 && !answer_) {
            answer_ = Json{{"ok", false}, {"error", why}};
        }
    }

    void becomeReady() {
        ready_ = true;
        if (browser_ && browser_->bundleIdentifier) {
            scriptable_ = std::make_shared<BridgeBrowser>(*browser_->bundleIdentifier, weak_from_this());
            server_->answeringChanged(this);
        } else {
            qWarning("Tab bridge: a host connected for a process that is no known browser");
        }
    }

    // A request timed out: until any answer to it or to a later request comes, the browser
    // counts as not connected and is asked again now and then without waiting.
    void stall(std::int64_t id) {
        stalled_ = true;
        pushed_.reset();
        stalledFrom_ = id;
        if (!probeTimer_) {
            probeTimer_ = new QTimer;
            probeTimer_->setInterval(kProbeIntervalMilliseconds);
            QObject::connect(probeTimer_, &QTimer::timeout, server_, [self = weak_from_this()] {
                if (auto connection = self.lock()) {
                    connection->probe();
                }
            });
        }
        probeTimer_->start();
        server_->answeringChanged(this);
    }

    void probe() {
        if (stalled_ && !broken_) {
            // A peer that cannot take even this small frame now is gone for good.
            send({{"id", nextID_++}, {"type", "front"}}, QDeadlineTimer(0));
        }
    }

    void restore() {
        stalled_ = false;
        probeTimer_->stop();
        server_->answeringChanged(this);
    }

    void fail() {
        broken_ = true;
        notifier_->setEnabled(false);
        ::shutdown(fd_, SHUT_RDWR);
        scheduleDrop();
    }

    void scheduleDrop() {
        if (dropScheduled_) {
            return;
        }
        dropScheduled_ = true;
        QMetaObject::invokeMethod(
            server_,
            [server = server_, weak = weak_from_this()] {
                if (auto connection = weak.lock()) {
                    server->drop(connection.get());
                }
            },
            Qt::QueuedConnection);
    }

    BridgeServer* server_;
    int fd_;
    QSocketNotifier* notifier_ = nullptr;
    std::optional<RunningApplication> browser_;
    bridge::FrameReader reader_;
    std::shared_ptr<BridgeBrowser> scriptable_;
    std::int64_t nextID_ = 1;
    std::int64_t helloID_ = 0;
    std::int64_t waiting_ = 0;
    std::optional<Json> answer_;
    bool ready_ = false;
    bool broken_ = false;
    bool dropScheduled_ = false;
    bool focused_ = false;
    bool focusKnown_ = false;
    std::uint64_t focusOrder_ = 0;
    bool stalled_ = false;
    std::int64_t stalledFrom_ = 0;
    QTimer* probeTimer_ = nullptr;
    // Whether the extension pushes a reading whenever one could change, the latest it
    // pushed that still counts, and the first request id a pushed reading must follow.
    bool pushes_ = false;
    std::optional<Json> pushed_;
    std::int64_t pushFloor_ = 0;
    std::int64_t latestReading_ = 0;
};

}  // namespace pim
