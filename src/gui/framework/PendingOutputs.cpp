/*
 * Holds result signals until Show opens their windows through the caller's opener. Each signal
 * keeps a guarded pointer to the view it came from. Add drops a null signal. Show empties the list
 * before any window is made, and names every signal it had to free in one warning.
 */
#include "gui/framework/PendingOutputs.h"

#include <string>

#include "core/framework/ModuleOutputs.h"
#include "core/signal/Notify.h"
#include "core/signal/Wav.h"
#include "gui/views/WavView.h"

PendingOutputs::~PendingOutputs() = default;

void PendingOutputs::Add(std::unique_ptr<Wav> wav, WavView* parentView) {
    if (!wav) return;
    m_records.push_back(Record{std::move(wav), QPointer<WavView>(parentView)});
}

const Wav* PendingOutputs::WavAt(size_t i) const { return i < m_records.size() ? m_records[i].wav.get() : nullptr; }

void PendingOutputs::Clear() { m_records.clear(); }

QWidget* PendingOutputs::Show(bool dontShowIntermediate, const WindowOpener& open) {
    // Take the records first: a box shown below runs the event loop.
    std::vector<Record> records;
    records.swap(m_records);
    if (records.empty()) return nullptr;
    // Shrinking to one record destroys the others, freeing their signals.
    if (dontShowIntermediate) records.resize(1);

    std::string lost;
    QWidget* first = nullptr;
    for (size_t i = 0; i < records.size(); ++i) {
        Record& r = records[i];
        // The name is copied first, because an opener that succeeds leaves r.wav null.
        const std::string name = r.wav->m_name;
        if (!r.parent) {
            lost += "\n\"" + name + "\": its source window was closed";
            r.wav.reset();
            continue;
        }
        PrepareOutputForShow(*r.wav, dontShowIntermediate);
        QWidget* frame = open ? open(r.wav, r.parent.data()) : nullptr;
        if (!frame) {
            if (r.wav) lost += "\n\"" + name + "\": no window could be made";
            r.wav.reset();
            continue;
        }
        if (!first) first = frame;
    }
    if (!lost.empty()) Notify("These results could not be shown and were discarded:" + lost, BoxIcon::Warning, "Error");
    return first;
}
