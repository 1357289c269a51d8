// Opening what lies behind the current node: its web page, file or folder, or its GitHub
// issue, with the desktop's default handler (xdg-open).
#pragma once

struct NPdata;

// Key U (command 16): the link in the label, an address written in the label, the `url`
// setting followed by the record id, or the GitHub issue page of a GitHub pin.
void npBrowse(NPdata* data);
// Command 17: the file whose absolute path is the label (or its link): a table is loaded,
// anything else is opened with the default handler; nothing is ever run.
void npOpenNodeFile(NPdata* data);
// Hands one address or path to xdg-open as its single argument, without a shell: 0 when
// launched, -1 when there is no xdg-open (said once) or it could not be started.
int npOpenWithHandler(NPdata* data, const char* target);
// Launches that have not ended yet (those that have are reaped).
int npLaunchesRunning();
// Shut-down: reaps the launches that have ended.
void npLaunchShutdown();
