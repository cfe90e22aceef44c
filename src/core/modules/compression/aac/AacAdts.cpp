/*
 * Checks the bit-level syntax of an ADTS AAC stream without decoding audio. ParseAdtsStream walks
 * frames back to back by the lengths in their headers. ParseAdtsFrame reads the 7-byte header,
 * then each raw data block through FrameParser, which reads every element and decodes Huffman
 * codewords through CodeTree only to learn their lengths. The parser records window sequences and
 * counts noise bands, intensity bands and pairs without a common window. Bits and every structural
 * check throw ParseError, which the frame function turns into false with the text. A frame is
 * accepted only when parsing ends exactly at its last bit.
 */
#include "core/modules/compression/aac/AacAdts.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "core/modules/compression/aac/AacTables.h"

using namespace aac_tables;

namespace {

// Syntax element ids of a raw data block.
enum ElementId { IdSce = 0, IdCpe = 1, IdCce = 2, IdLfe = 3, IdDse = 4, IdPce = 5, IdFil = 6, IdEnd = 7 };
// Section codebooks that carry no spectral data.
constexpr int kZeroBook = 0, kNoiseBook = 13, kIntensityBook2 = 14, kIntensityBook = 15;

// Rates by sampling-frequency index 0..12.
constexpr int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
// The highest band with a predictor (Main profile), by sampling-frequency index.
constexpr int kPredictorBands[12] = {33, 33, 38, 40, 40, 40, 41, 41, 37, 37, 37, 34};

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// MSB-first bit reader over [begin, end); reading past the end throws.
class Bits {
public:
    // The reader counts in bits, so its end is bytes * 8.
    Bits(const uint8_t* data, size_t bytes) : m_data(data), m_bits(bytes * 8) {}
    uint32_t Read(int n) {
        if (n == 0) return 0;
        // The check comes before any bit is taken, so a failed read leaves the position unchanged.
        if (m_pos + static_cast<size_t>(n) > m_bits) throw ParseError("the frame ends inside an element");
        uint32_t v = 0;
        // Bit position pos is bit 7 - (pos & 7) of byte pos >> 3, e.g. pos 10 is bit 5 of byte 1.
        for (int i = 0; i < n; ++i, ++m_pos) v = (v << 1) | ((m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1u);
        return v;
    }
    bool Bit() { return Read(1) != 0; }
    void Skip(size_t n) {
        if (m_pos + n > m_bits) throw ParseError("the frame ends inside an element");
        m_pos += n;
    }
    // Skips 0..7 bits to the next byte boundary, e.g. from bit 13 it skips 3.
    void ByteAlign() { Skip((8 - (m_pos & 7)) & 7); }
    size_t Position() const { return m_pos; }

private:
    const uint8_t* m_data;
    size_t m_bits;
    size_t m_pos = 0;
};

// A codebook as a binary tree: node n has children child[n][0/1]; a value
// below 0 is the leaf of codeword -(value + 1), 0 is a missing branch (the
// root is never a child).
struct CodeTree {
    std::vector<std::array<int, 2>> child;
    const AacCodebookData* book = nullptr;
    std::string fault;  // empty for a valid prefix code

