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
    sealing_ = {};
    if (stagedCount_ == 0) {
        stagedKinds_ = {};
        stagedSlots_ = {};
        stagedBytes_ = {};
    }
    stagedBytes_.shrink_to_fit();
    blocks_.shrink_to_fit();
}

size_t ResultColumn::MemoryBytes() const noexcept {
    size_t edited = edits_.size() * sizeof(Value);
    for (const Value& value : edits_) edited += value.bytes.capacity();
    return memoryBytes_ + stagedKinds_.allocatedBytes() + stagedSlots_.allocatedBytes() +
           stagedBytes_.allocatedBytes() + sealing_.allocatedBytes() +
           blocks_.capacity() * sizeof(Block) +
           (pieces_.capacity() + firsts_.capacity()) * sizeof(Piece) + edited;
}

bool ResultColumn::held(size_t block) const noexcept {
    return std::find(holding_.begin(), holding_.end(), block) != holding_.end();
}

void ResultColumn::evictBeyond(size_t capacity) {
    // The oldest blocks not held go first.
    for (size_t i = 0; i < cache_.size() && cache_.size() > capacity;) {
        Block& block = blocks_[cache_[i]];
        if (held(cache_[i])) {
            ++i;
            continue;
        }
        memoryBytes_ -= block.bytes;
        block.memory.reset();
        cache_.erase(cache_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

std::optional<SpillFile::Failure> ResultColumn::Spill(SpillFile& file) {
    while (spilled_ < blocks_.size()) {
        Block& block = blocks_[spilled_];
        auto written = file.Write(block.memory.get(), block.bytes);
        if (auto* failure = std::get_if<SpillFile::Failure>(&written)) return std::move(*failure);
        block.fileOffset = std::get<uint64_t>(written);
        fileBytes_ += block.bytes;
        // Just written, it stays at hand as the newest block of the cache:
        // the rows read last are those a reader looks at next.
        cache_.push_back(spilled_);
        ++spilled_;
        evictBeyond(kCacheBlocks);
    }
    return std::nullopt;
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
        auto memory = std::make_unique_for_overwrite<char[]>(std::max<uint32_t>(block.bytes, 1));
        file->Read(block.fileOffset, memory.get(), block.bytes);
        memoryBytes_ += block.bytes;
        block.memory = std::move(memory);
        cache_.push_back(index);
    }
    evictBeyond(std::max(kCacheBlocks, holding_.size()));
}
