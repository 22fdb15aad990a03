#pragma once
// The program's run from start to exit code: the start-up steps in their order, the
// creation of the window, the event loop, shutdown, and the fatal error boxes.

// Runs the program and returns its exit code: 0 after a dialog that was shown, 1 after an
// error while the window was created, 217 after an error in a start-up step.
int RunQuillon(int &argc, char **argv);
