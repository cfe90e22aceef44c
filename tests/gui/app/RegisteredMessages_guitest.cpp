// Named messages: one number per name, sent versus posted delivery, and
// records that travel by value and are dropped with a vanished receiver.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <memory>
#include <vector>

#include "gui/app/RegisteredMessages.h"

namespace {

// Counts live copies, so that a lost or leaked record shows.
struct CountedRecord {
    static inline int live = 0;
    int value = 0;
    std::vector<int> payload = std::vector<int>(64, 7);  // heap memory the leak checker can see
    explicit CountedRecord(int v) : value(v) { ++live; }
    CountedRecord(const CountedRecord& o) : value(o.value), payload(o.payload) { ++live; }
    CountedRecord& operator=(const CountedRecord&) = default;
    ~CountedRecord() { --live; }
};

// Logs the messages it handles; answers with wParam + 1.
class Receiver : public QObject {
public:
    struct Entry {
        unsigned id;
        uintptr_t wParam;
        intptr_t lParam;
        int recordValue;  // -1 without a record
    };
    std::vector<Entry> log;

protected:
    bool event(QEvent* e) override {
        if (e->type() != RegisteredMessageEvent::Type()) return QObject::event(e);
        auto* m = static_cast<RegisteredMessageEvent*>(e);
        const auto* record = std::any_cast<CountedRecord>(&m->message.record);
        log.push_back({m->message.id, m->message.wParam, m->message.lParam, record ? record->value : -1});
        m->result = static_cast<intptr_t>(m->message.wParam) + 1;
        return true;
    }
};

}  // namespace

TEST(RegisteredMessages, OneNumberPerName) {
    const unsigned program[] = {WM_EXTERN_ZOOM_IN, WM_UPDATE_MODULE,     WM_DELETE_ENTRY,       WM_INPUTWND_CLOSED,
                                WM_LISTDELENTRY,   WM_LISTADDENTRY,      WM_LISTUPDENTRY,       WM_MFWHIDE,
                                WM_TAB_SETTINGS_TRUE, WM_TAB_SETTINGS_FALSE, WM_END_MFW};
    const char* names[] = {"EXTERN_ZOOM_IN",  "UPDATE_MODULE", "DELETE_ENTRY", "INPUTWND_CLOSED",
                           "LISTDELENTRY",    "LISTADDENTRY",  "LISTUPDENTRY", "MFWHIDE",
                           "TAB_SETTINGS_TRUE", "TAB_SETTINGS_FALSE", "END_MFW"};
    for (size_t i = 0; i < std::size(program); ++i) {
        EXPECT_EQ(RegisterMessage(names[i]), program[i]) << names[i];
        EXPECT_GE(program[i], 0xC000u);
        if (i > 0) {
            EXPECT_GT(program[i], program[i - 1]) << "registered in order";
        }
    }
    const unsigned other = RegisterMessage("SOME_OTHER_MESSAGE");
    EXPECT_GT(other, WM_END_MFW);
    EXPECT_EQ(RegisterMessage(std::string("SOME_OTHER_MESSAGE")), other);
    EXPECT_EQ(RegisterMessage(""), 0u);
}

TEST(RegisteredMessages, WordPacking) {
    // A point at 1000 Hz with amplitude 30000.
    EXPECT_EQ(MakeLong(1000, 30000), 30000 * 65536 + 1000);
    EXPECT_EQ(LowWord(MakeLong(1000, 65534)), 1000);
    EXPECT_EQ(HighWord(MakeLong(1000, 65534)), 65534);
    // Each word keeps its low 16 bits only.
    EXPECT_EQ(LowWord(MakeLong(70000, 5)), 70000 - 65536);
    EXPECT_EQ(HighWord(MakeLong(70000, 5)), 5);
}

TEST(RegisteredMessages, SentAtOncePostedFromTheEventLoopInOrder) {
    Receiver r;
    EXPECT_TRUE(PostRegisteredMessage(&r, WM_UPDATE_MODULE, 1, 11));
    EXPECT_EQ(SendRegisteredMessage(&r, WM_INPUTWND_CLOSED, 2, 22), 3);
    EXPECT_TRUE(PostRegisteredMessage(&r, WM_DELETE_ENTRY, 3, 33));
    ASSERT_EQ(r.log.size(), 1u);  // only the sent one so far
    EXPECT_EQ(r.log[0].id, WM_INPUTWND_CLOSED);

    QCoreApplication::sendPostedEvents(&r);
    ASSERT_EQ(r.log.size(), 3u);
    EXPECT_EQ(r.log[1].id, WM_UPDATE_MODULE);
    EXPECT_EQ(r.log[1].wParam, 1u);
    EXPECT_EQ(r.log[1].lParam, 11);
    EXPECT_EQ(r.log[2].id, WM_DELETE_ENTRY);
    EXPECT_EQ(r.log[2].lParam, 33);

    // A receiver that does not handle the message answers 0.
    QObject plain;
    EXPECT_EQ(SendRegisteredMessage(&plain, WM_MFWHIDE, 5, 0), 0);
}

TEST(RegisteredMessages, RecordsTravelByValueAndAreDroppedWithTheirReceiver) {
    CountedRecord::live = 0;
    {
        Receiver r;
        EXPECT_EQ(SendRegisteredMessage(&r, WM_LISTADDENTRY, 0, 0, CountedRecord(440)), 1);
        PostRegisteredMessage(&r, WM_LISTDELENTRY, 0, 0, CountedRecord(441));
        EXPECT_EQ(CountedRecord::live, 1);  // the posted one waits in the queue
        QCoreApplication::sendPostedEvents(&r);
        ASSERT_EQ(r.log.size(), 2u);
        EXPECT_EQ(r.log[0].recordValue, 440);
        EXPECT_EQ(r.log[1].recordValue, 441);
        EXPECT_EQ(CountedRecord::live, 0);  // the receiver frees nothing
    }

    // Posted to a receiver that is deleted before the event loop runs.
    auto gone = std::make_unique<Receiver>();
    PostRegisteredMessage(gone.get(), WM_LISTUPDENTRY, 0, 0, CountedRecord(1));
    PostRegisteredMessage(gone.get(), WM_LISTUPDENTRY, 0, 0, CountedRecord(2));
    EXPECT_EQ(CountedRecord::live, 2);
    gone.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(CountedRecord::live, 0);

    // Sent or posted to a receiver that is already gone (a null guard).
    EXPECT_EQ(SendRegisteredMessage(nullptr, WM_LISTADDENTRY, 0, 0, CountedRecord(3)), 0);
    EXPECT_FALSE(PostRegisteredMessage(nullptr, WM_LISTADDENTRY, 0, 0, CountedRecord(4)));
    EXPECT_EQ(CountedRecord::live, 0);
}