    // Inserts each codeword MSB first and stops at the first fault. Inner nodes are created on
    // demand and leaves are stored as negative values.
    explicit CodeTree(const AacCodebookData& data) : book(&data) {
        child.push_back({0, 0});
        for (int w = 0; w < data.count && fault.empty(); ++w) {
            const AacCodeword& cw = data.words[w];
            int node = 0;
            for (int b = cw.bits - 1; b >= 0; --b) {
                const int bit = (cw.code >> b) & 1;
                int& next = child[static_cast<size_t>(node)][static_cast<size_t>(bit)];
                // Reaching a leaf before the last bit means an earlier codeword is a prefix of
                // this one.
                if (next < 0) {
                    fault = "codeword " + std::to_string(w) + " extends another codeword";
                    break;
                }
                if (b == 0) {
                    // The last bit lands on an existing leaf or inner node, so this codeword
                    // collides with or prefixes another.
                    if (next != 0) fault = "codeword " + std::to_string(w) + " is a prefix of another";
                    else next = -(w + 1);
                    break;
                }
                if (next == 0) {
                    const int fresh = static_cast<int>(child.size());
                    next = fresh;
                    child.push_back({0, 0});  // may move the nodes: `next` is not used after this
                    node = fresh;
                } else {
                    node = next;
                }
            }
        }
        // A complete code has both children at every inner node; otherwise some bit strings would
        // decode to nothing.
        if (fault.empty())
            for (size_t n = 0; n < child.size(); ++n)
                if (child[n][0] == 0 || child[n][1] == 0) fault = "the code is not complete";
    }

    // Walks from the root one bit at a time until it reaches a leaf. A missing branch, possible
    // only for an incomplete code, throws.
    const AacCodeword& Decode(Bits& bits) const {
        int node = 0;
        for (;;) {
            const int next = child[static_cast<size_t>(node)][bits.Read(1)];
            if (next < 0) return book->words[-next - 1];
            if (next == 0) throw ParseError("an invalid Huffman codeword");
            node = next;
        }
    }
};

// The trees are built once, on first use, and shared by every later call.
const CodeTree& Tree(int book) {  // 0: scale factors, 1..11: spectral books
    static const std::vector<CodeTree> trees = [] {
        std::vector<CodeTree> t;
        t.emplace_back(kScalefactorBook);
        for (const AacCodebookData& b : kSpectralBooks) t.emplace_back(b);
        return t;
    }();
    return trees[static_cast<size_t>(book)];
}

// The defaults describe one group of one window, as for a long block.
struct IcsInfo {
    int windowSequence = 0;
    int maxSfb = 0;
    int windowGroups = 1;
    int groupLength[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    bool Short() const { return windowSequence == AacEightShort; }
};

// Reads the elements of one frame with a shared bit reader. m_books and m_lastInfo carry the last
// channel stream's sections to a coupling element's gain lists.
class FrameParser {
public:
    FrameParser(Bits& bits, AdtsFrame& frame)
        : m_bits(bits), m_frame(frame), m_sf(frame.samplingIndex), m_profile(frame.profile) {}

    // One raw data block up to and including ID_END, then the byte alignment.
    void RawDataBlock(std::vector<int>& windows) {
        // A block of more than 65 elements is refused.
        for (int elements = 0;; ++elements) {
            if (elements > 64) throw ParseError("too many elements in one block");
            const int id = static_cast<int>(m_bits.Read(3));
            switch (id) {
                case IdSce:
                case IdLfe: {
                    // Element instance tag.
                    m_bits.Read(4);
                    IcsInfo info;
                    ChannelStream(info, false, false);
                    // Each channel contributes one window sequence, in stream order.
                    windows.push_back(info.windowSequence);
                    break;
                }
                case IdCpe: ChannelPair(windows); break;
                case IdCce: CouplingChannel(); break;
                case IdDse: DataStream(); break;
                case IdPce: ProgramConfig(); break;
                case IdFil: Fill(); break;
                case IdEnd: m_bits.ByteAlign(); return;
            }
        }
    }

private:
    const AacSwbTable& Swb(const IcsInfo& info) const { return info.Short() ? kSwbShort[m_sf] : kSwbLong[m_sf]; }

