// Process-wide named messages between the signal view, the interactive input
// window and the Wave Generator, so that none of them needs the others'
// message numbers at build time.
//
// Each name gets one number per process (RegisterMessage returns the same
// number for the same name, numbers start at 0xC000 and count up in order of
// first registration). The eleven names the program uses are registered
// during static initialisation, in the order of the variables below.
//
// Delivery to a receiver QObject:
// - SendRegisteredMessage delivers at once and returns the handler's result;
// - PostRegisteredMessage queues the message; it is delivered later from the
//   event loop, after the events that were queued before it.
// A message carries wParam, lParam and optionally a record. The record travels
// by value inside the message: the receiver reads it (or moves it out) while
// handling and never frees it; a message whose receiver is gone (a null
// receiver when sent, or a receiver deleted before a posted message is
// delivered) is dropped together with its record.
//
// A receiver handles messages by overriding QObject::event() and testing for
// RegisteredMessageEvent::Type(); it sets the event's result (0 by default).
#pragma once

#include <QEvent>
#include <any>
#include <cstdint>
#include <string_view>

class QObject;

// One number per name, the same for every caller in the process; 0 for an
// empty name.
unsigned RegisterMessage(std::string_view name);

// The program's messages (see the senders and receivers for their meaning).
extern const unsigned WM_EXTERN_ZOOM_IN;    // "EXTERN_ZOOM_IN": zoom a signal view to wParam samples
extern const unsigned WM_UPDATE_MODULE;     // "UPDATE_MODULE": the input window added a point
extern const unsigned WM_DELETE_ENTRY;      // "DELETE_ENTRY": the input window deleted a point
extern const unsigned WM_INPUTWND_CLOSED;   // "INPUTWND_CLOSED": the input window closes (1) / is destroyed (0)
extern const unsigned WM_LISTDELENTRY;      // "LISTDELENTRY"
extern const unsigned WM_LISTADDENTRY;      // "LISTADDENTRY"
extern const unsigned WM_LISTUPDENTRY;      // "LISTUPDENTRY"
extern const unsigned WM_MFWHIDE;           // "MFWHIDE"
extern const unsigned WM_TAB_SETTINGS_TRUE;   // "TAB_SETTINGS_TRUE"
extern const unsigned WM_TAB_SETTINGS_FALSE;  // "TAB_SETTINGS_FALSE"
extern const unsigned WM_END_MFW;           // "END_MFW"

// A 32-bit parameter from two 16-bit words (each truncated to 16 bits), low
// word first, and the words back out of it.
constexpr intptr_t MakeLong(int low, int high) {
    return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                                 (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}
constexpr int LowWord(intptr_t l) { return static_cast<int>(static_cast<uint32_t>(l) & 0xFFFFu); }
constexpr int HighWord(intptr_t l) { return static_cast<int>((static_cast<uint32_t>(l) >> 16) & 0xFFFFu); }

struct RegisteredMessage {
    unsigned id = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    std::any record;  // empty when the message carries none
};

class RegisteredMessageEvent : public QEvent {
public:
    explicit RegisteredMessageEvent(RegisteredMessage message);
    // The Qt event type of every registered message.
    static QEvent::Type Type();

    RegisteredMessage message;
    intptr_t result = 0;
};

// Delivers the message to receiver at once and returns its result; 0 when
// receiver is null or does not handle the message.
intptr_t SendRegisteredMessage(QObject* receiver, unsigned id, uintptr_t wParam, intptr_t lParam,
                               std::any record = {});
// Queues the message for receiver; false (and nothing queued) when receiver
// is null.
bool PostRegisteredMessage(QObject* receiver, unsigned id, uintptr_t wParam, intptr_t lParam,
                           std::any record = {});
