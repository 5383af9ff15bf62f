#pragma once
// Threads that mark themselves done when they end (sessions, jobs), kept in a std::list so that
// a running thread's slot never moves.

#include <list>

namespace orbisk::server {

// Joins and drops the slots whose thread has finished. Slot has `thread` and an atomic `done`.
template <class Slot>
void join_finished(std::list<Slot>& slots) {
    for (auto it = slots.begin(); it != slots.end();) {
        if (it->done) {
            it->thread.join();
            it = slots.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace orbisk::server
