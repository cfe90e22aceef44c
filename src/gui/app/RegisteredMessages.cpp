/*
 * Gives each message name one number per process and delivers numbered messages to QObjects as a
 * single custom Qt event type. The name-to-number map sits behind a mutex and is built on first
 * use. Send builds the event on the stack and reads its result back after synchronous delivery;
 * post hands a heap event to the event loop.
 */
#include "gui/app/RegisteredMessages.h"

#include <QCoreApplication>
#include <QObject>
#include <map>
#include <mutex>
#include <string>

namespace {

// The nth distinct name gets FirstMessage + n - 1: the third name registered finds two entries in
// the map and gets 0xC002.
constexpr unsigned FirstMessage = 0xC000;

struct Registry {
    std::mutex lock;
    std::map<std::string, unsigned, std::less<>> numbers;
};

// Built on first use, so that registration works from any static initialiser.
Registry& TheRegistry() {
    static Registry r;
    return r;
}

}  // namespace

unsigned RegisterMessage(std::string_view name) {
    // An empty name gets 0 without touching the registry; since numbers start at 0xC000, 0 never
    // matches a registered name.
    if (name.empty()) return 0;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.numbers.find(name);
    // A name registered before gets its existing number again, so every caller agrees on it.
    if (it != r.numbers.end()) return it->second;
    // The map size before the insert counts the earlier names, and entries are only ever added
    // here, so a number is never handed out twice.
    const unsigned id = FirstMessage + static_cast<unsigned>(r.numbers.size());
    r.numbers.emplace(std::string(name), id);
    return id;
}

// Registered in this order during static initialisation.
const unsigned WM_EXTERN_ZOOM_IN = RegisterMessage("EXTERN_ZOOM_IN");
const unsigned WM_UPDATE_MODULE = RegisterMessage("UPDATE_MODULE");
const unsigned WM_DELETE_ENTRY = RegisterMessage("DELETE_ENTRY");
const unsigned WM_INPUTWND_CLOSED = RegisterMessage("INPUTWND_CLOSED");
const unsigned WM_LISTDELENTRY = RegisterMessage("LISTDELENTRY");
const unsigned WM_LISTADDENTRY = RegisterMessage("LISTADDENTRY");
const unsigned WM_LISTUPDENTRY = RegisterMessage("LISTUPDENTRY");
const unsigned WM_MFWHIDE = RegisterMessage("MFWHIDE");
const unsigned WM_TAB_SETTINGS_TRUE = RegisterMessage("TAB_SETTINGS_TRUE");
const unsigned WM_TAB_SETTINGS_FALSE = RegisterMessage("TAB_SETTINGS_FALSE");
const unsigned WM_END_MFW = RegisterMessage("END_MFW");

RegisteredMessageEvent::RegisteredMessageEvent(RegisteredMessage m) : QEvent(Type()), message(std::move(m)) {}

QEvent::Type RegisteredMessageEvent::Type() {
    // Registered once and cached, so every RegisteredMessageEvent shares one type.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

intptr_t SendRegisteredMessage(QObject* receiver, unsigned id, uintptr_t wParam, intptr_t lParam, std::any record) {
    if (!receiver) return 0;
    RegisteredMessageEvent ev(RegisteredMessage{id, wParam, lParam, std::move(record)});
    QCoreApplication::sendEvent(receiver, &ev);
    // The handler sets result during sendEvent; it stays 0 when the receiver does not handle the
    // message.
    return ev.result;
}

bool PostRegisteredMessage(QObject* receiver, unsigned id, uintptr_t wParam, intptr_t lParam, std::any record) {
    if (!receiver) return false;
    // The event loop owns the event: it deletes it after delivery, or with the
    // receiver's other pending events when the receiver is deleted first.
    QCoreApplication::postEvent(receiver, new RegisteredMessageEvent(RegisteredMessage{id, wParam, lParam, std::move(record)}));
    return true;
}
