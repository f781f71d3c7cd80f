// SilentOutput: the clock's thread, ticking every 5 ms until close. Needs threads.
#include "sound/output_silent.h"

#include <chrono>
#include <system_error>

namespace canopy {
namespace {
// A worker thread hands the feed the steady clock's time in a loop; a flag under a mutex, paired
// with a condition variable, lets close cut the pause short and join.
constexpr auto kTick = std::chrono::milliseconds(5);
} // namespace

bool SilentOutput::open(int, int, int, OutputFeed& feed, std::string& reason) {
    close();
    {
        std::lock_guard lock(wakeLock_);
        stop_ = false;
    }
    try {
        thread_ = std::thread([this, &feed] {
            std::unique_lock lock(wakeLock_);
            while (!stop_) {
                lock.unlock();
                feed.tick(std::chrono::steady_clock::now());
                lock.lock();
                // A stop set during the tick notifies nobody, so this timeout bounds the delay:
                // the flag is reread within about 5 ms.
                wake_.wait_for(lock, kTick);
            }
        });
    } catch (const std::system_error&) {
        reason = "cannot start a thread for the silent output";
        return false;
    }
    return true;
}

void SilentOutput::close() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(wakeLock_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

} // namespace canopy
