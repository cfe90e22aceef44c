// Identifies the 16000 Hz input filter of the PESQ time alignment from the
// ITU-T P.862 reference program's own intermediate values, and prints its
// last five sections as the last five rows of kAlign16k in
// src/core/measures/pesq/PesqFilters.cpp.
//
// Two kinds of values give equations for the filter; the signals before the
// filter are our own (levelled, handset response, DC removed: Prepare and
// RemoveDc, which the 8000 Hz trace confirms to single precision), the values
// come from quality-vectors/pesq-trace:
//   - blocks: the program's voice-activity value of a speech block is the
//     mean square of the block after the filter. Only blocks inside a run of
//     speech count (three speech blocks on each side), so the program's ramps
//     at the edges of speech stay out;
//   - frames (pesq-trace/fine): the level of a frame of the fine alignment is
//     0.99 of the largest absolute cross-correlation of the Hann-windowed
//     reference and degraded frames of the filtered signals, the largest
//     lying among the lags the frame voted for. Only frames whose reference
//     and degraded parts lie less than 60 dB below the loudest frame of the
//     pair count: further down, the program's single-precision processing of
//     the whole signal leaves rounding noise that moves the level.
// The first seven sections of the program's table are known (the engine's
// table holds them); the other five are fitted to the logarithms of both
// kinds of values. Blocks and frames that the filter cannot explain (the
// program's voice activity joined or cut them, or a level is off) are
// dropped by a cut on their residual, which narrows from step to step.
//   1. From a seeded start, Levenberg-Marquardt on the blocks alone, first
//      with every block counting, then dropping blocks off by more than
//      20 %, then more than 3 % (this brings the filter near: about 1e-4).
//   2. Gauss-Newton on the impulse response of the five sections: after
//      the seven known ones, the signals are linear in that response, so
//      every value has a gradient with respect to its first kTaps taps; the
//      values off by more than the cut (1e-3, then 1e-4) drop out, the others
//      give a quadratic model of the cost in the taps, and the five
//      sections whose response minimises that model are found by
//      Levenberg-Marquardt (the model has no other unknowns, so this is
//      quick). Three rounds.
// Steps 1 and 2 run on the pairs of every other speaker (the sources in
// the order of the folders' lists), and the values of the other speakers,
// which the fit never saw, are checked after them; then step 2 runs again on
// every pair and the rows are printed.
//
// Offline tool, run by hand; the build makes it as
// build/tests/wavelore_fit_pesq_filter. From the repository:
//   build/tests/wavelore_fit_pesq_filter ../shared/quality-vectors > rows.txt
// It takes about six minutes on eight cores; progress goes to stderr.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <Eigen/Dense>

#include "core/measures/pesq/PesqInternal.h"
#include "core/signal/Wav.h"
#include "support/JsonGz.h"

namespace {

constexpr int kSections = 12;
constexpr int kKnownSections = 7;  // the first seven: those of the engine's table
constexpr int kFitted = kSections - kKnownSections;
constexpr int kBlock = 64;
constexpr int kFrame = 1024;  // the fine alignment's frame at 16000 Hz
constexpr int kTaps = 301;    // of the fitted sections' impulse response in step 2
constexpr int kThreads = 8;

struct Frame {
    long ref, deg;  // first samples
    double level;
    std::vector<int> lags;
};

// One pair: both signals before the filter, the program's block values of
// both and its frames.
struct Pair {
    std::string source;
    std::vector<double> x[2];
    std::vector<double> blocks[2];
    std::vector<Frame> frames;
};

std::vector<float> Load(const std::string& path) {
    Wav w;
    if (!w.LoadFile(path.c_str(), WavKindSource)) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        exit(1);
    }
    return std::vector<float>(w.Samples16(), w.Samples16() + w.m_frames);
}

std::unique_ptr<testing_support::JsonValue> ReadTrace(const std::string& path) {
    std::string text, error;
    if (!testing_support::ReadGzipFile(path, &text)) {
        fprintf(stderr, "no trace %s\n", path.c_str());
        exit(1);
    }
    auto trace = testing_support::ParseJson(text, &error);
    if (!trace) {
        fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        exit(1);
    }
    return trace;
}

