// ChunkedList: a list value made of implicitly shared chunks, so that a copy with one element
// replaced, added or removed copies only the chunk it touched and the small chunk index.
#pragma once

#include <QList>
#include <algorithm>
#include <initializer_list>
#include <iterator>

// The undo history keeps 200 document values; with a plain QList every edit of one action of a
// 5,000-action document would copy all 5,000. Here a copy shares every chunk, and a change detaches
// the chunk index (one small record per chunk) and the one chunk it writes to.
//
// Reading mirrors QList (size, at, operator[], first, last, iteration). There is deliberately no
// writable element access, so that reading never detaches anything: write with replace.
template <typename T>
class ChunkedList {
  struct Chunk {
    qsizetype start = 0;  // index of the chunk's first element in the whole list
    QList<T> items;       // never empty
  };

 public:
  // Chunks are built this full; inserts in the middle let one grow to twice this before it splits.
  static constexpr qsizetype kChunkSize = 32;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = qsizetype;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    reference operator*() const { return *item_; }
    pointer operator->() const { return item_; }
    const_iterator& operator++() {
      if (++item_ == chunkEnd_) enter(chunk_ + 1);
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& o) const { return item_ == o.item_; }

   private:
    friend class ChunkedList;
    const_iterator(const Chunk* chunk, const Chunk* chunksEnd) : chunksEnd_(chunksEnd) {
      enter(chunk);
    }
    void enter(const Chunk* chunk) {
      chunk_ = chunk;
      if (chunk_ == chunksEnd_) {
        item_ = chunkEnd_ = nullptr;
      } else {
        item_ = chunk_->items.constData();
        chunkEnd_ = item_ + chunk_->items.size();
      }
    }

