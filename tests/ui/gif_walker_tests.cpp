// The GIF block walker on small GIFs put together block by block below. The image data is
// filler: the walker must never look inside it, so it need not decode. Every walk runs on
// a buffer of exactly the data's size, so that AddressSanitizer catches a read past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ui/gif_walker.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes* to, const Bytes& from) {
    to->insert(to->end(), from.begin(), from.end());
}
void AppendWord(Bytes* to, unsigned value) {
    to->push_back(static_cast<uint8_t>(value & 0xFF));
    to->push_back(static_cast<uint8_t>(value >> 8));
}

// A sub-block chain carrying `size` filler bytes, in sub-blocks of at most 255.
Bytes Chain(size_t size) {
    Bytes chain;
    while (size > 0) {
        const size_t part = size < 255 ? size : 255;
        chain.push_back(static_cast<uint8_t>(part));
        chain.insert(chain.end(), part, 0x55);
        size -= part;
    }
    chain.push_back(0);
    return chain;
}

Bytes GraphicControl(unsigned delay, unsigned disposal) {
    Bytes block = {0x21, 0xF9, 0x04, static_cast<uint8_t>(disposal << 2 | 0x01)};
    AppendWord(&block, delay);
    block.push_back(0);  // transparent colour index
    block.push_back(0);
    return block;
}

struct ImageBlock {
    unsigned left = 0;
    unsigned top = 0;
    unsigned width = 4;
    unsigned height = 4;
    int localTableBits = -1;  // none
    uint8_t minCodeSize = 2;
    size_t dataSize = 6;
};

Bytes Image(const ImageBlock& image) {
    Bytes block = {0x2C};
    AppendWord(&block, image.left);
    AppendWord(&block, image.top);
    AppendWord(&block, image.width);
    AppendWord(&block, image.height);
    const bool local = image.localTableBits >= 0;
    block.push_back(static_cast<uint8_t>(local ? 0x80 | image.localTableBits : 0));
    if (local) block.insert(block.end(), size_t{3} << (image.localTableBits + 1), 0x11);
    block.push_back(image.minCodeSize);
    Append(&block, Chain(image.dataSize));
    return block;
}
Bytes Image() {
    return Image(ImageBlock{});
}

Bytes Comment(size_t size) {
    Bytes block = {0x21, 0xFE};
    Append(&block, Chain(size));
    return block;
}

