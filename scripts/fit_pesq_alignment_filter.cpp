// Identifies the 16000 Hz input filter of the PESQ time alignment from the
// ITU-T P.862 reference program's own intermediate values, and prints its
// last five sections as the last five rows of kAlign16k in
// src/core/measures/pesq/PesqFilters.cpp.
//
// The program's voice-activity value of a speech block is the mean square of
// the block after its input filter, so every such block gives one equation
// for the filter. The signals before the filter are our own (levelled,
// DC removed: Prepare and RemoveDc, which the 8000 Hz trace confirms), the
// values come from quality-vectors/pesq-trace. The first seven sections of
// the program's table are known (the engine's table holds them), the last
// five are not; those five are fitted to the logarithms of the energies by
// Levenberg-Marquardt:
//   1. on every fourth pair, from a seeded start, first with every block
//      counting, then dropping blocks off by more than 20 %, then more than
//      3 %; the other three quarters of the pairs are kept for the check
//      printed after this step;
//   2. on every pair, dropping blocks off by more than 3 %.
// Only blocks inside a run of speech are used (three speech blocks on each
// side), so the program's ramps at the edges of speech stay out; the blocks
// dropped are those that the program's voice activity changed otherwise
// (joined pauses).
//
// Offline tool, run by hand; the build makes it as
// build/tests/wavelore_fit_pesq_filter. From the repository:
//   build/tests/wavelore_fit_pesq_filter ../shared/quality-vectors > rows.txt
// It takes about ten minutes on eight cores; progress goes to stderr.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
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
constexpr int kBlock = 64;
constexpr double kOutlier = 0.03;  // beyond it a block weighs nothing in the end

// The first seven sections of the program's table (those of the engine's
// table), {b0, b1, b2, a1, a2}.
constexpr int kKnownSections = 7;

struct Signal {
    std::vector<double> x;      // before the filter
    std::vector<double> trace;  // the program's value of each block
};

struct Block {
    int signal;
    long k;
    double value;
};

std::vector<float> Load(const std::string& path) {
    Wav w;
    if (!w.LoadFile(path.c_str(), WavKindSource)) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        exit(1);
    }
    return std::vector<float>(w.Samples16(), w.Samples16() + w.m_frames);
}

