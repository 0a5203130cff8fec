// Walks the blocks of a GIF held in memory and cuts its frames out as stand-alone
// single-frame GIFs, for a picture decoder that only ever shows a GIF's first frame.
//
// The walker only reads the bytes it is given and never past their end, whatever they
// hold: every block must lie wholly inside the data before it is passed, and a block that
// does not (or that it does not know) ends the walk. It does not decode the image data,
// so the LZW code size and the colour tables' contents are never looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// More frames than any picture of ours has; a walk stops there so that hostile data cannot
// make a player decode without end.
constexpr int kGifMaxFrames = 1000;

// The delay of a frame without a graphic control extension: wait (nearly) for ever.
constexpr uint32_t kGifNoDelay = 0xFFFFFFFFu;

// The header, logical screen descriptor and trailer as laid down by the format.
constexpr size_t kGifHeaderSize = 13;
constexpr uint8_t kGifTrailer = 0x3B;

enum class GifBlockKind {
    kUnrecognised,    // also any position at or past the end of the data
    kApplication,     // 0x21 0xFF
    kComment,         // 0x21 0xFE
    kGraphicControl,  // 0x21 0xF9
    kPlainText,       // 0x21 0x01
    kImage,           // 0x2C
    kTrailer,         // 0x3B
};

// One frame cut out of the data: a GIF of its own holding the header, the logical screen
// descriptor and the global colour table of the whole picture, the frame's blocks (from
// its graphic control extension, if any, to the end of its image) and the trailer.
struct GifFrameBytes {
    std::vector<uint8_t> bytes;
    // From the image descriptor; all 0 for a plain text frame, which has no image.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // Hundredths of a second, as stored; kGifNoDelay without a graphic control extension.
    // What a player makes of very short delays is its own business.
    uint32_t delay = kGifNoDelay;
    // 0 to 7 from the graphic control extension; 0 without one.
    uint32_t disposal = 0;
    // The frame ends in a plain text extension instead of an image.
    bool plainText = false;
};

// A plain text extension counts as a frame, the same as an image: the format makes it a
// graphic rendering block that a graphic control extension may govern, so skipping it would
// give its governing extension to the next image. It has no image of its own, so the frame
// carries no rectangle and is flagged; the player leaves such frames out.
class GifWalker {
public:
    // The data must stay alive and unchanged while the walker is used.
    GifWalker(const uint8_t* data, size_t size);

    // Signature "GIF" and version "87a" or "89a"; other data is no GIF of ours.
    bool IsGif() const;

    // Logical screen descriptor; 0 for bytes the data does not hold.
    int ScreenWidth() const;
    int ScreenHeight() const;
    bool HasGlobalTable() const;
    // The global colour table's size in bytes (3 x 2^(n+1)), 0 without one.
    size_t GlobalTableSize() const { return m_globalTableSize; }
    uint8_t BackgroundIndex() const;
    // The background colour as red, green, blue from the global colour table; false without
    // a table or when the index lies outside it or outside the data.
    bool BackgroundColour(uint8_t* red, uint8_t* green, uint8_t* blue) const;

    // The walk: a parse position that starts at the first block after the global table.
    size_t ReadPos() const { return m_readPos; }
    void Rewind();
    GifBlockKind BlockKind() const;
    // The length of the block at the parse position, 0 when it is unrecognised, runs past
    // the end of the data, or its sub-block chain does not end inside the data.
    size_t BlockLength() const;
    // Advances past the block at the parse position; false (not moving) when it has no
    // positive length.
    bool SkipBlock();

    // Advances past the next frame: a graphic control extension with the blocks up to and
    // including the image or plain text block after it, or such a block alone. False at the
    // trailer, at an unknown or broken block, and once kGifMaxFrames frames have been
    // passed since the last Rewind.
    bool SkipFrame();
    // The same walk, cutting the frame out into *frame. On false *frame is untouched.
    bool ExtractFrame(GifFrameBytes* frame);

    // Frames from the first block on (at most kGifMaxFrames); leaves the walk rewound.
    int CountFrames();

private:
    uint8_t Byte(size_t pos) const { return pos < m_dataSize ? m_data[pos] : 0; }
    unsigned Word(size_t pos) const { return Byte(pos) | (Byte(pos + 1) << 8); }
    // Length of the sub-block chain starting at pos, 0 when it does not end in the data.
    size_t ChainLength(size_t pos) const;
    // Skips blocks to the next frame's first block; false at the trailer or a bad block.
    bool SkipToFrameStart();
    // Skips a graphic control extension's following blocks up to its image or plain text.
    bool SkipToRenderingBlock();

    const uint8_t* m_data;
    size_t m_dataSize;
    size_t m_readPos = 0;
    size_t m_globalTableSize = 0;
    int m_framesPassed = 0;
};
