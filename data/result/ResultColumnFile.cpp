// ResultColumn: its memory, and the moves of sealed blocks to the result's
// temporary file and back through a small cache for the rows readers hold.
#include <algorithm>

#include "data/result/ResultColumn.h"
#include "data/result/SpillFile.h"

namespace {

// Blocks on file kept in memory besides those a reader holds.
constexpr size_t kCacheBlocks = 8;

}  // namespace

void ResultColumn::Shrink() {
    if (stagedCount_ == 0) {
        stagedKinds_ = {};
        stagedSlots_ = {};
        stagedBytes_ = {};
    }
    stagedBytes_.shrink_to_fit();
    blocks_.shrink_to_fit();
    spares_.clear();
    spares_.shrink_to_fit();
    spareBytes_ = 0;
    spareKinds_ = {};
    spareSlots_ = {};
    spareText_ = {};
}

size_t ResultColumn::MemoryBytes() const noexcept {
    size_t edited = edits_.size() * sizeof(Value);
    for (const Value& value : edits_) edited += value.bytes.capacity();
    return memoryBytes_ + spareBytes_ + stagedKinds_.allocatedBytes() +
           stagedSlots_.allocatedBytes() + stagedBytes_.allocatedBytes() +
           spareKinds_.allocatedBytes() + spareSlots_.allocatedBytes() +
           spareText_.allocatedBytes() + blocks_.capacity() * sizeof(Block) +
           (pieces_.capacity() + firsts_.capacity()) * sizeof(Piece) + edited;
}

bool ResultColumn::held(size_t block) const noexcept {
    return std::find(holding_.begin(), holding_.end(), block) != holding_.end();
}

void ResultColumn::evictBeyond(size_t capacity) {
    // The oldest blocks not held go first; the rest keep their order.
    size_t excess = cache_.size() > capacity ? cache_.size() - capacity : 0;
    if (excess == 0) return;
    size_t kept = 0;
    for (const size_t index : cache_) {
        if (excess > 0 && !held(index)) {
            Block& block = blocks_[index];
            memoryBytes_ -= block.room;
            if (spares_.size() < kSpareBlocks) {
                spareBytes_ += block.room;
                spares_.push_back({std::move(block.memory), block.room});
                recycles_ = true;
            }
            block.memory.reset();
            block.room = 0;
            --excess;
            continue;
        }
        cache_[kept++] = index;
    }
    cache_.resize(kept);
}

void ResultColumn::AddUnspilled(std::vector<SpillFile::Part>& parts) const {
    for (size_t index = spilled_; index < blocks_.size(); ++index)
        parts.push_back({blocks_[index].memory.get(), blocks_[index].bytes});
}

uint64_t ResultColumn::Spilled(uint64_t at) {
    for (; spilled_ < blocks_.size(); ++spilled_) {
        Block& block = blocks_[spilled_];
        block.fileOffset = at;
        at += block.bytes;
        fileBytes_ += block.bytes;
        // Just written, it stays at hand as the newest block of the cache:
        // the rows read last are those a reader looks at next.
        cache_.push_back(spilled_);
    }
    unspilledBytes_ = 0;
    evictBeyond(kCacheBlocks);
    return at;
}

void ResultColumn::Hold(size_t first, size_t count, size_t alsoFirst, size_t alsoCount,
                        SpillFile* file) {
    holding_.clear();
    auto note = [&](size_t from, size_t rows) {
        for (size_t row = from; row < std::min(from + rows, Size()); ++row) {
            const Place place = locate(row);
            if (place.edited) continue;
            const size_t index = place.index / kBlockRows;
            // The block being filled counts too: once sealed and spilled
            // it stays in memory while held.
            if (!held(index)) holding_.push_back(index);
        }
    };
    note(first, count);
    note(alsoFirst, alsoCount);
    for (size_t index : holding_) {
        if (index >= blocks_.size()) continue;
        Block& block = blocks_[index];
        auto cached = std::find(cache_.begin(), cache_.end(), index);
        if (block.memory != nullptr) {
            // Used again: it becomes the newest.
            if (cached != cache_.end()) {
                cache_.erase(cached);
                cache_.push_back(index);
            }
            continue;
        }
        if (file == nullptr) continue;
        uint32_t room = 0;
        auto memory = blockMemory(block.bytes, room);
        file->Read(block.fileOffset, memory.get(), block.bytes);
        memoryBytes_ += room;
        block.memory = std::move(memory);
        block.room = room;
        cache_.push_back(index);
    }
    evictBeyond(std::max(kCacheBlocks, holding_.size()));
}