// Every 16000 Hz pair, in the order of the folders' lists.
std::vector<Pair> LoadPairs(const std::string& vectors) {
    std::vector<Pair> pairs;
    for (const std::string dir : {"pesq", "pesq-more"}) {
        std::ifstream list(vectors + "/" + dir + "/conditions.csv");
        std::string line;
        std::getline(list, line);
        while (std::getline(list, line)) {
            std::stringstream fields(line);
            std::string ref, deg, rate;
            std::getline(fields, ref, ',');
            std::getline(fields, deg, ',');
            std::getline(fields, rate, ',');
            if (rate != "16000") continue;
            const auto a = Load(vectors + "/" + dir + "/" + ref), b = Load(vectors + "/" + dir + "/" + deg);
            const auto p = pesq::Prepare(a.data(), a.size(), b.data(), b.size(), 16000);
            const std::string stem = deg.substr(0, deg.size() - 4);
            const auto trace = ReadTrace(vectors + "/pesq-trace/" + dir + "/" + stem + ".json.gz");
            const auto fine = ReadTrace(vectors + "/pesq-trace/fine/" + dir + "/" + stem + ".json.gz");
            Pair s;
            s.source = ref.substr(0, ref.find('_'));
            for (int k = 0; k < 2; ++k) {
                pesq::Padded in = k ? p.deg : p.ref;
                pesq::RemoveDc(p.c, in);
                s.x[k].assign(in.x.begin(), in.x.begin() + in.length);
                s.blocks[k] = (*trace)[k ? "vad_deg" : "vad_ref"].Numbers();
            }
            for (const auto& f : (*fine)["frames"].items) {
                Frame frame{f[0].Long(), f[1].Long(), f[2].number, {}};
                for (long lag : f[3].Longs()) frame.lags.push_back(static_cast<int>(lag));
                s.frames.push_back(std::move(frame));
            }
            pairs.push_back(std::move(s));
        }
    }
    return pairs;
}

void Section(std::vector<double>& y, const double* h) {
    double z1 = 0, z2 = 0;
    for (double& v : y) {
        const double z0 = v - h[3] * z1 - h[4] * z2;
        v = h[0] * z0 + h[1] * z1 + h[2] * z2;
        z2 = z1;
        z1 = z0;
    }
}

void Sections(std::vector<double>& y, const Eigen::VectorXd& p) {
    for (int s = 0; s < p.size() / 5; ++s) Section(y, &p[5 * s]);
}

bool Stable(const Eigen::VectorXd& p) {
    for (int s = 0; s < p.size() / 5; ++s) {
        const double a1 = p[5 * s + 3], a2 = p[5 * s + 4];
        if (std::fabs(a2) >= 0.9999 || std::fabs(a1) >= 1 + a2 - 1e-6) return false;
    }
    return true;
}

// Levenberg-Marquardt on residuals(p), with a Jacobian from forward
// differences (kThreads columns at once). weigh(r) gives each residual's
// weight (1 or 0) for an iteration. Stops after `iterations` or when no
// step lowers the cost any more.
using Residuals = std::function<Eigen::VectorXd(const Eigen::VectorXd&)>;
void LevenbergMarquardt(const Residuals& residuals, Eigen::VectorXd& p, int iterations,
                        const std::function<Eigen::VectorXd(int, const Eigen::VectorXd&)>& weigh, bool quiet = false) {
    Eigen::VectorXd r = residuals(p);
    double lambda = 1e-2;
    const int n = static_cast<int>(p.size());
    for (int it = 0; it < iterations; ++it) {
        Eigen::MatrixXd J(r.size(), n);
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (int j; (j = next++) < n;) {
                    Eigen::VectorXd q = p;
                    const double h = 1e-6 * std::max(1.0, std::fabs(p[j]));
                    q[j] += h;
                    J.col(j) = (residuals(q) - r) / h;
                }
            });
        for (auto& t : threads) t.join();
        const Eigen::VectorXd w = weigh(it, r);
        const Eigen::MatrixXd A = J.transpose() * w.asDiagonal() * J;
        const Eigen::VectorXd g = J.transpose() * w.cwiseProduct(r);
        const double cost = w.dot(r.cwiseProduct(r));
        bool accepted = false;
        for (int tries = 0; tries < 12 && !accepted; ++tries) {
            Eigen::MatrixXd M = A;
            for (int j = 0; j < n; ++j) M(j, j) = M(j, j) * (1 + lambda) + 1e-12;
            const Eigen::VectorXd q = p + M.ldlt().solve(-g);
            if (!Stable(q)) {
                lambda *= 10;
                continue;
            }
            const Eigen::VectorXd rq = residuals(q);
            if (w.dot(rq.cwiseProduct(rq)) < cost) {
                p = q;
                r = rq;
                lambda = std::max(lambda / 3, 1e-9);
                accepted = true;
            } else {
                lambda *= 10;
            }
        }
        if (!quiet) fprintf(stderr, "  iteration %d: weighted cost %.6g\n", it, cost);
        if (!accepted && lambda > 1e6) break;
    }
}