    void ReadIcsInfo(IcsInfo& info) {
        if (m_bits.Bit()) throw ParseError("ics_reserved_bit is set");
        info.windowSequence = static_cast<int>(m_bits.Read(2));
        m_bits.Read(1);  // window shape
        if (info.Short()) {
            info.maxSfb = static_cast<int>(m_bits.Read(4));
            // Seven bits for windows 1..7, MSB first; a 1 adds the window to the current group.
            // For example, 1111000 gives 4 groups of lengths 5, 1, 1, 1.
            const uint32_t grouping = m_bits.Read(7);
            info.windowGroups = 1;
            info.groupLength[0] = 1;
            for (int w = 1; w < 8; ++w) {
                if ((grouping >> (7 - w)) & 1) {
                    ++info.groupLength[info.windowGroups - 1];
                } else {
                    info.groupLength[info.windowGroups] = 1;
                    ++info.windowGroups;
                }
            }
        } else {
            info.maxSfb = static_cast<int>(m_bits.Read(6));
            info.windowGroups = 1;
            info.groupLength[0] = 1;
            if (m_bits.Bit()) {  // predictor data
                // ADTS profile 0 is the Main object type, the only one with prediction.
                if (m_profile != 0) throw ParseError("predictor data outside the Main profile");
                if (m_bits.Bit()) m_bits.Read(5);  // reset group
                // One prediction_used bit per band, up to the rate's last predictor band.
                const int bands = std::min(info.maxSfb, kPredictorBands[m_sf]);
                m_bits.Skip(static_cast<size_t>(bands));
            }
        }
        // Later band lookups read offsets[sfb + 1], so max_sfb must stay within the rate's table.
        if (info.maxSfb > Swb(info).count) throw ParseError("max_sfb exceeds the bands of the rate");
    }

    // section_data: the codebook of each band of each group.
    void Sections(const IcsInfo& info, int (&books)[8][64]) {
        // The length field has 3 bits for short blocks and 5 for long; an all-ones value adds
        // itself and reads again. For example, 31 then 4 gives 35.
        const int lenBits = info.Short() ? 3 : 5;
        const uint32_t escape = (1u << lenBits) - 1;
        for (int g = 0; g < info.windowGroups; ++g) {
            int k = 0;
            while (k < info.maxSfb) {
                const int book = static_cast<int>(m_bits.Read(4));
                if (book == 12) throw ParseError("reserved section codebook 12");
                int length = 0;
                uint32_t incr;
                while ((incr = m_bits.Read(lenBits)) == escape) {
                    length += static_cast<int>(escape);
                    // Bounds the escape loop so that a run of all-ones values cannot go on
                    // unchecked.
                    if (length > 64) throw ParseError("section longer than the bands");
                }
                length += static_cast<int>(incr);
                // A zero-length section or one passing max_sfb is refused.
                if (length == 0 || k + length > info.maxSfb) throw ParseError("section beyond max_sfb");
                for (int i = 0; i < length; ++i) books[g][k + i] = book;
                k += length;
            }
        }
    }

    // Decodes only to advance the reader: one codeword per band with a nonzero book, except the
    // first noise band, which is 9-bit PCM. Noise and intensity band counts accumulate over the
    // whole frame.
    void ScaleFactors(const IcsInfo& info, const int (&books)[8][64]) {
        bool firstNoise = true;
        for (int g = 0; g < info.windowGroups; ++g)
            for (int sfb = 0; sfb < info.maxSfb; ++sfb) {
                const int book = books[g][sfb];
                if (book == kZeroBook) continue;
                if (book == kNoiseBook) ++m_frame.noiseBands;
                if (book == kIntensityBook || book == kIntensityBook2) ++m_frame.intensityBands;
                if (book == kNoiseBook && firstNoise) {
                    firstNoise = false;
                    m_bits.Read(9);  // the first noise energy, as PCM
                    continue;
                }
                Tree(0).Decode(m_bits);
            }
    }

    void Pulses() {
        const int pulses = static_cast<int>(m_bits.Read(2)) + 1;
        m_bits.Read(6);  // start band
        m_bits.Skip(static_cast<size_t>(pulses) * 9);  // offset 5 + amplitude 4 each
    }