// NETSCAPE2.0 with its loop sub-block: loop count 0, for ever.
Bytes Looping() {
    return {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
            'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
}

// Text grid at 1,2 of 10 x 8 pixels, cells of 8 x 8, colours 1 on 0, then the text.
Bytes PlainText(size_t textSize) {
    Bytes block = {0x21, 0x01, 0x0C, 1, 0, 2, 0, 10, 0, 8, 0, 8, 8, 1, 0};
    Append(&block, Chain(textSize));
    return block;
}

// Header and logical screen descriptor, with a global table of 3 x 2^(bits+1) bytes
// unless bits is negative.
Bytes Header(unsigned width = 16, unsigned height = 16, int tableBits = 1, uint8_t background = 0,
             const char* version = "89a") {
    Bytes head = {'G', 'I', 'F'};
    head.insert(head.end(), version, version + 3);
    AppendWord(&head, width);
    AppendWord(&head, height);
    head.push_back(static_cast<uint8_t>(tableBits >= 0 ? 0x80 | 0x10 | tableBits : 0));
    head.push_back(background);
    head.push_back(0);  // pixel aspect ratio
    if (tableBits >= 0) {
        const size_t entries = size_t{2} << tableBits;
        for (size_t i = 0; i < entries; ++i) {
            const auto level = static_cast<uint8_t>(i * 16);
            Append(&head,
                   {level, static_cast<uint8_t>(level + 1), static_cast<uint8_t>(level + 2)});
        }
    }
    return head;
}

Bytes Gif(std::initializer_list<Bytes> blocks) {
    Bytes gif;
    for (const Bytes& block : blocks) Append(&gif, block);
    return gif;
}

const Bytes kTrailer = {0x3B};

Bytes Prefix(const Bytes& bytes, size_t size) {
    return Bytes(bytes.data(), bytes.data() + size);
}

// The data in a heap block of exactly its size, for the sanitizer to guard.
struct ExactBuffer {
    explicit ExactBuffer(const Bytes& bytes)
        : size(bytes.size()), data(new uint8_t[bytes.empty() ? 1 : bytes.size()]) {
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    size_t size;
    std::unique_ptr<uint8_t[]> data;
};

int CountFrames(const Bytes& gif) {
    ExactBuffer buffer(gif);
    return GifWalker(buffer.data.get(), buffer.size).CountFrames();
}

std::vector<GifFrameBytes> ExtractAll(const Bytes& gif) {
    ExactBuffer buffer(gif);
    GifWalker walker(buffer.data.get(), buffer.size);
    std::vector<GifFrameBytes> frames;
    GifFrameBytes frame;
    while (walker.ExtractFrame(&frame)) frames.push_back(frame);
    return frames;
}

TEST(GifWalkerTest, SignatureAndVersion) {
    struct Row {
        const char* name;
        Bytes data;
        bool gif;
    } rows[] = {
        {"89a", Header(16, 16, 1, 0, "89a"), true},
        {"87a", Header(16, 16, 1, 0, "87a"), true},
        // A version that was never published: no GIF of ours, though it starts with GIF.
        {"88a", Header(16, 16, 1, 0, "88a"), false},
        {"lower case signature", Bytes{'g', 'i', 'f', '8', '9', 'a'}, false},
        {"header cut short", Bytes{'G', 'I', 'F', '8', '9'}, false},
        {"empty", Bytes{}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExactBuffer buffer(row.data);
        EXPECT_EQ(GifWalker(buffer.data.get(), buffer.size).IsGif(), row.gif);
    }
    EXPECT_FALSE(GifWalker(nullptr, 100).IsGif());
    EXPECT_EQ(GifWalker(nullptr, 100).CountFrames(), 0);
}

TEST(GifWalkerTest, LogicalScreenAndGlobalTable) {
    const Bytes gif = Gif({Header(300, 0x1234, 2, 5), Image(), kTrailer});
    ExactBuffer buffer(gif);
    GifWalker walker(buffer.data.get(), buffer.size);
    EXPECT_EQ(walker.ScreenWidth(), 300);
    EXPECT_EQ(walker.ScreenHeight(), 0x1234);
    EXPECT_TRUE(walker.HasGlobalTable());
    EXPECT_EQ(walker.GlobalTableSize(), 24u);
    EXPECT_EQ(walker.BackgroundIndex(), 5);
    EXPECT_EQ(walker.ReadPos(), 13u + 24u);
    uint8_t red = 0, green = 0, blue = 0;
    ASSERT_TRUE(walker.BackgroundColour(&red, &green, &blue));
    EXPECT_EQ(red, 80);
    EXPECT_EQ(green, 81);
    EXPECT_EQ(blue, 82);
    EXPECT_EQ(walker.BlockKind(), GifBlockKind::kImage);

    // Entry 8 lies past a table of 8 entries; no table at all starts the blocks at 13.
    const Bytes outside = Gif({Header(16, 16, 2, 8), Image(), kTrailer});
    ExactBuffer outsideBuffer(outside);
    EXPECT_FALSE(GifWalker(outsideBuffer.data.get(), outsideBuffer.size)
                     .BackgroundColour(&red, &green, &blue));
    const Bytes bare = Gif({Header(16, 16, -1), Image(), kTrailer});
    ExactBuffer bareBuffer(bare);
    GifWalker bareWalker(bareBuffer.data.get(), bareBuffer.size);
    EXPECT_FALSE(bareWalker.HasGlobalTable());
    EXPECT_EQ(bareWalker.ReadPos(), 13u);
    EXPECT_FALSE(bareWalker.BackgroundColour(&red, &green, &blue));
    EXPECT_EQ(bareWalker.CountFrames(), 1);
}

TEST(GifWalkerTest, GlobalTableSizesFollowTheSizeBits) {
    for (int bits = 0; bits < 8; ++bits) {
        SCOPED_TRACE(bits);
        const Bytes gif = Gif({Header(16, 16, bits), Image(), Image(), kTrailer});
        ExactBuffer buffer(gif);
        GifWalker walker(buffer.data.get(), buffer.size);
        EXPECT_EQ(walker.GlobalTableSize(), size_t{3} << (bits + 1));
        EXPECT_EQ(walker.CountFrames(), 2);
    }
}

TEST(GifWalkerTest, BlockKindsAndLengths) {
    struct Row {
        const char* name;
        Bytes block;
        GifBlockKind kind;
    } rows[] = {
        {"application", Looping(), GifBlockKind::kApplication},
        {"comment", Comment(300), GifBlockKind::kComment},
        {"graphic control", GraphicControl(10, 1), GifBlockKind::kGraphicControl},
        {"plain text", PlainText(20), GifBlockKind::kPlainText},
        {"image", Image(), GifBlockKind::kImage},
        {"image with local table", Image({0, 0, 4, 4, 7, 8, 600}), GifBlockKind::kImage},
        {"trailer", kTrailer, GifBlockKind::kTrailer},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Something after the block shows that the length stops where the block does.
        const Bytes gif = Gif({Header(), row.block, Comment(3)});
        ExactBuffer buffer(gif);
        GifWalker walker(buffer.data.get(), buffer.size);
        EXPECT_EQ(walker.BlockKind(), row.kind);
        EXPECT_EQ(walker.BlockLength(), row.block.size());
        ASSERT_TRUE(walker.SkipBlock());
        EXPECT_EQ(walker.BlockKind(), GifBlockKind::kComment);

        // One byte short, the same block lies partly outside the data: it has no length
        // and the walk does not move.
        const Bytes cut =
            Prefix(Gif({Header(), row.block}), Header().size() + row.block.size() - 1);
        ExactBuffer cutBuffer(cut);
        GifWalker cutWalker(cutBuffer.data.get(), cutBuffer.size);
        const size_t start = cutWalker.ReadPos();
        EXPECT_EQ(cutWalker.BlockLength(), 0u);
        EXPECT_FALSE(cutWalker.SkipBlock());
        EXPECT_EQ(cutWalker.ReadPos(), start);
    }
}

// The three-frame animation in the form the player meets: looping extension, a comment,
// frames with and without graphic control extensions, extensions between a frame's control
// and its image.
TEST(GifWalkerTest, FramesAreCutOutWithTheirTimingAndPlace) {
    const Bytes head = Header(16, 16, 1);
    const Bytes frame1 = Gif({GraphicControl(0, 2), Image({0, 0, 16, 16})});
    const Bytes frame2 = Gif({GraphicControl(65535, 3), Comment(2), Image({3, 4, 5, 6, 0})});
    const Bytes frame3 = Image({1, 2, 7, 8});
    const Bytes gif =
        Gif({head, Looping(), Comment(10), frame1, Comment(1), frame2, frame3, kTrailer});
    ASSERT_EQ(CountFrames(gif), 3);
    const std::vector<GifFrameBytes> frames = ExtractAll(gif);
    ASSERT_EQ(frames.size(), 3u);

    struct Expected {
        Bytes blocks;
        int left, top, width, height;
        uint32_t delay, disposal;
    } expected[] = {
        {frame1, 0, 0, 16, 16, 0, 2},
        {frame2, 3, 4, 5, 6, 65535, 3},
        {frame3, 1, 2, 7, 8, kGifNoDelay, 0},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Header, screen and global table of the whole picture, the frame's own blocks
        // (the extensions before its control left behind) and a trailer.
        EXPECT_EQ(frames[i].bytes, Gif({head, expected[i].blocks, kTrailer}));
        EXPECT_EQ(frames[i].left, expected[i].left);
        EXPECT_EQ(frames[i].top, expected[i].top);
        EXPECT_EQ(frames[i].width, expected[i].width);
        EXPECT_EQ(frames[i].height, expected[i].height);
        EXPECT_EQ(frames[i].delay, expected[i].delay);
        EXPECT_EQ(frames[i].disposal, expected[i].disposal);
        EXPECT_FALSE(frames[i].plainText);
    }
}

TEST(GifWalkerTest, DelaysAndDisposalsAreReportedAsStored) {
    // Short delays are the player's to stretch: the walker reports 0 to 5 as they are.
    const unsigned delays[] = {0, 1, 4, 5, 10, 0xFFFF};
    for (unsigned delay : delays) {
        for (unsigned disposal = 0; disposal < 8; ++disposal) {
            SCOPED_TRACE(testing::Message() << "delay " << delay << " disposal " << disposal);
            const Bytes gif = Gif({Header(), GraphicControl(delay, disposal), Image(), kTrailer});
            const std::vector<GifFrameBytes> frames = ExtractAll(gif);
            ASSERT_EQ(frames.size(), 1u);
            EXPECT_EQ(frames[0].delay, delay);
            EXPECT_EQ(frames[0].disposal, disposal);
        }
    }
}

TEST(GifWalkerTest, ExtractedFrameIsAGifOfOneFrame) {
    const Bytes gif = Gif({Header(20, 10, 3), Looping(), GraphicControl(7, 1), Comment(4),
                           Image({2, 2, 3, 3, 1}), GraphicControl(8, 2), Image(), kTrailer});
    for (const GifFrameBytes& frame : ExtractAll(gif)) {
        ExactBuffer buffer(frame.bytes);
        GifWalker walker(buffer.data.get(), buffer.size);
        EXPECT_TRUE(walker.IsGif());
        EXPECT_EQ(walker.ScreenWidth(), 20);
        ASSERT_EQ(walker.CountFrames(), 1);
        GifFrameBytes again;
        ASSERT_TRUE(walker.ExtractFrame(&again));
        EXPECT_EQ(again.bytes, frame.bytes);
        EXPECT_EQ(again.delay, frame.delay);
        EXPECT_EQ(walker.BlockKind(), GifBlockKind::kTrailer);
    }
}

// Whatever breaks the block structure ends the walk there; the frames before it stay.
TEST(GifWalkerTest, BrokenStructureEndsTheWalk) {
    const Bytes two =
        Gif({Header(), GraphicControl(10, 1), Image(), GraphicControl(10, 1), Image()});
    Bytes imageData = Image();
    imageData[imageData.size() - 8] = 200;  // the data's one sub-block claims 200 bytes
    struct Row {
        const char* name;
        Bytes gif;
        int frames;
    } rows[] = {
        {"missing trailer", two, 2},
        {"data ends on a block kind byte", Gif({two, {0x2C}}), 2},
        {"data ends on an extension introducer", Gif({two, {0x21}}), 2},
        {"data ends on a graphic control's introducer", Gif({two, {0x21, 0xF9}}), 2},
        {"graphic control cut short", Gif({two, {0x21, 0xF9, 0x04, 0x05, 0x0A}}), 2},
        {"image descriptor cut short", Gif({two, {0x2C, 0, 0, 0, 0, 4, 0}}), 2},
        {"image without its code size byte", Gif({two, {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0}}), 2},
        {"local table running past the end",
         Gif({two, {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0x87, 1, 2, 3}}), 2},
        {"chain running past the end", Gif({two, imageData}), 2},
        {"data ends on a chain's size byte", Gif({two, {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, 3}}),
         2},
        {"data ends after a sub-block",
         Gif({two, {0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0, 2, 3, 1, 2, 3}}), 2},
        {"chain without its terminator", Gif({two, {0x21, 0xFE, 0x02, 'h', 'i'}}), 2},
        {"chain of an extension before the first frame", Gif({Header(), {0x21, 0xFF, 0x0B}}), 0},
        {"unknown extension label", Gif({two, {0x21, 0x02, 0x00}, Image(), kTrailer}), 2},
        {"unknown block byte", Gif({two, {0x00}, Image(), kTrailer}), 2},
        {"graphic control without an image", Gif({two, GraphicControl(10, 1), kTrailer}), 2},
        {"graphic control at the end", Gif({two, GraphicControl(10, 1)}), 2},
        {"global table longer than the data", Prefix(Header(16, 16, 7), 100), 0},
        {"header alone", Prefix(Header(16, 16, -1), 13), 0},
        {"screen descriptor cut short", Prefix(Header(), 9), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CountFrames(row.gif), row.frames);
        EXPECT_EQ(ExtractAll(row.gif).size(), static_cast<size_t>(row.frames));
    }
}

TEST(GifWalkerTest, ZeroLengthBlocksArePassed) {
    // Empty chains (the terminator alone), an image of no pixels and no data, an empty
    // plain text: each is a whole block.
    const Bytes emptyApplication = {0x21, 0xFF, 0x0B, 'X', 'X', 'X', 'X', 'X',
                                    'X',  'X',  'X',  '1', '.', '0', 0x00};
    const Bytes gif =
        Gif({Header(), emptyApplication, Comment(0), GraphicControl(3, 1), Comment(0),
             Image({0, 0, 0, 0, -1, 2, 0}), PlainText(0), Image({0, 0, 1, 1, -1, 2, 0}), kTrailer});
    ExactBuffer buffer(gif);
    GifWalker walker(buffer.data.get(), buffer.size);
    EXPECT_EQ(walker.BlockLength(), emptyApplication.size());
    EXPECT_EQ(walker.CountFrames(), 3);
    const std::vector<GifFrameBytes> frames = ExtractAll(gif);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].width, 0);
    EXPECT_EQ(frames[0].delay, 3u);
    EXPECT_TRUE(frames[1].plainText);
    EXPECT_EQ(frames[2].width, 1);
}

TEST(GifWalkerTest, FramesOutsideTheScreenAreReportedAsStored) {
    // Clipping is the canvas's business; the walker keeps the rectangle as it is.
    const Bytes gif = Gif({Header(16, 16), GraphicControl(10, 2), Image({65535, 60000, 40, 3}),
                           Image({10, 10, 65535, 65535}), kTrailer});
    const std::vector<GifFrameBytes> frames = ExtractAll(gif);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].left, 65535);
    EXPECT_EQ(frames[0].top, 60000);
    EXPECT_EQ(frames[0].width, 40);
    EXPECT_EQ(frames[1].width, 65535);
    EXPECT_EQ(frames[1].height, 65535);
}