// Step 1: the blocks alone, with the signals after the known sections kept.
struct BlockProblem {
    struct Block {
        int signal;
        long k;
        double value;
    };
    std::vector<std::vector<double>> inputs;
    std::vector<Block> blocks;

    BlockProblem(const std::vector<const Pair*>& pairs, const Eigen::VectorXd& known) {
        for (const Pair* pair : pairs) {
            for (int side = 0; side < 2; ++side) {
                const std::vector<double>& trace = pair->blocks[side];
                std::vector<double> y = pair->x[side];
                Sections(y, known);
                const long count = std::min<long>(trace.size(), y.size() / kBlock);
                bool any = false;
                for (long k = 3; k + 3 < count; ++k) {
                    bool inside = true;
                    for (int d = -3; d <= 3; ++d) inside = inside && trace[k + d] > 0;
                    if (!inside) continue;
                    blocks.push_back({static_cast<int>(inputs.size()), k, trace[k]});
                    any = true;
                }
                if (any) inputs.push_back(std::move(y));
            }
        }
    }

    // log(ours / program's) for each block (the blocks go signal by signal).
    Eigen::VectorXd Residuals(const Eigen::VectorXd& p) const {
        Eigen::VectorXd r(blocks.size());
        std::vector<double> out;
        int signal = -1;
        for (size_t b = 0; b < blocks.size(); ++b) {
            if (blocks[b].signal != signal) {
                signal = blocks[b].signal;
                out = inputs[signal];
                Sections(out, p);
            }
            const double* y = &out[blocks[b].k * kBlock];
            double e = 0;
            for (int i = 0; i < kBlock; ++i) e += y[i] * y[i];
            r[b] = std::log(e / kBlock / blocks[b].value);
        }
        return r;
    }
};

// Blocks off by more than cut weigh nothing, except in the first `open`
// iterations, where every block counts. The fit starts by bringing the
// median block to the program's level.
void FitBlocks(const BlockProblem& problem, Eigen::VectorXd& p, int iterations, double cut, int open = 0) {
    const auto residuals = [&](const Eigen::VectorXd& q) { return problem.Residuals(q); };
    {
        const Eigen::VectorXd r = residuals(p);
        std::vector<double> v(r.data(), r.data() + r.size());
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        p[0] *= std::exp(-v[v.size() / 2] / 2);
    }
    LevenbergMarquardt(residuals, p, iterations, [&](int it, const Eigen::VectorXd& r) {
        Eigen::VectorXd w(r.size());
        for (int i = 0; i < r.size(); ++i) w[i] = it < open || std::fabs(r[i]) < cut ? 1.0 : 0.0;
        return w;
    });
}

// The periodic Hann window of the fine alignment's frames.
const std::vector<double>& Window() {
    static const std::vector<double> w = [] {
        std::vector<double> v(kFrame);
        for (int i = 0; i < kFrame; ++i) v[i] = 0.5 * (1.0 - std::cos(2.0 * M_PI * i / kFrame));
        return v;
    }();
    return w;
}

