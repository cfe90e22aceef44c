/*
 * Tests PendingOutputs: outputs are added with their parent view and opened by Show through a
 * given opener, in the order added. Show returns the first window opened, or null when none opens,
 * and adds the report separator to each output's info. With intermediate windows off, only the
 * first output opens, without graph records, and the rest are freed. Outputs that fail to open, or
 * whose parent is gone, are freed and named in a message, and Clear frees whatever is still
 * waiting. CountedWav counts frees; Bench records what opened.
 */
#include "gui/framework/PendingOutputs.h"

#include <gtest/gtest.h>

#include "core/signal/Wav.h"
#include "support/TestSupport.h"
#include "gui/views/WavView.h"

using namespace testing_support;

namespace {

// A signal that counts its deletions.
struct CountedWav : Wav {
    explicit CountedWav(int* deletions) : deletions_(deletions) {}
    // Each destruction raises the shared counter, which tells freed outputs from opened ones.
    ~CountedWav() override { ++*deletions_; }
    int* deletions_;
};

struct Bench {
    int deletions = 0;
    std::unique_ptr<WavView> parent{new WavView(nullptr, MakeWav16({1, 2}).release(), nullptr)};
    std::vector<std::unique_ptr<WavView>> windows;
    std::vector<std::string> openedNames;
    PendingOutputs pending;

    // A derived two-sample signal with the given name and the info "report\r\n". withGraph gives
    // it one time-segment graph record.
    std::unique_ptr<Wav> Output(const std::string& name, bool withGraph = false) {
        auto wav = std::make_unique<CountedWav>(&deletions);
        auto samples = MakeWav16({1, 2});
        wav->CreateFrom(samples.get(), false, WavKindDerived);
        wav->m_name = name;
        wav->m_info = "report\r\n";
        if (withGraph) wav->AllocSegments(SegmentSetTime, 1, 0, 1, 1);
        return wav;
    }
    PendingOutputs::WindowOpener Opener(const std::string& failFor = "") {
        // Returns null for the output named failFor. Any other output is released into a WavView
        // that the bench keeps, so the opener owns what it opens.
        return [this, failFor](std::unique_ptr<Wav>& wav, WavView* parentView) -> QWidget* {
            EXPECT_EQ(parentView, parent.get());
            if (wav->m_name == failFor) return nullptr;
            openedNames.push_back(wav->m_name);
            windows.push_back(std::make_unique<WavView>(nullptr, wav.release(), parentView));
            return windows.back().get();
        };
    }
};

const std::string kSeparator = "\r\n" + std::string(68, '-') + "\r\n";

}  // namespace

TEST(PendingOutputs, OpensEveryOutputInOrderPreparedAndReturnsTheFirst) {
    Bench b;
    RecordingNotifier boxes;
    b.pending.Add(b.Output("main"), b.parent.get());
    b.pending.Add(b.Output("graphs", true), b.parent.get());
    b.pending.Add(b.Output("diff"), b.parent.get());
    QWidget* first = b.pending.Show(false, b.Opener());
    ASSERT_EQ(b.windows.size(), 3u);
    EXPECT_EQ(b.openedNames, (std::vector<std::string>{"main", "graphs", "diff"}));
    EXPECT_EQ(first, b.windows[0].get());
    EXPECT_EQ(b.pending.Count(), 0u);
    // Each opened output's info gains the separator.
    for (auto& w : b.windows) EXPECT_EQ(w->GetWav()->m_info, "report\r\n" + kSeparator);
    EXPECT_EQ(b.windows[1]->GetWav()->m_graphCount[SegmentSetTime], 1);  // graph records kept
    EXPECT_EQ(b.deletions, 0);
    EXPECT_TRUE(boxes.messages.empty());
    EXPECT_EQ(b.pending.Show(false, b.Opener()), nullptr);  // nothing left
}

TEST(PendingOutputs, WithoutIntermediateWindowsOnlyTheFirstOpensWithoutGraphs) {
    Bench b;
    b.pending.Add(b.Output("main", true), b.parent.get());
    b.pending.Add(b.Output("second"), b.parent.get());
    b.pending.Add(b.Output("third"), b.parent.get());
    b.pending.Show(true, b.Opener());
    EXPECT_EQ(b.openedNames, std::vector<std::string>{"main"});
    EXPECT_EQ(b.windows[0]->GetWav()->m_graphCount[SegmentSetTime], 0);
    // The two outputs that were not opened were freed.
    EXPECT_EQ(b.deletions, 2);
}

TEST(PendingOutputs, OutputsThatCannotBeShownAreFreedAndReported) {
    Bench b;
    RecordingNotifier boxes;
    b.pending.Add(b.Output("no window"), b.parent.get());
    b.pending.Add(b.Output("shown"), b.parent.get());
    QWidget* first = b.pending.Show(false, b.Opener("no window"));
    ASSERT_EQ(b.windows.size(), 1u);
    EXPECT_EQ(first, b.windows[0].get());
    EXPECT_EQ(b.deletions, 1);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_NE(boxes.messages[0].find("\"no window\""), std::string::npos);

    // The parent window closes before the outputs are shown.
    boxes.messages.clear();
    b.pending.Add(b.Output("orphan"), b.parent.get());
    // The parent view is deleted before Show, so the pending output cannot open and is freed and
    // reported.
    b.parent.reset();
    EXPECT_EQ(b.pending.Show(false, b.Opener()), nullptr);
    EXPECT_EQ(b.deletions, 2);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_NE(boxes.messages[0].find("\"orphan\""), std::string::npos);

    // The main frame closing frees what is still pending.
    b.pending.Add(b.Output("left"), nullptr);
    // Clear frees the output left waiting, bringing the deletions to 3.
    b.pending.Clear();
    EXPECT_EQ(b.deletions, 3);
}