    // Each coefficient takes 3 + coef_res - compress bits, e.g. order 12 with coef_res 1 and
    // compress 0 skips 48 bits.
    void Tns(const IcsInfo& info) {
        const int windows = info.Short() ? 8 : 1;
        for (int w = 0; w < windows; ++w) {
            const int filters = static_cast<int>(m_bits.Read(info.Short() ? 1 : 2));
            if (filters == 0) continue;
            const int coefRes = static_cast<int>(m_bits.Read(1));
            for (int f = 0; f < filters; ++f) {
                m_bits.Read(info.Short() ? 4 : 6);  // length
                const int order = static_cast<int>(m_bits.Read(info.Short() ? 3 : 5));
                if (order == 0) continue;
                m_bits.Read(1);  // direction
                const int compress = static_cast<int>(m_bits.Read(1));
                m_bits.Skip(static_cast<size_t>(order) * static_cast<size_t>(3 + coefRes - compress));
            }
        }
    }

    // A band covers its width times the windows in its group. One codeword covers dim lines, e.g.
    // width 4 over 3 windows with dim 4 takes 3 codewords.
    void SpectralData(const IcsInfo& info, const int (&books)[8][64]) {
        const AacSwbTable& swb = Swb(info);
        for (int g = 0; g < info.windowGroups; ++g)
            for (int sfb = 0; sfb < info.maxSfb; ++sfb) {
                const int book = books[g][sfb];
                // Books 13..15 carry no spectral data; book 12 was refused in Sections.
                if (book == kZeroBook || book >= kNoiseBook) continue;
                const CodeTree& tree = Tree(book);
                const int dim = tree.book->dimension;
                const int lines = (swb.offsets[sfb + 1] - swb.offsets[sfb]) * info.groupLength[g];
                for (int k = 0; k < lines; k += dim) {
                    const AacCodeword& cw = tree.Decode(m_bits);
                    // Signed books hold their signs in the codeword; unsigned books follow with
                    // one sign bit per nonzero value.
                    if (!tree.book->isUnsigned) continue;
                    for (int i = 0; i < dim; ++i)
                        if (cw.values[i] != 0) m_bits.Read(1);  // sign
                    // In book 11 the value 16 means an escape follows.
                    if (book == 11)
                        for (int i = 0; i < dim; ++i)
                            if (cw.values[i] == 16) Escape();
                }
            }
    }

    // N one-bits, a zero, then N + 4 bits, e.g. 110 then 6 bits. N is capped at 8, so the value
    // field is at most 12 bits.
    void Escape() {
        int prefix = 0;
        while (m_bits.Bit())
            if (++prefix > 8) throw ParseError("escape sequence too long");
        m_bits.Read(prefix + 4);
    }

    // individual_channel_stream; `info` holds the common ics_info when there is one.
    void ChannelStream(IcsInfo& info, bool commonWindow, bool scaleFlag) {
        m_bits.Read(8);  // global gain
        if (!commonWindow && !scaleFlag) ReadIcsInfo(info);
        // Zeroed so that bands past max_sfb read as the zero book.
        int books[8][64] = {};
        Sections(info, books);
        ScaleFactors(info, books);
        if (!scaleFlag) {
            if (m_bits.Bit()) {
                if (info.Short()) throw ParseError("pulse data in a short block");
                Pulses();
            }
            if (m_bits.Bit()) Tns(info);
            // Gain control data is refused rather than skipped.
            if (m_bits.Bit()) throw ParseError("gain control data (SSR) is not read");
        }
        SpectralData(info, books);
        // Kept for a coupling element that follows.
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 64; ++b) m_books[g][b] = books[g][b];
        m_lastInfo = info;
    }

