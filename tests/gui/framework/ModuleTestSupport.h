// A stand-in main frame for module dialog tests: a selected view, the
// auto-adjust setting and pending outputs that open as plain signal views.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include "gui/framework/CModuleDialog.h"
#include "gui/framework/CXTabCtrl.h"
#include "gui/framework/MainFrameServices.h"
#include "gui/framework/PendingOutputs.h"
#include "core/signal/Wav.h"
#include "gui/views/WavView.h"

namespace testing_support {

// A left click on the middle of widget, delivered through its top-level
// window as the window system would (so disabled widgets get it as well).
inline void ClickThroughWindow(QWidget* widget) {
    QWidget* top = widget->window();
    top->show();
    QWindow* handle = top->windowHandle();
    const QPointF local = widget->mapTo(top, widget->rect().center());
    const QPointF global = widget->mapToGlobal(widget->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

class FakeMainFrame : public MainFrameServices {
public:
    WavView* GetSelectedView() override { return selected.data(); }
    Wav* GetSelectedWav() override { return selected ? selected->GetWav() : nullptr; }
    void AddPendingOutput(std::unique_ptr<Wav> wav, WavView* parentView) override {
        pending.Add(std::move(wav), parentView);
    }
    void ShowPendingOutputs() override {
        pending.Show(dontShowIntermediate, [this](std::unique_ptr<Wav>& wav, WavView* parent) -> QWidget* {
            auto* view = new WavView(nullptr, wav.release(), parent);
            opened.emplace_back(view);
            return view;
        });
    }
    void OnModuleClosed(int commandId) override { closed.push_back(commandId); }
    bool IsAutoAdjustOn() const override { return autoAdjust; }

    // A source view of its own (owned by the host) showing wav, made the selection.
    WavView* OpenSource(std::unique_ptr<Wav> wav) {
        auto* view = new WavView(nullptr, wav.release(), nullptr);
        sources.emplace_back(view);
        selected = view;
        return view;
    }

    ~FakeMainFrame() override {
        for (auto& v : opened) delete v.data();
        for (auto& v : sources) delete v.data();
    }

    QPointer<WavView> selected;
    bool autoAdjust = true;
    bool dontShowIntermediate = false;
    PendingOutputs pending;
    std::vector<QPointer<WavView>> opened;
    std::vector<QPointer<WavView>> sources;
    std::vector<int> closed;
};

// A module dialog made in the tests: one page, a format requirement or a
// no-signal message, and an Apply that hands over `outputCount` copies of
// the selected signal (the second one with a graph record).
class FakeModule : public CModuleDialog {
public:
    FakeModule(int commandId = 32779, FormatRequirement format = {}, QString noSignalMessage = {})
        : CModuleDialog(130, commandId, "Fake"), format_(format), noSignalMessage_(std::move(noSignalMessage)) {}

    void OnDeactivate() override { ++deactivations; }
    void ResetParameters() override {
        ++resets;
        value = 7;
    }
    CXTabCtrl* Tabs() const { return m_tab; }

    int deactivations = 0;
    int resets = 0;
    int value = -1;
    int outputCount = 1;
    std::vector<Wav*> handedOver;

protected:
    bool OnInitDialog() override {
        m_tab->AddTab(new QWidget, "Page", "page tip");
        if (noSignalMessage_.isEmpty())
            InitModuleWithFormat("Fake description", "Fake.pdf", format_, "");
        else
            InitModule("Fake description", "Fake.pdf", noSignalMessage_, "");
        return true;
    }
    void OnApply() override {
        WavView* view = m_pMainFrame->GetSelectedView();
        if (!view) return;
        for (int i = 0; i < outputCount; ++i) {
            auto out = MakeAdjustedInput(view);
            out->m_name += " (FAKE " + std::to_string(i) + ")";
            if (i == 1) out->AllocSegments(SegmentSetTime, 100, 0, 1, 1);
            handedOver.push_back(out.get());
            m_pMainFrame->AddPendingOutput(std::move(out), view);
        }
        SetReport("Fake module has been applied :\r\n");
        m_pMainFrame->ShowPendingOutputs();
    }

private:
    FormatRequirement format_;
    QString noSignalMessage_;
};

}  // namespace testing_support
