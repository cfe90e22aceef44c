/*
 * Routes user messages and yes/no questions through one replaceable Notifier. Until another is
 * set, a fallback writes each message to standard error and answers every question with yes.
 */
#include "core/signal/Notify.h"

#include <cstdio>

namespace {

class StderrNotifier : public Notifier {
public:
    void Show(const std::string& text, const std::string& caption, BoxIcon) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    bool Ask(const std::string& text, const std::string& caption) override {
        std::fprintf(stderr, "%s: %s (answered Yes)\n", caption.c_str(), text.c_str());
        return true;
    }
};

StderrNotifier g_default;
Notifier* g_current = &g_default;

}  // namespace

Notifier* SetNotifier(Notifier* n) {
    Notifier* old = g_current;
    // Passing null puts the fallback back in place.
    g_current = n ? n : &g_default;
    // The fallback is reported as nullptr, so passing the returned value back to SetNotifier
    // restores whatever was in place before.
    return old == &g_default ? nullptr : old;
}

Notifier* GetNotifier() { return g_current; }

void Notify(const std::string& text, BoxIcon icon, const std::string& caption) { g_current->Show(text, caption, icon); }

bool AskYesNo(const std::string& text, const std::string& caption) { return g_current->Ask(text, caption); }