    // With a common window one ics_info serves both channels, and ms_mask_present 1 adds one bit
    // per band per group.
    void ChannelPair(std::vector<int>& windows) {
        m_bits.Read(4);
        const bool common = m_bits.Bit();
        if (!common) ++m_frame.pairsWithoutCommonWindow;
        IcsInfo first, second;
        if (common) {
            ReadIcsInfo(first);
            const int msMask = static_cast<int>(m_bits.Read(2));
            if (msMask == 3) throw ParseError("reserved ms_mask_present");
            if (msMask == 1) m_bits.Skip(static_cast<size_t>(first.windowGroups) * static_cast<size_t>(first.maxSfb));
            second = first;
        }
        // Without a common window each channel stream reads its own ics_info.
        ChannelStream(first, common, false);
        ChannelStream(second, common, false);
        windows.push_back(first.windowSequence);
        windows.push_back(second.windowSequence);
    }

    // Every coupled target adds one gain list, and a pair target coupling both channels adds one
    // more.
    void CouplingChannel() {
        m_bits.Read(4);
        const bool independentlySwitched = m_bits.Bit();
        const int coupled = static_cast<int>(m_bits.Read(3)) + 1;
        int gainLists = 0;
        for (int c = 0; c < coupled; ++c) {
            ++gainLists;
            const bool targetIsCpe = m_bits.Bit();
            m_bits.Read(4);
            if (targetIsCpe) {
                const bool left = m_bits.Bit(), right = m_bits.Bit();
                if (left && right) ++gainLists;
            }
        }
        m_bits.Read(1 + 1 + 2);  // domain, gain element sign, gain element scale
        IcsInfo info;
        ChannelStream(info, false, false);
        // List 0 carries no data. Each later list is either one common codeword or one codeword
        // per nonzero-book band of the coupling channel's own stream, just read.
        for (int c = 1; c < gainLists; ++c) {
            const bool common = independentlySwitched ? true : m_bits.Bit();
            if (common) {
                Tree(0).Decode(m_bits);
                continue;
            }
            for (int g = 0; g < m_lastInfo.windowGroups; ++g)
                for (int sfb = 0; sfb < m_lastInfo.maxSfb; ++sfb)
                    if (m_books[g][sfb] != kZeroBook) Tree(0).Decode(m_bits);
        }
    }

    void DataStream() {
        m_bits.Read(4);
        const bool align = m_bits.Bit();
        // A count of 255 adds another byte, e.g. 255 + 10 gives 265 bytes.
        size_t count = m_bits.Read(8);
        if (count == 255) count += m_bits.Read(8);
        if (align) m_bits.ByteAlign();
        m_bits.Skip(count * 8);
    }

    void ProgramConfig() {
        m_bits.Read(4 + 2 + 4);  // tag, object type, sampling index
        const int front = static_cast<int>(m_bits.Read(4)), side = static_cast<int>(m_bits.Read(4)),
                  back = static_cast<int>(m_bits.Read(4)), lfe = static_cast<int>(m_bits.Read(2)),
                  assoc = static_cast<int>(m_bits.Read(3)), cc = static_cast<int>(m_bits.Read(4));
        if (m_bits.Bit()) m_bits.Read(4);  // mono mixdown
        if (m_bits.Bit()) m_bits.Read(4);  // stereo mixdown
        if (m_bits.Bit()) m_bits.Read(3);  // matrix mixdown
        // Front, side and back entries take 5 bits each; LFE and associated entries take 4;
        // coupling entries take 5.
        m_bits.Skip(static_cast<size_t>(front + side + back) * 5 + static_cast<size_t>(lfe + assoc) * 4 +
                    static_cast<size_t>(cc) * 5);
        m_bits.ByteAlign();
        m_bits.Skip(static_cast<size_t>(m_bits.Read(8)) * 8);  // comment
    }

    void Fill() {
        size_t count = m_bits.Read(4);
        // The 4-bit count 15 escapes to 14 plus an 8-bit value, e.g. 14 + 3 gives 17 bytes.
        if (count == 15) count = 14 + m_bits.Read(8);  // 15 + esc_count - 1
        m_bits.Skip(count * 8);
    }

