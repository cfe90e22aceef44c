/*
 * Reads, writes and checks the Mix-Max speech-model file, and draws density curves from a model.
 * Numbers are encoded byte by byte, lowest byte first, so a file reads back the same on any host.
 * Every read parses the 36-byte header and runs MixmaxCheckHeader before it trusts the length that
 * the header implies. MixmaxReadModel then passes the whole buffer to MixmaxParseModel, which
 * repeats those checks and validates every number. Writing stores a display range that
 * MixmaxDisplayRange keeps inside the header limits, so any written model passes the read checks.
 */
#include "core/modules/enhancement/mixmax/MixmaxModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// Added to denominators in MixmaxMixturePdf so that a zero standard deviation, which the reader
// accepts, does not divide by zero.
constexpr double kEps = std::numeric_limits<double>::epsilon();
const double kSqrt2Pi = std::sqrt(2.0 * M_PI);

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Little-endian encoding regardless of the host.
void PutInt32(std::vector<uint8_t>& out, int32_t v) {
    // The unsigned cast makes the shifts well defined for negative values; for example, -1 gives
    // the bytes FF FF FF FF.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void PutDouble(std::vector<uint8_t>& out, double v) {
    // memcpy takes the bit pattern of the double, which is then written lowest byte first, in the
    // same order PutInt32 uses.
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

int32_t GetInt32(const uint8_t* p) {
    uint32_t u = 0;
    // The inverse of PutInt32: byte i supplies bits 8i .. 8i + 7, whatever the host byte order.
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

double GetDouble(const uint8_t* p) {
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i) u |= static_cast<uint64_t>(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

// The offsets follow the file layout: three int32 at 0, 4 and 8, then three doubles at 12, 20 and
// 28, which ends at byte 36, the value of kMixmaxHeaderBytes.
void ParseHeader(const uint8_t* p, MixmaxHeader& h) {
    h.iterations = GetInt32(p);
    h.frameSize = GetInt32(p + 4);
    h.mixtures = GetInt32(p + 8);
    h.low = GetDouble(p + 12);
    h.high = GetDouble(p + 20);
    h.step = GetDouble(p + 28);
}

// Length of an open file, or -1.
long FileLength(FILE* f) {
    // Seeks back to the start so that the caller's first fread reads the header.
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
    return length;
}

}  // namespace

// m is reset first, so every failure leaves the default empty matrix; on success all elements are
// zero.
bool MixmaxAllocMatrix(MixmaxMatrix& m, int firstRow, int lastRow, int firstCol, int lastCol) {
    m = MixmaxMatrix();
    if (lastRow < firstRow || lastCol < firstCol) return false;
    try {
        // The size is computed in size_t so a large product does not overflow int, and bad_alloc
        // becomes a false return.
        m.data.assign(static_cast<size_t>(lastRow - firstRow + 1) * static_cast<size_t>(lastCol - firstCol + 1), 0.0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    m.firstRow = firstRow;
    m.lastRow = lastRow;
    m.firstCol = firstCol;
    m.lastCol = lastCol;
    return true;
}

void MixmaxFreeMatrix(MixmaxMatrix& m) { m = MixmaxMatrix(); }

void MixmaxFillMatrix(MixmaxMatrix& m, double value) { std::fill(m.data.begin(), m.data.end(), value); }

// Example: M = 4 and N = 256 give K = 129 and 36 + 8·4 + 16·4·129 = 8324 bytes. The factor 16
// covers a mean and a deviation of 8 bytes each.
size_t MixmaxFileLength(int mixtures, int frameSize) {
    const size_t m = static_cast<size_t>(mixtures);
    const size_t k = static_cast<size_t>(frameSize / 2 + 1);
    return kMixmaxHeaderBytes + 8 * m + 16 * m * k;
}

bool MixmaxCheckHeader(const MixmaxHeader& h) {
    const int n = h.frameSize;
    if (n < 16 || n > 1024 || (n & (n - 1)) != 0) return false;
    if (h.mixtures < 1 || h.mixtures > 30) return false;
    if (h.iterations < 1 || h.iterations > 20) return false;
    if (!std::isfinite(h.low) || !std::isfinite(h.high) || !std::isfinite(h.step)) return false;
    // !(low < high) also rejects equal ends; NaN and infinities were already excluded just above.
    if (h.low < -kMixmaxDisplayLimit || h.high > kMixmaxDisplayLimit || !(h.low < h.high) || h.step < 0.001) return false;
    // Caps the graph points per segment, the count AllocPdfSegments in MixmaxRun.cpp allocates.
    // Example: N = 256 allows ceil(7812.5) + 1 = 7814 points.
    const double points = std::ceil((h.high - h.low) / h.step);
    const double limit = std::ceil(1e6 / (n / 2)) + 1;
    return points <= limit;
}

void MixmaxPdfRange(const MixmaxModel& model, int halfFrame, double& lowLn, double& highLn, double& stepLn) {
    // The extremes are taken over all components and bins together, so every bin's curve shares
    // one x axis.
    const auto [minMean, maxMean] = std::minmax_element(model.means.data.begin(), model.means.data.end());
    const auto [minStd, maxStd] = std::minmax_element(model.stdDevs.data.begin(), model.stdDevs.data.end());
    lowLn = *minMean - 2 * *maxStd;
    highLn = *maxMean + 2 * *maxStd;
    // The step is at least a tenth of the smallest deviation, and large enough that range/step
    // times halfFrame stays at or below 1e6 points overall.
    stepLn = std::max(0.1 * *minStd, (highLn - lowLn) * halfFrame / 1000000.0);
}

void MixmaxDisplayRange(const MixmaxModel& model, int frameSize, double& low, double& high, double& step) {
    double lowLn, highLn, stepLn;
    MixmaxPdfRange(model, frameSize / 2, lowLn, highLn, stepLn);
    // Display units are 20 times the natural-log units.
    low = 20 * lowLn;
    high = 20 * highLn;
    const double minStd = *std::min_element(model.stdDevs.data.begin(), model.stdDevs.data.end());
    // 2·minStd is the ln step's 0.1·minStd scaled by 20.
    step = std::max(2 * minStd, (high - low) * (frameSize / 2) / 1000000.0);
    // The range only sets the graphs' axis; it is kept within what a model
    // file may hold, so that every model written can be read back.
    low = std::max(low, -kMixmaxDisplayLimit);
    high = std::min(high, kMixmaxDisplayLimit);
    // Clamping can leave an empty range. Example: ln-derived 1200 .. 1500 clamps to 1200 .. 1000,
    // which this turns into 999 .. 1000.
    if (!(low < high)) {
        low = std::max(-kMixmaxDisplayLimit, std::min(low, high) - 1);
        high = std::min(kMixmaxDisplayLimit, low + 2);
    }
    // Re-applied after the range changed, so the step meets the 0.001 minimum and the point limit
    // that MixmaxCheckHeader tests.
    step = std::max({step, 0.001, (high - low) * (frameSize / 2) / 1000000.0});
}

bool MixmaxWriteModel(const std::string& path, const MixmaxModel& model, int iterations, int frameSize) {
    const int m = model.mixtures;
    const int k = frameSize / 2 + 1;
    // The shape must be M rows by N/2 + 1 columns, or the bytes written would not match the length
    // the header implies.
    if (m < 1 || static_cast<int>(model.weights.size()) != m || model.means.Rows() != m ||
        model.stdDevs.Rows() != m || model.means.Cols() != k || model.stdDevs.Cols() != k)
        return false;
    double low, high, step;
    MixmaxDisplayRange(model, frameSize, low, high, step);
    std::vector<uint8_t> bytes;
    try {
        // Reserving the exact length means the pushes below never reallocate, so this is the only
        // allocation that can fail.
        bytes.reserve(MixmaxFileLength(m, frameSize));
    } catch (const std::bad_alloc&) {
        return false;
    }
    PutInt32(bytes, iterations);
    PutInt32(bytes, frameSize);
    PutInt32(bytes, m);
    PutDouble(bytes, low);
    PutDouble(bytes, high);
    PutDouble(bytes, step);
    // Weights first, then means and deviations row by row in the order MixmaxMatrix stores them
    // (component 1, bin 0 first).
    for (double w : model.weights) PutDouble(bytes, w);
    for (double v : model.means.data) PutDouble(bytes, v);
    for (double v : model.stdDevs.data) PutDouble(bytes, v);
    FilePtr f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
    // fclose can report a buffered write failure, so its result counts. release() stops FileCloser
    // from closing the file a second time.
    return std::fclose(f.release()) == 0 && written;
}

bool MixmaxReadHeader(const std::string& path, MixmaxHeader& header) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    const long length = FileLength(f.get());
    uint8_t bytes[kMixmaxHeaderBytes];
    // A negative length means the seek or tell failed.
    if (length < 0 || std::fread(bytes, 1, sizeof bytes, f.get()) != sizeof bytes) return false;
    MixmaxHeader h;
    ParseHeader(bytes, h);
    // The length must match exactly, so a truncated or padded file is rejected.
    if (!MixmaxCheckHeader(h) || static_cast<size_t>(length) != MixmaxFileLength(h.mixtures, h.frameSize))
        return false;
    header = h;
    return true;
}

bool MixmaxParseModel(const uint8_t* data, size_t size, MixmaxModel& model, MixmaxHeader& header) {
    model = MixmaxModel();
    if (!data || size < kMixmaxHeaderBytes) return false;
    MixmaxHeader h;
    ParseHeader(data, h);
    if (!MixmaxCheckHeader(h) || size != MixmaxFileLength(h.mixtures, h.frameSize)) return false;
    const int m = h.mixtures;
    const int k = h.frameSize / 2 + 1;
    // Filled locally and moved into model only when every check passes, so a caller never sees a
    // partial model.
    MixmaxModel read;
    read.mixtures = m;
    try {
        read.weights.resize(static_cast<size_t>(m));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!MixmaxAllocMatrix(read.means, 1, m, 1, k) || !MixmaxAllocMatrix(read.stdDevs, 1, m, 1, k)) return false;
    const uint8_t* p = data + kMixmaxHeaderBytes;
    for (double& w : read.weights) {
        w = GetDouble(p);
        p += 8;
        // Zero weights are allowed; negative or non-finite ones are rejected.
        if (!std::isfinite(w) || w < 0) return false;
    }
    for (double& v : read.means.data) {
        v = GetDouble(p);
        p += 8;
        if (!std::isfinite(v)) return false;
    }
    for (double& v : read.stdDevs.data) {
        v = GetDouble(p);
        p += 8;
        // A zero deviation passes here; kEps guards the density against it.
        if (!std::isfinite(v) || v < 0) return false;
    }
    model = std::move(read);
    header = h;
    return true;
}

bool MixmaxReadModel(const std::string& path, MixmaxModel& model, MixmaxHeader& header) {
    model = MixmaxModel();
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    const long length = FileLength(f.get());
    uint8_t head[kMixmaxHeaderBytes];
    if (length < 0 || std::fread(head, 1, sizeof head, f.get()) != sizeof head) return false;
    MixmaxHeader h;
    ParseHeader(head, h);
    // The header is checked before the size it implies is trusted.
    if (!MixmaxCheckHeader(h) || static_cast<size_t>(length) != MixmaxFileLength(h.mixtures, h.frameSize))
        return false;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(length));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Reuses the header already read, so the parser sees the complete file.
    std::memcpy(bytes.data(), head, sizeof head);
    const size_t rest = bytes.size() - sizeof head;
    if (std::fread(bytes.data() + sizeof head, 1, rest, f.get()) != rest) return false;
    return MixmaxParseModel(bytes.data(), bytes.size(), model, header);
}

double MixmaxMixturePdf(const MixmaxModel& model, int bin, double x) {
    double sum = 0;
    for (int m = 1; m <= model.mixtures; ++m) {
        // Column bin + 1 holds the 0-based bin; the weight of row m is weights[m - 1].
        const double mean = model.means(m, bin + 1);
        const double sd = model.stdDevs(m, bin + 1);
        const double z = (x - mean) / (sd + kEps);
        sum += model.weights[m - 1] * std::exp(-0.5 * z * z) / (sd * kSqrt2Pi + kEps);
    }
    return sum;
}

int16_t MixmaxCurvePoint(double value) {
    // Only NaN compares unequal to itself.
    if (!(value == value)) return 0;
    const double t = std::trunc(value);
    // Example: 40000.7 gives 32767, and -12.9 truncates to -12.
    if (t >= 32767) return 32767;
    if (t <= -32768) return -32768;
    return static_cast<int16_t>(t);
}

void MixmaxSpeechPdfGraph(const MixmaxModel& model, int halfFrame, const MixmaxCurve& curve) {
    if (!curve.segments || model.mixtures < 1) return;
    double lowLn, highLn, stepLn;
    MixmaxPdfRange(model, halfFrame, lowLn, highLn, stepLn);
    // Only bins below halfFrame are drawn, so bin N/2 never gets a curve.
    const int bins = std::min({halfFrame, curve.segmentCount, model.Bins()});
    for (int b = 0; b < bins; ++b) {
        int16_t* out = curve.segments[b];
        if (!out) continue;
        double x = lowLn;
        // Stops at the buffer's point count or once x passes highLn, whichever comes first.
        for (int i = 0; i < curve.points && x <= highLn; ++i, x += stepLn)
            out[i] = MixmaxCurvePoint(MixmaxMixturePdf(model, b, x) * 32767 / 100);
    }
}
