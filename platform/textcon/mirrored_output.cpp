/*
 * Repeats each drawing call on the wrapped output, then on an in-memory screen whose cells feed
 * two paths. HandOver offers them to the remote side only after a change, while
 * SaveNumberedPicture renders them to a PNG on demand. Both pair the cells with one constant
 * attribute table.
 */
#include "platform/textcon/mirrored_output.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/picture/png_file.h"
#include "platform/remote/hand_off.h"

namespace qm70::textcon {
namespace {

// The console writes in the PC's default colours: light grey on black.
constexpr std::uint8_t kPlainAttribute = 0x07;

// Static storage starts as zeros, so the first byte tells whether the table is filled and the
// memset runs once.
const std::uint8_t* PlainAttributes() {
    static std::uint8_t attributes[kRows * kColumns];
    if (attributes[0] != kPlainAttribute) std::memset(attributes, kPlainAttribute, sizeof attributes);
    return attributes;
}

} // namespace

void MirroredOutput::Clear() {
    output_->Clear();
    screen_.Clear();
    changed_ = true;
}

// Moving the cursor alters no cell, so `changed_` stays as it is.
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

void MirroredOutput::ClearToLineEnd() {
    output_->ClearToLineEnd();
    screen_.ClearToLineEnd();
    changed_ = true;
}

void MirroredOutput::HandOver() {
    if (!changed_) return;
    changed_ = false;
    remote::OfferText(reinterpret_cast<const std::uint8_t*>(screen_.Cells()), PlainAttributes());
}

// Leaves `changed_` alone, so a pending HandOver still happens after a save.
std::string MirroredOutput::SaveNumberedPicture(const char* stem, std::string* error) const {
    // The picture the panels get of this screen, drawn now.
    auto shot = std::make_shared<remote::Snapshot>();
    shot->kind = remote::Snapshot::Kind::kText;
    const auto* cells = reinterpret_cast<const std::uint8_t*>(screen_.Cells());
    // 25 * 80 = 2000 cells, one attribute byte per character.
    const std::size_t count = std::size_t(kRows) * kColumns;
    shot->characters.assign(cells, cells + count);
    shot->attributes.assign(PlainAttributes(), PlainAttributes() + count);
    const std::shared_ptr<const remote::Picture> p = remote::PictureOf(shot);
    return picture::WriteNumberedPng(stem, p->View(), p->palette, error);
}

} // namespace qm70::textcon
