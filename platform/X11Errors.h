// What the program does with the X server's error reports.
#pragma once

namespace tavik {

// SDL's event wait wakes itself by sending an event, through a second X
// connection, to one of the program's windows. A key that arrives during the
// wait (Return in the start menu, Escape in the show) sends such an event,
// and the window it went to may be destroyed right after the wait returns;
// the X server serves its two connections in no fixed order, so it can take
// the destruction first and answer the event with BadWindow. Xlib's own
// handler ends the program on any error, so that harmless report (the event
// was only meant to wake a wait that is over) ended the program with exit
// code 1. This installs a handler that lets exactly that report pass and
// hands every other one to the handler there was before. Call it before
// SDL opens the display: SDL keeps the handler it finds, passes errors on
// to it and puts it back when it closes its connections, where the report
// can still arrive. Does nothing where SDL has no X11 driver.
void TolerateLateWakeups();

}  // namespace tavik
