// IdSet: a set of id texts (action ids, dependency keys) in one flat open-addressing table, and
// IdHash, the hash it and other tables keyed by ids use.
#pragma once

#include <QString>
#include <QStringView>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

// A multiply-and-fold hash over the UTF-16 units, four at a time. Qt's own string hash is keyed
// SipHash, some 20 times slower for a short id (about 150 ns here), and the critical path hashes
// every id of a document on every recorded edit. Ids come from the user's own files, so hash
// flooding is not worth that price.
struct IdHash {
  size_t operator()(QStringView text) const noexcept {
    constexpr quint64 kMul = 0x9E3779B97F4A7C15ull;
    const char16_t* p = text.utf16();
    qsizetype n = text.size();
    quint64 h = static_cast<quint64>(n) * kMul;
    for (; n >= 4; n -= 4, p += 4) {
      quint64 block;
      std::memcpy(&block, p, sizeof block);
      h = (h ^ block) * kMul;
      h ^= h >> 32;
    }
    quint64 tail = 0;
    for (qsizetype i = 0; i < n; ++i) tail |= static_cast<quint64>(p[i]) << (16 * i);
    h = (h ^ tail) * kMul;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// Reads like a QSet<QString>. Linear probing in a power-of-two table at most half full, so that
// an insert is a hash, a probe or two and a reference-count increment, with no allocation per
// element. Each slot keeps the top half of its text's hash (in what would be padding), so that a
// probe reads another text only where the hashes agree. Copies share the table until one of them
// is changed, as Qt's containers do: a frame's painter keeps the chart's critical sets, tens of
// thousands of ids each, for the next frame to compare with.
class IdSet {
  struct Slot {
    QString text;
    quint32 tag = 0;
    bool used = false;
  };

 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = QString;
    using difference_type = std::ptrdiff_t;
    using pointer = const QString*;
    using reference = const QString&;

    const_iterator() = default;
    reference operator*() const { return slot_->text; }
    pointer operator->() const { return &slot_->text; }
    const_iterator& operator++() {
      ++slot_;
      skipEmpty();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& o) const { return slot_ == o.slot_; }

   private:
    friend class IdSet;
    const_iterator(const Slot* slot, const Slot* end) : slot_(slot), end_(end) { skipEmpty(); }
    void skipEmpty() {
      while (slot_ != end_ && !slot_->used) ++slot_;
    }
    const Slot* slot_ = nullptr;
    const Slot* end_ = nullptr;
  };

  IdSet() = default;
  IdSet(std::initializer_list<QString> ids) {
    reserve(static_cast<qsizetype>(ids.size()));
    for (const QString& id : ids) insert(id);
  }

  bool contains(QStringView id) const {
    const std::vector<Slot>& cells = table();
    return !cells.empty() && cells[probe(cells, id, IdHash()(id))].used;
  }
  void insert(const QString& id) { insertHashed(id, IdHash()(id)); }
  // The same, for a caller that has the id's hash already: `hash` is IdHash()(id).
  void insertHashed(const QString& id, size_t hash) {
    if (2 * (size_ + 1) > static_cast<qsizetype>(table().size())) rehash(2 * (size_ + 1));
    std::vector<Slot>& cells = own();
    Slot& s = cells[probe(cells, id, hash)];
    if (s.used) return;
    s.text = id;
    s.tag = tagOf(hash);
    s.used = true;
    ++size_;
  }
  // The same for many texts, each with its IdHash: they go in in the order of the slots they
  // hash to, not as given, so that a set of tens of thousands is filled front to back instead of
  // by a miss of the cache at every text.
  void insertAllHashed(std::vector<std::pair<QString, size_t>>&& items) {
    reserve(size_ + static_cast<qsizetype>(items.size()));
    if (items.empty()) return;
    std::vector<Slot>& cells = own();
    const size_t mask = cells.size() - 1;
    int shift = 0;  // the slots per bucket, as a power of two: at most 4,096 buckets
    while ((cells.size() >> shift) > 4096) ++shift;
    const size_t buckets = cells.size() >> shift;
    std::vector<qsizetype> first(buckets + 1, 0);
    for (const auto& item : items) ++first[((item.second & mask) >> shift) + 1];
    for (size_t b = 0; b < buckets; ++b) first[b + 1] += first[b];
    std::vector<qsizetype> order(items.size());
    for (qsizetype i = 0; i < static_cast<qsizetype>(items.size()); ++i) {
      order[first[(items[i].second & mask) >> shift]++] = i;
    }
    for (const qsizetype i : order) {
      auto& [text, hash] = items[i];
      Slot& s = cells[probe(cells, text, hash)];
      if (s.used) continue;
      s.text = std::move(text);
      s.tag = tagOf(hash);
      s.used = true;
      ++size_;
    }
  }
  // Room for n ids without growing.
  void reserve(qsizetype n) {
    if (2 * n > static_cast<qsizetype>(table().size())) rehash(2 * n);
  }
  qsizetype size() const { return size_; }
  bool isEmpty() const { return size_ == 0; }

  const_iterator begin() const {
    const std::vector<Slot>& cells = table();
    return const_iterator(cells.data(), cells.data() + cells.size());
  }
  const_iterator end() const {
    const std::vector<Slot>& cells = table();
    return const_iterator(cells.data() + cells.size(), cells.data() + cells.size());
  }

  bool operator==(const IdSet& o) const {
    if (size_ != o.size_) return false;
    if (table_ == o.table_) return true;
    for (const QString& id : *this) {
      if (!o.contains(id)) return false;
    }
    return true;
  }

 private:
  static quint32 tagOf(size_t hash) {
    return static_cast<quint32>(static_cast<quint64>(hash) >> 32);
  }
  // The slot of `cells` holding id, or the empty slot where it would go.
  static size_t probe(const std::vector<Slot>& cells, QStringView id, size_t hash) {
    const size_t mask = cells.size() - 1;
    const quint32 tag = tagOf(hash);
    size_t i = hash & mask;
    while (cells[i].used && (cells[i].tag != tag || cells[i].text != id)) i = (i + 1) & mask;
    return i;
  }
  // The first empty slot for a text known not to be there yet.
  static size_t probeFree(const std::vector<Slot>& cells, size_t hash) {
    const size_t mask = cells.size() - 1;
    size_t i = hash & mask;
    while (cells[i].used) i = (i + 1) & mask;
    return i;
  }
  void rehash(qsizetype atLeast) {
    size_t capacity = 16;
    while (capacity < static_cast<size_t>(atLeast)) capacity *= 2;
    auto grown = std::make_shared<std::vector<Slot>>(capacity);
    if (table_ != nullptr) {
      // The texts are moved out of a table of this set's own, copied out of one it shares.
      const bool mine = table_.use_count() == 1;
      for (Slot& s : *table_) {
        if (!s.used) continue;
        Slot& target = (*grown)[probeFree(*grown, IdHash()(s.text))];
        target.text = mine ? std::move(s.text) : s.text;
        target.tag = s.tag;
        target.used = true;
      }
    }
    table_ = std::move(grown);
  }

  const std::vector<Slot>& table() const {
    static const std::vector<Slot> kNone;
    return table_ != nullptr ? *table_ : kNone;
  }
  // The table to change: this set's own, copied from the one it shares first.
  std::vector<Slot>& own() {
    if (table_ == nullptr) {
      table_ = std::make_shared<std::vector<Slot>>();
    } else if (table_.use_count() > 1) {
      table_ = std::make_shared<std::vector<Slot>>(*table_);
    }
    return *table_;
  }

  std::shared_ptr<std::vector<Slot>> table_;  // none, or a power of two long
  qsizetype size_ = 0;
};

static_assert(std::forward_iterator<IdSet::const_iterator>);
