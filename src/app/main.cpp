/*
 * Installs the session-end handlers before RunQuillon, whose result becomes the exit code.
 */
#include "app/sessionend.h"
#include "app/startup.h"

int main(int argc, char **argv) {
  InstallSessionEndSignals();
  return RunQuillon(argc, argv);
}
