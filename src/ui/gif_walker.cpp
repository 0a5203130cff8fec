#include "ui/gif_walker.h"

#include <cstring>
#include <utility>

namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kApplicationLabel = 0xFF;
constexpr uint8_t kCommentLabel = 0xFE;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kPlainTextLabel = 0x01;

// Fixed parts in front of each block's sub-block chain, introducer and label included:
// the application extension has its block of 11 bytes (identifier and authentication
// code) after its size byte, the plain text extension its text grid of 12.
constexpr size_t kApplicationHead = 14;
constexpr size_t kCommentHead = 2;
constexpr size_t kPlainTextHead = 15;
// Introducer, label, size byte 4, the 4 bytes and the terminator: no chain of its own.
constexpr size_t kGraphicControlLength = 8;
// Separator, left, top, width, height and the packed field; the LZW code size follows the
// local colour table.
constexpr size_t kImageDescriptorSize = 10;

// 3 x 2^(n+1) bytes for the size bits n of a packed field whose bit 7 says a table follows.
size_t ColourTableSize(uint8_t packed) {
    if ((packed & 0x80) == 0) return 0;
    return size_t{3} << ((packed & 0x07) + 1);
}

}  // namespace

GifWalker::GifWalker(const uint8_t* data, size_t size)
    : m_data(data), m_dataSize(data == nullptr ? 0 : size) {
    m_globalTableSize = ColourTableSize(Byte(10));
    Rewind();
}

bool GifWalker::IsGif() const {
    if (m_dataSize < 6 || std::memcmp(m_data, "GIF", 3) != 0) return false;
    return std::memcmp(m_data + 3, "87a", 3) == 0 || std::memcmp(m_data + 3, "89a", 3) == 0;
}

int GifWalker::ScreenWidth() const {
    return static_cast<int>(Word(6));
}
int GifWalker::ScreenHeight() const {
    return static_cast<int>(Word(8));
}
bool GifWalker::HasGlobalTable() const {
    return m_globalTableSize != 0;
}
uint8_t GifWalker::BackgroundIndex() const {
    return Byte(11);
}

bool GifWalker::BackgroundColour(uint8_t* red, uint8_t* green, uint8_t* blue) const {
    const size_t entry = kGifHeaderSize + size_t{BackgroundIndex()} * 3;
    if (entry + 3 > kGifHeaderSize + m_globalTableSize || entry + 3 > m_dataSize) return false;
    *red = m_data[entry];
    *green = m_data[entry + 1];
    *blue = m_data[entry + 2];
    return true;
}

void GifWalker::Rewind() {
    m_readPos = kGifHeaderSize + m_globalTableSize;
    m_framesPassed = 0;
}

GifBlockKind GifWalker::BlockKind() const {
    if (m_readPos >= m_dataSize) return GifBlockKind::kUnrecognised;
    switch (m_data[m_readPos]) {
        case kImageSeparator: return GifBlockKind::kImage;
        case kGifTrailer: return GifBlockKind::kTrailer;
        case kExtensionIntroducer: break;
        default: return GifBlockKind::kUnrecognised;
    }
    // An introducer as the data's last byte has no label: nothing we know.
    if (m_readPos + 1 >= m_dataSize) return GifBlockKind::kUnrecognised;
    switch (m_data[m_readPos + 1]) {
        case kApplicationLabel: return GifBlockKind::kApplication;
        case kCommentLabel: return GifBlockKind::kComment;
        case kGraphicControlLabel: return GifBlockKind::kGraphicControl;
        case kPlainTextLabel: return GifBlockKind::kPlainText;
        default: return GifBlockKind::kUnrecognised;
    }
}

size_t GifWalker::ChainLength(size_t pos) const {
    size_t length = 0;
    // Every pass reads one size byte inside the data and moves on by at least one byte,
    // so the loop ends within the data's size.
    while (pos + length < m_dataSize) {
        const size_t subBlock = size_t{m_data[pos + length]} + 1;
        length += subBlock;
        if (subBlock == 1) return length;
    }
    return 0;
}