TEST(GifWalkerTest, LzwCodeSizeIsNotLookedAt) {
    // 0 and 1 are below what the format allows, 9 and 13 above it; the walk is the same.
    const uint8_t sizes[] = {0, 1, 9, 13};
    for (uint8_t size : sizes) {
        SCOPED_TRACE(static_cast<int>(size));
        const Bytes frame = Gif({GraphicControl(10, 1), Image({0, 0, 4, 4, -1, size, 9})});
        const Bytes gif = Gif({Header(), frame, frame, kTrailer});
        const std::vector<GifFrameBytes> frames = ExtractAll(gif);
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[1].bytes, Gif({Header(), frame, kTrailer}));
    }
}

TEST(GifWalkerTest, PlainTextCountsAsAFrameWithoutARectangle) {
    const Bytes text = Gif({GraphicControl(25, 2), PlainText(11)});
    const Bytes gif = Gif({Header(), GraphicControl(10, 1), Image({1, 1, 2, 2}), text, PlainText(3),
                           Image({5, 5, 2, 2}), kTrailer});
    EXPECT_EQ(CountFrames(gif), 4);
    const std::vector<GifFrameBytes> frames = ExtractAll(gif);
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_FALSE(frames[0].plainText);
    EXPECT_TRUE(frames[1].plainText);
    EXPECT_EQ(frames[1].bytes, Gif({Header(), text, kTrailer}));
    EXPECT_EQ(frames[1].delay, 25u);
    EXPECT_EQ(frames[1].disposal, 2u);
    EXPECT_EQ(frames[1].width, 0);
    EXPECT_EQ(frames[1].height, 0);
    EXPECT_TRUE(frames[2].plainText);
    EXPECT_EQ(frames[2].delay, kGifNoDelay);
    EXPECT_EQ(frames[3].left, 5);
}

