// Fuzz target of the GIF block walker: walks any bytes block by block, counts the frames
// and cuts every one out, and stops the run (abort) when something that must hold for any
// input does not. The sanitizers catch every read outside the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ui/gif_walker.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// Block by block: a block that is passed lies inside the data.
void CheckBlocks(const uint8_t* data, size_t size) {
    GifWalker walker(data, size);
    for (;;) {
        const size_t pos = walker.ReadPos();
        const size_t length = walker.BlockLength();
        if (length == 0) {
            Require(!walker.SkipBlock() && walker.ReadPos() == pos);
            return;
        }
        Require(pos < size && length <= size - pos);
        Require(walker.SkipBlock() && walker.ReadPos() == pos + length);
    }
}

// A frame cut out of the data is a GIF of one frame that cuts out the same again.
void CheckStandAlone(const GifFrameBytes& frame) {
    GifWalker walker(frame.bytes.data(), frame.bytes.size());
    Require(walker.CountFrames() == 1);
    GifFrameBytes again;
    Require(walker.ExtractFrame(&again));
    Require(again.bytes == frame.bytes && again.delay == frame.delay &&
            again.disposal == frame.disposal && again.left == frame.left &&
            again.width == frame.width && again.plainText == frame.plainText);
    Require(walker.BlockKind() == GifBlockKind::kTrailer);
}

void CheckFrames(const uint8_t* data, size_t size) {
    GifWalker walker(data, size);
    const int count = walker.CountFrames();
    Require(count >= 0 && count <= kGifMaxFrames);
    const size_t prefix = kGifHeaderSize + walker.GlobalTableSize();
    int extracted = 0;
    GifFrameBytes frame;
    for (;;) {
        const size_t before = walker.ReadPos();
        if (!walker.ExtractFrame(&frame)) break;
        ++extracted;
        const size_t after = walker.ReadPos();
        // Header, screen and global table of the data, then the frame's own bytes, which
        // end where the walk now stands, then the trailer.
        Require(after <= size && frame.bytes.size() > prefix + 1);
        Require(std::memcmp(frame.bytes.data(), data, prefix) == 0);
        Require(frame.bytes.back() == kGifTrailer);
        const size_t own = frame.bytes.size() - prefix - 1;
        Require(own <= after - before);
        Require(std::memcmp(frame.bytes.data() + prefix, data + after - own, own) == 0);
        Require(frame.disposal <= 7);
        Require(frame.left >= 0 && frame.left <= 0xFFFF && frame.width >= 0 &&
                frame.width <= 0xFFFF && frame.top >= 0 && frame.height >= 0);
        Require(!frame.plainText || (frame.width == 0 && frame.height == 0));
        CheckStandAlone(frame);
    }
    Require(extracted == count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GifWalker walker(data, size);
    uint8_t red = 0, green = 0, blue = 0;
    if (walker.BackgroundColour(&red, &green, &blue)) {
        // The entry lies inside the table and inside the data (the table itself may not).
        const size_t entry = kGifHeaderSize + size_t{walker.BackgroundIndex()} * 3;
        Require(entry + 3 <= kGifHeaderSize + walker.GlobalTableSize() && entry + 3 <= size);
        Require(red == data[entry] && green == data[entry + 1] && blue == data[entry + 2]);
    }
    (void)walker.IsGif();
    CheckBlocks(data, size);
    CheckFrames(data, size);
    return 0;
}