// One value of a pair after the filter: log(ours / program's), and where
// wanted its gradient with respect to the taps of the fitted sections'
// impulse response (the signals after the known sections given).
struct PairValues {
    std::vector<double> residuals;
    std::vector<char> isFrame;
    Eigen::MatrixXd gradient;  // a row for each residual, when asked for
};

PairValues Evaluate(const Pair& pair, const Eigen::VectorXd& known, const Eigen::VectorXd& p, bool gradient) {
    std::vector<double> u[2], y[2];
    for (int k = 0; k < 2; ++k) {
        u[k] = pair.x[k];
        Sections(u[k], known);
        y[k] = u[k];
        Sections(y[k], p);
    }
    PairValues out;
    std::vector<std::vector<double>> rows;
    // d/dh_j of sum_i g_i y[s + i] is sum_i g_i u[s + i - j].
    auto taps = [&](const std::vector<double>& in, long s, const double* g, int n, double scale, double* row) {
        for (int i = 0; i < n; ++i) {
            const double gi = g[i] * scale;
            const long top = std::min<long>(kTaps - 1, s + i);
            const double* v = &in[s + i];
            for (long j = 0; j <= top; ++j) row[j] += gi * v[-j];
        }
    };
    // Blocks inside runs of speech.
    for (int side = 0; side < 2; ++side) {
        const std::vector<double>& trace = pair.blocks[side];
        const long count = std::min<long>(trace.size(), y[side].size() / kBlock);
        for (long k = 3; k + 3 < count; ++k) {
            bool inside = true;
            for (int d = -3; d <= 3; ++d) inside = inside && trace[k + d] > 0;
            if (!inside) continue;
            const double* v = &y[side][k * kBlock];
            double e = 0;
            for (int i = 0; i < kBlock; ++i) e += v[i] * v[i];
            out.residuals.push_back(std::log(e / kBlock / trace[k]));
            out.isFrame.push_back(0);
            if (gradient) {
                rows.emplace_back(kTaps, 0.0);
                taps(u[side], k * kBlock, v, kBlock, 2.0 / e, rows.back().data());
            }
        }
    }
    // Frames above the floor.
    const std::vector<double>& w = Window();
    const long nr = static_cast<long>(y[0].size()), nd = static_cast<long>(y[1].size());
    std::vector<double> energy[2];
    double top[2] = {0, 0};
    for (const Frame& f : pair.frames) {
        const bool in = f.ref >= 0 && f.deg >= 0 && f.ref + kFrame <= nr && f.deg + kFrame <= nd;
        for (int k = 0; k < 2; ++k) {
            double e = 0;
            if (in)
                for (int i = 0; i < kFrame; ++i) e += w[i] * w[i] * y[k][(k ? f.deg : f.ref) + i] * y[k][(k ? f.deg : f.ref) + i];
            energy[k].push_back(e);
            top[k] = std::max(top[k], e);
        }
    }
    std::vector<double> a(kFrame), b(kFrame), ga(kFrame), gb(kFrame);
    for (size_t n = 0; n < pair.frames.size(); ++n) {
        const Frame& f = pair.frames[n];
        if (f.level <= 0 || f.lags.empty() || energy[0][n] < 1e-6 * top[0] || energy[1][n] < 1e-6 * top[1]) continue;
        for (int i = 0; i < kFrame; ++i) {
            a[i] = w[i] * y[0][f.ref + i];
            b[i] = w[i] * y[1][f.deg + i];
        }
        // c(k) = sum_i a_i b_((i + k) mod n): the largest among the voted lags.
        double c = 0;
        int lag = 0;
        for (int k : f.lags) {
            double s = 0;
            for (int i = 0; i < kFrame; ++i) s += a[i] * b[(i + k) % kFrame];
            if (std::fabs(s) > std::fabs(c)) {
                c = s;
                lag = k;
            }
        }
        out.residuals.push_back(std::log(0.99 * std::fabs(c) / f.level));
        out.isFrame.push_back(1);
        if (gradient) {
            for (int i = 0; i < kFrame; ++i) {
                ga[i] = w[i] * b[(i + lag) % kFrame];
                gb[i] = w[i] * a[(i - lag + kFrame) % kFrame];
            }
            rows.emplace_back(kTaps, 0.0);
            taps(u[0], f.ref, ga.data(), kFrame, 1.0 / c, rows.back().data());
            taps(u[1], f.deg, gb.data(), kFrame, 1.0 / c, rows.back().data());
        }
    }
    if (gradient) {
        out.gradient.resize(static_cast<long>(rows.size()), kTaps);
        for (size_t i = 0; i < rows.size(); ++i)
            out.gradient.row(static_cast<long>(i)) = Eigen::Map<const Eigen::RowVectorXd>(rows[i].data(), kTaps);
    }
    return out;
}

