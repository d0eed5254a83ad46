// Native messaging frames from the browser extension, fed in pieces as a pipe delivers them,
// and read as Pim and the host read them. Nothing here bounds what the readers take beyond
// what they bound themselves: deep nesting, ill-formed text and oversized frames all reach them.
#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "bridge/wire/Frame.h"

namespace {

// Reads one payload as Pim keeps an answer (parsed, copied, written out again) and as the
// host passes a frame on to the browser.
void readPayload(std::string_view payload) {
    nlohmann::json message;
    if (pim::bridge::readMessage(payload, message) == pim::bridge::Unreadable::none) {
        const nlohmann::json kept = message;
        if (!kept.is_object() || kept.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict).empty()) {
            std::abort();
        }
    }
    if (pim::bridge::isWellFormedMessage(payload) && !nlohmann::json::accept(payload)) {
        std::abort();
    }
}

void readStream(std::string_view input) {
    using pim::bridge::FrameReader;
    // The first byte chooses how the rest is cut into reads.
    const std::size_t piece = 1 + static_cast<unsigned char>(input[0]) % 64;
    const std::string_view stream = input.substr(1);
    FrameReader reader;
    std::string payload;
    std::string written;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        reader.feed(stream.substr(at, piece));
        FrameReader::Status status;
        while ((status = reader.next(payload)) != FrameReader::Status::incomplete) {
            if (status == FrameReader::Status::tooLarge) {
                continue;
            }
            if (payload.size() > pim::bridge::kMaxFrame) {
                std::abort();
            }
            // A frame read back is one that can be written again.
            written.clear();
            if (!pim::bridge::appendFrame(written, payload)) {
                std::abort();
            }
            readPayload(payload);
        }
    }
    // The whole input as one payload, too, so what the message reader finds does not
    // hinge on the fuzzer getting a length header right.
    if (stream.size() <= pim::bridge::kMaxFrame) {
        readPayload(stream);
    }
}

// The readers run on a small stack: Pim's 8 MiB overflow at some 500,000 levels of nesting,
// this one at a few hundred, so the deep seeds overflow it should the real bound ever go
// (the bound stays far below either). One worker thread takes input after input.
class SmallStack {
  public:
    SmallStack() {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 256 * 1024);
        pthread_t worker;
        if (pthread_create(&worker, &attributes, &SmallStack::work, this) != 0) {
            std::abort();
        }
        pthread_detach(worker);
        pthread_attr_destroy(&attributes);
    }

    void run(std::string_view input) {
        std::unique_lock lock(mutex_);
        input_ = input;
        busy_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !busy_; });
    }

  private:
    static void* work(void* self) {
        auto* stack = static_cast<SmallStack*>(self);
        std::unique_lock lock(stack->mutex_);
        for (;;) {
            stack->changed_.wait(lock, [stack] { return stack->busy_; });
            readStream(stack->input_);
            stack->busy_ = false;
            stack->changed_.notify_all();
        }
        return nullptr;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string_view input_;
    bool busy_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SmallStack& stack = *new SmallStack;  // never destroyed: its worker waits to the end
    if (size > 0) {
        stack.run(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    return 0;
}