size_t GifWalker::BlockLength() const {
    size_t head = 0;
    switch (BlockKind()) {
        case GifBlockKind::kUnrecognised: return 0;
        case GifBlockKind::kTrailer: head = 1; break;
        case GifBlockKind::kGraphicControl: head = kGraphicControlLength; break;
        case GifBlockKind::kApplication: head = kApplicationHead; break;
        case GifBlockKind::kComment: head = kCommentHead; break;
        case GifBlockKind::kPlainText: head = kPlainTextHead; break;
        case GifBlockKind::kImage:
            // The packed field must be there before the local table's size can be known.
            if (m_readPos + kImageDescriptorSize > m_dataSize) return 0;
            head = kImageDescriptorSize + ColourTableSize(m_data[m_readPos + 9]) + 1;
            break;
    }
    // m_readPos < m_dataSize here and head is small, so neither sum can wrap.
    if (head > m_dataSize - m_readPos) return 0;
    const GifBlockKind kind = BlockKind();
    if (kind == GifBlockKind::kTrailer || kind == GifBlockKind::kGraphicControl) return head;
    const size_t chain = ChainLength(m_readPos + head);
    return chain == 0 ? 0 : head + chain;
}

bool GifWalker::SkipBlock() {
    const size_t length = BlockLength();
    if (length == 0) return false;
    m_readPos += length;
    return true;
}

bool GifWalker::SkipToFrameStart() {
    for (;;) {
        switch (BlockKind()) {
            case GifBlockKind::kGraphicControl:
            case GifBlockKind::kImage:
            case GifBlockKind::kPlainText: return BlockLength() != 0;
            case GifBlockKind::kUnrecognised:
            case GifBlockKind::kTrailer: return false;
            case GifBlockKind::kApplication:
            case GifBlockKind::kComment:
                if (!SkipBlock()) return false;
                break;
        }
    }
}

bool GifWalker::SkipToRenderingBlock() {
    for (;;) {
        switch (BlockKind()) {
            case GifBlockKind::kImage:
            case GifBlockKind::kPlainText: return true;
            case GifBlockKind::kUnrecognised:
            case GifBlockKind::kTrailer: return false;
            // A second graphic control extension before the image is passed like any
            // other extension: the first one governs the frame.
            case GifBlockKind::kGraphicControl:
            case GifBlockKind::kApplication:
            case GifBlockKind::kComment:
                if (!SkipBlock()) return false;
                break;
        }
    }
}

bool GifWalker::SkipFrame() {
    if (m_framesPassed >= kGifMaxFrames || !SkipToFrameStart()) return false;
    if (BlockKind() == GifBlockKind::kGraphicControl) {
        if (!SkipBlock() || !SkipToRenderingBlock()) return false;
    }
    if (!SkipBlock()) return false;
    ++m_framesPassed;
    return true;
}

bool GifWalker::ExtractFrame(GifFrameBytes* frame) {
    if (m_framesPassed >= kGifMaxFrames || !SkipToFrameStart()) return false;
    const size_t start = m_readPos;
    GifFrameBytes found;
    if (BlockKind() == GifBlockKind::kGraphicControl) {
        found.disposal = (Byte(m_readPos + 3) >> 2) & 0x07;
        found.delay = Word(m_readPos + 4);
        if (!SkipBlock() || !SkipToRenderingBlock()) return false;
    }
    if (BlockKind() == GifBlockKind::kImage) {
        found.left = static_cast<int>(Word(m_readPos + 1));
        found.top = static_cast<int>(Word(m_readPos + 3));
        found.width = static_cast<int>(Word(m_readPos + 5));
        found.height = static_cast<int>(Word(m_readPos + 7));
    } else {
        found.plainText = true;
    }
    if (!SkipBlock()) return false;
    // A block was found after the global table, so the data holds the whole prefix.
    const size_t prefix = kGifHeaderSize + m_globalTableSize;
    found.bytes.reserve(prefix + (m_readPos - start) + 1);
    found.bytes.assign(m_data, m_data + prefix);
    found.bytes.insert(found.bytes.end(), m_data + start, m_data + m_readPos);
    found.bytes.push_back(kGifTrailer);
    ++m_framesPassed;
    *frame = std::move(found);
    return true;
}

int GifWalker::CountFrames() {
    Rewind();
    int count = 0;
    while (SkipFrame()) ++count;
    Rewind();
    return count;
}
