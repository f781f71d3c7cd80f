// A small bounded queue between the writer's threads: push waits while it is
// full, pop waits while it is empty, and close() wakes everybody for good.
// Header only; needs the standard library.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace canopy {

template <typename T> class WorkQueue {
  public:
    explicit WorkQueue(size_t capacity) : capacity_(capacity) {}

    // False, leaving `item` with the caller, once the queue is closed.
    bool push(T&& item) {
        std::unique_lock lock(mutex_);
        notFull_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
        if (closed_)
            return false;
        items_.push_back(std::move(item));
        notEmpty_.notify_one();
        return true;
    }

    // The next item; empty once the queue is closed and drained.
    std::optional<T> pop() {
        std::unique_lock lock(mutex_);
        notEmpty_.wait(lock, [&] { return closed_ || !items_.empty(); });
        if (items_.empty())
            return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_one();
        return item;
    }

    // No more pushes; what is queued can still be popped.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        notFull_.notify_all();
        notEmpty_.notify_all();
    }

    // Takes out everything still queued (after close, to release it).
    std::deque<T> drain() {
        std::lock_guard lock(mutex_);
        std::deque<T> rest;
        rest.swap(items_);
        notFull_.notify_all();
        return rest;
    }

  private:
    std::mutex mutex_;
    std::condition_variable notFull_, notEmpty_;
    std::deque<T> items_;
    size_t capacity_;
    bool closed_ = false;
};

} // namespace canopy