TEST(GifWalkerTest, WalkStopsAtTheFrameBound) {
    const Bytes frame = Gif({GraphicControl(1, 1), Image({0, 0, 1, 1, -1, 2, 1})});
    for (int count : {kGifMaxFrames - 1, kGifMaxFrames, kGifMaxFrames + 1, 3 * kGifMaxFrames}) {
        SCOPED_TRACE(count);
        Bytes gif = Header();
        for (int i = 0; i < count; ++i) Append(&gif, frame);
        Append(&gif, kTrailer);
        const int bounded = count < kGifMaxFrames ? count : kGifMaxFrames;
        ExactBuffer buffer(gif);
        GifWalker walker(buffer.data.get(), buffer.size);
        EXPECT_EQ(walker.CountFrames(), bounded);
        int extracted = 0;
        GifFrameBytes out;
        while (walker.ExtractFrame(&out)) ++extracted;
        EXPECT_EQ(extracted, bounded);
        // The bound holds per walk: a rewound walk finds the frames again.
        walker.Rewind();
        EXPECT_TRUE(walker.SkipFrame());
    }
}

Bytes ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The progress dialog's spinner as it goes into the resources.
TEST(GifWalkerTest, SpinnerResourceIsEightFramesOfATenthOfASecond) {
    const Bytes gif = ReadFile(TAVIN_SPINNER_GIF);
    ASSERT_FALSE(gif.empty()) << TAVIN_SPINNER_GIF;
    ExactBuffer buffer(gif);
    GifWalker walker(buffer.data.get(), buffer.size);
    ASSERT_TRUE(walker.IsGif());
    EXPECT_EQ(std::string(gif.begin() + 3, gif.begin() + 6), "89a");
    EXPECT_EQ(walker.ScreenWidth(), 16);
    EXPECT_EQ(walker.ScreenHeight(), 16);
    EXPECT_EQ(walker.GlobalTableSize(), 24u);  // eight colours
    // Looping for ever: NETSCAPE2.0 with a loop count of 0.
    ASSERT_EQ(walker.BlockKind(), GifBlockKind::kApplication);
    const Bytes looping = Looping();
    EXPECT_TRUE(std::equal(looping.begin(), looping.end(), gif.begin() + 13 + 24));
    EXPECT_EQ(walker.CountFrames(), 8);

    const std::vector<GifFrameBytes> frames = ExtractAll(gif);
    ASSERT_EQ(frames.size(), 8u);
    const size_t control = 13 + 24;  // the frame's graphic control extension
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const GifFrameBytes& frame = frames[i];
        EXPECT_EQ(frame.delay, 10u);
        EXPECT_EQ(frame.disposal, 1u);
        ASSERT_GT(frame.bytes.size(), control + 8);
        EXPECT_EQ(frame.bytes[control + 3] & 0x01, 1) << "transparent colour flag";
        EXPECT_LT(frame.bytes[control + 6], 8) << "transparent index inside the table";
        EXPECT_FALSE(frame.plainText);
        if (i == 0) {
            EXPECT_EQ(frame.left, 0);
            EXPECT_EQ(frame.top, 0);
            EXPECT_EQ(frame.width, 16);
            EXPECT_EQ(frame.height, 16);
        } else {
            // A small patch inside the picture.
            EXPECT_LE(frame.width * frame.height, 64);
            EXPECT_LE(frame.left + frame.width, 16);
            EXPECT_LE(frame.top + frame.height, 16);
        }
    }
}

}  // namespace
