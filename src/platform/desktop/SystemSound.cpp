#include "platform/desktop/SystemSound.h"

#include <alsa/asoundlib.h>
#include <canberra.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace pim::SystemSound {

namespace {

// ALSA writes several lines of its own for every sound it cannot play (eight for a
// machine without a sound card); Pim says it once, below.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// One background thread owns the sound context: opening it may wait for a
// sound server (or fail slowly without one), which the main thread must never do.
class Player {
  public:
    void enqueue(std::string event) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.size() >= 8) {
                return;  // a server that hangs must not make the queue grow without end
            }
            queue_.push_back(std::move(event));
            if (!started_) {
                started_ = true;
                std::thread([this] { run(); }).detach();
            }
        }
        wake_.notify_one();
    }

  private:
    void run() {
        snd_lib_error_set_handler(&quietAlsa);
        ca_context* context = nullptr;
        bool told = false;
        for (;;) {
            std::string event;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty(); });
                event = std::move(queue_.front());
                queue_.pop_front();
            }
            if (!context) {
                if (ca_context_create(&context) != CA_SUCCESS) {
                    context = nullptr;
                    continue;
                }
                ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Pim", CA_PROP_APPLICATION_ID,
                                        "pim", nullptr);
                if (ca_context_open(context) != CA_SUCCESS) {
                    // No sound server now; try again with the next sound.
                    ca_context_destroy(context);
                    context = nullptr;
                    continue;
                }
            }
            const int played = ca_context_play(context, 0, CA_PROP_EVENT_ID, event.c_str(), nullptr);
            if (played != CA_SUCCESS && !told) {
                told = true;
                std::fprintf(stderr,
                             "Pim: a sound could not be played (%s); later sound errors are not shown.\n",
                             ca_strerror(played));
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;
    bool started_ = false;
};

Player& player() {
    // Never destroyed: the detached thread may still be waiting at exit.
    static Player* instance = new Player;
    return *instance;
}

}  // namespace

std::optional<QString> eventId(const QString& name) {
    if (name == QLatin1String("Glass")) {
        return QStringLiteral("complete");
    }
    if (name == QLatin1String("Tink")) {
        return QStringLiteral("message-new-instant");
    }
    if (name == QLatin1String("Pop")) {
        return QStringLiteral("trash-empty");
    }
    if (name == QLatin1String("Purr")) {
        return QStringLiteral("dialog-information");
    }
    return std::nullopt;
}

void play(const QString& name) {
    if (const std::optional<QString> event = eventId(name)) {
        player().enqueue(event->toStdString());
    }
}

}  // namespace pim::SystemSound
