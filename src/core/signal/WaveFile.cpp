/*
 * Reads and writes WAVE files. RiffFile walks the RIFF chunk tree with a stack of entered chunks,
 * the outer RIFF chunk always at the bottom, and clamps every chunk to its parent and to the
 * file's size. WaveFile uses it to check the format chunk, stop at the data chunk, read frames and
 * list INFO items; as a writer it counts the bytes written and rewrites its 44-byte header on
 * Close. Wav::LoadFile reads the data chunk in parallel pieces before it reads the INFO items, and
 * commits nothing until every read has succeeded. Wav::SaveFile writes header, samples and an INFO
 * list to a temporary file, then renames it over the target.
 */
#include "core/signal/WaveFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "core/signal/Notify.h"
#include "core/signal/Wav.h"
#include "core/signal/WavLimits.h"

const char* const kWaveSoftwareText = "Wavelore, Quenbury, Pellow";

namespace {

// The top byte is widened to uint32_t before its shift: shifting the int it would otherwise be
// promoted to by 24 could reach the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Appends the least significant byte first, matching the little-endian order Le32 reads.
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}

struct InfoName {
    const char* id;
    const char* name;
};
// Searched in order by InfoDisplayName; an id not listed here is skipped when INFO items are
// listed.
const InfoName kInfoNames[] = {
    {"DISP", "Display name"}, {"IARL", "Archival location"}, {"IART", "Artist"}, {"ICMS", "Commissioned"},
    {"ICMT", "Comments"},     {"ICOP", "Copyright"},         {"ICRD", "Creation date"}, {"ICRP", "Cropped"},
    {"IDIM", "Dimensions"},   {"IDPI", "Dots Per Inch"},     {"IENG", "Engineer"},  {"IGNR", "Genre"},
    {"IKEY", "Keywords"},     {"ILGT", "Lightness"},         {"IMED", "Medium"},    {"INAM", "Name"},
    {"IPLT", "Palette Setting"}, {"IPRD", "Product"},        {"ISBJ", "Subject"},   {"ISFT", "Software"},
    {"ISHP", "Sharpness"},    {"ISRC", "Source"},            {"ISRF", "Source Form"}, {"ITCH", "Technician"},
};

// Reported both when the data chunk overruns its parent and when a frame read comes up short.
constexpr const char* kTruncatedData = "it is truncated: its data chunk runs past the end of the file";

// The largest INFO text we read; longer items are cut there.
constexpr int64_t kMaxInfoText = 16 * 1024 * 1024;

}  // namespace

// Compares only four characters, so id need not end in a zero byte. Null for an unknown id tells
// ReadInfoItem to skip the item.
const char* InfoDisplayName(const char* id) {
    for (const InfoName& n : kInfoNames)
        if (std::strncmp(n.id, id, 4) == 0) return n.name;
    return nullptr;
}

// ---------------------------------------------------------------- RiffFile

RiffFile::RiffFile(const char* path) {
    // A pipe, device or folder is refused before it is opened: opening a
    // named pipe would wait for a writer.
    struct stat st;
    if (stat(path, &st) != 0) {
        openError_ = std::string("it cannot be opened (") + std::strerror(errno) + ")";
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        openError_ = "it is not a regular file";
        return;
    }
    file_ = std::fopen(path, "rb");
    // The path may name something else by the time fopen runs, so the opened stream is checked
    // again through its descriptor.
    if (!file_ || fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) {
        openError_ = std::string("it cannot be opened (") + std::strerror(errno) + ")";
        if (file_) std::fclose(file_);
        file_ = nullptr;
        return;
    }
    // Bounds every Seek and, in Rewind, the RIFF chunk itself.
    fileSize_ = st.st_size;
    if (!Rewind()) {
        openError_ = "it is not a RIFF file";
        std::fclose(file_);
        file_ = nullptr;
    }
}

RiffFile::~RiffFile() {
    if (file_) std::fclose(file_);
}

