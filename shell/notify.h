// IDE_NOTIFY: the application's own notification to the main frame (and to the output window
// and the editor's output pages), posted or delivered blocking from any thread.
#pragma once

#include <QEvent>

#include <cstdint>

#include "platform/threads.h"

class QObject;

namespace kvx {

// The event type of IDE_NOTIFY (the message number 0x46B above the user range).
inline const QEvent::Type kIdeNotifyEvent = static_cast<QEvent::Type>(QEvent::User + 0x46B);

// One notification: the low 16 bits of wParam are the code, the high 16 bits and lParam its
// arguments; the receiver leaves its answer in result. A notification posted from a worker is
// announced as handed over on its address (postNotify); a receiver takes it over before it
// reads it, and so does its end, which may come on the user-interface thread unread.
class IdeNotifyEvent : public QEvent {
public:
    IdeNotifyEvent(std::uint32_t wParam, std::intptr_t lParam)
        : QEvent(kIdeNotifyEvent), wParam(wParam), lParam(lParam)
    {
    }
    ~IdeNotifyEvent() override { announceTakeOver(this); }
    std::uint32_t wParam;
    std::intptr_t lParam;
    std::intptr_t result = 1;
};

// Delivers the notification and returns the receiver's answer. On the receiver's thread it is
// a direct call; from another thread the caller waits while the user-interface thread handles
// it. A receiver that is gone answers 0.
std::intptr_t sendNotify(QObject* receiver, std::uint32_t wParam, std::intptr_t lParam);
// Queues the notification and returns at once.
void postNotify(QObject* receiver, std::uint32_t wParam, std::intptr_t lParam);

// Removes notifications still queued for the receiver (at exit).
void removePostedNotifies(QObject* receiver);



}  // namespace kvx

// The same to the main frame.
std::intptr_t Ide_Send_Notify(std::uint32_t wParam, std::intptr_t lParam);
void Ide_Post_Notify(std::uint32_t wParam, std::intptr_t lParam);
