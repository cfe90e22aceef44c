// How a command reaches the window that handles it. The main frame offers
// every command as a QAction (object name: the command id in decimal); when
// one is triggered, or when the frame refreshes the actions' enabled and
// checked states, it asks, in order, the widget of the active MDI child
// window, then that child window itself, then the main frame and the
// application. A widget takes part by also deriving from CommandHandler.
#pragma once

struct CommandState {
    bool enabled = false;
    bool checked = false;
};

class CommandHandler {
public:
    virtual ~CommandHandler() = default;
    // True when this handler takes command id. Then UpdateCommand fills its
    // state and OnCommand runs it; a handler that does not take an id lets
    // the command go on to the next one.
    virtual bool HandlesCommand(int id) const = 0;
    virtual void UpdateCommand(int id, CommandState& state) { state.enabled = true; }
    virtual void OnCommand(int id) = 0;
};
