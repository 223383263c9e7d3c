// A store of measured texts and made masks that every painting thread shares, split into parts
// under locks of their own, none of which a lookup ever waits for.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

namespace render {

// The parts of each store, shared by the painting threads, each under a lock of its own on a cache
// line of its own. The strips of a new document's first frame make and look up their texts all at
// once, so the parts are many. And no thread waits for a part's lock: one that finds it taken
// takes it as a miss (and makes the text's measure or mask itself) or leaves its own out of the
// store. On a busy machine the thread holding a lock is put off for whole time slices, and every
// thread that came to its part slept as long: some 50 ms of each strip's first frame at five busy
// loops beside the program, for lookups that cost microseconds. Measured against one part, the
// first frame of 20,000 labelled actions on 16 threads takes 11 % (circular) to 15 % (bar) longer.
constexpr size_t kStoreParts = 128;
// What a part holds room for from its first entry: a large chart's first frame puts some 300 into
// each, and a part grown by doubling hands its old tables back into the heaps of the threads that
// made them, each free waiting for that heap's lock while its thread allocates.
constexpr size_t kPartRoom = 512;

// The hash of a key that gives its own.
template <typename Key>
struct OwnHash {
  size_t operator()(const Key& k) const noexcept { return static_cast<size_t>(k.hash()); }
};

// A store shared by every thread, split by hash into parts under locks of their own so that the
// strips of a frame, each on its thread, rarely wait for each other. Each entry costs what its
// adder says (one unless told); past `kBudget` in all, all are dropped and made again as they
// come.
template <typename Key, typename Value, size_t kBudget, typename Hash = OwnHash<Key>>
class SharedStore {
 public:
  // None where no thread added it, or its part is being written to just now.
  std::optional<Value> find(const Key& key, std::uint64_t hash) {
    Part& part = parts_[hash % kParts];
    const std::shared_lock lock(part.lock, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    const auto found = part.entries.find(key);
    if (found == part.entries.end()) return std::nullopt;
    return found->second;
  }

  // The value kept for the key: the one another thread added first, else this one, which is left
  // out where its part is taken just now.
  Value add(Key key, std::uint64_t hash, Value value, size_t cost = 1) {
    if (cost_.load() + cost > kBudget) dropAll();
    Part& part = parts_[hash % kParts];
    const std::unique_lock lock(part.lock, std::try_to_lock);
    if (!lock.owns_lock()) return value;
    if (part.entries.empty()) part.entries.reserve(kPartRoom);
    const auto [entry, added] = part.entries.emplace(std::move(key), std::move(value));
    if (added) cost_.fetch_add(cost);
    return entry->second;
  }

  // Counts the times all were dropped.
  std::uint64_t generation() const { return generation_.load(); }

 private:
  void dropAll() {
    for (Part& part : parts_) {
      std::unique_lock lock(part.lock);
      part.entries.clear();
    }
    cost_ = 0;
    ++generation_;
  }

  static constexpr size_t kParts = kStoreParts;
  struct alignas(64) Part {
    std::shared_mutex lock;
    std::unordered_map<Key, Value, Hash> entries;
  };
  std::array<Part, kParts> parts_;
  std::atomic<size_t> cost_{0};
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace render