// Both signals of every 16000 Hz pair, in the order of the folders' lists.
std::vector<std::pair<Signal, Signal>> LoadPairs(const std::string& vectors) {
    std::vector<std::pair<Signal, Signal>> pairs;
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
            std::string text, error;
            const std::string stem = deg.substr(0, deg.size() - 4);
            if (!testing_support::ReadGzipFile(vectors + "/pesq-trace/" + dir + "/" + stem + ".json.gz", &text)) {
                fprintf(stderr, "no trace for %s\n", stem.c_str());
                exit(1);
            }
            const auto trace = testing_support::ParseJson(text, &error);
            Signal s[2];
            for (int k = 0; k < 2; ++k) {
                pesq::Padded in = k ? p.deg : p.ref;
                pesq::RemoveDc(p.c, in);
                s[k].x.assign(in.x.begin(), in.x.begin() + in.length);
                s[k].trace = (*trace)[k ? "vad_deg" : "vad_ref"].Numbers();
            }
            pairs.emplace_back(std::move(s[0]), std::move(s[1]));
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

// The blocks that enter the fit, and the signals they lie in after the
// sections that stay fixed.
struct Problem {
    std::vector<std::vector<double>> inputs;
    std::vector<Block> blocks;
    int sections = 0;

    Problem(const std::vector<const Signal*>& signals, const std::vector<const double*>& fixed, int fitted)
        : sections(fitted) {
        for (const Signal* s : signals) {
            std::vector<double> y = s->x;
            for (const double* h : fixed) Section(y, h);
            const long blocks = std::min<long>(s->trace.size(), y.size() / kBlock);
            bool any = false;
            for (long k = 3; k + 3 < blocks; ++k) {
                bool inside = true;
                for (int d = -3; d <= 3; ++d) inside = inside && s->trace[k + d] > 0;
                if (!inside) continue;
                this->blocks.push_back({static_cast<int>(inputs.size()), k, s->trace[k]});
                any = true;
            }
            if (any) inputs.push_back(std::move(y));
        }
    }

    // log(ours / program's) for each block.
    Eigen::VectorXd Residuals(const Eigen::VectorXd& p) const {
        std::vector<std::vector<double>> out(inputs.size());
        for (size_t i = 0; i < inputs.size(); ++i) {
            out[i] = inputs[i];
            for (int s = 0; s < sections; ++s) Section(out[i], &p[5 * s]);
        }
        Eigen::VectorXd r(blocks.size());
        for (size_t b = 0; b < blocks.size(); ++b) {
            const double* y = &out[blocks[b].signal][blocks[b].k * kBlock];
            double e = 0;
            for (int i = 0; i < kBlock; ++i) e += y[i] * y[i];
            r[b] = std::log(e / kBlock / blocks[b].value);
        }
        return r;
    }
};

bool Stable(const Eigen::VectorXd& p, int sections) {
    for (int s = 0; s < sections; ++s) {
        const double a1 = p[5 * s + 3], a2 = p[5 * s + 4];
        if (std::fabs(a2) >= 0.9999 || std::fabs(a1) >= 1 + a2 - 1e-6) return false;
    }
    return true;
}

void Report(const char* what, const Eigen::VectorXd& r) {
    long near = 0, closer = 0;
    for (double v : r) {
        near += std::fabs(v) < 0.01;
        closer += std::fabs(v) < 0.001;
    }
    fprintf(stderr, "%s: %ld blocks, %ld within 1 %%, %ld within 0.1 %%\n", what, static_cast<long>(r.size()), near,
            closer);
}

// Levenberg-Marquardt with a Jacobian from forward differences (one thread a
// column at a time, eight at once). Blocks off by more than cut weigh
// nothing, except in the first `open` iterations, where every block counts.
// Each fit starts by bringing the median block to the program's level.
void Fit(const Problem& problem, Eigen::VectorXd& p, int iterations, double cut, int open = 0) {
    Eigen::VectorXd r = problem.Residuals(p);
    {
        std::vector<double> v(r.data(), r.data() + r.size());
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        p[0] *= std::exp(-v[v.size() / 2] / 2);
        r = problem.Residuals(p);
    }
    double lambda = 1e-2;
    const int n = static_cast<int>(p.size());
    for (int it = 0; it < iterations; ++it) {
        Eigen::MatrixXd J(r.size(), n);
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int j; (j = next++) < n;) {
                    Eigen::VectorXd q = p;
                    const double h = 1e-6 * std::max(1.0, std::fabs(p[j]));
                    q[j] += h;
                    J.col(j) = (problem.Residuals(q) - r) / h;
                }
            });
        for (auto& t : threads) t.join();
        Eigen::VectorXd w(r.size());
        for (int i = 0; i < r.size(); ++i) w[i] = it < open || std::fabs(r[i]) < cut ? 1.0 : 0.0;
        const Eigen::MatrixXd A = J.transpose() * w.asDiagonal() * J;
        const Eigen::VectorXd g = J.transpose() * w.cwiseProduct(r);
        const double cost = w.dot(r.cwiseProduct(r));
        bool accepted = false;
        for (int tries = 0; tries < 12 && !accepted; ++tries) {
            Eigen::MatrixXd M = A;
            for (int j = 0; j < n; ++j) M(j, j) = M(j, j) * (1 + lambda) + 1e-12;
            const Eigen::VectorXd q = p + M.ldlt().solve(-g);
            if (!Stable(q, problem.sections)) {
                lambda *= 10;
                continue;
            }
            const Eigen::VectorXd rq = problem.Residuals(q);
            if (w.dot(rq.cwiseProduct(rq)) < cost) {
                p = q;
                r = rq;
                lambda = std::max(lambda / 3, 1e-9);
                accepted = true;
            } else {
                lambda *= 10;
            }
        }
        fprintf(stderr, "  iteration %d: weighted cost %.6g\n", it, cost);
        if (!accepted && lambda > 1e6) break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <quality-vectors folder>\n", argv[0]);
        return 2;
    }
    const auto pairs = LoadPairs(argv[1]);
    std::vector<const Signal*> all, quarter, rest;
    for (size_t i = 0; i < pairs.size(); ++i) {
        for (const Signal* s : {&pairs[i].first, &pairs[i].second}) {
            all.push_back(s);
            (i % 4 == 0 ? quarter : rest).push_back(s);
        }
    }
    const pesq::SectionTable table = pesq::AlignmentSections(16000);
    std::vector<double> knownRows;
    for (int s = 0; s < kKnownSections; ++s) knownRows.insert(knownRows.end(), table.rows[s], table.rows[s] + 5);
    std::vector<const double*> known;
    for (int s = 0; s < kKnownSections; ++s) known.push_back(&knownRows[5 * s]);
    const int fitted = kSections - kKnownSections;

    // 1. On a quarter of the pairs.
    Problem first(quarter, known, fitted);
    Eigen::VectorXd p(5 * fitted);
    std::mt19937 random(1);
    std::uniform_real_distribution<double> spread(-0.3, 0.3);
    for (int s = 0; s < fitted; ++s)
        p.segment(5 * s, 5) << 1, spread(random), spread(random), spread(random), 0.5 * spread(random);
    fprintf(stderr, "1. a quarter of the pairs\n");
    Fit(first, p, 50, 0.2, 5);
    Fit(first, p, 150, kOutlier);
    Report("   pairs fitted", first.Residuals(p));
    Report("   pairs kept apart", Problem(rest, known, fitted).Residuals(p));

    // 2. On every pair.
    fprintf(stderr, "2. every pair\n");
    Problem whole(all, known, fitted);
    Fit(whole, p, 10, kOutlier);
    Report("   every pair", whole.Residuals(p));

    for (int s = 0; s < fitted; ++s) {
        printf("    {");
        for (int j = 0; j < 5; ++j) printf("%.9ff%s", static_cast<float>(p[5 * s + j]), j < 4 ? ", " : "}");
        printf("%s\n", s + 1 < fitted ? "," : "");
    }
}
