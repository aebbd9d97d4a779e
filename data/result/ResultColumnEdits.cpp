// ResultColumn: the pieces that changed, inserted and deleted cells add
// beside the sealed blocks, which edits never rewrite, so that a column edits
// alike in memory and on file.
#include <algorithm>

#include "data/result/ResultColumn.h"

// Kinds and the integer range only widen: an overwritten or erased value still counts.
void ResultColumn::noteValue(const Value& value) {
    kindsSeen_ |= 1u << static_cast<unsigned>(value.kind);
    if (value.kind == ValueKind::Integer) {
        minInteger_ = std::min(minInteger_, value.integer);
        maxInteger_ = std::max(maxInteger_, value.integer);
    }
}

// firsts_ becomes the running sum of piece lengths, so lengths {5, 1, 3} give {0, 5, 6} and 9
// rows.
void ResultColumn::reindex() {
    // Empty pieces go; the rows that follow keep their order.
    std::erase_if(pieces_, [](const Piece& piece) { return piece.length == 0; });
    firsts_.clear();
    size_t row = 0;
    for (const Piece& piece : pieces_) {
        firsts_.push_back(row);
        row += piece.length;
    }
    editedRows_ = row;
    // A non-empty pieces_ keeps Size() on editedRows_ even with every row erased, and firsts_[0] =
    // 0 keeps the upper_bound lookups from stepping before the first piece.
    if (pieces_.empty()) pieces_.push_back({0, 0, true});  // still edited, now empty
    if (firsts_.empty()) firsts_.push_back(0);
}

void ResultColumn::splitAt(size_t row) {
    // The first edit turns the whole column as read into one piece of base rows.
    if (pieces_.empty()) {
        pieces_.push_back({0, baseRows_, false});
        reindex();
    }
    const size_t piece = static_cast<size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), row) -
                                             firsts_.begin()) -
                         1;
    const size_t offset = row - firsts_[piece];
    if (offset == 0) return;
    Piece& before = pieces_[piece];
    // A piece {start 0, length 10} split at offset 4 becomes {0, 4} and {4, 6}.
    const Piece after{before.start + offset, before.length - offset, before.edited};
    before.length = offset;
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(piece) + 1, after);
    reindex();
}

void ResultColumn::extendPieces() {
    // A row read after an edit follows the last row.
    const size_t row = baseRows_ - 1;
    Piece& last = pieces_.back();
    // A base piece ending just before the new row grows; the empty placeholder left by erasing
    // everything is reused; anything else gets a new piece at the column's end.
    if (!last.edited && last.start + last.length == row) {
        ++last.length;
    } else if (last.length == 0) {
        last = {row, 1, false};
    } else {
        firsts_.push_back(editedRows_);
        pieces_.push_back({row, 1, false});
    }
    ++editedRows_;
}

void ResultColumn::Set(size_t row, const Value& value) {
    noteValue(value);
    const Place place = locate(row);
    // An edited cell is overwritten in place; a base cell gets a one-row piece of its own pointing
    // at a new entry of edits_, its block untouched. The second split is skipped at the last row,
    // as splitAt needs a row below Size().
    if (place.edited) {
        edits_[place.index] = value;
        return;
    }
    splitAt(row);
    if (row + 1 < Size()) splitAt(row + 1);
    const size_t piece = static_cast<size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), row) -
                                             firsts_.begin()) -
                         1;
    pieces_[piece] = {edits_.size(), 1, true};
    edits_.push_back(value);
}

void ResultColumn::Insert(size_t row, const Value& value) {
    noteValue(value);
    if (pieces_.empty()) {
        pieces_.push_back({0, baseRows_, false});
        reindex();
    }
    // pieces_.size() stands for the end, so inserting at Size() appends; otherwise the new piece
    // goes before the one starting at `row`.
    size_t piece = pieces_.size();
    if (row < Size()) {
        splitAt(row);
        piece = static_cast<size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), row) -
                                    firsts_.begin()) -
                1;
    }
    pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(piece),
                   Piece{edits_.size(), 1, true});
    edits_.push_back(value);
    reindex();
}

void ResultColumn::Erase(size_t row) {
    splitAt(row);
    if (row + 1 < Size()) splitAt(row + 1);
    const size_t piece = static_cast<size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), row) -
                                             firsts_.begin()) -
                         1;
    // The isolated row's piece is emptied and reindex drops it; an erased edited value stays in
    // edits_.
    pieces_[piece].length = 0;
    reindex();
}
