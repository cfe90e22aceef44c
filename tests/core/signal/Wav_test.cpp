/*
 * Tests the Wav class itself: defaults, copies of a whole wav or a frame range, blank creation,
 * peak rules, per-channel min/max scans, bit-depth and channel conversions, ConvertTo, and the
 * difference signal. The expected values trace how peaks are recomputed or kept, how offsets add
 * up across range copies, and how 8-bit samples centred on 128 map to and from 16-bit values.
 */
#include <gtest/gtest.h>

#include "core/signal/Wav.h"
#include "support/TestSupport.h"

using namespace testing_support;

TEST(Wav, ConstructionDefaults) {
    Wav w;
    EXPECT_EQ(w.m_name, "default");
    EXPECT_EQ(w.m_info, "");
    EXPECT_EQ(w.m_mainLabel, "Signal");
    EXPECT_EQ(w.m_kind, WavKindDerived);
    EXPECT_TRUE(w.m_tilePopups);
    EXPECT_EQ(w.m_frames, 0);
    EXPECT_EQ(w.ComputePeak(), 0);
}

TEST(Wav, CreateFromCopiesWholeOrRangeAndTracksOffset) {
    auto src = MakeWav16({10, -20, 30, -40, 50, 7});
    src->m_peak = 999;  // a whole copy keeps the peak as it is
    src->m_offset = 100;
    src->m_info = "log";
    Wav whole;
    // A range of 0, 0 copies the whole wav, keeping peak, offset and info.
    ASSERT_TRUE(whole.CreateFrom(src.get(), false, WavKindSource, 0, 0));
    EXPECT_EQ(whole.m_peak, 999);
    EXPECT_EQ(whole.m_offset, 100);
    EXPECT_EQ(whole.m_info, "log");
    EXPECT_EQ(whole.m_kind, WavKindSource);
    EXPECT_EQ(SamplesOf(whole), SamplesOf(*src));

    Wav range;
    // Frames [1, 4) give three samples; the peak is recomputed as 40 from -40, and the offset
    // becomes 100 + 1.
    ASSERT_TRUE(range.CreateFrom(src.get(), false, WavKindDerived, 1, 4));
    EXPECT_EQ(SamplesOf(range), (std::vector<int>{-20, 30, -40}));
    EXPECT_EQ(range.m_peak, 40);
    EXPECT_EQ(range.m_offset, 101);
    Wav rangeOfRange;
    ASSERT_TRUE(rangeOfRange.CreateFrom(&range, false, WavKindDerived, 1, 2));
    // Offsets add up: a copy from frame 1 of the 101-offset copy lands at 102.
    EXPECT_EQ(rangeOfRange.m_offset, 102);

    auto src8 = MakeWav8({0, 255, 200});
    Wav blank;
    // A blank copy keeps the format with silent samples: 8-bit silence is stored as 128 and reads
    // as 0.
    ASSERT_TRUE(blank.CreateFrom(src8.get(), true, WavKindDerived, 0, 0));
    EXPECT_EQ(SamplesOf(blank), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(blank.Samples8()[0], 128);
    EXPECT_EQ(blank.m_peak, 0);

    Wav bad;
    // A start past the end and an end past the 6 frames are both refused.
    EXPECT_FALSE(bad.CreateFrom(src.get(), false, WavKindDerived, 3, 2));
    EXPECT_FALSE(bad.CreateFrom(src.get(), false, WavKindDerived, 0, 7));
}

TEST(Wav, CreateBlankTruncatesDuration) {
    Wav w;
    ASSERT_TRUE(w.CreateBlank(true, 8000, 0.5f, 1, 2, " ", WavKindSource));
    // 8000 Hz for 0.5 s gives 4000 frames, all zero.
    EXPECT_EQ(w.m_frames, 4000);
    EXPECT_EQ(w.m_mainLabel, " ");
    EXPECT_EQ(w.m_bitsPerSample, 16);
    EXPECT_EQ(w.Samples16()[3999], 0);
}

TEST(Wav, PeakRulesForWidthsTracksAndFixedPeak) {
    // The magnitude of -32768 is capped at 32767; for 8-bit, 0 lies 128 from the 128 centre and
    // 200 only 72.
    EXPECT_EQ(MakeWav16({1000, -32768, 5})->ComputePeak(), 32767);
    EXPECT_EQ(MakeWav8({200, 0})->ComputePeak(), 128);

    auto w = MakeWav16({100, -200, 300});
    ASSERT_TRUE(w->AllocTracks(1, ""));  // main waveform hidden: only tracks count
    int16_t* t = nullptr;
    ASSERT_TRUE(w->AddTrack16("pitch", TrackStylePolyline, &t));
    t[0] = 7;
    t[1] = -9;
    t[2] = 3;
    // Only the track counts: |-9| = 9, while the hidden main signal's 300 is ignored.
    EXPECT_EQ(w->ComputePeak(), 9);

    w->SetFixedPeak(50);
    EXPECT_EQ(w->UpdatePeak(), 0);
    // A fixed peak survives UpdatePeak, which returns 0.
    EXPECT_EQ(w->m_peak, 50);
}

TEST(Wav, GetMinMaxPerChannelAndEmptyRange) {
    auto s = MakeWav16({1, -5, 3, 9, -2, 4}, 2);
    int lo, hi;
    // Interleaved frames {1,-5}, {3,9}, {-2,4}: channel 1 over frames 0..2 spans -2..3.
    s->GetMinMax(1, 0, 3, &lo, &hi);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 3);
    // A range running past both ends is clamped to the frames present.
    s->GetMinMax(2, -10, 100, &lo, &hi);
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, 9);
    auto e = MakeWav8({10, 20});
    e->GetMinMax(1, 1, 1, &lo, &hi);
    // An empty range leaves the minimum above the maximum, with these values.
    EXPECT_EQ(lo, 32639);
    EXPECT_EQ(hi, -32896);
}