// The values of many pairs, one pair to a thread at a time.
std::vector<PairValues> EvaluateAll(const std::vector<const Pair*>& pairs, const Eigen::VectorXd& known,
                                    const Eigen::VectorXd& p, bool gradient) {
    std::vector<PairValues> out(pairs.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (size_t i; (i = next++) < pairs.size();) out[i] = Evaluate(*pairs[i], known, p, gradient);
        });
    for (auto& t : threads) t.join();
    return out;
}

void Report(const char* what, const std::vector<const Pair*>& pairs, const Eigen::VectorXd& known,
            const Eigen::VectorXd& p) {
    const std::vector<PairValues> values = EvaluateAll(pairs, known, p, false);
    for (int frames = 0; frames < 2; ++frames) {
        long n = 0, off = 0, near = 0, closer = 0;
        for (const PairValues& v : values)
            for (size_t i = 0; i < v.residuals.size(); ++i) {
                if (v.isFrame[i] != frames) continue;
                const double r = std::fabs(v.residuals[i]);
                ++n;
                if (!frames && r >= 0.03) {
                    ++off;  // a block the program's voice activity changed
                    continue;
                }
                near += r < 1e-4;
                closer += r < 1e-5;
            }
        const long counted = n - off;
        fprintf(stderr, "   %s, %s: %ld%s, within 1e-4 %.2f %%, within 1e-5 %.2f %%\n", what, frames ? "frames" : "blocks",
                counted, frames ? "" : " (off by less than 3 %)", 100.0 * near / counted, 100.0 * closer / counted);
    }
}

// The first kTaps taps of the impulse response of sections p.
Eigen::VectorXd ImpulseResponse(const Eigen::VectorXd& p) {
    std::vector<double> h(kTaps, 0.0);
    h[0] = 1.0;
    Sections(h, p);
    return Eigen::Map<const Eigen::VectorXd>(h.data(), kTaps);
}