    Bits& m_bits;
    AdtsFrame& m_frame;
    // Sampling index, already checked to be below 12 when the parser is built.
    int m_sf;
    int m_profile;
    // The sections of the last channel stream, which a coupling element's gain lists follow.
    IcsInfo m_lastInfo;
    int m_books[8][64] = {};
};

}  // namespace

int AacSamplingRate(int samplingIndex) {
    return samplingIndex >= 0 && samplingIndex < 13 ? kRates[samplingIndex] : 0;
}

// The frame is reset first, so on failure it holds only fields read before the error.
bool ParseAdtsFrame(const uint8_t* data, size_t size, AdtsFrame& frame, std::string& error) {
    frame = AdtsFrame{};
    try {
        if (size < 7) throw ParseError("fewer than 7 bytes left for an ADTS header");
        Bits header(data, 7);
        if (header.Read(12) != 0xFFF) throw ParseError("no ADTS sync word");
        header.Read(1);  // MPEG version
        if (header.Read(2) != 0) throw ParseError("layer is not 0");
        const bool protectionAbsent = header.Bit();
        frame.profile = static_cast<int>(header.Read(2));
        frame.samplingIndex = static_cast<int>(header.Read(4));
        header.Read(1);
        frame.channelConfiguration = static_cast<int>(header.Read(3));
        header.Read(4);  // original/copy, home, copyright id bit and start
        // The length is in bytes and includes the header.
        frame.length = header.Read(13);
        header.Read(11);  // buffer fullness
        // 1..4 blocks.
        frame.rawDataBlocks = static_cast<int>(header.Read(2)) + 1;
        // Tested after the whole header is read; indexes 12..15 would index past the band tables.
        if (frame.samplingIndex > 11) throw ParseError("reserved sampling-frequency index");
        // Ensures that the frame reader below never leaves the given data.
        if (frame.length < 7 || frame.length > size) throw ParseError("the frame length does not fit the stream");

        Bits bits(data, frame.length);
        // Skips the 56 header bits.
        bits.Skip(56);
        // With protection: one CRC after the header for a single block; for
        // several, the block positions and a CRC, and a CRC after each block.
        if (!protectionAbsent) bits.Skip(static_cast<size_t>(frame.rawDataBlocks) * 16);
        FrameParser parser(bits, frame);
        for (int b = 0; b < frame.rawDataBlocks; ++b) {
            parser.RawDataBlock(frame.windowSequences);
            if (!protectionAbsent && frame.rawDataBlocks > 1) bits.Skip(16);
        }
        // Trailing bits, or a frame length that does not match its contents, fail here.
        if (bits.Position() != frame.length * 8)
            throw ParseError("ID_END at bit " + std::to_string(bits.Position()) + ", not at the frame's end (" +
                             std::to_string(frame.length * 8) + ")");
    } catch (const ParseError& e) {
        error = e.what();
        return false;
    }
    return true;
}

// Frames must follow each other with no gap. A frame length of at least 7 guarantees progress, and
// empty input gives no frames and true.
bool ParseAdtsStream(const uint8_t* data, size_t size, std::vector<AdtsFrame>& frames, std::string& error) {
    frames.clear();
    size_t pos = 0;
    while (pos < size) {
        AdtsFrame frame;
        // The error names the failing frame's index and byte offset.
        if (!ParseAdtsFrame(data + pos, size - pos, frame, error)) {
            error = "frame " + std::to_string(frames.size()) + " at byte " + std::to_string(pos) + ": " + error;
            return false;
        }
        frame.offset = pos;
        pos += frame.length;
        frames.push_back(std::move(frame));
    }
    return true;
}

// Books outside 0..11 have no tree; an empty fault means a complete prefix code.
bool AacBookIsCompletePrefixCode(int book, std::string& why) {
    if (book < 0 || book > 11) {
        why = "no such book";
        return false;
    }
    why = Tree(book).fault;
    return why.empty();
}
