// One connection to the CAD program for the length of a block: opened on entering it when none
// is open, closed on leaving it, also when an exception leaves it. Nested routines share the
// connection of their caller, as with ConnectCad and DisconnectCad themselves.
#pragma once

#include "Corvane.h"

class TCadConnectionScope
{
public:
    TCadConnectionScope() : fOpened(ConnectCad()) {}
    ~TCadConnectionScope()
    {
        if (fOpened) {
            try {
                DisconnectCad();
            } catch (...) {
                // closing never hides what left the block
            }
        }
    }
    TCadConnectionScope(const TCadConnectionScope &) = delete;
    TCadConnectionScope &operator=(const TCadConnectionScope &) = delete;

    /// \brief True when this scope opened the connection.
    bool Opened() const { return fOpened; }

private:
    bool fOpened;
};
