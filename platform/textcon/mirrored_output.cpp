/*
 * Passes each change to the real output, then to the copy, and offers the copy's cells only after
 * a change.
 */
#include "platform/textcon/mirrored_output.h"

#include <cstdint>
#include <cstring>

#include "platform/remote/hand_off.h"

namespace qm70::textcon {
namespace {

// The console writes in the PC's default colours: light grey on black.
constexpr std::uint8_t kPlainAttribute = 0x07;

} // namespace

void MirroredOutput::Clear() {
    output_->Clear();
    screen_.Clear();
    changed_ = true;
}

// Leaves changed_ alone: what HandOver offers is cells and attributes, without the cursor.
void MirroredOutput::MoveTo(int column, int row) {
    output_->MoveTo(column, row);
    screen_.MoveTo(column, row);
}

void MirroredOutput::Put(char c) {
    output_->Put(c);
    screen_.Put(c);
    changed_ = true;
}

void MirroredOutput::LineEnd() {
    output_->LineEnd();
    screen_.LineEnd();
    changed_ = true;
}

void MirroredOutput::HandOver() {
    if (!changed_) return;
    changed_ = false;
    static std::uint8_t attributes[kRows * kColumns];
    // Static storage starts as zeros, so the first call fills the array and later ones skip it.
    if (attributes[0] != kPlainAttribute)
        std::memset(attributes, kPlainAttribute, sizeof attributes);
    remote::OfferText(reinterpret_cast<const std::uint8_t*>(screen_.Cells()), attributes);
}

} // namespace qm70::textcon
