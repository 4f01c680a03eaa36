// The 16-bit handles of the platform: one table per kind of object, shared by all
// threads. A handle stays valid until its object is removed; an object that one
// thread still uses lives on (shared ownership) after another removed it.
#ifndef GRIDKERN_HANDLES_H
#define GRIDKERN_HANDLES_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace gridkern {

template <class T>
class HandleTable {
public:
    static constexpr std::size_t kMaxHandles = 32767;

    // The handle of the new entry, 0 when every handle is taken.
    int16_t Add(std::shared_ptr<T> object)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i]) {
                slots_[i] = std::move(object);
                return static_cast<int16_t>(i + 1);
            }
        }
        if (slots_.size() == kMaxHandles)
            return 0;
        slots_.push_back(std::move(object));
        return static_cast<int16_t>(slots_.size());
    }

    std::shared_ptr<T> Get(int16_t handle) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (handle < 1 || static_cast<std::size_t>(handle) > slots_.size())
            return nullptr;
        return slots_[handle - 1];
    }

    // Takes the entry out of the table; null for a handle that names nothing.
    std::shared_ptr<T> Remove(int16_t handle)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (handle < 1 || static_cast<std::size_t>(handle) > slots_.size())
            return nullptr;
        return std::move(slots_[handle - 1]);
    }

    // The handle of the first entry `match` accepts, else of `make()`'s new entry:
    // one step under the lock, so two threads never create the same entry twice.
    template <class Match, class Make>
    int16_t FindOrAdd(Match match, Make make)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::size_t freeSlot = slots_.size();
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i] && match(*slots_[i]))
                return static_cast<int16_t>(i + 1);
            if (!slots_[i] && freeSlot == slots_.size())
                freeSlot = i;
        }
        if (freeSlot == slots_.size()) {
            if (slots_.size() == kMaxHandles)
                return 0;
            slots_.emplace_back();
        }
        slots_[freeSlot] = make();
        return static_cast<int16_t>(freeSlot + 1);
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<T>> slots_;
};

} // namespace gridkern

#endif
