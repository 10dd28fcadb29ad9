#pragma once

/** Whether a window manager looks after this process's top-level windows. Always true where the operating
    system is its own window manager; on an X display, true when one runs there and JUCE found its protocols
    when it opened the display (JUCE names them on every top-level window it makes, and an X display without
    them, such as a bare virtual display, rejects the window with an X error that ends most hosts). False
    without an X display. Call on the message thread. */
bool windowManagerRuns();
