// The result signals of one Apply, held by the main frame until their windows
// exist: each with the view it was derived from, in the order they came.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class Wav;
class WavView;

class PendingOutputs {
public:
    // Opens wav as a new window of parentView's document and returns its frame.
    // On success it takes wav (leaves it null); on failure it may leave wav to
    // the caller, which frees it and reports it.
    using WindowOpener = std::function<QWidget*(std::unique_ptr<Wav>& wav, WavView* parentView)>;

    PendingOutputs() = default;
    ~PendingOutputs();
    PendingOutputs(const PendingOutputs&) = delete;
    PendingOutputs& operator=(const PendingOutputs&) = delete;

    void Add(std::unique_ptr<Wav> wav, WavView* parentView);
    // Opens the outputs (only the first, without graph windows, when
    // dontShowIntermediate; the others are freed), each prepared by
    // PrepareOutputForShow, and empties the list. An output whose parent view
    // was closed meanwhile, or for which no window could be made, is freed and
    // named in one "Error" box. Returns the frame of the first output shown, or null.
    QWidget* Show(bool dontShowIntermediate, const WindowOpener& open);
    // Frees every output (the main frame closing).
    void Clear();
    size_t Count() const { return m_records.size(); }
    const Wav* WavAt(size_t i) const;

private:
    struct Record {
        std::unique_ptr<Wav> wav;
        QPointer<WavView> parent;
    };
    std::vector<Record> m_records;
};