TEST(Wav, BitDepthConversionsMapTheDocumentedValues) {
    auto w = MakeWav16({-32768, -1, 0, 32767});
    ASSERT_TRUE(w->To8Bit());
    EXPECT_EQ(w->m_bitsPerSample, 8);
    std::vector<int> bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(w->Samples8()[i]);
    // The high byte plus 128: -32768 to 0, -1 to 127, 0 to 128, 32767 to 255.
    EXPECT_EQ(bytes, (std::vector<int>{0, 127, 128, 255}));

    auto b = MakeWav8({0, 128, 255});
    ASSERT_TRUE(b->To16Bit());
    // The reverse subtracts 128 and shifts up 8 bits, so 255 gives 32512; the peak is recomputed
    // as 32767 from -32768.
    EXPECT_EQ(SamplesOf(*b), (std::vector<int>{-32768, 0, 32512}));
    EXPECT_EQ(b->m_peak, 32767);
}

TEST(Wav, ChannelConversionsDropTracksAndKeepPeak) {
    auto w = MakeWav16({1, 1000, 2, 2000}, 2);
    ASSERT_EQ(w->m_peak, 2000);
    ASSERT_TRUE(w->AllocTracks(1, "Signal"));
    ASSERT_TRUE(w->ToMono());
    // ToMono keeps the first channel, keeps the peak of 2000 that came from the dropped channel,
    // and drops the tracks.
    EXPECT_EQ(SamplesOf(*w), (std::vector<int>{1, 2}));
    EXPECT_EQ(w->m_peak, 2000);
    EXPECT_EQ(w->m_trackCount, 0);
    ASSERT_TRUE(w->ToStereo());
    // ToStereo copies each sample to both channels.
    EXPECT_EQ(SamplesOf(*w), (std::vector<int>{1, 1, 2, 2}));
}

TEST(Wav, ConvertToAppliesRateChannelsBitsInOrder) {
    auto w = MakeWav16({1, 2, 3});
    EXPECT_TRUE(w->ConvertTo(0, 0, 0));
    EXPECT_EQ(SamplesOf(*w), (std::vector<int>{1, 2, 3}));

    std::vector<uint8_t> stereo8(44100 * 2 / 10, 128);
    auto s = MakeWav8(stereo8, 2, 44100);
    // Here 0x8000 gives 16 bits, and 0x80 gives 8 bits further down.
    ASSERT_TRUE(s->ConvertTo(1, 0x8000, 8000));
    EXPECT_EQ(s->m_sampleRate, 8000u);
    EXPECT_EQ(s->m_channels, 1);
    EXPECT_EQ(s->m_bitsPerSample, 16);
    // 44100 to 8000 reduces to 80/441, so 4410 frames become 800.
    EXPECT_EQ(s->m_frames, 4410 * 80 / 441);

    auto t = MakeWav16({100, 200});
    ASSERT_TRUE(t->ConvertTo(0, 0x80, 0));
    EXPECT_EQ(t->m_bitsPerSample, 8);
}

TEST(Wav, DifferenceSaturatesAndNeedsSameFormat) {
    auto a = MakeWav16({30000, 5});
    auto b = MakeWav16({-30000, 7});
    std::unique_ptr<Wav> d(MakeDifferenceSignal(a.get(), b.get()));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->m_kind, WavKindDifference);
    // 30000 - (-30000) = 60000 saturates to 32767; 5 - 7 = -2.
    EXPECT_EQ(SamplesOf(*d), (std::vector<int>{32767, -2}));

    auto a8 = MakeWav8({0, 200});
    auto b8 = MakeWav8({255, 100});
    std::unique_ptr<Wav> d8(MakeDifferenceSignal(a8.get(), b8.get()));
    ASSERT_TRUE(d8);
    EXPECT_EQ(d8->Samples8()[0], 0);
    // 8-bit differences are taken about 128: (0-128) - (255-128) = -255 clamps to byte 0, and 72 -
    // (-28) = 100 gives 228.
    EXPECT_EQ(d8->Samples8()[1], 228);

    auto shorter = MakeWav16({1});
    // Different lengths give no signal, and a null wav never matches a format.
    EXPECT_EQ(MakeDifferenceSignal(a.get(), shorter.get()), nullptr);
    EXPECT_FALSE(IsSameWavFormat(a.get(), nullptr));
}