// Position fileSize_ is allowed; it stands just past the last byte.
bool RiffFile::Seek(int64_t pos) { return file_ && pos >= 0 && pos <= fileSize_ && fseeko(file_, pos, SEEK_SET) == 0; }

bool RiffFile::Read(void* buffer, size_t n) { return file_ && std::fread(buffer, 1, n, file_) == n; }

// pread leaves the stream's shared position alone, so each thread passes its own offset. The loop
// resumes after a partial read, retries after EINTR, and fails at end of file, where pread returns
// 0.
bool RiffFile::ReadAt(void* buffer, size_t n, int64_t pos) const {
    if (!file_ || pos < 0) return false;
    const int fd = fileno(file_);
    auto* p = static_cast<char*>(buffer);
    while (n > 0) {
        const ssize_t got = pread(fd, p, n, static_cast<off_t>(pos));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        pos += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// The header must fit inside parentEnd. For a LIST at 12 with size 26: dataStart 20, then 24 after
// the form type, size 22, limit and end 46. For a plain chunk at 12 with odd size 21: limit 41,
// end 42 for the pad byte.
bool RiffFile::ReadHeader(RiffChunk& c, int64_t parentEnd) {
    const int64_t pos = ftello(file_);
    if (pos < 0 || pos + 8 > parentEnd) return false;
    uint8_t h[8];
    if (!Read(h, 8)) return false;
    std::memcpy(c.id, h, 4);
    c.id[4] = 0;
    c.size = Le32(h + 4);
    c.formType[0] = 0;
    c.dataStart = pos + 8;
    int64_t size = c.size;
    if (!std::strcmp(c.id, "RIFF") || !std::strcmp(c.id, "LIST")) {
        // A size below 4 cannot hold the form type, and subtracting 4 from the uint32_t would
        // wrap.
        if (c.size < 4 || c.dataStart + 4 > parentEnd) return false;
        uint8_t f[4];
        if (!Read(f, 4)) return false;
        std::memcpy(c.formType, f, 4);
        c.formType[4] = 0;
        c.dataStart += 4;
        size -= 4;
        c.size -= 4;
    }
    c.limit = c.dataStart + size;
    c.end = c.limit + (c.limit & 1);
    return true;
}

// Leaves only the RIFF chunk on the stack, with the reader at the RIFF data start. Any chunk
// entered before, such as the data chunk, is forgotten.
bool RiffFile::Rewind() {
    stack_.clear();
    if (!file_ || !Seek(0)) return false;
    RiffChunk c;
    if (!ReadHeader(c, fileSize_) || std::strcmp(c.id, "RIFF") != 0) return false;
    // A RIFF size beyond the file (a truncated file) is bounded by the file;
    // chunks inside must then fit what is really there.
    c.limit = std::min(c.limit, fileSize_);
    c.end = std::min(c.end, fileSize_);
    // Adds the form type's 4 bytes back, giving the size field as stored in the file.
    riffSize_ = c.size + 4;
    stack_.push_back(c);
    return true;
}

// With an id, the search restarts at the top chunk's data start, so sibling order does not matter.
// With null, it goes on from the current position. On failure the reader is put back at the top
// chunk's data start.
bool RiffFile::Descend(const char* id) {
    overran_ = false;
    if (stack_.empty()) return false;
    const RiffChunk top = stack_.back();
    if (id && !Seek(top.dataStart)) return false;
    for (;;) {
        const int64_t pos = ftello(file_);
        RiffChunk c;
        if (pos < 0 || pos >= top.limit || !ReadHeader(c, top.limit)) break;
        if (c.limit > top.limit) {
            // Only a list may be cut short (a truncated file): its items are
            // read as far as they go.
            if (std::strcmp(c.id, "LIST") != 0) {
                // Set only when the chunk that overran is the one sought, so OpenRead can tell a
                // truncated data chunk from a missing one.
                overran_ = id && std::strncmp(c.id, id, 4) == 0;
                break;
            }
            c.limit = c.end = top.limit;
        }
        if (!id || std::strncmp(c.id, id, 4) == 0) {
            stack_.push_back(c);
            return true;
        }
        // Skips to the next sibling. The clamp covers a pad byte that would lie past the parent.
        if (!Seek(std::min(c.end, top.limit))) break;
    }
    Seek(top.dataStart);
    return false;
}

bool RiffFile::Ascend() {
    if (stack_.size() <= 1) return false;
    // The popped chunk's end may include a pad byte past the parent's limit, so the seek target is
    // clamped to the parent. The RIFF chunk itself is never popped.
    const int64_t end = std::min(stack_.back().end, stack_[stack_.size() - 2].limit);
    stack_.pop_back();
    return Seek(end);
}

const char* RiffFile::GetChunkId() const { return stack_.empty() ? nullptr : stack_.back().id; }
uint32_t RiffFile::GetChunkSize() const { return stack_.empty() ? 0 : stack_.back().size; }
const char* RiffFile::GetFormType() const {
    return stack_.empty() || !stack_.back().formType[0] ? nullptr : stack_.back().formType;
}
// Can be less than the chunk's size when a truncated LIST was clamped in Descend.
int64_t RiffFile::GetChunkLimit() const { return stack_.empty() ? 0 : stack_.back().limit - stack_.back().dataStart; }

// Expects the item just entered by Descend as the top chunk, and always ascends so that the reader
// stands after it. An unknown id returns false. A known item whose text cannot be read still
// returns true with an empty value. The value ends at the first zero byte.
bool RiffFile::ReadInfoItem(std::string& name, std::string& value) {
    if (stack_.size() < 2) return false;
    const RiffChunk c = stack_.back();
    const char* display = InfoDisplayName(c.id);
    bool found = false;
    if (display) {
        name = display;
        int64_t start = c.dataStart;
        // A DISP item's text starts four bytes into its data.
        if (!std::strcmp(c.id, "DISP")) start += 4;
        const int64_t n = std::min(c.limit - start, kMaxInfoText);
        value.clear();
        if (n > 0 && Seek(start)) {
            std::string buf(static_cast<size_t>(n), '\0');
            if (Read(buf.data(), buf.size())) {
                const size_t zero = buf.find('\0');
                value = buf.substr(0, zero);
            }
        }
        found = true;
    }
    Ascend();
    return found;
}

// Acts on the stack depth. At depth 1 it steps through the top-level chunks: it enters an INFO
// list, reads a top-level DISP item, and leaves any other chunk. At depth 2 it reads the list's
// items one by one and ascends when they run out. A failed item is skipped by continuing the loop.
bool RiffFile::NextInfoItem(std::string& name, std::string& value) {
    if (stack_.empty()) return false;
    for (;;) {
        if (stack_.size() >= 2) {
            // Inside a LIST of form INFO: its items one after the other.
            if (Descend(nullptr)) {
                if (ReadInfoItem(name, value)) return true;
                continue;
            }
            Ascend();
            continue;
        }
        if (!Descend(nullptr)) return false;  // end of the RIFF data: stands at its start again
        const RiffChunk& c = stack_.back();
        if (!std::strcmp(c.id, "LIST") && !std::strcmp(c.formType, "INFO")) continue;
        if (!std::strcmp(c.id, "DISP")) {
            if (ReadInfoItem(name, value)) return true;
            continue;
        }
        Ascend();
    }
}

// ---------------------------------------------------------------- WaveFile

WaveFile::~WaveFile() { Close(); }

bool WaveFile::Fail(std::string error) {
    m_error = std::move(error);
    Close();
    return false;
}

// Each Descend searches from the RIFF data start, so the fmt chunk may follow the data chunk. On
// success the data chunk is left as the top chunk, the reader at its start, for ReadSamples and
// ReadFramesAt.
bool WaveFile::OpenRead(const char* path) {
    Close();
    m_riff = new RiffFile(path);
    if (!m_riff->IsOpen()) return Fail(m_riff->OpenError());
    const char* form = m_riff->GetFormType();
    if (!form || std::strcmp(form, "WAVE") != 0) return Fail("it is a RIFF file but not a WAVE file");
    if (!m_riff->Descend("fmt ")) return Fail("it has no format chunk");
    const int64_t fmtSize = m_riff->GetChunkLimit();
    if (fmtSize < 16) return Fail("its format chunk is too short");
    // Zero-filled, so a 16-byte format chunk leaves the extensible fields at zero; at most 40
    // bytes are read.
    uint8_t f[40] = {0};
    if (!m_riff->Read(f, static_cast<size_t>(std::min<int64_t>(fmtSize, sizeof f)))) return Fail("its format chunk is truncated");
    m_riff->Ascend();
    m_formatTag = Le16(f);
    m_channels = Le16(f + 2);
    m_sampleRate = Le32(f + 4);
    m_byteRate = Le32(f + 8);
    m_blockAlign = Le16(f + 12);
    m_bitsPerSample = Le16(f + 14);
    // Only integer PCM, plain or in the extensible wrapper.
    bool pcm = m_formatTag == 1;
    // In the extensible form, offset 24 begins the sub-format, whose first two bytes carry the
    // format code. An extensible tag with a chunk shorter than 40 bytes is refused as format
    // 65534.
    if (m_formatTag == 0xFFFE && fmtSize >= 40) pcm = Le16(f + 24) == 1;
    if (!pcm) {
        const uint16_t tag = m_formatTag == 0xFFFE && fmtSize >= 40 ? Le16(f + 24) : m_formatTag;
        if (tag == 3) return Fail("its samples are floating point; only 8- and 16-bit integer PCM can be read");
        return Fail("its encoding (format " + std::to_string(tag) + ") is not supported; only PCM can be read");
    }
    if (m_channels < 1 || m_channels > 2) return Fail("it has " + std::to_string(m_channels) + " channels; only mono and stereo can be read");
    if (m_bitsPerSample != 8 && m_bitsPerSample != 16) return Fail("its samples are " + std::to_string(m_bitsPerSample) + " bits wide; only 8- and 16-bit samples can be read");
    // Stereo 16-bit, for example, must give 2 x 2 = 4 bytes per frame.
    if (m_blockAlign != m_channels * (m_bitsPerSample / 8)) return Fail("its format chunk contradicts itself (block size)");
    if (!IsWavSampleRateReadable(m_sampleRate))
        return Fail("its sample rate " + std::to_string(m_sampleRate) + " Hz is out of range");
    if (!m_riff->Descend("data")) return Fail(m_riff->Overran() ? kTruncatedData : "it has no data chunk");
    // The declared size, which may exceed the file. LoadFile's reads then fall short and report
    // truncation.
    m_dataSize = m_riff->GetChunkSize();
    return true;
}

bool WaveFile::ReadSamples8(void* buffer, int64_t frames) {
    if (!m_riff) return false;
    if (m_bitsPerSample != 8) {
        m_error = "Sample size mismatch";
        return false;
    }
    // Reads sequentially from the current position, one byte per sample.
    if (!m_riff->Read(buffer, static_cast<size_t>(frames) * m_channels)) {
        m_error = kTruncatedData;
        return false;
    }
    return true;
}

bool WaveFile::ReadSamples16(void* buffer, int64_t frames) {
    if (!m_riff) return false;
    if (m_bitsPerSample != 16) {
        m_error = "Sample size mismatch";
        return false;
    }
    const size_t n = static_cast<size_t>(frames) * m_channels;
    if (!m_riff->Read(buffer, n * 2)) {
        m_error = kTruncatedData;
        return false;
    }
    // Samples are little-endian in the file and in memory on the machines we build for.
    static_assert(std::endian::native == std::endian::little, "big-endian hosts need a byte swap here");
    return true;
}

// Offsets are relative to the top chunk's data start, so this must run before anything that calls
// Rewind. For stereo 16-bit and first 1000, the read starts 4000 bytes in.
bool WaveFile::ReadFramesAt(void* buffer, int64_t first, int64_t frames) const {
    if (!m_riff || first < 0 || frames < 0) return false;
    return m_riff->ReadAt(buffer, static_cast<size_t>(frames) * m_blockAlign, m_riff->GetChunkStart() + first * m_blockAlign);
}

// Rewind drops the data chunk from the stack, so frame reads must come first.
bool WaveFile::GetFirstInfoItem(std::string& name, std::string& value) {
    if (!m_riff || !m_riff->Rewind()) return false;
    return m_riff->NextInfoItem(name, value);
}

bool WaveFile::GetNextInfoItem(std::string& name, std::string& value) {
    return m_riff && m_riff->NextInfoItem(name, value);
}

// Writes a header from the current fields with a data size of 0; Close rewrites it once it has
// changed.
bool WaveFile::OpenWrite(const char* path) {
    Close();
    m_out = std::fopen(path, "wb");
    if (!m_out) {
        m_error = "Couldn't open output file";
        return false;
    }
    m_dataSize = 0;
    return WriteHeader(m_out);
}

void WaveFile::SetFormat(int sampleRate, int bitsPerSample, int channels) {
    m_formatTag = 1;
    m_sampleRate = static_cast<uint32_t>(sampleRate);
    m_bitsPerSample = static_cast<uint16_t>(bitsPerSample);
    m_channels = static_cast<uint16_t>(channels);
    // For 2 channels at 16 bits this is 4; at 44100 Hz the byte rate becomes 176400.
    m_blockAlign = static_cast<uint16_t>(channels * (bitsPerSample / 8));
    m_byteRate = m_sampleRate * m_blockAlign;
    m_dataSize = 0;
    m_headerDirty = 1;
}

bool WaveFile::WriteRaw(const void* data, size_t bytes) {
    if (!m_out || std::fwrite(data, 1, bytes, m_out) != bytes) {
        m_error = "Couldn't write samples";
        return false;
    }
    m_dataSize += static_cast<uint32_t>(bytes);
    m_headerDirty = 1;
    return true;
}

// 36 in the RIFF size is "WAVE" (4) plus the fmt chunk (24) plus the data chunk's header (8). The
// header is written at offset 0, leaving the stream just after it. Only a write to m_out marks the
// header clean.
bool WaveFile::WriteHeader(FILE* f) {
    std::string h;
    h += "RIFF";
    Put32(h, m_dataSize + 36);
    h += "WAVEfmt ";
    Put32(h, 16);
    Put16(h, m_formatTag);
    Put16(h, m_channels);
    Put32(h, m_sampleRate);
    Put32(h, m_byteRate);
    Put16(h, m_blockAlign);
    Put16(h, m_bitsPerSample);
    h += "data";
    Put32(h, m_dataSize);
    if (!f || fseeko(f, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), f) != h.size()) {
        m_error = "Error writing header";
        return false;
    }
    if (f == m_out) m_headerDirty = 0;
    return true;
}

// Deletes any reader, then rewrites a dirty header and restores the write position. False if the
// header, the seek or fclose failed.
bool WaveFile::Close() {
    bool ok = true;
    delete m_riff;
    m_riff = nullptr;
    if (m_out) {
        if (m_headerDirty) {
            const off_t pos = ftello(m_out);
            ok = WriteHeader(m_out) && fseeko(m_out, pos, SEEK_SET) == 0;
        }
        ok = (std::fclose(m_out) == 0) && ok;
        m_out = nullptr;
    }
    return ok;
}

// ---------------------------------------------------------------- Wav files

bool Wav::LoadFile(const std::string& path, int16_t kind) {
    WaveFile wf;
    // The box's first line is the program's; the second names the file and why.
    const auto invalid = [&] {
        Notify(std::string("The file is not a valid Wave file!\n") + std::filesystem::path(path).filename().string() +
                   ": " + wf.LastError() + ".",
               BoxIcon::Error);
        return false;
    };
    if (!wf.OpenRead(path.c_str())) return invalid();
    const uint64_t dataSize = wf.DataSize();
    // A trailing partial frame is dropped. OpenRead has checked BlockAlign against channels and
    // bits, so it is never zero after a successful open.
    const int64_t frames = wf.BlockAlign() ? static_cast<int64_t>(dataSize / wf.BlockAlign()) : 0;
    SampleBuffer buf;
    if (!buf.Allocate(SampleBufferBytes(dataSize, wf.BitsPerSample()))) {
        Notify("Could not load the data of the file to the memory", BoxIcon::Error);
        return false;
    }
    // Read straight into the signal's storage in pieces, taking the peak of
    // each piece while it is still in the cache. A long file is read by a few
    // threads at once: most of the time goes to the kernel preparing fresh
    // pages of memory, which they share out.
    const int bits = wf.BitsPerSample(), channels = wf.Channels();
    const int64_t align = wf.BlockAlign();
    // Frames per roughly 1 MiB: with 4-byte frames, 262144 frames per piece; pieces rounds up.
    const int64_t piece = std::max<int64_t>(1, (int64_t{1} << 20) / std::max<int64_t>(align, 1));
    const int64_t pieces = (frames + piece - 1) / piece;
    std::atomic<int64_t> nextPiece{0};
    std::atomic<bool> failed{false};
    const auto work = [&](int* peakOut) {
        int peak = 0;
        // Each worker claims the next piece from the shared counter until none are left or one
        // read has failed.
        for (int64_t i; !failed && (i = nextPiece++) < pieces;) {
            const int64_t first = i * piece, n = std::min(piece, frames - first);
            uint8_t* dst = buf.Bytes() + first * align;
            if (!wf.ReadFramesAt(dst, first, n)) {
                failed = true;
                break;
            }
            peak = std::max(peak, SamplePeak(dst, n * channels, bits));
        }
        *peakOut = peak;
    };
    // One thread per 8 pieces, from 1 to 4, the calling thread included: 20 pieces give 2, 100
    // give 4.
    const int threads = static_cast<int>(std::clamp<int64_t>(pieces / 8, 1, 4));
    std::vector<int> peaks(static_cast<size_t>(threads), 0);
    {
        std::vector<std::thread> helpers;
        for (int t = 1; t < threads; ++t) {
            try {
                // A thread that cannot be created is not fatal; those already started and the
                // calling thread take the remaining pieces.
                helpers.emplace_back(work, &peaks[static_cast<size_t>(t)]);
            } catch (const std::system_error&) {
                break;  // fewer helpers; the pieces are shared by those there are
            }
        }
        // Each worker writes only its own peaks slot, and the maximum is taken after every join.
        work(&peaks[0]);
        for (std::thread& h : helpers) h.join();
    }
    if (failed) {
        wf.SetError(kTruncatedData);
        return invalid();
    }
    const int peak = *std::max_element(peaks.begin(), peaks.end());
    std::string comment, name, value;
    // Every item once, in file order: the first comment is the information string.
    for (bool item = wf.GetFirstInfoItem(name, value); item; item = wf.GetNextInfoItem(name, value)) {
        if (name == "Comments") {
            comment = value;
            break;
        }
    }
    wf.Close();
    // The signal changes only here, after every read has succeeded, so a failed load leaves the
    // previous samples in place.
    m_samples.Swap(buf);
    m_frames = frames;
    m_channels = wf.Channels();
    m_bitsPerSample = wf.BitsPerSample();
    m_sampleRate = wf.SampleRate();
    m_kind = kind;
    m_name = std::filesystem::path(path).stem().string();
    m_info = comment;
    // The peak found while reading is used only when there are no tracks and the main label is
    // set, and then only if the peak is not fixed; otherwise UpdatePeak recomputes it.
    if (m_tracks.empty() && !m_mainLabel.empty()) {
        if (!m_peakFixed) m_peak = static_cast<int16_t>(peak);
    } else {
        UpdatePeak();
    }
    return true;
}

namespace {

// An INFO item: id, size, text, zero byte, and one more zero when the text's
// length is even, so that the item's size is always even.
void PutInfoItem(std::string& s, const char* id, const std::string& text) {
    s += id;
    // Text of length 5 gets one zero byte (n = 6); length 4 gets a zero and a pad (also n = 6).
    const uint32_t n = static_cast<uint32_t>(text.size() + ((text.size() & 1) ? 1 : 2));
    Put32(s, n);
    s += text;
    s.append(n - text.size(), '\0');
}

// A text padded with one space when its length is even, so that text plus
// its zero byte has an even size.
std::string PadOdd(std::string t) {
    // "abcd" becomes "abcd " so that, with PutInfoItem's single zero, the item's size is even.
    if (!(t.size() & 1)) t += ' ';
    return t;
}

}  // namespace

bool Wav::SaveFile(const std::string& path) const {
    const uint64_t dataSize = GetDataSize();
    // Written as a subtraction so that adding the two sizes cannot overflow.
    if (dataSize > MaxWavDataBytes || m_info.size() > MaxWavDataBytes - dataSize) return false;
    // A data chunk of odd size is followed by one pad byte.
    const uint32_t pad = dataSize & 1;

    char date[128] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local;
    // If localtime_r fails the date stays empty and is written as a single space.
    if (localtime_r(&now, &local)) std::strftime(date, sizeof date, "%c", &local);

    std::string list;
    if (!m_info.empty()) PutInfoItem(list, "ICMT", m_info);
    PutInfoItem(list, "ISFT", PadOdd(kWaveSoftwareText));
    PutInfoItem(list, "ICRD", PadOdd(date));
    const uint64_t listSize = 4 + list.size();
    // The whole file less the RIFF header's 8 bytes. With 1000 data bytes and a 40-byte list: 1000
    // + 36 + 0 + 44 + 8 = 1088.
    const uint64_t riffSize = dataSize + 36 + pad + listSize + 8;
    if (riffSize > 0xFFFFFFFFull) return false;

    std::string head;
    head += "RIFF";
    Put32(head, static_cast<uint32_t>(riffSize));
    head += "WAVEfmt ";
    Put32(head, 16);
    Put16(head, 1);
    Put16(head, m_channels);
    Put32(head, m_sampleRate);
    Put32(head, m_sampleRate * GetBlockAlign());
    Put16(head, GetBlockAlign());
    Put16(head, m_bitsPerSample);
    head += "data";
    Put32(head, static_cast<uint32_t>(dataSize));

    std::string tail;
    if (pad) tail.push_back('\0');
    tail += "LIST";
    Put32(tail, static_cast<uint32_t>(listSize));
    tail += "INFO";
    tail += list;

    // Write next to the target and move it into place only when complete, so
    // that a failure never destroys an existing file.
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The temporary file sits in the target's folder so that the rename stays on one filesystem
    // and replaces the target in one step.
    std::string tmpl = (dir / (".wavelore-save-XXXXXX")).string();
    // mkstemp fills in the X's in place, so tmpl then holds the real name.
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return false;
    // On success the stream owns fd, and fclose closes it.
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        return false;
    }
    bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
    if (ok && dataSize) ok = std::fwrite(m_samples.Bytes(), 1, dataSize, f) == dataSize;
    if (ok) ok = std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
    // Buffered write errors may surface only at flush or close, so both count.
    ok = (std::fflush(f) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (ok) {
        // mkstemp creates the file private; give it the usual permissions.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(tmpl.c_str(), 0666 & ~mask);
        ok = std::rename(tmpl.c_str(), path.c_str()) == 0;
    }
    // On any failure the temporary file is removed and the target is left as it was.
    if (!ok) ::unlink(tmpl.c_str());
    return ok;
}
