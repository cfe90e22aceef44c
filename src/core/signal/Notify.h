// Message boxes of the core, behind a seam.
//
// Algorithm and signal code never shows a window itself: it calls Notify(),
// which reaches whatever notifier the program installed (the user interface
// shows a modal box; tests record the messages). With none installed the
// message goes to standard error.
#pragma once

#include <string>

enum class BoxIcon { Information, Warning, Error, Question };

class Notifier {
public:
    virtual ~Notifier() = default;
    // A modal message. caption is the box's title ("Error" for module errors).
    virtual void Show(const std::string& text, const std::string& caption, BoxIcon icon) = 0;
    // A Yes/No question; true for Yes.
    virtual bool Ask(const std::string& text, const std::string& caption) = 0;
};

// Installs n (not owned; null restores the default) and returns the previous one.
Notifier* SetNotifier(Notifier* n);
Notifier* GetNotifier();

void Notify(const std::string& text, BoxIcon icon = BoxIcon::Error, const std::string& caption = "Error");
bool AskYesNo(const std::string& text, const std::string& caption = "Question");
