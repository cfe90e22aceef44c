// Opens a module dialog the way the registry does, on a stand-in main frame.
#pragma once

#include <QWidget>

#include "gui/framework/ModuleRegistry.h"
#include "gui/framework/ModuleTestSupport.h"

namespace testing_support {

// The dialog of T's command made by the registry's factory, created in bar
// (sized like the Modules Bar) and reset; null when any step fails.
template <class T>
T* OpenModuleDialog(FakeMainFrame& host, QWidget& bar) {
    bar.resize(258, 600);
    auto* dlg = dynamic_cast<T*>(CreateModuleDialog(T::kCommandId));
    if (!dlg) return nullptr;
    dlg->m_pMainFrame = &host;
    if (!dlg->Create(&bar)) {
        delete dlg;
        return nullptr;
    }
    dlg->ResetParameters();
    return dlg;
}

}  // namespace testing_support
