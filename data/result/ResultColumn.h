// ResultColumn: the cells of one column of a client-side result, stored compactly.
//
// Cells are kept in blocks of kBlockRows. The block being filled holds its
// cells plainly (a kind byte and an 8-byte slot each, text in a byte run);
// a full block is sealed into the smallest form its values allow:
//   - integers as a line through the block plus a residue of 0, 1, 2, 4 or 8
//     bytes a cell, so that a rising key (an INTEGER PRIMARY KEY read in
//     order) costs no byte per cell at all, and one with gaps one or two;
//   - reals as their 8 bytes;
//   - text and blobs as their bytes, each after its length as a varint, with
//     one offset for every kSpanCells cells instead of one a cell;
//   - a block with NULLs among one other kind adds a bit a cell; only a block
//     of several kinds keeps a kind byte and a slot a cell.
// A column without NULLs pays nothing for them, and a NULL late in the
// column costs only its own block.
//
// A sealed block is a single piece of memory, so that the result can move it
// to its temporary file (Spilled) and read it back (Hold). Readers hold the
// rows they read first (ResultSet::Hold), so that no read of a cell does
// I/O; reading a cell of a block that is only on the file breaks that
// contract and ends the program with a message saying so, rather than show
// a wrong value.
//
// Edits (Set, Insert, Erase) leave the blocks as read: the edited cells live
// beside them, and a short list of pieces maps the column's rows onto
// blocks and edited cells. Edits are few, so the list stays short.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "data/provider/Value.h"
#include "data/result/PodBuffer.h"
#include "data/result/SpillFile.h"

class ResultColumn {
public:
    static constexpr size_t kBlockRows = 4096;
    static constexpr size_t kSpanCells = 64;

    ResultColumn() = default;
    ResultColumn(ResultColumn&&) noexcept;
    ResultColumn& operator=(ResultColumn&&) noexcept;
    ~ResultColumn();

    size_t Size() const noexcept { return pieces_.empty() ? baseRows_ : editedRows_; }

    // The appends are the inner loop of reading a result: kept inline.
    void AppendNull() {
        kindsSeen_ |= 1u << static_cast<unsigned>(ValueKind::Null);
        stage(ValueKind::Null, 0);
    }
    void AppendInteger(int64_t value) {
        kindsSeen_ |= 1u << static_cast<unsigned>(ValueKind::Integer);
        if (value < minInteger_) minInteger_ = value;
        if (value > maxInteger_) maxInteger_ = value;
        stage(ValueKind::Integer, static_cast<uint64_t>(value));
    }
    void AppendReal(double value) {
        kindsSeen_ |= 1u << static_cast<unsigned>(ValueKind::Real);
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        stage(ValueKind::Real, bits);
    }
    void AppendBytes(ValueKind kind, std::string_view bytes) {
        kindsSeen_ |= 1u << static_cast<unsigned>(kind);
        const uint64_t offset = stagedBytes_.size();
        // Length as a base-128 varint, then the bytes; one byte of length
        // for the usual short text.
        char prefix[10];
        size_t used = 0;
        uint64_t length = bytes.size();
        do {
            char byte = static_cast<char>(length & 0x7f);
            length >>= 7;
            if (length != 0) byte = static_cast<char>(byte | 0x80);
            prefix[used++] = byte;
        } while (length != 0);
        if (bytes.size() > longestStaged_) longestStaged_ = bytes.size();
        char* room = stagedBytes_.extend(used + bytes.size());
        for (size_t i = 0; i < used; ++i) room[i] = prefix[i];
        if (!bytes.empty()) std::memcpy(room + used, bytes.data(), bytes.size());
        stage(kind, offset);
    }
    void Append(const Value& value);
    // Appends the cells of `batch`, a column of the same result filled
    // apart (rows read ahead on another thread), and leaves it empty. Where
    // this column's last block is full and neither has edits or cells on
    // the file, the batch's sealed blocks move over as they are, and so does
    // its block being filled; otherwise its cells are appended one by one.
    void Adopt(ResultColumn&& batch);

    ValueKind KindAt(size_t row) const noexcept;
    int64_t IntegerAt(size_t row) const noexcept;
    double RealAt(size_t row) const noexcept;
    std::string_view BytesAt(size_t row) const noexcept;
    Value At(size_t row) const;

    void Set(size_t row, const Value& value);
    void Insert(size_t row, const Value& value);
    void Erase(size_t row);

    // Which kinds occur, as a bit per ValueKind, and the range of the integers.
    unsigned KindsSeen() const noexcept { return kindsSeen_; }
    int64_t MinInteger() const noexcept { return minInteger_; }
    int64_t MaxInteger() const noexcept { return maxInteger_; }
    // The most characters (UTF-8 code points) of a text cell as read; 0 for none.
    size_t MaxTextCharacters() const noexcept;

    // Gives back the spare room of the block being filled, and the spare
    // memory of blocks gone to the file.
    void Shrink();
    // Memory the column holds, and bytes of it on the temporary file.
    size_t MemoryBytes() const noexcept;
    uint64_t FileBytes() const noexcept { return fileBytes_; }

