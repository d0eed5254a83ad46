#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pim {

// Stands in for a browser's native messaging host and extension on Pim's bridge socket:
// connects from its own thread, sends its host frame, and answers Pim's requests from
// windows and tabs that tests arrange and change under `mutex`.
class BridgeTestPeer {
  public:
    struct Tab {
        std::int64_t id = 0;
        std::string url;
        std::string title;
    };
    struct Window {
        std::int64_t id = 0;
        std::vector<Tab> tabs;
        size_t active = 0;  // position of the active tab, from 0
        bool focused = true;
        bool incognito = false;
        std::int64_t left = 10, top = 30, width = 900, height = 600;
    };

    explicit BridgeTestPeer(std::string socketPath);
    ~BridgeTestPeer();
    BridgeTestPeer(const BridgeTestPeer&) = delete;
    BridgeTestPeer& operator=(const BridgeTestPeer&) = delete;

    // Connects and sends the host frame; false when the socket refused.
    bool connect();
    // Closes the connection, as a browser that quits.
    void quit();
    // Sends an event frame (no id).
    void sendEvent(const nlohmann::json& event);
    // Pushes a reading of the front window as it is now, as made after the request `after`
    // (by default the latest answered).
    void pushReading(std::optional<std::int64_t> after = std::nullopt);

    std::mutex mutex;
    std::vector<Window> windows;  // the front (last focused) window first
    // Delay before each answer, and from which request on the peer stops answering or quits.
    int delayMilliseconds = 0;
    bool answers = true;
    bool quitOnRequest = false;
    // Whether the greeting's answer offers pushed readings, when Pim asks for them.
    bool pushes = false;
    // When set, the bytes sent in place of the answer to a request other than "hello"
    // (whole frames, or anything else); empty bytes mean the usual answer.
    std::function<std::string(const nlohmann::json& request)> rawReply;
    // The type of every request received, in order ("hello", "front", ...).
    std::vector<std::string> requests;

    std::vector<std::string> requestsSnapshot();
    // Number of requests received since the last call.
    size_t takeRequestCount();

  private:
    void run();
    nlohmann::json answer(const nlohmann::json& request);
    bool write(const nlohmann::json& message);
    static nlohmann::json describe(const Window& window);

    std::string socketPath_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex writeMutex_;
    size_t counted_ = 0;
    std::atomic<std::int64_t> answered_{0};
    std::atomic<std::int64_t> readings_{0};
};

}  // namespace pim