// Step 2 on the given pairs.
void Refine(const std::vector<const Pair*>& pairs, const Eigen::VectorXd& known, Eigen::VectorXd& p) {
    const double cuts[] = {1e-3, 1e-4, 1e-4};
    for (double cut : cuts) {
        // The quadratic model: cost(h0 + d) = c + 2 g'd + d'G d for the values within the cut.
        const std::vector<PairValues> values = EvaluateAll(pairs, known, p, true);
        Eigen::MatrixXd G = Eigen::MatrixXd::Zero(kTaps, kTaps);
        Eigen::VectorXd g = Eigen::VectorXd::Zero(kTaps);
        double c = 0;
        long used = 0, all = 0;
        for (const PairValues& v : values) {
            std::vector<long> rows;
            for (size_t i = 0; i < v.residuals.size(); ++i)
                if (std::fabs(v.residuals[i]) < cut) rows.push_back(static_cast<long>(i));
            Eigen::MatrixXd X(static_cast<long>(rows.size()), kTaps);
            Eigen::VectorXd r(static_cast<long>(rows.size()));
            for (size_t i = 0; i < rows.size(); ++i) {
                X.row(static_cast<long>(i)) = v.gradient.row(rows[i]);
                r[static_cast<long>(i)] = v.residuals[rows[i]];
            }
            G.selfadjointView<Eigen::Lower>().rankUpdate(X.transpose());
            g += X.transpose() * r;
            c += r.squaredNorm();
            used += static_cast<long>(rows.size());
            all += static_cast<long>(v.residuals.size());
        }
        G = G.selfadjointView<Eigen::Lower>();
        // As residuals: S^(1/2) V'd + S^(-1/2) V'g with G = V S V', over
        // the directions that the values determine.
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(G);
        const Eigen::VectorXd s = eigen.eigenvalues();
        std::vector<int> kept;
        for (int i = 0; i < kTaps; ++i)
            if (s[i] > 1e-14 * s[kTaps - 1]) kept.push_back(i);
        Eigen::MatrixXd B(static_cast<long>(kept.size()), kTaps);
        Eigen::VectorXd b(static_cast<long>(kept.size()));
        for (size_t i = 0; i < kept.size(); ++i) {
            const double root = std::sqrt(s[kept[i]]);
            B.row(static_cast<long>(i)) = root * eigen.eigenvectors().col(kept[i]).transpose();
            b[static_cast<long>(i)] = eigen.eigenvectors().col(kept[i]).dot(g) / root;
        }
        const Eigen::VectorXd h0 = ImpulseResponse(p);
        const auto residuals = [&](const Eigen::VectorXd& q) -> Eigen::VectorXd {
            return B * (ImpulseResponse(q) - h0) + b;
        };
        const double before = c - b.squaredNorm() + residuals(p).squaredNorm();
        LevenbergMarquardt(residuals, p, 5000, [](int, const Eigen::VectorXd& r) { return Eigen::VectorXd::Ones(r.size()); },
                           true);
        fprintf(stderr, "  within %g: %ld of %ld values; cost %.6g, by the model %.6g after the sections\n", cut, used, all,
                before, c - b.squaredNorm() + residuals(p).squaredNorm());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <quality-vectors folder>\n", argv[0]);
        return 2;
    }
    const auto pairs = LoadPairs(argv[1]);
    std::vector<std::string> sources;
    for (const Pair& s : pairs)
        if (std::find(sources.begin(), sources.end(), s.source) == sources.end()) sources.push_back(s.source);
    std::vector<const Pair*> all, fitted, apart;
    for (const Pair& s : pairs) {
        all.push_back(&s);
        const long source = std::find(sources.begin(), sources.end(), s.source) - sources.begin();
        (source % 2 == 0 ? fitted : apart).push_back(&s);
    }
    const pesq::SectionTable table = pesq::AlignmentSections(16000);
    Eigen::VectorXd known(5 * kKnownSections);
    for (int s = 0; s < kKnownSections; ++s)
        for (int j = 0; j < 5; ++j) known[5 * s + j] = table.rows[s][j];
    fprintf(stderr, "%zu pairs of %zu speakers: %zu to fit, %zu kept apart\n", all.size(), sources.size(),
            fitted.size(), apart.size());

    // 1. The blocks of the pairs to fit, from a seeded start.
    Eigen::VectorXd p(5 * kFitted);
    std::mt19937 random(1);
    std::uniform_real_distribution<double> spread(-0.3, 0.3);
    for (int s = 0; s < kFitted; ++s)
        p.segment(5 * s, 5) << 1, spread(random), spread(random), spread(random), 0.5 * spread(random);
    fprintf(stderr, "1. blocks\n");
    {
        const BlockProblem first(fitted, known);
        FitBlocks(first, p, 50, 0.2, 5);
        FitBlocks(first, p, 150, 0.03);
    }
    Report("kept apart", apart, known, p);

    // 2. Blocks and frames of the same pairs.
    fprintf(stderr, "2. blocks and frames\n");
    Refine(fitted, known, p);
    Report("fitted", fitted, known, p);
    Report("kept apart", apart, known, p);

    // 3. Every pair.
    fprintf(stderr, "3. every pair\n");
    Refine(all, known, p);
    Report("every pair", all, known, p);

    for (int s = 0; s < kFitted; ++s) {
        printf("    {");
        for (int j = 0; j < 5; ++j) printf("%.9ff%s", static_cast<float>(p[5 * s + j]), j < 4 ? ", " : "}");
        printf("%s\n", s + 1 < kFitted ? "," : "");
    }
}
