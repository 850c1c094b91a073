#pragma once

// Shows the busy cursor for its lifetime, balanced on every path out of a
// scope, also when a scan fails. Does nothing without a GUI application
// (engine tests run on a core application).
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_active = false;
};