    const Chunk* chunk_ = nullptr;
    const Chunk* chunksEnd_ = nullptr;
    const T* item_ = nullptr;  // null at the end
    const T* chunkEnd_ = nullptr;
  };
  using iterator = const_iterator;
  using value_type = T;
  using size_type = qsizetype;

  ChunkedList() = default;
  ChunkedList(std::initializer_list<T> items) : ChunkedList(QList<T>(items)) {}
  // Implicit, so that a list built in one go (a reader, a test) can be handed over as it is.
  ChunkedList(const QList<T>& items) {  // NOLINT(google-explicit-constructor)
    chunks_.reserve((items.size() + kChunkSize - 1) / kChunkSize);
    for (qsizetype i = 0; i < items.size(); i += kChunkSize) {
      chunks_.append(Chunk{i, items.mid(i, kChunkSize)});
    }
    size_ = items.size();
  }
  // The lists given, one after the other, each kept as a chunk of its own (a reader that builds
  // its chunks apart hands them over without copying): each should hold kChunkSize, the last
  // one up to that; empty ones are left out.
  static ChunkedList fromChunks(QList<QList<T>> lists) {
    ChunkedList list;
    list.chunks_.reserve(lists.size());
    for (QList<T>& items : lists) {
      if (items.isEmpty()) continue;
      const qsizetype n = items.size();
      list.chunks_.append(Chunk{list.size_, std::move(items)});
      list.size_ += n;
    }
    return list;
  }

  qsizetype size() const { return size_; }
  qsizetype count() const { return size_; }
  bool isEmpty() const { return size_ == 0; }
  // 0 <= i < size, as for QList.
  const T& at(qsizetype i) const {
    const Chunk& c = chunks_.at(chunkOf(i));
    return c.items.at(i - c.start);
  }
  const T& operator[](qsizetype i) const { return at(i); }
  const T& first() const { return chunks_.first().items.first(); }
  const T& last() const { return chunks_.last().items.last(); }

  const_iterator begin() const {
    const Chunk* data = chunks_.constData();
    return const_iterator(data, data + chunks_.size());
  }
  const_iterator end() const { return {}; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  void append(const T& value) { insert(size_, value); }

  // 0 <= i <= size.
  void insert(qsizetype i, const T& value) {
    Q_ASSERT(i >= 0 && i <= size_);
    if (chunks_.isEmpty() || (i == size_ && chunks_.constLast().items.size() >= kChunkSize)) {
      // Appending to a full last chunk starts a new one, so a list built by appends stays in
      // full chunks.
      chunks_.append(Chunk{size_, QList<T>{value}});
      ++size_;
      return;
    }
    const qsizetype k = i == size_ ? chunks_.size() - 1 : chunkOf(i);
    Chunk& c = chunks_[k];
    c.items.insert(i - c.start, value);
    ++size_;
    shiftStarts(k + 1, 1);
    if (c.items.size() >= 2 * kChunkSize) {
      const qsizetype half = c.items.size() / 2;
      Chunk tail{c.start + half, c.items.mid(half)};
      c.items.resize(half);
      chunks_.insert(k + 1, std::move(tail));
    }
  }

  void replace(qsizetype i, const T& value) {
    Chunk& c = chunks_[chunkOf(i)];
    c.items.replace(i - c.start, value);
  }

  void removeAt(qsizetype i) {
    const qsizetype k = chunkOf(i);
    Chunk& c = chunks_[k];
    c.items.removeAt(i - c.start);
    --size_;
    if (c.items.isEmpty()) {
      chunks_.removeAt(k);
      shiftStarts(k, -1);
    } else {
      shiftStarts(k + 1, -1);
    }
  }

  QList<T> toList() const {
    QList<T> all;
    all.reserve(size_);
    for (const Chunk& c : chunks_) all.append(c.items);
    return all;
  }

  // Whether same(x, y) holds for the elements at each index, asked only of the chunks that the two
  // lists do not share: a list and the copy one edit made of it differ in a chunk or two. False,
  // without asking, when their sizes or chunks differ in layout (an element was inserted or
  // removed) or more than `limit` chunks are not shared; a caller takes false as "may differ".
  template <typename Same>
  bool sameInUnsharedChunks(const ChunkedList& o, Same&& same, qsizetype limit) const {
    if (size_ != o.size_ || chunks_.size() != o.chunks_.size()) return false;
    if (chunks_.constData() == o.chunks_.constData()) return true;
    qsizetype unshared = 0;
    for (qsizetype k = 0; k < chunks_.size(); ++k) {
      const Chunk& a = chunks_.at(k);
      const Chunk& b = o.chunks_.at(k);
      if (a.start != b.start || a.items.size() != b.items.size()) return false;
      if (a.items.constData() != b.items.constData()) ++unshared;
    }
    if (unshared > limit) return false;
    for (qsizetype k = 0; k < chunks_.size(); ++k) {
      const QList<T>& a = chunks_.at(k).items;
      const QList<T>& b = o.chunks_.at(k).items;
      if (a.constData() == b.constData()) continue;
      for (qsizetype i = 0; i < a.size(); ++i) {
        if (!same(a.at(i), b.at(i))) return false;
      }
    }
    return true;
  }
  qsizetype chunkCount() const { return chunks_.size(); }

  bool operator==(const ChunkedList& o) const {
    if (size_ != o.size_) return false;
    if (chunks_.constData() == o.chunks_.constData()) return true;
    // A list and the copy an edit made of it, chunked alike: only the chunks they do not share
    // are compared.
    bool alike = chunks_.size() == o.chunks_.size();
    for (qsizetype k = 0; alike && k < chunks_.size(); ++k) {
      alike = chunks_.at(k).start == o.chunks_.at(k).start &&
              chunks_.at(k).items.size() == o.chunks_.at(k).items.size();
    }
    if (!alike) return std::equal(begin(), end(), o.begin());
    for (qsizetype k = 0; k < chunks_.size(); ++k) {
      const QList<T>& a = chunks_.at(k).items;
      const QList<T>& b = o.chunks_.at(k).items;
      if (a.constData() != b.constData() && !std::equal(a.begin(), a.end(), b.begin())) {
        return false;
      }
    }
    return true;
  }

 private:
  // The chunk holding index i: straight from i / kChunkSize while the chunks are full (the usual
  // case), else by binary search on the start indices.
  qsizetype chunkOf(qsizetype i) const {
    Q_ASSERT(i >= 0 && i < size_);
    const qsizetype guess = i / kChunkSize;
    if (guess < chunks_.size()) {
      const Chunk& c = chunks_.at(guess);
      if (c.start <= i && i < c.start + c.items.size()) return guess;
    }
    const auto it = std::upper_bound(chunks_.cbegin(), chunks_.cend(), i,
                                     [](qsizetype v, const Chunk& c) { return v < c.start; });
    return (it - chunks_.cbegin()) - 1;
  }

  void shiftStarts(qsizetype fromChunk, qsizetype delta) {
    for (qsizetype k = fromChunk; k < chunks_.size(); ++k) chunks_[k].start += delta;
  }

  QList<Chunk> chunks_;
  qsizetype size_ = 0;
};