    // The sealed blocks not yet on the file, for the result to write many at
    // once: their bytes, and where they lie, in order. They stay in memory,
    // where they are, until Spilled().
    uint64_t UnspilledBytes() const noexcept { return unspilledBytes_; }
    void AddUnspilled(std::vector<SpillFile::Part>& parts) const;
    // Those blocks are on the file from offset `at` on, one after another:
    // no more of them stay in memory than the cache holds. Gives the offset
    // after the last.
    uint64_t Spilled(uint64_t at);
    // Makes the blocks of rows [first, first + count) resident, reading
    // them back from `file` as needed, and keeps them until the next call;
    // `also` names rows of another reader to keep as well.
    void Hold(size_t first, size_t count, size_t alsoFirst, size_t alsoCount, SpillFile* file);

    // Gives this column, empty and about to be filled apart (a batch read
    // ahead on another thread), memory that `from` no longer uses: room for
    // the block being filled, and that of up to `blocks` blocks gone to the
    // file. A result on file thus seals its blocks into memory already
    // touched, instead of having fresh pages faulted in and given back
    // again for every block; Adopt hands back what the batch left unused.
    void TakeSpareMemory(ResultColumn& from, size_t blocks);

private:
    // Spare block memory a column keeps at most.
    static constexpr size_t kSpareBlocks = 8;

    enum class Form : uint8_t { Null, Packed, Real, Bytes, Mixed };
    struct Block {
        std::unique_ptr<char[]> memory;  // the encoded cells; null while only on file
        uint64_t fileOffset = UINT64_MAX;
        uint32_t bytes = 0;
        uint32_t room = 0;  // of `memory`, at least `bytes`
        Form form = Form::Null;
        ValueKind kind = ValueKind::Null;
        uint8_t width = 0;   // bytes of residue a cell (Packed)
        bool nulls = false;  // a NULL bitmap leads the cells
        int64_t base = 0;    // Packed: cell i is base + step * i + residue
        int64_t step = 0;
    };
    // Where row `row` is: an edited cell or a cell of the blocks.
    struct Place {
        bool edited;
        size_t index;
    };
    struct Piece {
        size_t start;  // the first block row, or edited cell
        size_t length;
        bool edited;
    };

    void stage(ValueKind kind, uint64_t slot) {
        if (stagedCount_ == 0) startBlock();
        stagedKinds_[stagedCount_] = kind;
        stagedSlots_[stagedCount_] = slot;
        stagedMask_ |= 1u << static_cast<unsigned>(kind);
        ++stagedCount_;
        ++baseRows_;
        if (!pieces_.empty()) extendPieces();
        if (stagedCount_ == kBlockRows) [[unlikely]]
            seal();
    }
    void startBlock();
    void seal();
    void extendPieces();
    // Settles a block of integers' line and residue width; packs them.
    void planIntegers(Block& block) const;
    template <typename Residue>
    void packIntegers(const Block& block, char* room) const;
    void evictBeyond(size_t capacity);
    // Memory for a block of `bytes`: a spare one where one is large enough;
    // sets `room` to its size.
    std::unique_ptr<char[]> blockMemory(size_t bytes, uint32_t& room);
    // Takes over `other`'s spare block memory, as much as it keeps.
    void takeSparesOf(ResultColumn& other);
    bool held(size_t block) const noexcept;

    Place locate(size_t row) const noexcept;
    void splitAt(size_t row);  // a piece boundary at `row` (< Size())
    void reindex();

    // A cell read whose block is only on the file (see above).
    [[noreturn]] static void notHeld(size_t row);
    ValueKind baseKind(size_t row) const noexcept;
    uint64_t baseSlot(size_t row) const noexcept;  // integer or real bits
    std::string_view baseBytes(size_t row) const noexcept;
    void noteValue(const Value& value);

    // The block being filled: stagedCount_ cells after the sealed ones.
    PodBuffer<ValueKind> stagedKinds_;
    PodBuffer<uint64_t> stagedSlots_;  // integer, real bits, or offset in stagedBytes_
    PodBuffer<char> stagedBytes_;
    size_t stagedCount_ = 0;
    size_t longestStaged_ = 0;  // bytes of the longest staged text or blob
    unsigned stagedMask_ = 0;

    std::vector<Block> blocks_;  // sealed, each of kBlockRows cells
    size_t baseRows_ = 0;
    size_t memoryBytes_ = 0;  // of sealed blocks in memory
    uint64_t fileBytes_ = 0;
    size_t spilled_ = 0;           // blocks before this one are on file
    uint64_t unspilledBytes_ = 0;  // of the sealed blocks from spilled_ on
    std::vector<size_t> cache_;    // blocks on file and in memory, oldest first
    std::vector<size_t> holding_;  // blocks the last Hold asked for
    // Memory of blocks gone to the file, for blocks still to be sealed or
    // read back, and room for a block being filled (TakeSpareMemory).
    struct Spare {
        std::unique_ptr<char[]> memory;
        uint32_t room;
    };
    std::vector<Spare> spares_;
    size_t spareBytes_ = 0;
    bool recycles_ = false;  // given spares: new block memory has headroom
    PodBuffer<ValueKind> spareKinds_;
    PodBuffer<uint64_t> spareSlots_;
    PodBuffer<char> spareText_;
    size_t maxSealedCharacters_ = 0;  // of the sealed blocks' text

    std::vector<Piece> pieces_;   // empty while the column is as read
    std::vector<size_t> firsts_;  // the first row of each piece
    std::vector<Value> edits_;
    size_t editedRows_ = 0;

    unsigned kindsSeen_ = 0;
    int64_t minInteger_ = INT64_MAX;
    int64_t maxInteger_ = INT64_MIN;
};
